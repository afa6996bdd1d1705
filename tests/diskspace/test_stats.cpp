// The statistics window through the scripted dialog service, the capture
// printer and made-up drive figures: Collect, Cancel and the close box during
// a collection, the disk-space, deletion, overhang and types pages, printing
// and sorting.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>
#include <map>
#include <optional>

#include "common/fixture.h"
#include "common/wholecontrols.h"
#include "diskspace/Main.h"
#include "diskspace/stats.h"
#include "diskspace/whichdrv.h"
#include "platform/dialogs.h"
#include "platform/diskinfo.h"
#include "platform/filecontrols.h"
#include "platform/gauge.h"
#include "platform/grid.h"
#include "platform/printer.h"
#include "platform/replacefile.h"
#include "platform/tabset.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace {

// Fixture for the tests of the statistics window. It lays out two small drives and a third with
// nothing behind it, and swaps in a scripted dialog service and a capture printer, so a test
// queues its answers first, clicks, and then reads what was asked or printed. Members are
// destroyed in reverse order, so each scoped object goes before the service it was given.
class StatsWindow : public ::testing::Test {
protected:
    TempTree t;
    // E points at a folder that is never created, which makes it the drive with no disk in it.
    ScopedDrives drives{{{'C', t.path("c")}, {'D', t.path("d")}, {'E', t.path("missing")}}};
    ScopedEnv config{"XDG_CONFIG_HOME", t.path("config")};
    ScriptedDialogService dlg;
    ScopedDialogService scopedDlg{dlg};
    plat::CapturePrinterService printer;
    plat::ScopedPrinterService scopedPrinter{printer};
    // The hook set in the constructor looks in this map at each call, so a test can change a
    // drive's figures between two steps, or before the window first shows.
    std::map<char, plat::DriveFigures> figures;

    // Drive C holds three files of 9,000 bytes in all: two .txt files, one of them in a subfolder,
    // and one .doc. The totals expected by the tests are worked out from these sizes.
    StatsWindow() {
        t.write("c/a.txt", std::string(3000, 'a'));
        t.write("c/sub/b.txt", std::string(1000, 'b'));
        t.write("c/c.doc", std::string(5000, 'c'));
        t.mkdir("d");
        t.mkdir("config");
        // The collection tests check that this is still the current directory afterwards, even
        // though the files of a subfolder were read.
        SetCurrentDir("C:\\");
        // The figures are total bytes, free bytes and cluster size, so C has 50,000 bytes in use
        // and D has 1,000.
        figures['C'] = {100'000, 50'000, 4096};
        figures['D'] = {100'000, 99'000, 4096};
        // A drive without an entry, such as E, gives no figures at all. The lambda holds this
        // fixture's address, so the destructor has to take the hook out again.
        plat::setDriveFiguresHook([this](char l) -> std::optional<plat::DriveFigures> {
            auto it = figures.find(l);
            if (it == figures.end()) return std::nullopt;
            return it->second;
        });
    }
    ~StatsWindow() override {
        plat::setDriveFiguresHook(nullptr);
        // Cleared here as well, so that a test which ends early cannot leave later tests with
        // failing writes.
        plat::setWriteFailureHook(nullptr);
    }

    // The drive dialog answers OK on the drive of `letter`.
    void chooseDrive(char letter) {
        // Queues the answer to one drive dialog. It has to be called before the click on btOK,
        // because the dialog opens and is answered inside that click; a second collection needs a
        // second call.
        dlg.modalHandlers.push_back([letter](QDialog& d) {
            auto* box = d.findChild<TDriveComboBox*>(QStringLiteral("cbDrive"));
            box->setDrive(letter);
            return static_cast<int>(mrOk);
        });
    }
    // Reads a label by its objectName. A missing label records a failure and gives an empty
    // string, so the test goes on but cannot pass, even where an empty text is expected.
    static QString text(QWidget& w, const char* name) {
        auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
        if (!l) ADD_FAILURE() << "no label " << name;
        return l ? l->text() : QString();
    }
    static QString edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(QString::fromLatin1(name))->text(); }
    static int gauge(QWidget& w, const char* name) { return w.findChild<TGauge*>(QString::fromLatin1(name))->Progress(); }
    // Gives the whole settings file, or an empty string when none has been written, so that tests
    // can compare it byte for byte.
    std::string ini() const { return t.exists("config/tarnwik.ini") ? t.read("config/tarnwik.ini") : std::string(); }
};

