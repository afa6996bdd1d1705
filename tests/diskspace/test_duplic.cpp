// The duplicates and file-hogs window through the scripted dialog service.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "common/fixture.h"
#include "diskspace/Main.h"
#include "diskspace/duplic.h"
#include "diskspace/helpers.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/numfield.h"
#include "platform/winpath.h"

namespace {

// "d<i>/<name>"
std::string inFolder(int i, const char* name) { return QStringLiteral("d%1/%2").arg(i).arg(QLatin1String(name)).toStdString(); }

// Each test gets a temporary folder tree mapped as drive C: and a scripted dialog service in place
// of real message boxes. The members are built before SetUp runs, so drive C: already exists when
// the current folder is set to its root.
class DupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSearchPathList({});
        ASSERT_TRUE(SetCurrentDir("C:\\"));
    }
    // The capacity limit and DupMode are shared by the whole process. Without this reset, a limit
    // of 3 or the file-hogs mode set by one test would carry over into the next.
    void TearDown() override {
        dupscan::SortedResultList::setCapacityLimit(0);
        DupMode = true;
    }

    // DupMode is set before the window is built, so the window finds the right mode whether it
    // reads it while being constructed or when shown. The caller owns the window and can still
    // read its fields after it has been closed.
    std::unique_ptr<TfrmDup> open(bool dupMode) {
        DupMode = dupMode;
        auto w = std::make_unique<TfrmDup>();
        w->show();
        return w;
    }
    // findChild matches on type as well as name, so a control of another class counts as missing.
    // ADD_FAILURE is used because the fatal ASSERT macros cannot stand in a function that returns
    // a value.
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        if (!c) ADD_FAILURE() << "no control " << name;
        return c;
    }
    static QPushButton* button(QWidget& w, const char* name) { return child<QPushButton>(w, name); }
    static QString status(QWidget& w) { return child<QLabel>(w, "pnlSel")->text(); }

    // Two folders of duplicates and a single file.
    void writeDuplicates() {
        // The two names differ only in case, so they group by name, but 3 and 300 bytes give
        // different size texts, so an exact scan finds no group. The third file can show up only
        // in the file-hogs list.
        tree.write("one/Same.txt", "abc");
        tree.write("two/same.TXT", std::string(300, 'x'));  // 0.2 K against 0.1 K
        tree.write("two/single.txt", "x");
    }

    TempTree tree;
    // Declared after tree because it takes the tree's root. Members are destroyed in reverse
    // order, so the mapping goes before the folder it points to.
    ScopedDrives drives{{{'C', tree.root()}}};
    ScriptedDialogService script;
    // Must come after script, which it refers to: it is then the first of the two to be destroyed.
    ScopedDialogService useScript{script};
};

}  // namespace

