// Times the date scan: the walk, the date test and the grid filling of the
// files-in-a-range-of-dates window, on a folder mapped as drive C:, without
// showing the window.
//
//   tarnwick_dates [--accessed | --created | --modified]
//                  [--before D | --between D1 D2 | --after D] [--pattern MASK] [--print] FOLDER
//
// Dates are yyyy-mm-dd; they go through the date fields' text form and the
// conversion Start makes. Defaults as the window opens: last accessed, in
// between today and today, "*.*".
#include <QApplication>
#include <QDate>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchhost.h"
#include "diskspace/datescan.h"
#include "diskspace/gridsort.h"
#include "diskspace/scanwalk.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tarnwick_dates [--accessed | --created | --modified] "
                 "[--before D | --between D1 D2 | --after D] [--pattern MASK] [--print] FOLDER\n"
                 "       (dates as yyyy-mm-dd)\n");
    return 2;
}

// yyyy-mm-dd as the date field would show it.
bool fieldText(const char* iso, std::string& text) {
    const QDate d = QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
    if (!d.isValid()) return false;
    text = plat::formatShortDate(d.year(), d.month(), d.day());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOffscreen();
    QApplication app(argc, argv);

    datescan::LiveOptions live;
    const QDate today = QDate::currentDate();
    std::string startText = plat::formatShortDate(today.year(), today.month(), today.day());
    std::string endText = startText;
    bool print = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--accessed") live.stamp = datescan::Stamp::Accessed;
        else if (a == "--created") live.stamp = datescan::Stamp::Created;
        else if (a == "--modified") live.stamp = datescan::Stamp::Modified;
        else if (a == "--print") print = true;
        else if (a == "--pattern" && i + 1 < argc) live.pattern = argv[++i];
        else if (a == "--before" && i + 1 < argc) {
            live.rule = datescan::Rule::OnOrBefore;
            if (!fieldText(argv[++i], startText)) return usage();
        } else if (a == "--after" && i + 1 < argc) {
            live.rule = datescan::Rule::OnOrAfter;
            if (!fieldText(argv[++i], startText)) return usage();
        } else if (a == "--between" && i + 2 < argc) {
            live.rule = datescan::Rule::Between;
            if (!fieldText(argv[++i], startText) || !fieldText(argv[++i], endText)) return usage();
        } else if (!a.empty() && a[0] != '-' && folder.empty()) folder = a;
        else return usage();
    }
    if (folder.empty()) return usage();
    const std::string root = BenchFolder("tarnwick_dates", folder);
    if (root.empty()) return 1;
    plat::setDrives({{'C', root}});

    // What Start converts.
    datescan::DateRange range;
    double value = 0;
    if (TryParseDate(startText, value)) range.start = value;
    if (TryParseDate(endText, value)) range.end = value;

    TStringGrid grid;
    grid.setColCount(6);
    grid.setRowCount(2);
    std::vector<plat::RowText> lbFiles;
    std::int64_t rowsUsed = 0;
    bool aborted = false;

    const auto start = std::chrono::steady_clock::now();
    std::int64_t scanned = 0;
    {
        dupscan::WalkHooks hooks;
        hooks.listFull = [] { std::fprintf(stderr, "The result list is full.\n"); };
        datescan::DateScanner scanner(live, range, aborted, dupscan::GridTarget{grid, lbFiles, rowsUsed}, hooks);
        scanwalk::Hooks walkHooks;
        walkHooks.cantOpenDrive = [](const std::string& caption) {
            std::fprintf(stderr, "Can't open drive %s\n", caption.c_str());
        };
        try {
            scanwalk::ScanAllDrives({"C:"}, scanner.visitor(), scanner.walkOptions(), aborted, walkHooks);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "tarnwick_dates: %s\n", ex.what());
            return 1;
        }
        scanner.finish();
        scanned = scanner.filesScanned();
    }
    if (rowsUsed > 1) grid.setRowCount(rowsUsed + 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The scanning thread's own processor time: what the load of other
    // programs on the machine does not stretch.
    struct rusage self {};
    getrusage(RUSAGE_THREAD, &self);
    std::fprintf(stderr, "scanning thread: %.3f s user, %.3f s system\n",
                 static_cast<double>(self.ru_utime.tv_sec) + self.ru_utime.tv_usec / 1e6,
                 static_cast<double>(self.ru_stime.tv_sec) + self.ru_stime.tv_usec / 1e6);

    if (print) PrintGridRows(grid, rowsUsed);
    std::printf("%lld hits, %lld files scanned in %.3f s\n", static_cast<long long>(rowsUsed),
                static_cast<long long>(scanned), seconds);
    return 0;
}