TEST_F(StatsWindow, CollectFillsThePages) {
    TfrmStatistics w;
    w.show();
    EXPECT_TRUE(w.pnlNotYet->isHidden());
    chooseDrive('C');
    // The click returns only when the collection has ended, so everything checked below is the
    // final state.
    w.btOK->click();
    const QString drive = w.FDrive.empty() ? QString() : QString::fromStdString(w.FDrive);
    ASSERT_TRUE(drive.startsWith(QStringLiteral("c: [")));
    ASSERT_EQ(dlg.messages().size(), 1);
    EXPECT_EQ(dlg.messages()[0], QStringLiteral("Drive \"") + drive +
                                     QStringLiteral("\" will be scanned.  The analysis may take some time.  You may quit "
                                                    "at any time by clicking CANCEL or pressing ESC."));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Statistics for drive ") + drive + QStringLiteral(" completed."));
    EXPECT_EQ(w.StatusBar1->text(), QStringLiteral("Finished - 3 files processed"));
    EXPECT_TRUE(w.FCollected);
    EXPECT_FALSE(w.FScanning);
    EXPECT_TRUE(w.btOK->isEnabled());
    EXPECT_TRUE(w.ProgressBar1->isHidden());
    // 9000 bytes of 50000 used.
    EXPECT_EQ(w.ProgressBar1->value(), 18);
    // All three files are below 16 K, so the first size band holds every file and its gauge stands
    // at 100.
    EXPECT_EQ(text(w, "lblSizeN1"), QStringLiteral("3"));
    EXPECT_EQ(text(w, "lblSize1"), QStringLiteral("9,000"));
    EXPECT_EQ(gauge(w, "gaFsN1"), 100);
    EXPECT_EQ(text(w, "lblWr1"), QStringLiteral("3"));
    EXPECT_EQ(text(w, "lblNArchive"), QStringLiteral("3"));
    EXPECT_EQ(text(w, "lblNumFiles"), QStringLiteral("Number of files scanned: 3"));
    // Even the drive's total of 100,000 bytes is below one megabyte, so the figure comes out as 0.
    EXPECT_EQ(text(w, "lblSize"), QStringLiteral("0 Mb"));
    EXPECT_EQ(text(w, "lblCluster"),
              QStringLiteral("Since drive c is partitioned into 4096 bytes per cluster, the smallest file of only 1 "
                             "byte will consume 4096 bytes.  The actual space that each file uses will be rounded up "
                             "to the next multiple of 4096 bytes."));
    // Slack at 4K: 1096 + 3096 + 3192.
    EXPECT_EQ(text(w, "lblOver1"), QStringLiteral("7,384"));
    EXPECT_FALSE(w.imArrow->isHidden());
    // The arrow is level with the row of the drive's own cluster size, 4096, compared by the
    // vertical centres of the two widgets.
    EXPECT_EQ(w.imArrow->geometry().center().y(), w.findChild<QLabel*>(QStringLiteral("lblCSize1"))->geometry().center().y());
    EXPECT_EQ(text(w, "lblLbl"), QStringLiteral("Actual space used  0 Mb"));
    // Types, sorted by extension.
    ASSERT_EQ(w.gridTypes->RowCount(), 3);
    // Cells takes the column first and then the row. Row 0 is the heading, so two extensions make
    // three rows, and the extensions are shown in capitals.
    EXPECT_EQ(w.gridTypes->Cells(0, 1), ".DOC");
    EXPECT_EQ(w.gridTypes->Cells(0, 2), ".TXT");
    EXPECT_EQ(w.gridTypes->Cells(2, 2), "2");
    EXPECT_EQ(w.gridTypes->Cells(3, 2), "1");
    EXPECT_EQ(w.gridTypes->Cells(5, 1), "1");
    EXPECT_EQ(GetCurrentDir(), "C:\\");
    // Pages 2 to 8 no longer show the panel.
    w.OvcNotebook1->setPageIndex(4);
    EXPECT_TRUE(w.pnlNotYet->isHidden());
}

