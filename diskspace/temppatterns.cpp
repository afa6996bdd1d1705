/*
 * Converts between the settings section, plain patterns and the list items the windows show. On
 * reading, ReadPatterns picks the numbered keys and PatternItem adds the type name to each
 * pattern; on writing, ItemPattern cuts the type name off again, so it is never stored. The other
 * functions work on text alone: comparing items, taking an extension, and turning typed text into
 * a pattern.
 */
#include "diskspace/temppatterns.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "diskspace/dupscan.h"
#include "diskspace/helpers.h"
#include "platform/inifile.h"

namespace temppatterns {

namespace {

inline char lowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The number of a key "File" + digits, the digits without a leading zero
// ("File01" is no key of the list); 0 when the key is none of them.
std::int64_t fileKeyNumber(std::string_view key) {
    // "File" plus 1 to 11 digits. That bound keeps the number within 64 bits and still covers the
    // largest 32-bit Number, which has 10 digits. It also makes digits[0] below valid.
    if (key.size() < 5 || key.size() > 15) return 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (lowerAZ(key[i]) != "file"[i]) return 0;
    const std::string_view digits = key.substr(4);
    if (digits[0] == '0') return 0;
    std::int64_t n = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first character that is no digit, so the end check refuses "File7a";
    // it accepts a minus sign, so n <= 0 refuses "File-3".
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || n <= 0) return 0;
    return n;
}

}  // namespace

const std::vector<std::string>& BuiltInPatterns() {
    static const std::vector<std::string> patterns{"*.tmp", "*.fts", "*.bak", "*.$$$"};
    return patterns;
}

const std::vector<std::string>& DefaultPatterns() {
    static const std::vector<std::string> patterns{"*.tmp", "*.temp", "*.fts", "*.bak", "*.old", "*.$$$"};
    return patterns;
}

// "a.tar.gz" gives ".gz" and "*." gives ".". The result points into name, which must outlive it.
std::string_view ExtensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string PatternItem(const std::string& pattern) {
    return pattern + '\t' + GetFileTypeName(std::string(ExtensionOf(pattern)));
}

std::string_view ItemPattern(std::string_view item) { return item.substr(0, item.find('\t')); }

std::string PatternToExt(std::string_view item) {
    const std::size_t tab = item.find('\t');
    // Also keeps tab - 1 from wrapping below zero. For "*.TMP", a TAB and a type, tab is 5 and the
    // four characters from index 1 give ".tmp".
    if (tab == std::string_view::npos || tab < 1) return {};
    std::string ext(item.substr(1, tab - 1));
    for (char& c : ext) c = lowerAZ(c);
    return ext;
}

bool SameItem(std::string_view a, std::string_view b) { return dupscan::CompareIgnoringCase(a, b) == 0; }

std::vector<std::string> ReadPatterns(const TIniFile& ini) {
    const std::int32_t number = ini.ReadInteger(kSection, "Number", -1);
    if (number < 0) return BuiltInPatterns();
    std::vector<std::pair<std::int64_t, std::string>> found;
    if (number > 0) {
        // Only the keys that exist: a Number of two billion costs no more
        // than the section.
        for (const std::string& line : ini.ReadSectionValues(kSection)) {
            const std::size_t eq = line.find('=');
            const std::int64_t n = fileKeyNumber(std::string_view(line).substr(0, eq));
            // With Number 2, an empty File2 is skipped and File3 ignored as a leftover of a longer
            // list.
            if (n == 0 || n > number || eq + 1 >= line.size()) continue;
            found.emplace_back(n, line.substr(eq + 1));
        }
    }
    // By number, not by text or place in the section: File10 comes after File2.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> patterns;
    patterns.reserve(found.size());
    for (auto& f : found) patterns.push_back(std::move(f.second));
    return patterns;
}

std::vector<std::string> ReadItems(const TIniFile& ini) {
    std::vector<std::string> items;
    for (const std::string& p : ReadPatterns(ini)) items.push_back(PatternItem(p));
    return items;
}

void WriteItems(TIniFile& ini, const std::vector<std::string>& items) {
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(items.size() + 1);
    // Written for an empty list too: 0 reads back as an empty list, while a missing Number would
    // bring the built-in patterns back.
    values.emplace_back("Number", std::to_string(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        values.emplace_back("File" + std::to_string(i + 1), std::string(ItemPattern(items[i])));
    ini.WriteStrings(kSection, values);
}

std::string PatternFromTyped(const std::string& typed) {
    if (typed == "*.*" || typed == ".*" || typed == "*") return {};
    // Must follow the refusals above, since "*.*" starts with "*." as well.
    if (typed.compare(0, 2, "*.") == 0) return typed;
    const bool star = typed.find('*') != std::string::npos;
    const bool dot = typed.find('.') != std::string::npos;
    if (!star && !dot) return "*." + typed;
    // Only a star is missing here: ".tmp" becomes "*.tmp", and "a.tmp" becomes "*a.tmp".
    if (!star) return "*" + typed;
    return typed;
}

}  // namespace temppatterns
