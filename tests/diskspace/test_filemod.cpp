// The files-in-a-range-of-dates window and its date picker through the
// scripted dialog service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimeZone>
#include <QToolButton>
#include <filesystem>

#include "common/fixture.h"
#include "diskspace/Filemod.h"
#include "diskspace/Main.h"
#include "diskspace/Pickdate.h"
#include "diskspace/browseopen.h"
#include "diskspace/helpers.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/printer.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace {

// The window with its print title in reach.
class Mods : public TfrmMods {
public:
    using TfrmMods::printTitle;
};

// Short dates go through the platform layer's formatter, so the typed and the expected dates share
// one format and the tests assume no order of day, month and year.
std::string dateText(QDate d) { return plat::formatShortDate(d.year(), d.month(), d.day()); }
std::string dateText(int y, int m, int d) { return dateText(QDate(y, m, d)); }

// Sets the access time and the modification time alike, which lets the tests scan by the default
// "Last accessed" choice. Noon UTC keeps the local calendar day the same in zones less than twelve
// hours from UTC: 10 March stays 10 March.
void setTimes(const std::string& host, int y, int m, int d) {
    const QDateTime t(QDate(y, m, d), QTime(12, 0, 0), Qt::UTC);
    const struct timespec ts[2] = {{t.toSecsSinceEpoch(), 0}, {t.toSecsSinceEpoch(), 0}};
    // The assertion returns from this helper only. The test is marked as failed, but its caller
    // carries on.
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), ts, 0), 0) << host;
}

class ModsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSearchPathList({});
        // The fixture's members are built before SetUp runs, so drive C already stands for the
        // temporary tree here.
        ASSERT_TRUE(SetCurrentDir("C:\\"));
        // Polls come from the scan's own steps only, not from waiting for a
        // listing thread: the tests that act at the n-th poll act at one place.
        plat::Walk::setThreadsForTests(1);
    }
    // Both settings are static and outlive a test. Without the reset, the limit of 2 set by the
    // full list test would carry over into the tests after it.
    void TearDown() override {
        datescan::DateScanner::setCapacityLimit(0);
        plat::Walk::setThreadsForTests(0);
    }

    // Shown without a modal loop, so the test keeps control. The window is a local of the test and
    // is destroyed before the fixture's tree, drives and dialog service.
    std::unique_ptr<Mods> open() {
        auto w = std::make_unique<Mods>();
        w->show();
        return w;
    }
    template <class T>
    static T* child(QWidget& w, const char* name) {
        // Looked up by object name and type. ADD_FAILURE records a missing control, because an
        // ASSERT can't be used in a function that returns a value; the result is then null.
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        if (!c) ADD_FAILURE() << "no control " << name;
        return c;
    }
    static QPushButton* button(QWidget& w, const char* name) { return child<QPushButton>(w, name); }
    static QLineEdit* field(QWidget& w, const char* name) { return child<QLineEdit>(w, name); }
    static QString status(QWidget& w) { return child<QLabel>(w, "pnlScan")->text(); }
    static TStringGrid* grid(QWidget& w) { return child<TStringGrid>(w, "grid"); }
    // Writes the texts straight into the fields and past the picker, so the rule that moves the
    // other date after a pick doesn't run here.
    static void setRange(QWidget& w, QDate start, QDate end) {
        field(w, "dtStart")->setText(QString::fromStdString(dateText(start)));
        field(w, "dtEnd")->setText(QString::fromStdString(dateText(end)));
    }
    // Files dated 10 March 2024 in folders d0.. (and one dated 2020 at the root).
    void writeFiles(int n) {
        // Each file gets a folder of its own, so a scan has n folders to enter and n + 1 files to
        // look at.
        for (int i = 0; i < n; ++i) {
            const std::string rel = "d" + std::to_string(i) + "/f.txt";
            tree.write(rel, "x");
            // The dates are set after the write, since writing stamps the file with the current
            // time.
            setTimes(tree.path(rel), 2024, 3, 10);
        }
        tree.write("old.txt", "x");
        setTimes(tree.path("old.txt"), 2020, 1, 1);
    }
    // click() runs the button's handler before it returns, so the results can be read on the next
    // line. Whatever has to happen in the middle of a scan goes through the poll hook.
    void scan(QWidget& w) { button(w, "btOK")->click(); }

    // The order of these members matters: the drive map takes the tree's root, and the scoped
    // service refers to the script. Destruction runs in reverse, so neither outlives what it uses.
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScriptedDialogService script;
    ScopedDialogService useScript{script};
};

