// The file viewer window through the scripted dialog service and the
// capturing printer.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixture.h"
#include "common/wholecontrols.h"
#include "diskspace/Filview1.h"
#include "diskspace/Filview3.h"
#include "diskspace/strings.h"
#include "diskspace/viewopen.h"
#include "platform/header.h"
#include "platform/printer.h"
#include "platform/winpath.h"

namespace {

// The window with its drag and drop handlers at hand (Qt hands them events
// only during a real drag).
struct DropView : TfrmView {
    using TfrmView::TfrmView;
    using TfrmView::dragEnterEvent;
    using TfrmView::dropEvent;
};

// Blocks small enough that a file of a few hundred KiB is not counted at once.
const plat::FileViewTuning kSmallSteps{4096, 65536, 8192, 1, 8192, 4096};

class ViewWindowTest : public ::testing::Test {
protected:
    // The members are constructed before SetUp runs, so the drive mapping is in place when the
    // current directory is set. Bare names such as "a.txt" then resolve in the temporary tree.
    void SetUp() override {
        FindDlg = new TFindDlg;
        ASSERT_TRUE(SetCurrentDir("C:\\"));
    }
    // Windows made in a test body are locals and are gone by the time this runs, so FindDlg
    // outlives the windows that use it. Resetting the pointer keeps a stale one from reaching the
    // next test.
    void TearDown() override {
        delete FindDlg;
        FindDlg = nullptr;
    }

    // FileToView has to be set before show(), because showing the window is what loads the file:
    // callers read the caption and the status sections straight after this returns. A tuning of
    // kSmallSteps leaves the line count of a larger file open at that point.
    std::unique_ptr<TfrmView> open(const std::string& name, plat::FileViewTuning t = {}) {
        auto w = std::make_unique<TfrmView>(nullptr, t);
        w->FileToView = name;
        w->show();
        return w;
    }
    // An ASSERT cannot be used here because the function returns a value. A missing name is
    // therefore reported and null returned, and callers that dereference the result at once rely
    // on the name being right.
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        if (!c) ADD_FAILURE() << "no control " << name;
        return c;
    }
    static QAction* item(QWidget& w, const char* name) { return child<QAction>(w, name); }
    // Gives the text as drawn, padding included, so comparisons either spell out the trailing
    // blanks or trim them first.
    static QString section(QWidget& w, int i) { return child<THeader>(w, "Header1")->section(i); }
    // sendEvent delivers synchronously: when this returns, whatever the key started has finished,
    // including a count to the end of the file.
    static void key(QWidget& w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&w, &press);
    }
    // The window's shortcut for an item, as its key would fire it.
    static void shortcut(QWidget& w, const char* itemName, const QKeySequence& key) {
        // The window names a shortcut after its menu item plus "Key", as in "FindNext1Key".
        // Invoking the activated signal runs the connected handlers before the call returns and
        // needs no keyboard focus. The ASSERT above it ends this helper, not the calling test.
        auto* sc = w.findChild<QShortcut*>(QString::fromLatin1(itemName) + QStringLiteral("Key"));
        ASSERT_TRUE(sc) << itemName;
        EXPECT_EQ(sc->key(), key);
        QMetaObject::invokeMethod(sc, "activated");
    }
    // The menu states as the three drop-down handlers leave them.
    static std::vector<bool> states(TfrmView& w) {
        // The enabled states are refreshed by these handlers and can be out of date until they
        // run, so they are called before anything is read. The result follows the order of the
        // names below: a text file with nothing selected and no search text gives true, false,
        // true, true, false, true, the two false ones being Copy1 and FindNext1.
        w.File1Click();
        w.Clipboard1Click();
        w.Search1Click();
        std::vector<bool> out;
        for (const char* n : {"Print1", "Copy1", "SelectAll1", "Find1", "FindNext1", "GotoLine1"}) out.push_back(item(w, n)->isEnabled());
        return out;
    }
    std::string numberedLines(int n) {
        std::string s;
        // Line i takes 13 bytes plus its digits, so 20000 lines come to 348,894 bytes and 100
        // lines to 1,492. Tests pick n to land above a limit or beyond what is counted on opening.
        for (int i = 1; i <= n; ++i) s += "line number " + std::to_string(i) + "\n";
        return s;
    }
    void find(const QString& text, bool backward, bool matchCase, bool global) {
        // This queues the answers for the next modal dialog, so it must come before Find1Click.
        // The arguments are captured by value since the handler runs after find() has returned,
        // and the cast holds only while the next dialog really is the find dialog.
        script.modalHandlers.push_back([=](QDialog& d) {
            auto& f = static_cast<TFindDlg&>(d);
            f.Edit1->setText(text);
            f.RadioButton2->setChecked(backward);
            f.RadioButton1->setChecked(!backward);
            f.CheckBox1->setChecked(matchCase);
            f.CheckBox2->setChecked(global);
            return static_cast<int>(mrOk);
        });
    }

    // The declaration order matters: drives reads tree.root(), and the two scope objects refer to
    // the services declared just before them. Destruction runs in reverse, so the scopes end while
    // their services still exist and the mapping ends before the tree goes.
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}, {'D', "/dev"}}};
    ScriptedDialogService script;
    ScopedDialogService useScript{script};
    plat::CapturePrinterService printer;
    plat::ScopedPrinterService usePrinter{printer};
};

}  // namespace

