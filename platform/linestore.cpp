#include "platform/linestore.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace plat {

namespace {
// Blocks grow from the first to the largest, so that a short list costs little
// and a long one few allocations.
constexpr std::size_t kFirstBlock = std::size_t(16) << 10;
constexpr std::size_t kLargestBlock = std::size_t(4) << 20;
constexpr std::size_t kSlot = sizeof(std::uint32_t);
// Large blocks are mapped on huge-page bounds and asked to take huge pages: a
// list of a hundred megabytes then costs a few dozen page faults, not tens of
// thousands (each of them dear on a virtual machine).
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;

char* mapBlock(std::size_t& cap) {
    cap = (cap + kHugePage - 1) / kHugePage * kHugePage;
    void* p = ::mmap(nullptr, cap + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    if (const std::size_t tail = start + cap + kHugePage - (aligned + cap))
        ::munmap(reinterpret_cast<char*>(aligned) + cap, tail);
    ::madvise(reinterpret_cast<void*>(aligned), cap, MADV_HUGEPAGE);  // advice: a refusal changes nothing
    return reinterpret_cast<char*>(aligned);
}

// Gives a mapped block its memory now: the system's populate advice, or one
// write per page where the system has none.
void populate(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (::madvise(data, size, MADV_POPULATE_WRITE) == 0) return;
#endif
    for (std::size_t at = 0; at < size; at += kPage) reinterpret_cast<volatile char*>(data)[at] = 0;
}
}  // namespace

void LineStore::prepareSpare() {
    if (spare_.data) return;
    std::size_t cap = kLargestBlock;
    char* data = mapBlock(cap);
    if (!data) return;  // the next block is then mapped when it is needed
    try {
        spare_.ready = std::async(std::launch::async, [data, cap] { populate(data, cap); });
    } catch (...) {
        // No thread to spare: the block takes its memory as it is filled.
    }
    spare_.data = data;
    spare_.capacity = cap;
}

void LineStore::dropSpare() {
    if (!spare_.data) return;
    if (spare_.ready.valid()) spare_.ready.wait();
    ::munmap(spare_.data, spare_.capacity);
    spare_ = Spare();
}

void LineStore::freeBlocks() {
    dropSpare();
    for (Block& b : blocks_) {
        if (b.mapped) ::munmap(b.data, b.capacity);
        else std::free(b.data);
    }
    blocks_.clear();
}

LineStore::~LineStore() { freeBlocks(); }

LineStore::LineStore(LineStore&& o) noexcept
    : blocks_(std::move(o.blocks_)),
      count_(o.count_),
      textBytes_(o.textBytes_),
      longest_(o.longest_),
      spare_(std::exchange(o.spare_, Spare())) {
    o.blocks_.clear();
    o.count_ = o.textBytes_ = 0;
    o.longest_ = 0;
    ++o.generation_;
}

LineStore& LineStore::operator=(LineStore&& o) noexcept {
    if (this != &o) {
        clear();
        std::swap(blocks_, o.blocks_);
        std::swap(spare_, o.spare_);
        count_ = std::exchange(o.count_, 0);
        textBytes_ = std::exchange(o.textBytes_, 0);
        longest_ = std::exchange(o.longest_, 0);
        ++o.generation_;
    }
    return *this;
}

LineStore& LineStore::operator=(std::initializer_list<std::string_view> lines) {
    clear();
    for (std::string_view l : lines) append(l);
    return *this;
}

void LineStore::clear() {
    freeBlocks();
    blocks_.shrink_to_fit();
    count_ = textBytes_ = 0;
    longest_ = 0;
    ++generation_;
}

std::int64_t LineStore::heldBytes() const {
    std::int64_t n = static_cast<std::int64_t>(blocks_.capacity() * sizeof(Block));
    for (const Block& b : blocks_) n += static_cast<std::int64_t>(b.capacity);
    return n + static_cast<std::int64_t>(spare_.capacity);
}

void LineStore::seal(Block& b) {
    // Worth it only when much of the block would stay unused.
    if (b.sealed || b.free() < b.capacity / 8) return;
    auto* starts = reinterpret_cast<std::uint32_t*>(b.data + b.capacity) - b.lines;
    std::reverse(starts, starts + b.lines);
    const std::size_t at = (b.used + 3) / 4 * 4;
    std::memmove(b.data + at, starts, b.lines * kSlot);
    const std::size_t size = at + b.lines * kSlot;
    if (b.mapped) {
        const std::size_t keep = (size + kPage - 1) / kPage * kPage;
        if (keep < b.capacity && ::munmap(b.data + keep, b.capacity - keep) == 0) b.capacity = keep;
    } else {
        if (void* p = std::realloc(b.data, size)) b.data = static_cast<char*>(p);
        b.capacity = size;
    }
    b.sealed = true;
}

void LineStore::openBlock(std::size_t need) {
    std::size_t cap = kFirstBlock;
    if (!blocks_.empty()) {
        seal(blocks_.back());
        for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it)
            if (!it->sealed) {  // the last block of the usual kind sets the next size
                cap = std::min(kLargestBlock, std::max(kFirstBlock, it->capacity * 2));
                break;
            }
    }
    // A line longer than a block gets a block of its own size.
    cap = std::max(cap, (need + 3) / 4 * 4);
    Block b;
    b.mapped = cap >= kHugePage;
    if (b.mapped && cap == kLargestBlock && spare_.data) {
        if (spare_.ready.valid()) spare_.ready.wait();
        b.data = spare_.data;
        spare_ = Spare();
    } else {
        b.data = b.mapped ? mapBlock(cap) : static_cast<char*>(std::malloc(cap));
    }
    if (!b.data) throw std::bad_alloc();
    b.capacity = cap;
    b.first = count_;
    blocks_.push_back(b);
    if (b.mapped) prepareSpare();
}