TEST_F(DupWindowTest, FormShowInBothModes) {
    struct Case {
        bool dupMode;
        const char* caption;
        const char* scanHint;
        bool exactShown;
        // Each button takes 78 pixels including its gap. With Exact shown, Close is third in the
        // row at 3 + 2 * 78 = 159; with Exact hidden it moves up one place to 3 + 78 = 81.
        int closeLeft;
    };
    for (const Case& c : {Case{true, "Find and delete duplicate files", "Duplicates on file name only", true, 159},
                          Case{false, "Find and delete file hogs", "Start scanning for file hogs", false, 81}}) {
        auto w = open(c.dupMode);
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(button(*w, "btScan")->toolTip(), c.scanHint);
        // isHidden tells whether the control itself was hidden, whereas isVisible would also be
        // false if a parent were not on screen.
        EXPECT_EQ(!button(*w, "btExact")->isHidden(), c.exactShown);
        EXPECT_EQ(button(*w, "btExact")->toolTip(), "Search for duplicates based on file name AND size");
        EXPECT_EQ(button(*w, "btClose")->toolTip(), "Close window");
        EXPECT_EQ(button(*w, "btAbort")->toolTip(), "Abort scan");
        // These buttons act on a running scan or on a finished list, so a freshly opened window
        // shows none of them.
        for (const char* hidden : {"btAbort", "btMark", "btDelete", "btPrint", "btClip", "btBrowse", "btSort"})
            EXPECT_TRUE(button(*w, hidden)->isHidden()) << hidden;
        EXPECT_TRUE(button(*w, "btScan")->isEnabled());
        EXPECT_TRUE(button(*w, "btClose")->isEnabled());
        // The button row from the left edge, 3 pixels apart; Mark in Abort's place.
        EXPECT_EQ(button(*w, "btScan")->x(), 3);
        EXPECT_EQ(button(*w, "btClose")->x(), c.closeLeft);
        EXPECT_EQ(button(*w, "btAbort")->x(), c.closeLeft + 78);
        EXPECT_EQ(button(*w, "btMark")->x(), button(*w, "btAbort")->x());
        EXPECT_EQ(button(*w, "btDelete")->x(), c.closeLeft + 156);
        EXPECT_EQ(button(*w, "btDelete")->y(), button(*w, "btAbort")->y());

        EXPECT_EQ(child<TOvcNumericField>(*w, "num1")->AsInteger(), 250);
        EXPECT_EQ(child<TOvcNumericField>(*w, "num2")->AsInteger(), 250);
        // The label spells out the default limit of 250 K: 250 * 1024 = 256000 bytes.
        EXPECT_EQ(child<QLabel>(*w, "lblKB1")->text(), "KB (256000 bytes)");
        EXPECT_EQ(child<QLabel>(*w, "lblWild")->text(), "All files");
        auto* wild = child<QComboBox>(*w, "cbWildCard");
        EXPECT_EQ(wild->currentText(), "*.*");
        EXPECT_EQ(wild->itemText(0), "*.*");
        EXPECT_EQ(wild->toolTip(), "Wildcard pattern for matching file types");
        EXPECT_TRUE(child<QRadioButton>(*w, "rbLarger")->isChecked());
        EXPECT_TRUE(child<QWidget>(*w, "num2")->isHidden());

        auto* cb1 = child<QCheckBox>(*w, "cb1");
        EXPECT_EQ(cb1->text(), "C:");
        EXPECT_TRUE(cb1->isChecked());
        // Only drive C: is mapped, so the second drive box has nothing to stand for.
        EXPECT_TRUE(child<QCheckBox>(*w, "cb2")->isHidden());

        auto* grid = child<TStringGrid>(*w, "grid");
        EXPECT_EQ(grid->ColCount(), c.dupMode ? 7 : 6);
        // One heading row and one blank row: the grid keeps two rows even when it lists nothing.
        EXPECT_EQ(grid->RowCount(), 2);
        EXPECT_EQ(grid->Cells(0, 0), c.dupMode ? "Filename" : "Size in K");
        EXPECT_EQ(grid->Cells(4, 0), c.dupMode ? "Access" : "FileName");
        EXPECT_EQ(grid->toolTip(), "Double click to mark for deletion");
        auto* sortSize = w->findChild<QAction*>(QStringLiteral("Sortbysize1"));
        ASSERT_NE(sortSize, nullptr);
        // The menu entry is offered for file hogs alone, although its check mark is set in both
        // modes.
        EXPECT_EQ(sortSize->isVisible(), !c.dupMode);
        EXPECT_TRUE(sortSize->isChecked());
    }
}

TEST_F(DupWindowTest, DriveBoxesEnableScanAndExact) {
    auto w = open(true);
    auto* cb1 = child<QCheckBox>(*w, "cb1");
    // C: is the only drive, so clearing its box leaves nothing to scan and both scan buttons must
    // go off. Ticking it again must bring both back.
    cb1->click();
    EXPECT_FALSE(button(*w, "btScan")->isEnabled());
    EXPECT_FALSE(button(*w, "btExact")->isEnabled());
    cb1->click();
    EXPECT_TRUE(button(*w, "btScan")->isEnabled());
    EXPECT_TRUE(button(*w, "btExact")->isEnabled());
}

