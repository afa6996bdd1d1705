#pragma once
// Applies the compiled rules to one line of a text file: finds the hits of each
// rule in list order, passes over those that the whole-word test, a form-file-
// only rule, a switched-off rule or the comment map rule out, replaces or
// deletes the others (asking first where a rule verifies), counts them and
// writes the results lines. A line-replacement (/RL) hit is handed back to the
// text-file pass. Questions, labels and the process memo go through the run
// host, so the matcher runs without a window.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "multireplace/ReplaceRules.h"
#include "multireplace/RunState.h"
#include "multireplace/WordScanner.h"

// What became of a line.
enum class TLineResult : std::uint8_t {
    Unchanged = 0,     // no counted change: the line as read is written
    Changed = 1,       // at least one counted change (find-only: one hit)
    LineReplaced = 2,  // a line-replacement rule fired (FRLCount, FRLLabel)
};

class TLineMatcher {
public:
    explicit TLineMatcher(TRunState& run) : run_(run) {}

    // The run's rules (their verify modes change with the answers All and
    // Ignore), the comment indicators and the lines of the replacement list
    // (searched for the label of a line-replacement question). Called at the
    // start of each run, after the list was compiled; all four must stay in
    // place for the run.
    void SetRules(std::vector<TReplaceRule>& rules, const std::vector<std::string>& textComments,
                  const std::vector<std::string>& lineComments, const std::vector<std::string>& listLines);

    // One line (never empty). lineNumber counts from 1 within the file; depth
    // is the comment depth carried from line to line (0 at a file's start);
    // headerWritten says whether this file's block of results lines has begun.
    // On return cancelled says the run was stopped: the line must not be
    // written. Otherwise outputLine is the line to write: for Changed the
    // working line; for LineReplaced the current line (as read, or with the
    // changes of the rules before the line-replacement rule); for Unchanged
    // the line as read.
    TLineResult ReplaceInLine(std::string_view line, const std::string& sourcePath, const std::string& destPath,
                              std::int64_t lineNumber, std::uint8_t& depth, bool& headerWritten, bool& cancelled,
                              std::string& outputLine);

    // The count and label marker of the line-replacement rule that fired last.
    std::int32_t FRLCount = 0;
    std::string FRLLabel;

    // Brings the replacement-list memo to its start (its first line, selection
    // at 0) when a line-replacement question lists its labelled lines.
    std::function<void()> OnShowListStart;

    // The comment map of the line last mapped: one byte per byte of the line,
    // 0 outside any comment. MarkTextComments starts it from the carried depth
    // and hands back the depth after the line; MarkLineComments then marks
    // everything from an end-of-line indicator on.
    void MarkTextComments(std::string_view line, std::uint8_t& depth);
    void MarkLineComments(std::string_view line);
    const std::vector<std::uint8_t>& CommentMap() const { return map_; }

private:
    // Per rule, what the search needs and the run never changes.
    struct TCompiled {
        std::string word;       // the old word as searched (after /T)
        std::string upperWord;  // the same, a..z upper-cased (for /U)
        std::string newWord;    // the new word as inserted (after /T)
        std::string upperNewWord;
        bool countValid = false;
        std::int32_t count = 0;  // the line-replacement count, read as a number
    };

    bool verifyAnswerCancels(TConfirmAnswer a, bool& cancelled);
    TConfirmAnswer askReplacement(const TReplaceRule& rule, const TCompiled& c, std::size_t pos);
    // The working line as the hit at pos would make it, cut to the part
    // around the change that a question shows.
    std::string changedLinePreview(std::size_t pos, const TCompiled& c) const;
    TConfirmAnswer askLineReplacement(const TCompiled& c, std::int64_t lineNumber);
    void countChange();
    void writeHitResult(const std::string& sourcePath, const std::string& destPath, std::int64_t lineNumber,
                        std::size_t pos, const TReplaceRule& rule, const TCompiled& c, const char* refusal,
                        bool& headerWritten);
    std::size_t findFrom(const TReplaceRule& rule, const TCompiled& c, std::size_t from);
    // The working line changed at [from, to) (the bytes now there; an empty
    // range when only the case of letters changed).
    void workingLineChanged(std::size_t from, std::size_t to);
    void buildMap(std::uint8_t& depth);
    bool wholeWordAt(std::size_t pos, std::size_t len) const;
    // Whether a comment marker occurrence in text overlaps [from, from + len)
    // (for an empty range: spans from).
    bool touchesMarker(std::string_view text, std::size_t from, std::size_t len) const;
    // Puts the hit at pos of work_ into spliced_; true when it touched a
    // comment marker and work_ was brought up to date (flushSplice).
    bool spliceChange(std::size_t pos, const TCompiled& c);
    void flushSplice();

    TRunState& run_;
    std::vector<TReplaceRule>* rules_ = nullptr;
    const std::vector<std::string>* listLines_ = nullptr;
    std::vector<TCompiled> compiled_;
    std::vector<std::pair<std::string, std::string>> textPairs_;
    std::vector<std::string> lineComments_;
    TWordScanner scanner_;
    std::size_t maxWordLen_ = 0;

    // Per-line working storage, kept between lines so that its memory is reused.
    std::string work_;        // the working line
    std::string upper_;       // work_ upper-cased, when upperValid_
    bool upperValid_ = false;
    std::string found_;       // the found text of the current hit
    std::string result_;      // the results line of the current hit
    std::vector<std::uint8_t> map_;
    bool mapActive_ = false;
    std::uint8_t lineStartDepth_ = 0;
    std::uint8_t lineEndDepth_ = 0;
    std::size_t maxMarkerLen_ = 0;
    // One rule's hits put together: spliced_ holds the new line up to work_'s
    // byte copied_; the search, map and upper-cased line still follow work_.
    bool splicing_ = false;
    std::string spliced_;
    std::size_t copied_ = 0;
    bool spliceMovedText_ = false;  // a change altered a length or a marker
    bool spliceUpperStale_ = false;
    std::string window_;
    std::vector<std::uint32_t> marks_;  // per rule: == mark_ when its word occurs in work_
    std::uint32_t mark_ = 0;
};