TEST_F(ViewWindowTest, ControlsAndStartStates) {
    tree.write("a.txt", "hello\n");
    auto w = open("a.txt");
    EXPECT_EQ(w->windowTitle(), "View File : a.txt");
    struct Item {
        const char* name;
        const char* caption;
        QKeySequence key;
    };
    for (const Item& i : {Item{"Open1", "&Open...", {}}, Item{"Print1", "&Print...", {}}, Item{"PrintSetup1", "P&rint setup...", {}},
                          Item{"Exit1", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4)},
                          Item{"Copy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_Insert)}, Item{"SelectAll1", "&Select all", {}},
                          Item{"Find1", "&Find...", {}}, Item{"FindNext1", "Find &next", QKeySequence(Qt::Key_F3)},
                          Item{"GotoLine1", "&Go to line...", QKeySequence(Qt::Key_F4)},
                          Item{"HexMode1", "&Hex Mode", QKeySequence(Qt::Key_F8)}, Item{"TabExpansion1", "&Tab expansion", {}},
                          Item{"TabSize1", "Tab si&ze...", {}}, Item{"Font1", "&Font...", {}}}) {
        QAction* a = item(*w, i.name);
        ASSERT_TRUE(a) << i.name;
        EXPECT_EQ(a->text(), i.caption);
        EXPECT_EQ(a->shortcut(), i.key) << i.name;
    }
    EXPECT_FALSE(item(*w, "HexMode1")->isChecked());
    EXPECT_TRUE(item(*w, "TabExpansion1")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(*w, "rbAscii")->isChecked());
    EXPECT_EQ(child<QPushButton>(*w, "btStrings")->toolTip(), "Peek inside file for ASCII strings");
    // The buttons from the right edge, 5 pixels apart.
    const char* row[] = {"btClose", "btStrings", "BitBtn1", "btPrint", "btFont"};
    // QRect::right() is x + width - 1, hence the + 1 to get the real edge. The Close button ends
    // 15 pixels short of the window's width.
    EXPECT_EQ(child<QPushButton>(*w, "btClose")->geometry().right() + 1, w->width() - 15);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(child<QPushButton>(*w, row[i])->geometry().right() + 1 + 5, child<QPushButton>(*w, row[i - 1])->x()) << row[i];
    // A file of one line: everything but Copy.
    EXPECT_EQ(states(*w), (std::vector<bool>{true, false, true, true, false, true}));
    // Position and top line are 1-based and padded with blanks. "hello\n" is 6 bytes and one line:
    // the final line end does not begin a second one.
    EXPECT_EQ(section(*w, 0), "1:1     ");
    EXPECT_EQ(section(*w, 1), "Total: 1");
    EXPECT_EQ(section(*w, 2), "Top: 1    ");
    EXPECT_EQ(section(*w, 3), "Bytes: 6");
    EXPECT_EQ(section(*w, 4), "");
    // Every control whole at the first size and larger.
    const QSize first = w->size();
    for (const QSize at : {first, first + QSize(400, 300)}) {
        w->resize(at);
        // Pending layout requests are delivered here; otherwise the controls could be measured at
        // the geometry they had before the resize.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(ControlsNotWhole(*w), std::vector<std::string>{}) << at.width();
    }
}

TEST_F(ViewWindowTest, EmptyFile) {
    tree.write("empty.txt");
    auto w = open("empty.txt");
    // With a search text present, Find next can be off only because of the empty file, not for
    // want of something to search.
    FindDlg->Edit1->setText("x");
    EXPECT_EQ(states(*w), (std::vector<bool>(6, false)));
    EXPECT_EQ(section(*w, 1), "Total: 0");
    EXPECT_EQ(section(*w, 3), "Bytes: 0");
}

