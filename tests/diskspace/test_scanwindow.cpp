// The scanning windows' frame on the duplicates and file-hogs window, and on a
// small window of the tests' own that plugs a walk visitor in: marking, the
// delete hand-over, printing, the clipboard, browsing, sorting, the top panel,
// the minimum size and the column layout.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <cmath>
#include <filesystem>
#include <optional>

#include "common/fixture.h"
#include "common/wholecontrols.h"
#include "diskspace/Main.h"
#include "diskspace/browseopen.h"
#include "diskspace/Dirhog.h"
#include "diskspace/Filemod.h"
#include "diskspace/clean.h"
#include "diskspace/duplic.h"
#include "diskspace/helpers.h"
#include "diskspace/really.h"
#include "diskspace/scanwalk.h"
#include "diskspace/scanwindow.h"
#include "platform/clipboard.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/numfield.h"
#include "platform/printer.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

namespace {

// Records what the windows hand to the browser.
struct RecordingBrowser {
    // Hand-overs in the order the window made them, so a test can check the count before it reads
    // the first.
    std::vector<BrowseHandOver> opened;
    BrowseOpener old;
    // Plugs a recorder in as the browse opener and keeps the opener it replaced. The lambda holds
    // this, so the recorder has to outlive every window that may browse; the test below therefore
    // declares it before its window.
    RecordingBrowser() {
        old = SetBrowseOpener([this](QWidget*, const BrowseHandOver& h) { opened.push_back(h); });
    }
    // Puts the former opener back, so that no later call reaches the lambda of a dead recorder.
    ~RecordingBrowser() { SetBrowseOpener(std::move(old)); }
};

// Finds a control by its Qt object name at any depth below w. A missing name records a failure and
// still returns null, so a caller that dereferences the result stops right after the message that
// explains it. ADD_FAILURE is used because the ASSERT macros need a function that returns void.
template <class T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) ADD_FAILURE() << "no control " << name;
    return c;
}
QPushButton* button(QWidget& w, const char* name) { return child<QPushButton>(w, name); }
TStringGrid* gridOf(QWidget& w) { return child<TStringGrid>(w, "grid"); }
QString status(QWidget& w) { return child<QLabel>(w, "pnlSel")->text(); }
QAction* action(QWidget& w, const char* name) { return child<QAction>(w, name); }

// Counts the marks on the grid's own rows, apart from the window's MarkedCount(), so that tests
// can hold the two against each other. Row 0 is the heading, hence the start at 1.
std::int64_t markedRows(TStringGrid& g) {
    std::int64_t n = 0;
    for (std::int64_t r = 1; r < g.RowCount(); ++r) n += g.Objects(r).marked ? 1 : 0;
    return n;
}

// The first result row standing for the file of this exact name.
std::int64_t rowOf(TStringGrid& g, const std::string& name) {
    // The comparison is exact, case included: ReadMe.TXT and readme.txt are two different rows.
    // For a name that occurs in several folders the first row wins.
    for (std::int64_t r = 1; r < g.RowCount(); ++r)
        if (g.Objects(r).name.str() == name) return r;
    ADD_FAILURE() << "no row for " << name;
    // Row 1 keeps the caller on a plausible row after the failure has been recorded.
    return 1;
}

// Sends the press and then the double click to the viewport, which is where a Qt item view gets
// its mouse events; at is in viewport coordinates. sendEvent() delivers at once, so the effect can
// be checked as soon as this returns.
void doubleClick(TStringGrid& g, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(g.viewport(), &press);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(g.viewport(), &dbl);
}

void doubleClickRow(TStringGrid& g, std::int64_t row) {
    // The model's index() counts result rows from 0 and the grid from 1, so grid row 1 is index
    // row 0. Note that gridModel().row(), used further down, takes the grid's numbers.
    doubleClick(g, g.visualRect(g.gridModel().index(static_cast<int>(row - 1), 1)).center());
}

// Sends the release without a press before it; that alone has to toggle the mark in the marking
// test.
void releaseKey(QWidget& w, int key) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &release);
}

// Gives each test a temporary tree mapped to drive C:, settings kept inside that tree, and
// scripted answers in place of real dialogs. The order of the members matters: drives and config
// take their paths from tree, and useScript refers to script, so both sources must be built first
// and destroyed last.
class ScanWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty search path no folder gets the (SEARCHPATH) suffix; the test that wants it
        // sets its own list.
        SetSearchPathList({});
        ASSERT_TRUE(SetCurrentDir("C:\\"));
    }
    // DupMode is a global that open() and several tests change; true is put back so that the order
    // of the tests doesn't matter.
    void TearDown() override { DupMode = true; }

    // DupMode has to be set before the window is built, since the same class serves as the
    // duplicates window (true) and the file-hogs window (false).
    std::unique_ptr<TfrmDup> open(bool dupMode) {
        DupMode = dupMode;
        auto w = std::make_unique<TfrmDup>();
        w->show();
        // The test files are mostly a few bytes long, so the lower limit goes down to 0; the limit
        // the window opens with, 256000 bytes in the print titles below, would keep them out.
        child<TOvcNumericField>(*w, "num1")->setAsInteger(0);
        return w;
    }
    // The click returns when the scan is over, so callers can read the results straight away. A
    // failed ASSERT here leaves this helper and not the test that called it.
    void scan(TfrmDup& w) {
        button(w, "btScan")->click();
        ASSERT_FALSE(w.scanning());
    }

    // Three names that occur twice each, and one single file.
    void writeGroups() {
        // The two files of a pair differ in size, so it is the name alone that makes them
        // duplicates. That gives 6 rows in duplicates mode and 7 as file hogs, where single.txt
        // counts as well.
        tree.write("a/one.txt", "1");
        tree.write("b/one.txt", "22");
        tree.write("a/two.txt", std::string(300, 'x'));
        tree.write("b/two.txt", std::string(400, 'x'));
        tree.write("a/three.txt", "333");
        tree.write("c/three.txt", "4444");
        tree.write("c/single.txt", "5");
    }

    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScopedEnv config{"XDG_CONFIG_HOME", tree.path(".config")};
    ScriptedDialogService script;
    ScopedDialogService useScript{script};
};

}  // namespace

