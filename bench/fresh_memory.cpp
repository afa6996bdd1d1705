// What memory the process touches for the first time costs on this machine:
// MB megabytes newly mapped and written once a page, with 4 KiB pages and
// again with transparent huge pages asked for (madvise), each timed.
//
//   fresh_memory [MB]      (default 700)
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Seconds to map, touch every 4 KiB and unmap; -1 when the mapping fails.
double touch(std::size_t bytes, bool huge) {
    const auto from = std::chrono::steady_clock::now();
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return -1;
    if (huge) madvise(p, bytes, MADV_HUGEPAGE);
    volatile char* c = static_cast<char*>(p);
    for (std::size_t i = 0; i < bytes; i += 4096) c[i] = 1;
    munmap(p, bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long mb = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 700;
    if (mb < 1) {
        std::fprintf(stderr, "usage: fresh_memory [MB]\n");
        return 2;
    }
    const std::size_t bytes = static_cast<std::size_t>(mb) << 20;
    const double small = touch(bytes, false);
    const double huge = touch(bytes, true);
    if (small < 0 || huge < 0) {
        std::perror("fresh_memory: mmap");
        return 1;
    }
    std::printf("%ld MB touched: %.2f s with 4 KiB pages (%.1f us a page), %.2f s with huge pages asked for\n", mb,
                small, small * 1e6 / static_cast<double>(bytes / 4096), huge);
    return 0;
}