TEST_F(ViewWindowTest, BeforeCounting) {
    tree.write("big.txt", numberedLines(20000));
    auto w = open("big.txt", kSmallSteps);
    // At these small steps the 348,894 bytes are not counted on opening, so the total shows as "?"
    // and the go-to prompt falls back to 2147483647, the largest 32-bit signed number, as its
    // upper bound.
    EXPECT_EQ(section(*w, 1), "Total: ?");
    EXPECT_EQ(states(*w), (std::vector<bool>{true, false, true, true, false, true}));
    w->GotoLine1Click();
    EXPECT_EQ(script.calls.back().text, "Enter line number (1 to 2147483647)");
    EXPECT_EQ(script.calls.back().title, "Go to line number");
    // Ctrl+End counts to the end.
    key(*w->viewer(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(section(*w, 1), "Total: 20,000");
    // "line number 20000" has 17 characters, so the caret behind the last one is in column 18. The
    // text fills the eight characters that "1:1" is padded to.
    EXPECT_EQ(section(*w, 0), "20000:18");
    w->GotoLine1Click();
    EXPECT_EQ(script.calls.back().text, "Enter line number (1 to 20000)");
}

TEST_F(ViewWindowTest, GoToLine) {
    tree.write("big.txt", numberedLines(20000));
    struct Case {
        std::optional<QString> answer;
        std::int64_t line;  // 1-based caret line after; 0: unchanged
    };
    for (const Case& c : {Case{QStringLiteral("abc"), 0}, Case{std::nullopt, 0}, Case{QStringLiteral("0"), 1}, Case{QStringLiteral("-3"), 1},
                          Case{QStringLiteral("5"), 5}, Case{QStringLiteral(" 12345"), 12345}, Case{QStringLiteral("99999999999"), 20000}}) {
        // A new window per case means each answer meets a file whose lines are not yet counted, so
        // the last case also shows that the jump finds the true end by itself.
        auto w = open("big.txt", kSmallSteps);
        w->viewer()->setCaretPos(2, 3);
        script.inputAnswers.push_back(c.answer);
        w->GotoLine1Click();
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("(cancelled)")).toStdString());
        if (c.line == 0) {
            EXPECT_EQ(w->viewer()->caretLine(), 2);
            EXPECT_EQ(w->viewer()->caretCol(), 3);
        } else {
            EXPECT_EQ(w->viewer()->caretLine(), c.line - 1);
            EXPECT_EQ(w->viewer()->caretCol(), 0);
            EXPECT_EQ(section(*w, 0).trimmed(), QStringLiteral("%1:1").arg(c.line));
        }
    }
}

TEST_F(ViewWindowTest, FindGlobalBackwardAndNext) {
    tree.write("t.txt", "alpha\nbeta Alpha\ngamma alpha\n");
    auto w = open("t.txt");
    TOvcFileViewer& v = *w->viewer();
    v.setCaretPos(1, 0);
    // Global: from the top, though the caret stands below the first match.
    find("alpha", false, true, true);
    w->Find1Click();
    EXPECT_EQ(v.selStart(), (TOvcFileViewer::Pos{0, 0}));
    EXPECT_EQ(v.caretLine(), 0);
    EXPECT_TRUE(item(*w, "FindNext1")->isEnabled());
    // Next: from the caret, never global.
    w->FindNext1Click();
    // The search still matches case, so "Alpha" at {1, 5} is passed over and the match in the
    // third line is taken.
    EXPECT_EQ(v.selStart(), (TOvcFileViewer::Pos{2, 6}));
    w->FindNext1Click();
    // Nothing follows the match in the last line. The search reports that instead of wrapping
    // round to the one at {0, 0}.
    EXPECT_EQ(script.messages().back(), "Search string 'alpha' not found");
    EXPECT_EQ(script.calls.back().type, MsgDlgType::Information);
    // Backward and global: from the end; ignoring case.
    find("ALPHA", true, false, true);
    w->Find1Click();
    EXPECT_EQ(v.selStart(), (TOvcFileViewer::Pos{2, 6}));
    // After a backward match the caret stands at its start, which lets the next step go on to the
    // match before it: {2, 6}, then {1, 5}, then {0, 0}.
    EXPECT_EQ(v.caretCol(), 6);
    w->FindNext1Click();
    EXPECT_EQ(v.selStart(), (TOvcFileViewer::Pos{1, 5}));
    // F3 goes on too.
    shortcut(*w, "FindNext1", QKeySequence(Qt::Key_F3));
    EXPECT_EQ(v.selStart(), (TOvcFileViewer::Pos{0, 0}));
}

