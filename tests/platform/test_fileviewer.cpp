// TOvcFileViewer: big and changing files, the scroll bar, caret keys,
// selection, modes and the text put on the clipboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <fcntl.h>
#include <unistd.h>

#include "common/fixture.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/fileviewer.h"

namespace {

class FileViewerTest : public ::testing::Test {
protected:
    std::unique_ptr<TOvcFileViewer> open(const std::string& name, plat::FileViewTuning t = {}) {
        auto v = std::make_unique<TOvcFileViewer>(nullptr, t);
        v->resize(600, 400);
        v->setFileName("C:\\" + name);
        v->setIsOpen(true);
        v->show();
        return v;
    }
    void sparse(const std::string& name, std::int64_t size) {
        tree.write(name);
        ASSERT_EQ(truncate(tree.path(name).c_str(), size), 0);
    }
    static void key(QWidget& w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&w, &press);
    }
    static TOvcFileViewer::Pos caret(const TOvcFileViewer& v) { return {v.caretLine(), v.caretCol()}; }

    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScriptedDialogService script;
    ScopedDialogService useScript{script};
};

using Pos = TOvcFileViewer::Pos;

}  // namespace

TEST_F(FileViewerTest, SparseFilesOpenAtOnce) {
    sparse("five.bin", 5ll << 30);
    auto v = open("five.bin");
    (void)v->grab();
    EXPECT_EQ(v->fileSize(), 5368709120);
    EXPECT_FALSE(v->lineCountKnown());
    v->setInHexMode(true);
    EXPECT_TRUE(v->lineCountKnown());
    EXPECT_EQ(v->lineCount(), 335544320);
    (void)v->grab();
}

TEST_F(FileViewerTest, ScrollBarOverFourBillionHexLines) {
    sparse("big.bin", 64ll << 30);
    auto v = open("big.bin");
    v->setInHexMode(true);
    const std::int64_t lines = std::int64_t{1} << 32;
    ASSERT_EQ(v->lineCount(), lines);
    const std::int64_t rows = v->visibleRows();
    QScrollBar* bar = v->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 1 << 30);

    // The bar's ends are the first and the last lines.
    bar->setValue(bar->maximum());
    EXPECT_EQ(v->topLine(), lines - rows);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(v->topLine(), lines - rows - 1);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(v->topLine(), lines - rows);
    bar->setValue(0);
    EXPECT_EQ(v->topLine(), 0);
    // Steps are exact lines although a bar position stands for four.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(v->topLine(), 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(v->topLine(), 1 + rows);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(v->topLine(), 1);
    // The middle of the bar is the middle of the file.
    bar->setValue(1 << 29);
    EXPECT_NEAR(static_cast<double>(v->topLine()), static_cast<double>(lines - rows) / 2, 8.0);
    // The last line, by key.
    key(*v, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->caretLine(), lines - 1);
    EXPECT_EQ(v->topLine(), lines - rows);
    (void)v->grab();
}

TEST_F(FileViewerTest, BarBeforeCountingEstimatesAndCountsAtTheBottom) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "line " + std::to_string(10000 + i) + "\n";
    tree.write("lines.txt", content);
    auto v = open("lines.txt", {256, 4096, 1024, 1, 1024, 4096});
    ASSERT_FALSE(v->lineCountKnown());
    QScrollBar* bar = v->verticalScrollBar();
    // An estimate from the counted part's lines: near the real count.
    EXPECT_NEAR(bar->maximum() + v->visibleRows(), 5000, 100);
    // Into the uncounted part: counted up to there first.
    bar->setValue(bar->maximum() / 2);
    EXPECT_GE(v->model().linesKnown(), v->topLine() + v->visibleRows());
    EXPECT_EQ(v->model().lineBytes(v->topLine()), "line " + std::to_string(10000 + v->topLine()));
    // The thumb at the bottom: counted to the end.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(v->lineCountKnown());
    EXPECT_EQ(v->lineCount(), 5000);
    EXPECT_EQ(v->topLine(), 5000 - v->visibleRows());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(FileViewerTest, CaretKeysAndSelection) {
    tree.write("t.txt", "alpha beta\r\n\tgamma\nzz");
    auto v = open("t.txt");
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        Pos caret;
    };
    const Step steps[] = {
        {Qt::Key_End, Qt::NoModifier, {0, 10}},
        {Qt::Key_Right, Qt::NoModifier, {1, 0}},
        {Qt::Key_Right, Qt::NoModifier, {1, 8}},  // over the tab
        {Qt::Key_Left, Qt::NoModifier, {1, 0}},
        {Qt::Key_Left, Qt::NoModifier, {0, 10}},
        {Qt::Key_Left, Qt::ControlModifier, {0, 6}},
        {Qt::Key_Left, Qt::ControlModifier, {0, 0}},
        {Qt::Key_Right, Qt::ControlModifier, {0, 6}},
        {Qt::Key_Down, Qt::NoModifier, {1, 0}},   // column 6 lies in the tab
        {Qt::Key_Down, Qt::NoModifier, {2, 2}},   // the short last line
        {Qt::Key_Down, Qt::NoModifier, {2, 2}},
        {Qt::Key_Home, Qt::ControlModifier, {0, 0}},
        {Qt::Key_End, Qt::ControlModifier, {2, 2}},
        {Qt::Key_PageUp, Qt::NoModifier, {0, 2}},
    };
    for (const Step& s : steps) {
        key(*v, s.key, s.mods);
        EXPECT_EQ(caret(*v), s.caret) << "key " << s.key;
        EXPECT_FALSE(v->hasSelection());
    }
    key(*v, Qt::Key_Down, Qt::ShiftModifier);
    key(*v, Qt::Key_End, Qt::ShiftModifier);
    ASSERT_TRUE(v->hasSelection());
    EXPECT_EQ(v->selStart(), (Pos{0, 2}));
    EXPECT_EQ(v->selEnd(), (Pos{1, 13}));
    v->copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "pha beta\r\n\tgamma");
    v->selectAll();
    v->copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha beta\r\n\tgamma\nzz");
    (void)v->grab();
}

