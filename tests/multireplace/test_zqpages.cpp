// The Source Files, Destination Path and Replacement List pages through the
// main window.
#include <QStringList>
#include <functional>

#include "platform/codec.h"
#include "zqwindow.h"

namespace {

// Reads the texts from top to bottom, so a comparison with a literal list checks order and
// duplicates as well as content.
QStringList entries(const TFormZQ& w) {
    QStringList out;
    for (int i = 0; i < w.ListBoxSRCSourceFiles->count(); ++i) out << w.ListBoxSRCSourceFiles->item(i)->text();
    return out;
}

// Rows come out in ascending order, however the selection was made, so expected values have to be
// written in ascending order too.
QList<int> selectedRows(const QListWidget* list) {
    QList<int> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) out << i;
    return out;
}

// Replaces the selection by walking the list, not the names. The order of names has no effect, and
// a name the list does not show is passed over without a failure.
void selectNames(TFileListBox* list, const QStringList& names) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (names.contains(list->item(i)->text())) list->item(i)->setSelected(true);
}

// A file list's item made current and selected, as a click leaves it.
void clickItem(QListWidget* list, const QString& name) {
    // A failed ASSERT only leaves this helper, not the calling test, which then goes on without
    // the click.
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->setCurrentItem(found.front(), QItemSelectionModel::ClearAndSelect);
}

// Puts a small source folder below the inherited window, so that each test starts with known files
// in the lists.
class ZQPagesTest : public ZQWindowTest {
protected:
    void SetUp() override {
        // The base part runs first, because the steps after it use tree and w, which this class
        // does not declare.
        ZQWindowTest::SetUp();
        // Four of the five match the starting mask "*.PAS;*.DPR;*.DFM;*.INC". The file notes.txt
        // does not, so the source file list shows 4 items until a test changes the mask.
        for (const char* f : {"src/a.pas", "src/b.pas", "src/c.pas", "src/d.dfm", "src/notes.txt"}) tree.write(f, "x\n");
        // The files were written behind the list's back, so it has to read the folder again to
        // show them.
        w->FileListBoxSRC->refresh();
        w->TabSetZQ->setTabIndex(1);
    }
    // Everything but the Source Files list, so that Start hangs on it alone.
    void completeButTheList() { w->MemoRL->setLinesBytes({"old new"}); }
};