TEST_F(ViewWindowTest, CancelledFindLeavesTheStates) {
    tree.write("t.txt", "text\n");
    auto w = open("t.txt");
    EXPECT_FALSE(item(*w, "FindNext1")->isEnabled());
    script.modalHandlers.push_back([](QDialog& d) {
        // The dialog object is shared and keeps what was typed even when cancelled. The menu item
        // is not refreshed by the cancelled search, so it still reads as disabled below although
        // there is a text to look for.
        static_cast<TFindDlg&>(d).Edit1->setText("typed");
        return static_cast<int>(mrCancel);
    });
    w->Find1Click();
    EXPECT_FALSE(item(*w, "FindNext1")->isEnabled());
    EXPECT_TRUE(script.messages().isEmpty());
    // F3 runs the state handler first: the text is there now, so it searches.
    shortcut(*w, "FindNext1", QKeySequence(Qt::Key_F3));
    EXPECT_EQ(script.messages(), QStringList{"Search string 'typed' not found"});
    // F4 likewise with an empty file: Go to stays shut.
    tree.write("empty.txt");
    auto e = open("empty.txt");
    // The recorded calls add up over the whole test, so the number of prompts before and after the
    // key is compared; equal counts mean no line number was asked for.
    const auto inputs = std::count_if(script.calls.begin(), script.calls.end(), [](const auto& c) { return c.kind == "input"; });
    shortcut(*e, "GotoLine1", QKeySequence(Qt::Key_F4));
    EXPECT_EQ(std::count_if(script.calls.begin(), script.calls.end(), [](const auto& c) { return c.kind == "input"; }), inputs);
}

TEST_F(ViewWindowTest, TabSize) {
    tree.write("t.txt", "\tx\n");
    auto w = open("t.txt");
    struct Case {
        const char* answer;
        int size;
    };
    // One window serves all cases, so each starts from the size the last one left. The size is
    // held in a byte: 300 becomes 300 - 256 = 44, and then 0 and "abc" are turned down and leave
    // 44 standing. A leading $ marks a hexadecimal number, so "$10" is 16.
    for (const Case c : {Case{"300", 44}, Case{"0", 44}, Case{"abc", 44}, Case{"3", 3}, Case{"$10", 16}}) {
        script.inputAnswers.push_back(QString::fromLatin1(c.answer));
        w->TabSize1Click();
        EXPECT_EQ(w->viewer()->TabSize(), c.size) << c.answer;
    }
    EXPECT_EQ(script.calls.back().title, "Tab Size");
    EXPECT_EQ(script.calls.back().text, "Enter tab size");
}

