// Times the statistics collection of one drive: the walk counting every file
// and the file-type grid with its rankings, on a folder mapped as drive C:,
// without the window.
//
//   tarnwick_stats [--print] FOLDER
//
// --print writes every figure (class, count, bytes) and the Types rows (cells
// joined by TAB). The last line: "F files, B bytes, T types in S s".
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/benchhost.h"
#include "diskspace/statscan.h"
#include "platform/grid.h"
#include "platform/winpath.h"

namespace {

// Counts the files of the mapped drive into one collector, builds the file-type grid from the
// types gathered there, and prints the figures. The collector carries the state between the steps,
// so their order matters: it is cleared, then filled by the walk, and only then can doFileTypes
// read its types. Walk and grid share a single time, with no figure for each.
int usage() {
    std::fprintf(stderr, "usage: tarnwick_stats [--print] FOLDER\n");
    return 2;
}

// Counts and bytes share one index, and each line shows it: slot 3 of "size" with 12 files and
// 4096 bytes gives "size 3", 12 and 4096, parted by TABs. The loop ends at slot 9, the last of
// both arrays.
void printRows(const char* name, const std::array<std::int64_t, 10>& counts, const std::array<std::int64_t, 10>& bytes,
               int first) {
    for (int i = first; i < 10; ++i)
        std::printf("%s %d\t%lld\t%lld\n", name, i, static_cast<long long>(counts[static_cast<std::size_t>(i)]),
                    static_cast<long long>(bytes[static_cast<std::size_t>(i)]));
}

}  // namespace

int main(int argc, char** argv) {
    bool print = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--print") print = true;
        else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
        else return usage();
    }
    if (folder.empty()) return usage();
    const std::string root = BenchFolder("tarnwick_stats", folder);
    if (root.empty()) return 1;
    BenchOffscreen();
    QApplication app(argc, argv);
    plat::setDrives({{'C', root}});

    TStringGrid grid;
    grid.setColCount(6);
    grid.setRowCount(2);
    statscan::Collector collector;
    bool aborted = false;
    statscan::WalkHooks hooks;
    hooks.cantOpenDrive = [](const std::string& drive) { std::fprintf(stderr, "Can't open drive %s\n", drive.c_str()); };

    const auto start = std::chrono::steady_clock::now();
    try {
        collector.clearVariables();
        // Set apart from clearVariables, so that the total in the last line starts from zero
        // whatever that call resets.
        collector.fig.FTotalBytes = 0;
        statscan::ScanAllDrives("C:", collector, aborted, hooks);
        statscan::doFileTypes(collector.types, grid);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "tarnwick_stats: %s\n", ex.what());
        return 1;
    }
    // Taken before any printing, so --print does not lengthen the time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const statscan::Figures& f = collector.fig;
    if (print) {
        // Sizes are printed from slot 1, nine lines; the three date groups start at slot 0 and
        // give ten lines each.
        printRows("size", f.FSizeCount, f.FSizeBytes, 1);
        printRows("accessed", f.FAccessCount, f.FAccessBytes, 0);
        printRows("created", f.FCreateCount, f.FCreateBytes, 0);
        printRows("modified", f.FWriteCount, f.FWriteBytes, 0);
        const auto pair = [](const char* name, std::int64_t c, std::int64_t b) {
            std::printf("%s\t%lld\t%lld\n", name, static_cast<long long>(c), static_cast<long long>(b));
        };
        pair("hidden", f.FHiddenCount, f.FHiddenBytes);
        pair("read-only", f.FReadOnlyCount, f.FReadOnlyBytes);
        pair("system", f.FSystemCount, f.FSystemBytes);
        pair("archive", f.FArchiveCount, f.FArchiveBytes);
        // The names match FSlack by position: "slack 16K" is printed with FSlack[2]. A change of
        // order in one needs the same in the other.
        const char* const slack[] = {"slack 4K", "slack 8K", "slack 16K", "slack 32K", "slack 64K"};
        for (std::size_t i = 0; i < 5; ++i) std::printf("%s\t%lld\n", slack[i], static_cast<long long>(f.FSlack[i]));
        // No count of filled rows is kept here, so the grid's own RowCount sets the end.
        for (std::int64_t r = 1; r < grid.RowCount(); ++r) {
            const std::string line = grid.gridModel().row(r).text.str();
            std::printf("%s\n", line.c_str());
        }
    }
    // The number of types is the size of the collector's types, not a count of grid rows.
    std::printf("%lld files, %lld bytes, %zu types in %.3f s\n", static_cast<long long>(f.FFileCount),
                static_cast<long long>(f.FTotalBytes), collector.types.size(), seconds);
    return 0;
}