// Puts a date into the picker the window opens, and answers.
std::function<int(QDialog&)> pick(std::optional<QDate> date, int answer, QDate* seen = nullptr) {
    // The handler copies its arguments, including the pointer in seen, so the date behind that
    // pointer must live until the picker has answered.
    return [=](QDialog& d) -> int {
        auto* picker = dynamic_cast<TfrmPickDate*>(&d);
        if (!picker) {
            ADD_FAILURE() << "not the picker";
            return mrCancel;
        }
        // Read before SetDate, so the caller gets the date the picker was opened with and not the
        // one put in below.
        if (seen) *seen = picker->calendarDate();
        if (date) picker->SetDate(TfrmPickDate::valueOfDate(*date));
        return answer;
    };
}

}  // namespace

TEST_F(ModsWindowTest, ShowsWithTodayTheCriteriaAndTheFrameValues) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Files in a range of dates");
    const QString today = QString::fromStdString(dateText(QDate::currentDate()));
    EXPECT_EQ(field(*w, "dtStart")->text(), today);
    EXPECT_EQ(field(*w, "dtEnd")->text(), today);
    EXPECT_TRUE(child<QRadioButton>(*w, "rbAccessed")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(*w, "rbBetween")->isChecked());
    EXPECT_EQ(child<QComboBox>(*w, "cbWildCard")->currentText(), "*.*");
    EXPECT_EQ(child<QLabel>(*w, "lblWild")->text(), "All files");
    EXPECT_EQ(grid(*w)->Cells(4, 0), "Folder");
    EXPECT_TRUE(child<QAction>(*w, "Sortbyname1")->isChecked());
    for (const char* b : {"btPrint", "btClip", "btBrowse", "btSort", "btMark", "btDelete", "btAbort"})
        EXPECT_TRUE(button(*w, b)->isHidden()) << b;
    // Mark and Abort share one place in the window: Abort is used while a scan runs, Mark on its
    // results.
    EXPECT_EQ(button(*w, "btMark")->pos(), button(*w, "btAbort")->pos());
    // Without a focus policy, a click on the picker button leaves the focus in the date field and
    // so doesn't set off the check made when a field is left.
    EXPECT_EQ(child<QToolButton>(*w, "popStartDate")->focusPolicy(), Qt::NoFocus);
    // Only "In between" shows the end field.
    child<QRadioButton>(*w, "rbBefore")->setChecked(true);
    EXPECT_TRUE(field(*w, "dtEnd")->isHidden());
    EXPECT_TRUE(child<QLabel>(*w, "lblAnd")->isHidden());
    // The rule includes the start day itself, although the print title says "before".
    EXPECT_EQ(w->liveOptions().rule, datescan::Rule::OnOrBefore);
    child<QRadioButton>(*w, "rbBetween")->setChecked(true);
    EXPECT_FALSE(field(*w, "dtEnd")->isHidden());

    struct Title {
        const char* what;
        const char* when;
        std::string title;
    };
    setRange(*w, QDate(2024, 1, 2), QDate(2024, 3, 4));
    const std::string s = dateText(2024, 1, 2), e = dateText(2024, 3, 4);
    // Only the "between" title carries both dates. "Before" and "after" take theirs from the start
    // field, so 4 March shows up in one title out of three.
    const Title titles[] = {{"rbAccessed", "rbBefore", "Files Last accessed before " + s},
                            {"rbCreated", "rbBetween", "Files Created between " + s + " and " + e},
                            {"rbModified", "rbAfter", "Files Modified after " + s}};
    for (const Title& t : titles) {
        // What and when are separate radio groups: checking a button in one leaves the choice in
        // the other as it was.
        child<QRadioButton>(*w, t.what)->setChecked(true);
        child<QRadioButton>(*w, t.when)->setChecked(true);
        EXPECT_EQ(w->printTitle(), t.title);
    }
}

