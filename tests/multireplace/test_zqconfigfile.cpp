// Configuration files and the source-list importers through the main window.
#include <QStringList>
#include <cerrno>
#include <functional>
#include <optional>
#include <tuple>
#include <unistd.h>

#include "multireplace/ZQConfig.h"
#include "platform/codec.h"
#include "platform/fileops.h"
#include "zqwindow.h"

namespace {

// The source list's texts in display order, duplicates included, so comparisons also catch an
// entry added twice or in another place.
QStringList entries(const TFormZQ& w) {
    QStringList out;
    for (int i = 0; i < w.ListBoxSRCSourceFiles->count(); ++i) out << w.ListBoxSRCSourceFiles->item(i)->text();
    return out;
}

const char* const kCorrupted = "ZQ file is corrupted.  Try checking it with a text editor.";

class ZQConfigFileTest : public ZQWindowTest {
protected:
    // The hook belongs to the platform layer, not to the window, so it would outlive the test and
    // make later saves fail. Clearing it here also covers a test that stops early at an ASSERT.
    void TearDown() override {
        plat::setWriteFailureHook(nullptr);
        ZQWindowTest::TearDown();
    }
    // Queues the answer first because the click runs the whole open, dialog included, before it
    // returns.
    void open(const std::string& winPath) {
        dlg.openAnswers.push_back({winPath});
        w->MenuItemFileOpenClick();
    }
    // A set-up in every control the file holds.
    void fillSetUp() {
        // One bare name and one full path, since the list may hold both and the file must give
        // them back unchanged.
        w->ListBoxSRCSourceFiles->addItems({"a.pas", "C:\\src\\sub\\b.pas"});
        w->DirectoryListBoxDEST->setDirectory("C:\\dest");
        w->MemoRL->setLinesBytes({"old new /W", "", "x~~~y z", ""});
        w->CheckBoxOPTFindOnly->setChecked(true);
        // Must be checked before SubDirs: checking SameDir clears SubDirs, as the "SubDirs before
        // SameDir" case shows.
        w->CheckBoxOPTSameDir->setChecked(true);
        w->CheckBoxOPTSubDirs->setChecked(true);
        w->EditSRC->setText("*.PAS");
        userChooses(w->ComboBoxOPTInTextCmnts, "Pascal:{ };(* *)");  // checks Exclude by itself
    }
    // Builds the expected bytes without JoinConfigLines, so that the comparison does not lean on
    // the code being tested.
    static std::string crlf(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += l + "\r\n";
        return s;
    }
};

// What saving writes after fillSetUp. C:\src is the source path the window starts with, since
// fillSetUp does not set one. ExcludeComments=Y comes from choosing an in-text indicator, and the
// second blank before [Options] closes the section after the memo's own blank last line.
const std::vector<std::string> kSavedLines = {
    "[SourceDir]", "C:\\src", "", "[SourceFiles]", "a.pas", "C:\\src\\sub\\b.pas", "", "[DestDir]", "C:\\dest", "",
    "[ReplacementList]", "old new /W", "", "x~~~y z", "", "", "[Options]", "FindOnly=Y", "Verbose=N", "NoResults=N",
    "SameDir=Y", "SubDirs=Y", "SubDirsMask=*.PAS", "HexDump=N", "InTextCmntDelim=Pascal:{ };(* *)",
    "EndOfLineCmntDelim=", "ExcludeComments=Y",
};

TEST_F(ZQConfigFileTest, SaveAsThenOpenBringsTheSetUpBack) {
    fillSetUp();
    dlg.saveAnswers.push_back(std::string("C:\\dest\\set.ZQ"));
    w->MenuItemFileSaveAsClick();
    ASSERT_EQ(dlg.calls.size(), 1u);
    // For file dialogs the record's text holds the caption and its title holds the filter.
    EXPECT_EQ(dlg.calls[0].kind, "save");
    EXPECT_EQ(dlg.calls[0].text, "Save Travinex! Configuration File");
    EXPECT_EQ(dlg.calls[0].title, "Travinex! (*.ZQ)|*.ZQ|All Files (*.*)|*.*");
    EXPECT_EQ(w->SaveDialogZQ.defaultExt, "ZQ");
    EXPECT_EQ(tree.read("dest/set.ZQ"), crlf(kSavedLines));
    // Saving under a new name puts two blanks before the bracket and one inside each side;
    // opening, further down, gives "Travinex! (C:\dest\set.ZQ)". The two forms must stay distinct
    // for these checks to hold.
    EXPECT_EQ(w->windowTitle(), "Travinex!  ( C:\\dest\\set.ZQ )");
    // Saving also names the set-up in the open dialog, and that name is what File Save later
    // relies on.
    EXPECT_EQ(w->OpenDialogZQ.fileName, "C:\\dest\\set.ZQ");

    // A text the window holds before the load, where the file's value is empty.
    userChooses(w->ComboBoxOPTLineCmnts, "C++://");
    // Moves the current directory away from C:\src, so that the check after the load can tell that
    // the load moved it back.
    SetCurrentDir("C:\\dest");
    open("C:\\dest\\set.ZQ");
    EXPECT_EQ(dlg.calls[1].kind, "open");
    EXPECT_EQ(dlg.calls[1].text, "Open Travinex! Configuration File");
    EXPECT_EQ(dlg.calls[1].title, "Travinex! (*.ZQ)|*.ZQ|All Files (*.*)|*.*");
    EXPECT_TRUE(dlg.messages().isEmpty());
    EXPECT_EQ(w->EditSRCPath->text(), "C:\\src");
    EXPECT_EQ(w->DirectoryListBoxSRC->directory(), "C:\\src");
    EXPECT_EQ(entries(*w), QStringList({"a.pas", "C:\\src\\sub\\b.pas"}));
    EXPECT_EQ(w->EditDESTPath->text(), "C:\\dest");
    // Four memo lines come back as two, because blank replacement lines give no step on reading.
    EXPECT_EQ(w->MemoRL->linesBytes(), (std::vector<std::string>{"old new /W", "x~~~y z"}));
    EXPECT_TRUE(w->CheckBoxOPTFindOnly->isChecked());
    EXPECT_FALSE(w->CheckBoxOPTVerbose->isChecked());
    EXPECT_TRUE(w->CheckBoxOPTSameDir->isChecked());
    EXPECT_TRUE(w->CheckBoxOPTSubDirs->isChecked());
    // The F fields mirror the check boxes, so both are checked: a load that set only the control
    // would leave the two apart.
    EXPECT_TRUE(w->FSubDirs);
    EXPECT_TRUE(w->CheckBoxOPTExComments->isChecked());
    EXPECT_TRUE(w->FExcludeComments);
    EXPECT_EQ(w->EditSRC->text(), "*.PAS");
    EXPECT_EQ(w->ComboBoxOPTInTextCmnts->currentText(), "Pascal:{ };(* *)");
    // The file has "EndOfLineCmntDelim=" with nothing after it, which gives no step, so the
    // earlier choice stays.
    EXPECT_EQ(w->ComboBoxOPTLineCmnts->currentText(), "C++://");
    EXPECT_EQ(w->windowTitle(), "Travinex! (C:\\dest\\set.ZQ)");
    EXPECT_EQ(w->OpenDialogZQ.fileName, "C:\\dest\\set.ZQ");
    EXPECT_EQ(w->SaveDialogZQ.fileName, "C:\\dest\\set.ZQ");
    EXPECT_EQ(w->NotebookZQ->pageIndex(), 0);
    // The process page and FConfigText hold the file's lines as they were read, blanks included,
    // unlike the replacement memo.
    EXPECT_EQ(w->MemoPRCS->linesBytes(), kSavedLines);
    EXPECT_EQ(w->FConfigText, kSavedLines);
    // Taking over the source path from the file also makes it the current directory.
    EXPECT_EQ(GetCurrentDir(), "C:\\src");
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());

