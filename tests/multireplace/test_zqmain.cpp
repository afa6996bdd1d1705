/*
 * Drives a TFormZQ window through its controls, click handlers and public fields, then compares
 * what the controls show with what the window's own state says. The tests work on the fixture's
 * window w and read the boxes it opened from dlg, whose answers are queued before the click that
 * needs them. Control mostly runs from a box or click, through the matching flag, to EnableStart,
 * which decides whether processing may begin; ResetSession takes that state back to empty.
 * FRunning and FIdle are set by hand to stand for a run in progress, so no real run is needed. The
 * tests at the end save the process memo into a temporary tree and check the bytes, the questions
 * asked and what a failure leaves behind.
 */
#include <QCloseEvent>
#include <QEventLoop>
#include <filesystem>
#include <functional>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codec.h"
#include "zqwindow.h"

namespace {
// The order matters to callers that tick the boxes one after another: Same directory stands before
// Sub-directories, because the window unticks the second while the first is off.
std::vector<QCheckBox*> optionBoxes(TFormZQ& w) {
    return {w.CheckBoxOPTFindOnly, w.CheckBoxOPTVerbose, w.CheckBoxOPTNoResults, w.CheckBoxOPTSameDir,
            w.CheckBoxOPTSubDirs, w.CheckBoxOPTHexDump, w.CheckBoxOPTExComments};
}
// The flags come back as copies taken at the moment of the call, so a test has to call this again
// after changing a box. The order follows optionBoxes, which keeps the two lists easy to compare
// when an option is added.
std::vector<bool> optionFlags(TFormZQ& w) {
    return {w.FFindOnly, w.FVerbose, w.FNoResults, w.FSameDir, w.FSubDirs, w.FHexDump, w.FExcludeComments};
}
// Captions and numbers are listed together because both are blank until a run fills them, and a
// reset must blank both again.
std::vector<QLabel*> processLabels(TFormZQ& w) {
    return {w.LabelPRCSTot, w.LabelPRCSTotNum, w.LabelPRCSLines, w.LabelPRCSNumLines, w.LabelPRCSfn, w.LabelPRCSNumFiles};
}
}  // namespace

// Pins the state that a newly built window offers before the user touches it. Other tests lean on
// these values, above all on both paths being C:\src, so a changed default here can break tests
// further down.
TEST_F(ZQWindowTest, FreshStartShowsTheEmptySetUpOnTheAboutPage) {
    EXPECT_EQ(w->objectName(), "FormZQ");
    EXPECT_EQ(w->windowTitle(), "Travinex!");
    EXPECT_EQ(w->size(), QSize(591, 401));
    // Page numbers count from 0, so 5 is the sixth caption, Help About. Notebook and tab set are
    // checked separately because each holds its own index and the two must agree.
    EXPECT_EQ(w->NotebookZQ->pageIndex(), 5);
    EXPECT_EQ(w->TabSetZQ->tabIndex(), 5);
    EXPECT_EQ(w->NotebookHLP->pageIndex(), 0);
    EXPECT_EQ(w->TabSetHLP->tabIndex(), 0);
    EXPECT_EQ(w->TabSetZQ->tabCaptions(), QStringList({"Process", "Source Files", "Destination Path", "Replacement List",
                                                        "Options", "Help About"}));
    EXPECT_EQ(w->TabSetSRC->tabCaptions(), QStringList({"From File List", "From Project File", "From ZQ File"}));
    EXPECT_EQ(w->TabSetHLP->tabCaptions(), QStringList({"Help About", "Process Help", "Source Files Help",
                                                        "Destination Path Help", "Replacement List Help", "Options Help"}));
    for (QCheckBox* b : optionBoxes(*w)) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    for (bool f : optionFlags(*w)) EXPECT_FALSE(f);
    for (QPushButton* b : {w->ButtonPRCSStart, w->ButtonPRCSReset, w->ButtonRLClear, w->ButtonRLVerifyAll, w->ButtonDESTAppendDir})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(w->MenuItemProcessStart->isEnabled());
    EXPECT_FALSE(w->MenuItemProcessReset->isEnabled());
    // isHidden is used rather than isVisible because the window itself need not be on screen here:
    // a child of an unshown window is never visible, so isVisible could not tell a hidden bar from
    // a normal one.
    EXPECT_TRUE(w->ProgBarPRCSFile->isHidden());
    EXPECT_TRUE(w->ProgBarPRCSTotal->isHidden());
    for (QLabel* l : processLabels(*w)) EXPECT_TRUE(l->text().isEmpty()) << l->objectName().toStdString();
    EXPECT_EQ(w->ButtonPRCSStart->text(), "&Start");
    EXPECT_EQ(w->ButtonPRCSReset->text(), "&Reset");
    EXPECT_EQ(w->ButtonRLVerifyAll->text(), "&Verify all");
    EXPECT_EQ(w->EditSRCPath->text(), "C:\\src");
    EXPECT_EQ(w->EditDESTPath->text(), "C:\\src");
    EXPECT_EQ(w->LabelSRCPath->text(), "C:\\src");
    EXPECT_EQ(w->EditSRC->text(), "*.PAS;*.DPR;*.DFM;*.INC");
    EXPECT_EQ(w->EditPF->text(), "*.DPR");
    EXPECT_EQ(w->EditZQF->text(), "*.ZQ");
    EXPECT_TRUE(w->ComboBoxOPTInTextCmnts->currentText().isEmpty());
    EXPECT_TRUE(w->ComboBoxOPTLineCmnts->currentText().isEmpty());
    EXPECT_TRUE(w->ComboBoxRLPredefined->currentText().isEmpty());
    EXPECT_EQ(w->MemoRL->lineCount(), 0);
    EXPECT_EQ(w->ListBoxSRCSourceFiles->count(), 0);
    EXPECT_NE(w->FDfmBuffer, nullptr);
    EXPECT_TRUE(w->FIdle);
    // The set-up's own page change counts once; the window makes no other.
    EXPECT_EQ(w->FPageChanges, 1);
    // Building the window must open no box and must not ask the program to end; the failed
    // allocation test further down shows the opposite of both.
    EXPECT_TRUE(dlg.calls.empty());
    EXPECT_FALSE(App::terminated());
}

