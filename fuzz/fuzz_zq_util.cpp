// The string helpers of the search-and-replace program that take separators
// and patterns. Input: the first line is a text, then a line of separators
// split at "|" (none when empty), then a pattern, then a skip count.
// Tokenize is checked against a plain reading of its rule (split at every
// separator, the first listed one winning where several begin, runs as one,
// no empty piece); PosFrom against a plain search and its bounds;
// CollapseWhiteSpace and the trims against what they promise.
#include <charconv>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "multireplace/ZQUtil.h"

namespace {

// Only these two count as white space for CollapseWhiteSpace, FirstNonBlank and LastNonBlank;
// TrimText is held to the wider set of isTrimmed below.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// The unsigned parameter matters: as a signed char, a byte from 128 up would be negative and count
// as below 33.
bool isTrimmed(unsigned char c) { return c < 33 || c == 127; }

std::vector<std::string> plainTokenize(std::string_view text, const std::vector<std::string>& seps) {
    std::vector<std::string> out;
    std::string piece;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 0;
        // The first listed match wins, not the longest: "xaby" with "a" before "ab" gives "x" and
        // "by", with "ab" first it gives "x" and "y". An empty separator is passed over, as it
        // would match everywhere with length 0 and end the search for a real one.
        for (const auto& s : seps)
            if (!s.empty() && text.substr(i, s.size()) == s) {
                len = s.size();
                break;
            }
        if (len == 0) {
            piece += text[i++];
            continue;
        }
        if (!piece.empty()) out.push_back(std::move(piece));
        // A moved-from string has no promised content, so it is emptied before the next piece is
        // gathered.
        piece.clear();
        i += len;
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

std::string joinShown(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += fuzz::shown(s) + " ";
    return out;
}

void checkTokenize(std::string_view text, const std::vector<std::string>& seps) {
    // The entry put in beforehand shows what Tokenize does with the list: an empty text must leave
    // it as it is, while any other text must replace it.
    std::vector<std::string> pieces{"left alone"};
    const std::int64_t n = Tokenize(text, seps, &pieces);
    const std::string detail = fuzz::shown(text) + " seps " + joinShown(seps) + "-> " + joinShown(pieces);
    FUZZ_CHECK_MSG(Tokenize(text, seps, nullptr) == 0, detail);
    if (text.empty()) {
        FUZZ_CHECK_MSG(n == 0 && pieces.size() == 1 && pieces[0] == "left alone", detail);
        return;
    }
    FUZZ_CHECK_MSG(n == static_cast<std::int64_t>(pieces.size()), detail);
    FUZZ_CHECK_MSG(pieces == plainTokenize(text, seps), detail + " expected " + joinShown(plainTokenize(text, seps)));
    for (const auto& p : pieces) FUZZ_CHECK_MSG(!p.empty(), detail);
}

void checkPosFrom(std::string_view pattern, std::string_view text, std::int64_t skip) {
    const std::int64_t got = PosFrom(pattern, text, skip);
    const std::string detail = fuzz::shown(pattern) + " in " + fuzz::shown(text) + " after " + std::to_string(skip) +
                               " -> " + std::to_string(got);
    // Positions count from 1, and 0 means not found. "b" in "abcb" is expected at 2 with skip 0
    // and at 4 with skip 2. A negative skip counts as 0, and an empty pattern is never found.
    std::int64_t expect = 0;
    if (!pattern.empty() && !text.empty() && skip < static_cast<std::int64_t>(text.size())) {
        for (std::size_t i = static_cast<std::size_t>(skip < 0 ? 0 : skip); i + pattern.size() <= text.size(); ++i)
            if (text.substr(i, pattern.size()) == pattern) {
                expect = static_cast<std::int64_t>(i) + 1;
                break;
            }
    }
    FUZZ_CHECK_MSG(got == expect, detail);
}

void checkWhiteSpace(std::string_view text) {
    const std::string detail = fuzz::shown(text);
    const std::string trimmed = TrimText(text);
    FUZZ_CHECK_MSG(trimmed.empty() || (!isTrimmed(trimmed.front()) && !isTrimmed(trimmed.back())), detail);
    // The result must be one unbroken piece of the text, so a trim that also dropped something
    // inside would fail here.
    FUZZ_CHECK_MSG(text.find(trimmed) != std::string_view::npos, detail);

    const std::int64_t first = FirstNonBlank(text), last = LastNonBlank(text);
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    FUZZ_CHECK_MSG((first == 0) == (last == 0) && (first == 0) == trimmed.empty(), detail);
    const std::string collapsed = CollapseWhiteSpace(text);
    // A text with nothing but blanks has no inside to collapse and must come back unchanged.
    if (first == 0) {
        FUZZ_CHECK_MSG(collapsed == text, detail);
        return;
    }
    FUZZ_CHECK_MSG(first >= 1 && first <= last && last <= size, detail);
    FUZZ_CHECK_MSG(!isBlank(text[first - 1]) && !isBlank(text[last - 1]), detail);
    for (std::int64_t i = 0; i < first - 1; ++i) FUZZ_CHECK_MSG(isBlank(text[i]), detail);
    for (std::int64_t i = last; i < size; ++i) FUZZ_CHECK_MSG(isBlank(text[i]), detail);

    // The white space around stays; inside, every run of blanks and tabs is one blank.
    const std::string_view head = text.substr(0, first - 1), tail = text.substr(last);
    const std::string detail2 = detail + " -> " + fuzz::shown(collapsed);
    // Checked first, because the subtractions of sizes below would wrap round if the result were
    // shorter than both ends together.
    FUZZ_CHECK_MSG(collapsed.size() >= head.size() + tail.size(), detail2);
    FUZZ_CHECK_MSG(collapsed.compare(0, head.size(), head) == 0, detail2);
    FUZZ_CHECK_MSG(collapsed.compare(collapsed.size() - tail.size(), tail.size(), tail) == 0, detail2);
    const std::string_view inner = std::string_view(collapsed).substr(head.size(), collapsed.size() - head.size() - tail.size());
    std::string expect;
    // Looking back at i - 1 stays in bounds, since the loop starts on a byte that is not blank. "
    // a \t b " has first 3 and last 7, so the inside becomes "a b" and the whole "  a b ".
    for (std::int64_t i = first - 1; i < last; ++i) {
        if (!isBlank(text[i])) expect += text[i];
        else if (!isBlank(text[i - 1])) expect += ' ';  // the first of a run
    }
    FUZZ_CHECK_MSG(inner == expect, detail2);
    // Collapsing twice must give the same as collapsing once.
    FUZZ_CHECK_MSG(CollapseWhiteSpace(collapsed) == collapsed, detail2);
}

void checkPadding(std::string_view text, std::int64_t n) {
    // Both pads give exactly n bytes and cut a longer text at its end: "abc" sits at offset 0 or 2
    // for n = 5, and becomes "ab" either way for n = 2. Zero or a negative n gives an empty
    // string.
    const std::string right = PadRight(text, n), left = PadLeft(text, n), sp = Spaces(n);
    const std::size_t want = n > 0 ? static_cast<std::size_t>(n) : 0;
    FUZZ_CHECK(right.size() == want && left.size() == want && sp.size() == want);
    FUZZ_CHECK(sp.find_first_not_of(' ') == std::string::npos);
    const std::size_t kept = std::min(want, text.size());
    FUZZ_CHECK(right.compare(0, kept, text.substr(0, kept)) == 0);
    FUZZ_CHECK(left.compare(want - kept, kept, text.substr(0, kept)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ls = fuzz::lines(fuzz::asText(data, size));
    const std::string_view text = ls.size() > 0 ? ls[0] : std::string_view();
    std::vector<std::string> seps;
    if (ls.size() > 1 && !ls[1].empty())
        for (std::size_t i = 0;;) {
            // Two bars in a row, or one at the end, give an empty separator, so Tokenize meets
            // those too.
            const std::size_t bar = ls[1].find('|', i);
            seps.emplace_back(ls[1].substr(i, bar == std::string_view::npos ? std::string_view::npos : bar - i));
            if (bar == std::string_view::npos) break;
            i = bar + 1;
        }
    const std::string_view pattern = ls.size() > 2 ? ls[2] : std::string_view();
    std::int64_t skip = 0;
    // Without a readable number, or with one out of range, skip stays 0.
    if (ls.size() > 3) std::from_chars(ls[3].data(), ls[3].data() + ls[3].size(), skip);

    checkTokenize(text, seps);
    checkTokenize(text, {});
    checkPosFrom(pattern, text, skip);
    checkPosFrom(pattern, text, 0);
    checkWhiteSpace(text);
    checkWhiteSpace(pattern);
    // The remainder keeps its sign, so negative widths are tried too, while no padded string grows
    // past 4095 bytes.
    checkPadding(text, skip % 4096);
    return 0;
}