// A transfer appends the selected bare names in file list order and skips a name only if exactly
// that text is already listed.
TEST_F(ZQPagesTest, TransferFromTheFileList) {
    struct Case {
        const char* name;
        QStringList before;
        QStringList selected;
        QStringList after;
    };
    // In the second row b.pas is found and only a.pas is appended, giving b.pas, a.pas. In the
    // third, neither "C:\src\a.pas" nor "A.PAS" equals "a.pas", so it becomes a third entry.
    const Case cases[] = {
        {"three files in list order", {}, {"c.pas", "a.pas", "b.pas"}, {"a.pas", "b.pas", "c.pas"}},
        {"bare name already listed", {"b.pas"}, {"a.pas", "b.pas"}, {"b.pas", "a.pas"}},
        {"full path and other case do not stop it", {"C:\\src\\a.pas", "A.PAS"}, {"a.pas"},
         {"C:\\src\\a.pas", "A.PAS", "a.pas"}},
        {"nothing selected", {"x"}, {}, {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->ListBoxSRCSourceFiles->clear();
        w->ListBoxSRCSourceFiles->addItems(c.before);
        selectNames(w->FileListBoxSRC, c.selected);
        // The first transfer calls the handler directly and the second goes through the button. By
        // then each selected name is listed, so the same result is expected twice.
        w->SpeedButtonSRCMoveClick();
        EXPECT_EQ(entries(*w), c.after);
        w->SpeedButtonSRCMove->click();  // the second transfer adds nothing
        EXPECT_EQ(entries(*w), c.after);
    }
}

// The two ways of adding a file differ: a double click appends without looking for duplicates and
// leaves Start as it was, while a transfer skips duplicates and has Start judged again.
TEST_F(ZQPagesTest, TransferEnablesStartDoubleClickDoesNot) {
    completeButTheList();
    EXPECT_FALSE(w->ButtonPRCSStart->isEnabled());
    // The double click handler takes no argument and works from the list's current, selected item,
    // so that state has to be set up first.
    clickItem(w->FileListBoxSRC, "a.pas");
    w->FileListBoxSRCDblClick();
    w->FileListBoxSRCDblClick();
    EXPECT_EQ(entries(*w), QStringList({"a.pas", "a.pas"}));  // no duplicate test
    EXPECT_FALSE(w->ButtonPRCSStart->isEnabled());            // until the next EnableStart
    selectNames(w->FileListBoxSRC, {"b.pas"});
    w->SpeedButtonSRCMoveClick();
    EXPECT_EQ(entries(*w), QStringList({"a.pas", "a.pas", "b.pas"}));
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());
}

TEST_F(ZQPagesTest, DoubleClickNeedsASelectedCurrentItem) {
    w->FileListBoxSRC->clearSelection();
    // NoUpdate makes row 0 current without selecting it. A current item alone must not be enough
    // for the double click to add something.
    w->FileListBoxSRC->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    w->FileListBoxSRC->clearSelection();
    w->FileListBoxSRCDblClick();
    EXPECT_TRUE(entries(*w).isEmpty());
}

// The drag test accepts the file lists and refuses the target itself, a directory list and null.
// The drop then follows the transfer's rules: b.pas is already listed, so only a.pas and d.dfm are
// appended, and Start is judged again.
TEST_F(ZQPagesTest, DropFromAFileList) {
    completeButTheList();
    EXPECT_TRUE(w->ListBoxSRCSourceFilesDragOver(w->FileListBoxSRC));
    EXPECT_TRUE(w->ListBoxSRCSourceFilesDragOver(w->FileListBoxZQF));
    EXPECT_FALSE(w->ListBoxSRCSourceFilesDragOver(w->ListBoxSRCSourceFiles));
    EXPECT_FALSE(w->ListBoxSRCSourceFilesDragOver(w->DirectoryListBoxSRC));
    EXPECT_FALSE(w->ListBoxSRCSourceFilesDragOver(nullptr));

    w->ListBoxSRCSourceFiles->addItem("b.pas");
    selectNames(w->FileListBoxSRC, {"a.pas", "b.pas", "d.dfm"});
    w->ListBoxSRCSourceFilesDragDrop(w->FileListBoxSRC);
    EXPECT_EQ(entries(*w), QStringList({"b.pas", "a.pas", "d.dfm"}));
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());
    // The dragged list keeps its files.
    EXPECT_EQ(w->FileListBoxSRC->count(), 4);
}

TEST_F(ZQPagesTest, DropFromAnEmptyFileListAddsNothing) {
    // No file in the folder matches this mask, so the drop comes from a list with no items at all.
    w->FileListBoxSRC->setMask("*.none");
    w->ListBoxSRCSourceFilesDragDrop(w->FileListBoxSRC);
    EXPECT_TRUE(entries(*w).isEmpty());
}