    // Named now: File Save writes without asking.
    w->MemoRL->setLinesBytes({"only"});
    w->MenuItemFileSaveClick();
    // Still the two dialogs from the save and the open: neither a file dialog nor an overwrite
    // question was added.
    EXPECT_EQ(dlg.calls.size(), 2u);
    EXPECT_NE(tree.read("dest/set.ZQ").find("[ReplacementList]\r\nonly\r\n\r\n[Options]"), std::string::npos);
    // Saving under the existing name leaves the title in the form that the open gave it.
    EXPECT_EQ(w->windowTitle(), "Travinex! (C:\\dest\\set.ZQ)");
}

TEST_F(ZQConfigFileTest, ReadingThroughTheControls) {
    struct Case {
        const char* name;
        std::string text;
        QStringList messages;
        // Runs after the loop's common reset and just before the open; null where that reset is
        // enough.
        std::function<void(TFormZQ&)> before;
        // Called without a null test, so each case must supply one.
        std::function<void(TFormZQ&)> check;
    };
    // Runs through all five headers, so that lines appended to it are read as options. The source
    // path is the one the loop has already set.
    const std::string head = "[SourceDir]\r\nC:\\src\r\n[SourceFiles]\r\n[DestDir]\r\n[ReplacementList]\r\n[Options]\r\n";
    const Case cases[] = {
        {"lower-case first header", "[sourcedir]\r\nC:\\dest\r\n", {kCorrupted}, nullptr,
         [](TFormZQ& w) {
             // The file names C:\dest, yet the source path stays C:\src: a bad first header stops
             // the load before any step is applied, and the set-up gets no name.
             EXPECT_EQ(w.windowTitle(), "Travinex!");
             EXPECT_TRUE(w.OpenDialogZQ.fileName.empty());
             // The loop selects tab 5 before each open, so page 0 is reached by the open itself,
             // even for a refused file.
             EXPECT_EQ(w.NotebookZQ->pageIndex(), 0);
             EXPECT_EQ(w.EditSRCPath->text(), "C:\\src");
         }},
        {"booleans from the last character", head + "FindOnly=y\r\nVerbose=Y \r\nNoResults=Y\r\n", {}, nullptr,
         [](TFormZQ& w) {
             // Only a capital Y as the very last character counts: "y" fails on its case and "Y "
             // on the blank after it.
             EXPECT_FALSE(w.CheckBoxOPTFindOnly->isChecked());
             EXPECT_FALSE(w.CheckBoxOPTVerbose->isChecked());
             EXPECT_TRUE(w.CheckBoxOPTNoResults->isChecked());
             EXPECT_TRUE(w.FNoResults);
         }},
        {"SubDirs before SameDir", head + "SubDirs=Y\r\nSameDir=Y\r\n", {}, nullptr,
         [](TFormZQ& w) {
             EXPECT_TRUE(w.CheckBoxOPTSameDir->isChecked());
             // Both steps are on, but they are applied in file order, and checking SameDir second
             // clears the SubDirs set just before.
             EXPECT_FALSE(w.CheckBoxOPTSubDirs->isChecked());
             EXPECT_FALSE(w.FSubDirs);
         }},
        {"ExcludeComments without an indicator", head + "ExcludeComments=Y\r\n", {}, nullptr,
         [](TFormZQ& w) { EXPECT_FALSE(w.CheckBoxOPTExComments->isChecked()); }},
        {"ExcludeComments after an end-of-line indicator", head + "EndOfLineCmntDelim=C++://\r\nExcludeComments=Y\r\n",
         {}, nullptr,
         [](TFormZQ& w) {
             // The indicator comes first in the file, so one is present when ExcludeComments is
             // applied; without it, as in the case above, the check does not hold.
             EXPECT_EQ(w.ComboBoxOPTLineCmnts->currentText(), "C++://");
             EXPECT_TRUE(w.CheckBoxOPTExComments->isChecked());
             EXPECT_TRUE(w.FExcludeComments);
         }},
        {"empty text values keep the controls' texts", head + "InTextCmntDelim=\r\nSubDirsMask=\r\n", {},
         [](TFormZQ& w) {
             w.ComboBoxOPTInTextCmnts->setEditText("X:<< >>");
             w.FileListBoxSRC->setMask("*.INC");  // the list writes its mask into the edit
         },
         [](TFormZQ& w) {
             // Both keys are in the file with empty values. These give no steps, so what the case
             // set beforehand survives the load.
             EXPECT_EQ(w.ComboBoxOPTInTextCmnts->currentText(), "X:<< >>");
             EXPECT_EQ(w.EditSRC->text(), "*.INC");
         }},
        {"missing [DestDir] runs on",
         "[SourceDir]\r\nC:\\src\r\n[SourceFiles]\r\na.pas\r\n[ReplacementList]\r\nx y\r\n", {}, nullptr,
         [](TFormZQ& w) {
             // While source files are read only [DestDir] ends the section, so the next header and
             // the replacement line are listed as files and the memo gets nothing.
             EXPECT_EQ(entries(w), QStringList({"a.pas", "[ReplacementList]", "x y"}));
             EXPECT_EQ(w.MemoRL->lineCount(), 0);
         }},
        {"LF line ends", "[SourceDir]\nC:\\dest\n\n[SourceFiles]\na.pas\n\n[DestDir]\nC:\\dest\n\n"
                         "[ReplacementList]\nx y\n\n[Options]\nHexDump=Y\n",
         {}, nullptr,
         [](TFormZQ& w) {
             EXPECT_EQ(w.EditSRCPath->text(), "C:\\dest");
             EXPECT_EQ(entries(w), QStringList({"a.pas"}));
             EXPECT_EQ(w.EditDESTPath->text(), "C:\\dest");
             EXPECT_EQ(w.MemoRL->linesBytes(), std::vector<std::string>{"x y"});
             EXPECT_TRUE(w.FHexDump);
         }},
        {"source and destination paths that do not exist",
         "[SourceDir]\r\nC:\\nope\r\n[SourceFiles]\r\na.pas\r\n[DestDir]\r\nQ:\\out\r\n[ReplacementList]\r\nx y\r\n",
         {"Source files C:\\nope path not found.", "Destination path Q:\\out not found."}, nullptr,
         [](TFormZQ& w) {
             // Each path that fails reports itself and leaves the control at the C:\src set by the
             // loop.
             EXPECT_EQ(w.EditSRCPath->text(), "C:\\src");
             EXPECT_EQ(w.EditDESTPath->text(), "C:\\src");
             EXPECT_EQ(entries(w), QStringList({"a.pas"}));  // reading went on
             EXPECT_EQ(w.MemoRL->lineCount(), 1);
             // A path that cannot be opened does not make the load fail: the set-up is still named
             // after the file.
             EXPECT_EQ(w.windowTitle(), "Travinex! (C:\\src\\case.ZQ)");
         }},
        {"the last path that opens stands, found in any case",
         "[SourceDir]\r\nc:\\DEST\r\nC:\\nope\r\n[SourceFiles]\r\n[DestDir]\r\nC:\\Dest\r\n", {"Source files C:\\nope path not found."},
         nullptr,
         [](TFormZQ& w) {
             // c:\DEST opens and is shown in the folder's own spelling. C:\nope then fails with
             // its message and leaves the path before it in place.
             EXPECT_EQ(w.EditSRCPath->text(), "C:\\dest");
             EXPECT_EQ(w.DirectoryListBoxSRC->directory(), "C:\\dest");
             EXPECT_EQ(w.FileListBoxSRC->directory(), "C:\\dest");
             EXPECT_EQ(w.DirectoryListBoxDEST->directory(), "C:\\dest");
         }},
    };
    // All cases share one window, so whatever a case depends on must be reset here or in its
    // before function. The paths go back to C:\src and another tab is selected, so that a change
    // can only come from the open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("src/case.ZQ", c.text);
        w->DirectoryListBoxSRC->setDirectory("C:\\src");
        w->DirectoryListBoxDEST->setDirectory("C:\\src");
        w->TabSetZQ->setTabIndex(5);
        if (c.before) c.before(*w);
        // Cleared after the preparation, so that the messages compared below come from the open
        // alone.
        dlg.calls.clear();
        open("C:\\src\\case.ZQ");
        EXPECT_EQ(dlg.messages(), c.messages);
        c.check(*w);
    }
}