// The steps build on one another in a single window without a reset between them, so each expected
// state is the result of all the steps before it. Adding, removing or moving a row changes what
// the later rows must expect.
TEST_F(ZQWindowTest, OptionInterlocksInSequence) {
    // The expected ticks after a step. The same three values are held against the boxes and
    // against the window's flags.
    struct State {
        bool sameDir, subDirs, exComments;
    };
    struct Step {
        const char* what;
        std::function<void(ZQWindowTest&, TFormZQ&)> act;
        State boxes;
    };
    // Sub-directories needs Same directory: ticked alone it springs back, and switching Same
    // directory off clears it too. Excluding comments needs at least one indicator, and blanks or
    // tabs count as none. The two indicators differ: choosing an end-of-line one merely permits
    // the tick, while choosing or typing an in-text one sets it. With both set, blanking the
    // in-text one keeps the tick, since B:REM remains; blanking that as well clears it.
    const Step steps[] = {
        {"sub-dirs alone", [](auto&, TFormZQ& w) { w.CheckBoxOPTSubDirs->setChecked(true); }, {false, false, false}},
        {"same dir", [](auto&, TFormZQ& w) { w.CheckBoxOPTSameDir->setChecked(true); }, {true, false, false}},
        {"sub-dirs under same dir", [](auto&, TFormZQ& w) { w.CheckBoxOPTSubDirs->setChecked(true); }, {true, true, false}},
        {"same dir off", [](auto&, TFormZQ& w) { w.CheckBoxOPTSameDir->setChecked(false); }, {false, false, false}},
        {"sub-dirs off again", [](auto&, TFormZQ& w) { w.CheckBoxOPTSubDirs->setChecked(false); }, {false, false, false}},
        {"exclude without indicators", [](auto&, TFormZQ& w) { w.CheckBoxOPTExComments->setChecked(true); }, {false, false, false}},
        {"end-of-line indicator chosen", [](auto&, TFormZQ& w) { userChooses(w.ComboBoxOPTLineCmnts, "C++://"); }, {false, false, false}},
        {"exclude with an indicator", [](auto&, TFormZQ& w) { w.CheckBoxOPTExComments->setChecked(true); }, {false, false, true}},
        {"end-of-line blanked", [](auto&, TFormZQ& w) { userTypes(w.ComboBoxOPTLineCmnts, "  \t"); }, {false, false, false}},
        {"in-text indicator chosen", [](auto&, TFormZQ& w) { userChooses(w.ComboBoxOPTInTextCmnts, "Pascal:{ };(* *)"); }, {false, false, true}},
        {"exclude off by hand", [](auto&, TFormZQ& w) { w.CheckBoxOPTExComments->setChecked(false); }, {false, false, false}},
        {"in-text typed", [](auto&, TFormZQ& w) { userTypes(w.ComboBoxOPTInTextCmnts, "X:<< >>"); }, {false, false, true}},
        {"end-of-line typed while in-text set", [](auto&, TFormZQ& w) { userTypes(w.ComboBoxOPTLineCmnts, "B:REM"); }, {false, false, true}},
        {"in-text blanked, end-of-line set", [](auto&, TFormZQ& w) { userTypes(w.ComboBoxOPTInTextCmnts, ""); }, {false, false, true}},
        {"end-of-line blanked too", [](auto&, TFormZQ& w) { userTypes(w.ComboBoxOPTLineCmnts, ""); }, {false, false, false}},
    };
    for (const Step& s : steps) {
        s.act(*this, *w);
        // Box and flag are both compared, since a refused tick has to be undone in the two places;
        // a box that springs back while its flag stays set would make a run behave differently
        // from what the page shows.
        EXPECT_EQ(w->CheckBoxOPTSameDir->isChecked(), s.boxes.sameDir) << s.what;
        EXPECT_EQ(w->CheckBoxOPTSubDirs->isChecked(), s.boxes.subDirs) << s.what;
        EXPECT_EQ(w->CheckBoxOPTExComments->isChecked(), s.boxes.exComments) << s.what;
        EXPECT_EQ(w->FSameDir, s.boxes.sameDir) << s.what;
        EXPECT_EQ(w->FSubDirs, s.boxes.subDirs) << s.what;
        EXPECT_EQ(w->FExcludeComments, s.boxes.exComments) << s.what;
    }
}

TEST_F(ZQWindowTest, SimpleOptionsMirrorTheirBoxesAndHexDumpStandsForTheList) {
    // The flag is a reference into the window, so the same row reads the live value after each
    // change of its box. A plain bool would keep the value from before the loop.
    struct Box {
        QCheckBox* box;
        bool& flag;
    } boxes[] = {{w->CheckBoxOPTFindOnly, w->FFindOnly},
                 {w->CheckBoxOPTVerbose, w->FVerbose},
                 {w->CheckBoxOPTNoResults, w->FNoResults},
                 {w->CheckBoxOPTHexDump, w->FHexDump}};
    for (const Box& b : boxes) {
        b.box->setChecked(true);
        EXPECT_TRUE(b.flag) << b.box->objectName().toStdString();
        b.box->setChecked(false);
        EXPECT_FALSE(b.flag) << b.box->objectName().toStdString();
    }
    // A complete set-up but for an empty replacement list: Hex dump stands in for it.
    w->ListBoxSRCSourceFiles->addItem("unit1.pas");
    // EnableStart is called by hand because adding a file to the list does not work out the Start
    // state again. The paths have their defaults and one file is listed, so the empty replacement
    // list is the single thing missing.
    EXPECT_FALSE(w->EnableStart());
    // From here the tick itself must bring the button up to date, as no explicit EnableStart call
    // follows.
    w->CheckBoxOPTHexDump->setChecked(true);
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());
    w->CheckBoxOPTHexDump->setChecked(false);
    EXPECT_FALSE(w->ButtonPRCSStart->isEnabled());
    // All sub-directories (with Same directory update) stands in for an empty Source Files list.
    w->ListBoxSRCSourceFiles->clear();
    w->MemoRL->setPlainText("a b");
    // Same directory alone does not make up for an empty Source Files list; it takes
    // Sub-directories as well, which can be ticked only after it.
    w->CheckBoxOPTSameDir->setChecked(true);
    EXPECT_FALSE(w->ButtonPRCSStart->isEnabled());
    w->CheckBoxOPTSubDirs->setChecked(true);
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());
}