// Turning to a source page must link the directory list to that page's file list and leave the
// folder unchanged. The test never refreshes the lists after writing p.dpr and s.zq, so they are
// found only if the lists read the folder again.
TEST_F(ZQPagesTest, SourcePageChangeLinksItsFileList) {
    tree.write("src/p.dpr", "program p;\n");
    tree.write("src/s.zq", "[SourceDir]\n");
    struct Case {
        int tab;
        TFileListBox* TFormZQ::*list;
        const char* item;
    };
    // The notebook starts on page 0, so that page comes last. Put first, it would not be a change
    // of page.
    const Case cases[] = {{1, &TFormZQ::FileListBoxPF, "p.dpr"},
                          {2, &TFormZQ::FileListBoxZQF, "s.zq"},
                          {0, &TFormZQ::FileListBoxSRC, "a.pas"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        w->TabSetSRC->setTabIndex(c.tab);
        EXPECT_EQ(w->NotebookSRC->pageIndex(), c.tab);
        TFileListBox* list = (*w).*c.list;
        EXPECT_EQ(w->DirectoryListBoxSRC->fileList(), list);
        EXPECT_EQ(list->directory(), "C:\\src");
        EXPECT_FALSE(list->findItems(c.item, Qt::MatchExactly).isEmpty());
        EXPECT_EQ(w->EditSRCPath->text(), "C:\\src");
    }
}

// A new folder has to reach both the path edit and the project file list, although the page shown
// is a different one.
TEST_F(ZQPagesTest, FolderChangeMovesTheSourcePathAndTheProjectList) {
    tree.write("dest/q.dpr", "program q;\n");
    w->DirectoryListBoxSRC->setDirectory("C:\\dest");
    EXPECT_EQ(w->EditSRCPath->text(), "C:\\dest");
    EXPECT_EQ(w->FileListBoxPF->directory(), "C:\\dest");
    EXPECT_EQ(w->FileListBoxPF->names(), std::vector<std::string>{"q.dpr"});
    // The project list follows the source path whichever page is shown.
    EXPECT_EQ(w->NotebookSRC->pageIndex(), 0);
}

// Return or Enter turns the text into the list's mask only if it holds a wildcard. Plain names
// such as "unit1" and "x.zq" leave the mask alone, and so do other keys.
TEST_F(ZQPagesTest, EnterInAMaskEdit) {
    struct Case {
        QLineEdit* TFormZQ::*edit;
        TFileListBox* TFormZQ::*list;
        const char* text;
        int key;
        const char* maskAfter;
    };
    // The rows share one window and depend on their order: "unit1" expects the "*.PAS" set by the
    // row before it, and the Key_A row expects the "*.TXT;*.DFM" of the third row.
    const Case cases[] = {
        {&TFormZQ::EditSRC, &TFormZQ::FileListBoxSRC, "*.PAS", Qt::Key_Return, "*.PAS"},
        {&TFormZQ::EditSRC, &TFormZQ::FileListBoxSRC, "unit1", Qt::Key_Return, "*.PAS"},
        {&TFormZQ::EditSRC, &TFormZQ::FileListBoxSRC, "*.TXT;*.DFM", Qt::Key_Enter, "*.TXT;*.DFM"},
        {&TFormZQ::EditSRC, &TFormZQ::FileListBoxSRC, "*.PAS", Qt::Key_A, "*.TXT;*.DFM"},
        {&TFormZQ::EditPF, &TFormZQ::FileListBoxPF, "*.PAS", Qt::Key_Return, "*.PAS"},
        {&TFormZQ::EditZQF, &TFormZQ::FileListBoxZQF, "x.zq", Qt::Key_Return, "*.ZQ"},
        {&TFormZQ::EditZQF, &TFormZQ::FileListBoxZQF, "*.*", Qt::Key_Return, "*.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.key));
        QLineEdit* edit = (*w).*c.edit;
        edit->setText(QString::fromLatin1(c.text));
        // Each edit has its own key handler, so the member pointer also decides which one is
        // called. A row for a further edit needs a branch here, or it ends up in EditZQFKeyDown.
        if (c.edit == &TFormZQ::EditSRC) w->EditSRCKeyDown(c.key);
        else if (c.edit == &TFormZQ::EditPF) w->EditPFKeyDown(c.key);
        else w->EditZQFKeyDown(c.key);
        EXPECT_EQ(((*w).*c.list)->mask(), c.maskAfter);
    }
    // The Return key of the edit itself runs the handler.
    w->EditSRC->setText("*.TXT");
    // The mask left by the table, "*.TXT;*.DFM", would show d.dfm as well. Seeing notes.txt alone
    // proves that the signal set the new mask.
    emit w->EditSRC->returnPressed();
    EXPECT_EQ(w->FileListBoxSRC->names(), std::vector<std::string>{"notes.txt"});
}

// Checks both the order of the entries and the selection that is left, since a repeated click on a
// button works on that selection.
TEST_F(ZQPagesTest, UpDownAndDelete) {
    struct Case {
        const char* name;
        std::function<void(TFormZQ&)> act;
        QList<int> selectBefore;  // the first is the current entry
        QStringList after;
        QList<int> selectedAfter;
    };
    // A moved entry stays selected, and at either end nothing moves. After deleting rows 1 and 3
    // the selection is on "5", the entry that followed the last deleted one, now row 2. With rows
    // 3 and 4 gone nothing follows, so the last remaining entry, row 2, is selected.
    const Case cases[] = {
        {"up", [](TFormZQ& w) { w.SpeedButtonSRCUpClick(); }, {2}, {"1", "3", "2", "4", "5"}, {1}},
        {"up on the first", [](TFormZQ& w) { w.SpeedButtonSRCUpClick(); }, {0}, {"1", "2", "3", "4", "5"}, {0}},
        {"down", [](TFormZQ& w) { w.SpeedButtonSRCDnClick(); }, {0}, {"2", "1", "3", "4", "5"}, {1}},
        {"down on the last", [](TFormZQ& w) { w.SpeedButtonSRCDnClick(); }, {4}, {"1", "2", "3", "4", "5"}, {4}},
        {"delete the last two", [](TFormZQ& w) { w.SpeedButtonSRCClearClick(); }, {3, 4}, {"1", "2", "3"}, {2}},
        {"delete two in the middle", [](TFormZQ& w) { w.SpeedButtonSRCClearClick(); }, {1, 3}, {"1", "3", "5"},
         {2}},
        {"delete the first", [](TFormZQ& w) { w.SpeedButtonSRCClearClick(); }, {0}, {"2", "3", "4", "5"}, {0}},
        {"delete every entry", [](TFormZQ& w) { w.SpeedButtonSRCClearClick(); }, {0, 1, 2, 3, 4}, {}, {}},
        {"delete with nothing selected", [](TFormZQ& w) { w.SpeedButtonSRCClearClick(); }, {}, {"1", "2", "3", "4", "5"},
         {}},
    };
    completeButTheList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->ListBoxSRCSourceFiles->clear();
        w->ListBoxSRCSourceFiles->addItems({"1", "2", "3", "4", "5"});
        // Start is judged here, with five entries in the list, so that the check at the end of the
        // round can tell whether a handler touched the button.
        w->EnableStart();
        ASSERT_TRUE(w->ButtonPRCSStart->isEnabled());
        // The row with no selection has no first element to read, so it runs without a row being
        // made current.
        if (!c.selectBefore.isEmpty())
            w->ListBoxSRCSourceFiles->setCurrentRow(c.selectBefore.front(), QItemSelectionModel::ClearAndSelect);
        // setSelected adds the remaining rows without moving the current one, which stays at the
        // first row given.
        for (int r : c.selectBefore) w->ListBoxSRCSourceFiles->item(r)->setSelected(true);
        c.act(*w);
        EXPECT_EQ(entries(*w), c.after);
        EXPECT_EQ(selectedRows(w->ListBoxSRCSourceFiles), c.selectedAfter);
        EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());  // none of them calls EnableStart
    }
    // With no entries there is no row to act on, and all three handlers have to cope with that.
    w->ListBoxSRCSourceFiles->clear();
    w->SpeedButtonSRCClearClick();
    w->SpeedButtonSRCUpClick();
    w->SpeedButtonSRCDnClick();
    EXPECT_TRUE(entries(*w).isEmpty());
}