TEST_F(FileViewerTest, ClickAndDoubleClick) {
    tree.write("t.txt", "one two three\nfour\n");
    auto v = open("t.txt");
    // Just right of the left edge of column 5 (columns start 3 pixels in).
    const qreal cw = QFontMetricsF(v->FixedFont()).horizontalAdvance(QLatin1Char('M'));
    const int lh = v->viewport()->height() / v->visibleRows();
    const QPointF at(3 + 5 * cw + 1, lh / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &press);
    EXPECT_EQ(caret(*v), (Pos{0, 5}));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &dbl);
    EXPECT_EQ(v->selStart(), (Pos{0, 4}));
    EXPECT_EQ(v->selEnd(), (Pos{0, 7}));
}

TEST_F(FileViewerTest, ModesAndTabsKeepTheCaretOnItsByte) {
    std::string content = "x\tyz\n";
    for (int i = 0; i < 40; ++i) content += "row " + std::to_string(i) + "\n";
    tree.write("t.txt", content);
    auto v = open("t.txt");
    v->setCaretPos(0, 8);  // on "y", after the expanded tab
    EXPECT_EQ(v->offsetOf({0, 8}), 2);
    v->setExpandTabs(false);
    EXPECT_EQ(caret(*v), (Pos{0, 2}));
    v->setTabSize(4);
    v->setExpandTabs(true);
    EXPECT_EQ(caret(*v), (Pos{0, 4}));
    v->setTabSize(0);  // ignored
    EXPECT_EQ(v->TabSize(), 4);
    // Hex mode: the same byte, in its pair; and back.
    v->setCaretPos(30, 2);
    const std::int64_t byte = v->offsetOf({v->caretLine(), v->caretCol()});
    v->setInHexMode(true);
    EXPECT_EQ(v->caretLine(), byte / 16);
    EXPECT_EQ(v->offsetOf({v->caretLine(), v->caretCol()}), byte);
    v->setInHexMode(false);
    EXPECT_EQ(caret(*v), (Pos{30, 2}));
    EXPECT_LE(v->topLine(), 30);
    // A printed line expands its tabs whatever the setting; a column shown
    // without expansion is carried to the printed one.
    v->setExpandTabs(false);
    EXPECT_EQ(v->printableLine(0), U"x   yz");
    EXPECT_EQ(v->printableColumn(0, 2), 4);
}