// The four conditions are a replacement list or Hex dump, source files or Sub-directories, a
// source path, and a destination path or Same directory. Each false row but the last breaks a
// single condition, so a failure points at the one concerned.
TEST_F(ZQWindowTest, EnableStartByItsFourConditions) {
    // One row of inputs and the wanted answer. For example, "a b" with one file, Same directory on
    // and no destination gives true, because updating in place needs no other path; the same row
    // with Same directory off gives false.
    struct Case {
        const char* rl;
        bool hexDump;
        int files;
        bool sameDir, subDirs;
        const char* src;
        const char* dest;
        bool want;
    } cases[] = {
        {"a b", false, 1, false, false, "C:\\src", "C:\\dest", true},
        {"", false, 1, false, false, "C:\\src", "C:\\dest", false},
        {"\n", false, 1, false, false, "C:\\src", "C:\\dest", true},  // one empty line is a line
        {"", true, 1, false, false, "C:\\src", "C:\\dest", true},
        {"a b", false, 0, false, false, "C:\\src", "C:\\dest", false},
        {"a b", false, 0, true, true, "C:\\src", "C:\\dest", true},
        {"a b", false, 1, false, false, "", "C:\\dest", false},
        {"a b", false, 1, false, false, "C:\\src", "", false},
        {"a b", false, 1, true, false, "C:\\src", "", true},
        {"", false, 0, false, false, "", "", false},
    };
    for (const Case& c : cases) {
        // Rows must not inherit files or ticks from the one before, because the loop adds items to
        // the list without clearing it first.
        w->ResetSession();
        w->MemoRL->setPlainText(c.rl);
        for (int i = 0; i < c.files; ++i) w->ListBoxSRCSourceFiles->addItem(QStringLiteral("f%1.pas").arg(i));
        w->CheckBoxOPTHexDump->setChecked(c.hexDump);
        // Same directory is set before Sub-directories; the other way round the second tick would
        // be refused and the row with no files would wrongly come out as not ready.
        w->CheckBoxOPTSameDir->setChecked(c.sameDir);
        w->CheckBoxOPTSubDirs->setChecked(c.subDirs);
        w->EditSRCPath->setText(c.src);
        w->EditDESTPath->setText(c.dest);
        // A wrong caption is planted so that the check below proves EnableStart puts "&Start"
        // back, whether its answer is true or false.
        w->ButtonPRCSStart->setText("&Cancel");
        const std::string what = std::string(c.rl) + "|" + c.src + "|" + c.dest + "|" + std::to_string(c.files);
        EXPECT_EQ(w->EnableStart(), c.want) << what;
        EXPECT_EQ(w->ButtonPRCSStart->text(), "&Start") << what;
        // The return value, both buttons and both menu items have to tell the same story. Reset
        // follows the same answer as Start.
        EXPECT_EQ(w->ButtonPRCSStart->isEnabled(), c.want) << what;
        EXPECT_EQ(w->ButtonPRCSReset->isEnabled(), c.want) << what;
        EXPECT_EQ(w->MenuItemProcessStart->isEnabled(), c.want) << what;
        EXPECT_EQ(w->MenuItemProcessReset->isEnabled(), c.want) << what;
    }
}

// The test reports through a message box instead of the buttons. The text is compared whole, line
// breaks included, so a reason that is added, dropped or moved shows up here.
TEST_F(ZQWindowTest, SetUpTestNamesWhatIsMissing) {
    // Each setUp starts from a reset window and changes just what its case needs. The first leaves
    // all four things missing; the second leaves a destination of blanks and a tab, which counts
    // as missing; the third has no list, files or destination, yet is ready because Hex dump,
    // Sub-directories and Same directory stand in for them.
    struct Case {
        std::function<void(TFormZQ&)> setUp;
        QString want;
    } cases[] = {
        {[](TFormZQ& w) {
             w.EditSRCPath->setText("");
             w.EditDESTPath->setText("");
         },
         "Reasons processing can not begin:\n\nThe \"Replacement List\" is empty.\nThe \"Source Files\" list is empty.\n"
         "The \"Source Path\" list is missing.\nThe \"Destination Path\" list is missing."},
        {[](TFormZQ& w) {
             w.MemoRL->setPlainText("a b");
             w.ListBoxSRCSourceFiles->addItem("x.pas");
             w.EditDESTPath->setText(" \t ");
         },
         "Reasons processing can not begin:\n\n\nThe \"Destination Path\" list is missing."},
        {[](TFormZQ& w) {
             w.CheckBoxOPTHexDump->setChecked(true);
             w.CheckBoxOPTSameDir->setChecked(true);
             w.CheckBoxOPTSubDirs->setChecked(true);
             w.EditDESTPath->setText("");
         },
         "Processing is ready to begin."},
    };
    for (const Case& c : cases) {
        w->ResetSession();
        c.setUp(*w);
        // Cleared after the set-up, so that the count of one below covers the click alone.
        dlg.calls.clear();
        w->MenuItemProcessTestSetupClick();
        ASSERT_EQ(dlg.calls.size(), 1u);
        EXPECT_EQ(dlg.calls[0].text, c.want);
        EXPECT_EQ(dlg.calls[0].type, MsgDlgType::Information);
        EXPECT_EQ(dlg.calls[0].buttons, mbOK);
    }
}