TEST_F(ZQConfigFileTest, FailedOpenLeavesNoNameSoSaveAsks) {
    tree.write("dest/keep.ZQ", "user's own text");
    tree.write("dest/bad.ZQ", "not a configuration\r\n");
    // A folder with a matching name: it exists, but cannot be read as a file, and must give the
    // same message as a missing one.
    tree.mkdir("dest/dir.ZQ");
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"C:\\dest\\none.ZQ", "Error loading C:\\dest\\none.ZQ."},
        {"C:\\dest\\dir.ZQ", "Error loading C:\\dest\\dir.ZQ."},
        {"C:\\dest\\bad.ZQ", kCorrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Something to lose: the empty memo checked below shows that the reset takes place before
        // the file proves unreadable or corrupted.
        w->MemoRL->setLinesBytes({"x y"});
        dlg.calls.clear();
        open(c.file);
        EXPECT_EQ(dlg.messages(), QStringList{c.message});
        EXPECT_EQ(w->windowTitle(), "Travinex!");
        EXPECT_TRUE(w->OpenDialogZQ.fileName.empty());
        EXPECT_EQ(w->MemoRL->lineCount(), 0);
        // File Save asks for a name instead of writing over the file.
        dlg.calls.clear();
        // No answer is queued, so the dialog counts as cancelled and the single call is the
        // request for a name. Had the failed name been kept, this would have written an empty
        // set-up over the user's file.
        w->MenuItemFileSaveClick();
        ASSERT_EQ(dlg.calls.size(), 1u);
        EXPECT_EQ(dlg.calls[0].kind, "save");
    }
    EXPECT_EQ(tree.read("dest/bad.ZQ"), "not a configuration\r\n");
    EXPECT_FALSE(tree.exists("dest/none.ZQ"));
}

