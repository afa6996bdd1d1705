// Times the clean-up window's scan: the walk writing each temporary file into
// a grid never shown, then the size sort, on a folder mapped as drive C:.
//
//   tarnwick_clean [--pattern P]... [--threads N] [--print] FOLDER
//
// Without --pattern the six default patterns are selected ("*.tmp", "*.temp",
// "*.fts", "*.bak", "*.old", "*.$$$"); each --pattern replaces them. --print
// writes the filled rows (cells joined by TAB) in grid order.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchhost.h"
#include "diskspace/cleanscan.h"
#include "diskspace/gridsort.h"
#include "diskspace/helpers.h"
#include "diskspace/searchpath.h"
#include "diskspace/temppatterns.h"
#include "platform/grid.h"
#include "platform/winpath.h"

namespace {
// Turns the patterns into a selection, has the scanner walk the mapped drive and fill the grid,
// then sorts the filled rows by size. The scanner is built on main's grid, rowsUsed and aborted,
// and rowsUsed is what the later steps go by: it sets the grid's final height, the end of the sort
// and the number of rows printed. The drive mapping, the search path list and the selection are
// all set before the scan starts.
int usage() {
    std::fprintf(stderr, "usage: tarnwick_clean [--pattern P]... [--threads N] [--print] FOLDER\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> patterns;
    bool print = false;
    int threads = 0;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--print") print = true;
        else if (a == "--pattern" && i + 1 < argc) patterns.push_back(argv[++i]);
        else if (a == "--threads" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // The number must fill the whole argument: "8x" leaves end at the 'x' and is refused,
            // and an empty argument reads as 0 and fails n < 1. So threads stays 0 only when the
            // option is not given.
            if (*end || n < 1 || n > 64) return usage();
            threads = static_cast<int>(n);
        } else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
        else return usage();
    }
    if (folder.empty()) return usage();
    if (patterns.empty()) patterns = temppatterns::DefaultPatterns();
    const std::string root = BenchFolder("tarnwick_clean", folder);
    if (root.empty()) return 1;

    BenchOffscreen();
    QApplication app(argc, argv);
    plat::setDrives({{'C', root}});
    SetSearchPathList(BuildSearchPathList(plat::pathVariableWin(), "", plat::windowsFolder()));

    TStringGrid grid;
    grid.setColCount(6);
    grid.setRowCount(2);
    std::int64_t rowsUsed = 0;
    bool aborted = false;

    const auto start = std::chrono::steady_clock::now();
    cleanscan::Hooks hooks;
    hooks.cantOpenDrive = [](const std::string& caption) {
        std::fprintf(stderr, "Can't open drive %s\n", caption.c_str());
    };
    cleanscan::CleanScanner scanner(grid, rowsUsed, aborted, hooks);
    cleanscan::Selection selection;
    // The selection holds what PatternToExt makes of each pattern's item, not the text as typed.
    for (const std::string& p : patterns) selection.push_back(temppatterns::PatternToExt(temppatterns::PatternItem(p)));
    scanner.setSelection(selection);
    try {
        scanner.ScanAllDrives({"C:"}, threads);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "tarnwick_clean: %s\n", ex.what());
        return 1;
    }
    // rowsUsed leaves out row 0, so 5 hits need 6 rows, numbered 0 to 5. With one hit or none, two
    // rows are enough and the height is left alone.
    if (rowsUsed > 1) grid.setRowCount(rowsUsed + 1);
    const auto walked = std::chrono::steady_clock::now();
    // The end of the range is held to the grid's last row. Without hits it runs from 1 to 0 and so
    // covers no row.
    if (grid.RowCount() >= 2) SortGridBySize(grid, 1, std::min(rowsUsed, grid.RowCount() - 1), true);
    const auto sorted = std::chrono::steady_clock::now();
    const auto secs = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    std::fprintf(stderr, "walk %.3f s, sort %.3f s\n", secs(start, walked), secs(walked, sorted));

    if (print) {
        std::string line;
        for (std::int64_t r = 1; r <= rowsUsed; ++r) {
            line = grid.gridModel().row(r).text.str();
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    // The time ends at sorted, so writing the rows is not part of it.
    std::printf("%lld rows, %lld files scanned in %.3f s\n", static_cast<long long>(rowsUsed),
                static_cast<long long>(scanner.filesScanned()), secs(start, sorted));
    return 0;
}