// Everything is first given a value that differs from its default, then ResetSession is called
// once. Without that, a field the reset forgets would pass the checks simply by never having
// changed.
TEST_F(ZQWindowTest, ResetSessionEmptiesTheSetUpAndKeepsIndicatorsMasksAndRules) {
    w->MemoRL->setPlainText("a b\nc d");
    w->MemoPRCS->setLinesBytes({"results"});
    w->ListBoxSRCSourceFiles->addItems({"a.pas", "b.pas"});
    // The indicators go in before the boxes are ticked, because the Exclude comments box does not
    // hold a tick while both are blank.
    userChooses(w->ComboBoxOPTInTextCmnts, "Pascal:{ };(* *)");
    userChooses(w->ComboBoxOPTLineCmnts, "C++://");
    for (QCheckBox* b : optionBoxes(*w)) b->setChecked(true);
    w->CheckBoxOPTSubDirs->setChecked(true);
    // Stops the test if an interlock has refused one of these ticks; the checks for cleared flags
    // after the reset would otherwise prove nothing.
    ASSERT_TRUE(w->FSubDirs && w->FExcludeComments);
    w->ComboBoxRLPredefined->setCurrentIndex(9);
    w->EditSRC->setText("*.C;*.H");
    w->FileListBoxSRC->setMask("*.C;*.H");
    w->NotebookSRC->setPageIndex(2);
    // The destination is moved away from the default C:\src so that the path shown after the reset
    // can be told from a return to the starting value.
    w->DirectoryListBoxDEST->setDirectory("C:\\dest");
    w->EditDESTAppendDir->setText("NEW");
    w->ButtonDESTAppendDir->setEnabled(true);
    w->ButtonRLClear->setEnabled(true);
    w->ButtonRLVerifyAll->setEnabled(true);
    w->ButtonRLVerifyAll->setText("&Verify none");
    w->ProgBarPRCSFile->show();
    w->ProgBarPRCSFile->setValue(40);
    w->ProgBarPRCSTotal->show();
    for (QLabel* l : processLabels(*w)) l->setText("7");
    w->OpenDialogZQ.fileName = "C:\\x.ZQ";
    w->SaveDialogZQ.fileName = "C:\\x.ZQ";
    w->setWindowTitle("Travinex! (C:\\x.ZQ)");
    w->FConfigText = {"[SourceDir]"};
    w->FResults = {"r"};
    // These counters belong to a run and must go back to zero. They are checked further down by
    // their sum: three nines make 27, and the reset has to bring that to 0.
    w->FLineCount = w->FChangeCount = w->FBytesDone = 9;
    w->FCancelled = w->FCancelRequested = w->FRunning = true;
    // This field and the ones after it, up to FIdle, are filled because ResetSession must leave
    // them as they are. Non-default values are needed to tell "kept" from "emptied".
    w->FOldWords = {"a"};
    w->FContextLines = {"     1: x"};
    w->FSubDirFiles = {"C:\\src\\a.pas"};
    w->FTextComments = {"{ }"};
    w->FFileCount = 3;
    w->FIdle = false;

    EXPECT_TRUE(w->ResetSession());

    EXPECT_EQ(w->MemoRL->lineCount(), 0);
    EXPECT_EQ(w->MemoPRCS->lineCount(), 0);
    EXPECT_EQ(w->ListBoxSRCSourceFiles->count(), 0);
    for (QCheckBox* b : optionBoxes(*w)) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    for (bool f : optionFlags(*w)) EXPECT_FALSE(f);
    EXPECT_TRUE(w->ComboBoxRLPredefined->currentText().isEmpty());
    for (QPushButton* b : {w->ButtonPRCSStart, w->ButtonPRCSReset, w->ButtonRLClear, w->ButtonRLVerifyAll, w->ButtonDESTAppendDir})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(w->ButtonRLVerifyAll->text(), "&Verify all");
    EXPECT_TRUE(w->ProgBarPRCSFile->isHidden());
    EXPECT_TRUE(w->ProgBarPRCSTotal->isHidden());
    EXPECT_EQ(w->ProgBarPRCSFile->value(), 0);
    for (QLabel* l : processLabels(*w)) EXPECT_TRUE(l->text().isEmpty());
    // The path edit agrees with the folder that the destination list still has selected, which is
    // checked below: a reset does not send the user back to the starting folder.
    EXPECT_EQ(w->EditDESTPath->text(), "C:\\dest");
    EXPECT_EQ(w->EditSRCPath->text(), "C:\\src");
    EXPECT_TRUE(w->EditDESTAppendDir->text().isEmpty());
    EXPECT_TRUE(w->OpenDialogZQ.fileName.empty());
    EXPECT_TRUE(w->SaveDialogZQ.fileName.empty());
    EXPECT_EQ(w->windowTitle(), "Travinex!");
    EXPECT_TRUE(w->FConfigText.empty());
    EXPECT_TRUE(w->FResults.empty());
    EXPECT_EQ(w->FLineCount + w->FChangeCount + w->FBytesDone, 0);
    EXPECT_FALSE(w->FCancelled || w->FCancelRequested || w->FRunning);
    // Left alone.
    EXPECT_EQ(w->ComboBoxOPTInTextCmnts->currentText(), "Pascal:{ };(* *)");
    EXPECT_EQ(w->ComboBoxOPTLineCmnts->currentText(), "C++://");
    EXPECT_EQ(w->EditSRC->text(), "*.C;*.H");
    EXPECT_EQ(w->FileListBoxSRC->mask(), "*.C;*.H");
    EXPECT_EQ(w->NotebookSRC->pageIndex(), 2);
    EXPECT_EQ(w->DirectoryListBoxDEST->directory(), "C:\\dest");
    EXPECT_EQ(w->DirectoryListBoxSRC->directory(), "C:\\src");
    // What follows is state that survives a reset, so code that starts new work cannot count on
    // ResetSession to empty these lists, zero FFileCount or set FIdle again.
    EXPECT_EQ(w->FOldWords, std::vector<std::string>{"a"});
    EXPECT_EQ(w->FContextLines.size(), 1u);
    EXPECT_EQ(w->FSubDirFiles.size(), 1u);
    EXPECT_EQ(w->FTextComments.size(), 1u);
    EXPECT_EQ(w->FFileCount, 3);
    EXPECT_FALSE(w->FIdle);
}