// The new folder is made below the path in the edit, not below the directory list's folder, and
// the list moves there on success. On failure the list stays at C:\dest and no dialog appears.
TEST_F(ZQPagesTest, AppendDirectory) {
    tree.mkdir("dest/OLD");
    const std::string deep = "dest/a_rather_long_folder_name_for_the_test/and_one_more_level_below_it";
    tree.mkdir(deep);
    struct Case {
        const char* name;
        const char* destination;
        const char* typed;
        const char* destinationAfter;
        const char* created;  // host path below the tree, "" when nothing is made
    };
    // Only one level is made, so "no\x" fails while "no" is missing. In the long row the parent
    // path alone has 74 characters and the result 81, and the full path must still come back
    // uncut.
    const Case cases[] = {
        {"new folder", "C:\\dest", "NEW", "C:\\dest\\NEW", "dest/NEW"},
        {"name that exists", "C:\\dest", "OLD", "C:\\dest", ""},
        {"missing parent", "C:\\dest", "no\\x", "C:\\dest", ""},
        {"invalid name", "C:\\dest", "a:b", "C:\\dest", ""},
        {"past 67 characters", "C:\\dest\\a_rather_long_folder_name_for_the_test\\and_one_more_level_below_it", "NEWDIR",
         "C:\\dest\\a_rather_long_folder_name_for_the_test\\and_one_more_level_below_it\\NEWDIR",
         "dest/a_rather_long_folder_name_for_the_test/and_one_more_level_below_it/NEWDIR"},
        {"drive without a drive", "Q:\\x", "NEW", "C:\\dest", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful row leaves the list in the new folder, so each round goes back to C:\dest.
        // This comes before the path edit is filled, because a folder change writes its own path
        // into that edit.
        w->DirectoryListBoxDEST->setDirectory("C:\\dest");
        w->EditDESTPath->setText(QString::fromLatin1(c.destination));
        w->EditDESTAppendDir->setText(QString::fromLatin1(c.typed));
        EXPECT_TRUE(w->ButtonDESTAppendDir->isEnabled());
        w->ButtonDESTAppendDir->click();
        EXPECT_EQ(w->DirectoryListBoxDEST->directory(), c.destinationAfter);
        // The path edit is compared only where the list has moved. For the other rows the table
        // makes no statement about its text.
        if (std::string(c.destinationAfter) != "C:\\dest") {
            EXPECT_EQ(w->EditDESTPath->text(), c.destinationAfter);
        }
        if (*c.created) {
            EXPECT_TRUE(tree.exists(c.created));
        }
        // The typed name is cleared after success and failure alike, which in turn disables the
        // button.
        EXPECT_TRUE(w->EditDESTAppendDir->text().isEmpty());
        EXPECT_FALSE(w->ButtonDESTAppendDir->isEnabled());
    }
    EXPECT_FALSE(tree.exists("dest/no"));
    EXPECT_TRUE(dlg.calls.empty());
}

TEST_F(ZQPagesTest, AppendButtonFollowsTheEdit) {
    EXPECT_EQ(w->EditDESTAppendDir->maxLength(), 8);
    // Text set by code counts like typed text: the button depends only on whether the edit is
    // empty.
    w->EditDESTAppendDir->setText("x");
    EXPECT_TRUE(w->ButtonDESTAppendDir->isEnabled());
    w->EditDESTAppendDir->setText("");
    EXPECT_FALSE(w->ButtonDESTAppendDir->isEnabled());
}

TEST_F(ZQPagesTest, DestinationFolderChange) {
    w->ListBoxSRCSourceFiles->addItem("a.pas");
    completeButTheList();
    // Without a destination Start is refused although files and replacements are present. The
    // folder change then has to fill in the path and judge Start again by itself, as the test does
    // not call EnableStart a second time.
    w->EditDESTPath->clear();
    EXPECT_FALSE(w->EnableStart());
    w->DirectoryListBoxDEST->setDirectory("C:\\dest");
    EXPECT_EQ(w->EditDESTPath->text(), "C:\\dest");
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());
}

