// What the tarnwick benchmark programs share: the tree's folder as given on
// the command line, Qt without a display, and the grid's rows on stdout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/grid.h"

// The folder's canonical path; "" after a message when it is no folder.
inline std::string BenchFolder(const char* program, const std::string& folder) {
    std::error_code ec;
    const std::string root = std::filesystem::canonical(folder, ec).string();
    if (ec || !std::filesystem::is_directory(root)) {
        std::fprintf(stderr, "%s: %s is not a folder\n", program, folder.c_str());
        return {};
    }
    return root;
}

// The grids are widgets: an application is needed, a display is not.
inline void BenchOffscreen() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Rows 1 to rows of the grid, cells joined by TAB, a line each.
inline void PrintGridRows(const TStringGrid& grid, std::int64_t rows) {
    std::string line;
    for (std::int64_t r = 1; r <= rows; ++r) {
        line.clear();
        for (std::int64_t c = 0; c < grid.ColCount(); ++c) {
            if (c) line += '\t';
            line += grid.Cells(c, r);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}
