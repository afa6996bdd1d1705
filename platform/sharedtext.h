#pragma once
// An immutable byte string shared by reference: one allocation holding a
// count, the length and the bytes. Result lists hold their lines in this form
// so that the sorted list, the list of shown lines and the grid keep a single
// copy of each line (a million results would not fit three times over).
//
// A scan's million texts are made with pooled(): they are laid one after the
// other in large blocks of the making thread, without an allocation of their
// own; a block is given back when the last text in it is released.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace plat {

class SharedText {
public:
    SharedText() noexcept = default;
    explicit SharedText(std::string_view s) : rep_(make(s)) {}
    // The same text, laid in the calling thread's current block.
    static SharedText pooled(std::string_view s) {
        SharedText t;
        t.rep_ = make(s, true);
        return t;
    }
    // The text with a number of the caller's kept after its bytes, read back
    // with word(): a row keeps where its shared piece goes without a field
    // of its own.
    static SharedText withWord(std::string_view s, std::uint32_t word, bool pooled) {
        SharedText t;
        t.rep_ = make(s, pooled, true, word);
        return t;
    }
    // 0 when the text was not made with a word.
    std::uint32_t word() const noexcept {
        if (!rep_ || !(rep_->size & kWordBit)) return 0;
        std::uint32_t w;
        std::memcpy(&w, bytes(rep_) + size() + 1, sizeof w);
        return w;
    }
    SharedText(const SharedText& o) noexcept : rep_(o.rep_) { retain(); }
    SharedText(SharedText&& o) noexcept : rep_(o.rep_) { o.rep_ = nullptr; }
    SharedText& operator=(const SharedText& o) noexcept {
        if (rep_ != o.rep_) {
            release();
            rep_ = o.rep_;
            retain();
        }
        return *this;
    }
    SharedText& operator=(SharedText&& o) noexcept {
        if (this != &o) {
            release();
            rep_ = o.rep_;
            o.rep_ = nullptr;
        }
        return *this;
    }
    ~SharedText() { release(); }

    std::string_view view() const noexcept {
        return rep_ ? std::string_view(bytes(rep_), rep_->size & kSizeMask) : std::string_view();
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    std::size_t size() const noexcept { return rep_ ? rep_->size & kSizeMask : 0; }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return rep_ ? bytes(rep_) : ""; }

    // Blocks of pooled texts mapped now, in the whole process.
    static std::size_t poolBlocks() noexcept;

    // Laid in a block by pooled().
    bool isPooled() const noexcept { return rep_ && (rep_->size & kPooledBit) != 0; }

    // Where the bytes lie (null when empty): releasing many texts in this
    // order walks memory once instead of jumping around it.
    const void* address() const noexcept { return rep_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.rep_ == b.rep_ || a.view() == b.view();
    }

private:
    // The bytes follow the header in the same allocation. The size's top bit
    // tells a text laid in a block.
    struct Rep {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size;
    };
    static constexpr std::uint32_t kPooledBit = 0x80000000u;
    static constexpr std::uint32_t kWordBit = 0x40000000u;
    static constexpr std::uint32_t kSizeMask = kWordBit - 1;
    static char* bytes(Rep* r) noexcept { return reinterpret_cast<char*>(r + 1); }
    // Room for n bytes in the calling thread's block; null when a text of
    // that size is not pooled or no block could be had.
    static void* poolTake(std::size_t n) noexcept;
    static void poolGive(Rep* r) noexcept;
    static Rep* make(std::string_view s, bool pooled = false, bool withWord = false, std::uint32_t word = 0) {
        if (s.empty()) return nullptr;
        if (s.size() > kSizeMask - 16) throw std::bad_alloc();
        const std::size_t n = sizeof(Rep) + s.size() + 1 + (withWord ? sizeof word : 0);
        void* mem = pooled ? poolTake(n) : nullptr;
        std::uint32_t flags = mem ? kPooledBit : 0;
        if (withWord) flags |= kWordBit;
        if (!mem) mem = ::operator new(n);
        Rep* r = new (mem) Rep{{1}, static_cast<std::uint32_t>(s.size()) | flags};
        std::memcpy(bytes(r), s.data(), s.size());
        bytes(r)[s.size()] = '\0';
        if (withWord) std::memcpy(bytes(r) + s.size() + 1, &word, sizeof word);
        return r;
    }
    void retain() noexcept {
        if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const bool pooled = (rep_->size & kPooledBit) != 0;
            rep_->~Rep();
            if (pooled) poolGive(rep_);
            else ::operator delete(rep_);
        }
        rep_ = nullptr;
    }
    Rep* rep_ = nullptr;
};

}  // namespace plat
