/*
 * Splits, trims, searches and pads byte strings, keeping no state between calls. Two notions of
 * white space run side by side: trimming also drops control bytes, while the blank searches step
 * over spaces and tabs alone. Tokenize relies on a separator lookup and a run skipper, and
 * CollapseWhiteSpace takes its bounds from the two blank searches.
 */
#include "multireplace/ZQUtil.h"

#include <algorithm>

namespace {

// The parameter is unsigned so that bytes from 128 up are kept; as negative chars they would count
// as below 33.
bool isTrimmed(unsigned char c) { return c < 33 || c == 127; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Length of the separator that begins at pos (the first listed wins), 0 when none.
std::size_t separatorAt(std::string_view text, std::size_t pos, const std::vector<std::string>& seps) {
    // List order decides between separators that start alike: with "a" listed before "ab", the
    // text "ab" answers 1 and the "b" stays as text. An empty separator would match everywhere
    // with length 0 and hide those after it, so it is passed over.
    for (const std::string& s : seps)
        if (!s.empty() && text.substr(pos, s.size()) == s) return s.size();
    return 0;
}

std::size_t skipSeparatorRun(std::string_view text, std::size_t pos, const std::vector<std::string>& seps) {
    while (pos < text.size()) {
        std::size_t len = separatorAt(text, pos, seps);
        if (len == 0) break;
        pos += len;
    }
    return pos;
}

}  // namespace

std::int64_t Tokenize(std::string_view text, const std::vector<std::string>& separators,
                      std::vector<std::string>* pieces) {
    if (!pieces || text.empty()) return 0;
    // The text must not be a view into a string of this list, which is destroyed here before the
    // scan reads it.
    pieces->clear();
    const std::size_t n = text.size();
    std::size_t pos = skipSeparatorRun(text, 0, separators);
    // One forward scan: every position is looked at once, so long texts with
    // many pieces stay linear.
    std::size_t scan = pos;
    while (pos < n) {
        // A separator that begins at the last byte does not split; it is cut
        // off with the last piece below.
        std::size_t hit = n, len = 0;
        for (; scan + 1 < n; ++scan) {
            len = separatorAt(text, scan, separators);
            if (len) {
                hit = scan;
                break;
            }
        }
        if (hit == n) break;
        // pos comes from skipSeparatorRun and so never stands on a separator; hit is therefore
        // above pos and the piece has at least one byte.
        pieces->emplace_back(text.substr(pos, hit - pos));
        pos = skipSeparatorRun(text, hit + len, separators);
        scan = pos;
    }
    // With "," the text "a,b," gives "a" in the loop, then pos is 2 and the scan stops before the
    // last byte. The search here finds the comma at 3, so "b" is added and the answer is 2.
    if (pos < n) {
        std::size_t end = n;
        for (std::size_t q = pos; q < n; ++q)
            if (separatorAt(text, q, separators)) {
                end = q;
                break;
            }
        if (end > pos) pieces->emplace_back(text.substr(pos, end - pos));
    }
    return static_cast<std::int64_t>(pieces->size());
}

std::string TrimText(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isTrimmed(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && isTrimmed(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

namespace {
bool trimsToNothing(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return isTrimmed(static_cast<unsigned char>(c)); });
}
}  // namespace

std::int64_t FirstNonBlank(std::string_view text) {
    // This test makes "\r\n" answer 0 although neither byte is a blank, while "\r\nA" answers 1.
    if (trimsToNothing(text)) return 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!isBlank(text[i])) return static_cast<std::int64_t>(i) + 1;
    return 0;
}

std::int64_t LastNonBlank(std::string_view text) {
    if (trimsToNothing(text)) return 0;
    for (std::size_t i = text.size(); i > 0; --i)
        if (!isBlank(text[i - 1])) return static_cast<std::int64_t>(i);
    return 0;
}

std::string CollapseWhiteSpace(std::string_view text) {
    const std::int64_t first = FirstNonBlank(text);
    if (first == 0) return std::string(text);
    const std::size_t b = static_cast<std::size_t>(first - 1);
    // Both searches start with the same test, so a nonzero first means a nonzero last and e is
    // above b. For two blanks, "a", blank, tab, "b" and one blank, b is 2 and e is 6: the result
    // keeps both outer ends around "a b".
    const std::size_t e = static_cast<std::size_t>(LastNonBlank(text));  // one past the last
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, b));
    bool inRun = false;
    for (std::size_t i = b; i < e; ++i) {
        if (isBlank(text[i])) {
            if (!inRun) out.push_back(' ');
            inRun = true;
        } else {
            out.push_back(text[i]);
            inRun = false;
        }
    }
    out.append(text.substr(e));
    return out;
}

std::string Spaces(std::int64_t n) { return RepeatChar(n, ' '); }

std::string RepeatChar(std::int64_t n, char c) {
    return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string();
}

std::string PadRight(std::string_view text, std::int64_t n) {
    if (n <= 0) return {};
    const auto want = static_cast<std::size_t>(n);
    if (text.size() >= want) return std::string(text.substr(0, want));
    return std::string(text) + std::string(want - text.size(), ' ');
}

std::string PadLeft(std::string_view text, std::int64_t n) {
    if (n <= 0) return {};
    const auto want = static_cast<std::size_t>(n);
    // A text that is too long loses its end here as well, not its start: "abcdef" cut to 3 is
    // "abc".
    if (text.size() >= want) return std::string(text.substr(0, want));
    return std::string(want - text.size(), ' ') + std::string(text);
}

std::int64_t PosFrom(std::string_view pattern, std::string_view text, std::int64_t skip) {
    if (pattern.empty() || text.empty()) return 0;
    if (skip < 0) skip = 0;
    if (static_cast<std::uint64_t>(skip) >= text.size()) return 0;
    // The answer counts from the start of the text, not from skip, so passing it back as skip
    // finds the next occurrence, overlapping ones included: "aa" in "aaa" gives 1, then 2.
    const std::size_t at = text.find(pattern, static_cast<std::size_t>(skip));
    return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}
