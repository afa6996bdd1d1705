/*
 * Runs replacement lists over single lines and checks what happens when a rule has to ask before
 * it acts. Each test builds a MatcherRun from rule lines, queues the answers in
 * host.confirmAnswers, calls feed, and then reads the returned text and result along with the
 * state left in run, rules and matcher. The answers must be queued before feed, because the
 * questions come while it runs. Word rules ask once per hit, whereas a rule with a /RL option asks
 * once for the whole line. The host's log keeps the order of memo and confirm calls, which shows
 * what the user sees around a question.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher_fixture.h"

using A = TConfirmAnswer;

// The line fed is "x x" with two hits, so the number of questions shows whether an answer reaches
// past its own hit. All settles both hits with one answer and leaves vmNone. Ignore also takes one
// answer, but the second hit is then neither changed nor listed. The rule "x" without a new word
// is a deletion, and it asks even without /V.
TEST(VerifyQuestion, AnswersDecideEachHit) {
    struct Case {
        const char* name;
        const char* rule;
        std::vector<A> answers;
        const char* out;
        TLineResult result;
        // The second number of an entry is the column in the line as changed so far. Deleting the
        // first x of "x x" leaves " x", so the next hit is listed at 2; replacing x by y keeps the
        // length, so there it is 3.
        std::vector<std::string> hitLines;  // the results after the header
        TVerifyMode modeAfter;
        std::size_t questions;
    } cases[] = {
        {"Yes then No", "x y /V", {A::Yes, A::No}, "y x", TLineResult::Changed,
         {"      1    1:  x -> y", "      1    3:  x -> \"NOT REPLACED\""}, TVerifyMode::vmAsk, 2},
        {"No then Yes", "x y /V", {A::No, A::Yes}, "x y", TLineResult::Changed,
         {"      1    1:  x -> \"NOT REPLACED\"", "      1    3:  x -> y"}, TVerifyMode::vmAsk, 2},
        {"No twice: refused hits are listed but not counted", "x y /V", {A::No, A::No}, "x x",
         TLineResult::Unchanged, {"      1    1:  x -> \"NOT REPLACED\"", "      1    3:  x -> \"NOT REPLACED\""},
         TVerifyMode::vmAsk, 2},
        {"All stops asking", "x y /V", {A::All}, "y y", TLineResult::Changed,
         {"      1    1:  x -> y", "      1    3:  x -> y"}, TVerifyMode::vmNone, 1},
        {"Ignore switches the rule off", "x y /V", {A::Ignore}, "x x", TLineResult::Unchanged,
         {"      1    1:  x -> \"NOT REPLACED, NO FURTHER REPLACEMENTS\""}, TVerifyMode::vmDisabled, 1},
        {"deletion, Yes then No", "x", {A::Yes, A::No}, " x", TLineResult::Changed,
         {"      1    1:  x -> \"WAS DELETED\"", "      1    2:  x -> \"NOT DELETED\""}, TVerifyMode::vmAsk, 2},
        {"deletion, Ignore", "x", {A::Ignore}, "x x", TLineResult::Unchanged,
         {"      1    1:  x -> \"NOT DELETED, NO FURTHER DELETIONS\""}, TVerifyMode::vmDisabled, 1},
    };
    for (const auto& c : cases) {
        MatcherRun m({c.rule});
        m.host.confirmAnswers = {c.answers.begin(), c.answers.end()};
        const auto r = m.feed("x x");
        EXPECT_FALSE(r.cancelled) << c.name;
        EXPECT_EQ(r.text, c.out) << c.name;
        EXPECT_EQ(r.result, c.result) << c.name;
        // This must stop the test when the list is too short, since begin() + 4 would otherwise
        // point past the end.
        ASSERT_GE(m.run.FResults.size(), 4u) << c.name;
        EXPECT_EQ(std::vector<std::string>(m.run.FResults.begin() + 4, m.run.FResults.end()), c.hitLines) << c.name;
        EXPECT_EQ(m.rules[0].VerifyMode, c.modeAfter) << c.name;
        EXPECT_EQ(m.host.questions.size(), c.questions) << c.name;
    }
}

TEST(VerifyQuestion, TextsAndContext) {
    // Both rules ask, the first because of /V and the second because it has no new word. The
    // second works on the line the first one left.
    MatcherRun m({"x yy /V", "q"});
    m.run.FContextLines = {"     1: first", "     2: x q"};
    m.host.confirmAnswers = {A::Yes, A::No};
    m.feed("x q");
    EXPECT_EQ(m.host.questions, (std::vector<std::string>{"Replace \"x\" with \"yy\"?", "Delete \"q\"?"}));
    // The memo is emptied, shows the context and the line as it would become,
    // and is emptied again after the answer.
    const std::vector<std::string> expected{
        "memo-clear",
        "memo:      1: first",
        "memo:      2: x q",
        "memo: ",
        "memo: If replaced last line will become:",
        "memo: ",
        "memo:         yy q",
        "confirm: Replace \"x\" with \"yy\"?",
        "memo-clear",
    };
    std::vector<std::string> shown;
    // rfind with position 0 is a prefix test, so other log entries are dropped and the order of
    // the rest is kept.
    for (const auto& e : m.host.log)
        if (e.rfind("memo", 0) == 0 || e.rfind("confirm", 0) == 0) shown.push_back(e);
    ASSERT_GE(shown.size(), expected.size() * 2);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + expected.size()), expected);
    // The second question logs a block of the same shape, so its preview line is at 9 + 6 = 15. It
    // starts from "yy q", the result of the first Yes, and shows the line without the q.
    EXPECT_EQ(shown[expected.size() + 6], "memo:         yy ");  // the deletion made
}

// The first rule changes a to A without asking, so there is finished work on the line when Cancel
// arrives. One question for two x shows that the second hit is not tried.
TEST(VerifyQuestion, CancelStopsTheRunAndTheLine) {
    MatcherRun m({"a A", "x y /V"});
    m.host.confirmAnswers = {A::Cancel};
    const auto r = m.feed("a x x");
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(m.run.FRunning);
    EXPECT_TRUE(m.run.FCancelled);
    EXPECT_EQ(m.host.questions.size(), 1u);
    // The change of the first rule was counted and listed; the cancelled hit was not.
    EXPECT_EQ(m.run.FChangeCount, 1);
    EXPECT_EQ(m.run.FResults.back(), "      1    1:  a -> A");
    // The memo keeps the question's context after Cancel.
    EXPECT_EQ(m.host.log.back(), "confirm: Replace \"x\" with \"y\"?");
}

// The number in /RL picks the wording. No number means the line itself, 3 means the line and the 2
// after it, 0 inserts after and -0 inserts before. A negative number inserts before and removes
// that many lines after it, with singular wording for 1.
TEST(LineReplacementQuestion, TextsForEachCount) {
    struct Case {
        const char* option;
        const char* question;
    } cases[] = {
        {"/RL:L", "Replace line 7: containing \"x\" with the 2 Replacement List lines labeled \"//:L:\"?"},
        {"/RL:3:L",
         "Replace line 7: containing \"x\" and the 2 lines following it with the 2 Replacement List lines labeled "
         "\"//:L:\"?"},
        {"/RL:0:L", "Insert after line 7: containing \"x\" the 2 Replacement List lines labeled \"//:L:\"?"},
        {"/RL:-0:L", "Insert before line 7: containing \"x\" the 2 Replacement List lines labeled \"//:L:\"?"},
        {"/RL:-1:L",
         "Insert before line 7: containing \"x\" the 2 Replacement List lines labeled \"//:L:\" and remove 1 line "
         "after line 7: ?"},
        {"/RL:-4:L",
         "Insert before line 7: containing \"x\" the 2 Replacement List lines labeled \"//:L:\" and remove the next 4 "
         "lines after line 7: ?"},
    };
    for (const auto& c : cases) {
        // Two of these lines carry the label //:L:, one of them indented; the plain comment and
        // the //:M: line must not be counted.
        MatcherRun m({std::string("x y /V ") + c.option, "//:L:\tone", "// other", "  //:L:\ttwo", "//:M:\tthree"});
        m.lineNumber = 6;
        m.host.confirmAnswers = {A::Yes};
        const auto r = m.feed("a x b");
        EXPECT_EQ(r.result, TLineResult::LineReplaced) << c.option;
        EXPECT_EQ(m.host.questions, std::vector<std::string>{c.question}) << c.option;
    }
}

// With no labelled line the question gives no number at all, and with one it uses the singular.
// The label counts wherever it is in a line, as in "x //:L: two".
TEST(LineReplacementQuestion, CountOfListedLinesAndContext) {
    struct Case {
        std::vector<std::string> labelled;
        const char* countText;
    } cases[] = {
        {{}, " Replacement List lines "},
        {{"//:L:\tone"}, " 1 Replacement List line "},
        {{"//:L:\tone", "x //:L: two", "//:L:"}, " 3 Replacement List lines "},
    };
    for (const auto& c : cases) {
        // The first line is never listed, even when it holds the label.
        std::vector<std::string> list{"x  y  /V  /RL:L  //:L:", "//:M: no"};
        list.insert(list.end(), c.labelled.begin(), c.labelled.end());
        MatcherRun m(list);
        int toStart = 0;
        // Counts the calls of the callback; a single question must make exactly one, however many
        // lines are listed.
        m.matcher.OnShowListStart = [&] { ++toStart; };
        m.run.FContextLines = {"     1: x"};
        m.host.confirmAnswers = {A::No};
        m.feed("x");
        EXPECT_EQ(m.host.questions,
                  std::vector<std::string>{std::string("Replace line 1: containing \"x\" with the") + c.countText +
                                           "labeled \"//:L:\"?"});
        // The memo gets the context, an empty line and then the labelled lines exactly as written
        // in the list.
        std::vector<std::string> memo{"     1: x", ""};
        memo.insert(memo.end(), c.labelled.begin(), c.labelled.end());
        std::vector<std::string> shown;
        for (const auto& e : m.host.log)
            if (e.rfind("memo: ", 0) == 0) shown.push_back(e.substr(6));
        EXPECT_EQ(shown, memo);
        EXPECT_EQ(m.host.log.back(), "memo-clear");
        EXPECT_EQ(toStart, 1);
    }
}

// One question decides the whole line, so a Yes counts as one change even though /RL:2 covers two
// lines. No and Ignore both leave the result Unchanged; they differ in whether the rule asks
// again.
TEST(LineReplacementQuestion, AnswersDecideTheLine) {
    struct Case {
        A answer;
        TLineResult result;
        bool cancelled;
        TVerifyMode modeAfter;
        std::int64_t changes;
    } cases[] = {
        {A::Yes, TLineResult::LineReplaced, false, TVerifyMode::vmAsk, 1},
        {A::All, TLineResult::LineReplaced, false, TVerifyMode::vmNone, 1},
        {A::No, TLineResult::Unchanged, false, TVerifyMode::vmAsk, 0},
        {A::Ignore, TLineResult::Unchanged, false, TVerifyMode::vmDisabled, 0},
        {A::Cancel, TLineResult::Unchanged, true, TVerifyMode::vmAsk, 0},
    };
    for (const auto& c : cases) {
        // The second rule would turn b into B, so an unchanged "x b" proves that it did not run.
        MatcherRun m({"x y /V /RL:2:L", "b B"});
        m.host.confirmAnswers = {c.answer};
        const auto r = m.feed("x b");
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.cancelled, c.cancelled);
        EXPECT_EQ(m.run.FRunning, !c.cancelled);
        EXPECT_EQ(m.rules[0].VerifyMode, c.modeAfter);
        EXPECT_EQ(m.run.FChangeCount, c.changes);
        // The line is decided: the rules after it do not run.
        if (!c.cancelled) {
            EXPECT_EQ(r.text, "x b");
        }
        if (c.result == TLineResult::LineReplaced) {
            // The returned text still holds the old line; the count and label left in the matcher
            // say what the replacement is.
            EXPECT_EQ(m.matcher.FRLCount, 2);
            EXPECT_EQ(m.matcher.FRLLabel, "//:L:");
        }
        // After All or Ignore the next line asks no more.
        if (!c.cancelled) {
            m.feed("x");
            const std::size_t asked = (c.answer == A::All || c.answer == A::Ignore) ? 1u : 2u;
            EXPECT_EQ(m.host.questions.size(), asked);
        }
    }
}
