#include "platform/sharedtext.h"

#include <sys/mman.h>

#include <cstdint>

namespace plat {

namespace {

// Blocks are aligned to their size, so a text finds its block's head by
// masking its own address. Transparent huge pages are asked for: a block is
// then backed by one page fault instead of 512.
constexpr std::size_t kBlock = std::size_t(2) << 20;
// Longer texts get an allocation of their own: a block stays a block of many.
constexpr std::size_t kLargest = kBlock / 64;
// A block's count of live texts starts at this bias while a thread still
// lays texts in it, so that releases meanwhile never bring it to 0; the
// thread takes the bias off, less what it laid, when it moves on.
constexpr std::int64_t kBias = std::int64_t(1) << 62;

struct BlockHead {
    std::atomic<std::int64_t> live;
};
constexpr std::size_t kHeadRoom = 64;

std::atomic<std::size_t> g_blocks{0};

void dropBlock(BlockHead* head, std::int64_t n) noexcept {
    if (head->live.fetch_sub(n, std::memory_order_acq_rel) == n) {
        munmap(head, kBlock);
        g_blocks.fetch_sub(1, std::memory_order_relaxed);
    }
}

BlockHead* newBlock() noexcept {
    // Twice the size, then the unaligned ends cut off.
    void* raw = mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kBlock - 1) & ~(kBlock - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + 2 * kBlock;
    if (end > aligned + kBlock) munmap(reinterpret_cast<void*>(aligned + kBlock), end - (aligned + kBlock));
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, kBlock, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
    g_blocks.fetch_add(1, std::memory_order_relaxed);
    return new (block) BlockHead{{kBias}};
}

struct Filler {
    BlockHead* head = nullptr;
    std::size_t used = 0;
    std::int64_t laid = 0;

    void leave() noexcept {
        if (head) dropBlock(head, kBias - laid);
        head = nullptr;
    }
    ~Filler() { leave(); }
};

thread_local Filler t_filler;

}  // namespace

void* SharedText::poolTake(std::size_t n) noexcept {
    n = (n + 7) & ~std::size_t(7);
    if (n > kLargest) return nullptr;
    Filler& f = t_filler;
    if (!f.head || f.used + n > kBlock) {
        f.leave();
        f.head = newBlock();
        if (!f.head) return nullptr;
        f.used = kHeadRoom;
        f.laid = 0;
    }
    void* p = reinterpret_cast<char*>(f.head) + f.used;
    f.used += n;
    ++f.laid;
    return p;
}

std::size_t SharedText::poolBlocks() noexcept { return g_blocks.load(std::memory_order_relaxed); }

void SharedText::poolGive(Rep* r) noexcept {
    auto* head = reinterpret_cast<BlockHead*>(reinterpret_cast<std::uintptr_t>(r) & ~(kBlock - 1));
    dropBlock(head, 1);
}

}  // namespace plat