TEST_F(StatsWindow, DriveDialogCancelledAndDriveNotReady) {
    TfrmStatistics w;
    w.show();
    const QString title = w.windowTitle();
    // Cancelling the drive dialog ends the attempt before any message, and the title stays as it
    // was.
    dlg.modalHandlers.push_back([](QDialog&) { return static_cast<int>(mrCancel); });
    w.btOK->click();
    EXPECT_TRUE(dlg.messages().isEmpty());
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_FALSE(w.FCollected);

    // A marker text: without it the label might have been empty all along, and the check below
    // that a failed attempt clears it would prove nothing.
    w.lblCluster->setText(QStringLiteral("earlier"));
    chooseDrive('E');
    w.btOK->click();
    // The single message is the one about the missing disk, so the drive is tested before the
    // notice that it will be scanned.
    ASSERT_EQ(dlg.messages().size(), 1);
    EXPECT_TRUE(dlg.messages()[0].startsWith(QStringLiteral("There is no disk in drive e: [")));
    EXPECT_FALSE(dlg.beeps().isEmpty());
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_TRUE(w.lblCluster->text().isEmpty());
    EXPECT_FALSE(w.FCollected);
    EXPECT_FALSE(w.pnlNotYet->isHidden());
}

TEST_F(StatsWindow, CancelMidCollection) {
    TfrmStatistics w;
    w.show();
    chooseDrive('C');
    bool once = false;
    // The hook runs inside the collection, while the click on btOK is still on the stack. Only the
    // first poll checks the buttons and cancels; later polls return at once.
    w.setPollHook([&] {
        if (once) return;
        once = true;
        EXPECT_FALSE(w.btOK->isEnabled());
        EXPECT_FALSE(w.btPrint->isEnabled());
        EXPECT_FALSE(w.ProgressBar1->isHidden());
        w.btCancel->click();
    });
    w.btOK->click();
    const QString drive = QString::fromStdString(w.FDrive);
    EXPECT_TRUE(w.StatusBar1->text().endsWith(QStringLiteral(" INCOMPLETE ... ABORTED")));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("File Statistics for drive ") + drive + QStringLiteral(" incomplete ... aborted."));
    // Cancel during a collection only stops it. The same button hides the window when nothing is
    // running, as CancelWhenIdleHidesAndShowingAgainKeepsEverything shows.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.btOK->isEnabled());
    EXPECT_TRUE(w.btPrint->isEnabled());
    EXPECT_FALSE(w.FScanning);
    // An aborted collection still counts as collected, with the figures gathered up to that point.
    EXPECT_TRUE(w.FCollected);
    EXPECT_TRUE(w.ProgressBar1->isHidden());
    // Fewer than the three files were counted, so the cancel took effect before the walk was over.
    EXPECT_LT(w.figures().FFileCount, 3);
    EXPECT_EQ(GetCurrentDir(), "C:\\");
}

TEST_F(StatsWindow, CloseBoxMidCollectionAbortsAndHides) {
    TfrmStatistics w;
    w.show();
    chooseDrive('C');
    w.setPollHook([&] {
        // Once the window is hidden, further polls must not close it again.
        if (w.isVisible()) {
            // The close is refused while the collection runs, yet it asks for an abort, and the
            // window is hidden by the time the click on btOK returns.
            EXPECT_FALSE(w.close());
        }
    });
    w.btOK->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" incomplete ... aborted.")));
    EXPECT_FALSE(w.FScanning);
}

TEST_F(StatsWindow, MainWindowClosedMidCollection) {
    TfrmStatistics w;
    w.show();
    chooseDrive('C');
    // Called at every poll, not just the first, so repeated calls during one collection have to be
    // harmless.
    w.setPollHook([&] { w.mainWindowClosed(); });
    w.btOK->click();
    EXPECT_TRUE(w.FAborted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.FScanning);
}