// The two buttons go on with the first change of the memo but do not go off when it becomes empty.
// Only the Clear button resets them, together with the verify caption and the predefined choice.
TEST_F(ZQPagesTest, MemoChangeEnablesClearAndVerifyUntilClear) {
    EXPECT_FALSE(w->ButtonRLClear->isEnabled());
    w->MemoRL->setPlainText("a b\n");
    EXPECT_TRUE(w->ButtonRLClear->isEnabled());
    EXPECT_TRUE(w->ButtonRLVerifyAll->isEnabled());
    w->MemoRL->clear();  // emptied by hand: they stay
    EXPECT_TRUE(w->ButtonRLClear->isEnabled());
    w->MemoRL->setPlainText("a b\n");
    w->ButtonRLVerifyAll->click();
    // The caption has to have switched here, or its return to "&Verify all" after Clear would
    // prove nothing.
    ASSERT_EQ(w->ButtonRLVerifyAll->text(), "&Verify none");

    w->ButtonRLClear->click();
    EXPECT_EQ(w->MemoRL->lineCount(), 0);
    EXPECT_FALSE(w->ButtonRLClear->isEnabled());
    EXPECT_FALSE(w->ButtonRLVerifyAll->isEnabled());
    EXPECT_EQ(w->ButtonRLVerifyAll->text(), "&Verify all");
    EXPECT_EQ(w->ComboBoxRLPredefined->currentText(), "Delphi to InfoPower");
    EXPECT_EQ(w->MemoRL->lineCount(), 0);  // the choice appended nothing
}

