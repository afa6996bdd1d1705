#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <string>

#include "platform/codec.h"
#include "platform/linememo.h"

using plat::LineStore;
using Pos = TLineMemo::Position;

namespace {

std::string resultLine(std::int64_t i) { return "  " + std::to_string(i) + "    1:  x -> xx"; }

class LineMemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        memo.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        memo.resize(400, 200);
        memo.show();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(&memo, &e);
    }
    void click(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QMouseEvent e(QEvent::MouseButtonPress, at, memo.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, m);
        QCoreApplication::sendEvent(memo.viewport(), &e);
    }
    TLineMemo memo;
};

}  // namespace

TEST_F(LineMemoTest, ShowsAMillionLinesWhereTheyLie) {
    LineStore results;
    for (std::int64_t i = 0; i < 1000000; ++i) results.append(resultLine(i));
    memo.showLines(results);
    memo.addLineBytes("");
    memo.addLineBytes("PROCESSING WAS CANCELED PRIOR TO COMPLETION");

    ASSERT_EQ(memo.lineCount(), 1000002);
    EXPECT_EQ(memo.lineBytes(0), resultLine(0));
    EXPECT_EQ(memo.line(999999), QString::fromStdString(resultLine(999999)));
    EXPECT_EQ(memo.lineBytes(1000000), "");
    EXPECT_EQ(memo.lineBytes(1000001), "PROCESSING WAS CANCELED PRIOR TO COMPLETION");
    EXPECT_EQ(memo.lineBytes(1000002), "");  // past the end
    // Not a copy: the memo reads the store's own bytes.
    EXPECT_EQ(memo.lineBytes(123456).data(), results[123456].data());

    // Painting and scrolling to any place.
    QCoreApplication::processEvents();
    EXPECT_GE(memo.verticalScrollBar()->maximum(), 999000);
    EXPECT_FALSE(memo.grab().isNull());
    memo.scrollToLine(500000);
    EXPECT_EQ(memo.topLine(), 500000);
    EXPECT_FALSE(memo.grab().isNull());

    // Select all and copy; then a range from the middle of one line into another.
    memo.selectAll();
    const QString all = memo.selectedText();
    EXPECT_TRUE(all.startsWith(QString::fromStdString(resultLine(0) + "\n" + resultLine(1) + "\n")));
    EXPECT_TRUE(all.endsWith(QStringLiteral("\n\nPROCESSING WAS CANCELED PRIOR TO COMPLETION")));
    EXPECT_EQ(all.count(QLatin1Char('\n')), 1000001);
    memo.setSelection({10, 4}, {12, 5});
    memo.copy();
    const std::string want = resultLine(10).substr(4) + "\n" + resultLine(11) + "\n" + resultLine(12).substr(0, 5);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(want));
    EXPECT_GE(memo.topLine(), 0);
    EXPECT_LE(memo.topLine(), 12);  // the caret came into sight

    memo.caretToStart();
    EXPECT_EQ(memo.caret(), Pos{});
    EXPECT_FALSE(memo.hasSelection());
    EXPECT_EQ(memo.topLine(), 0);

    // Every line in order, without a copy of the whole.
    std::int64_t n = 0;
    bool same = true;
    memo.forEachLine([&](std::string_view l) {
        if (n < 1000000) same = same && l == resultLine(n);
        ++n;
    });
    EXPECT_TRUE(same);
    EXPECT_EQ(n, 1000002);
}

TEST_F(LineMemoTest, LetsGoOfAStoreThatWasEmptied) {
    LineStore results;
    results = {"a", "b"};
    memo.showLines(results);
    memo.addLineBytes("note");
    ASSERT_EQ(memo.lineCount(), 3);
    results.clear();
    results = {"new run"};
    EXPECT_EQ(memo.lineCount(), 0);
    EXPECT_EQ(memo.lineBytes(0), "");
    QCoreApplication::processEvents();
    EXPECT_FALSE(memo.grab().isNull());
    memo.addLineBytes("after");
    EXPECT_EQ(memo.linesBytes(), std::vector<std::string>{"after"});
}