TEST_F(StatsWindow, CancelWhenIdleHidesAndShowingAgainKeepsEverything) {
    TfrmStatistics w;
    w.show();
    chooseDrive('C');
    w.btOK->click();
    const QString title = w.windowTitle();
    w.OvcNotebook1->setPageIndex(3);
    w.btCancel->click();
    EXPECT_FALSE(w.isVisible());
    // Showing the window again must not reset it: title, figures, chosen page and types grid are
    // those from before it was hidden.
    w.show();
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(text(w, "lblSize1"), QStringLiteral("9,000"));
    EXPECT_EQ(w.OvcNotebook1->pageIndex(), 3);
    EXPECT_EQ(w.gridTypes->RowCount(), 3);
}

TEST_F(StatsWindow, DiskSpacePage) {
    TfrmStatistics w;
    // Set before show, because the first page reads the drive as the window appears.
    figures['C'] = {1'000'000, 50'000, 4096};  // 5 % free
    w.show();
    EXPECT_EQ(text(w, "lblFree"), QStringLiteral("50,000"));
    EXPECT_EQ(text(w, "lblPct"), QStringLiteral("bytes (5 %) "));
    EXPECT_EQ(text(w, "lblPct2"), QStringLiteral("bytes (95 %) "));
    EXPECT_EQ(text(w, "lblUsed"), QStringLiteral("950,000"));
    EXPECT_EQ(text(w, "lblFreeC"), QStringLiteral("Free Space on Drive c: "));
    EXPECT_EQ(text(w, "Label26"), QStringLiteral("Used Space on Drive c: "));
    EXPECT_EQ(gauge(w, "Gauge1"), 95);
    EXPECT_EQ(w.FUsedBytes, 950'000);
    // 5 % free is shown in red and 6 % in black, so the two sets of figures sit on either side of
    // the limit.
    EXPECT_TRUE(w.lblFree->styleSheet().contains(QStringLiteral("red")));
    EXPECT_TRUE(w.lblPct->styleSheet().contains(QStringLiteral("red")));
    figures['C'] = {1'000'000, 60'000, 4096};  // 6 %
    w.doDiskSize();
    EXPECT_TRUE(w.lblFree->styleSheet().contains(QStringLiteral("black")));
    EXPECT_EQ(text(w, "lblPct"), QStringLiteral("bytes (6 %) "));
    // A total of 0: the page keeps what it showed.
    figures['C'] = {0, 0, 4096};
    // With a total of 0 there is no percentage to work out, so the used bytes also stay at
    // 1,000,000 - 60,000 = 940,000.
    w.doDiskSize();
    EXPECT_EQ(text(w, "lblPct"), QStringLiteral("bytes (6 %) "));
    EXPECT_EQ(w.FUsedBytes, 940'000);
    // Another drive chosen in the box.
    w.cbDrive->setDrive('D');
    // The test calls the box's click handler itself after setting the drive.
    w.cbDriveClick();
    EXPECT_TRUE(text(w, "lblDriveName").startsWith(QStringLiteral("Disk drive: d: [")));
    EXPECT_EQ(text(w, "lblFree"), QStringLiteral("99,000"));
}

TEST_F(StatsWindow, ArrowOnlyForKnownClusterSizes) {
    TfrmStatistics w;
    w.show();
    // The three collections go from an unknown cluster size to a known one and back, so the arrow
    // is seen both appearing and disappearing.
    figures['C'].clusterSize = 2048;
    chooseDrive('C');
    w.btOK->click();
    EXPECT_TRUE(w.imArrow->isHidden());
    EXPECT_EQ(text(w, "lblLbl"), QStringLiteral("Actual space used:"));
    figures['C'].clusterSize = 4096;
    chooseDrive('C');
    w.btOK->click();
    EXPECT_FALSE(w.imArrow->isHidden());
    EXPECT_EQ(text(w, "lblLbl"), QStringLiteral("Actual space used  0 Mb"));
    figures['C'].clusterSize = 2048;
    chooseDrive('C');
    w.btOK->click();
    EXPECT_TRUE(w.imArrow->isHidden());
    // The arrow goes, but the label keeps the text of the collection before: an unknown cluster
    // size does not rewrite it.
    EXPECT_EQ(text(w, "lblLbl"), QStringLiteral("Actual space used  0 Mb"));
}

TEST_F(StatsWindow, ThePageZeroDriveChangedMidCollectionLeavesTheBarsBase) {
    TfrmStatistics w;
    w.show();
    chooseDrive('C');
    // The first page is switched to D while C is being collected, which changes FUsedBytes under
    // the running collection.
    w.setPollHook([&] {
        w.cbDrive->setDrive('D');
        w.cbDriveClick();
    });
    w.btOK->click();
    // D's used space, 100,000 - 99,000. The bar must keep the 50,000 bytes of C as its base: 9,000
    // of them is 18 %, while against 1,000 it would run far past 100.
    EXPECT_EQ(w.FUsedBytes, 1000);
    EXPECT_EQ(w.ProgressBar1->value(), 18);
}

TEST_F(StatsWindow, DeletedPage) {
    TfrmStatistics w;
    w.show();
    w.OvcNotebook1->setPageIndex(1);
    // No settings file exists yet, so there is nothing to show.
    for (const char* e : {"edNdelete", "edSzDelete", "edNWaste", "edSzWaste"}) EXPECT_EQ(edit(w, e), QStringLiteral("n/a"));
    EXPECT_TRUE(text(w, "lblSince1").isEmpty());

    t.write("config/tarnwik.ini", "[Tarnwick]\nNdelete=0\nSizeDelete=500\nNWaste=2\nSizeWaste=1234567\nDelDate=45000\n");
    // The file changed while the page was in front. Leaving the page and coming back makes it read
    // the file again.
    w.OvcNotebook1->setPageIndex(0);
    w.OvcNotebook1->setPageIndex(1);
    EXPECT_EQ(edit(w, "edNdelete"), QStringLiteral("n/a"));
    // The stored size is 500, but with a count of 0 the size is not shown either.
    EXPECT_EQ(edit(w, "edSzDelete"), QStringLiteral("n/a"));
    EXPECT_EQ(edit(w, "edNWaste"), QStringLiteral("2 files"));
    EXPECT_EQ(edit(w, "edSzWaste"), QStringLiteral("1,234,567 bytes"));
    // DelDate counts days from 30 December 1899, which makes 45000 the 15th of March 2023.
    EXPECT_EQ(text(w, "lblSince1"), QStringLiteral("Since 3/15/2023"));
}

TEST_F(StatsWindow, ResetTheTotals) {
    TfrmStatistics w;
    w.show();
    const std::string stored = "[Tarnwick]\nNdelete=4\nSizeDelete=500\nNWaste=2\nSizeWaste=10\nDelDate=45000\n";
    // Written before the page is opened, since the page takes its figures from the file at that
    // moment.
    t.write("config/tarnwik.ini", stored);
    w.OvcNotebook1->setPageIndex(1);
    // No: nothing changes.
    dlg.messageAnswers.push_back(mrNo);
    w.Button1->click();
    EXPECT_EQ(dlg.calls.back().text, QStringLiteral("Reset cumulative totals?"));
    EXPECT_EQ(dlg.calls.back().type, MsgDlgType::Information);
    EXPECT_EQ(ini(), stored);
    EXPECT_EQ(edit(w, "edNdelete"), QStringLiteral("4 files"));
    // A write that fails: its error, file and page as they were.
    plat::setWriteFailureHook([](std::string_view) { return ENOSPC; });
    dlg.messageAnswers.push_back(mrYes);
    w.Button1->click();
    plat::setWriteFailureHook(nullptr);
    EXPECT_EQ(dlg.calls.back().type, MsgDlgType::Error);
    EXPECT_EQ(ini(), stored);
    EXPECT_EQ(edit(w, "edNdelete"), QStringLiteral("4 files"));
    EXPECT_EQ(text(w, "lblSince1"), QStringLiteral("Since 3/15/2023"));
    // Yes: all five -1.
    dlg.messageAnswers.push_back(mrYes);
    w.Button1->click();
    // The whole file is compared, so the reset must write these five keys and no others. The page
    // shows -1 as n/a, and as no date at all.
    EXPECT_EQ(ini(), "[Tarnwick]\nNdelete=-1\nSizeDelete=-1\nNWaste=-1\nSizeWaste=-1\nDelDate=-1\n");
    for (const char* e : {"edNdelete", "edSzDelete", "edNWaste", "edSzWaste"}) EXPECT_EQ(edit(w, e), QStringLiteral("n/a"));
    EXPECT_TRUE(text(w, "lblSince1").isEmpty());
}

TEST_F(StatsWindow, PrintingPages) {
    TfrmStatistics w;
    w.show();
    // Types before any collection: the report of the header and one empty row.
    w.OvcNotebook1->setPageIndex(2);
    // One queued answer accepts one print dialog.
    dlg.printAnswers.push_back(PrintTarget{});
    w.btPrint->click();
    ASSERT_EQ(printer.reports.size(), 1u);
    EXPECT_EQ(printer.reports[0].title, "File types for drive ");
    ASSERT_EQ(printer.reports[0].lines.size(), 6u);
    EXPECT_EQ(printer.reports[0].lines[0], "File types for drive ");
    EXPECT_EQ(printer.reports[0].lines[4].rfind("Extension", 0), 0u);
    EXPECT_EQ(printer.reports[0].lines[5].find_first_not_of(' '), std::string::npos);
    // Another page: one image of the window.
    w.OvcNotebook1->setPageIndex(3);
    dlg.printAnswers.push_back(PrintTarget{});
    w.btPrint->click();
    ASSERT_EQ(printer.images.size(), 1u);
    const QImage& image = printer.images[0].image;
    // The image is measured in device pixels, so it is divided by its pixel ratio before it is
    // compared with the window's size.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), w.size());
    // Cancelled print dialog: nothing.
    w.btPrint->click();
    EXPECT_EQ(printer.images.size(), 1u);
    // A failing printer shows its message.
    printer.failOpen = true;
    // The dialog has to be accepted again, because the printer is only opened after that.
    dlg.printAnswers.push_back(PrintTarget{});
    w.btPrint->click();
    EXPECT_EQ(dlg.calls.back().type, MsgDlgType::Error);
    EXPECT_EQ(dlg.calls.back().text, QStringLiteral("Printer failure on opening."));
}

TEST_F(StatsWindow, SortingTheTypes) {
    TfrmStatistics w;
    w.show();
    // One type: the sort does nothing, not even to the check marks.
    t.write("c/c.doc", "");
    // With c.doc gone only the .txt files are left, which gives a heading and one row.
    std::remove(t.path("c/c.doc").c_str());
    chooseDrive('C');
    w.btOK->click();
    ASSERT_EQ(w.gridTypes->RowCount(), 2);
    w.SortbySize->trigger();
    EXPECT_TRUE(w.SortbyExtension->isChecked());
    EXPECT_FALSE(w.SortbySize->isChecked());

    t.write("c/big.zip", std::string(20000, 'z'));
    chooseDrive('C');
    w.btOK->click();
    ASSERT_EQ(w.gridTypes->RowCount(), 3);
    EXPECT_EQ(w.gridTypes->Cells(0, 1), ".TXT");
    w.SortbySize->trigger();
    // Sorting by size puts the largest first: 20,000 bytes of .ZIP come before the 4,000 of .TXT,
    // the reverse of the order by extension.
    EXPECT_EQ(w.gridTypes->Cells(0, 1), ".ZIP");
    EXPECT_TRUE(w.SortbySize->isChecked());
    EXPECT_FALSE(w.SortbyExtension->isChecked());
    // The pop-up at the button's top-left on the screen, 70 pixels higher.
    w.btSortClick();
    EXPECT_TRUE(w.PopupMenu1->isVisible());
    EXPECT_EQ(w.PopupMenu1->pos().x(), w.btSort->mapToGlobal(QPoint(0, 0)).x());
    w.PopupMenu1->hide();
}

TEST_F(StatsWindow, TheMainWindowsButtonShowsIt) {
    TfrmStatistics w;
    // The opener finds its window through this global pointer. It is set back to null at the end,
    // because the window lives only as long as the test.
    frmStatistics = &w;
    GetToolOpener(ToolWindow::Statistics)(nullptr);
    EXPECT_TRUE(w.isVisible());
    // A second call leaves the window showing: the opener does not toggle it.
    GetToolOpener(ToolWindow::Statistics)(nullptr);
    EXPECT_TRUE(w.isVisible());
    frmStatistics = nullptr;
}

TEST_F(StatsWindow, TheDriveDialog) {
    TfrmWhichDrive d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Which drive?"));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("Collect statistics for which drive?"));
    EXPECT_EQ(d.cbDrive->drive(), 'C');
    // All three drives are listed, E too, although it has no disk; that is only found out when the
    // collection is started.
    EXPECT_EQ(d.cbDrive->count(), 3);
    EXPECT_EQ(d.cbDrive->toolTip(), QStringLiteral("The drive selected for statistics"));
}

}  // namespace

// The Overhang explanation's paragraphs are wrapped by its box, so no line
// is broken twice; it and every control of every page show whole.
TEST_F(StatsWindow, EveryPageShowsWholeAndTheExplanationWrapsInItsBox) {
    TfrmStatistics w;
    w.show();
    auto* memo = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    // Line breaks in the plain text are the ones stored in it, not those made by wrapping, so a
    // paragraph broken by hand would show up as extra entries.
    const QStringList paragraphs = memo->toPlainText().split(QLatin1Char('\n'));
    const QStringList expected = {
        "This page is an illustration of the amount of disk space wasted due to 'cluster overhang.'  This is the "
        "smallest amount of space a file will actually use.   The arrow points to your actual cluster size, the other "
        "numbers are hypothetical.",
        "",
        "Due to the design of both Windows 95 and DOS the hard disk is divided into clusters.  Files are stored in "
        "clusters. A file of one byte will take an entire cluster and a file that's one byte larger than a cluster will "
        "take two clusters.  The larger the partition, the more overhang or waste is involved.",
        "",
        "Solutions are to either repartition your hard disk or use disk compression.",
    };
    EXPECT_EQ(paragraphs, expected);
    for (int page = 0; page < w.OvcNotebook1->count(); ++page) {
        SCOPED_TRACE(page);
        w.OvcNotebook1->setPageIndex(page);
        // Lets the layout of the page just chosen take effect before its controls are measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(ControlsNotWhole(w), std::vector<std::string>{});
    }
    // The types' bytes show the total of 16 TiB whole.
    TStringGrid& types = *w.gridTypes;
    types.setCells(4, 1, "17,592,186,044,416");
    // QTableView makes sizeHintForColumn protected, while QAbstractItemView has it public; the
    // call through the base class still reaches the override.
    EXPECT_GE(types.ColWidths(4), static_cast<QAbstractItemView&>(types).sizeHintForColumn(4));
    w.OvcNotebook1->setPageIndex(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // A maximum of 0 means there is nothing to scroll sideways.
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0) << "no line wider than the box";
}

TEST_F(StatsWindow, FoldersPassedOverAreCountedInTheStatus) {
    t.write("c/locked/x.txt", "x");
    // The hook is given the folder's path on the host, not its C: path, and returning true makes
    // entering that folder fail.
    plat::setEnterFailureHook([this](std::string_view host) { return host == t.path("c/locked"); });
    TfrmStatistics w;
    w.show();
    chooseDrive('C');
    w.btOK->click();
    // The fixture's destructor does not clear this hook, and it holds the fixture's address, so
    // the test removes it itself.
    plat::setEnterFailureHook(nullptr);
    // x.txt is not among the processed files, so the count stays at three and the folder is
    // reported separately.
    EXPECT_EQ(w.StatusBar1->text().toStdString(), "Finished - 3 files processed (1 folder passed over)");
}