TEST_F(ModsWindowTest, StartWithADateThatIsNoneShowsTheBoxAndScansNothing) {
    writeFiles(1);
    auto w = open();
    setRange(*w, QDate(2024, 3, 10), QDate(2024, 3, 10));
    scan(*w);
    // One hit, d0/f.txt; old.txt from 2020 lies outside the range. The refused starts below must
    // leave this row in place.
    ASSERT_EQ(w->RowsUsed, 1);
    script.calls.clear();
    struct Case {
        const char* when;
        const char* start;
        const char* end;
        const char* message;  // nullptr: the scan runs
        const char* focus;
    };
    // Kept in a named string because the cases hold its c_str() pointer until the loop ends.
    const std::string d10 = dateText(2024, 3, 10);
    // The case that does scan comes last, since the ones before it expect the single row of the
    // first scan to be still there.
    const Case cases[] = {
        {"rbBetween", "10 March", d10.c_str(), "Invalid start date", "dtStart"},
        {"rbBetween", d10.c_str(), "", "Invalid ending date", "dtEnd"},
        {"rbAfter", "", d10.c_str(), "Invalid start date", "dtStart"},
        {"rbBefore", d10.c_str(), "no date", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        script.calls.clear();
        child<QRadioButton>(*w, c.when)->setChecked(true);
        field(*w, "dtStart")->setText(QString::fromUtf8(c.start));
        field(*w, "dtEnd")->setText(QString::fromUtf8(c.end));
        scan(*w);
        if (!c.message) {
            EXPECT_EQ(script.messages(), QStringList{}) << "the end date is not needed";
            // "Before" with 10 March 2024 finds d0/f.txt, dated that very day, and old.txt from
            // 2020.
            EXPECT_EQ(status(*w), "Found : 2");
            continue;
        }
        EXPECT_EQ(script.messages(), QStringList{QString::fromLatin1(c.message)});
        ASSERT_FALSE(script.calls.empty());
        EXPECT_EQ(script.calls.back().type, MsgDlgType::Error);
        // Asks the window for its own focus widget, which doesn't need the window to be the active
        // one, unlike QApplication::focusWidget().
        EXPECT_EQ(w->focusWidget(), field(*w, c.focus));
        EXPECT_EQ(w->RowsUsed, 1) << "nothing cleared";
        EXPECT_EQ(field(*w, "dtStart")->text(), QString::fromUtf8(c.start)) << "the text as typed";
    }
}

TEST_F(ModsWindowTest, LeavingABadFieldForAnotherControlShowsOneBox) {
    auto w = open();
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    QLineEdit* start = field(*w, "dtStart");
    start->setFocus();
    QApplication::processEvents();
    // The check hangs on real focus changes, so there is nothing to test where the platform
    // doesn't deliver them.
    if (QApplication::focusWidget() != start) GTEST_SKIP() << "this platform gives no focus";
    start->setText("31/31/31x");
    child<QComboBox>(*w, "cbWildCard")->setFocus();
    // Lets whatever the focus change has queued run before the box and the returned focus are
    // checked.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(script.messages(), QStringList{"Invalid start date"});
    EXPECT_EQ(QApplication::focusWidget(), start) << "the focus back in the field";
    EXPECT_EQ(start->text(), "31/31/31x");
    // A hidden field is never checked, nor is closing stopped.
    field(*w, "dtEnd")->setText("bad");
    child<QRadioButton>(*w, "rbAfter")->setChecked(true);
    // The start field gets a valid date, so a box now could only come from the hidden end field.
    start->setText(QString::fromStdString(dateText(QDate::currentDate())));
    child<QComboBox>(*w, "cbWildCard")->setFocus();
    QApplication::processEvents();
    // The calls are not cleared in this test, so the count stays at the one box from the first
    // part.
    EXPECT_EQ(script.messages().size(), 1);
    start->setText("bad");
    start->setFocus();
    // The focus leaves the bad field for Close, the one move that must not bring up the box or
    // pull the focus back.
    button(*w, "btClose")->setFocus();
    button(*w, "btClose")->click();
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(script.messages().size(), 1);
}

TEST_F(ModsWindowTest, OneAndTwoHitsAndNone) {
    writeFiles(2);
    // One window serves all the cases, so each scan also has to replace the rows, the buttons and
    // the status of the scan before it.
    auto w = open();
    struct Case {
        QDate start, end;
        std::int64_t rows;
    };
    const Case cases[] = {{QDate(2020, 1, 1), QDate(2020, 1, 1), 1},
                          {QDate(2024, 3, 10), QDate(2024, 3, 10), 2},
                          {QDate(2021, 1, 1), QDate(2021, 1, 1), 0}};
    for (const Case& c : cases) {
        script.calls.clear();
        setRange(*w, c.start, c.end);
        scan(*w);
        EXPECT_EQ(w->RowsUsed, c.rows);
        EXPECT_EQ(status(*w), QString("Found : %1").arg(c.rows));
        // The grid keeps its heading and at least one row below it: 0 and 1 hits give 2 rows, 2
        // hits give 3.
        EXPECT_EQ(grid(*w)->RowCount(), 2 + (c.rows > 1 ? c.rows - 1 : 0));
        EXPECT_EQ(w->lbFiles.size(), static_cast<std::size_t>(c.rows));
        if (c.rows == 0) {
            EXPECT_EQ(script.messages(), QStringList{"No files found."});
            EXPECT_TRUE(button(*w, "btPrint")->isHidden());
        } else {
            EXPECT_TRUE(script.messages().isEmpty());
            for (const char* b : {"btPrint", "btClip", "btBrowse", "btSort", "btMark", "btDelete"})
                EXPECT_FALSE(button(*w, b)->isHidden()) << b;
        }
    }
    // The hits hand over their exact folder and name, with "*.*".
    setRange(*w, QDate(2020, 1, 1), QDate(2020, 1, 1));
    scan(*w);
    std::vector<BrowseHandOver> opened;
    // The opener is global and this one refers to the local vector. It is put back before the
    // first ASSERT, so an early return can't leave it installed.
    BrowseOpener old = SetBrowseOpener([&](QWidget*, const BrowseHandOver& h) { opened.push_back(h); });
    // Row 0 is the heading, so row 1 is the first hit, here the only one.
    grid(*w)->setRow(1);
    button(*w, "btBrowse")->click();
    SetBrowseOpener(std::move(old));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].folder, "C:\\");
    EXPECT_EQ(opened[0].file, "old.txt");
    EXPECT_EQ(opened[0].mask, "*.*");
}