// Runs one sequence of marks through both modes and checks after each step that the grid's marks,
// the list of paths, the counters, the status text and the delete button agree.
TEST_F(ScanWindowTest, MarkingInBothModes) {
    writeGroups();
    struct Case {
        bool dupMode;
        std::int64_t rows;
        std::int64_t markColumn;
    };
    for (const Case& c : {Case{true, 6, 0}, Case{false, 7, 4}}) {
        SCOPED_TRACE(c.dupMode ? "duplicates" : "file hogs");
        auto w = open(c.dupMode);
        scan(*w);
        TStringGrid& g = *gridOf(*w);
        ASSERT_EQ(w->RowsUsed, c.rows);
        // One more than the results, for the heading row.
        ASSERT_EQ(g.RowCount(), c.rows + 1);
        EXPECT_EQ(g.MarkColumn(), c.markColumn);
        QPushButton* del = button(*w, "btDelete");

        // Toggling twice leaves the row as it was; each path listed once.
        doubleClickRow(g, 1);
        // Rows 1 and 2 are marked, then row 1 is unmarked and marked again. Unmarking takes its
        // path out of the list and marking appends it, so the list ends up as row 2, row 1.
        doubleClickRow(g, 2);
        EXPECT_EQ(g.Row(), 2) << "a double click leaves the selection";
        doubleClickRow(g, 1);
        EXPECT_FALSE(g.Objects(1).marked);
        doubleClickRow(g, 1);
        EXPECT_EQ(w->MarkedCount(), 2);
        EXPECT_EQ(w->markedList().paths, (std::vector<std::string>{g.Objects(2).path(), g.Objects(1).path()}));
        // The files haven't changed since the scan, so the bytes counted are the sizes the rows
        // carry.
        EXPECT_EQ(w->MarkedBytes(), g.Objects(1).size + g.Objects(2).size);
        EXPECT_EQ(status(*w), QStringLiteral("2 files %1 bytes").arg(w->MarkedBytes()));
        EXPECT_TRUE(del->isEnabled());

        // Mark moves down, but not from the last row; Del does the same.
        g.setRow(3);
        // Unlike a double click, btMark moves the selection on to the next row, here from 3 to 4.
        button(*w, "btMark")->click();
        EXPECT_TRUE(g.Objects(3).marked);
        EXPECT_EQ(g.Row(), 4);
        // There is no row below the last one, so the mark is set and the selection has to stay
        // where it is.
        g.setRow(c.rows);
        releaseKey(g, Qt::Key_Delete);
        EXPECT_TRUE(g.Objects(c.rows).marked);
        EXPECT_EQ(g.Row(), c.rows);
        releaseKey(g, Qt::Key_Delete);
        EXPECT_FALSE(g.Objects(c.rows).marked);
        // Rows 1, 2 and 3 are left: the last row was marked and unmarked again.
        EXPECT_EQ(w->MarkedCount(), 3);

        // The header, below the last row, and a row beyond RowsUsed: nothing.
        const auto before = w->markedList().paths;
        // Two pixels above the bottom edge of the viewport, where these few rows don't reach, so
        // the double click hits no row.
        doubleClick(g, QPoint(5, g.viewport()->height() - 2));
        w->gridDblClick(0);
        w->deleteOneFile(0);
        // The first row past the results; the guard has to compare with RowsUsed.
        w->deleteOneFile(c.rows + 1);
        EXPECT_EQ(w->markedList().paths, before);

        // Three rows are marked already. A list exactly as long as the results shows that "mark
        // all" doesn't enter those three a second time.
        action(*w, "Markall1")->trigger();
        EXPECT_EQ(markedRows(g), c.rows);
        EXPECT_EQ(w->MarkedCount(), c.rows);
        EXPECT_EQ(static_cast<std::int64_t>(w->markedList().paths.size()), c.rows);
        EXPECT_TRUE(del->isEnabled());

        action(*w, "Unmarkall1")->trigger();
        EXPECT_EQ(markedRows(g), 0);
        EXPECT_EQ(status(*w), "0 files 0 bytes");
        EXPECT_TRUE(w->markedList().paths.empty());
        EXPECT_FALSE(del->isEnabled());

        // A new scan starts with none.
        doubleClickRow(g, 1);
        scan(*w);
        EXPECT_EQ(markedRows(g), 0);
        EXPECT_EQ(w->MarkedCount(), 0);
        EXPECT_EQ(w->MarkedBytes(), 0);
        EXPECT_TRUE(w->markedList().paths.empty());
        EXPECT_FALSE(del->isEnabled());
    }
}

// Two names that differ in case alone form one duplicate group, yet browsing, marking and deleting
// must each reach the one file its row stands for. The grid shows folders in lower case; the row's
// object keeps the real spelling, and paths are built from that.
TEST_F(ScanWindowTest, RowsStandForTheirExactFiles) {
    tree.write("Docs/ReadMe.TXT", "abc");
    tree.write("Docs/readme.txt", std::string(300, 'x'));
    // Given in upper case while the folder is called Docs: the match with the search path ignores
    // case.
    SetSearchPathList({"C:\\DOCS"});
    RecordingBrowser browser;
    auto w = open(true);
    // Finds readme.txt too, so the mask ignores case as well, and RowsUsed is 2.
    child<QComboBox>(*w, "cbWildCard")->setEditText(QStringLiteral("*.TXT"));
    scan(*w);
    TStringGrid& g = *gridOf(*w);
    ASSERT_EQ(w->RowsUsed, 2);
    const std::int64_t row = rowOf(g, "ReadMe.TXT");
    EXPECT_EQ(g.Cells(5, row), "c:\\docs\\*(SEARCHPATH)*");
    EXPECT_EQ(g.Objects(row).path(), "C:\\Docs\\ReadMe.TXT");

    g.setRow(row);
    button(*w, "btBrowse")->click();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0].folder, "C:\\Docs");
    EXPECT_EQ(browser.opened[0].file, "ReadMe.TXT");
    // The mask travels with the hand-over as it was typed.
    EXPECT_EQ(browser.opened[0].mask, "*.TXT");

    button(*w, "btMark")->click();
    EXPECT_EQ(w->markedList().paths, std::vector<std::string>{"C:\\Docs\\ReadMe.TXT"});
    EXPECT_EQ(status(*w), "1 files 3 bytes");

    // The answers must be queued before btDelete is clicked, because the click returns after the
    // confirmation has closed.
    script.messageAnswers = {mrYes};
    // Takes the place of the dialog's own modal loop: it shows the real confirmation, presses its
    // delete-all handler and hands the result back to the scanning window.
    script.modalHandlers.push_back([](QDialog& d) {
        // A cast to a reference throws if some other dialog turns up, so the test can't pass on
        // the wrong one.
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        EXPECT_EQ(f.files(), std::vector<std::string>{"C:\\Docs\\ReadMe.TXT"});
        EXPECT_EQ(f.Savings, 3);
        f.show();
        f.btDeleteAllClick();
        return f.result();
    });
    button(*w, "btDelete")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), mrOk);
    EXPECT_FALSE(tree.exists("Docs/ReadMe.TXT"));
    // The twin that differs in case must survive: the delete went by the exact name.
    EXPECT_TRUE(tree.exists("Docs/readme.txt"));
}