TEST_F(FileViewerTest, SearchSelectsTheMatchAndGoesOn) {
    tree.write("t.txt", "find me\nand FIND me\nfind");
    auto v = open("t.txt", {4, 64, 8, 1, 0, 4096});
    ASSERT_TRUE(v->search("find", false, false, true));
    EXPECT_EQ(v->selStart(), (Pos{0, 0}));
    EXPECT_EQ(caret(*v), (Pos{0, 4}));
    ASSERT_TRUE(v->search("find", false, false, false));
    EXPECT_EQ(v->selStart(), (Pos{1, 4}));
    EXPECT_EQ(caret(*v), (Pos{1, 8}));
    ASSERT_TRUE(v->search("find", false, true, false));
    EXPECT_EQ(caret(*v), (Pos{2, 4}));
    EXPECT_FALSE(v->search("find", false, false, false));
    // Backward: the caret at the start, so the next goes on before it.
    ASSERT_TRUE(v->search("FIND", true, true, true));
    EXPECT_EQ(caret(*v), (Pos{1, 4}));
    EXPECT_EQ(v->selEnd(), (Pos{1, 8}));
    EXPECT_FALSE(v->search("FIND", true, true, false));
    // In hex mode the match is selected on its hex lines.
    v->setInHexMode(true);
    ASSERT_TRUE(v->search("and", false, true, true));
    EXPECT_EQ(v->selStart(), (Pos{0, plat::hexPairColumn(8, 8)}));
    EXPECT_EQ(caret(*v), (Pos{0, plat::hexPairColumn(8, 10) + 2}));
}

TEST_F(FileViewerTest, FileTruncatedWhileShownSurvives) {
    std::string content;
    for (int i = 0; i < 3000; ++i) content += "some text on line " + std::to_string(i) + "\n";
    tree.write("t.txt", content);
    for (bool hex : {false, true}) {
        auto v = open("t.txt", {512, 4096, 2048, 2, 1024, 4096});
        v->setInHexMode(hex);
        v->setCaretPos(3, 2);
        (void)v->grab();
        ASSERT_EQ(truncate(tree.path("t.txt").c_str(), 0), 0);
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
        (void)v->grab();
        EXPECT_TRUE(v->countAll());
        EXPECT_FALSE(v->search("line 2999", false, true, true));
        v->selectAll();
        v->copyToClipboard();
        for (std::int64_t l = 0; l < std::max<std::int64_t>(v->lineCount(), 0); l += 101) (void)v->printableLine(l);
        key(*v, Qt::Key_End, Qt::ControlModifier);
        (void)v->grab();
        tree.write("t.txt", content);
    }
}

TEST_F(FileViewerTest, CopyAboveTheLimitSaysSoAndKeepsTheClipboard) {
    std::string content(1000, 'a');
    content += '\n';
    tree.write("t.txt", content);
    auto v = open("t.txt");
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    v->setCopyLimit(100);
    v->selectAll();
    v->copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_EQ(script.messages(), QStringList{"The selection is too large to copy to the clipboard."});
    EXPECT_EQ(script.calls.back().type, MsgDlgType::Information);
}

TEST_F(FileViewerTest, StopEndsCountingAndKeepsTheView) {
    std::string content;
    for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\n";
    tree.write("t.txt", content);
    auto v = open("t.txt", {64, 4096, 128, 1, 0, 4096});
    int polls = 0;
    v->setPollHook([&] {
        EXPECT_TRUE(v->busy());
        if (++polls == 5) v->stopWork();
    });
    EXPECT_FALSE(v->countAll());
    EXPECT_FALSE(v->busy());
    EXPECT_FALSE(v->lineCountKnown());
    EXPECT_EQ(polls, 5);
    v->setPollHook({});
    EXPECT_TRUE(v->countAll());
    EXPECT_EQ(v->lineCount(), 20000);
}

// A screen reader reads the lines around the view through the accessible
// text interface, with the caret and the selection, both ways; offsets count
// from the first line offered, and the far end of a large file is read
// without reading what lies before the view.
TEST_F(FileViewerTest, AccessibleTextOfTheLinesAroundTheView) {
    std::string content;
    auto lineAt = [](int i) { return "line " + std::to_string(100000 + i) + "\tcaf\xC3\xA9"; };
    for (int i = 0; i < 200000; ++i) content += lineAt(i) + "\r\n";
    tree.write("t.txt", content);
    auto v = open("t.txt");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(v.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().readOnly);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const int width = static_cast<int>(toQ(lineAt(0)).size()) + 1;  // a line and its break

    int s = 0, e = 0;
    EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &s, &e), toQ(lineAt(0)) + "\n");
    EXPECT_EQ(e, width);
    EXPECT_EQ(text->characterCount(), (v->visibleRows() + 1) * width - 1) << "the lines in view";

    // The caret far down: the view follows it, and the text with it.
    v->setCaretPos(150000, 6);
    const std::int64_t first = v->topLine();
    ASSERT_GT(first, 149000);
    const int caretAt = static_cast<int>((150000 - first) * width + 6);
    EXPECT_EQ(text->cursorPosition(), caretAt);
    EXPECT_EQ(text->textAtOffset(caretAt, QAccessible::LineBoundary, &s, &e), toQ(lineAt(150000)) + "\n");
    EXPECT_EQ(text->textAtOffset(caretAt, QAccessible::WordBoundary, &s, &e), QStringLiteral("250000"));

    // A selection made here is the viewer's, and one made there reads here.
    text->setSelection(0, caretAt - 6, caretAt + 9);  // "line 250000\tcaf"
    EXPECT_EQ(v->selStart(), (Pos{150000, 0}));
    EXPECT_EQ(v->selEnd(), (Pos{150000, 19}));  // the tab reaches column 16, "caf" stands in 16 to 18
    v->copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line 250000\tcaf"));
    text->selection(0, &s, &e);
    EXPECT_EQ(text->text(s, e), QStringLiteral("line 250000\tcaf"));
    v->setCaretPos(150001, 2);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_EQ(text->cursorPosition(), static_cast<int>((150001 - v->topLine()) * width + 2));
    // Hex lines are read as shown.
    v->setInHexMode(true);
    EXPECT_EQ(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &s, &e).left(8),
              QString::fromStdString(v->model().hexLine(v->caretLine())).left(8));
}

