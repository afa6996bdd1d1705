#pragma once
// The predefined replacement lists: reserved words of Pascal, PowerBuilder and
// SQL forced to upper case, lower case or word capitals, and the fixed list
// that turns Delphi database components into InfoPower ones. The lists are
// plain replacement-list lines the user may edit before a run.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One word of a table: a length byte and room for 15 characters.
struct TKeyword {
    std::uint8_t length;
    char chars[15];

    std::string_view word() const { return std::string_view(chars, length); }
};
static_assert(sizeof(TKeyword) == 16, "a table word is a fixed 16-byte record");

// The three word tables, lower case, in the order the lists are generated.
extern const std::span<const TKeyword> PascalWords;
extern const std::span<const TKeyword> SqlWords;
extern const std::span<const TKeyword> PowerBuilderWords;

// Appends one rule line per word, converted by mode ("LowToUp", "UpToLow",
// "WordCap"), with /W, /U, /D and /V for the flags that are set, in that order.
void AddKeywordRules(std::vector<std::string>& lines, std::span<const TKeyword> words, std::string_view mode,
                     bool wholeWord, bool ignoreCase, bool deleteWord, bool verify);

// Appends the list of that name (the Predefined box's text) to lines; a name
// that is none of the ten appends nothing.
void AddPredefinedList(std::vector<std::string>& lines, std::string_view name);

// The ten names, in the order the Predefined box offers them.
const std::vector<std::string>& PredefinedListNames();