TEST_F(ModsWindowTest, AbortWithHitsAndWithNone) {
    writeFiles(6);
    for (bool withHits : {true, false}) {
        auto w = open();
        script.calls.clear();
        // No file is dated in 2021, so the second round aborts a scan that has found nothing.
        const QDate day = withHits ? QDate(2024, 3, 10) : QDate(2021, 1, 1);
        setRange(*w, day, day);
        int polls = 0;
        w->setPollHook([&] {
            // Compared with ==, so Abort is clicked once, at the sixth poll, even if the scan
            // polls again before it stops.
            if (++polls == 6) {
                EXPECT_TRUE(field(*w, "dtStart")->isEnabled() == false);
                EXPECT_TRUE(child<QComboBox>(*w, "cbWildCard")->isEnabled()) << "the pattern stays usable";
                button(*w, "btAbort")->click();
            }
        });
        scan(*w);
        EXPECT_TRUE(w->ScanAborted);
        EXPECT_EQ(script.messages(), QStringList{"LIST INCOMPLETE ... ABORTED BY USER"});
        EXPECT_EQ(script.calls.back().type, MsgDlgType::Custom);
        ASSERT_FALSE(w->lbFiles.empty());
        EXPECT_EQ(w->lbFiles.back().str(), " LIST INCOMPLETE ... ABORTED BY USER");
        // The closing line is in the list but is no row: with no hits RowsUsed is 0 and the list
        // holds 1 line.
        EXPECT_EQ(w->lbFiles.size(), static_cast<std::size_t>(w->RowsUsed + 1));
        EXPECT_EQ(status(*w), QString("Found : %1").arg(w->RowsUsed));
        if (withHits) EXPECT_GT(w->RowsUsed, 0);
        else EXPECT_EQ(w->RowsUsed, 0);
        // Six files match in the first round, so fewer rows prove that the scan stopped on the
        // way.
        EXPECT_LT(w->RowsUsed, 6);
        // Result buttons over the grid, with no "No files found." box.
        EXPECT_FALSE(button(*w, "btClip")->isHidden());
        EXPECT_TRUE(field(*w, "dtStart")->isEnabled());
        button(*w, "btClip")->click();
        EXPECT_TRUE(QString::fromStdString(plat::clipboardText()).endsWith(" LIST INCOMPLETE ... ABORTED BY USER\n"));
    }
}

