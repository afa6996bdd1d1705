// Times the file viewer on one file: opening it and painting the first
// screen, counting its lines to the end, and a global forward search.
//
//   tarnwick_view [--hex] [--ignore-case] FILE TEXT
//
// The viewer is the program's own TOvcFileViewer, 600 x 400, on Qt's
// offscreen platform; drive C: is FILE's folder. The last line on stdout:
//   L lines, TEXT at line N; first screen T1 s, count T2 s, search T3 s
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/application.h"
#include "platform/fileviewer.h"
#include "platform/winpath.h"

int main(int argc, char** argv) {
    bool hex = false, ignoreCase = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hex") hex = true;
        else if (a == "--ignore-case") ignoreCase = true;
        else args.push_back(a);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tarnwick_view [--hex] [--ignore-case] FILE TEXT\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);

    namespace fs = std::filesystem;
    const fs::path file = fs::absolute(args[0]);
    plat::setDrives({{'C', file.parent_path().string()}});
    const std::string winFile = "C:\\" + file.filename().string();

    TOvcFileViewer viewer;
    viewer.resize(600, 400);
    viewer.setInHexMode(hex);
    viewer.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    try {
        viewer.setFileName(winFile);
        viewer.setIsOpen(true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QPixmap first = viewer.grab();
    const double t1 = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    viewer.countAll();
    const double t2 = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    const bool found = viewer.search(args[1], false, !ignoreCase, true);
    const double t3 = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const long long line = found ? viewer.caretLine() + 1 : 0;
    std::printf("%lld lines, %s at line %lld; first screen %.3f s, count %.3f s, search %.3f s\n",
                static_cast<long long>(viewer.lineCount()), args[1].c_str(), line, t1, t2, t3);
    return first.isNull() ? 1 : 0;
}
