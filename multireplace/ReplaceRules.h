#pragma once
// The replacement list compiled into rules, one per rule line, and the comment
// indicators of the Options page. Plain byte strings; the window hands in the
// lines of MemoRL and the texts of the two comment boxes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TVerifyMode {
    vmNone,     // replace without asking
    vmAsk,      // ask before each change
    vmDisabled  // answered Ignore earlier in the run: no further changes
};

enum class TDfmMode {
    dmTextOnly,  // text files only
    dmAlso,      // text files and form files (/DFM)
    dmOnly       // form files only (/DFMx)
};

// The count of "/RL:-0:L" (insert before the line), distinct from 0.
inline constexpr std::int32_t LineCountInsertBefore = -32768;

struct TReplaceRule {
    std::string OldWord;  // never empty
    std::string NewWord;  // "" for a deletion
    bool IgnoreCase = false;  // /U
    bool TrimSpace = false;   // /T
    bool WholeWord = false;   // /W

    // /RL:N:L. The count is kept as written ("-32768" for "-0") and read as a
    // number only when the rule fires: a count that is not one makes the rule
    // a plain replacement rule.
    bool HasLineSpec = false;
    std::string LineCount;  // "1" for /RL:L
    std::string LineLabel;  // "//:" + L + ":"

    TVerifyMode VerifyMode = TVerifyMode::vmNone;
    TDfmMode DfmMode = TDfmMode::dmTextOnly;
    bool DeleteWord = false;  // /D, or a line with an old word alone
};

// The text with a to z upper-cased; every other byte (UTF-8 included) stays.
std::string UpperCaseAZ(std::string_view text);

// The count of a line-replacement option as a whole number with an optional sign;
// false when it is not one (or does not fit in 32 bits).
bool ReadLineCount(std::string_view text, std::int32_t& count);

// Compiles the lines of the replacement list into rules (emptied first), one
// per rule line in list order; blank lines, "REM " lines and "//" lines give
// none. Answers true.
bool ParseReplacementList(const std::vector<std::string>& lines, std::vector<TReplaceRule>& rules);

// The comment indicators: FTextComments gets the in-text pairs ("(* *)"),
// FLineComments the end-of-line indicators ("//"), each split at ";" from the
// box's text after its first ":" (the language name of a preset).
void LoadCommentIndicators(std::string_view inTextBox, std::string_view lineBox,
                           std::vector<std::string>& FTextComments, std::vector<std::string>& FLineComments);