// Three million lines, the caret at one end and the view dragged to the
// other: a screen reader reads each line on screen at a point on it, and the
// caret's line and the selection are still told; the lines between are not
// copied.
TEST_F(FileViewerTest, AccessibleTextCoversTheViewFarFromTheCaret) {
    constexpr std::int64_t kLines = 3'000'000;
    auto lineAt = [](std::int64_t i) { return "row " + std::to_string(i) + (i % 3 ? " caf\xC3\xA9" : " of the file"); };
    std::string content;
    content.reserve(static_cast<std::size_t>(kLines) * 20);
    for (std::int64_t i = 0; i < kLines; ++i) (content += lineAt(i)) += '\n';
    tree.write("many.txt", content);
    content = {};
    auto v = open("many.txt");
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(v.get())->textInterface();
    ASSERT_NE(text, nullptr);
    const int h = QFontMetrics(v->FixedFont()).height();
    auto lineAtOffset = [&](int offset) {
        int s = 0, e = 0;
        QString l = text->textAtOffset(offset, QAccessible::LineBoundary, &s, &e);
        if (l.endsWith(QLatin1Char('\n'))) l.chop(1);
        return l;
    };
    QScrollBar* bar = v->verticalScrollBar();

    struct Case {
        const char* name;
        bool caretAtEnd;  // else at 1:1
        double barAt;     // where the thumb is dragged, 0 to 1
    };
    for (const Case c : {Case{"caret at the top, view at the end", false, 1.0},
                         Case{"caret at the end, view at the top", true, 0.0},
                         Case{"caret at the end, view in the middle", true, 0.5}}) {
        SCOPED_TRACE(c.name);
        // The caret's line selected, from its start to its end.
        if (c.caretAtEnd) {
            key(*v, Qt::Key_End, Qt::ControlModifier);
            key(*v, Qt::Key_Home, Qt::ShiftModifier);
        } else {
            key(*v, Qt::Key_Home, Qt::ControlModifier);
            key(*v, Qt::Key_End, Qt::ShiftModifier);
        }
        const std::int64_t caretLine = c.caretAtEnd ? kLines - 1 : 0;
        ASSERT_EQ(v->caretLine(), caretLine);
        bar->setValue(static_cast<int>(bar->maximum() * c.barAt));
        const std::int64_t top = v->topLine();
        ASSERT_GT(std::abs(top - caretLine), 100'000);

        for (int r = 0; r < v->visibleRows(); ++r) {
            const int offset = text->offsetAtPoint(v->viewport()->mapToGlobal(QPoint(8, r * h + h / 2)));
            ASSERT_GE(offset, 0) << r;
            EXPECT_EQ(fromQ(lineAtOffset(offset)), lineAt(top + r)) << "row " << r;
        }
        EXPECT_EQ(fromQ(lineAtOffset(text->cursorPosition())), lineAt(caretLine));
        ASSERT_EQ(text->selectionCount(), 1);
        int s = 0, e = 0;
        text->selection(0, &s, &e);
        EXPECT_EQ(fromQ(text->text(s, e)), lineAt(caretLine));
        EXPECT_LT(text->characterCount(), 40 * (v->visibleRows() + 2)) << "the caret's line and the view only";
    }

    // The caret put on a row on screen by the screen reader goes there.
    const std::int64_t top = v->topLine();
    text->setCursorPosition(text->offsetAtPoint(v->viewport()->mapToGlobal(QPoint(8, 3 * h + h / 2))));
    EXPECT_EQ(v->caretLine(), top + 3);
    EXPECT_EQ(v->topLine(), top);
    EXPECT_FALSE(v->hasSelection());
}