TEST_F(ModsWindowTest, FullListWarnsAndKeepsTheHit) {
    writeFiles(5);
    // The limit is static, so it also reaches the scanner that the window uses.
    datescan::DateScanner::setCapacityLimit(2);
    auto w = open();
    setRange(*w, QDate(2024, 3, 10), QDate(2024, 3, 10));
    scan(*w);
    EXPECT_EQ(script.messages(), QStringList{"Resource limit reached ... cannot process any more files.\n"
                                             "Try decreasing the file date range."});
    EXPECT_EQ(script.calls.back().type, MsgDlgType::Warning);
    // A full list sets the same flag as an abort by the user, but shows only the warning and not
    // the abort box as well.
    EXPECT_TRUE(w->ScanAborted);
    // Five files match and the limit is 2. The hit that met the full list is kept as the third
    // row, and the other two are not listed.
    EXPECT_EQ(w->RowsUsed, 3);
    EXPECT_EQ(status(*w), "Found : 3");
}

TEST_F(ModsWindowTest, MarksGoWithASecondStartAndVanishedFilesCountNothing) {
    writeFiles(3);
    auto w = open();
    setRange(*w, QDate(2024, 3, 10), QDate(2024, 3, 10));
    scan(*w);
    ASSERT_EQ(w->RowsUsed, 3);
    child<QAction>(*w, "Markall1")->trigger();
    EXPECT_EQ(w->MarkedCount(), 3);
    EXPECT_TRUE(button(*w, "btDelete")->isEnabled());
    // The same files are found again, so the rows look alike and only the marks may differ.
    scan(*w);
    EXPECT_EQ(w->MarkedCount(), 0);
    EXPECT_EQ(w->MarkedBytes(), 0);
    EXPECT_FALSE(button(*w, "btDelete")->isEnabled());
    // Every listed file gone: "Mark all" counts nothing and Delete does nothing.
    for (int i = 0; i < 3; ++i) std::filesystem::remove(tree.path("d" + std::to_string(i) + "/f.txt"));
    child<QAction>(*w, "Markall1")->trigger();
    EXPECT_EQ(w->MarkedCount(), 0);
    script.calls.clear();
    button(*w, "btDelete")->click();
    EXPECT_TRUE(script.calls.empty());
    EXPECT_TRUE(w->isVisible());
    // The Del key does not mark here.
    child<QAction>(*w, "Unmarkall1")->trigger();
    // The key event goes straight to the grid and needs no focus. The marks were cleared before,
    // so one here could only come from the key.
    grid(*w)->setRow(1);
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(grid(*w), &del);
    EXPECT_FALSE(grid(*w)->Objects(1).marked);
}

// What a screen reader selects is what Mark marks.
TEST_F(ModsWindowTest, MarkActsOnTheRowSelectedThroughAccessibility) {
    writeFiles(3);
    auto w = open();
    setRange(*w, QDate(2024, 3, 10), QDate(2024, 3, 10));
    scan(*w);
    ASSERT_EQ(w->RowsUsed, 3);
    TStringGrid& g = *grid(*w);
    // Starts from another row, so a mark on row 3 can only come from the selection made through
    // the accessible table.
    g.setRow(1);
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&g)->tableInterface();
    ASSERT_NE(table, nullptr);
    // The accessible table leaves out the heading and counts from 0, so its row 2 is the grid's
    // row 3.
    ASSERT_TRUE(table->selectRow(2));  // the grid's row 3
    button(*w, "btMark")->click();
    for (std::int64_t r = 1; r <= 3; ++r) EXPECT_EQ(g.Objects(r).marked, r == 3) << r;
}

