// Times the Process page of ZQ's window with N results lines, offscreen: the
// results list built line by line as a run adds it, the list shown in the
// process memo up to its first paint, scrolls to the middle and the end, and
// Save Stats writing the memo to a file; then the peak memory.
//
//   zq_page_fill [N [FOLDER]]     # N lines (default 10,000,000); Save Stats
//                                 # writes FOLDER/zqstats.txt (default /tmp)
//   zq_page_fill --old N          # the same list put into a plain text box
//                                 # (one text block per line), for comparison
#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "multireplace/ZQMain.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/linememo.h"
#include "platform/memo.h"
#include "platform/tabset.h"
#include "platform/winpath.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double peakMB() {
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

double currentMB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// A results line as a run with many small hits writes them: a file's block
// (blank line, the two names, the column header and its rule) every 400 lines.
void resultLine(std::int64_t i, std::string& out) {
    char buf[160];
    const long long k = i % 400, file = i / 400, unit = i / 20000;
    int n;
    if (k == 0) n = std::snprintf(buf, sizeof buf, " ");
    else if (k == 1)
        n = std::snprintf(buf, sizeof buf, "Z:\\zq\\unit%lld\\file%lld.pas -> Z:\\zq\\unit%lld\\file%lld.pas", unit, file,
                          unit, file);
    else if (k == 2) n = std::snprintf(buf, sizeof buf, "   Line  Pos   Old Value -> New Value");
    else if (k == 3) n = std::snprintf(buf, sizeof buf, "  -----  ---   ----------------------");
    else n = std::snprintf(buf, sizeof buf, "  %5lld  %3lld:  x -> xx", k * 3 + 1, static_cast<long long>(i % 61 + 1));
    out.assign(buf, static_cast<std::size_t>(n));
}

// Counts the paints of a widget, so that "shown" means painted.
struct PaintWatch : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Lets the window run until the watched widget has painted once more.
double untilPainted(PaintWatch& watch, Clock::time_point t0) {
    const int before = watch.paints;
    while (watch.paints == before && since(t0) < 600) QCoreApplication::processEvents();
    return since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    bool old = false;
    std::int64_t n = 10000000;
    std::string folder = "/tmp";
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--old") == 0) {
        old = true;
        ++arg;
    }
    if (arg < argc) n = std::atoll(argv[arg++]);
    if (arg < argc) folder = argv[arg++];
    if (n < 1) {
        std::fprintf(stderr, "usage: zq_page_fill [--old] [N [FOLDER]]\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    App::setTitle(QStringLiteral("Travinex!"));
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);

    TFormZQ w;
    w.resize(800, 600);
    w.show();
    w.TabSetZQ->setTabIndex(0);
    QCoreApplication::processEvents();
    const double baseMB = currentMB();

    // The list, built as a run builds it.
    std::string line;
    auto t0 = Clock::now();
    std::int64_t text = 0;
    std::vector<std::string> oldLines;
    for (std::int64_t i = 0; i < n; ++i) {
        resultLine(i, line);
        text += static_cast<std::int64_t>(line.size()) + 1;
        if (old) oldLines.push_back(line);
        else w.Run.AddResult(line);
    }
    const double built = since(t0);
    std::printf("lines: %lld, text %.1f MB (with line ends)\n", static_cast<long long>(n), text / 1e6);
    if (!old)
        std::printf("results list: %.1f MB held (%.3f x the text), built in %.3f s\n", w.FResults.heldBytes() / 1e6,
                    static_cast<double>(w.FResults.heldBytes()) / static_cast<double>(text), built);
    else
        std::printf("results as a vector of strings: built in %.3f s\n", built);

    PaintWatch watch;
    if (!old) {
        w.MemoPRCS->viewport()->installEventFilter(&watch);
        t0 = Clock::now();
        w.Driver.ShowResults();
        std::printf("shown in the process memo, first paint done: %.4f s\n", untilPainted(watch, t0));
        t0 = Clock::now();
        w.MemoPRCS->scrollToLine(n / 2);
        std::printf("scrolled to the middle, painted: %.4f s\n", untilPainted(watch, t0));
        t0 = Clock::now();
        w.MemoPRCS->setSelection({}, {w.MemoPRCS->lineCount(), 0});  // the caret to the end: it scrolls there
        std::printf("selected to the end, painted: %.4f s\n", untilPainted(watch, t0));
        t0 = Clock::now();
        w.MemoPRCS->caretToStart();
        std::printf("caret to the start, painted: %.4f s\n", untilPainted(watch, t0));

        const std::string stats = folder + "/zqstats.txt";
        if (const auto win = plat::toWindows(stats)) {
            dialogs.saveAnswers.push_back(*win);
            dialogs.messageAnswers.push_back(mrYes);  // overwrite an old one
            t0 = Clock::now();
            w.MenuItemFileSaveStatsClick();
            std::printf("Save Stats to %s: %.3f s\n", stats.c_str(), since(t0));
            std::remove(stats.c_str());
        }
    } else {
        // The same lines in a plain text box, as the memo was filled before.
        TMemo memo;
        memo.setReadOnly(true);
        memo.setWordWrap(false);
        memo.resize(780, 480);
        memo.show();
        memo.viewport()->installEventFilter(&watch);
        t0 = Clock::now();
        memo.setLinesBytes(oldLines);
        std::printf("filled into a plain text box, first paint done: %.3f s\n", untilPainted(watch, t0));
    }
    std::printf("memory: %.0f MB before the list, %.0f MB now, peak %.0f MB\n", baseMB, currentMB(), peakMB());
    std::fflush(stdout);
    std::_Exit(0);  // the figures are out; freeing millions of lines would only add to the wall time
}