TEST_F(DupWindowTest, SizeConditionControlsAndLabels) {
    auto w = open(true);
    struct Case { const char* radio; bool secondShown; };
    // Between comes up twice so that Smaller and Larger each start from a state where the second
    // number is showing and must hide it themselves.
    for (const Case c : {Case{"rbBetween", true}, Case{"rbSmaller", false}, Case{"rbBetween", true},
                         Case{"rbLarger", false}}) {
        child<QRadioButton>(*w, c.radio)->click();
        for (const char* name : {"num2", "OvcSpinner2", "lblKB2", "lblAnd"})
            EXPECT_EQ(!child<QWidget>(*w, name)->isHidden(), c.secondShown) << c.radio << " " << name;
    }
    auto* num1 = child<TOvcNumericField>(*w, "num1");
    num1->setText(QStringLiteral("1024"));
    // setText alone does not leave the field, so the exit handler that rewrites the label is
    // called by hand. 1024 K is exactly 1.0 Meg, the first value shown in Meg instead of bytes.
    w->num1Exit();
    EXPECT_EQ(child<QLabel>(*w, "lblKB1")->text(), "KB ( 1.0 Meg)");
    auto* spinner = child<TOvcSpinner>(*w, "OvcSpinner2");
    auto* num2 = child<TOvcNumericField>(*w, "num2");
    // 10000 is the top of the range, so a step up must leave it there instead of starting again
    // from the bottom.
    num2->setAsInteger(10000);
    spinner->stepUp();
    EXPECT_EQ(num2->AsInteger(), 10000) << "no wrap-around";
    spinner->stepDown();
    // The label is read after the spinner has reported the mouse button released. 10000 K is 9.77
    // Meg and shows as 9.8, and so does a value a small step below it.
    emit spinner->mouseUp();
    EXPECT_EQ(child<QLabel>(*w, "lblKB2")->text(), "KB ( 9.8 Meg)");

    auto* wild = child<QComboBox>(*w, "cbWildCard");
    wild->setEditText(QStringLiteral("*.zqzq"));
    // No file type is known for this made-up extension, so the label falls back to the extension
    // in capitals followed by "File".
    EXPECT_EQ(child<QLabel>(*w, "lblWild")->text(), "ZQZQ File");
    wild->setEditText(QStringLiteral("*.*"));
    EXPECT_EQ(child<QLabel>(*w, "lblWild")->text(), "All files");
}

TEST_F(DupWindowTest, BoundsInTheWrongOrderStopTheScan) {
    writeDuplicates();
    auto w = open(true);
    child<QRadioButton>(*w, "rbBetween")->click();
    child<TOvcNumericField>(*w, "num1")->setAsInteger(300);
    child<TOvcNumericField>(*w, "num2")->setAsInteger(200);
    for (const char* b : {"btScan", "btExact"}) {
        // Calls are cleared for each button, so the single message expected below must come from
        // this click and not from the one before.
        script.calls.clear();
        button(*w, b)->click();
        EXPECT_EQ(script.messages(), QStringList{"The second number must be larger or equal than the first number"});
        // A fatal check, because back() on an empty list of calls is undefined.
        ASSERT_FALSE(script.calls.empty());
        EXPECT_EQ(script.calls.back().type, MsgDlgType::Error);
        EXPECT_EQ(w->RowsUsed, 0);
    }
}