TEST_F(ViewWindowTest, FontAndPrinterSetUp) {
    tree.write("t.txt", "text\n");
    auto w = open("t.txt");
    // The system's fixed-pitch font in 9 points.
    const QFont start = w->viewer()->FixedFont();
    EXPECT_EQ(start.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(start.pointSize(), 9);
    // Cancelled: nothing changes; the dialog offers fixed-pitch fonts only, from the system's.
    w->Font1Click();
    EXPECT_EQ(script.calls.back().kind, "font");
    // For a font call the scripted service records the fixed-pitch restriction in buttons, 1
    // meaning it was asked for. No answer is queued at this point, which counts as a cancelled
    // dialog.
    EXPECT_EQ(script.calls.back().buttons, 1);
    EXPECT_EQ(w->viewer()->FixedFont(), start);
    QFont chosen(start);
    chosen.setPointSize(14);
    script.fontAnswers.push_back(chosen);
    child<QPushButton>(*w, "btFont")->click();
    EXPECT_EQ(w->viewer()->FixedFont(), chosen);
    // The dialog keeps the font last chosen.
    w->Font1Click();
    EXPECT_EQ(script.calls.back().text, chosen.family());

    PrintTarget setUp;
    setUp.printerName = QStringLiteral("office");
    script.printSetupAnswers.push_back(setUp);
    // This button opens the printer setup, not the print dialog, as the kind of the recorded call
    // shows.
    child<QPushButton>(*w, "btPrint")->click();
    EXPECT_EQ(script.calls.back().kind, "printsetup");
    EXPECT_EQ(plat::currentPrintTarget().printerName, "office");
    // The print target is kept outside the fixture, so it is put back to the default here;
    // otherwise later tests would find the printer "office" chosen.
    plat::setCurrentPrintTarget({});
}

TEST_F(ViewWindowTest, PrintSelectionKeepsItsColumns) {
    tree.write("t.txt", "first line\nab\tcdefgh ij\nthird\n");
    struct Case {
        const char* name;
        bool expand;
        std::int64_t line, col;
        int chars;  // selected to the right
        std::vector<std::string> printed;
    };
    // The printout keeps text in the column it has with tabs expanded to 8, whatever the viewer
    // shows. With tabs not expanded, "c" is at column 3 on screen but still prints after 8 blanks.
    // In the last case four presses take "line", one the line end and three "a", "b" and the tab,
    // which prints as six blanks up to column 8.
    const Case cases[] = {
        {"from the fifth character", true, 0, 4, 4, {"    t li"}},
        {"after an expanded tab", true, 1, 8, 5, {"        cdefg"}},
        {"after a tab not expanded", false, 1, 3, 5, {"        cdefg"}},
        {"from a tab not expanded", false, 1, 2, 2, {"        c"}},
        {"over two lines", true, 0, 6, 8, {"      line", "ab      "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports pile up in the fixture's printer, so they are cleared for reports[0] to be the
        // job of this case.
        printer.reports.clear();
        auto w = open("t.txt");
        w->viewer()->setExpandTabs(c.expand);
        w->viewer()->setCaretPos(c.line, c.col);
        for (int i = 0; i < c.chars; ++i) key(*w->viewer(), Qt::Key_Right, Qt::ShiftModifier);
        PrintTarget choice;
        choice.range = PrintRange::Selection;
        script.printAnswers.push_back(choice);
        w->Print1Click();
        EXPECT_EQ(script.calls.back().kind, "print");
        // For a print call buttons tells whether the selection was offered as a range: 1 here, 0
        // when nothing is selected.
        EXPECT_EQ(script.calls.back().buttons, 1);  // the selection was offered
        ASSERT_EQ(printer.reports.size(), 1u);
        EXPECT_EQ(printer.reports[0].lines, c.printed);
        EXPECT_TRUE(printer.reports[0].closed);
        ASSERT_TRUE(printer.reports[0].options.font);
        EXPECT_EQ(*printer.reports[0].options.font, w->viewer()->FixedFont());
    }
}

TEST_F(ViewWindowTest, PrintAllCountsFirst) {
    tree.write("big.txt", numberedLines(30000));
    auto w = open("big.txt", kSmallSteps);
    // This is a precondition of the test: if the lines were already counted, the total checked at
    // the end would say nothing about printing having done it.
    ASSERT_FALSE(w->viewer()->lineCountKnown());
    script.printAnswers.push_back(PrintTarget{});
    w->Print1Click();
    EXPECT_EQ(script.calls.back().buttons, 0);  // nothing selected: no selection offered
    ASSERT_EQ(printer.reports.size(), 1u);
    ASSERT_EQ(printer.reports[0].lines.size(), 30000u);
    EXPECT_EQ(printer.reports[0].lines[29999], "line number 30000");
    EXPECT_EQ(section(*w, 1), "Total: 30,000");
}

TEST_F(ViewWindowTest, PrintFailureEndsTheJob) {
    tree.write("t.txt", numberedLines(10));
    auto w = open("t.txt");
    printer.failAtLine = 3;
    script.printAnswers.push_back(PrintTarget{});
    // The printer's error passes out of the command to the caller, yet the report is closed and
    // holds the three lines up to the failure.
    EXPECT_THROW(w->Print1Click(), EInOutError);
    ASSERT_EQ(printer.reports.size(), 1u);
    EXPECT_EQ(printer.reports[0].lines.size(), 3u);
    EXPECT_TRUE(printer.reports[0].closed);
}

TEST_F(ViewWindowTest, DropsOpenTheFirstFileByItsWholePath) {
    tree.write("a.txt", "first\n");
    tree.write("b.txt", "second\n");
    // As a Windows path this is 3 + 60 + 1 + 60 + 1 + 70 + 4 = 199 characters, enough to show that
    // a long name reaches the caption and the loader uncut.
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(70, 'f') + ".txt";
    tree.write(deep, "deep\n");
    auto w = std::make_unique<DropView>();
    w->FileToView = "a.txt";
    w->show();
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(tree.path(deep))), QUrl::fromLocalFile(QString::fromStdString(tree.path("b.txt"))),
                  QUrl::fromLocalFile(QString::fromStdString(tree.path("a.txt")))});
    // Three files are dropped and the first one is opened; the other two are passed over.
    w->AppMessage(&drop);
    const std::string win = "C:\\" + std::string(60, 'd') + "\\" + std::string(60, 'e') + "\\" + std::string(70, 'f') + ".txt";
    ASSERT_GT(win.size(), 195u);
    EXPECT_EQ(w->windowTitle().toStdString(), "View File : " + win);
    EXPECT_EQ(w->viewer()->model().lineBytes(0), "deep");
    // A drop event; one over the viewer goes to the window, the nearest that takes drops.
    EXPECT_TRUE(w->acceptDrops());
    EXPECT_FALSE(w->viewer()->acceptDrops() || w->viewer()->viewport()->acceptDrops());
    QMimeData second;
    second.setUrls({QUrl::fromLocalFile(QString::fromStdString(tree.path("b.txt")))});
    QDragEnterEvent entering(QPoint(20, 20), Qt::CopyAction, &second, Qt::LeftButton, Qt::NoModifier);
    w->dragEnterEvent(&entering);
    EXPECT_TRUE(entering.isAccepted());
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &second, Qt::LeftButton, Qt::NoModifier);
    w->dropEvent(&dropped);
    EXPECT_EQ(w->windowTitle().toStdString(), "View File : C:\\b.txt");
    EXPECT_EQ(w->viewer()->model().lineBytes(0), "second");
    // A file on no drive: the viewer is emptied and the caption stays.
    QMimeData outside;
    // This path lies under neither mapped root, the temporary tree or /dev, so it has no drive
    // letter to be opened by. The old file is closed before the error is thrown, while the caption
    // still names it.
    outside.setUrls({QUrl::fromLocalFile(QStringLiteral("/proc/version"))});
    EXPECT_THROW(w->AppMessage(&outside), plat::EViewerError);
    EXPECT_FALSE(w->viewer()->IsOpen());
    EXPECT_EQ(w->windowTitle().toStdString(), "View File : C:\\b.txt");
}