void LineStore::append(std::string_view line) {
    const std::size_t need = line.size() + kSlot;
    if (blocks_.empty() || blocks_.back().sealed || blocks_.back().free() < need) openBlock(need);
    Block& b = blocks_.back();
    if (!line.empty()) std::memcpy(b.data + b.used, line.data(), line.size());
    ++b.lines;
    reinterpret_cast<std::uint32_t*>(b.data + b.capacity)[-static_cast<std::ptrdiff_t>(b.lines)] =
        static_cast<std::uint32_t>(b.used);
    b.used += line.size();
    ++count_;
    textBytes_ += static_cast<std::int64_t>(line.size());
    longest_ = std::max(longest_, line.size());
}

std::size_t LineStore::blockOf(std::int64_t i, std::size_t hint) const {
    if (hint < blocks_.size()) {
        const Block& h = blocks_[hint];
        if (i >= h.first && i < h.first + h.lines) return hint;
        if (hint + 1 < blocks_.size()) {
            const Block& n = blocks_[hint + 1];
            if (i >= n.first && i < n.first + n.lines) return hint + 1;
        }
    }
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                     [](std::int64_t v, const Block& b) { return v < b.first; });
    return static_cast<std::size_t>(it - blocks_.begin()) - 1;
}

std::string_view LineStore::operator[](std::int64_t i) const {
    const Block& b = blocks_[blockOf(i, blocks_.size() - 1)];
    return b.line(static_cast<std::uint32_t>(i - b.first));
}

std::string_view LineStore::const_iterator::operator*() const {
    block_ = store_->blockOf(index_, block_);
    const Block& b = store_->blocks_[block_];
    return b.line(static_cast<std::uint32_t>(index_ - b.first));
}

bool operator==(const LineStore& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    std::size_t k = 0;
    bool same = true;
    a.forEach([&](std::string_view l) { same = same && l == b[k++]; });
    return same;
}

bool writeLines(const LineStore& lines, std::string_view end, std::FILE* out) {
    bool ok = true;
    lines.forEach([&](std::string_view l) {
        ok = ok && std::fwrite(l.data(), 1, l.size(), out) == l.size() &&
             std::fwrite(end.data(), 1, end.size(), out) == end.size();
    });
    return ok && std::fflush(out) == 0;
}

}  // namespace plat
