#pragma once
// The one dialog service: message boxes, questions, input box, file dialogs and
// the programs' own modal windows go through it, so tests can put in a
// scripted service that records every text and gives the next answer.
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QWidget;
class QDialog;
class QFileDialog;
class QFontDialog;

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Button set flags, as the message dialog takes them.
enum MsgDlgBtn : int {
    mbYes = 0x001, mbNo = 0x002, mbOK = 0x004, mbCancel = 0x008,
    mbAbort = 0x010, mbRetry = 0x020, mbIgnore = 0x040, mbAll = 0x080, mbHelp = 0x100
};
constexpr int mbYesNo = mbYes | mbNo;
constexpr int mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr int mbOKCancel = mbOK | mbCancel;
constexpr int mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results.
enum ModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8
};

enum class BeepKind { Default, Exclamation, Hand, Asterisk, Question };

struct FileDialogOptions {
    QString title;
    QString filter;            // "Text files|*.txt|All files|*.*"
    int filterIndex = 1;       // 1-based
    QString defaultExt;        // without the dot
    std::string initialDir;    // Windows path
    std::string fileName;      // Windows path or bare name
    bool allowMultiSelect = false;
    bool overwritePrompt = false;
    bool fileMustExist = false;
};

// What a print dialog may print besides everything: the selection.
enum class PrintRange { All, Selection };

// What the print dialog chose: a printer of the system, or a PDF file.
struct PrintTarget {
    QString printerName;      // empty: the system's default printer
    std::string pdfFile;      // a Windows path; when set, the output goes into this PDF file
    int copies = 1;
    QPageLayout pageLayout;   // paper, orientation, margins the user chose; invalid: none (plat::defaultPageLayout)
    PrintRange range = PrintRange::All;  // the range the print dialog chose
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // The platform's message dialog; title empty = the kind's name
    // ("Warning", "Error", "Information", "Confirm"). Returns a ModalResult.
    virtual int messageDlg(const QString& text, MsgDlgType type, int buttons, const QString& title = {}) = 0;
    virtual void beep(BeepKind kind) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) = 0;
    // Windows paths of the chosen files (one unless allowMultiSelect); empty when cancelled.
    virtual std::vector<std::string> openFileDialog(const FileDialogOptions& opts) = 0;
    virtual std::optional<std::string> saveFileDialog(const FileDialogOptions& opts) = 0;
    // Shows one of the programs' own windows modally; returns its modal result.
    virtual int showModal(QDialog& dialog) = 0;
    // The print dialog, opened on the current choice; nullopt when cancelled.
    // A service without one of its own answers cancelled.
    virtual std::optional<PrintTarget> printDialog(const PrintTarget& current);
    // The print dialog offering the range "Selection" too when offerSelection
    // (never "Pages"); the range chosen comes back in the target. A service
    // without one of its own shows printDialog.
    virtual std::optional<PrintTarget> printRangeDialog(const PrintTarget& current, bool offerSelection);
    // The printer set-up dialog (printer, paper, orientation); nullopt when
    // cancelled, as a service without one of its own answers.
    virtual std::optional<PrintTarget> printerSetupDialog(const PrintTarget& current);
    // The font dialog opened on a font; only fixed-pitch fonts when asked.
    // nullopt when cancelled, as a service without one of its own answers.
    virtual std::optional<QFont> fontDialog(const QFont& current, bool fixedPitchOnly);
};

// The service in force (the real one unless a test put in another).
DialogService& dialogs();
// Puts in a service (not owned); nullptr restores the real one.
void setDialogService(DialogService* service);

// The real service's file dialog set up for the options: each filter showing
// its text once, the proposed name exactly as given. A name the user types or
// picks stays as it stands when another filter is chosen.
QStringList qtNameFilters(const QString& filter);
void prepareFileDialog(QFileDialog& dialog, const FileDialogOptions& opts, bool save);

// The PDF file the print dialog proposes, "print.pdf" where the user may make
// it (or replace the one there): in the current folder, else in the user's
// home folder, else at the root of the first drive that allows it, each where
// a drive holds it (a Windows path); else in the system's temporary folder
// ($TMPDIR, else /tmp) all the same, as a Windows path where a drive holds
// it, else as the host path the dialog shows (it starts with "/").
std::string proposedPdfFile();

