/*
 * Reads a row's text as one line although it lies in three pieces. Offsets count through the whole
 * line, and each loop keeps the offset where the current piece begins to turn them into places
 * inside it. Cell lookup avoids copying where it can and falls back on the bounded copy for a cell
 * that crosses pieces.
 */
#include "platform/rowtext.h"

#include <algorithm>
#include <cstring>

namespace plat {

void RowText::appendTo(std::string& out) const {
    for (int i = 0; i < 3; ++i) out += piece(i);
}

std::string RowText::str() const {
    std::string s;
    s.reserve(size());
    appendTo(s);
    return s;
}

std::string_view RowText::field(std::int64_t col, std::string& scratch) const {
    if (col < 0) return {};
    // Find the cell's start and end as positions in the whole line, then
    // take it from one piece or join it.
    const std::size_t total = size();
    std::size_t start = 0;
    std::int64_t tabs = 0;
    std::size_t pos = 0;
    bool found = col == 0;
    for (int i = 0; i < 3 && !found; ++i) {
        const std::string_view p = piece(i);
        std::size_t at = 0;
        while (!found) {
            const std::size_t tab = p.find('\t', at);
            if (tab == std::string_view::npos) break;
            if (++tabs == col) {
                start = pos + tab + 1;
                found = true;
            }
            at = tab + 1;
        }
        pos += p.size();
    }
    // Too few TABs means the cell is past the last one; a cell after a trailing TAB is found, but
    // empty.
    if (!found) return {};
    // The end: the next TAB from start on.
    std::size_t end = total;
    pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string_view p = piece(i);
        // Pieces that end at or before start are passed over; later ones are searched from their
        // first byte.
        if (start < pos + p.size()) {
            const std::size_t from = start > pos ? start - pos : 0;
            const std::size_t tab = p.find('\t', from);
            if (tab != std::string_view::npos) {
                end = pos + tab;
                break;
            }
        }
        pos += p.size();
    }
    if (end == start) return {};
    pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string_view p = piece(i);
        // With pieces "a", TAB "/x" and "y", cell 1 is [2, 5) and fits none, so it is joined.
        if (start >= pos && end <= pos + p.size()) return p.substr(start - pos, end - start);
        pos += p.size();
    }
    scratch.resize(end - start);
    copy(scratch.data(), start, end - start);
    return scratch;
}

std::size_t RowText::copy(char* out, std::size_t from, std::size_t n) const {
    std::size_t done = 0, pos = 0;
    for (int i = 0; i < 3 && done < n; ++i) {
        const std::string_view p = piece(i);
        // For pieces of 2, 4 and 2 bytes, from 3 and n 4 take three bytes, then one.
        if (from + done < pos + p.size()) {
            const std::size_t off = from + done - pos;
            const std::size_t k = std::min(n - done, p.size() - off);
            std::memcpy(out + done, p.data() + off, k);
            done += k;
        }
        pos += p.size();
    }
    return done;
}

bool operator==(const RowText& a, const RowText& b) {
    if (a.size() != b.size()) return false;
    if (a.shared_.empty() && b.shared_.empty()) return a.own_ == b.own_;
    // Equal lines may be split at different places, so only the joined text decides.
    return a.str() == b.str();
}

}  // namespace plat
