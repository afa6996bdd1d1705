#include "multireplace/program.h"

#include "multireplace/ZQMain.h"
#include "platform/application.h"

int RunZQ(int argc, char** argv) {
    TApplication app(argc, argv);
    App::setTitle(QString::fromLatin1(TFormZQ::kTitle));
    TFormZQ FormZQ;
    // The window makes the confirmation dialog of the verify questions.
    if (App::terminated()) return 0;  // a start that failed ends once the window is built
    FormZQ.show();
    return app.exec();
}
