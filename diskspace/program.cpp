#include "diskspace/program.h"

#include "diskspace/Main.h"
#include "platform/application.h"

int RunTarnwick(int argc, char** argv) {
    TApplication app(argc, argv);
    App::setTitle(QStringLiteral("Tarnwick '95"));

    // Closing the main window ends the program, also while a modeless window is open.
    QApplication::setQuitOnLastWindowClosed(false);
    frmMain = new TfrmMain;
    QObject::connect(frmMain, &TfrmMain::closed, &app, &QCoreApplication::quit);

    frmMain->show();
    const int rc = app.exec();
    delete frmMain;
    frmMain = nullptr;
    return rc;
}
