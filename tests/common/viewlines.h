#pragma once
// A plain reading of a file's display lines and of a byte search, held in
// memory, to check the file viewer's model against (tests and fuzzing).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plain {

struct Line {
    std::int64_t start;
    std::string text;  // without its end
    int endBytes;      // 0 after a cut or at the end, 1 LF, 2 CR LF
};

// Lines end at LF, a CR before it belonging to the end; a line longer than
// maxLine bytes is cut every maxLine bytes, a cut moved back to the lead byte
// of a UTF-8 sequence in the 3 bytes before it (not back to the line's own
// start) when the sequence would reach past the cut.
inline std::vector<Line> displayLines(std::string_view file, std::int64_t maxLine = 4096) {
    std::vector<Line> out;
    const auto n = static_cast<std::int64_t>(file.size());
    std::int64_t pos = 0;
    while (pos < n) {
        const std::size_t nl = file.find('\n', static_cast<std::size_t>(pos));
        const std::int64_t lineEnd = nl == std::string_view::npos ? n : static_cast<std::int64_t>(nl);
        std::int64_t contentEnd = lineEnd;
        int endBytes = nl == std::string_view::npos ? 0 : 1;
        if (endBytes && lineEnd > pos && file[static_cast<std::size_t>(lineEnd - 1)] == '\r') {
            --contentEnd;
            endBytes = 2;
        }
        std::int64_t s = pos;
        while (contentEnd - s > maxLine) {
            const std::int64_t c = s + maxLine;
            std::int64_t q = c;
            for (std::int64_t b = c - 1; b >= c - 3 && b > s; --b) {
                const auto x = static_cast<unsigned char>(file[static_cast<std::size_t>(b)]);
                if (x < 0x80 || x >= 0xF8) break;
                if (x < 0xC0) continue;
                const int len = x >= 0xF0 ? 4 : x >= 0xE0 ? 3 : 2;
                if (b + len > c) q = b;
                break;
            }
            out.push_back({s, std::string(file.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(q - s))), 0});
            s = q;
        }
        out.push_back({s, std::string(file.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(contentEnd - s))), endBytes});
        pos = lineEnd + (endBytes ? 1 : 0);
    }
    return out;
}

inline char foldAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline bool matchesAt(std::string_view file, std::int64_t at, std::string_view needle, bool matchCase) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const char a = file[static_cast<std::size_t>(at) + i], b = needle[i];
        if (matchCase ? a != b : foldAZ(a) != foldAZ(b)) return false;
    }
    return true;
}

// Forward: the first match starting at or after from; backward: the last one
// ending at or before from. -1 when none.
inline std::int64_t search(std::string_view file, std::string_view needle, std::int64_t from, bool backward, bool matchCase) {
    const auto n = static_cast<std::int64_t>(file.size()), len = static_cast<std::int64_t>(needle.size());
    if (len == 0) return -1;
    if (!backward) {
        for (std::int64_t at = from; at + len <= n; ++at)
            if (matchesAt(file, at, needle, matchCase)) return at;
    } else {
        for (std::int64_t at = std::min(from, n) - len; at >= 0; --at)
            if (matchesAt(file, at, needle, matchCase)) return at;
    }
    return -1;
}

}  // namespace plain
