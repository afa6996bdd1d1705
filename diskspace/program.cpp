#include "diskspace/program.h"

#include "diskspace/Filview1.h"
#include "diskspace/Filview3.h"
#include "diskspace/Main.h"
#include "diskspace/stats.h"
#include "diskspace/viewopen.h"
#include "platform/application.h"

int RunTarnwick(int argc, char** argv) {
    TApplication app(argc, argv);
    App::setTitle(QStringLiteral("Tarnwick '95"));

    // Closing the main window ends the program, also while a modeless window is open.
    QApplication::setQuitOnLastWindowClosed(false);
    frmMain = new TfrmMain;
    // The statistics window lives for the run, a top-level window of its own;
    // closing the main window stops its collection first.
    frmStatistics = new TfrmStatistics;
    QObject::connect(frmMain, &TfrmMain::closed, frmStatistics, &TfrmStatistics::mainWindowClosed);
    QObject::connect(frmMain, &TfrmMain::closed, &app, &QCoreApplication::quit);
    // The viewer's find dialog keeps its text and options for the whole run.
    FindDlg = new TFindDlg;
    SetViewOpener(ShowFileViewer);

    frmMain->show();
    const int rc = app.exec();
    SetViewOpener(nullptr);
    delete FindDlg;
    FindDlg = nullptr;
    delete frmStatistics;
    frmStatistics = nullptr;
    delete frmMain;
    frmMain = nullptr;
    return rc;
}