// The real service, on Qt dialogs.
class QtDialogService : public DialogService {
public:
    int messageDlg(const QString& text, MsgDlgType type, int buttons, const QString& title = {}) override;
    void beep(BeepKind kind) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override;
    std::vector<std::string> openFileDialog(const FileDialogOptions& opts) override;
    std::optional<std::string> saveFileDialog(const FileDialogOptions& opts) override;
    int showModal(QDialog& dialog) override;
    std::optional<PrintTarget> printDialog(const PrintTarget& current) override;
    std::optional<PrintTarget> printRangeDialog(const PrintTarget& current, bool offerSelection) override;
    std::optional<PrintTarget> printerSetupDialog(const PrintTarget& current) override;
    std::optional<QFont> fontDialog(const QFont& current, bool fixedPitchOnly) override;
};

// For tests: records each call and answers from a queue. Without a queued
// answer a message dialog answers mrOk (or the first button of its set), an
// input box, file dialogs, the print, printer set-up and font dialogs are
// cancelled, and a modal window returns mrCancel without being shown.
class ScriptedDialogService : public DialogService {
public:
    struct Call {
        QString kind;     // "message", "beep", "input", "open", "save", "modal", "print", "printsetup", "font"
        QString text;     // message text, input prompt, dialog title, window objectName, font family
        MsgDlgType type = MsgDlgType::Custom;
        int buttons = 0;
        QString title;
    };
    std::vector<Call> calls;
    std::deque<int> messageAnswers;                     // ModalResult per message dialog
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    // Host paths picked in the file dialogs (taken when no Windows answer is
    // queued), named as the real dialogs name them: a file on no drive shows
    // its message and chooses nothing; a saved name gets the default extension.
    std::deque<QStringList> openHostAnswers;
    std::deque<QString> saveHostAnswers;
    // Each modal window is handed to the next handler (which may work its
    // controls) and its result returned; without one, mrCancel.
    std::deque<std::function<int(QDialog&)>> modalHandlers;
    std::deque<std::optional<PrintTarget>> printAnswers;  // print dialogs with or without a range
    std::deque<std::optional<PrintTarget>> printSetupAnswers;
    std::deque<std::optional<QFont>> fontAnswers;

    // Texts of the message dialogs, in order.
    QStringList messages() const;
    QStringList beeps() const;

    int messageDlg(const QString& text, MsgDlgType type, int buttons, const QString& title = {}) override;
    void beep(BeepKind kind) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override;
    std::vector<std::string> openFileDialog(const FileDialogOptions& opts) override;
    std::optional<std::string> saveFileDialog(const FileDialogOptions& opts) override;
    int showModal(QDialog& dialog) override;
    std::optional<PrintTarget> printDialog(const PrintTarget& current) override;
    // Recorded as "print" with buttons 1 when the selection was offered.
    std::optional<PrintTarget> printRangeDialog(const PrintTarget& current, bool offerSelection) override;
    std::optional<PrintTarget> printerSetupDialog(const PrintTarget& current) override;
    // Recorded with the family of the font it was opened on, buttons 1 for fixed pitch only.
    std::optional<QFont> fontDialog(const QFont& current, bool fixedPitchOnly) override;
};

// Puts a scripted service in for a scope.
class ScopedDialogService {
public:
    explicit ScopedDialogService(DialogService& s) { setDialogService(&s); }
    ~ScopedDialogService() { setDialogService(nullptr); }
};

// A message box through the dialog service: dialogs().messageDlg.
int MessageDlg(const QString& text, MsgDlgType type, int buttons);

// A dialog's standard OK and Cancel buttons, with their icons, named as the
// form names them: OK is the default button, Cancel never takes Enter by focus.
QPushButton* OkButton(QWidget* parent, const char* name);
QPushButton* CancelButton(QWidget* parent, const char* name);

// The real service's font dialog, opened on a font (fixed-pitch fonts only
// when asked), each of its fields and lists named by the label over it.
std::unique_ptr<QFontDialog> makeFontDialog(const QFont& current, bool fixedPitchOnly, QWidget* parent);

// A window's font dialog: opened on Font; when the user confirms it, Font
// takes the font chosen.
class TFontDialog {
public:
    QFont Font;
    bool FixedPitchOnly = false;  // lists fixed-pitch fonts only
    bool Execute();
};
