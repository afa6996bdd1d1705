#include <gtest/gtest.h>

#include "multireplace/ZQUtil.h"

using Pieces = std::vector<std::string>;

namespace {
const Pieces kBlankTab = {" ", "\t"};
const Pieces kBars = {"|||", "~~~"};
}  // namespace

TEST(Tokenize, SplitsAtRunsOfSeparators) {
    struct Case {
        std::string text;
        Pieces seps;
        Pieces want;
    } cases[] = {
        {"x \t \t y", kBlankTab, {"x", "y"}},
        {" \t \t ", kBlankTab, {}},
        {"  lead and trail  ", kBlankTab, {"lead", "and", "trail"}},
        {"a ", kBlankTab, {"a"}},  // separator on the last byte is cut off
        {"a", kBlankTab, {"a"}},
        {"begin\t\tBEGIN\t\t/W\t/U", kBlankTab, {"begin", "BEGIN", "/W", "/U"}},
        {"a b c d e f g|||1 2 3 4 5 6 7|||/U|||/V", kBars, {"a b c d e f g", "1 2 3 4 5 6 7", "/U", "/V"}},
        {"  := FALSE~~~:= NO", kBars, {"  := FALSE", ":= NO"}},  // blanks inside pieces stay
        {"|||~~~|||x~~~", kBars, {"x"}},                        // mixed run at start, run at end
        {"x||", kBars, {"x||"}},                                // a partial separator is text
        {"a;;b;", {";"}, {"a", "b"}},
        {"/RL:3:", {":"}, {"/RL", "3"}},
        {"/RL:-0:b", {":"}, {"/RL", "-0", "b"}},
        {"no separators here", {}, {"no separators here"}},
        // Two separators at the same place: the one listed first wins.
        {"a::b", {":", "::"}, {"a", "b"}},
        {"a::b", {"::", ":"}, {"a", "b"}},
        {"ab|c", {"b|", "|"}, {"a", "c"}},
    };
    for (const auto& c : cases) {
        Pieces got = {"stale"};
        EXPECT_EQ(Tokenize(c.text, c.seps, &got), static_cast<std::int64_t>(c.want.size())) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(Tokenize, EmptyTextOrNoListLeavesTheListAlone) {
    Pieces got = {"kept"};
    EXPECT_EQ(Tokenize("", kBlankTab, &got), 0);
    EXPECT_EQ(got, Pieces{"kept"});
    EXPECT_EQ(Tokenize("a b", kBlankTab, nullptr), 0);
    // An empty separator never matches (and never loops).
    EXPECT_EQ(Tokenize("a b", {"", " "}, &got), 2);
}

TEST(Tokenize, ManyPiecesInOneLongText) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "w \t";
    Pieces got;
    EXPECT_EQ(Tokenize(text, kBlankTab, &got), 200000);
    EXPECT_EQ(got.front(), "w");
    EXPECT_EQ(got.back(), "w");
}

TEST(TrimAndBlanks, Table) {
    struct Case {
        std::string text;
        std::string trimmed;
        std::int64_t first, last;
    } cases[] = {
        {"", "", 0, 0},
        {"   ", "", 0, 0},
        {"\r\n\t \x7f", "", 0, 0},
        {"  ab  ", "ab", 3, 4},
        {"\tx\t", "x", 2, 2},
        {std::string("\x01 a \x7f", 5), "a", 1, 5},  // control bytes count as non-blank
        {"\xe9t\xe9", "\xe9t\xe9", 1, 3},            // bytes above 127 are text
        {"\x1f\x20z", "z", 1, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimText(c.text), c.trimmed) << c.text;
        EXPECT_EQ(FirstNonBlank(c.text), c.first) << c.text;
        EXPECT_EQ(LastNonBlank(c.text), c.last) << c.text;
    }
}

TEST(CollapseWhiteSpace, Table) {
    struct Case {
        std::string text, want;
    } cases[] = {
        {"  X =\t\t Y  ", "  X = Y  "},
        {"a", "a"},
        {"", ""},
        {" \t ", " \t "},
        {"\t a  b \t", "\t a b \t"},
        {"a \t \t \t b\t\tc", "a b c"},
        {"a\r\n", "a\r\n"},
        {"a\r  b", "a\r b"},
    };
    for (const auto& c : cases) EXPECT_EQ(CollapseWhiteSpace(c.text), c.want) << c.text;
}

TEST(CollapseWhiteSpace, LineOfMegabytes) {
    // A line of 8 MiB with long blank runs: collapsed in one pass.
    std::string line = "  ";
    std::string want = "  ";
    for (int i = 0; i < 1 << 16; ++i) {
        line += "word" + std::string(60, ' ') + "\t\t";
        want += "word ";
    }
    line += "end  ";
    want += "end  ";
    EXPECT_GT(line.size(), 4u << 20);
    EXPECT_EQ(CollapseWhiteSpace(line), want);
}

TEST(PadAndRepeat, Table) {
    EXPECT_EQ(PadLeft("123456", 5), "12345");
    EXPECT_EQ(PadRight("123456", 5), "12345");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadLeft("ab", 4), "  ab");
    EXPECT_EQ(PadLeft("ab", 0), "");
    EXPECT_EQ(PadRight("ab", -3), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(-1), "");
    EXPECT_EQ(RepeatChar(4, '-'), "----");
    EXPECT_EQ(RepeatChar(-2, '-'), "");
}

TEST(PosFrom, IsAPlainSearchFromAnOffset) {
    const std::string nul1 = std::string("a\0\1", 3);
    struct Case {
        std::string pattern, text;
        std::int64_t skip, want;
    } cases[] = {
        {"ab", "abab", 0, 1},
        {"ab", "abab", 1, 3},
        {"ab", "abab", 2, 3},
        {"ab", "abab", 3, 0},
        {"ab", "abab", 4, 0},
        {"ab", "abab", 9, 0},
        {"ab", "abab", -1, 1},
        {"", "abab", 0, 0},
        {"ab", "", 0, 0},
        {"bab", "abab", 1, 2},  // a hit that begins right after the skipped part
        {"aba", "abab", 1, 0},  // a hit may not begin inside the skipped part
        // Patterns holding bytes 0 and 1: the skipped part is never taken as a hit.
        {std::string("\0", 1), std::string("\0x\0", 3), 1, 3},
        {std::string("\1", 1), std::string("\1x\1", 3), 1, 3},
        {std::string("\0\1", 2), std::string("\0\1\0\1", 4), 1, 3},
        {std::string("\1\1", 2), std::string("\0\0\1\1", 4), 1, 3},
        {std::string("\1\1", 2), std::string("\0\0x\1", 4), 2, 0},
        {std::string("\0\0", 2), std::string("ab\0\0", 4), 1, 3},
        {nul1, "x" + nul1, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosFrom(c.pattern, c.text, c.skip), c.want) << c.pattern.size() << " in " << c.text.size() << " skip " << c.skip;
    // The search holds no state from one call to the next.
    EXPECT_EQ(PosFrom(std::string("\1", 1), std::string("\1\1", 2), 1), 2);
    EXPECT_EQ(PosFrom(std::string("\1", 1), std::string("\1", 1), 0), 1);
}
