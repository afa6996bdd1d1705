/*
 * Checks how a list of rules, given as the text a user would write, changes lines fed one at a
 * time. A case builds a MatcherRun from the rules, and from comment pairs and an end-of-line
 * indicator where it needs them, sets options, and then feeds lines and compares text, counts and
 * results. Rules work in list order on the line as the earlier ones left it. Comment depth, rules
 * switched off by an answer, counts and results carry over to later feeds, so options are set
 * before the feed they are meant for, and cases that must not affect each other get a MatcherRun
 * of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher_fixture.h"

namespace {

// Lines fed and lines expected pair up by position. The last three fields have defaults, so a case
// that has nothing to do with comments leaves them out.
struct LineCase {
    const char* name;
    std::vector<std::string> list;
    std::vector<std::string> in, out;
    bool excludeComments = false;
    const char* inTextBox = "";
    const char* lineBox = "";
};

void runCases(const std::vector<LineCase>& cases) {
    for (const auto& c : cases) {
        // A new MatcherRun for each case keeps an open comment from reaching the next case, while
        // the lines of one case share it so that a comment can run on from line to line.
        MatcherRun m(c.list, c.inTextBox, c.lineBox);
        m.run.Options.FExcludeComments = c.excludeComments;
        EXPECT_EQ(m.feedAll(c.in), c.out) << c.name;
    }
}

}  // namespace

// After a replacement the search goes on behind the text put in, so x xx makes xxxx of xx and
// comes to an end, and aa b makes ba of aaa. After a deletion it goes on where the word stood:
// aabb loses its middle ab, and the ab joined by that begins one place earlier and stays. Whole
// word looks at the line as changed: in -a-a the second hit now follows a hyphen and not an a.
TEST(LineMatcher, AppliesRulesAsWritten) {
    // In the comment cases the pairs behave like a count that must be zero for a rule to apply. A
    // second { needs a second }, and a lone } takes the count off zero until a { brings it back.
    // The count goes on into the next line, whereas an end-of-line indicator hides just the rest
    // of its own line.
    runCases({
        {"whole word: digit before allowed, after not",
         {"begin BEGIN /W /U"},
         {"begin_x beginX 1begin begin2 begin;"},
         {"begin_x beginX 1BEGIN begin2 BEGIN;"}},
        {"whole word at both ends of the line", {"ab X /W"}, {"ab", "ab_", "_ab", "ab ab"}, {"X", "ab_", "_ab", "X X"}},
        {"a list of comments only", {"// nothing", "REM none"}, {"x"}, {"x"}},
        {"hits never overlap", {"aa b"}, {"aaaa", "aaa"}, {"bb", "ba"}},
        {"deletion looks again where the word stood", {"ab /D"}, {"aabb", "abab"}, {"ab", ""}},
        {"search goes on after the inserted text", {"x xx"}, {"xx"}, {"xxxx"}},
        {"whole word looks at the text put in before it", {"-a -- /W"}, {"-a-a"}, {"----"}},
        {"trim collapses blanks, leading blanks stay", {"X = Y~~~X = Y + 1~~~/T"}, {"  X     = Y"}, {"  X = Y + 1"}},
        {"trim changes no line without a hit", {"q Q /T"}, {"a   b\t c"}, {"a   b\t c"}},
        {"trim leaves the collapsed line to the rules after it",
         {"zz ZZ /T", "a b~~~X"},
         {"a  \t b"},
         {"X"}},
        {"a rule sees what the rules before it made", {"a bc", "bcd X"}, {"ad"}, {"X"}},
        {"... also the word a deletion joins", {"ab x /D", "cd CD"}, {"cabd"}, {"CD"}},
        {"... also after a change of case", {"begin BEGIN /U", "BEGIN X"}, {"begin"}, {"X"}},
        {"case kept without /U", {"Begin X"}, {"BEGIN Begin begin"}, {"BEGIN X begin"}},
        {"/U finds every case", {"begin X /U"}, {"BEGIN Begin begin"}, {"X X X"}},
        {"/DFMx never changes a text file", {"x X /DFMx"}, {"x x"}, {"x x"}},
        {"/DFM also applies to text", {"x X /DFM"}, {"x"}, {"X"}},
        {"a count that is no number makes a plain rule", {"x y /RL:z:L"}, {"x x"}, {"y y"}},
        {"comments: in-text pair on one line",
         {"a A", "b B", "c C"},
         {"a { b } c"},
         {"A { b } C"},
         true,
         "Pascal:{ };(* *)"},
        {"comments: pair carried across lines",
         {"x X"},
         {"x { x", "x", "x } x", "x"},
         {"X { x", "x", "x } X", "X"},
         true,
         "{ }"},
        {"comments: nested pairs",
         {"x X"},
         {"{ { x } x } x"},
         {"{ { x } x } X"},
         true,
         "{ }"},
        {"comments: a lone closer opens a comment until the next opener",
         {"x X"},
         {"x } x", "x", "{ x"},
         {"X } x", "x", "{ X"},
         true,
         "{ }"},
        {"comments: the first character of the closer is outside",
         {"*) Z"},
         {"(* a *) b"},
         {"(* a Z b"},
         true,
         "(* *)"},
        {"comments: not excluded unless asked", {"x X"}, {"{ x }"}, {"{ X }"}, false, "{ }"},
        {"comments: end-of-line indicator alone excludes nothing",
         {"x X"},
         {"x // x"},
         {"X // X"},
         true,
         "",
         "//"},
        {"comments: end-of-line indicator with a pair; an opener after it still carries",
         {"x X"},
         {"x // x {", "x", "} x"},
         {"X // x {", "x", "} X"},
         true,
         "{ }",
         "//"},
    });
}

TEST(LineMatcher, RuleSwitchedOffByIgnoreIsPassedOverSilently) {
    MatcherRun m({"x X /V"});
    m.host.confirmAnswers = {TConfirmAnswer::Ignore};
    EXPECT_EQ(m.feed("x").text, "x");
    // Taken after the Ignore, so the comparison below asks that the second line adds nothing,
    // whatever the first one left in the list.
    const std::vector<std::string> resultsAfterIgnore(m.run.FResults.begin(), m.run.FResults.end());
    // Ignore is kept in the rule itself, which is why the two hits of the next line raise no
    // second question.
    EXPECT_EQ(m.rules[0].VerifyMode, TVerifyMode::vmDisabled);
    const auto second = m.feed("x x");
    EXPECT_EQ(second.text, "x x");
    EXPECT_EQ(second.result, TLineResult::Unchanged);
    EXPECT_EQ(m.host.questions.size(), 1u);
    EXPECT_EQ(m.run.FResults, resultsAfterIgnore);
    EXPECT_EQ(m.run.FChangeCount, 0);
}

TEST(LineMatcher, LineReplacementRuleDecidesAtItsFirstHit) {
    // Inside a comment and not a whole word: it still fires.
    MatcherRun m({"x y /W /RL:-3:L"}, "{ }");
    m.run.Options.FExcludeComments = true;
    const auto r = m.feed("{ ax }");
    EXPECT_EQ(r.result, TLineResult::LineReplaced);
    EXPECT_EQ(r.text, "{ ax }");
    // The text comes back as it was; what to do with the lines is left in these two fields for the
    // caller, the count with its sign and the label L wrapped as //:L:.
    EXPECT_EQ(m.matcher.FRLCount, -3);
    EXPECT_EQ(m.matcher.FRLLabel, "//:L:");
    EXPECT_EQ(m.run.FChangeCount, 1);
    EXPECT_TRUE(m.run.FResults.empty());  // the text-file pass lists it

    // Find-only: a plain find rule.
    MatcherRun f({"x y /RL:2:L"});
    f.run.Options.FFindOnly = true;
    const auto found = f.feed("x x");
    EXPECT_EQ(found.result, TLineResult::Changed);
    // Both hits count here, where the rule above stopped at its first.
    EXPECT_EQ(f.run.FChangeCount, 2);
}

TEST(LineMatcher, ResultsLines) {
    // Positions are those in the line as changed so far. After ab becomes Z, the AB read at 5
    // stands at 4, and after that becomes Z too, the cd read at 9 stands at 7. Find only changes
    // nothing and lists 1, 5 and 9.
    struct Case {
        const char* name;
        bool findOnly, noResults, sameDir;
        std::vector<std::string> results;
        bool headerWritten;
    } cases[] = {
        {"replace",
         false,
         false,
         false,
         {" ", "C:\\src\\a.pas -> D:\\out\\a.pas", "   Line  Pos   Old Value -> New Value",
          "  -----  ---   ----------------------", "      1    1:  ab -> Z", "      1    4:  AB -> Z",
          "      1    7:  cd -> \"WAS DELETED\""},
         true},
        {"same folder",
         false,
         false,
         true,
         {" ", "C:\\src\\a.pas -> C:\\src\\a.pas", "   Line  Pos   Old Value -> New Value",
          "  -----  ---   ----------------------", "      1    1:  ab -> Z", "      1    4:  AB -> Z",
          "      1    7:  cd -> \"WAS DELETED\""},
         true},
        {"find only",
         true,
         false,
         false,
         {" ", "C:\\src\\a.pas", "   Line  Pos   Search Value", "  -----  ---   ------------", "      1    1:  ab",
          "      1    5:  AB", "      1    9:  cd"},
         true},
        {"find only ignores no results", true, true, false,
         {" ", "C:\\src\\a.pas", "   Line  Pos   Search Value", "  -----  ---   ------------", "      1    1:  ab",
          "      1    5:  AB", "      1    9:  cd"},
         true},
        {"no results", false, true, false, {}, false},
    };
    for (const auto& c : cases) {
        MatcherRun m({"ab Z /U", "cd /D"});
        m.run.Options.FFindOnly = c.findOnly;
        m.run.Options.FNoResults = c.noResults;
        m.run.Options.FSameDir = c.sameDir;
        m.feed("ab  AB  cd");
        EXPECT_EQ(m.run.FResults, c.results) << c.name;
        EXPECT_EQ(m.headerWritten, c.headerWritten) << c.name;
        // Hits are counted, deletions among them, even when no results are listed.
        EXPECT_EQ(m.run.FChangeCount, 3) << c.name;
        EXPECT_EQ(m.host.labels[TProcessLabel::TotNum], "3") << c.name;
        // The header comes once per file.
        m.feed("ab");
        if (c.headerWritten) {
            EXPECT_EQ(m.run.FResults.size(), c.results.size() + 1) << c.name;
        }
    }
}

// --- edges: a rule with no new word, line replacement after a change, comment
// maps, long positions, case ------------------------------------------------

TEST(LineMatcherEdges, RuleWithEmptyNewWordIsPassedOverAlone) {
    // What the form-file pass leaves behind when it cannot delete a value
    // (switched off), and the same rule still switched on.
    for (TVerifyMode mode : {TVerifyMode::vmDisabled, TVerifyMode::vmNone, TVerifyMode::vmAsk}) {
        MatcherRun m({"a A", "b /D", "c C"});
        // Clearing the flag after /D was read leaves a rule with neither a new word nor a deletion
        // to make. It must be passed over before any question is put, even with vmAsk, and the
        // rules on both sides of it must still work.
        m.rules[1].DeleteWord = false;
        m.rules[1].VerifyMode = mode;
        EXPECT_EQ(m.feedAll({"a b c", "c b a"}), (std::vector<std::string>{"A b C", "C b A"}));
        EXPECT_TRUE(m.host.questions.empty());
    }
}

TEST(LineMatcherEdges, LineReplacementKeepsEarlierChanges) {
    struct Case {
        const char* name;
        const char* rlRule;
        TConfirmAnswer answer;
        TLineResult result;
    } cases[] = {
        {"fires", "x y /RL:0:L", TConfirmAnswer::Yes, TLineResult::LineReplaced},
        {"answered Yes", "x y /V /RL:0:L", TConfirmAnswer::Yes, TLineResult::LineReplaced},
        {"answered No", "x y /V /RL:0:L", TConfirmAnswer::No, TLineResult::Changed},
        {"answered Ignore", "x y /V /RL:0:L", TConfirmAnswer::Ignore, TLineResult::Changed},
    };
    for (const auto& c : cases) {
        MatcherRun m({"foo bar", c.rlRule, "q Q"});
        m.host.confirmAnswers = {c.answer};
        // The q stays in all four cases: the first hit of the line-replacement rule ends the work
        // on the line whatever the answer, so the rule after it is not reached.
        const auto r = m.feed("foo x q");
        EXPECT_EQ(r.result, c.result) << c.name;
        // The earlier change is in the line written, as it is in the count and the list.
        EXPECT_EQ(r.text, "bar x q") << c.name;
        EXPECT_EQ(m.run.FResults.back(), "      1    1:  foo -> bar") << c.name;
    }

    // Switched off earlier in the run.
    MatcherRun m({"foo bar", "x y /V /RL:0:L"});
    m.host.confirmAnswers = {TConfirmAnswer::Ignore};
    // This line uses up the Ignore and switches the rule off before the line that is checked.
    m.feed("x");
    const auto r = m.feed("foo x");
    EXPECT_EQ(r.result, TLineResult::Changed);
    EXPECT_EQ(r.text, "bar x");

    // Without an earlier change the line stays as read, even when /T collapsed it.
    MatcherRun t({"zz ZZ /T", "x y /RL:0:L"});
    const auto plain = t.feed("x   a");
    EXPECT_EQ(plain.result, TLineResult::LineReplaced);
    EXPECT_EQ(plain.text, "x   a");
}

TEST(LineMatcherEdges, CommentMapFollowsWorkingLine) {
    // Comments have to be found again after each change. In the first case the } moves from 7 to
    // 10 and the b from 5 to 8; by the old places the b would lie behind the comment and be
    // changed. This holds between the hits of a single rule too: in x x } x the first hit puts in
    // a {, which hides the second x, and the third is free again after the }.
    runCases({
        {"line grows: the comment moves right", {"a aaaa", "b B", "c C"}, {"a { b } c"}, {"aaaa { b } C"}, true, "{ }"},
        {"line shrinks: the comment moves left",
         {"aaaa a", "c C", "b B"},
         {"aaaa b { c }"},
         {"a B { c }"},
         true,
         "{ }"},
        {"a change that opens a comment", {"o {", "x X"}, {"o x", "x"}, {"{ x", "x"}, true, "{ }"},
        {"hits of one rule around a comment, the line growing",
         {"a aaaa"},
         {"a a { a } a a"},
         {"aaaa aaaa { a } aaaa aaaa"},
         true,
         "{ }"},
        {"a hit that opens a comment hides the rule's next hit", {"x {"}, {"x x } x"}, {"{ x } {"}, true, "{ }"},
        {"a deletion that joins an opener", {"z /D"}, {"(z* a z *) z"}, {"(* a z *) "}, true, "(* *)"},
        {"a change of case that makes an end-of-line indicator",
         {"NB nb"},
         {"NB x NB"},
         {"nb x NB"},
         true,
         "{ }",
         "nb"},
        {"the map covers the whole line",
         {"x X"},
         {std::string(5000, ' ') + "x { x } x"},
         {std::string(5000, ' ') + "X { x } X"},
         true,
         "{ }"},
        {"a depth opened past position 4096 carries",
         {"x X"},
         {std::string(4200, '-') + "{", "x"},
         {std::string(4200, '-') + "{", "x"},
         true,
         "{ }"},
    });
}

TEST(LineMatcherEdges, PositionsArePaddedNeverCut) {
    MatcherRun m({"x X"});
    // The line fed next is listed one higher, as 123456. The number is padded to five places and
    // the position to three, each after two blanks, so longer values push the rest of the entry to
    // the right.
    m.lineNumber = 123455;
    m.feed(std::string(1233, ' ') + "x");
    EXPECT_EQ(m.run.FResults.back(), "  123456  1234:  x -> X");
    m.lineNumber = 6;
    m.feed("  x");
    EXPECT_EQ(m.run.FResults.back(), "      7    3:  x -> X");
}

TEST(LineMatcherEdges, IgnoreCaseChangesOnlyAToZ) {
    // The bytes A9 and 89, like E9 and C9, differ by hex 20, just as a and A do. Folding case by
    // that bit alone would wrongly make them equal.
    runCases({
        {"UTF-8 letters keep their case", {"a\xc3\xa9 X /U"}, {"A\xc3\xa9 A\xc3\x89 a\xc3\xa9"}, {"X A\xc3\x89 X"}},
        {"single bytes above 127 keep their case", {"\xe9 X /U"}, {"\xc9 \xe9"}, {"\xc9 X"}},
        {"other bytes of the line stay", {"q Z /U"}, {"\xc3\xa9q\xff"}, {"\xc3\xa9Z\xff"}},
    });
}

TEST(LineMatcher, StopRequestedBetweenHitsEndsTheLine) {
    MatcherRun m({"x y", "q Q"});
    // The stop is asked for at the first pump, which comes after a hit is made, so one x is
    // counted and neither the second x nor the q is reached. The matcher itself turns the request
    // into the run's cancelled state.
    m.host.onPump = [&] { m.run.FCancelRequested = true; };
    const auto r = m.feed("x x q");
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(m.run.FChangeCount, 1);  // the first hit was made before the stop
    EXPECT_FALSE(m.run.FRunning);
    EXPECT_TRUE(m.run.FCancelled);
}