TEST_F(ModsWindowTest, TheCloseBoxDuringAScanStopsItAndCloses) {
    writeFiles(5);
    auto w = open();
    setRange(*w, QDate(2024, 3, 10), QDate(2024, 3, 10));
    int polls = 0;
    w->setPollHook([&] {
        // Closes the window from inside its own scan. The test still owns the object, so the scan
        // can wind down and its fields can be read afterwards.
        if (++polls == 3) w->close();
    });
    scan(*w);
    EXPECT_TRUE(w->ScanAborted);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(script.messages().isEmpty());
    // A scan stopped by closing ends silently, with neither the box nor the closing line that
    // Abort adds.
    for (const plat::RowText& l : w->lbFiles) EXPECT_NE(l.str(), " LIST INCOMPLETE ... ABORTED BY USER");
}

TEST_F(ModsWindowTest, PickRulesAfterEachPick) {
    auto w = open();
    const QDate d1(2024, 3, 1), d5(2024, 3, 5), d9(2024, 3, 9);
    struct Case {
        const char* what;
        const char* button;
        std::string start, end;     // the texts before
        std::optional<QDate> picked;  // nullopt: Cancel
        std::string startAfter, endAfter;
    };
    const std::string s1 = dateText(d1), s5 = dateText(d5), s9 = dateText(d9);
    const std::string today = dateText(QDate::currentDate());
    // The field whose picker was opened wins, and the other follows when the start would lie after
    // the end. With 1 and 5 March, picking 9 March as the start moves the end to 9 March too. The
    // rule also runs on Cancel: 9 and 1 March become 9 and 9 from the start field, 1 and 1 from
    // the end field.
    const Case cases[] = {
        {"start after the end moves the end", "popStartDate", s1, s5, d9, s9, s9},
        {"end before the start moves the start", "popEndDate", s5, s9, d1, s1, s1},
        {"start before the end moves nothing", "popStartDate", s5, s9, d1, s1, s9},
        {"cancel still applies the rule", "popStartDate", s9, s1, std::nullopt, s9, s9},
        {"cancel on the end field", "popEndDate", s9, s1, std::nullopt, s1, s1},
        {"an empty field gets today, also on cancel", "popEndDate", s1, "", std::nullopt, s1, today},
    };
    for (const Case& c : cases) {
        field(*w, "dtStart")->setText(QString::fromStdString(c.start));
        field(*w, "dtEnd")->setText(QString::fromStdString(c.end));
        // Queued before the click, because the click opens the picker and returns only when the
        // handler has answered.
        script.modalHandlers.push_back(pick(c.picked, c.picked ? mrOk : mrCancel));
        child<QToolButton>(*w, c.button)->click();
        EXPECT_EQ(field(*w, "dtStart")->text().toStdString(), c.startAfter) << c.what;
        EXPECT_EQ(field(*w, "dtEnd")->text().toStdString(), c.endAfter) << c.what;
    }
    // A field holding no date opens its picker at today.
    field(*w, "dtStart")->setText("no date");
    QDate seen;
    script.modalHandlers.push_back(pick(std::nullopt, mrCancel, &seen));
    child<QToolButton>(*w, "popStartDate")->click();
    EXPECT_EQ(seen, QDate::currentDate());
    // After OK the whole text is selected.
    script.modalHandlers.push_back(pick(d5, mrOk));
    child<QToolButton>(*w, "popStartDate")->click();
    EXPECT_EQ(field(*w, "dtStart")->selectedText().toStdString(), s5);
}

TEST_F(ModsWindowTest, FilesAccessedOpensTheWindow) {
    TfrmMain main;
    QString opened;
    // The handler notes which dialog was opened and answers Cancel at once, so the window never
    // waits for input.
    script.modalHandlers.push_back([&](QDialog& d) -> int {
        opened = d.objectName();
        return mrCancel;
    });
    child<QPushButton>(main, "btFiles")->click();
    EXPECT_EQ(opened, "frmMods");
}

