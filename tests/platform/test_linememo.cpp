#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <optional>
#include <string>
#include <sys/resource.h>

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

namespace {

// The memo's fixed-pitch font in a size whose "M" advances by a fraction of
// a pixel, as fonts do on most screens; none where every size is whole.
std::optional<QFont> fractionalFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (double size : {9.0, 10.0, 8.0, 11.0, 9.5}) {
        f.setPointSizeF(size);
        const qreal m = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
        if (m != std::floor(m)) return f;
    }
    return std::nullopt;
}

void mouse(QWidget* w, QEvent::Type type, QPoint at) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

long peakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

// With a font that advances by fractions of a pixel, the caret, a click and a
// drag stand where the characters are drawn, also far out on a long line:
// what is highlighted is what is copied.
TEST_F(LineMemoTest, CaretAndSelectionStandWhereTheTextIsDrawn) {
    const std::optional<QFont> font = fractionalFont();
    if (!font) GTEST_SKIP() << "no size of the fixed-pitch font here advances by a fraction of a pixel";
    memo.setFont(*font);
    const QString path = QStringLiteral("C:\\SOURCES\\PROJECTS\\CLIENTS\\NORTHWIND\\ORDERS\\REPORTS\\MONTHLY\\")
                         + QStringLiteral("SUMMARY.PAS -> D:\\BACKUP\\2024\\NORTHWIND\\ORDERS\\SUMMARY.PAS");
    const QString cancel = QStringLiteral("PROCESSING WAS CANCELED PRIOR TO COMPLETION");
    memo.setLinesBytes({fromQ(path), fromQ(cancel)});
    memo.resize(1300, 200);
    QCoreApplication::processEvents();
    const QFontMetricsF fm(memo.textFont());
    ASSERT_GT(path.size(), 110);
    ASSERT_LT(4 + fm.horizontalAdvance(path), memo.viewport()->width()) << "the whole line in sight";

    // Each place where the line drawn from its start puts the character.
    for (qsizetype k = 0; k <= path.size(); ++k)
        ASSERT_NEAR(memo.pointOf({0, k}).x(), 4 + fm.horizontalAdvance(path.left(k)), 0.02) << k;

    // The caret at the end of the cancel note stands after its last "N".
    memo.setFocus();
    memo.setSelection({1, 0}, {1, 0});
    key(Qt::Key_End);
    EXPECT_EQ(memo.caret(), (Pos{1, cancel.size()}));
    EXPECT_NEAR(memo.pointOf(memo.caret()).x(), 4 + fm.horizontalAdvance(cancel), 0.02);

    // Drags between characters far out on the line select what lies between.
    const int y = 4 + QFontMetrics(memo.textFont()).lineSpacing() / 2;
    auto edge = [&](qsizetype k) { return qRound(4 + fm.horizontalAdvance(path.left(k))); };
    struct Drag { qsizetype from, to; };
    for (const Drag d : {Drag{0, 10}, Drag{37, 52}, Drag{95, 118}, Drag{path.size() - 20, path.size()}}) {
        mouse(memo.viewport(), QEvent::MouseButtonPress, QPoint(edge(d.from), y));
        mouse(memo.viewport(), QEvent::MouseMove, QPoint(edge(d.to), y));
        mouse(memo.viewport(), QEvent::MouseButtonRelease, QPoint(edge(d.to), y));
        EXPECT_EQ(memo.anchor(), (Pos{0, d.from})) << d.from;
        EXPECT_EQ(memo.caret(), (Pos{0, d.to})) << d.to;
        EXPECT_EQ(memo.selectedText(), path.mid(d.from, d.to - d.from));
    }
}