// The size counted when a row is marked is the size taken off when it is unmarked, whatever has
// become of the file in between. File-hogs mode is used because it lists names that occur once.
TEST_F(ScanWindowTest, CountsNeverDriftWhenFilesChange) {
    tree.write("grow.txt", "12345");
    tree.write("gone.txt", "1234");
    tree.write("early.txt", "123");
    auto w = open(false);
    scan(*w);
    TStringGrid& g = *gridOf(*w);

    // In spite of its name deleteOneFile() toggles a row's mark: the first call counts the 5
    // bytes, the second takes them off.
    w->deleteOneFile(rowOf(g, "grow.txt"));
    EXPECT_EQ(status(*w), "1 files 5 bytes");
    tree.write("grow.txt", std::string(5000, 'x'));
    // The file has 5000 bytes now. Taking off the current size would leave 5 - 5000 = -4995 in the
    // status; the 5 bytes counted at marking have to go instead.
    w->deleteOneFile(rowOf(g, "grow.txt"));
    EXPECT_EQ(status(*w), "0 files 0 bytes");

    w->deleteOneFile(rowOf(g, "gone.txt"));
    // Unmarking has to work without the file, as there is no size left on the disk to ask for.
    fs::remove(tree.path("gone.txt"));
    w->deleteOneFile(rowOf(g, "gone.txt"));
    EXPECT_EQ(status(*w), "0 files 0 bytes");

    // Gone before it was marked: marked, listed, not counted.
    fs::remove(tree.path("early.txt"));
    // The scan saw 3 bytes, but marking looks at the disk again, finds nothing and adds neither a
    // file nor bytes to the status.
    w->deleteOneFile(rowOf(g, "early.txt"));
    EXPECT_TRUE(g.Objects(rowOf(g, "early.txt")).marked);
    EXPECT_EQ(status(*w), "0 files 0 bytes");
    EXPECT_EQ(w->markedList().paths, std::vector<std::string>{"C:\\early.txt"});
}

// Cancel must leave the window open with its marks as they were; OK must close it with mrOk. The
// handlers just return an answer, so nothing is deleted here.
TEST_F(ScanWindowTest, TheConfirmationDecidesWhetherTheWindowCloses) {
    writeGroups();
    auto w = open(false);
    scan(*w);
    TStringGrid& g = *gridOf(*w);
    // Calls the handler directly with a grid row, which marks it without any mouse events.
    w->gridDblClick(1);
    w->gridDblClick(2);
    ASSERT_TRUE(button(*w, "btDelete")->isEnabled());
    // A copy taken before the dialog runs, to compare with the list after the cancel.
    const MarkedList marked = w->markedList();

    script.modalHandlers.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        EXPECT_EQ(f.Savings, marked.bytes);
        return static_cast<int>(mrCancel);
    });
    button(*w, "btDelete")->click();
    EXPECT_EQ(script.calls.back().kind, "modal");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->markedList().paths, marked.paths);
    EXPECT_EQ(markedRows(g), 2);

    // A handler answers one dialog, so the second click needs its own.
    script.modalHandlers.push_back([](QDialog&) { return static_cast<int>(mrOk); });
    button(*w, "btDelete")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), mrOk);
}

// Marking files that have vanished fills the list but not the count. The delete button follows the
// list and is enabled, while the click goes by the count, which is 0, and opens nothing.
TEST_F(ScanWindowTest, NothingCountedOpensNoConfirmation) {
    writeGroups();
    auto w = open(false);
    scan(*w);
    // Removed after the scan, so the grid still holds all 7 rows.
    fs::remove_all(tree.path("a"));
    fs::remove_all(tree.path("b"));
    fs::remove_all(tree.path("c"));
    action(*w, "Markall1")->trigger();
    EXPECT_EQ(w->MarkedCount(), 0);
    EXPECT_EQ(w->markedList().paths.size(), 7u);
    EXPECT_TRUE(button(*w, "btDelete")->isEnabled());
    // Cleared so that the check below sees nothing but what this click opens.
    script.calls.clear();
    button(*w, "btDelete")->click();
    EXPECT_TRUE(script.calls.empty()) << "no window opened";
    EXPECT_TRUE(w->isVisible());
}

