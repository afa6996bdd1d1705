/*
 * Keeps program-wide settings in file-level variables and connects them to Qt. Events pass through
 * notify, which drops tool-tip events while hints are off and turns an escaping exception into an
 * error box. That box's title and the tip delay are read from the variables at the moment of use,
 * so a new value needs no further step. The other functions find the help page and the program's
 * folder, centre forms and scope a wait cursor.
 */
#include "platform/application.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QToolTip>
#include <QUrl>
#include <QWidget>
#include <optional>

#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/hints.h"
#include "platform/winpath.h"

namespace {
QString g_title;
bool g_showHint = true;
QColor g_hintColor;
int g_hintPause = 500;
std::string g_helpFile;

// Answers the tool-tip delay the program set.
class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return g_hintPause;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

bool g_hintStyleInstalled = false;
bool g_terminated = false;
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) { plat::nameControlsByHints(); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::ToolTip && !g_showHint) return true;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& ex) {
        App::showException(toQ(ex.what()));
    } catch (...) {
        App::showException(QStringLiteral("Unknown error"));
    }
    // Reached after an exception was shown: the event counts as not handled.
    return false;
}

namespace App {
QString title() { return g_title; }
void setTitle(const QString& title) {
    g_title = title;
    QApplication::setApplicationName(title);
}

void processMessages(bool force) {
    static QElapsedTimer since;
    // The unstarted timer marks the first call, which runs at once. Later, an unforced call 15 ms
    // after the last run returns without handling events.
    if (!since.isValid()) {
        since.start();
        force = true;
    }
    if (!force && since.elapsed() < 20) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Restarted after the events ran, so the 20 ms gap counts from the end of their handling.
    since.restart();
}

void setShowHint(bool on) { g_showHint = on; }
bool showHint() { return g_showHint; }

void setHintColor(const QColor& c) {
    g_hintColor = c;
    QPalette p = QToolTip::palette();
    p.setColor(QPalette::ToolTipBase, c);
    p.setColor(QPalette::Window, c);
    QToolTip::setPalette(p);
}
QColor hintColor() { return g_hintColor.isValid() ? g_hintColor : QToolTip::palette().color(QPalette::ToolTipBase); }

void setHintPause(int ms) {
    g_hintPause = ms;
    // With no application object yet, the value is just stored and a later call installs the
    // style. One installation is enough, since HintStyle reads g_hintPause at each query.
    if (!g_hintStyleInstalled && qApp) {
        QApplication::setStyle(new HintStyle(QApplication::style()->name()));
        g_hintStyleInstalled = true;
    }
}
int hintPause() { return g_hintPause; }

void setHelpFile(const std::string& winPath) { g_helpFile = winPath; }
std::string helpFile() { return g_helpFile; }

bool helpContext(int) {
    std::string page = g_helpFile;
    auto dot = page.rfind('.');
    auto slash = page.rfind('\\');
    // A dot counts as the start of an extension when it lies after the last backslash:
    // "C:\v1.2\Tool" becomes "C:\v1.2\Tool.html", while "C:\v1.2\Tool.hlp" loses its ".hlp" first.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) page.erase(dot);
    page += ".html";
    // A bare name stands for the page beside the program, found by its host
    // path when no drive holds the program's folder.
    std::optional<std::string> host;
    if (page.find_first_of("\\:") == std::string::npos)
        host = fromQ(QCoreApplication::applicationDirPath()) + "/" + plat::winNameToHost(page);
    else
        host = plat::toHost(page);
    if (!host || !QFileInfo(toQ(*host)).isFile()) {
        dialogs().messageDlg(QStringLiteral("Cannot find the help file %1.").arg(toQ(page)), MsgDlgType::Error, mbOK);
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(toQ(*host)))) {
        dialogs().messageDlg(QStringLiteral("Cannot open the help file %1.").arg(toQ(page)), MsgDlgType::Error, mbOK);
        return false;
    }
    return true;
}

std::string exeFolderWin() {
    const std::string host = fromQ(QCoreApplication::applicationDirPath());
    auto w = plat::toWindows(host);
    if (!w) return {};
    std::string s = *w;
    // A drive root such as "C:\" has three characters and keeps its backslash.
    if (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
}

void showException(const QString& message) {
    dialogs().messageDlg(message, MsgDlgType::Error, mbOK, g_title);
}

void terminate() {
    g_terminated = true;
    // Queued, so that it reaches a loop that is not running yet.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
bool terminated() { return g_terminated; }
// Resets the flag alone; an exit already queued by terminate() still runs.
void clearTerminate() { g_terminated = false; }
}  // namespace App

void centerOnScreen(QWidget& form) {
    const QScreen* screen = form.screen();
    if (!screen) return;
    // move() positions the frame's corner, so the rectangle to centre is the one with title bar
    // and borders.
    QRect frame = form.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form.move(frame.topLeft());
}

BusyCursor::BusyCursor(QWidget* widget) : widget_(widget), screen_(widget == nullptr) {
    if (!screen_) widget_->setCursor(Qt::WaitCursor);
    else QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    // Decided by screen_, not by a null widget_: the QPointer also turns null when the widget dies
    // first, and restoring then would pop an override cursor this object never pushed.
    if (screen_) QApplication::restoreOverrideCursor();
    else if (widget_) widget_->unsetCursor();
}