TEST_F(LineMemoTest, BytesThatAreNotUtf8SurviveCopying) {
    memo.setLinesBytes({"caf\xC3\xA9 \xFF", "\ttab"});
    EXPECT_EQ(memo.linesBytes(), (std::vector<std::string>{"caf\xC3\xA9 \xFF", "\ttab"}));
    memo.selectAll();
    EXPECT_EQ(fromQ(memo.selectedText()), "caf\xC3\xA9 \xFF\n\ttab");
    EXPECT_EQ(memo.line(0).size(), 6);  // the stray byte is one character
}

TEST_F(LineMemoTest, KeysAndMouseMoveTheCaretAndSelect) {
    memo.setLinesBytes({"abc", "\tx", "longer line", ""});
    memo.setFocus();
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        Pos caret, anchor;
    } steps[] = {
        {"right", Qt::Key_Right, Qt::NoModifier, {0, 1}, {0, 1}},
        {"end", Qt::Key_End, Qt::NoModifier, {0, 3}, {0, 3}},
        {"right wraps", Qt::Key_Right, Qt::NoModifier, {1, 0}, {1, 0}},
        {"shift end", Qt::Key_End, Qt::ShiftModifier, {1, 2}, {1, 0}},
        // Down keeps to the column: after the tab "x" stands at column 8.
        {"down", Qt::Key_Down, Qt::NoModifier, {2, 9}, {2, 9}},
        {"left wraps", Qt::Key_Home, Qt::NoModifier, {2, 0}, {2, 0}},
        {"left", Qt::Key_Left, Qt::NoModifier, {1, 2}, {1, 2}},
        {"ctrl end", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, {3, 0}, {1, 2}},
        {"ctrl home", Qt::Key_Home, Qt::ControlModifier, {0, 0}, {0, 0}},
        {"page down", Qt::Key_PageDown, Qt::NoModifier, {3, 0}, {3, 0}},
        {"up", Qt::Key_Up, Qt::NoModifier, {2, 0}, {2, 0}},
    };
    for (const Step& s : steps) {
        key(s.key, s.mods);
        EXPECT_EQ(memo.caret(), s.caret) << s.what;
        EXPECT_EQ(memo.anchor(), s.anchor) << s.what;
    }
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo.selectedText(), QStringLiteral("abc\n\tx\nlonger line\n"));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc\n\tx\nlonger line\n"));

    // A click puts the caret at the nearer edge of a character; shift extends.
    memo.caretToStart();
    QCoreApplication::processEvents();
    const QRect first = memo.viewport()->rect();
    const int cw = memo.fontMetrics().horizontalAdvance(QLatin1Char('M'));
    const int lh = memo.fontMetrics().lineSpacing();
    click(QPoint(4 + 2 * cw + cw / 4, 4 + 2 * lh + lh / 2));
    EXPECT_EQ(memo.caret(), (Pos{2, 2}));
    click(QPoint(4 + cw * 3 / 4, 4 + lh / 2), Qt::ShiftModifier);
    EXPECT_EQ(memo.caret(), (Pos{0, 1}));
    EXPECT_EQ(memo.anchor(), (Pos{2, 2}));
    EXPECT_EQ(memo.selectedText(), QStringLiteral("bc\n\tx\nlo"));
    click(QPoint(first.width() - 2, 4 + lh / 2));
    EXPECT_EQ(memo.caret(), (Pos{0, 3}));  // right of the end: the end
}

TEST_F(LineMemoTest, EmptyMemoHasNoLineAndTakesKeys) {
    EXPECT_EQ(memo.lineCount(), 0);
    memo.selectAll();
    EXPECT_FALSE(memo.hasSelection());
    key(Qt::Key_Down);
    key(Qt::Key_End, Qt::ControlModifier);
    click(QPoint(50, 50));
    EXPECT_EQ(memo.caret(), Pos{});
    memo.addLine(QStringLiteral("one"));
    memo.clear();
    EXPECT_EQ(memo.lineCount(), 0);
    EXPECT_FALSE(memo.grab().isNull());
}