// The button alternates between adding /V to the lines and removing it, and its caption names the
// next action. The second result need not equal the start: a line that already held /V loses it
// too.
TEST_F(ZQPagesTest, VerifyAllAndNone) {
    struct Case {
        const char* before;
        const char* verified;  // after Verify all
        const char* unverified;  // after Verify none on that
    };
    // A line without /V gets one after a space, or after ~~~ or ||| if it uses such a separator;
    // with both, as in "a~~~b|||c", ~~~ is used. Removal takes the separator before the switch
    // along, so "a b|||/v|||x" becomes "a b|||x". Comment lines and blank lines stay as they are,
    // and /v counts like /V.
    const Case cases[] = {
        {"begin BEGIN /W", "begin BEGIN /W /V", "begin BEGIN /W"},
        {"REM note", "REM note", "REM note"},
        {"rem x /V", "rem x /V", "rem x /V"},
        {"// x /V", "// x /V", "// x /V"},
        {"a b~~~c d", "a b~~~c d~~~/V", "a b~~~c d"},
        {"x|||y", "x|||y|||/V", "x|||y"},
        {"a~~~b|||c", "a~~~b|||c~~~/V", "a~~~b|||c"},
        {"old new /v", "old new /v", "old new"},
        {"old new /V /W", "old new /V /W", "old new /W"},
        {"old~~~new~~~/V~~~/U", "old~~~new~~~/V~~~/U", "old~~~new~~~/U"},
        {"a\tb\t/V", "a\tb\t/V", "a\tb"},
        {"a b|||/v|||x", "a b|||/v|||x", "a b|||x"},
        {"a b/V", "a b/V", "a b"},
        {"", "", ""},
        {" \t ", " \t ", " \t "},
        {"Keep Case", "Keep Case /V", "Keep Case"},
    };
    // All rows go into one memo and are converted together, so the three lists have to stay in the
    // same order, line for line.
    std::vector<std::string> before, verified, unverified;
    for (const Case& c : cases) {
        before.push_back(c.before);
        verified.push_back(c.verified);
        unverified.push_back(c.unverified);
    }
    w->MemoRL->setLinesBytes(before);
    w->ButtonRLVerifyAllClick();
    EXPECT_EQ(w->ButtonRLVerifyAll->text(), "&Verify none");
    EXPECT_EQ(w->MemoRL->linesBytes(), verified);
    w->ButtonRLVerifyAllClick();
    EXPECT_EQ(w->ButtonRLVerifyAll->text(), "&Verify all");
    EXPECT_EQ(w->MemoRL->linesBytes(), unverified);
}

// A choice is added after the user's own lines instead of replacing them. The first list brings 63
// lines, 1 + 63 = 64, and the second 19 more, which makes 83.
TEST_F(ZQPagesTest, PredefinedChoiceAppendsToTheMemo) {
    w->MemoRL->setLinesBytes({"mine yours"});
    userChooses(w->ComboBoxRLPredefined, "Pascal Upper Case");
    const std::vector<std::string> lines = w->MemoRL->linesBytes();
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[0], "mine yours");
    EXPECT_EQ(lines[1], "// Replacement List to Force Pascal Reserved Words to Upper Case");
    EXPECT_EQ(lines[2], " ");
    EXPECT_EQ(lines.back(), "xor            XOR             /W /U");
    userChooses(w->ComboBoxRLPredefined, "Delphi to InfoPower");
    EXPECT_EQ(w->MemoRL->lineCount(), 64 + 19);
    // Set by code, the box appends nothing.
    w->ComboBoxRLPredefined->setCurrentIndex(0);
    EXPECT_EQ(w->MemoRL->lineCount(), 64 + 19);
}