// The set-up is reset only when a file will be read: a cancelled dialog and a
// file outside every drive leave it as it was.
TEST_F(ZQConfigFileTest, OpenThatReadsNoFileLeavesTheSetUp) {
    TempTree outside;
    outside.write("set.ZQ", crlf(kSavedLines));
    fillSetUp();
    // Gives the set-up a name, a title and an enabled Start by hand, so that a reset done too
    // early would show in the snapshot.
    w->OpenDialogZQ.fileName = "C:\\x.ZQ";
    w->setWindowTitle("Travinex!  ( C:\\x.ZQ )");
    w->EnableStart();
    // The configuration lines cover what the file would hold; the title, the name, the F fields
    // and the Start button are added because a reset could change them without changing those
    // lines.
    const auto state = [&] {
        return std::make_tuple(BuildConfigLines(w->runSetup()), w->windowTitle(), w->OpenDialogZQ.fileName,
                               w->FFindOnly, w->FSameDir, w->FSubDirs, w->FExcludeComments,
                               w->ButtonPRCSStart->isEnabled());
    };
    const auto before = state();
    struct Case {
        const char* what;
        std::optional<QString> picked;
        QStringList messages;
    } cases[] = {
        {"cancelled", std::nullopt, {}},
        {"on no drive", toQ(outside.path("set.ZQ")), {"The file " + toQ(outside.path("set.ZQ")) + " lies on no drive."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.calls.clear();
        if (c.picked) dlg.openHostAnswers.push_back({*c.picked});
        w->MenuItemFileOpenClick();
        ASSERT_FALSE(dlg.calls.empty());
        EXPECT_EQ(dlg.calls[0].kind, "open");
        EXPECT_EQ(dlg.messages(), c.messages);
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(dlg.calls.back().type, MsgDlgType::Error);
            EXPECT_EQ(dlg.calls.back().buttons, mbOK);
        }
        EXPECT_TRUE(state() == before);
        EXPECT_EQ(entries(*w), QStringList({"a.pas", "C:\\src\\sub\\b.pas"}));
    }
}

TEST_F(ZQConfigFileTest, OverwriteAnsweredNoWritesNothingAndAdoptsNoName) {
    tree.write("dest/old.ZQ", "old content");
    // With no name yet, File Save asks just as Save As does, so both must behave alike. The empty
    // name checked at the end of each round keeps that true for the second one.
    for (auto save : {&TFormZQ::MenuItemFileSaveAsClick, &TFormZQ::MenuItemFileSaveClick}) {
        dlg.calls.clear();
        dlg.saveAnswers.push_back(std::string("C:\\dest\\old.ZQ"));
        dlg.messageAnswers.push_back(mrNo);
        ((*w).*save)();
        ASSERT_EQ(dlg.messages(), QStringList{"C:\\dest\\old.ZQ already exists.  Overwrite?"});
        // Call 0 is the file dialog and call 1 the overwrite question.
        EXPECT_EQ(dlg.calls[1].type, MsgDlgType::Warning);
        EXPECT_EQ(dlg.calls[1].buttons, mbYesNo);
        EXPECT_EQ(tree.read("dest/old.ZQ"), "old content");
        EXPECT_EQ(w->windowTitle(), "Travinex!");
        EXPECT_TRUE(w->OpenDialogZQ.fileName.empty());
    }
    // Yes writes it and names the set-up.
    dlg.saveAnswers.push_back(std::string("C:\\dest\\old.ZQ"));
    dlg.messageAnswers.push_back(mrYes);
    w->MenuItemFileSaveClick();
    // "[SourceDir]" and its CR LF are 13 characters, enough to tell the new content from the old.
    EXPECT_EQ(tree.read("dest/old.ZQ").substr(0, 13), "[SourceDir]\r\n");
    EXPECT_EQ(w->windowTitle(), "Travinex!  ( C:\\dest\\old.ZQ )");
    EXPECT_EQ(w->OpenDialogZQ.fileName, "C:\\dest\\old.ZQ");
}

TEST_F(ZQConfigFileTest, FailedWriteKeepsTheOldFile) {
    tree.write("dest/set.ZQ", "old content");
    // Makes each write report an I/O error whatever the path, so the failure comes after the
    // overwrite question has been answered with Yes.
    plat::setWriteFailureHook([](std::string_view) { return EIO; });
    dlg.saveAnswers.push_back(std::string("C:\\dest\\set.ZQ"));
    dlg.messageAnswers.push_back(mrYes);
    w->MenuItemFileSaveAsClick();
    EXPECT_EQ(dlg.messages(), QStringList({"C:\\dest\\set.ZQ already exists.  Overwrite?", "Could not save C:\\dest\\set.ZQ"}));
    EXPECT_EQ(dlg.calls.back().type, MsgDlgType::Error);
    EXPECT_EQ(dlg.calls.back().buttons, mbOK);
    // The old content must survive a failed write, so the target may not be emptied before the new
    // text is complete.
    EXPECT_EQ(tree.read("dest/set.ZQ"), "old content");
    EXPECT_EQ(w->windowTitle(), "Travinex!");
    EXPECT_TRUE(w->OpenDialogZQ.fileName.empty());

    // Under its configuration name the failure is reported the same way.
    w->OpenDialogZQ.fileName = "C:\\dest\\set.ZQ";
    dlg.calls.clear();
    // With false no overwrite question is asked although the file exists; the messages below hold
    // only the two failures, one from this call and one from File Save.
    EXPECT_FALSE(w->SaveConfig("C:\\dest\\set.ZQ", false));
    w->MenuItemFileSaveClick();
    EXPECT_EQ(dlg.messages(), QStringList({"Could not save C:\\dest\\set.ZQ", "Could not save C:\\dest\\set.ZQ"}));
    EXPECT_EQ(tree.read("dest/set.ZQ"), "old content");
    // A folder of that name cannot be replaced either.
    plat::setWriteFailureHook(nullptr);
    // The hook is off by now, so it is the folder itself that makes this save fail.
    tree.mkdir("dest/dir.ZQ");
    EXPECT_FALSE(w->SaveConfig("C:\\dest\\dir.ZQ", false));
}

TEST_F(ZQConfigFileTest, ProjectFileTransferredTwice) {
    // Only units with an "in" path are taken: Forms is left out. Unit1 names a form in braces, so
    // its .dfm is added after it; Unit2 has none and gives the .pas alone.
    tree.write("src/Project1.dpr",
               "program Project1;\r\n\r\nuses\r\n  Forms,\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n"
               "  Unit2 in 'Unit2.pas';\r\n\r\n{$R *.RES}\r\n\r\nbegin\r\nend.\r\n");
    w->MemoRL->setLinesBytes({"x y"});
    w->TabSetZQ->setTabIndex(1);
    w->TabSetSRC->setTabIndex(1);
    ASSERT_EQ(w->FileListBoxPF->count(), 1);
    w->FileListBoxPF->setCurrentRow(0);
    w->SpeedButtonSRCMoveClick();
    const QStringList once = {"project1.dpr", "unit1.pas", "unit1.dfm", "unit2.pas"};
    EXPECT_EQ(entries(*w), once);
    EXPECT_FALSE(w->ButtonPRCSStart->isEnabled());  // Transfer on this page does not call EnableStart
    // Both ways of repeating the transfer, the button and the double click, must add nothing,
    // since all four names are already listed.
    w->SpeedButtonSRCMoveClick();
    w->FileListBoxPFDblClick();
    EXPECT_EQ(entries(*w), once);
    EXPECT_TRUE(dlg.calls.empty());

    // A drop imports the same way, then enables Start.
    w->ListBoxSRCSourceFiles->clear();
    w->ListBoxSRCSourceFilesDragDrop(w->FileListBoxPF);
    EXPECT_EQ(entries(*w), once);
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());

    // The lower-cased entries still open their files.
    tree.write("src/Unit1.pas", "unit Unit1;\n");
    plat::ReadOnlyFile unit;
    // The entry is "unit1.pas" and the file Unit1.pas, so on a case-sensitive file system the open
    // must match names without regard to case.
    EXPECT_TRUE(unit.open(fromQ(w->EditSRCPath->text()) + "\\" + fromQ(entries(*w)[1])));

    // False covers both nothing added and a failed load. The one message checked below belongs to
    // none.dpr, so the upper-cased name was found and read.
    EXPECT_FALSE(w->AddProjectFiles("C:\\src\\PROJECT1.DPR"));  // nothing new
    EXPECT_FALSE(w->AddProjectFiles("C:\\src\\none.dpr"));
    EXPECT_EQ(dlg.messages(), QStringList{"Error loading C:\\src\\none.dpr."});
}