TEST_F(ViewWindowTest, StringsScanTheFileFirstHandedOver) {
    tree.write("sub/a.txt", "strings of a\n");
    tree.write("b.txt", "strings of b\n");
    // The file is handed over by its bare name while C:\sub is current. The directory is changed
    // again before the scan, so the path checked below is right only if the window worked out the
    // whole path on opening and kept it, even after b.txt was opened in its place.
    ASSERT_TRUE(SetCurrentDir("C:\\sub"));
    auto w = open("a.txt");
    script.openAnswers.push_back({"C:\\b.txt"});
    w->Open1Click();
    EXPECT_EQ(w->windowTitle(), "View File : C:\\b.txt");
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    std::string scanned;
    QString caption, listed, count;
    // The locals are captured by reference, which is fine because the handler runs inside
    // btStringsClick, before they go out of scope.
    script.modalHandlers.push_back([&](QDialog& d) {
        auto& s = static_cast<TfrmStrings&>(d);
        scanned = s.FileToScan;
        caption = s.windowTitle();
        s.show();
        QCoreApplication::processEvents();  // the scan runs once the window is up
        listed = s.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        count = s.findChild<QLabel*>(QStringLiteral("lblCount"))->text();
        EXPECT_EQ(s.size(), w->size());
        return static_cast<int>(mrCancel);
    });
    w->btStringsClick();
    EXPECT_EQ(scanned, "C:\\sub\\a.txt");
    EXPECT_EQ(caption, "ASCII strings for : a.txt");
    EXPECT_EQ(listed, "strings of a");
    EXPECT_EQ(count, "1");
}