TEST_F(DupWindowTest, ScanListsAndCountsInBothModes) {
    writeDuplicates();
    // The same three files give three outcomes: two rows by name, none by name and size, and three
    // as file hogs, where a file needs no partner to be listed.
    struct Case { bool dupMode; const char* button; int rows; const char* status; bool sortShown; };
    for (const Case& c : {Case{true, "btScan", 2, "2 duplicates found", false},
                          Case{true, "btExact", 0, "", false},
                          Case{false, "btScan", 3, "3 file hogs found", true}}) {
        SCOPED_TRACE(c.button);
        script.calls.clear();
        auto w = open(c.dupMode);
        // The default lower limit of 250 K would shut out these tiny files; 0 lets every size
        // through.
        child<TOvcNumericField>(*w, "num1")->setAsInteger(0);
        button(*w, c.button)->click();
        EXPECT_FALSE(w->scanning());
        EXPECT_EQ(w->RowsUsed, c.rows);
        EXPECT_EQ(static_cast<int>(w->lbFiles.size()), c.rows);
        auto* grid = child<TStringGrid>(*w, "grid");
        // A finished scan leaves one heading row plus one row per file, but never fewer than two:
        // 0 files give 2 rows, 2 give 3 and 3 give 4.
        EXPECT_EQ(grid->RowCount(), std::max(2, c.rows + 1));
        for (const char* b : {"btScan", "btClose"}) EXPECT_TRUE(button(*w, b)->isEnabled()) << b;
        EXPECT_TRUE(child<QWidget>(*w, "pnlDrives")->isEnabled());
        EXPECT_TRUE(button(*w, "btAbort")->isHidden());
        // An empty result is told in a message box, and the buttons that work on a list stay
        // hidden.
        if (c.rows == 0) {
            EXPECT_EQ(script.messages(), QStringList{"No files found."});
            EXPECT_EQ(script.calls.back().type, MsgDlgType::Information);
            EXPECT_TRUE(button(*w, "btPrint")->isHidden());
            EXPECT_TRUE(button(*w, "btMark")->isHidden());
            EXPECT_EQ(grid->Cells(0, 1), "");
        } else {
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_EQ(status(*w), c.status);
            for (const char* b : {"btPrint", "btClip", "btBrowse", "btMark", "btDelete"})
                EXPECT_FALSE(button(*w, b)->isHidden()) << b;
            // Delete is shown along with the other list buttons but stays disabled, since no row
            // has been marked yet.
            EXPECT_FALSE(button(*w, "btDelete")->isEnabled());
            EXPECT_EQ(!button(*w, "btSort")->isHidden(), c.sortShown);
        }
    }
}

TEST_F(DupWindowTest, AbortMidScanKeepsWhatWasFoundGroupedAndCounted) {
    // Sixteen files in two groups of eight, so a complete scan would list 16 rows. Twelve polls
    // leave time to find some pairs, yet come before the end of the walk.
    for (int i = 0; i < 8; ++i) {
        tree.write(inFolder(i, "same.txt"), "1");
        tree.write(inFolder(i, "other.txt"), "1");
    }
    auto w = open(true);
    child<TOvcNumericField>(*w, "num1")->setAsInteger(0);
    int polls = 0;
    bool abortShownDuringScan = false;
    // The hook runs inside the scan, which makes it the place to see the buttons as they are
    // mid-scan and to click Abort. The flag is checked afterwards, so the test fails if the
    // twelfth poll never comes.
    w->setPollHook([&] {
        if (++polls == 12) {
            abortShownDuringScan = !button(*w, "btAbort")->isHidden();
            EXPECT_FALSE(button(*w, "btScan")->isEnabled());
            EXPECT_FALSE(child<QWidget>(*w, "cbWildCard")->isEnabled());
            button(*w, "btAbort")->click();
        }
    });
    button(*w, "btScan")->click();
    EXPECT_TRUE(abortShownDuringScan);
    EXPECT_TRUE(w->ScanAborted);
    EXPECT_EQ(script.messages(), QStringList{"LIST INCOMPLETE ... ABORTED BY USER"});
    EXPECT_LT(w->RowsUsed, 16) << "the walk stopped early";
    EXPECT_GT(w->RowsUsed, 0) << "what was found is listed";
    // Listed as groups: every name shown at least twice, adjacent.
    auto* grid = child<TStringGrid>(*w, "grid");
    // Row 0 holds the headings, so rows run from 1 to RowsUsed. Aborting must not leave a name
    // standing alone: every row needs a neighbour above or below with the same name.
    for (std::int64_t r = 1; r <= w->RowsUsed; ++r) {
        const std::string name = grid->Cells(0, r);
        const bool prevSame = r > 1 && grid->Cells(0, r - 1) == name;
        const bool nextSame = r < w->RowsUsed && grid->Cells(0, r + 1) == name;
        EXPECT_TRUE(prevSame || nextSame) << name;
    }
    EXPECT_EQ(status(*w), QString::number(w->RowsUsed) + " duplicates found");
    EXPECT_TRUE(button(*w, "btScan")->isEnabled());
    EXPECT_TRUE(button(*w, "btAbort")->isHidden());
}

