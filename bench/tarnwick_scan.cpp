// Times the duplicates and file-hogs scan: the walk, the sorted list and the
// grid filling of the window, on a folder mapped as drive C:, without showing
// the window.
//
//   tarnwick_scan [--hogs] [--exact] [--pattern MASK]
//                 [--larger K | --smaller K | --between K1 K2] [--threads N] [--print] FOLDER
//
// --threads N: threads that list folders (1: the caller's thread alone; the
// default: one per hardware thread). stderr gets the phases and the number
// of folders passed over (they could not be entered).
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchhost.h"
#include "diskspace/dupscan.h"
#include "diskspace/helpers.h"
#include "diskspace/searchpath.h"
#include "platform/grid.h"
#include "platform/winpath.h"

namespace {

// Walks the mapped drive into lbList, sorts that list and then fills the grid from it, either with
// duplicates or with the largest-files result. options.dupMode decides three things that have to
// agree: the number of columns, the argument of the sort and the function that fills the grid. The
// list is an intermediate store and is emptied once the grid has its rows. Each phase is timed
// from the end of the one before, and letting the rows go is timed last, outside the total.
int usage() {
    std::fprintf(stderr,
                 "usage: tarnwick_scan [--hogs] [--exact] [--pattern MASK] "
                 "[--larger K | --smaller K | --between K1 K2] [--threads N] [--print] FOLDER\n");
    return 2;
}

// Accepts 0 to 10000 with nothing after the digits. The test of *text is needed because strtol
// turns an empty string into 0, which would pass; *end refuses "10K". A number too large for long
// comes back as LONG_MAX and fails the upper bound. The out value is written on success alone.
bool readK(const char* text, std::int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 10000) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    dupscan::ScanOptions options;
    bool exact = false;
    bool print = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hogs") options.dupMode = false;
        else if (a == "--exact") exact = true;
        else if (a == "--print") print = true;
        else if (a == "--pattern" && i + 1 < argc) options.pattern = argv[++i];
        else if (a == "--threads" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // Refuses text left after the number, as in "4x", and an empty argument, which reads
            // as 0. Without the option, options.threads keeps the value ScanOptions gives it.
            if (*end || n < 1 || n > 64) return usage();
            options.threads = static_cast<int>(n);
        }
        else if (a == "--larger" && i + 1 < argc) {
            options.rule = dupscan::SizeRule::Larger;
            if (!readK(argv[++i], options.lowerK)) return usage();
        } else if (a == "--smaller" && i + 1 < argc) {
            // A single bound goes into lowerK for this rule too: --smaller 50 sets lowerK to 50
            // and leaves upperK alone. If several size options are given, the last one sets the
            // rule.
            options.rule = dupscan::SizeRule::Smaller;
            if (!readK(argv[++i], options.lowerK)) return usage();
        } else if (a == "--between" && i + 2 < argc) {
            options.rule = dupscan::SizeRule::Between;
            // The || keeps the order: K1 is read first, and K2 is taken from the next argument
            // only when K1 was good.
            if (!readK(argv[++i], options.lowerK) || !readK(argv[++i], options.upperK)) return usage();
        } else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
        else return usage();
    }
    if (folder.empty()) return usage();
    const std::string root = BenchFolder("tarnwick_scan", folder);
    if (root.empty()) return 1;

    BenchOffscreen();
    QApplication app(argc, argv);
    plat::setDrives({{'C', root}});
    SetSearchPathList(BuildSearchPathList(plat::pathVariableWin(), "", plat::windowsFolder()));

    TStringGrid grid;
    grid.setColCount(options.dupMode ? 7 : 6);
    grid.setRowCount(2);
    std::vector<plat::RowText> lbFiles;
    std::int64_t rowsUsed = 0;
    bool aborted = false;

    const auto start = std::chrono::steady_clock::now();
    dupscan::SortedResultList lbList;
    dupscan::WalkHooks hooks;
    hooks.cantOpenDrive = [](const std::string& caption) {
        std::fprintf(stderr, "Can't open drive %s\n", caption.c_str());
    };
    hooks.listFull = [] { std::fprintf(stderr, "The result list is full.\n"); };
    dupscan::DupScanner scanner(options, aborted, lbList, hooks);
    try {
        scanner.ScanAllDrives({"C:"});
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "tarnwick_scan: %s\n", ex.what());
        return 1;
    }
    const auto walked = std::chrono::steady_clock::now();
    lbList.sort(!options.dupMode);
    const auto sorted = std::chrono::steady_clock::now();
    // Ties the grid, lbFiles and rowsUsed together, so the number of rows filled comes back in
    // rowsUsed, which has been 0 until here.
    dupscan::GridTarget target{grid, lbFiles, rowsUsed};
    if (options.dupMode) dupscan::addDups(lbList, exact, target);
    else dupscan::reSort(lbList, target);
    // Done before filled is taken, so the grid figure includes the cost of emptying the list.
    lbList.clear();
    if (rowsUsed > 1) grid.setRowCount(rowsUsed + 1);
    const auto filled = std::chrono::steady_clock::now();
    const auto secs = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const double seconds = secs(start, filled);
    std::fprintf(stderr, "walk %.3f s, sort %.3f s, grid %.3f s\n", secs(start, walked), secs(walked, sorted),
                 secs(sorted, filled));
    std::fprintf(stderr, "%lld folders passed over\n", static_cast<long long>(scanner.foldersPassedOver()));

    if (print) PrintGridRows(grid, rowsUsed);
    std::printf("%lld rows, %lld files scanned in %.3f s\n", static_cast<long long>(rowsUsed),
                static_cast<long long>(scanner.filesScanned()), seconds);
    // Pushes the rows and the total out before the freeing is timed.
    std::fflush(stdout);
    // What closing the window costs: the rows and the shown lines let go.
    const auto freeing = std::chrono::steady_clock::now();
    lbFiles = {};
    // Back to the height set before the scan. The rows have to be printed before this point.
    grid.setRowCount(2);
    std::fprintf(stderr, "free %.3f s\n", secs(freeing, std::chrono::steady_clock::now()));
    return 0;
}