TEST_F(ZQWindowTest, MenuCaptionsAndHiding) {
    // The object name doubles as the lookup key for findChild. An empty caption marks a separator,
    // and the loop below relies on that, so a real item must not be listed with an empty caption.
    struct Item {
        const char* name;
        const char* caption;
    } items[] = {
        {"MenuItemFile", "&File"}, {"MenuItemFileNew", "&New"}, {"MenuItemFileOpen", "&Open"},
        {"MenuItemFileSave", "&Save"}, {"MenuItemFileSaveAs", "Save &As"}, {"MenuItemFileSaveStats", "Save S&tats"},
        {"MenuItemFileClose", "&Close"}, {"MenuItemFileSeperator1", ""}, {"MenuItemFileExit", "E&xit"},
        {"MenuItemPages", "&Pages"}, {"MenuItemPagesProcess", "&Process"}, {"MenuItemPagesSourceFiles", "&Source Files"},
        {"MenuItemPagesDestination", "&Destination"}, {"MenuItemPagesRL", "&Replacement List"},
        {"MenuItemPagesOptions", "&Options"}, {"MenuItemProcess", "&Process"}, {"MenuItemProcessStart", "&Start"},
        {"MenuItemProcessReset", "&Reset"}, {"MenuItemProcessDivider1", ""}, {"MenuItemProcessTestSetup", "&Test setup"},
        {"MenuItemHelp", "&Help"}, {"MenuItemHelpAbout", "&About"},
    };
    // The menu bar holds the four menus with their items in this order.
    QStringList order;
    // Writes down each menu followed at once by its own items, giving one flat list to hold
    // against the table: File, its eight entries, then Pages and so on. A top entry without a menu
    // would break the inner loop, as its menu pointer is used unchecked.
    for (QAction* top : w->MainMenuZQ->actions()) {
        order << top->objectName();
        for (QAction* a : top->menu()->actions()) order << a->objectName();
    }
    QStringList want;
    for (const Item& i : items) want << i.name;
    EXPECT_EQ(order, want);
    for (const Item& i : items) {
        auto* a = w->findChild<QAction*>(i.name);
        // An ASSERT rather than an EXPECT, since the pointer is used on the next lines.
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(i.caption)) << i.name;
        EXPECT_EQ(a->isSeparator(), std::string(i.caption).empty()) << i.name;
        EXPECT_TRUE(a->shortcut().isEmpty()) << i.name;
    }
    // With the menus hidden, the divider of the Process menu is the one entry that still reports
    // itself visible; the separator in the File menu is hidden with the rest. Showing them again
    // must bring back every entry.
    w->HideMenus(true);
    for (const Item& i : items)
        EXPECT_EQ(w->findChild<QAction*>(i.name)->isVisible(), std::string(i.name) == "MenuItemProcessDivider1") << i.name;
    w->HideMenus(false);
    for (const Item& i : items) EXPECT_TRUE(w->findChild<QAction*>(i.name)->isVisible()) << i.name;
}

TEST_F(ZQWindowTest, MenusNavigateThePages) {
    // Holds a pointer to the click handler, so the handlers are called directly and neither an
    // open menu nor an enabled action is needed.
    struct Case {
        void (TFormZQ::*click)();
        int page;
    } cases[] = {
        {&TFormZQ::MenuItemPagesProcessClick, 0},     {&TFormZQ::MenuItemPagesSourceFilesClick, 1},
        {&TFormZQ::MenuItemPagesDestinationClick, 2}, {&TFormZQ::MenuItemPagesRLClick, 3},
        {&TFormZQ::MenuItemPagesOptionsClick, 4},     {&TFormZQ::MenuItemProcessStartClick, 0},
    };
    // Start then stops at its check of the empty replacement list, on the Process page.
    w->EditDESTPath->setText(QStringLiteral("C:\\dest"));
    // Each click starts from a different page than its target: 5 to 0, then 1, 2, 3, 4, and back
    // to 0 for Start. A handler that does nothing therefore cannot pass on the page left by the
    // row before.
    for (const Case& c : cases) {
        ((*w).*c.click)();
        EXPECT_EQ(w->TabSetZQ->tabIndex(), c.page);
        EXPECT_EQ(w->NotebookZQ->pageIndex(), c.page);
    }
    // Help About from the Process page, with another help page showing.
    w->TabSetHLP->setTabIndex(3);
    w->MenuItemPagesProcessClick();
    w->MenuItemHelpAboutClick();
    // Help About has to change two things: the main page goes to 5, and the help page goes from 3
    // back to 0.
    EXPECT_EQ(w->NotebookZQ->pageIndex(), 5);
    EXPECT_EQ(w->NotebookHLP->pageIndex(), 0);
    // A tab click shows its page; a run makes the tab set and the menus inert.
    w->TabSetZQ->setTabIndex(4);
    EXPECT_EQ(w->NotebookZQ->pageIndex(), 4);
    w->FRunning = true;
    w->MenuItemPagesDestinationClick();
    w->MenuItemHelpAboutClick();
    w->MenuItemFileNewClick();
    EXPECT_EQ(w->NotebookZQ->pageIndex(), 4);
    // A reset clears FRunning, so finding it still set shows that File New did not reset the
    // session under a run.
    EXPECT_TRUE(w->FRunning);
}

TEST_F(ZQWindowTest, FileCloseResetsThroughTheResetButtonEvenWhileItIsDisabled) {
    w->MemoRL->setPlainText("a b");
    w->ListBoxSRCSourceFiles->addItem("a.pas");
    // List and files are complete, yet Reset is still disabled because nothing has worked out the
    // Start state since the file was added. This is the precondition the test is about: Close must
    // work regardless of the button's state.
    ASSERT_FALSE(w->ButtonPRCSReset->isEnabled());
    w->MenuItemFileCloseClick();
    EXPECT_EQ(w->MemoRL->lineCount(), 0);
    EXPECT_EQ(w->ListBoxSRCSourceFiles->count(), 0);
    // The Reset button stops a run first, then resets.
    w->MemoRL->setPlainText("a b");
    w->FRunning = true;
    w->ButtonPRCSResetClick();
    // The flag has to be down and the replacement list empty: one click both ends the run and
    // clears the set-up.
    EXPECT_FALSE(w->FRunning);
    EXPECT_EQ(w->MemoRL->lineCount(), 0);
}