// A plain TEST: the picker is driven directly and needs neither the drives nor the scripted
// service.
TEST(PickDate, SpinnersClampTheDayHomeIsTodayAndADoubleClickPicks) {
    TfrmPickDate p;
    struct Case {
        QDate from;
        bool month;
        TOvcSpinner::Button button;
        QDate to;
    };
    // When the target month is shorter, the day drops to its last one: 31 March 2024 goes back to
    // 29 February, in 2023 to 28 February. Stepping the year from 29 February 2024 lands on the
    // 28th either way.
    const Case cases[] = {
        {QDate(2024, 3, 31), true, TOvcSpinner::Button::Left, QDate(2024, 2, 29)},
        {QDate(2023, 3, 31), true, TOvcSpinner::Button::Left, QDate(2023, 2, 28)},
        {QDate(2024, 1, 31), true, TOvcSpinner::Button::Right, QDate(2024, 2, 29)},
        {QDate(2024, 2, 29), false, TOvcSpinner::Button::Up, QDate(2025, 2, 28)},
        {QDate(2024, 2, 29), false, TOvcSpinner::Button::Down, QDate(2023, 2, 28)},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so a day shortened by one step doesn't carry over into the next.
        p.SetDate(TfrmPickDate::valueOfDate(c.from));
        if (c.month) p.MonthSpinnerClick(c.button);
        else p.YearSpinnerClick(c.button);
        EXPECT_EQ(p.calendarDate(), c.to) << c.from.toString().toStdString();
    }
    // The spinners' own arrows say which way.
    auto* month = p.findChild<TOvcSpinner*>("MonthSpinner");
    ASSERT_TRUE(month);
    EXPECT_TRUE(month->horizontal());
    p.SetDate(TfrmPickDate::valueOfDate(QDate(2024, 3, 31)));
    const QList<QToolButton*> arrows = month->findChildren<QToolButton*>();
    // Only the left arrow is clicked, and the result must equal the first case above, which called
    // the handler directly.
    for (QToolButton* a : arrows)
        if (a->arrowType() == Qt::LeftArrow) a->click();
    EXPECT_EQ(p.calendarDate(), QDate(2024, 2, 29));

    // Zero and negative values count as no date, and the calendar falls back to today.
    for (double v : {0.0, -5.0}) {
        p.SetDate(v);
        EXPECT_EQ(p.calendarDate(), QDate::currentDate()) << v;
    }
    // Values count days from 30 December 1899, so 2 is 1 January 1900.
    EXPECT_EQ(TfrmPickDate::dateOfValue(2), QDate(1900, 1, 1));

    // A date far from today, so the jump made by Home can be told from no change.
    p.SetDate(TfrmPickDate::valueOfDate(QDate(2001, 5, 17)));
    p.show();
    // The calendar shows its days in an inner table view, which is where keys and clicks have to
    // arrive.
    auto* view = p.findChild<QTableView*>();
    ASSERT_TRUE(view);
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent home(t, Qt::Key_Home, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &home);
    }
    EXPECT_EQ(p.calendarDate(), QDate::currentDate());

    // A double click on a day of the month shown: closed with OK and that day.
    p.SetDate(TfrmPickDate::valueOfDate(QDate(2001, 5, 17)));
    p.FormShow();
    // A cell in the middle of the table belongs to the month shown, not to the days of
    // neighbouring months that fill up the first and last weeks.
    const QPoint at = view->visualRect(view->model()->index(3, 3)).center();
    // The full sequence of a double click as Qt delivers it. On a release the button is named as
    // the cause but is no longer among those held down, hence NoButton.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // Item views receive mouse events through their viewport, and the position is in its
        // coordinates.
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(p.result(), mrOk);
    // The picked value is still readable after the dialog has closed.
    const QDate picked = TfrmPickDate::dateOfValue(p.GetDate());
    EXPECT_EQ(picked.month(), 5);
    EXPECT_EQ(picked.year(), 2001);
    EXPECT_NE(picked, QDate(2001, 5, 17)) << "the day under the click, not the one before";
}
