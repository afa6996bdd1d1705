// Times the folder-hogs scan: the walk, the sorted list and the grid filling
// of the window, on a folder mapped as drive C:, without showing the window.
//
//   tarnwick_dirhog [--all] [--threads N] [--print] FOLDER
//
// Main folders, or All folders with --all. --threads N: threads that list
// folders (1: the caller's thread alone, the single-thread walk; the default:
// one per hardware thread). --print writes every filled row,
// cells joined by TAB. stderr gets the phases and, with --all, the sum of
// the rows' byte totals (every file of the tree once).
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchhost.h"
#include "diskspace/dirhogscan.h"
#include "diskspace/scanwalk.h"
#include "platform/grid.h"
#include "platform/winpath.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tarnwick_dirhog [--all] [--threads N] [--print] FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    dirhogscan::Mode mode = dirhogscan::Mode::MainFolders;
    bool print = false;
    int threads = 0;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--all") mode = dirhogscan::Mode::AllFolders;
        else if (a == "--print") print = true;
        else if (a == "--threads" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end || n < 1 || n > 64) return usage();
            threads = static_cast<int>(n);
        }
        else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
        else return usage();
    }
    if (folder.empty()) return usage();
    const std::string root = BenchFolder("tarnwick_dirhog", folder);
    if (root.empty()) return 1;

    BenchOffscreen();
    QApplication app(argc, argv);
    plat::setDrives({{'C', root}});

    TStringGrid grid;
    grid.setColCount(6);
    grid.setRowCount(2);
    std::vector<plat::RowText> lb;
    std::int64_t rowsUsed = 0;
    bool aborted = false;

    const auto start = std::chrono::steady_clock::now();
    dupscan::SortedResultList lb2;
    dirhogscan::Hooks hooks;
    hooks.listFull = [] { std::fprintf(stderr, "The result list is full.\n"); };
    dirhogscan::DirHogScanner scanner(mode, aborted, lb2, hooks);
    scanwalk::Hooks walkHooks;
    walkHooks.cantOpenDrive = [](const std::string& caption) {
        std::fprintf(stderr, "Can't open drive %s\n", caption.c_str());
    };
    try {
        scanwalk::ScanAllDrives({"C:"}, scanner, dirhogscan::DirHogScanner::walkOptions(threads), aborted, walkHooks);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "tarnwick_dirhog: %s\n", ex.what());
        return 1;
    }
    const auto walked = std::chrono::steady_clock::now();
    lb2.sort(true);
    const auto sorted = std::chrono::steady_clock::now();
    std::int64_t total = 0;
    for (std::size_t i = 0; i < lb2.count(); ++i) total += lb2[i].object.size;
    dupscan::GridTarget target{grid, lb, rowsUsed};
    dirhogscan::copylb2tolb(lb2, target);
    if (rowsUsed > 1) grid.setRowCount(rowsUsed + 1);
    const auto filled = std::chrono::steady_clock::now();
    const auto secs = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const double seconds = secs(start, filled);
    std::fprintf(stderr, "walk %.3f s, sort %.3f s, grid %.3f s\n", secs(start, walked), secs(walked, sorted),
                 secs(sorted, filled));
    if (mode == dirhogscan::Mode::AllFolders) std::fprintf(stderr, "sum %lld bytes\n", static_cast<long long>(total));

    if (print) PrintGridRows(grid, rowsUsed);
    std::printf("%lld rows, %lld files in %lld folders scanned in %.3f s\n", static_cast<long long>(rowsUsed),
                static_cast<long long>(scanner.filesCounted()), static_cast<long long>(scanner.foldersWalked()),
                seconds);
    return 0;
}