TEST_F(ZQConfigFileTest, ProjectFileWithoutCurrentItemDoesNothing) {
    w->TabSetSRC->setTabIndex(1);
    // Row -1 means no current item; the handlers must test for it before asking the list for a
    // name.
    w->FileListBoxPF->setCurrentRow(-1);
    w->FileListBoxPFDblClick();
    w->FileListBoxZQFDblClick();
    EXPECT_EQ(w->ListBoxSRCSourceFiles->count(), 0);
    EXPECT_TRUE(dlg.calls.empty());
}

TEST_F(ZQConfigFileTest, ConfigurationImport) {
    // Holds a replacement line and an option besides the source sections, so that the checks below
    // can show the import leaves those alone.
    tree.write("src/other.ZQ", "[SourceDir]\r\nC:\\dest\r\n\r\n[SourceFiles]\r\na.pas\r\nb.pas\r\n\r\n[DestDir]\r\n"
                               "C:\\src\r\n\r\n[ReplacementList]\r\nx y\r\n\r\n[Options]\r\nFindOnly=Y\r\n");
    tree.write("src/badpath.ZQ", "[SourceDir]\r\nC:\\nope\r\n[SourceFiles]\r\nz.pas\r\n");
    tree.write("src/text.ZQ", "just text\r\n");
    tree.write("dest/more.zq", "[SourceDir]\r\n\r\n[SourceFiles]\r\nc.pas\r\n");
    w->TabSetSRC->setTabIndex(2);
    w->ListBoxSRCSourceFiles->addItems({"a.pas", "b.pas"});

    // Nothing new to add, but the source path moves.
    EXPECT_TRUE(w->AddConfigSourceFiles("C:\\src\\other.ZQ"));
    EXPECT_EQ(entries(*w), QStringList({"a.pas", "b.pas"}));
    EXPECT_EQ(w->EditSRCPath->text(), "C:\\dest");
    EXPECT_EQ(w->MemoRL->lineCount(), 0);
    EXPECT_FALSE(w->CheckBoxOPTFindOnly->isChecked());
    EXPECT_TRUE(dlg.calls.empty());

    // Through the list of the configuration page: the file lies in the new source path.
    ASSERT_EQ(w->FileListBoxZQF->names(), std::vector<std::string>{"more.zq"});
    w->FileListBoxZQF->setCurrentRow(0);
    w->SpeedButtonSRCMoveClick();
    // more.zq has a blank where the source path would be, which gives no step, so the path stays
    // and only c.pas is added.
    EXPECT_EQ(entries(*w), QStringList({"a.pas", "b.pas", "c.pas"}));

    // A text that is no configuration: nothing, and nothing said.
    EXPECT_TRUE(w->AddConfigSourceFiles("C:\\src\\text.ZQ"));
    // A source path that cannot be opened stops the import.
    EXPECT_FALSE(w->AddConfigSourceFiles("C:\\src\\badpath.ZQ"));
    EXPECT_EQ(dlg.messages(), QStringList{"Source files C:\\nope path not found."});
    EXPECT_EQ(w->EditSRCPath->text(), "C:\\dest");
    EXPECT_EQ(entries(*w), QStringList({"a.pas", "b.pas", "c.pas"}));
    EXPECT_FALSE(w->AddConfigSourceFiles("C:\\src\\gone.ZQ"));
    EXPECT_EQ(dlg.messages().back(), "Error loading C:\\src\\gone.ZQ.");
}