// While FRunning is set, the page handlers and SaveConfig must leave everything as it is. The
// set-up gives them something to act on, such as a selected file, an entry that could move up, a
// folder name and a new mask, so that unchanged state means something.
TEST_F(ZQPagesTest, InertDuringARun) {
    tree.write("src/p.dpr", "program p;\n  U in 'U.pas';\n");
    w->MemoRL->setLinesBytes({"a b /V"});
    w->ListBoxSRCSourceFiles->addItems({"1", "2"});
    w->ListBoxSRCSourceFiles->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    selectNames(w->FileListBoxSRC, {"a.pas"});
    w->FileListBoxSRC->setCurrentRow(0, QItemSelectionModel::SelectCurrent);
    w->EditDESTAppendDir->setText("RUN");
    w->EditSRC->setText("*.TXT");
    // Raised only after the set-up, so that the preparation itself runs on an idle window.
    w->FRunning = true;
    const std::function<void(TFormZQ&)> handlers[] = {
        [](TFormZQ& w) { w.SpeedButtonSRCMoveClick(); },
        [](TFormZQ& w) { w.ListBoxSRCSourceFilesDragDrop(w.FileListBoxSRC); },
        [](TFormZQ& w) { w.FileListBoxSRCDblClick(); },
        [](TFormZQ& w) { w.SpeedButtonSRCUpClick(); },
        [](TFormZQ& w) { w.SpeedButtonSRCDnClick(); },
        [](TFormZQ& w) { w.SpeedButtonSRCClearClick(); },
        [](TFormZQ& w) { w.EditSRCKeyDown(Qt::Key_Return); },
        [](TFormZQ& w) { w.ButtonDESTAppendDirClick(); },
        [](TFormZQ& w) { w.ButtonRLClearClick(); },
        [](TFormZQ& w) { w.ButtonRLVerifyAllClick(); },
        [](TFormZQ& w) {
            // Setting the index by code appends nothing by itself, so the change handler is called
            // directly afterwards.
            w.ComboBoxRLPredefined->setCurrentIndex(0);
            w.ComboBoxRLPredefinedChange();
        },
        [](TFormZQ& w) { w.AddProjectFiles("C:\\src\\p.dpr"); },
        [](TFormZQ& w) { w.TabSetSRCClick(); },
    };
    // The handlers run one after another on the same window and the state is checked once at the
    // end. A failure therefore shows what changed, but not which handler did it.
    for (const auto& h : handlers) h(*w);
    EXPECT_EQ(entries(*w), QStringList({"1", "2"}));
    EXPECT_EQ(w->MemoRL->linesBytes(), std::vector<std::string>{"a b /V"});
    EXPECT_EQ(w->ButtonRLVerifyAll->text(), "&Verify all");
    EXPECT_EQ(w->FileListBoxSRC->mask(), "*.PAS;*.DPR;*.DFM;*.INC");
    EXPECT_FALSE(tree.exists("src/RUN"));
    EXPECT_EQ(w->EditDESTAppendDir->text(), "RUN");
    // Saving is refused through the return value, and no file may be left behind either.
    EXPECT_FALSE(w->SaveConfig("C:\\dest\\x.ZQ", false));
    EXPECT_FALSE(tree.exists("dest/x.ZQ"));
    // The drag test still answers.
    EXPECT_TRUE(w->ListBoxSRCSourceFilesDragOver(w->FileListBoxSRC));
    // The flag was raised by hand, so it is lowered by hand before the window is torn down.
    w->FRunning = false;
}

}  // namespace
