/*
 * Checks how the text of a replacement list is turned into rules, and the small readers that go
 * with it. ParseReplacementList fills a vector of TReplaceRule; compile runs it and describe
 * reduces each rule to the short form R, so a case can state a whole rule in a few strings. The
 * remaining tests cover the line count of /RL options, the comment indicators and the upper-casing
 * of letters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "multireplace/ReplaceRules.h"

namespace {

// A rule written compactly: the flags as letters U T W D, verify as
// "F"/"T"/"X", the form-file mode as "F"/"T"/"X" and the line-replacement option
// as stored ("F", or count + "|" + label marker).
struct R {
    std::string oldWord, newWord, flags, verify = "F", dfm = "F", lineSpec = "F";
    // The defaulted comparison covers every field, so an option set by mistake fails a case that
    // does not mention it.
    bool operator==(const R&) const = default;
};

std::ostream& operator<<(std::ostream& os, const R& r) {
    return os << "{\"" << r.oldWord << "\", \"" << r.newWord << "\", " << r.flags << ", v" << r.verify << ", d" << r.dfm
              << ", " << r.lineSpec << "}";
}

// Flags are added in the fixed order U, T, W, D, whatever order the line has: "/W /U" is expected
// as "UW". A /RL:3:a1 option becomes "3|//:a1:".
R describe(const TReplaceRule& r) {
    R d;
    d.oldWord = r.OldWord;
    d.newWord = r.NewWord;
    if (r.IgnoreCase) d.flags += 'U';
    if (r.TrimSpace) d.flags += 'T';
    if (r.WholeWord) d.flags += 'W';
    if (r.DeleteWord) d.flags += 'D';
    d.verify.assign(1, r.VerifyMode == TVerifyMode::vmAsk ? 'T' : r.VerifyMode == TVerifyMode::vmDisabled ? 'X' : 'F');
    d.dfm.assign(1, r.DfmMode == TDfmMode::dmAlso ? 'T' : r.DfmMode == TDfmMode::dmOnly ? 'X' : 'F');
    d.lineSpec = r.HasLineSpec ? r.LineCount + "|" + r.LineLabel : "F";
    return d;
}

std::vector<R> compile(const std::vector<std::string>& lines) {
    std::vector<TReplaceRule> rules{TReplaceRule{}};  // emptied first
    // EXPECT rather than ASSERT, because a function that returns a value cannot use gtest's fatal
    // assertions.
    EXPECT_TRUE(ParseReplacementList(lines, rules));
    std::vector<R> out;
    for (const auto& r : rules) out.push_back(describe(r));
    return out;
}

}  // namespace

// REM makes a comment only at the very start of a line and with a blank after it; "REM" alone,
// "REM" with a tab and an indented REM are rules. With ~~~ or ||| as separator, blanks belong to
// the words, so "  := FALSE" keeps its leading ones.
TEST(ReplacementList, CompilesEachLineAsWritten) {
    // The second token can count twice: "Top /V" has the new word "/V" and asks as well. /D
    // empties the new word. Of several form-file options the last one wins.
    struct Case {
        std::vector<std::string> lines;
        // For /RL the count defaults to 1 and is stored as text unchecked, so "zz" passes here. -0
        // is stored as -32768, since as a number it would equal 0. A malformed /RL:1:2:3 also
        // clears an earlier valid option.
        std::vector<R> rules;
    } cases[] = {
        // Comment and blank lines.
        {{"REM this", "rem this", "//:a1:\tDELETE XYZTable", "// note", "", " \t ", "\x7f"}, {}},
        {{"REM"}, {{"REM", "", "D", "T"}}},
        {{"REM\tx"}, {{"REM", "x", ""}}},
        {{"  REM x"}, {{"REM", "x", ""}}},
        {{"/ x y"}, {{"/", "x", ""}}},
        // Separators.
        {{"begin\t\tBEGIN\t\t/W\t/U"}, {{"begin", "BEGIN", "UW"}}},
        {{"x \t \t y"}, {{"x", "y", ""}}},
        {{"a b c d e f g|||1 2 3 4 5 6 7|||/U|||/V"}, {{"a b c d e f g", "1 2 3 4 5 6 7", "U", "T"}}},
        {{"  := FALSE~~~:= NO"}, {{"  := FALSE", ":= NO", ""}}},
        {{"X = Y~~~X = Y + 1~~~/T"}, {{"X = Y", "X = Y + 1", "T"}}},
        {{"a b|||c~~~/W"}, {{"a b", "c", "W"}}},
        // An old word alone deletes after asking; the next line keeps its own options.
        {{"Top", "a b /W"}, {{"Top", "", "D", "T"}, {"a", "b", "W"}}},
        // The new word is the second token whatever it looks like.
        {{"Top /V"}, {{"Top", "/V", "", "T"}}},
        {{"Top /D"}, {{"Top", "", "D"}}},
        {{"Top /u"}, {{"Top", "/u", "U"}}},
        {{"x y /D"}, {{"x", "", "D"}}},
        // Form-file modes.
        {{"Left LeftSide /DFM /u /v"}, {{"Left", "LeftSide", "U", "T", "T"}}},
        {{"x y /dfmx"}, {{"x", "y", "", "F", "X"}}},
        {{"x y /DFMX"}, {{"x", "y", "", "F", "X"}}},
        {{"x y /ABC"}, {{"x", "y", "", "F", "T"}}},
        {{"x y /abcd"}, {{"x", "y", ""}}},
        {{"x y /DFMx /DFM"}, {{"x", "y", "", "F", "T"}}},
        {{"x~~~y~~~ /DFM "}, {{"x", "y", "", "F", "T"}}},
        // Line-replacement options.
        {{"X Y /RL:3:a1"}, {{"X", "Y", "", "F", "F", "3|//:a1:"}}},
        {{"X Y /RL:-0:b"}, {{"X", "Y", "", "F", "F", "-32768|//:b:"}}},
        {{"X Y /RL:a"}, {{"X", "Y", "", "F", "F", "1|//:a:"}}},
        {{"X Y /rl:2:Lab"}, {{"X", "Y", "", "F", "F", "2|//:Lab:"}}},
        {{"X Y /RL:3:"}, {{"X", "Y", "", "F", "F", "1|//:3:"}}},
        {{"X Y /RL:1:2:3"}, {{"X", "Y", ""}}},
        {{"X Y /RL:"}, {{"X", "Y", ""}}},
        {{"X Y /RL:2:a /RL:1:2:3"}, {{"X", "Y", ""}}},
        {{"X Y /RL:zz:a"}, {{"X", "Y", "", "F", "F", "zz|//:a:"}}},
        // Rules are counted over rule lines only.
        {{"// head", "a b", "", "REM x", "c d /U"}, {{"a", "b", ""}, {"c", "d", "U"}}},
    };
    for (const auto& c : cases) {
        std::string where;
        for (const auto& l : c.lines) where += "[" + l + "]";
        EXPECT_EQ(compile(c.lines), c.rules) << where;
    }
}

// The whole text must be a number within 32 bits: a sign is accepted, but blanks, trailing
// letters, a lone sign and 2147483648 are refused. The value is compared only on success.
TEST(ReplacementList, LineCountReadsAsWholeNumber) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"3", true, 3},           {"+2", true, 2},           {"-1", true, -1},
        {"-32768", true, -32768}, {"0", true, 0},            {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"99999999999", false, 0},
        {"", false, 0},           {"-", false, 0},           {"x", false, 0},
        {"3a", false, 0},         {" 3", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t v = 12345;
        EXPECT_EQ(ReadLineCount(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Text up to the colon is a language name and is dropped; the rest is split at semicolons and
// empty pieces are skipped, so ";;{ };;" gives just "{ }".
TEST(CommentIndicators, SplitAfterLanguageName) {
    struct Case {
        const char* inText;
        const char* line;
        std::vector<std::string> textComments, lineComments;
    } cases[] = {
        {"Pascal:{ };(* *)", "MS Batch:REM", {"{ }", "(* *)"}, {"REM"}},
        {"", "", {}, {}},
        {"{ }", "//;--", {"{ }"}, {"//", "--"}},
        {"C:/* */", "C++://", {"/* */"}, {"//"}},
        {";;{ };;", ":", {"{ }"}, {}},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that old indicators are replaced, even when the new text is
        // empty.
        std::vector<std::string> text{"old"}, line{"old"};
        LoadCommentIndicators(c.inText, c.line, text, line);
        EXPECT_EQ(text, c.textComments) << c.inText;
        EXPECT_EQ(line, c.lineComments) << c.line;
    }
}

// The characters {|} come right after z in ASCII and test the upper end of the range. Bytes above
// 127 must pass unchanged, whether or not they form valid UTF-8.
TEST(UpperCaseAZ, ChangesOnlyLettersAToZ) {
    EXPECT_EQ(UpperCaseAZ("abz_AZ09 \xc3\xa9\xe9\xff{|}"), "ABZ_AZ09 \xc3\xa9\xe9\xff{|}");
}