// The first printed line must name the mode, the size rule with its limits, the mask and the
// checked drives, for both modes and all three rules.
TEST_F(ScanWindowTest, PrintTitles) {
    TempTree second;
    ScopedDrives both{{{'C', tree.root()}, {'D', second.root()}}};
    // The drives have just been mapped anew, so the current folder is set again on the new C:.
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    plat::CapturePrinterService printer;
    plat::ScopedPrinterService usePrinter{printer};
    struct Case {
        bool dupMode;
        // Object name of the radio button that picks the size rule.
        const char* rule;
        const char* title;
    };
    // The first limit is what the window opens with, 250 KB: 250 x 1024 = 256000 bytes. The second
    // is the 1024 KB entered below, shown as 1.0 Meg. It is entered in every case but may appear
    // in the "between" titles alone.
    const Case cases[] = {
        {true, "rbLarger", "Duplicates larger or equal to KB (256000 bytes) matching *.* on drive(s) C: D: "},
        {true, "rbSmaller", "Duplicates smaller or equal to KB (256000 bytes) matching *.* on drive(s) C: D: "},
        {true, "rbBetween",
         "Duplicates in between KB (256000 bytes) and KB ( 1.0 Meg) matching *.* on drive(s) C: D: "},
        {false, "rbLarger", "File Hogs larger or equal to KB (256000 bytes) matching *.* on drive(s) C: D: "},
        {false, "rbSmaller", "File Hogs smaller or equal to KB (256000 bytes) matching *.* on drive(s) C: D: "},
        {false, "rbBetween",
         "File Hogs in between KB (256000 bytes) and KB ( 1.0 Meg) matching *.* on drive(s) C: D: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DupMode = c.dupMode;
        // Built directly and not through open(), which would set the lower limit to 0 and change
        // the titles.
        TfrmDup w;
        w.show();
        child<QCheckBox>(w, "cb2")->setChecked(true);
        child<QRadioButton>(w, c.rule)->click();
        child<TOvcNumericField>(w, "num2")->setAsInteger(1024);
        // The handler for leaving the field is called by hand, as the focus doesn't move here.
        w.num2Exit();
        // Each pass queues one answer for the print dialog. Without one the dialog counts as
        // cancelled, which the last part of the test uses.
        script.printAnswers.push_back(PrintTarget{});
        // The captured reports pile up over the cases, so the check is for one more than before.
        const std::size_t before = printer.reports.size();
        w.btPrintClick();
        ASSERT_EQ(printer.reports.size(), before + 1);
        EXPECT_EQ(printer.reports.back().lines.at(0), c.title);
    }
    // A cancelled print dialog prints nothing.
    TfrmDup w;
    w.show();
    const std::size_t before = printer.reports.size();
    // The answers queued above are used up, so this dialog is cancelled and no report may be
    // added.
    w.btPrintClick();
    EXPECT_EQ(printer.reports.size(), before);
    // The print target is global and would otherwise carry over into later tests.
    plat::setCurrentPrintTarget({});
}

// The file-hogs window copies lbFiles, which holds the lines in the order the scan found them;
// sorting the grid must not change what lands on the clipboard.
TEST_F(ScanWindowTest, ClipboardKeepsTheScanOrder) {
    writeGroups();
    auto w = open(false);
    scan(*w);
    std::string expected;
    // Built before the sort, so the expectation can't follow the grid.
    for (const plat::RowText& line : w->lbFiles) expected += line.str() + "\n";
    action(*w, "Sortbyname1")->trigger();
    TStringGrid& g = *gridOf(*w);
    ASSERT_FALSE(w->lbFiles.empty());
    // Makes sure the sort did change the first row; with both orders alike the clipboard check
    // would prove nothing.
    EXPECT_NE(g.gridModel().row(1).text.str(), w->lbFiles.front().str()) << "the sort moved the rows";
    button(*w, "btClip")->click();
    EXPECT_EQ(plat::clipboardText(), expected);
    // The last line ends in a newline as well.
    EXPECT_EQ(expected.back(), '\n');
}

// Sorting must go by the bytes behind a row and not by the digits of a size. By the bare numbers
// 100000 would come before 500, 200 and 50; in bytes the order is 209715200 (200 MB), 102400000
// (100000 KB), 52428800 (50 MB), 500.
TEST_F(ScanWindowTest, SizeSortOrdersByBytesAndKeepsMarks) {
    const std::pair<const char*, std::int64_t> files[] = {
        {"k500.bin", 500}, {"m50.bin", 50ll << 20}, {"k100000.bin", 100000ll * 1024}, {"m200.bin", 200ll << 20}};
    for (const auto& [name, size] : files) {
        tree.write(name);
        // Sets the length without writing the content, so files of up to 200 MB cost the test
        // little.
        fs::resize_file(tree.path(name), static_cast<std::uintmax_t>(size));
    }
    auto w = open(false);
    bool checkedDuringScan = false;
    // The hook runs in the middle of the scan, the one moment when the disabled menu items can be
    // seen. The flag limits the checks to the first poll.
    w->setPollHook([&] {
        if (checkedDuringScan) return;
        checkedDuringScan = true;
        for (const char* item : {"Sortbysize1", "Sortbyname1", "Markall1", "Unmarkall1"})
            EXPECT_FALSE(action(*w, item)->isEnabled()) << item;
        // Shrinking the panel doesn't touch the rows, so it stays available during a scan.
        EXPECT_TRUE(action(*w, "Shrink1")->isEnabled());
    });
    scan(*w);
    // Without this, a hook that was never called would let its checks pass unnoticed.
    EXPECT_TRUE(checkedDuringScan);
    EXPECT_TRUE(action(*w, "Sortbysize1")->isEnabled());
    TStringGrid& g = *gridOf(*w);
    ASSERT_EQ(w->RowsUsed, 4);
    w->deleteOneFile(rowOf(g, "k500.bin"));

    action(*w, "Sortbyname1")->trigger();
    // By name k100000.bin comes before k500.bin, because '1' sorts before '5', and k before m.
    EXPECT_EQ(g.Objects(1).name.str(), "k100000.bin");
    EXPECT_FALSE(action(*w, "Sortbysize1")->isChecked());
    action(*w, "Sortbysize1")->trigger();
    EXPECT_TRUE(action(*w, "Sortbysize1")->isChecked());
    const std::vector<std::string> order = {"m200.bin", "k100000.bin", "m50.bin", "k500.bin"};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(g.Objects(static_cast<std::int64_t>(i) + 1).name.str(), order[i]) << i;
    // k500.bin was marked before either sort; as the smallest file it is now row 4, and the mark
    // has moved with it.
    EXPECT_TRUE(g.Objects(4).marked);
    EXPECT_EQ(markedRows(g), 1);
}

// Scans the same tree twice, the second time with the current folder moved away at every poll.
// Equal rows and paths show that the scan doesn't build its folders from the process's current
// folder.
TEST_F(ScanWindowTest, AMovedCurrentFolderMisplacesNothing) {
    writeGroups();
    // Made before the first scan, so that both scans walk the same tree.
    tree.mkdir("elsewhere");
    auto w = open(false);
    scan(*w);
    std::vector<std::string> calm;
    // Joins the visible text and the path behind the row, so a difference in either one shows up.
    for (std::int64_t r = 1; r <= w->RowsUsed; ++r)
        calm.push_back(gridOf(*w)->gridModel().row(r).text.str() + "|" + gridOf(*w)->Objects(r).path());

    int polls = 0;
    w->setPollHook([&] {
        ++polls;
        SetCurrentDir("C:\\elsewhere");
    });
    scan(*w);
    EXPECT_GT(polls, 0);
    std::vector<std::string> moved;
    for (std::int64_t r = 1; r <= w->RowsUsed; ++r)
        moved.push_back(gridOf(*w)->gridModel().row(r).text.str() + "|" + gridOf(*w)->Objects(r).path());
    EXPECT_EQ(moved, calm);
    EXPECT_EQ(GetCurrentDir(), "C:\\") << "left at the root of the last drive scanned";
}

TEST_F(ScanWindowTest, MinimumClientSize) {
    struct Case {
        int right, bottom, dpi, available;
        QSize expected;
    };
    // Normal case: 800 + 3 = 803 wide and 2 x 130 = 260 high. With 700 pixels available the width
    // is cut to 700 - 10 = 690. At 120 dpi the sizes grow by 120/96 = 1.25: 800 becomes 1000 and
    // 260 becomes 325, while the 3 pixels are added unscaled, giving 1003.
    for (const Case& c : {Case{800, 130, 96, 1280, {803, 260}},   // normal
                          Case{800, 130, 96, 700, {690, 260}},    // a narrower screen
                          Case{800, 130, 120, 1280, {1003, 325}}}) // 120 dpi
        EXPECT_EQ(TScanWindow::MinimumClientSize(c.right, c.bottom, c.dpi, c.available), c.expected)
            << c.right << " " << c.dpi << " " << c.available;
}

TEST_F(ScanWindowTest, LayoutShrinkAndRestore) {
    // Spelled out, not asked of the windows' own samples: a sample made
    // narrower would narrow the columns and the check alike.
    const std::vector<std::string> size{"17179869184 K"}, date{"12/28/2000"}, time{"12:58:58 AM", "12:58:58 PM"};
    struct Case {
        bool dupMode;
        std::vector<int> widths;
        std::vector<std::vector<std::string>> widest;  // each column's widest values; none: its heading alone
    };
    // The last column has no entry in widths; it takes what is left and is checked on its own
    // below.
    for (const Case& c : {Case{true, {93, 54, 64, 70, 70, 184}, {{}, size, date, time, date, {}}},
                          Case{false, {54, 64, 64, 64, 296}, {size, date, time, date, {}}}}) {
        auto w = open(c.dupMode);
        // The widths below are pixels at 96 dpi and would not hold at another resolution.
        ASSERT_EQ(w->PixelsPerInch(), 96);
        QWidget* panel = child<QWidget>(*w, "Panel1");
        // Panel1 spans the window as it opens (800 wide).
        EXPECT_EQ(w->minimumSize(),
                  TScanWindow::MinimumClientSize(800, 130, 96, w->screen()->availableGeometry().width()));
        w->resize(1000, 600);
        TStringGrid& g = *gridOf(*w);
        // The given widths, widened where the heading or the widest value
        // would be cut, and by no more: a heading needs its text in the
        // header's bold face and the header's margins, a value its text in
        // the grid's font, the cell's padding and the grid line. The header
        // rounds its text to whole pixels: one pixel of slack. The last
        // column takes the rest less 25 pixels, giving up what the others
        // gained.
        QFont bold = g.horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetricsF headingFont(bold), cellFont(g.font());
        const int headingPadding = 2 * g.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &g);
        // Padding on both sides plus one pixel for the grid line: a frame margin of 2, say, gives
        // 2 x (2 + 1) + 1 = 7.
        const int cellPadding = 2 * (g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1) + 1;
        int used = 0;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            const auto col = static_cast<std::int64_t>(i);
            const std::string& heading = g.Cells(col, 0);
            int needed = static_cast<int>(std::ceil(headingFont.horizontalAdvance(toQ(heading)))) + headingPadding;
            for (const std::string& value : c.widest[i])
                needed = std::max(needed, static_cast<int>(std::ceil(cellFont.horizontalAdvance(toQ(value)))) + cellPadding);
            EXPECT_GE(g.ColWidths(col), std::max(c.widths[i], needed)) << heading;
            // The slack sits inside the max. A given width of 70 with 60 needed must come out as
            // exactly 70, while 75 needed allows 75 or 76.
            EXPECT_LE(g.ColWidths(col), std::max(c.widths[i], needed + 1)) << heading;
            used += g.ColWidths(col);
        }
        // If no column had to be widened, the duplicates columns use 535 pixels and leave 1000 -
        // 535 - 25 = 440; the file-hogs columns use 542 and leave 433.
        EXPECT_EQ(g.ColWidths(static_cast<std::int64_t>(c.widths.size())), 1000 - used - 25);
        QWidget* drives = child<QWidget>(*w, "pnlDrives");
        // The drives panel keeps 8 pixels from the right edge, so it has followed the resize.
        EXPECT_EQ(drives->x() + drives->width(), 1000 - 8);
        const QSize minimum = w->minimumSize();
        action(*w, "Shrink1")->trigger();
        // Shrinking folds the panel away through its maximum height and leaves the window's
        // minimum size alone.
        EXPECT_EQ(panel->maximumHeight(), 0);
        EXPECT_FALSE(action(*w, "Shrink1")->isEnabled());
        EXPECT_TRUE(action(*w, "Grow1")->isEnabled());
        EXPECT_EQ(w->minimumSize(), minimum) << "the minimum stays";
        action(*w, "Grow1")->trigger();
        EXPECT_EQ(panel->maximumHeight(), 130);
        EXPECT_TRUE(action(*w, "Shrink1")->isEnabled());
        EXPECT_FALSE(action(*w, "Grow1")->isEnabled());

        // The minimum has to be lifted first, or Qt would hold the window at that size and the
        // resize to 400 would not take place.
        w->setMinimumSize(0, 0);
        w->resize(400, 400);
        // The given widths alone exceed the window: 400 - 535 - 25 = -160 for duplicates and -167
        // for file hogs, so the rest is held at 0.
        EXPECT_EQ(g.ColWidths(static_cast<std::int64_t>(c.widths.size())), 0) << "never below 0";
    }
}

