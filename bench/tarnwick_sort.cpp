// Times the grid sorts on a grid of many rows (a million unless given):
//   tarnwick_sort [rows]
// The rows look like a file-hogs result: a right-aligned size text, a date, a
// count with thousands separators and a file name. Each sort is timed from a
// shuffled grid and again on its own result (already in order); each figure
// is the best of three runs, wall-clock and the thread's CPU time, so that a
// busy machine shows as a gap between the two.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "diskspace/gridsort.h"
#include "platform/grid.h"
#include "platform/localefmt.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Timing {
    double wall = 1e300, cpu = 1e300;
    void keepBest(double w, double c) {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

void fill(TStringGrid& grid, std::int64_t rows, unsigned seed) {
    std::mt19937_64 rng(seed);
    grid.setColCount(4);
    grid.BeginUpdate();
    grid.setRowCount(rows + 1);
    grid.setRowLine(0, plat::SharedText("Size in K\tModified\tBytes\tFileName"));
    char size[32];
    for (std::int64_t r = 1; r <= rows; ++r) {
        const std::uint64_t x = rng();
        std::snprintf(size, sizeof size, "%5llu K", static_cast<unsigned long long>(x % 200000));
        std::string line = size;
        line += '\t';
        line += plat::formatShortDate(1980 + static_cast<int>(x >> 20) % 47, 1 + static_cast<int>(x >> 30) % 12,
                                      1 + static_cast<int>(x >> 40) % 28);
        line += '\t';
        line += plat::formatThousands(static_cast<std::int64_t>(x % 5000000000ULL));
        line += '\t';
        line += "file" + std::to_string(x % 1000003) + ".dat";
        plat::GridObject o;
        o.folder = plat::SharedText("C:\\DATA");
        o.name = plat::SharedText("file.dat");
        o.size = static_cast<std::int64_t>(x % 5000000000ULL);
        grid.setRowLine(r, plat::SharedText(line), std::move(o));
    }
    grid.EndUpdate();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;

    struct Job {
        const char* name;
        std::int64_t col;
        bool descending;
        void (*sort)(TStringGrid&, std::int64_t, std::int64_t, std::int64_t, bool);
    };
    const Job jobs[] = {
        {"text, size column, descending", 0, true, &SortGridByText},
        {"text, name column, ascending", 3, false, &SortGridByText},
        {"number, byte count, descending", 2, true, &SortGridByNumber},
        {"date, descending", 1, true, &SortGridByDate},
    };

    std::printf("%lld rows, locale %s\n", static_cast<long long>(rows), plat::locale().name().toUtf8().constData());
    std::printf("%-32s %17s %17s\n", "", "shuffled", "in order");
    std::printf("%-32s %8s %8s %8s %8s   (ms)\n", "", "wall", "cpu", "wall", "cpu");
    for (const Job& job : jobs) {
        Timing shuffled, ordered;
        for (int run = 0; run < 3; ++run) {
            TStringGrid grid;
            fill(grid, rows, 42);
            auto t = Clock::now();
            double c = cpuMs();
            job.sort(grid, 1, grid.RowCount() - 1, job.col, job.descending);
            shuffled.keepBest(msSince(t), cpuMs() - c);

            t = Clock::now();
            c = cpuMs();
            job.sort(grid, 1, grid.RowCount() - 1, job.col, job.descending);
            ordered.keepBest(msSince(t), cpuMs() - c);
        }
        std::printf("%-32s %8.0f %8.0f %8.0f %8.0f\n", job.name, shuffled.wall, shuffled.cpu, ordered.wall, ordered.cpu);
    }
    return 0;
}
