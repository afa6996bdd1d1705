#pragma once
// The form-file pass: finds in one binary form file the names that the rules
// marked /DFM or /DFMx look for (each name stands as a length byte and its
// characters), reads the value after a property name for a deletion, asks
// where a rule verifies (with a hex view of the place), counts, lists, and
// writes the changed form: only names the walk of the form confirms are
// changed, and a changed form is written only when it walks back as expected.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "multireplace/FormStream.h"
#include "multireplace/ReplaceRules.h"
#include "multireplace/RunState.h"
#include "multireplace/TextPass.h"
#include "platform/fileops.h"

class TRunSources;

// One hit of the search.
struct TDfmHit {
    std::int64_t position = -1;  // the name's first character; -1: no hit
    int ruleIndex = -1;
    std::string oldText;         // the name's bytes as they stand
    std::int64_t oldLength = 0;
    std::string newWord;         // the rule's new word; a deletion: the value's display text
    std::int64_t extent = 0;     // a deletion: from the name's first character to the value's end
    bool verify = false;
    const TFormName* name = nullptr;  // the walk's name at the hit's length byte, if any
};

// The value after a property name, as a deletion reads it.
struct TDfmValue {
    bool supported = false;  // a type a deletion can take
    std::int64_t extent = 0;
    std::string display;
};

class TFormPass {
public:
    explicit TFormPass(TRunState& run) : run_(run) {}

    static constexpr std::int64_t kSizeLimit = 262144;

    // The run's rules (verify modes change with the answers and an unsupported
    // value, for the text files too); they must stay in place for the run.
    void SetRules(std::vector<TReplaceRule>* rules);
    // The buffer a form file is read into (at least kSizeLimit bytes); without
    // one the pass keeps its own.
    void SetBuffer(char* buffer, std::size_t size);
    // The run's source files: a destination that is one of them is not written.
    void SetRunSources(TRunSources* sources) { sources_ = sources; }

    // True, after the size message, when size is above limit.
    bool CheckDfmSize(const std::string& fileName, std::int64_t size, std::int64_t limit);

    // One form file. cancelled: the run was stopped during the pass. False
    // when the file has grown past the limit since it was measured (after the
    // size message): the caller lists it as too big.
    bool ProcessDfmFile(const TTextFile& file, bool& cancelled);

    // The form in buffer[0, count) walked; the search starts afresh. The
    // buffer must stay in place while it is searched.
    void SetForm(const char* buffer, std::int64_t count);
    const TFormWalk& Walk() const { return walk_; }

    // The next hit after start (-1 for the first search, then the position of
    // the last hit) in the form set by SetForm.
    TDfmHit FindNextDfmWord(const char* buffer, std::int64_t count, std::int64_t start);

    // The offset of the first i > start, with i + pattern length - 1 not above
    // last, where the pattern stands: its first byte exactly, the rest exactly
    // or, with ignoreCase, with a to z equal to A to Z. -1 when there is none.
    static std::int64_t SearchBuffer(std::string_view pattern, const char* buffer, std::int64_t last,
                                     bool ignoreCase, std::int64_t start);

    // The value after the name at position (nameLength bytes; at least one
    // byte follows it within count). property: the walk's property there, whose
    // value is read as the walk measured it; null: the value is read by its
    // type byte alone, within count.
    static TDfmValue ReadDfmValue(const unsigned char* buffer, std::int64_t count, std::int64_t position,
                                  std::int64_t nameLength, const TFormName* property);

    // The hex view around position in the form set by SetForm: a column
    // header, up to two lines before the hit's line and two after it, and an
    // empty line; into the run's context lines, which it answers.
    const std::vector<std::string>& ShowHexContext(std::int64_t position, std::int64_t count);

private:
    // An error box and a results line for a form that was not written.
    void reportFailure(const std::string& box, const std::string& reason, bool& headerWritten);
    void writeHeader(bool& headerWritten, bool findOnly);
    void takeBackChanges(std::int64_t changesAtStart);
    // Writes bytes as the destination, or over the source under same-directory
    // update. 0 or the error number; box and line already given.
    bool writeForm(std::string_view bytes, bool& headerWritten);

    TRunState& run_;
    std::vector<TReplaceRule>* rules_ = nullptr;
    std::vector<std::string> patterns_;  // per rule: the length byte and the old word
    TRunSources* sources_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
    std::vector<char> ownBuffer_;

    // The form being searched.
    const char* form_ = nullptr;
    std::int64_t count_ = 0;
    TFormWalk walk_;
    // Per rule: the offset of its next pattern (not yet passed by the search),
    // -1 none left, -2 not searched yet.
    std::vector<std::int64_t> next_;

    const TTextFile* file_ = nullptr;
    std::string newForm_;
};
