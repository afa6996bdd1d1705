// The replacement-list compiler together with the line matcher. Input:
//   line 1  the mode: f find-only, x exclude comments, n no results
//   line 2  the in-text comment box ("Pascal:{ };(* *)"), line 3 the end-of-line box
//   line 4  the answers to verify questions, in turn: Y N A I C (Yes, No, All,
//           Ignore, Cancel); once they run out, Cancel
//   then the replacement list up to a line "====", then the lines of a file.
// What must hold: every rule has an old word taken from its line; a deletion
// has no new word; comment indicators are never empty; every line the matcher
// leaves unchanged is written as read; a stopped line is never "changed"; the
// change count grows with every changed line and only with them; find-only mode
// never replaces a line; the comment map covers the line. Where no comment
// line-replacement rule takes part, the lines written, the results lines, the
// questions, the counts and the comment depth carried to the next line must
// equal those of a plain reading of the rules (each rule in turn, every hit
// from left to right, the search going on after the text put in, a hit inside
// a comment passed over, the comment map worked out again from the whole line
// after every change).
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "multireplace/LineMatcher.h"
#include "multireplace/ReplaceRules.h"
#include "multireplace/RunState.h"
#include "multireplace/ZQUtil.h"

namespace {

class AnsweringHost : public TRunHost {
public:
    std::deque<TConfirmAnswer> answers;
    std::size_t questions = 0;

    void processMessages() override {}
    TConfirmAnswer confirm(const std::string&) override {
        ++questions;
        if (answers.empty()) return TConfirmAnswer::Cancel;
        const TConfirmAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    int messageBox(const std::string&, MsgDlgType, int) override { return mrOk; }
    void clearMemo() override {}
    void addMemoLine(const std::string&) override {}
    void setHint(const std::string&) override {}
    void setLabel(TProcessLabel, const std::string&) override {}
    void showProgress(TProgressBar, bool) override {}
    void setProgressMax(TProgressBar, int) override {}
    void setProgress(TProgressBar, int) override {}
};

std::deque<TConfirmAnswer> answersFrom(std::string_view s) {
    std::deque<TConfirmAnswer> out;
    for (char c : s) {
        switch (c) {
        case 'Y': out.push_back(TConfirmAnswer::Yes); break;
        case 'N': out.push_back(TConfirmAnswer::No); break;
        case 'A': out.push_back(TConfirmAnswer::All); break;
        case 'I': out.push_back(TConfirmAnswer::Ignore); break;
        case 'C': out.push_back(TConfirmAnswer::Cancel); break;
        default: break;
        }
    }
    return out;
}

bool isLetterOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isLetterOrUnderscore(c) || (c >= '0' && c <= '9'); }

// The plain reading of the rules, with its own copy of their verify modes and
// its own queue of answers.
struct Reference {
    std::vector<TReplaceRule> rules;
    std::deque<TConfirmAnswer> answers;
    bool findOnly = false;
    // Comment markers: in-text pairs (only with them is the map in play) and
    // end-of-line indicators.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> lineIndicators;
    bool mapInPlay = false;
    std::uint8_t depth = 0;
    std::size_t questions = 0;
    std::int64_t changes = 0;
    std::int64_t hitLines = 0;
    std::vector<std::string> results;  // the results lines of the hits

    struct Line {
        TLineResult result = TLineResult::Unchanged;
        std::string output;
        bool cancelled = false;
    };

    static std::size_t find(const std::string& work, const std::string& word, std::size_t from, bool ignoreCase) {
        if (from >= work.size()) return std::string::npos;
        if (!ignoreCase) return work.find(word, from);
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        const auto it = std::search(work.begin() + static_cast<std::ptrdiff_t>(from), work.end(), word.begin(), word.end(),
                                    [&](char a, char b) { return upper(a) == upper(b); });
        return it == work.end() ? std::string::npos : static_cast<std::size_t>(it - work.begin());
    }