// Configuration files and project files are never read or written through a
// symbolic link, to a file inside the tree or outside it.
TEST_F(ZQConfigFileTest, LinksAreNeitherReadNorWritten) {
    TempTree outside;
    const std::string project = "program P;\r\nuses\r\n  Unit1 in 'Unit1.pas';\r\nbegin\r\nend.\r\n";
    outside.write("set.ZQ", crlf(kSavedLines));
    outside.write("p.dpr", project);
    tree.write("src/real.ZQ", crlf(kSavedLines));
    ::symlink(outside.path("set.ZQ").c_str(), tree.path("src/out.ZQ").c_str());
    ::symlink("real.ZQ", tree.path("src/in.ZQ").c_str());
    ::symlink(outside.path("p.dpr").c_str(), tree.path("src/p.dpr").c_str());
    // One link leads out of the tree and one to a neighbour in the same folder; both are refused,
    // so the rule concerns the link itself and not where it leads.
    for (const char* link : {"C:\\src\\out.ZQ", "C:\\src\\in.ZQ"}) {
        SCOPED_TRACE(link);
        dlg.calls.clear();
        open(link);
        EXPECT_EQ(dlg.messages(), QStringList{QStringLiteral("Error loading %1.").arg(link)});
        EXPECT_TRUE(w->OpenDialogZQ.fileName.empty());
        EXPECT_EQ(w->ListBoxSRCSourceFiles->count(), 0);
        dlg.calls.clear();
        EXPECT_FALSE(w->AddConfigSourceFiles(link));
        EXPECT_EQ(dlg.messages(), QStringList{QStringLiteral("Error loading %1.").arg(link)});
        dlg.calls.clear();
        // A refused save must neither write through the link nor put a new file in its place
        // without a message.
        EXPECT_FALSE(w->SaveConfig(link, false));
        EXPECT_EQ(dlg.messages(), QStringList{QStringLiteral("Could not save %1").arg(link)});
    }
    dlg.calls.clear();
    EXPECT_FALSE(w->AddProjectFiles("C:\\src\\p.dpr"));
    EXPECT_EQ(dlg.messages(), QStringList{"Error loading C:\\src\\p.dpr."});
    EXPECT_EQ(w->ListBoxSRCSourceFiles->count(), 0);
    EXPECT_EQ(outside.read("set.ZQ"), crlf(kSavedLines));
    EXPECT_EQ(outside.read("p.dpr"), project);
    // The failed opens have reset the set-up, so a save through a link would have left other text
    // here than kSavedLines.
    EXPECT_EQ(tree.read("src/real.ZQ"), crlf(kSavedLines));
}

}  // namespace