// A screen reader reads the results through the accessible text interface:
// text at any offset, the caret and the selection, with ten thousands of
// pages of lines, computing offsets as asked and never copying the whole.
TEST(LineMemoAccessible, TextCaretAndSelectionOfMillionsOfLinesWithoutACopy) {
    constexpr std::int64_t kLines = 3'000'000;
    auto lineAt = [](std::int64_t i) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "  %09lld   12:  old -> new", static_cast<long long>(i));
        return std::string(buf);
    };
    const auto width = static_cast<std::int64_t>(lineAt(0).size());  // every line as long
    auto at = [&](std::int64_t line, std::int64_t col) { return static_cast<int>(line * (width + 1) + col); };
    LineStore results;
    for (std::int64_t i = 0; i < kLines; ++i) results.append(lineAt(i));
    const QString cancel = QStringLiteral("PROCESSING WAS CANCELED PRIOR TO COMPLETION");
    TLineMemo memo;
    memo.resize(400, 200);
    memo.showLines(results);
    memo.addLineBytes("");
    memo.addLine(cancel);
    const long before = peakKilobytes();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&memo);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().readOnly);
    EXPECT_TRUE(iface->state().multiLine);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);

    EXPECT_EQ(text->characterCount(), at(kLines, 0) + 1 + cancel.size());
    int s = 0, e = 0;
    // A line in sight, a line far down, the last line.
    EXPECT_EQ(text->textAtOffset(at(5, 3), QAccessible::LineBoundary, &s, &e), toQ(lineAt(5)) + "\n");
    EXPECT_EQ(s, at(5, 0));
    EXPECT_EQ(e, at(6, 0));
    memo.scrollToLine(2'500'000);
    EXPECT_EQ(text->textAtOffset(at(2'500'003, 0), QAccessible::LineBoundary, &s, &e), toQ(lineAt(2'500'003)) + "\n");
    EXPECT_EQ(text->textAtOffset(text->characterCount() - 1, QAccessible::LineBoundary, &s, &e), cancel);
    EXPECT_EQ(text->textBeforeOffset(at(2'500'003, 0), QAccessible::LineBoundary, &s, &e), toQ(lineAt(2'500'002)) + "\n");
    EXPECT_EQ(text->textAfterOffset(at(2'500'003, 0), QAccessible::LineBoundary, &s, &e), toQ(lineAt(2'500'004)) + "\n");
    EXPECT_EQ(text->textAtOffset(at(9, 2), QAccessible::CharBoundary, &s, &e), QStringLiteral("0"));
    EXPECT_EQ(text->textAtOffset(at(9, 20), QAccessible::WordBoundary, &s, &e), QStringLiteral("old"));
    EXPECT_EQ(text->text(at(1'234'567, 2), at(1'234'568, 11)),
              toQ(lineAt(1'234'567).substr(2)) + "\n" + toQ(lineAt(1'234'568).substr(0, 11)));

    // The caret and the selection, both ways.
    memo.setSelection({2'000'000, 2}, {2'000'001, 5});
    EXPECT_EQ(text->cursorPosition(), at(2'000'001, 5));
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &s, &e);
    EXPECT_EQ(s, at(2'000'000, 2));
    EXPECT_EQ(e, at(2'000'001, 5));
    EXPECT_EQ(text->text(s, e), memo.selectedText());
    text->setSelection(0, at(7, 2), at(7, 11));
    EXPECT_EQ(memo.anchor(), (Pos{7, 2}));
    EXPECT_EQ(memo.caret(), (Pos{7, 11}));
    EXPECT_EQ(fromQ(memo.selectedText()), lineAt(7).substr(2, 9));
    text->setCursorPosition(at(2'999'999, 8));
    EXPECT_EQ(memo.caret(), (Pos{2'999'999, 8}));
    EXPECT_FALSE(memo.hasSelection());
    EXPECT_EQ(text->selectionCount(), 0);

    // The whole text asked for: one request gives a bounded part of it.
    EXPECT_EQ(text->text(0, -1).size(), plat::kAccessibleTextLimit);
    // A copy of the whole would take hundreds of megabytes.
    EXPECT_LT(peakKilobytes() - before, 64 * 1024) << "kilobytes more at the peak";
}

// Lines of every length and kind of character, each told to a screen reader
// as it comes, and asked about in any order, the caret and the selection
// among the questions (often just above the line asked about before): each
// answer is that of the text counted from its start.
TEST(LineMemoAccessible, OffsetsAgreeWithTheWholeTextAsLinesComeAndRequestsJump) {
    TLineMemo memo;
    memo.resize(400, 200);
    auto* iface = dynamic_cast<plat::AccessibleLinesInterface*>(QAccessible::queryAccessibleInterface(&memo));
    ASSERT_NE(iface, nullptr);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const std::string pieces[] = {"a", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "  12:  old -> new", ""};
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    QString whole;
    std::vector<int> starts;  // each line's offset in the whole
    for (int batch = 0; batch < 5; ++batch) {
        for (int i = 0; i < 1000; ++i) {
            std::string line;
            for (unsigned k = next(6); k > 0; --k) line += pieces[next(6)];
            const int from = static_cast<int>(whole.size());
            if (memo.lineCount() > 0) whole += QLatin1Char('\n');
            starts.push_back(static_cast<int>(whole.size()));
            whole += toQ(line);
            memo.addLineBytes(line);
            std::int64_t told = -1;
            ASSERT_EQ(iface->addedText(memo.lineCount() - 1, told), whole.mid(from)) << "line " << memo.lineCount();
            ASSERT_EQ(told, from);
        }
        ASSERT_EQ(text->characterCount(), whole.size());
        // Offsets here and there, the lines' starts and ends among them.
        for (int q = 0; q < 200; ++q) {
            const int offset = static_cast<int>(next(static_cast<unsigned>(whole.size()) + 1));
            int s = 0, e = 0;
            const QString line = text->textAtOffset(offset, QAccessible::LineBoundary, &s, &e);
            const int lineStart = offset == 0 ? 0 : static_cast<int>(whole.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
            const qsizetype brk = whole.indexOf(QLatin1Char('\n'), lineStart);
            const int lineEnd = brk < 0 ? static_cast<int>(whole.size()) : static_cast<int>(brk) + 1;
            ASSERT_EQ(s, lineStart) << offset;
            ASSERT_EQ(e, lineEnd) << offset;
            ASSERT_EQ(line, whole.mid(lineStart, lineEnd - lineStart)) << offset;
            ASSERT_EQ(text->text(offset, std::min<int>(offset + 50, static_cast<int>(whole.size()))),
                      whole.mid(offset, 50))
                << offset;
            // The caret a few lines above the line just asked about, the anchor anywhere.
            auto startOf = [&](std::int64_t l) { return starts[static_cast<std::size_t>(l)]; };
            const auto asked = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1;
            const Pos caret{std::max<std::int64_t>(asked - next(4), 0), 0};
            const Pos anchor{next(static_cast<unsigned>(starts.size())), 0};
            memo.setSelection(anchor, caret);
            ASSERT_EQ(text->cursorPosition(), startOf(caret.line)) << "caret on line " << caret.line;
            if (anchor != caret) {
                text->selection(0, &s, &e);
                ASSERT_EQ(s, std::min(startOf(anchor.line), startOf(caret.line)));
                ASSERT_EQ(e, std::max(startOf(anchor.line), startOf(caret.line)));
            }
        }
    }
}