TEST_F(ViewWindowTest, CopyAboveTheLimit) {
    tree.write("t.txt", numberedLines(100));
    auto w = open("t.txt");
    // The 100 lines are 1,492 bytes, well above this limit. The Copy item stays enabled all the
    // same; the size is checked when copying, and a refusal leaves the clipboard's old text in
    // place.
    w->viewer()->setCopyLimit(500);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    w->SelectAll1Click();
    w->Clipboard1Click();
    EXPECT_TRUE(item(*w, "Copy1")->isEnabled());
    shortcut(*w, "Copy1", QKeySequence(Qt::CTRL | Qt::Key_Insert));
    EXPECT_EQ(script.messages(), QStringList{"The selection is too large to copy to the clipboard."});
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(ViewWindowTest, FilesThatAreNotRegularAreRefused) {
    // Opening a FIFO for reading normally blocks until a writer appears, so the kind of file has
    // to be found out without waiting on it. The message gives the whole path though the name was
    // handed over bare.
    ASSERT_EQ(mkfifo(tree.path("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* message;
    };
    // The last two cases differ in what is missing: in the first the folder exists and the file
    // does not, in the second the folder itself is absent.
    for (const Case c : {Case{"fifo", "C:\\fifo is not a regular file."}, Case{"D:\\zero", "D:\\zero is not a regular file."},
                         Case{"nothere.txt", "File not found."}, Case{"C:\\nofolder\\x.txt", "Path not found."}}) {
        script.calls.clear();
        auto w = open(c.name);
        EXPECT_EQ(script.messages(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), "View file");
        EXPECT_FALSE(w->viewer()->IsOpen());
    }
}

TEST_F(ViewWindowTest, SparseFiveGigabytes) {
    tree.write("five.bin");
    // Truncating upward gives the file its length without writing data, so the test needs hardly
    // any disk space. The ll suffix matters, as 5 << 30 would overflow an int.
    ASSERT_EQ(truncate(tree.path("five.bin").c_str(), 5ll << 30), 0);
    auto w = open("five.bin");
    EXPECT_EQ(section(*w, 3), "Bytes: 5,368,709,120");
    EXPECT_EQ(section(*w, 1), "Total: ?");
    item(*w, "HexMode1")->trigger();
    EXPECT_TRUE(child<QRadioButton>(*w, "rbHex")->isChecked());
    // Hex mode shows 16 bytes a line, so its total comes straight from the size: 5,368,709,120 /
    // 16 = 335,544,320. Text mode has to read the file to know its lines, hence the "?" again
    // after switching back.
    EXPECT_EQ(section(*w, 1), "Total: 335,544,320");
    child<QRadioButton>(*w, "rbAscii")->click();
    EXPECT_FALSE(item(*w, "HexMode1")->isChecked());
    EXPECT_EQ(section(*w, 1), "Total: ?");
}

TEST_F(ViewWindowTest, CloseDuringCountingStopsItFirst) {
    tree.write("big.txt", numberedLines(50000));
    // Escape (reaching the window through the viewer), Close, the close box.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        script.calls.clear();
        auto w = open("big.txt", kSmallSteps);
        int polls = 0;
        // The hook runs from within the count that Ctrl+End starts. The third poll asks the window
        // to close, which it must put off because the viewer is still working further up the call
        // stack; that is why it is still visible inside the hook.
        w->viewer()->setPollHook([&] {
            // Meanwhile the window's commands do nothing.
            if (++polls == 2) w->GotoLine1Click();
            if (polls != 3) return;
            if (way == 0) key(*w->viewer(), Qt::Key_Escape);
            else if (way == 1) w->btCloseClick();
            else w->close();
            EXPECT_TRUE(w->isVisible());
        });
        key(*w->viewer(), Qt::Key_End, Qt::ControlModifier);
        // Exactly three polls mean the count stopped at the one that asked for the close. The
        // empty call list shows that the go-to command at the second poll opened no prompt.
        EXPECT_EQ(polls, 3);
        EXPECT_FALSE(w->viewer()->lineCountKnown());
        EXPECT_TRUE(script.calls.empty());
        // The postponed close is carried out from the event loop, so the window disappears only
        // after this.
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), mrCancel);
    }
}

TEST_F(ViewWindowTest, OpenerSeam) {
    tree.write("a.txt", "x\n");
    EXPECT_FALSE(HasViewOpener());
    OpenViewer(nullptr, "a.txt");  // nothing registered: nothing happens
    SetViewOpener(ShowFileViewer);
    EXPECT_TRUE(HasViewOpener());
    QString title;
    script.modalHandlers.push_back([&](QDialog& d) {
        // The script handler has to show the dialog itself, and the caption is read after that
        // because showing is what loads the file.
        d.show();
        title = d.windowTitle();
        return static_cast<int>(mrCancel);
    });
    OpenViewer(nullptr, "a.txt");
    EXPECT_EQ(title, "View File : a.txt");
    // The opener is registered globally, so it is taken out again to leave the state this test
    // expects at its start.
    SetViewOpener(nullptr);
    EXPECT_FALSE(HasViewOpener());
}