    // The comment depth of every byte of text, starting from depth d: an
    // opening marker raises it from its first byte on, a closing one lowers
    // it (where both start at one byte, the later pair and then the closer
    // counts); from the first end-of-line indicator on, 255. d becomes the
    // depth after the text.
    std::vector<std::uint8_t> commentMap(const std::string& text, std::uint8_t& d) const {
        std::vector<int> event(text.size(), 0);
        for (const auto& [open, close] : pairs)
            for (std::size_t p = 0; p < text.size(); ++p) {
                if (text.compare(p, open.size(), open) == 0) event[p] = 1;
                if (text.compare(p, close.size(), close) == 0) event[p] = -1;
            }
        std::vector<std::uint8_t> map(text.size());
        for (std::size_t p = 0; p < text.size(); ++p) {
            d = static_cast<std::uint8_t>(d + event[p]);
            map[p] = d;
        }
        for (const std::string& ind : lineIndicators) {
            const std::size_t p = text.find(ind);
            for (std::size_t q = p; p != std::string::npos && q < text.size(); ++q) map[q] = 255;
        }
        return map;
    }

    static std::string padded(std::int64_t n, std::size_t width) {
        std::string s = std::to_string(n);
        return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
    }

    Line run(const std::string& line, std::int64_t number) {
        Line out;
        std::string work = line;
        bool kept = false;
        const std::uint8_t startDepth = depth;
        std::uint8_t endDepth = startDepth;
        std::vector<std::uint8_t> map;
        if (mapInPlay) map = commentMap(work, endDepth);
        for (TReplaceRule& rule : rules) {
            if (rule.NewWord.empty() && !rule.DeleteWord) continue;
            const std::string word = rule.TrimSpace ? CollapseWhiteSpace(rule.OldWord) : rule.OldWord;
            const std::string newWord = rule.TrimSpace ? CollapseWhiteSpace(rule.NewWord) : rule.NewWord;
            if (rule.TrimSpace && CollapseWhiteSpace(work) != work) {
                work = CollapseWhiteSpace(work);
                endDepth = startDepth;
                if (mapInPlay) map = commentMap(work, endDepth);
            }
            if (rule.DfmMode == TDfmMode::dmOnly) continue;
            for (std::size_t pos = find(work, word, 0, rule.IgnoreCase); pos != std::string::npos;) {
                const std::size_t end = pos + word.size();
                const bool notWhole =
                    (pos > 0 && isLetterOrUnderscore(work[pos - 1])) || (end < work.size() && isWordChar(work[end]));
                std::size_t skip = word.size();
                if (!(rule.WholeWord && notWhole) && rule.VerifyMode != TVerifyMode::vmDisabled &&
                    !(mapInPlay && map[pos] != 0)) {
                    const std::string found = work.substr(pos, word.size());
                    std::string result = "  " + padded(number, 5) + "  " + padded(static_cast<std::int64_t>(pos) + 1, 3) + ":  " + found;
                    bool refused = false;
                    if (!findOnly) {
                        if (rule.VerifyMode == TVerifyMode::vmAsk) {
                            ++questions;
                            const TConfirmAnswer a = answers.empty() ? TConfirmAnswer::Cancel : answers.front();
                            if (!answers.empty()) answers.pop_front();
                            if (a == TConfirmAnswer::Cancel) {
                                out.cancelled = true;
                                return out;
                            }
                            if (a == TConfirmAnswer::All) rule.VerifyMode = TVerifyMode::vmNone;
                            if (a == TConfirmAnswer::Ignore) rule.VerifyMode = TVerifyMode::vmDisabled;
                            refused = a == TConfirmAnswer::No || a == TConfirmAnswer::Ignore;
                            if (refused) {
                                const bool ignore = a == TConfirmAnswer::Ignore;
                                result += std::string(" -> \"") +
                                          (rule.DeleteWord ? (ignore ? "NOT DELETED, NO FURTHER DELETIONS" : "NOT DELETED")
                                                           : (ignore ? "NOT REPLACED, NO FURTHER REPLACEMENTS" : "NOT REPLACED")) +
                                          "\"";
                            }
                        }
                        if (!refused) {
                            result += rule.DeleteWord ? " -> \"WAS DELETED\"" : " -> " + newWord;
                            work.replace(pos, word.size(), newWord);
                            skip = newWord.size();
                            kept = true;
                            endDepth = startDepth;
                            if (mapInPlay) map = commentMap(work, endDepth);
                        }
                    }
                    results.push_back(std::move(result));
                    if (!refused) {
                        out.result = TLineResult::Changed;
                        ++changes;
                    }
                    ++hitLines;
                }
                pos = find(work, word, pos + skip, rule.IgnoreCase);
            }
        }
        out.output = out.result == TLineResult::Changed || kept ? work : line;
        depth = endDepth;
        return out;
    }
};

void checkRules(const std::vector<std::string>& list, const std::vector<TReplaceRule>& rules) {
    FUZZ_CHECK(rules.size() <= list.size());
    for (const TReplaceRule& r : rules) {
        const std::string detail = fuzz::shown(r.OldWord) + " " + fuzz::shown(r.NewWord);
        FUZZ_CHECK_MSG(!r.OldWord.empty(), detail);
        FUZZ_CHECK_MSG(!r.DeleteWord || r.NewWord.empty(), detail);
        bool fromALine = false;
        for (const auto& l : list) fromALine = fromALine || l.find(r.OldWord) != std::string::npos;
        FUZZ_CHECK_MSG(fromALine, detail);
        if (r.HasLineSpec) {
            FUZZ_CHECK_MSG(!r.LineCount.empty() && r.LineLabel.size() >= 4 && r.LineLabel.compare(0, 3, "//:") == 0 &&
                               r.LineLabel.back() == ':',
                           detail);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ls = fuzz::lines(fuzz::asText(data, size));
    auto at = [&](std::size_t i) { return i < ls.size() ? std::string(ls[i]) : std::string(); };
    const std::string mode = at(0);
    std::vector<std::string> list, file;
    std::size_t i = 4;
    for (; i < ls.size() && ls[i] != "===="; ++i) list.emplace_back(ls[i]);
    for (++i; i < ls.size(); ++i)
        if (!ls[i].empty()) file.emplace_back(ls[i]);
    if (list.size() > 64 || file.size() > 64) return 0;

    AnsweringHost host;
    host.answers = answersFrom(at(3));
    TRunState run(&host);
    run.PumpInterval = std::chrono::milliseconds(0);
    run.FRunning = true;
    run.Options.FFindOnly = mode.find('f') != std::string::npos;
    run.Options.FExcludeComments = mode.find('x') != std::string::npos;
    run.Options.FNoResults = mode.find('n') != std::string::npos;

    std::vector<TReplaceRule> rules;
    FUZZ_CHECK(ParseReplacementList(list, rules));
    checkRules(list, rules);
    std::vector<std::string> textComments, lineComments;
    LoadCommentIndicators(at(1), at(2), textComments, lineComments);
    for (const auto* v : {&textComments, &lineComments})
        for (const auto& s : *v) FUZZ_CHECK(!s.empty() && s.find(';') == std::string::npos);

    std::vector<std::string> pieces;
    bool pairs = false;
    for (const auto& p : textComments) pairs = pairs || Tokenize(p, {" "}, &pieces) >= 2;
    const bool mapInPlay = run.Options.FExcludeComments && pairs;
    bool lineRules = false;
    std::int32_t count;
    for (const auto& r : rules) lineRules = lineRules || (r.HasLineSpec && ReadLineCount(r.LineCount, count));
    const bool compare = !(lineRules && !run.Options.FFindOnly);

    Reference ref;
    ref.rules = rules;
    ref.answers = answersFrom(at(3));
    ref.findOnly = run.Options.FFindOnly;
    for (const auto& p : textComments)
        if (Tokenize(p, {" "}, &pieces) >= 2) ref.pairs.emplace_back(pieces[0], pieces[1]);
    ref.lineIndicators = lineComments;
    ref.mapInPlay = mapInPlay;
    TLineMatcher matcher(run);
    matcher.SetRules(rules, textComments, lineComments, list);
    std::uint8_t depth = 0;
    bool headerWritten = false;
    std::int64_t number = 0;
    // Rules whose new words are longer than their old ones grow a line with
    // every hit, rule after rule; past this size a line only measures the time
    // of replacing text, not the matcher's logic.
    constexpr std::size_t kLargestLine = 16384;
    for (const std::string& line : file) {
        std::size_t bound = line.size();
        for (const auto& r : rules) bound = std::min(kLargestLine + 1, bound + bound / r.OldWord.size() * r.NewWord.size());
        if (bound > kLargestLine) break;
        const std::string detail = "line " + fuzz::shown(line);
        const std::int64_t before = run.FChangeCount;
        const std::uint8_t depthBefore = depth;
        bool cancelled = false;
        std::string output;
        const TLineResult result =
            matcher.ReplaceInLine(line, "C:\\src\\a.pas", "D:\\out\\a.pas", ++number, depth, headerWritten, cancelled, output);
        const std::int64_t delta = run.FChangeCount - before;
        FUZZ_CHECK_MSG(result == TLineResult::Unchanged || !cancelled, detail);
        FUZZ_CHECK_MSG(result != TLineResult::Unchanged || cancelled || output == line, detail);
        // A stopped line keeps the changes counted before the stop.
        if (!cancelled) FUZZ_CHECK_MSG(result == TLineResult::Unchanged ? delta == 0 : delta >= 1, detail);
        FUZZ_CHECK_MSG(host.questions <= answersFrom(at(3)).size() + 1, detail);
        if (run.Options.FFindOnly) FUZZ_CHECK_MSG(result != TLineResult::LineReplaced, detail);
        if (!mapInPlay) FUZZ_CHECK_MSG(depth == depthBefore, detail);
        if (result == TLineResult::LineReplaced) {
            bool known = false;
            for (const auto& r : rules) known = known || (r.HasLineSpec && r.LineLabel == matcher.FRLLabel);
            FUZZ_CHECK_MSG(known, detail);
        }
        if (compare) {
            const Reference::Line want = ref.run(line, number);
            FUZZ_CHECK_MSG(cancelled == want.cancelled, detail);
            FUZZ_CHECK_MSG(ref.questions == host.questions, detail);
            if (!cancelled) {
                FUZZ_CHECK_MSG(result == want.result, detail);
                FUZZ_CHECK_MSG(output == want.output, detail + " wrote " + fuzz::shown(output) + " expected " + fuzz::shown(want.output));
                FUZZ_CHECK_MSG(depth == ref.depth, detail);
            }
            FUZZ_CHECK_MSG(run.FChangeCount == ref.changes, detail);
            const bool results = run.Options.FFindOnly || !run.Options.FNoResults;
            const std::int64_t expectResults = results && ref.hitLines > 0 ? 4 + ref.hitLines : 0;
            FUZZ_CHECK_MSG(static_cast<std::int64_t>(run.FResults.size()) == expectResults, detail);
            if (results)
                for (std::size_t k = 0; k < ref.results.size() && k + 4 < run.FResults.size(); ++k)
                    FUZZ_CHECK_MSG(run.FResults[k + 4] == ref.results[k],
                                   detail + " wrote " + fuzz::shown(run.FResults[k + 4]) + " expected " + fuzz::shown(ref.results[k]));
        }
        // The comment map of the line, from the depth it started with.
        std::uint8_t d = depthBefore;
        matcher.MarkTextComments(line, d);
        matcher.MarkLineComments(line);
        FUZZ_CHECK_MSG(matcher.CommentMap().size() == line.size(), detail);
        if (cancelled) break;
    }
    return 0;
}
