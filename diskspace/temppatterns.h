#pragma once
// The temporary-file patterns of the clean-up tool, without widgets: section
// TempFiles of the settings file, the items the two pattern lists show
// (pattern, TAB, the file type of its extension), an item's extension, the
// built-in and default lists, and the extension dialog's rule from typed text
// to pattern. The windows only move items between this and their lists.
#include <string>
#include <string_view>
#include <vector>

class TIniFile;

namespace temppatterns {

inline constexpr const char* kSettingsFile = "tarnwik.ini";
inline constexpr const char* kSection = "TempFiles";

// The list when the section holds no valid Number.
const std::vector<std::string>& BuiltInPatterns();
// What the pattern-list window's Defaults button adds.
const std::vector<std::string>& DefaultPatterns();

// A name's or pattern's extension: from its last "." to its end, "" when it
// has no ".".
std::string_view ExtensionOf(std::string_view name);

// The item of a pattern: the pattern, a TAB and the file type of its extension.
std::string PatternItem(const std::string& pattern);
// The pattern an item stores: its text before the first TAB (the whole item
// when it has none).
std::string_view ItemPattern(std::string_view item);
// The extension an item matches: its characters from the second up to the one
// before the first TAB, A to Z lower-cased; "" for an item without a TAB.
std::string PatternToExt(std::string_view item);

// Add and Defaults: two items are equal when their whole texts are, A to Z
// compared ignoring case.
bool SameItem(std::string_view a, std::string_view b);

// The stored patterns of the settings file, in key order: Number read as a
// 32-bit whole number (-1 when missing or not one); negative gives the
// built-in patterns; else the non-empty values of the keys File1 to
// File<Number> that exist. The section is read once however large Number is.
std::vector<std::string> ReadPatterns(const TIniFile& ini);
// The same as items.
std::vector<std::string> ReadItems(const TIniFile& ini);
// Stores Number and File1 to FileN (each item's pattern) in one update of the
// file; keys above N stay. Raises EIniFileException ("Unable to write to "
// + the file) when the file cannot be written; it then stays as it was.
void WriteItems(TIniFile& ini, const std::vector<std::string>& items);

// The extension dialog's OK: the pattern made of the typed text, "" for the
// refused texts "*.*", ".*" and "*". "tmp" and ".tmp" give "*.tmp", "" gives
// "*."; a text holding a "*" that does not start with "*." stays as typed.
std::string PatternFromTyped(const std::string& typed);

}  // namespace temppatterns