// The largest file there is: every status number drawn whole, in text mode
// as opened and in hex mode at its last line; and the widest texts any file
// of 16 TiB can give (a file of nothing but line ends, a line of tabs at tab
// size 255) fit their sections too.
TEST_F(ViewWindowTest, StatusWholeAtSixteenTebibytes) {
    // The shift needs a 64-bit operand. The result is 17,592,186,044,416 - 4096 =
    // 17,592,186,040,320 bytes, or 1,099,511,627,520 lines of 16 bytes in hex mode.
    const std::int64_t size = (std::int64_t{16} << 40) - 4096;  // ext4's largest file
    tree.write("huge.bin");
    if (truncate(tree.path("huge.bin").c_str(), size) != 0)
        GTEST_SKIP() << "no file of 16 TiB - 4 KiB can be made here: " << std::strerror(errno);
    auto w = open("huge.bin");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(section(*w, 1), "Total: ?");
    EXPECT_EQ(section(*w, 3), "Bytes: 17,592,186,040,320");
    EXPECT_EQ(ControlsNotWhole(*w), std::vector<std::string>{}) << "text mode";

    child<QRadioButton>(*w, "rbHex")->click();
    key(*w->viewer(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->viewer()->caretLine(), size / 16 - 1);
    EXPECT_EQ(section(*w, 0).trimmed().section(QLatin1Char(':'), 0, 0), "1099511627520");
    EXPECT_EQ(section(*w, 1), "Total: 1,099,511,627,520");
    // At the end of the file the last line is on the bottom row, so the 1-based top line is lines
    // - rows + 1: with 100 lines and 30 rows it would be 71.
    EXPECT_EQ(section(*w, 2), QStringLiteral("Top: %1").arg(size / 16 - w->viewer()->visibleRows() + 1));
    EXPECT_EQ(section(*w, 3), "Bytes: 17,592,186,040,320");
    EXPECT_EQ(ControlsNotWhole(*w), std::vector<std::string>{}) << "hex mode at the end";

    auto* header = child<THeader>(*w, "Header1");
    // The line numbers are 2 to the power 44, one line per byte. The column 1044481 is 4096 * 255
    // + 1, the one just behind 4096 tabs of size 255.
    const char* widest[] = {"17592186044416:1044481", "Total: 17,592,186,044,416", "Top: 17592186044416",
                            "Bytes: 17,592,186,044,416"};
    for (int i = 0; i < 4; ++i) header->setSection(i, QString::fromLatin1(widest[i]));
    EXPECT_EQ(ControlsNotWhole(*w), std::vector<std::string>{}) << "the widest texts";
}

// A screen reader's toggle (which emits no click) does what a click does:
// the radios switch the view and the menu item with it, and the find
// dialog's options are the ones the search takes.
TEST_F(ViewWindowTest, ChecksAndRadiosToggledThroughAccessibilityAct) {
    auto toggle = [](QAbstractButton* b) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
        ASSERT_TRUE(iface && iface->actionInterface()) << b->objectName().toStdString();
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    tree.write("t.txt", "abc one\nABC two\nabc three\n");
    auto w = open("t.txt");
    TOvcFileViewer& v = *w->viewer();
    // Three steps cover switching in both directions and end in hex mode, so text mode has to be
    // restored before the searches below.
    for (const auto& [name, hex] : {std::pair{"rbHex", true}, std::pair{"rbAscii", false}, std::pair{"rbHex", true}}) {
        SCOPED_TRACE(name);
        toggle(child<QRadioButton>(*w, name));
        EXPECT_EQ(v.InHexMode(), hex);
        EXPECT_EQ(item(*w, "HexMode1")->isChecked(), hex);
        EXPECT_EQ(child<QRadioButton>(*w, "rbHex")->isChecked(), hex);
        EXPECT_EQ(child<QRadioButton>(*w, "rbAscii")->isChecked(), !hex);
        EXPECT_EQ(v.model().hexMode(), hex);
    }
    toggle(child<QRadioButton>(*w, "rbAscii"));

    struct Case {
        std::vector<const char*> toggled;  // from forward, any case, from the caret
        TOvcFileViewer::Pos found;
    };
    FindDlg->Edit1->setText("ABC");
    for (const Case& c : {Case{{}, {0, 0}}, Case{{"CheckBox1"}, {1, 0}}, Case{{"RadioButton2", "CheckBox2"}, {2, 0}},
                          Case{{"RadioButton2", "CheckBox2", "CheckBox1"}, {1, 0}}}) {
        SCOPED_TRACE(c.toggled.size());
        // The options persist in the shared dialog, so each case first goes back to forward, any
        // case and from the caret. Checking RadioButton1 also clears RadioButton2.
        FindDlg->RadioButton1->setChecked(true);
        FindDlg->CheckBox1->setChecked(false);
        FindDlg->CheckBox2->setChecked(false);
        for (const char* name : c.toggled) toggle(child<QAbstractButton>(*FindDlg, name));
        v.setCaretPos(0, 0);
        // The handler touches no control and just accepts, so the search can have its options only
        // from the toggles made above.
        script.modalHandlers.push_back([](QDialog&) { return static_cast<int>(mrOk); });
        w->Find1Click();
        EXPECT_EQ(v.selStart(), c.found);
    }
}

// The viewer is named by the file it shows (every other control: the
// screen-reader walk over every window).
TEST_F(ViewWindowTest, TheViewerIsNamedByItsFile) {
    tree.write("t.txt", "x\n");
    auto w = open("t.txt");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->viewer())->text(QAccessible::Name), "t.txt");
}
