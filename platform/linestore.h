#pragma once
// Lines of bytes kept in one growing store: the lines go one after the other
// into large blocks, each block holding the start of each of its lines at its
// far end, so that a line costs its bytes and four more, and appending one
// allocates nothing until a block is full. A block left with much room unused
// (a long line came next) is cut to what it holds. Lines are read back by
// index (a view into the block, valid until the next append or clear) or in
// order, block by block.
//
// A results list of millions of lines would otherwise cost a heap string each,
// several times its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <future>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class LineStore {
    struct Block;

public:
    LineStore() = default;
    ~LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;
    LineStore(LineStore&& o) noexcept;
    LineStore& operator=(LineStore&& o) noexcept;
    // The lines given, in place of what the store held.
    LineStore& operator=(std::initializer_list<std::string_view> lines);

    void append(std::string_view line);
    void push_back(std::string_view line) { append(line); }
    // Empties the store and gives its memory back.
    void clear();

    // As a vector of strings counts (the list a store stands in for).
    std::size_t size() const { return static_cast<std::size_t>(count_); }
    std::int64_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Line i (0 <= i < size()); the view stays valid until the next append or clear().
    std::string_view operator[](std::int64_t i) const;
    std::string_view back() const { return (*this)[count_ - 1]; }

    // The bytes of all lines together (no line ends), the length of the
    // longest line, and the memory the store holds for them.
    std::int64_t textBytes() const { return textBytes_; }
    std::size_t longestLine() const { return longest_; }
    std::int64_t heldBytes() const;

    // Changes whenever the store is emptied (or moved from), so that a reader
    // that keeps an index can tell that its lines are gone.
    std::uint64_t generation() const { return generation_; }

    // Every line in order: f(std::string_view).
    template <class F>
    void forEach(F&& f) const;

    // In order, line by line; a step finds the next block without a search.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const;
        std::string_view operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { ++index_; return *this; }
        const_iterator operator++(int) { const_iterator t = *this; ++index_; return t; }
        const_iterator& operator--() { --index_; return *this; }
        const_iterator operator--(int) { const_iterator t = *this; --index_; return t; }
        const_iterator& operator+=(difference_type n) { index_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { index_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_ - b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        friend class LineStore;
        const_iterator(const LineStore* s, std::int64_t i) : store_(s), index_(i) {}
        const LineStore* store_ = nullptr;
        std::int64_t index_ = 0;
        mutable std::size_t block_ = 0;  // where the last line read was found
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

    friend bool operator==(const LineStore& a, const std::vector<std::string>& b);

private:
    struct Block {
        char* data = nullptr;
        std::size_t capacity = 0;  // bytes allocated, a multiple of 4 while open
        std::size_t used = 0;      // bytes of lines from the front
        std::uint32_t lines = 0;
        bool sealed = false;       // starts moved to just after the bytes, block cut to size
        bool mapped = false;       // mapped on its own (large), else from the heap
        std::int64_t first = 0;    // index of its first line
        // The starts of the lines: newest first at the far end while the block
        // is open, oldest first after the bytes once it is sealed.
        const std::uint32_t* starts() const {
            const std::size_t at = sealed ? (used + 3) / 4 * 4 : capacity - lines * sizeof(std::uint32_t);
            return reinterpret_cast<const std::uint32_t*>(data + at);
        }
        std::string_view line(std::uint32_t k) const {
            const std::uint32_t* s = starts();
            const std::size_t from = sealed ? s[k] : s[lines - 1 - k];
            const std::size_t to = k + 1 < lines ? (sealed ? s[k + 1] : s[lines - 2 - k]) : used;
            return std::string_view(data + from, to - from);
        }
        std::size_t free() const { return sealed ? 0 : capacity - used - lines * sizeof(std::uint32_t); }
    };

    std::size_t blockOf(std::int64_t i, std::size_t hint) const;
    void openBlock(std::size_t need);
    void seal(Block& b);
    void freeBlocks();
    // The next large block, mapped and given its memory on a helper thread
    // while this one fills: a hundred megabytes of fresh memory cost the
    // thread that first touches them a noticeable time (most on a virtual
    // machine), and the thread that appends need not be the one.
    struct Spare {
        char* data = nullptr;
        std::size_t capacity = 0;
        std::future<void> ready;
    };
    void prepareSpare();
    void dropSpare();

    std::vector<Block> blocks_;
    std::int64_t count_ = 0;
    std::int64_t textBytes_ = 0;
    std::size_t longest_ = 0;
    std::uint64_t generation_ = 1;
    Spare spare_;
};

template <class F>
void LineStore::forEach(F&& f) const {
    for (const Block& b : blocks_)
        for (std::uint32_t k = 0; k < b.lines; ++k) f(b.line(k));
}

inline bool operator==(const std::vector<std::string>& a, const LineStore& b) { return b == a; }

// Every line followed by end, streamed to out; false when writing failed.
bool writeLines(const LineStore& lines, std::string_view end, std::FILE* out);

}  // namespace plat
