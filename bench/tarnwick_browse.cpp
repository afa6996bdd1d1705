// Times the folder browser's listing of one folder: the listing, the grid
// filling and the chosen sort applied again, as the browser does on every
// change of folder, into a grid that is never shown.
//
//   tarnwick_browse [--sort name|date|access|size|type] [--mask MASKS] [--print] FOLDER
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/benchhost.h"
#include "diskspace/browselist.h"
#include "platform/grid.h"
#include "platform/winpath.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tarnwick_browse [--sort name|date|access|size|type] [--mask MASKS] [--print] FOLDER\n");
    return 2;
}

// Compares the whole word, case included, with a small table. The out value is written on a match
// alone, so an unknown word leaves the caller's order as it was.
bool readSort(const std::string& text, browselist::SortBy& out) {
    const struct {
        const char* name;
        browselist::SortBy by;
    } sorts[] = {{"name", browselist::SortBy::Name},
                 {"date", browselist::SortBy::Modified},
                 {"access", browselist::SortBy::Access},
                 {"size", browselist::SortBy::Size},
                 {"type", browselist::SortBy::Type}};
    for (const auto& s : sorts)
        if (text == s.name) {
            out = s.by;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    browselist::SortBy sort = browselist::SortBy::Name;
    std::string mask = "*.*";
    bool print = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--print") print = true;
        else if (a == "--sort" && i + 1 < argc) {
            // A --sort with nothing after it fails the test above, falls through to the last
            // branch because it begins with '-', and ends in the usage text.
            if (!readSort(argv[++i], sort)) return usage();
        } else if (a == "--mask" && i + 1 < argc) mask = argv[++i];
        else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
        else return usage();
    }
    if (folder.empty()) return usage();
    const std::string root = BenchFolder("tarnwick_browse", folder);
    if (root.empty()) return 1;

    // Must come before the QApplication, which picks its display platform while it is constructed.
    BenchOffscreen();
    QApplication app(argc, argv);
    plat::setDrives({{'C', root}});

    TStringGrid grid;
    grid.setColCount(browselist::kColumns);
    grid.setRowLine(0, plat::SharedText(browselist::HeaderLine()));
    browselist::FileList list;
    list.setMask(mask);

    // The steps of browselist::ListFolder, one by one, so that each can be timed.
    const auto start = std::chrono::steady_clock::now();
    browselist::Listing listing;
    try {
        list.read("C:\\");
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "tarnwick_browse: %s\n", ex.what());
        return 1;
    }
    const auto listed = std::chrono::steady_clock::now();
    listing.totalSize = browselist::FillGrid(grid.gridModel(), list);
    listing.files = static_cast<std::int64_t>(list.count());
    const auto filled = std::chrono::steady_clock::now();
    // With the name order this step is skipped, so the sort figure is then close to zero.
    if (sort != browselist::SortBy::Name) browselist::SortRows(grid.gridModel(), sort);
    const auto sorted = std::chrono::steady_clock::now();
    const auto secs = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const double seconds = secs(start, sorted);
    std::fprintf(stderr, "listing %.3f s, grid %.3f s, sort %.3f s\n", secs(start, listed), secs(listed, filled),
                 secs(filled, sorted));

    if (print) PrintGridRows(grid, listing.files);
    std::printf("%lld files, %lld bytes in %.3f s\n", static_cast<long long>(listing.files),
                static_cast<long long>(listing.totalSize), seconds);
    return 0;
}