TEST_F(DupWindowTest, FullResultListWarnsOnceAndListsWhatItHolds) {
    for (int i = 0; i < 6; ++i) tree.write(inFolder(i, "same.txt"), "1");
    // Six files match but the list takes three. File hogs are listed singly, so all three lines it
    // holds become rows, with a single warning.
    dupscan::SortedResultList::setCapacityLimit(3);
    auto w = open(false);
    child<TOvcNumericField>(*w, "num1")->setAsInteger(0);
    button(*w, "btScan")->click();
    EXPECT_EQ(script.messages(),
              QStringList{"Due to Windows resource limitations ... cannot process any more files.\n\n"
                          "Try increasing the file size limits or file match and re-scan."});
    EXPECT_EQ(w->RowsUsed, 3);
    EXPECT_EQ(status(*w), "3 file hogs found");
}

TEST_F(DupWindowTest, CloseDuringAScanStopsItAndThenCloses) {
    for (int i = 0; i < 5; ++i) tree.write(inFolder(i, "same.txt"), "1");
    auto w = open(true);
    int polls = 0;
    w->setPollHook([&] {
        // Closes the window from inside its own scan. The scan has to stop first, and the window
        // is gone from the screen by the time the click on btScan returns.
        if (++polls == 2) w->close();
    });
    button(*w, "btScan")->click();
    EXPECT_TRUE(w->ScanAborted);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), mrCancel);
    // The lower limit is still 250 K, so these files give an empty result, yet neither the abort
    // warning nor the "No files found." box may appear over a closing window.
    EXPECT_TRUE(script.messages().isEmpty()) << "no abort warning, no empty-result box";
}

TEST_F(DupWindowTest, EscDuringAScanDoesNothing) {
    for (int i = 0; i < 5; ++i) tree.write(inFolder(i, "same.txt"), "1");
    auto w = open(true);
    child<TOvcNumericField>(*w, "num1")->setAsInteger(0);
    int polls = 0;
    w->setPollHook([&] {
        if (++polls == 2) {
            // Escape normally rejects a QDialog. The key is sent straight to the window, so the
            // test does not depend on which control has the focus.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(w.get(), &esc);
        }
    });
    button(*w, "btScan")->click();
    // Shows that the key really was sent while the scan ran. Otherwise the checks below would pass
    // without testing anything.
    EXPECT_GE(polls, 2);
    EXPECT_FALSE(w->ScanAborted);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->RowsUsed, 5);
}

TEST_F(DupWindowTest, OpenDupWindowShowsTheWindowModallyInTheModeSet) {
    for (bool mode : {true, false}) {
        DupMode = mode;
        bool seen = false;
        // The handler takes the place of the modal loop: it gets the dialog, looks at it, and
        // returns the result the dialog is to end with. seen starts as false, so a window that is
        // never shown fails the test too.
        script.modalHandlers.push_back([&](QDialog& d) {
            auto* w = dynamic_cast<TfrmDup*>(&d);
            EXPECT_NE(w, nullptr);
            if (w) seen = w->duplicatesMode() == mode;
            return static_cast<int>(mrCancel);
        });
        OpenDupWindow(nullptr);
        EXPECT_TRUE(seen);
    }
}
