#pragma once
// The application object: title, hints, help, busy cursor, time-gated polling
// of pending window messages, and exceptions escaping a handler shown in an
// error box titled with the program's title (the program goes on).
#include <QApplication>
#include <QColor>
#include <QPointer>
#include <QString>
#include <chrono>
#include <string>

class QWidget;

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

namespace App {
QString title();
void setTitle(const QString& title);

// Lets pending window messages run, at most about every 20 ms (force: now).
void processMessages(bool force = false);

// Hints (tool tips): shown or not, colour, delay before showing.
void setShowHint(bool on);
bool showHint();
void setHintColor(const QColor& c);
QColor hintColor();
void setHintPause(int ms);
int hintPause();

// Help: the help file name as the program sets it (a Windows path); asking for
// a context opens the HTML page named after it (".hlp" -> ".html") beside it
// in the desktop's browser.
void setHelpFile(const std::string& winPath);
std::string helpFile();
bool helpContext(int context);
// Host folder and Windows path of the program's folder (no trailing "\").
std::string exeFolderWin();

// Shows an exception's message in an error box titled with the program's title.
void showException(const QString& message);

// Asks the message loop to end. Asked before the loop runs, the loop ends as
// soon as it starts (and a program may test terminated() to skip it).
void terminate();
bool terminated();
void clearTerminate();  // tests
}  // namespace App

// A form placed in the middle of its screen's free area, its frame included.
void centerOnScreen(QWidget& form);

// Hourglass cursor for a scope: over the whole screen (widget null) or one widget.
class BusyCursor {
public:
    explicit BusyCursor(QWidget* widget = nullptr);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
private:
    QPointer<QWidget> widget_;
    bool screen_;
};