// Qt ignores a request to quit when no event loop is running, so the request made here must be
// remembered until exec is called.
TEST_F(ZQWindowTest, FileExitEndsTheMessageLoop) {
    w->MenuItemFileExitClick();
    EXPECT_TRUE(App::terminated());
    // Asked before the loop runs, the loop ends as soon as it starts.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    // The timer above is a way out for a loop that fails to end: after five seconds it exits with
    // code 1, which turns a hang into a failed comparison with 0.
    EXPECT_EQ(qApp->exec(), 0);
}

TEST_F(ZQWindowTest, FailedBufferAllocationShowsTheBoxAndEndsTheProgram) {
    // The fixture's window has to go first, as the failure must strike while a new one is being
    // built. The failure is armed directly before that construction so that nothing else uses it
    // up.
    w.reset();
    dlg.calls.clear();
    TFormZQ::failNextBufferAllocation();
    w = std::make_unique<TFormZQ>();
    ASSERT_EQ(dlg.messages(), QStringList{"Not enough memory available to run Travinex! (ZQ.EXE)."});
    // The ASSERT above ensures that there is a recorded box to look at.
    EXPECT_EQ(dlg.calls[0].type, MsgDlgType::Error);
    EXPECT_EQ(dlg.calls[0].buttons, mbOK);
    EXPECT_TRUE(App::terminated());
    // The window is built all the same.
    EXPECT_EQ(w->NotebookZQ->pageIndex(), 5);
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    // Ending early works as in the File Exit test: code 0 means the remembered request ended the
    // loop, code 1 that the timer had to.
    EXPECT_EQ(qApp->exec(), 0);
}

TEST_F(ZQWindowTest, WindowSizeIsRememberedOnlyWhileIdle) {
    // Qt holds back resize events for a hidden window until it is shown, so without this the new
    // size would not reach the window in time for the checks.
    w->show();
    w->resize(700, 500);
    EXPECT_EQ(w->FSavedWidth, 700);
    EXPECT_EQ(w->FSavedHeight, 500);
    w->FIdle = false;
    // With FIdle off, this small size must not replace 700 by 500; otherwise the size to go back
    // to after a run would be lost.
    w->resize(583, 95);
    EXPECT_EQ(w->FSavedWidth, 700);
    EXPECT_EQ(w->FSavedHeight, 500);
}

