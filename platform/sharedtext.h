#pragma once
// An immutable byte string shared by reference: one allocation holding a
// count, the length and the bytes. Result lists hold their lines in this form
// so that the sorted list, the list of shown lines and the grid keep a single
// copy of each line (a million results would not fit three times over).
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
        return rep_ ? std::string_view(bytes(rep_), rep_->size) : std::string_view();
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    std::size_t size() const noexcept { return rep_ ? rep_->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return rep_ ? bytes(rep_) : ""; }

    // Where the bytes lie (null when empty): releasing many texts in this
    // order walks memory once instead of jumping around it.
    const void* address() const noexcept { return rep_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.rep_ == b.rep_ || a.view() == b.view();
    }

private:
    // The bytes follow the header in the same allocation.
    struct Rep {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size;
    };
    static char* bytes(Rep* r) noexcept { return reinterpret_cast<char*>(r + 1); }
    static Rep* make(std::string_view s) {
        if (s.empty()) return nullptr;
        if (s.size() > UINT32_MAX - 16) throw std::bad_alloc();
        void* mem = ::operator new(sizeof(Rep) + s.size() + 1);
        Rep* r = new (mem) Rep{{1}, static_cast<std::uint32_t>(s.size())};
        std::memcpy(bytes(r), s.data(), s.size());
        bytes(r)[s.size()] = '\0';
        return r;
    }
    void retain() noexcept {
        if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            rep_->~Rep();
            ::operator delete(rep_);
        }
        rep_ = nullptr;
    }
    Rep* rep_ = nullptr;
};

}  // namespace plat
