#pragma once
// The text of a grid row, its cells joined by TAB. A scan's rows repeat the
// same long piece (a folder's path) in row after row; a row keeps that piece
// shared with the other rows of its folder and only its own bytes apart, so
// a million rows of deep folders hold each path once per folder, not once per
// row. Readers see one line: own[0, at) + shared + own[at, end).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sharedtext.h"

namespace plat {

class RowText {
public:
    RowText() noexcept = default;
    // A line that shares nothing.
    RowText(SharedText line) noexcept : own_(std::move(line)) {}  // NOLINT: a line is a row text
    // The row's own bytes with the shared piece to go at offset at of them;
    // pooled: the own bytes laid in the thread's block (SharedText::pooled).
    RowText(std::string_view own, SharedText shared, std::uint32_t at, bool pooled = false) {
        if (shared.empty()) {
            own_ = pooled ? SharedText::pooled(own) : SharedText(own);
            return;
        }
        if (at > own.size()) at = static_cast<std::uint32_t>(own.size());
        own_ = SharedText::withWord(own, at, pooled);
        shared_ = std::move(shared);
    }
    RowText(const SharedText& own, SharedText shared, std::uint32_t at)
        : RowText(own.view(), std::move(shared), at, own.isPooled()) {}

    std::size_t size() const noexcept { return own_.size() + shared_.size(); }
    bool empty() const noexcept { return size() == 0; }
    // The line's pieces in order (the middle one shared; any may be empty).
    std::string_view piece(int i) const noexcept {
        const std::string_view own = own_.view();
        const std::size_t at = shared_.empty() ? own.size() : own_.word();
        return i == 0 ? own.substr(0, at) : i == 1 ? shared_.view() : own.substr(at);
    }
    // The line whole, and whole at the end of out.
    std::string str() const;
    void appendTo(std::string& out) const;
    // Cell col (0-based): a view into the row's bytes when the cell lies in one
    // piece, else put together in scratch. Empty past the last cell.
    std::string_view field(std::int64_t col, std::string& scratch) const;
    // Up to n of the line's bytes from offset from, copied to out; how many.
    std::size_t copy(char* out, std::size_t from, std::size_t n) const;
    // Where the row's own bytes lie (null when it has none): identifies a
    // row's text, and releasing many in this order walks memory once.
    const void* address() const noexcept { return own_.address(); }
    const SharedText& own() const noexcept { return own_; }
    const SharedText& shared() const noexcept { return shared_; }

    friend bool operator==(const RowText& a, const RowText& b);

private:
    // Where the shared piece goes is kept with the own bytes (their word):
    // two words a row, in the grid and in the list of shown lines.
    SharedText own_;
    SharedText shared_;
};

static_assert(sizeof(RowText) == 2 * sizeof(void*), "a row text stays two words");

}  // namespace plat