TEST_F(ZQWindowTest, CloseDuringARunWaitsForTheRunToUnwind) {
    w->show();
    w->FRunning = true;
    // close returns false when the window refuses the close event. The refusal is not the end of
    // it: the window asks the run to cancel and closes later.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->FCancelRequested);
    w->FRunning = false;  // the run noticed and unwound
    // Plays the part of a run that has just ended; the test has lowered FRunning beforehand
    // because the window refuses to close while it is set.
    w->FinishPendingClose();
    // Lets events that are still waiting be handled, so the close may also take place through the
    // event loop before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}

// --- hints ------------------------------------------------------------------------------

TEST_F(ZQWindowTest, EveryHintOfTheWindow) {
    // Each text is a short hint and a long one parted by a bar. Both are compared exactly,
    // including double and trailing blanks, so a change of wording in the window has to be made
    // here too.
    struct Hint {
        const char* name;
        const char* hint;
    } hints[] = {
        {"LabelPRCSLines", "Lines|Lines displays the total number of lines processed."},
        {"LabelPRCSNumLines", "Lines|Lines displays the total number of lines processed."},
        {"LabelPRCSTot", "Changes|Changes displays the total number of changes made in all the files being processed."},
        {"LabelPRCSTotNum", "Changes|Changes displays the total number of changes made in all the files being processed."},
        {"LabelPRCSNumFiles", "Files Processed|Files Processed displays the number of files processed out of the total number to be processed."},
        {"LabelPRCSfn", "Process FileName|The Process FileName displays the file name and size of the current file being processed."},
        {"ButtonPRCSStart", "Start/Canel Process|The Process Start/Cancel button is used to start and stop the search and replace or find process."},
        {"ButtonPRCSReset", "Process Reset|The Process Reset button clears all processing settings."},
        {"MemoPRCS", "Process Viewer|The Process Viewer monitors the progress of a processing session and displays process statistics."},
        {"SpeedButtonSRCMove", "Source File Transfer|Moves selected files from the \"Select Source Files\" list to the \"Source Files\" list."},
        {"SpeedButtonSRCUp", "Update Files Move Up|Moves the selected file in \"Source Files\" up one position."},
        {"SpeedButtonSRCDn", "Update Files Move Down|Moves the selected file in \"Source Files\" down one position."},
        {"SpeedButtonSRCClear", "Update File Delete|Deletes selected files from \"Source Files\" list."},
        {"EditSRC", "Source File Edit|Enter your own file filter criteria and press <Enter>.  "},
        {"EditPF", "Source File Edit|Enter your own file filter criteria and press <Enter>.  "},
        {"EditZQF", "Source File Edit|Enter your own file filter criteria and press <Enter>.  "},
        {"FileListBoxSRC", "Select Source Files|Select files for update and move to \"Source Files\" list.  Drag and drop or press \"Transfer\" button.   Use Ctrl key for multiple selection."},
        {"FilterComboBoxSRC", "Source File Filter|Pick one of several popular file filters."},
        {"FilterComboBoxPF", "Project File Filter|Pick one of several popular file filters."},
        {"FileListBoxPF", "Project File List Box|Select a project file and drag and drop it on \"Source Files\" list."},
        {"FileListBoxZQF", "ZQ File List Box|Select an ZQ file and drag to Source Files list."},
        {"FilterComboBoxZQF", "ZQ File Filter|Select a file filter."},
        {"ListBoxSRCSourceFiles", "Files to Upgrade|Get files from the \"Select Source Files\" list using drag and drop, double click or transfer button."},
        {"EditSRCPath", "Source Path|Displays the currently selected path for the \"Source Files\"."},
        {"DirectoryListBoxSRC", "Source File Directroy|Change the default directory."},
        {"DriveComboBoxSRC", "Source File Drive|Change the default drive"},
        {"EditDESTAppendDir", "Append Destination Directory|Enter 1-8 character directroy name to be appended to current directory.  Then press Append button."},
        {"ButtonDESTAppendDir", "Append Directory|Appends the name entered in the Append Directory edit box to the currently selected Destination Path."},
        {"LabelDESTPath", "Destination Path|Current Destination Path."},
        {"DirectoryListBoxDEST", "Destination Path Directroy|Change the default Destination Path."},
        {"DriveComboBoxDEST", "Destination Path Drive|Change the default Destination Drive."},
        {"ButtonRLClear", "Replacement List Clear|Clears the Replacement List."},
        {"ButtonRLVerifyAll", "Verify All/None|Adds or removes /V (verify) to/from all valid replacement list lines."},
        {"ComboBoxRLPredefined", "Predefined Replacement Lists|Predefined Replacement Lists allows you to select a predefined list."},
        {"MemoRL", "Replacement List|Replacement List.  Multiple rows of: <old word>  <new word>  <options>  (use spc or tab between words and options)"},
        {"CheckBoxOPTFindOnly", "Find Only Option|The Find Only Option causes Travinex! to search but not replace.  No destination files are produced."},
        {"CheckBoxOPTVerbose", "Verbose Option|The Verbose Option causes additional processing information to display while processing."},
        {"CheckBoxOPTNoResults", "No Results Output Option|The No Results Output Option stops the creation of all processing results information.  Speeds up processing."},
        {"CheckBoxOPTSameDir", "Same Directory Update Option|Same Directory Update Option allows the Source Files to be updated directly."},
        {"CheckBoxOPTSubDirs", "All Sub-Directories Option|The All Sub-Directories Option updates all matching files in all sub-directories including and under Source Path."},
        {"CheckBoxOPTHexDump", "Hex Dump Option|The Hex Dump Option creates Hex Dump text files of any binary files and puts them in the destination directory.  Extension is .HEX."},
        {"CheckBoxOPTExComments", "Exclude All Replacement within Comments|Excludes replacements within commented sections of text"},
        {"ComboBoxOPTInTextCmnts", "In Text Comment Indicators|<Name>:<LeftInd1><Spc><RightInd1>;<LeftInd2><Spc><RightInd2>;..."},
        {"ComboBoxOPTLineCmnts", "Start of Line Comment Indicators|<Name>:<Ind1>;<Ind2>;..."},
    };
    for (const Hint& h : hints) {
        auto* c = w->findChild<QWidget*>(h.name);
        // Ends the test when a control has been renamed or removed, before the null pointer is
        // used.
        ASSERT_NE(c, nullptr) << h.name;
        EXPECT_EQ(plat::hint(c), QString::fromLatin1(h.hint)) << h.name;
        // Over the control the hint line shows the long text.
        QEvent enter(QEvent::Enter);
        // sendEvent delivers the event before it returns, so the hint line can be read at once
        // without a real mouse or a running event loop.
        QCoreApplication::sendEvent(c, &enter);
        EXPECT_EQ(w->PanelHint->text(), plat::longHint(QString::fromLatin1(h.hint))) << h.name;
    }
    EXPECT_TRUE(w->toolTip().isEmpty());
}

TEST_F(ZQWindowTest, HintLineShowsTheNearestHintOrNothing) {
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // A part of a control without a hint of its own shows the control's.
    QCoreApplication::sendEvent(w->ComboBoxOPTLineCmnts->lineEdit(), &enter);
    // The inner line edit has no hint, so the search goes up to the combo box that owns it; the
    // long part of that hint is shown.
    EXPECT_EQ(w->PanelHint->text(), "<Name>:<Ind1>;<Ind2>;...");
    // A control with no hint on no control with one: blank.
    QCoreApplication::sendEvent(w->GroupBoxDESTPath, &enter);
    // The line still held the combo box's text, so blank here means that it was cleared and not
    // just left alone.
    EXPECT_EQ(w->PanelHint->text(), "");
    QCoreApplication::sendEvent(w->EditDESTAppendDir, &enter);
    EXPECT_EQ(w->PanelHint->text(), "Enter 1-8 character directroy name to be appended to current directory.  Then press Append button.");
    // Leaving it for the group box it lies on.
    QCoreApplication::sendEvent(w->EditDESTAppendDir, &leave);
    // Leaving a control is treated like arriving at the one beneath it. The group box has no hint,
    // hence blank.
    EXPECT_EQ(w->PanelHint->text(), "");
    // Leaving the window blanks the line.
    QCoreApplication::sendEvent(w->ButtonPRCSReset, &enter);
    // Makes sure there is a text to blank before the window is left.
    EXPECT_FALSE(w->PanelHint->text().isEmpty());
    QCoreApplication::sendEvent(w.get(), &leave);
    EXPECT_EQ(w->PanelHint->text(), "");
}

// --- Save Stats ---------------------------------------------------------------------------

class SaveStatsTest : public ZQWindowTest {
protected:
    // The base set-up comes first because it provides the window. The memo gets a line holding a
    // single blank and one with the byte FF, which is not valid UTF-8: a save that went through
    // text conversion would alter it.
    void SetUp() override {
        ZQWindowTest::SetUp();
        w->MemoPRCS->setLinesBytes({"TRAVINEX! PROCESSING STATISTICS", " ", "caf\xC3\xA9 \xFF"});
    }
    // The hook is set through a free function and not through the window, so it would outlive the
    // test; taking it out here also covers a test that stopped at an ASSERT.
    void TearDown() override {
        plat::setWriteFailureHook(nullptr);
        ZQWindowTest::TearDown();
    }
    static const std::string kText;
};
// The expected file, byte for byte: each memo line, the last one included, ends in CR LF, and the
// bytes of the third line come through unchanged.
const std::string SaveStatsTest::kText = "TRAVINEX! PROCESSING STATISTICS\r\n \r\ncaf\xC3\xA9 \xFF\r\n";

// No answer is queued, so the dialog counts as cancelled. The test also pins what the dialog was
// offered.
TEST_F(SaveStatsTest, CancelledDialogWritesNothing) {
    w->MenuItemFileSaveStatsClick();
    ASSERT_EQ(dlg.calls.size(), 1u);
    EXPECT_EQ(dlg.calls[0].kind, "save");
    EXPECT_EQ(dlg.calls[0].text, "Save Process Statistics");
    // For a save dialog the recorder keeps the caption in text and the file filter in title.
    EXPECT_EQ(dlg.calls[0].title, "Text (*.TXT)|*.TXT|All Files (*.*)|*.*");
    EXPECT_EQ(w->SaveDialogPRCS.fileName, "zqstats.txt");
    EXPECT_EQ(w->SaveDialogPRCS.defaultExt, "TXT");
    EXPECT_FALSE(tree.exists("src/zqstats.txt"));
}

TEST_F(SaveStatsTest, NewFileGetsTheMemoLines) {
    dlg.saveAnswers.push_back(std::string("C:\\dest\\zqstats.txt"));
    // Double-clicking the memo is the second way to the same save. The file is new, so no
    // overwrite question may appear.
    w->MemoPRCSDblClick();
    EXPECT_TRUE(dlg.messages().isEmpty());
    EXPECT_EQ(tree.read("dest/zqstats.txt"), kText);
}

// The name picked in the dialog is written as it stands; only a name without
// an extension gets the default one.
TEST_F(SaveStatsTest, NameWrittenAsPicked) {
    const struct Case {
        const char* picked;
        const char* written;
    } cases[] = {{"dest/zqstats.txt", "dest/zqstats.txt"}, {"dest/Run.Log", "dest/Run.Log"}, {"dest/stats", "dest/stats.TXT"}};
    for (const Case& c : cases) {
        dlg.saveHostAnswers.push_back(toQ(tree.path(c.picked)));
        w->MenuItemFileSaveStatsClick();
        EXPECT_EQ(tree.read(c.written), kText) << c.picked;
    }
    // The default extension must not replace the one picked, not even in the case of its letters.
    EXPECT_FALSE(tree.exists("dest/zqstats.TXT"));
    EXPECT_TRUE(dlg.messages().isEmpty());
}

TEST_F(SaveStatsTest, ExistingFileAskedAndKeptOnNo) {
    tree.write("dest/old.txt", "old content");
    ::chmod(tree.path("dest/old.txt").c_str(), 0640);
    dlg.saveAnswers.push_back(std::string("C:\\dest\\old.txt"));
    dlg.messageAnswers.push_back(mrNo);
    w->MenuItemFileSaveStatsClick();
    // The recorder holds the save dialog as call 0 and the question as call 1, which is why the
    // type and buttons are read from index 1.
    ASSERT_EQ(dlg.messages(), QStringList{"C:\\dest\\old.txt already exists.  Overwrite?"});
    EXPECT_EQ(dlg.calls[1].type, MsgDlgType::Warning);
    EXPECT_EQ(dlg.calls[1].buttons, mbYesNo);
    EXPECT_EQ(tree.read("dest/old.txt"), "old content");

    dlg.saveAnswers.push_back(std::string("C:\\dest\\old.txt"));
    dlg.messageAnswers.push_back(mrYes);
    w->MenuItemFileSaveStatsClick();
    EXPECT_EQ(tree.read("dest/old.txt"), kText);
    // The word struct is needed because a function named stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("dest/old.txt").c_str(), &st), 0);
    // Overwriting must keep the permissions that the file had. The mask strips the file type bits,
    // leaving 0640 to compare.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SaveStatsTest, FailedWriteShowsAnErrorAndKeepsTheOldFile) {
    tree.write("dest/old.txt", "old content");
    // Makes each write fail as if the disk were full. The returned error number supplies the
    // reason at the end of the message.
    plat::setWriteFailureHook([](std::string_view) { return ENOSPC; });
    dlg.saveAnswers.push_back(std::string("C:\\dest\\old.txt"));
    dlg.messageAnswers.push_back(mrYes);
    w->MenuItemFileSaveStatsClick();
    const QStringList msgs = dlg.messages();
    // Two messages are expected: the overwrite question, answered Yes, and then the error.
    ASSERT_EQ(msgs.size(), 2);
    EXPECT_EQ(msgs[1], QStringLiteral("Cannot create file C:\\dest\\old.txt. ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(dlg.calls.back().type, MsgDlgType::Error);
    EXPECT_EQ(dlg.calls.back().title, "Travinex!");
    EXPECT_EQ(tree.read("dest/old.txt"), "old content");
    // No half-written file is left beside it.
    int entries = 0;
    // The old file must be the one entry in the folder, so a temporary file left by the failed
    // save would raise the count to 2.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tree.path("dest"))) ++entries;
    EXPECT_EQ(entries, 1);
    // A folder in the way is an error too.
    plat::setWriteFailureHook(nullptr);
    // The hook has been taken out again, so the error must come from the folder itself. Just the
    // start of the message is compared, leaving the system's reason open.
    tree.mkdir("dest/folder");
    dlg.saveAnswers.push_back(std::string("C:\\dest\\folder"));
    dlg.messageAnswers.push_back(mrYes);
    w->MenuItemFileSaveStatsClick();
    EXPECT_TRUE(dlg.messages().back().startsWith("Cannot create file C:\\dest\\folder. "));
}

TEST_F(SaveStatsTest, ALinkIsNotWrittenThrough) {
    tree.write("outside/secret.txt", "outside");
    ::symlink(tree.path("outside/secret.txt").c_str(), tree.path("dest/stats.txt").c_str());
    // The overwrite question is answered Yes, so the refusal that follows comes from the link and
    // not from the user.
    dlg.saveAnswers.push_back(std::string("C:\\dest\\stats.txt"));
    dlg.messageAnswers.push_back(mrYes);
    w->MenuItemFileSaveStatsClick();
    EXPECT_EQ(dlg.messages().back(), "Cannot create file C:\\dest\\stats.txt. The name or a folder on its way is a "
                                     "symbolic link");
    // Both ends are checked: the file the link points to keeps its content, and the link is not
    // replaced by an ordinary file.
    EXPECT_EQ(tree.read("outside/secret.txt"), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("dest/stats.txt")));
}

// Both ways to the save must do nothing while a run is filling the memo. An empty recorder shows
// that they stop before the dialog is even opened.
TEST_F(SaveStatsTest, InertDuringARun) {
    w->FRunning = true;
    w->MenuItemFileSaveStatsClick();
    w->MemoPRCSDblClick();
    EXPECT_TRUE(dlg.calls.empty());
}