// Every scanning window at its first size and larger: each control whole, and
// each column of sizes, dates and times wide enough for the widest value it
// can show (a file or folder of 16 TiB, "DELETED", "RECYCLED", a folder's
// count of files or sub-folders in ten digits) and for its
// heading, as the grid's own measure of a cell's text says.
TEST_F(ScanWindowTest, EveryWindowShowsItsControlsAndWidestValuesWhole) {
    // Keeps the settings in a tree outside drive C:. The name hides the fixture's own config,
    // whose setting is overridden while this one lives.
    TempTree config;
    ScopedEnv configHome("XDG_CONFIG_HOME", config.root());
    // The widest values as the pinned locale (en_US) shows them, spelled out.
    const std::string size = "17179869184 K", date = "12/28/2000";
    // Both halves of the day, as either AM or PM may be the wider one in the font in use.
    const std::string am = "12:58:58 AM", pm = "12:58:58 PM";
    struct Case {
        const char* what;
        // A factory, so that DupMode is set immediately before its window is built; two of the
        // cases share that global and need different values.
        std::function<std::unique_ptr<TScanWindow>()> make;
        std::vector<std::pair<int, std::vector<std::string>>> values;  // column, its widest values
    };
    // 17179869184 K is 16 TiB, 2^44 bytes divided by 2^10. 4294967295 is 2^32 - 1, a count with
    // ten digits.
    const Case cases[] = {
        {"duplicates", [] { DupMode = true; return std::make_unique<TfrmDup>(); },
         {{1, {size}}, {2, {date}}, {3, {am, pm}}, {4, {date}}}},
        {"file hogs", [] { DupMode = false; return std::make_unique<TfrmDup>(); },
         {{0, {size}}, {1, {date}}, {2, {am, pm}}, {3, {date}}}},
        {"clean-up", [] { return std::make_unique<TfrmClean>(); }, {{0, {size}}, {1, {date}}, {2, {am, pm}}, {3, {date}}}},
        {"folder hogs", [] { return std::make_unique<TfrmDirHog>(); },
         {{0, {size, "DELETED", "RECYCLED"}}, {2, {"4294967295"}}, {3, {"4294967295"}}, {4, {date}}}},
        {"dates", [] { return std::make_unique<TfrmMods>(); }, {{1, {date}}, {2, {date}}, {3, {date}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TScanWindow> w = c.make();
        w->show();
        const QSize first = w->size();
        for (const QSize at : {first, QSize(first.width() + 400, first.height() + 300)}) {
            SCOPED_TRACE(at.width());
            w->resize(at);
            // Qt posts its layout requests for later. Delivering them now lets the controls settle
            // at the new size before they are measured, without an event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_EQ(ControlsNotWhole(*w), std::vector<std::string>{});
            TStringGrid& g = *gridOf(*w);
            for (const auto& [col, texts] : c.values) {
                for (const std::string& text : texts) {
                    // Written straight into row 1, so the widths can be checked without a scan or
                    // files this large.
                    g.setCells(col, 1, text);
                    // QTableView declares sizeHintForColumn() protected, so the call goes through
                    // the base class, where it is public; being virtual, it still runs the table's
                    // own measure.
                    EXPECT_GE(g.ColWidths(col), static_cast<QAbstractItemView&>(g).sizeHintForColumn(col)) << text;
                }
                EXPECT_GE(g.ColWidths(col), g.horizontalHeader()->sectionSizeHint(col)) << "heading of " << col;
            }
        }
    }
}

// A folder a scan could not enter lacks from its results: every window's
// status says how many there were, with results and without.
TEST_F(ScanWindowTest, EveryWindowCountsTheFoldersPassedOverInItsStatus) {
    TempTree config;
    ScopedEnv configHome("XDG_CONFIG_HOME", config.root());
    writeGroups();
    tree.write("top.tmp", "t");
    // If the folder were entered, its files would show up in the counts: 7 duplicates in place of
    // 6, 10 file hogs in place of 8, and 2 tempfiles in place of 1.
    tree.write("locked/one.txt", "1");
    tree.write("locked/inner/two.tmp", "2");
    // Makes entering this one folder fail. Its sub-folder inner is then never reached, which is
    // why one folder is passed over and not two. The hook is global and holds this fixture, so it
    // has to be cleared before the test ends.
    plat::setEnterFailureHook([this](std::string_view host) { return host == tree.path("locked"); });
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TScanWindow>()> make;
        const char* scanButton;
        const char* statusPanel;
        std::string status;
    };
    // Files of 0 K and more.
    const auto dupWindow = [](bool dupMode) {
        DupMode = dupMode;
        auto w = std::make_unique<TfrmDup>();
        w->show();
        child<TOvcNumericField>(*w, "num1")->setAsInteger(0);
        return w;
    };
    const Case cases[] = {
        {"duplicates", [&] { return dupWindow(true); }, "btScan", "pnlSel", "6 duplicates found (1 folder passed over)"},
        {"file hogs", [&] { return dupWindow(false); }, "btScan", "pnlSel", "8 file hogs found (1 folder passed over)"},
        {"clean-up", [] { return std::make_unique<TfrmClean>(); }, "btScan", "pnlSel",
         "1 tempfiles found (1 folder passed over)"},
        {"folder hogs", [] { return std::make_unique<TfrmDirHog>(); }, "btTop", "pnlScan",
         "Folders : 3 (1 folder passed over)"},
        {"dates", [] { return std::make_unique<TfrmMods>(); }, "btOK", "pnlScan", "Found : 8 (1 folder passed over)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TScanWindow> w = c.make();
        w->show();
        // Cleared for each window, so that a message found below belongs to this scan.
        script.calls.clear();
        button(*w, c.scanButton)->click();
        EXPECT_EQ(child<QLabel>(*w, c.statusPanel)->text().toStdString(), c.status);
        EXPECT_TRUE(script.messages().isEmpty()) << script.messages().join("|").toStdString();
    }
    // Nothing found: the box, and the count in the status.
    tree.write("locked/inner/a.bak", "3");
    // Tries all twelve pairs of folder and name, although 7 files exist; fs::remove() just returns
    // false for a file that isn't there.
    for (const char* name : {"one.txt", "two.txt", "three.txt", "single.txt"})
        for (const char* d : {"a", "b", "c"}) fs::remove(tree.path(std::string(d) + "/" + name));
    // With this gone, the remaining temporary files all lie in the locked folder, where the scan
    // can't find them.
    fs::remove(tree.path("top.tmp"));
    {
        TfrmClean w;
        w.show();
        script.calls.clear();
        button(w, "btScan")->click();
        EXPECT_EQ(status(w).toStdString(), "0 tempfiles found (1 folder passed over)");
        EXPECT_EQ(script.messages(), QStringList{"No files found."});
    }
    plat::setEnterFailureHook(nullptr);
    DupMode = true;
}

// --- a window of the tests' own on the frame's walk ---------------------------

namespace {

// Lists every file the walk hands over, or every entry when all is set.
class ListingWindow : public TScanWindow {
public:
    // values() is static because it runs before the base class is built. all_ is set after the
    // base, so it isn't available to the base constructor.
    explicit ListingWindow(bool all) : TScanWindow(nullptr, values()), all_(all) {
        btScan = makeButton(Panel1, "btScan", "&Scan", nullptr);
        connect(btScan, &QPushButton::clicked, this, [this] {
            // Old rows go before the walk adds new ones.
            ClearGrid();
            // The visitor lives on the stack of the scan body, so it exists just for the walk.
            // Results are shown if runScan() returns true.
            if (runScan([this] {
                    Visitor v(*this);
                    ScanAllDrives(v);
                }))
                showResults(RowsUsed > 0, std::to_string(RowsUsed) + " found", true);
        });
    }
    void FormShow() override {
        rememberPanelHeight();
        ClearGrid();
        resetResults();
        fillDriveBoxes();
        // btScan joins the frame's own buttons here, so the constructor must have made it before
        // the window is first shown.
        layoutButtonRow({btScan, btClose, btAbort, btDelete, btPrint, btClip, btBrowse, btSort});
        placeWindow();
    }
    // A trace of "drive", "enter", "list" and "end" entries. A new scan doesn't clear it, so tests
    // that read it scan once per window.
    std::vector<std::string> events;
    QPushButton* btScan;

protected:
    std::vector<QWidget*> scanButtons() const override { return {btScan}; }
    std::string printTitle() const override { return "Listing on drive(s) " + driveText(); }
    // Reads the grid's rows as they stand, so a sorted grid gives sorted lines, unlike the
    // file-hogs window, which keeps the scan order.
    void clipboardLines(const std::function<void(std::string_view)>& add) const override {
        for (std::int64_t r = 1; r <= RowsUsed; ++r) add(grid->gridModel().row(r).text.str());
    }

private:
    static ScanWindowValues values() {
        ScanWindowValues v;
        v.headers = {"Name", "Folder"};
        v.markColumn = 0;
        v.sortItems = {{"Sortbyname1", "Sort by &Name", 0, SortKey::Text, false}};
        // One width for two columns: the last one takes the rest.
        v.columnWidths = {100};
        return v;
    }

    // Sits between the walk and the window: it logs each call and adds a listing's entries to the
    // grid. As a nested class it may read the window's private all_.
    class Visitor : public scanwalk::Visitor {
    public:
        explicit Visitor(ListingWindow& w) : w_(w) {}
        // False asks the walk for plain files; true adds folders and names that begin with a dot.
        bool allEntries() const override { return w_.all_; }
        void driveStart(char letter) override { w_.events.push_back(std::string("drive ") + letter); }
        void folderEntered(const std::string& folder, int depth) override {
            w_.events.push_back("enter " + folder + " " + std::to_string(depth));
        }
        // The listing of a folder arrives after those of its sub-folders, so the deepest rows come
        // first.
        void folderListed(scanwalk::Listing& listing) override {
            w_.events.push_back("list " + listing.folder);
            for (scanwalk::Entry& e : listing.entries) {
                plat::GridRow row;
                row.text = plat::SharedText(e.name + "\t" + listing.folder);
                // Folder and name are kept apart from the visible text; marking builds the file's
                // path from them.
                row.object.folder = plat::SharedText(listing.folder);
                row.object.name = plat::SharedText(e.name);
                row.object.size = e.size;
                w_.addToGrid(std::move(row));
            }
        }
        void driveEnd() override { w_.events.push_back("end"); }

    private:
        ListingWindow& w_;
    };

    bool all_;
};

// Collects the full text of rows 1 to rows, tabs between the columns included. The callers pass
// RowsUsed, so the heading is left out and no empty row is read.
std::vector<std::string> cells(TStringGrid& g, std::int64_t rows) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= rows; ++r) out.push_back(g.gridModel().row(r).text.str());
    return out;
}

}  // namespace

TEST_F(ScanWindowTest, AVisitorWalksInTheOrderOfTheSequentialWalk) {
    tree.write("top.txt", "1");
    tree.write("sub/inner.txt", "22");
    tree.write("sub/deep/low.txt", "333");
    // A file in a hidden folder. With every entry listed .hid itself gets a row, but secret.txt
    // must not appear in either case.
    tree.write(".hid/secret.txt", "4");
    tree.write("sub/.dot", "5");
    tree.mkdir("locked");
    // Would give a row if the failing folder were entered after all.
    tree.write("locked/never.txt", "6");
    tree.mkdir("elsewhere");
    plat::setEnterFailureHook([this](std::string_view host) { return host == tree.path("locked"); });

    struct Case {
        bool all;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {false, {"low.txt\tC:\\sub\\deep", "inner.txt\tC:\\sub", "top.txt\tC:\\"}},
        {true,
         {"low.txt\tC:\\sub\\deep", "deep\tC:\\sub", ".dot\tC:\\sub", "inner.txt\tC:\\sub", ".hid\tC:\\",
          "elsewhere\tC:\\", "locked\tC:\\", "sub\tC:\\", "top.txt\tC:\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.all ? "every entry" : "plain files");
        ListingWindow w(c.all);
        w.show();
        // The poll moves the current folder each time: the walk never looks at it.
        w.setPollHook([] { SetCurrentDir("C:\\elsewhere"); });
        w.btScan->click();
        TStringGrid& g = *gridOf(w);
        std::vector<std::string> rows = cells(g, w.RowsUsed);
        if (c.all) {
            // A listing's own order is the file system's: compare each folder's set.
            std::vector<std::string> sortedRows = rows, sortedExpected = c.rows;
            std::sort(sortedRows.begin(), sortedRows.end());
            std::sort(sortedExpected.begin(), sortedExpected.end());
            EXPECT_EQ(sortedRows, sortedExpected);
            // Two of the places are fixed whatever order the file system lists in: the one file in
            // the deepest folder comes first, and an entry of the root comes last.
            EXPECT_EQ(rows.front(), c.rows.front()) << "the deepest folder first";
            EXPECT_EQ(rows.back().substr(rows.back().find('\t')), "\tC:\\") << "the root's entries last";
        } else {
            EXPECT_EQ(rows, c.rows);
        }
        EXPECT_EQ(w.events.front(), "drive C");
        EXPECT_EQ(w.events.back(), "end");
        // The depth counts from 0 at the root: sub is 1 and sub\deep is 2.
        EXPECT_NE(std::find(w.events.begin(), w.events.end(), "enter C:\\sub\\deep 2"), w.events.end());
        for (const std::string& e : w.events) {
            // The trace holds folders that were entered or listed. The row "locked" in the grid
            // doesn't contradict this; it comes from the listing of the root.
            EXPECT_EQ(e.find("locked"), std::string::npos) << "a folder that cannot be listed is passed over";
            EXPECT_EQ(e.find(".hid"), std::string::npos) << "a hidden folder is never entered: " << e;
        }
        // The hook kept moving the current folder to elsewhere; the scan still ends at the root of
        // the drive.
        EXPECT_EQ(GetCurrentDir(), "C:\\");
        EXPECT_EQ(child<QLabel>(w, "pnlSel")->text(), QString::number(w.RowsUsed) + " found (1 folder passed over)");
        EXPECT_TRUE(script.messages().isEmpty());

        // The frame's marking works on any window's rows.
        w.deleteOneFile(1);
        EXPECT_EQ(w.markedList().paths.front(), g.Objects(1).path());
    }
    plat::setEnterFailureHook(nullptr);
}

TEST_F(ScanWindowTest, AbortAndCantOpenDriveThroughTheFrame) {
    // Six folders with one file each, so that a stop at the second poll comes before the last file
    // is listed.
    for (int i = 0; i < 6; ++i) tree.write("d" + std::to_string(i) + "/f.txt", "x");
    {
        ListingWindow w(false);
        w.show();
        int polls = 0;
        w.setPollHook([&] {
            // Clicks from inside the running scan, as a user would. The test for exactly 2 keeps
            // later polls from clicking again.
            if (++polls == 2) button(w, "btAbort")->click();
        });
        w.btScan->click();
        EXPECT_TRUE(w.ScanAborted);
        EXPECT_LT(w.RowsUsed, 6);
        EXPECT_EQ(script.messages().value(0), "LIST INCOMPLETE ... ABORTED BY USER");
        EXPECT_EQ(script.calls.at(1).type, MsgDlgType::Warning);
        // After an abort the window must be ready for another scan: the abort button hidden, scan
        // and close enabled.
        EXPECT_TRUE(button(w, "btAbort")->isHidden());
        EXPECT_TRUE(button(w, "btScan")->isEnabled());
        EXPECT_TRUE(button(w, "btClose")->isEnabled());
    }
    script.calls.clear();
    // This time the root itself can't be entered, so the drive is reported and the empty result
    // follows as a second message.
    plat::setEnterFailureHook([this](std::string_view host) { return host == tree.root(); });
    {
        ListingWindow w(false);
        w.show();
        w.btScan->click();
        EXPECT_EQ(script.messages(), (QStringList{"Can't open drive C:", "No files found."}));
    }
    plat::setEnterFailureHook(nullptr);
}

// A scan that works on the one walk itself: metadata only where it asks, the
// folders that could not be entered, one walk over several drives.
TEST_F(ScanWindowTest, ARawWalkVisitorOverTheCheckedDrives) {
    tree.write("top.tmp", "1");
    tree.write("top.txt", "22");
    tree.write("sub/in.tmp", "333");
    tree.mkdir("locked");
    plat::setEnterFailureHook([this](std::string_view host) { return host == tree.path("locked"); });

    // Logs the walk's calls as text and reads a file's data for .tmp names alone, the way a
    // clean-up scan would use the walk.
    struct Recorder : plat::WalkVisitor {
        std::vector<std::string> events;
        bool stopAtSub = false;
        void enter(plat::Walk& walk, const plat::WalkFolder& f) override {
            events.push_back("enter " + std::string(f.winPath()));
            // Depth 1 is a folder directly below the root; the walk is told to stop as soon as it
            // enters the first one.
            if (stopAtSub && f.depth() == 1) walk.stop();
        }
        // f is the parent folder and i the entry in it that could not be entered, so the name
        // comes from f[i].
        void passedOver(plat::Walk&, const plat::WalkFolder& f, std::size_t i, int) override {
            events.push_back("passed over " + std::string(f[i].hostName()));
        }
        // Called once a folder's sub-folders are done, which is why in.tmp is logged before
        // top.tmp.
        void leave(plat::Walk& walk, const plat::WalkFolder& f) override {
            for (std::size_t i = 0; i < f.size(); ++i) {
                if (f[i].kind != plat::EntryKind::File) continue;
                const std::string name(f[i].hostName());
                // Nothing was read ahead; the visitor asks for what it needs.
                EXPECT_FALSE(f[i].hasMeta) << name;
                // The length check keeps the subtraction from wrapping below zero for short names,
                // and leaves out a file called just ".tmp".
                if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") {
                    // Fills in the entry's data, so the size may be read after this and not
                    // before. A failed ASSERT leaves this method, not the test.
                    ASSERT_TRUE(walk.stat(f, i));
                    events.push_back(name + " " + std::to_string(f[i].size));
                }
            }
        }
    };
    plat::WalkOptions options;
    // Tells the walk to read no file data in advance, which the hasMeta check above relies on.
    options.stat = plat::WalkOptions::Stat::None;
    bool aborted = false;
    std::vector<std::string> cantOpen;
    scanwalk::Hooks hooks;
    hooks.cantOpenDrive = [&](const std::string& caption) { cantOpen.push_back(caption); };

    Recorder r;
    // C: twice: the second walk of the same folder lists nothing.
    scanwalk::ScanAllDrives({"C:", "C:"}, r, options, aborted, hooks);
    // The two sub-folders come in the file system's listing order.
    const std::vector<std::string> lockedFirst = {"enter C:\\", "passed over locked", "enter C:\\sub", "in.tmp 3",
                                                  "top.tmp 1"};
    const std::vector<std::string> subFirst = {"enter C:\\", "enter C:\\sub", "in.tmp 3", "passed over locked",
                                               "top.tmp 1"};
    // Either order is right, since sub and locked are neighbours in the root. Five events for two
    // walks also show that the second one added nothing.
    EXPECT_TRUE(r.events == lockedFirst || r.events == subFirst) << ::testing::PrintToString(r.events);
    EXPECT_TRUE(cantOpen.empty());

    // A root that cannot be opened is reported; once stopped, no further drive is walked.
    plat::setEnterFailureHook([this](std::string_view host) { return host == tree.root(); });
    // A fresh recorder for the failing root; what matters here is the caption that reaches the
    // cantOpenDrive hook.
    Recorder none;
    scanwalk::ScanAllDrives({"C:"}, none, options, aborted, hooks);
    EXPECT_EQ(cantOpen, std::vector<std::string>{"C:"});
    // With the hook cleared, locked can be entered too, so the last walk may stop at either of the
    // two sub-folders.
    plat::setEnterFailureHook(nullptr);

    Recorder stopped;
    stopped.stopAtSub = true;
    scanwalk::ScanAllDrives({"C:", "C:"}, stopped, options, aborted, hooks);
    // The root, its first sub-folder, then nothing: not the rest, not the second drive.
    ASSERT_EQ(stopped.events.size(), 2u) << ::testing::PrintToString(stopped.events);
    EXPECT_EQ(stopped.events[0], "enter C:\\");
    // rfind() with position 0 tests for a prefix. The folder's name is left open, as it depends on
    // the listing order.
    EXPECT_EQ(stopped.events[1].rfind("enter C:\\", 0), 0u);
}
