#include "platform/dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/application.h"
#include "platform/codec.h"
#include "platform/printer.h"
#include "platform/winpath.h"

namespace {
DialogService* g_service = nullptr;

QtDialogService& realService() {
    static QtDialogService s;
    return s;
}

QString kindTitle(MsgDlgType type) {
    switch (type) {
    case MsgDlgType::Warning: return QStringLiteral("Warning");
    case MsgDlgType::Error: return QStringLiteral("Error");
    case MsgDlgType::Information: return QStringLiteral("Information");
    case MsgDlgType::Confirmation: return QStringLiteral("Confirm");
    case MsgDlgType::Custom: return App::title();
    }
    return {};
}

struct ButtonDef { int flag; const char* text; int result; QMessageBox::ButtonRole role; };
const ButtonDef kButtons[] = {
    {mbYes, "&Yes", mrYes, QMessageBox::YesRole},
    {mbNo, "&No", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Cancel", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "&Abort", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "&Retry", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignore", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "&All", mrAll, QMessageBox::YesRole},
    {mbHelp, "&Help", mrNone, QMessageBox::HelpRole},
};

QString hostDir(const std::string& winDir) {
    if (winDir.empty()) return {};
    auto host = plat::toHost(winDir);
    return host ? toQ(*host) : QString();
}

// The Windows names of files picked in a dialog that browses the whole host.
// A file outside every drive has no name the program could use: its message,
// and nothing is chosen.
std::optional<std::vector<std::string>> namesOnDrives(const QStringList& hostFiles) {
    std::vector<std::string> out;
    for (const QString& f : hostFiles) {
        auto w = plat::toWindows(fromQ(f));
        if (!w) {
            dialogs().messageDlg(QStringLiteral("The file %1 lies on no drive.").arg(f), MsgDlgType::Error, mbOK);
            return std::nullopt;
        }
        out.push_back(std::move(*w));
    }
    return out;
}

// The name a save dialog answers: as the user left it, with the default
// extension where it has none.
std::optional<std::string> savedName(QString hostFile, const FileDialogOptions& o) {
    if (!o.defaultExt.isEmpty() && QFileInfo(hostFile).suffix().isEmpty()) hostFile += "." + o.defaultExt;
    auto names = namesOnDrives({hostFile});
    if (!names) return std::nullopt;
    return std::move(names->front());
}

}  // namespace

// "Text (*.TXT)|*.TXT|All|*.*" -> "Text (*.TXT) (*.TXT)", "All (*.*)": Qt
// filters by the last parenthesised part; the dialog is told to hide it, so
// each filter shows its own text once.
QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return out;
}

void prepareFileDialog(QFileDialog& d, const FileDialogOptions& o, bool save) {
    // Qt's own dialog: a desktop's native one shows filters and treats typed
    // names in its own way.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setOption(QFileDialog::HideNameFilterDetails);
    d.setWindowTitle(o.title);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : o.allowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (save && !o.overwritePrompt) d.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = qtNameFilters(o.filter);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        if (o.filterIndex >= 1 && o.filterIndex <= filters.size()) d.selectNameFilter(filters[o.filterIndex - 1]);
    }
    if (const QString dir = hostDir(o.initialDir); !dir.isEmpty()) d.setDirectory(dir);
    // A filter chosen in a save dialog makes Qt rewrite the extension of the
    // name in the edit to the filter's; the name is the user's, so the
    // proposal goes in after the filter, and a name the filter rewrote is put back.
    if (!o.fileName.empty()) {
        const auto host = o.fileName.find('\\') != std::string::npos ? plat::toHost(o.fileName) : std::nullopt;
        d.selectFile(host ? toQ(*host) : toQ(o.fileName));
    }
    if (!save) return;
    auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!types || !name) return;
    auto before = std::make_shared<QString>();
    // The combo box announces the new index before the dialog acts on it.
    QObject::connect(types, &QComboBox::currentIndexChanged, &d, [name, before] { *before = name->text(); });
    QObject::connect(&d, &QFileDialog::filterSelected, &d, [name, before] {
        if (name->text() != *before) name->setText(*before);
    });
}

DialogService& dialogs() { return g_service ? *g_service : realService(); }
void setDialogService(DialogService* service) { g_service = service; }

int MessageDlg(const QString& text, MsgDlgType type, int buttons) { return dialogs().messageDlg(text, type, buttons); }

std::optional<PrintTarget> DialogService::printDialog(const PrintTarget&) { return std::nullopt; }
std::optional<PrintTarget> DialogService::printRangeDialog(const PrintTarget& current, bool) { return printDialog(current); }
std::optional<PrintTarget> DialogService::printerSetupDialog(const PrintTarget&) { return std::nullopt; }
std::optional<QFont> DialogService::fontDialog(const QFont&, bool) { return std::nullopt; }

QPushButton* OkButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent->style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefault(true);
    return b;
}

QPushButton* CancelButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent->style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"),
                              parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

namespace {
// A label's text as a name: without a mnemonic's "&" ("&&" stands for one).
QString withoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out.trimmed();
}

// A label heading a column of a grid names the controls right below it that
// assistive technology finds without a name: Qt's font dialog heads its
// family, style and size columns (a field over a list) so, and ties each
// label to one of them only (a list is not named by its label at all).
void nameColumnsByHeads(QWidget& dialog) {
    for (QGridLayout* grid : dialog.findChildren<QGridLayout*>()) {
        for (int i = 0; i < grid->count(); ++i) {
            auto* head = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
            if (!head) continue;
            const QString name = withoutMnemonic(head->text());
            if (name.isEmpty()) continue;
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            for (int r = row + rowSpan; r < grid->rowCount(); ++r) {
                QLayoutItem* item = grid->itemAtPosition(r, column);
                if (!item) continue;
                QWidget* control = item->widget();
                if (!control || control->focusPolicy() == Qt::NoFocus) break;  // the next head, a box, the buttons
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
                if (iface && iface->text(QAccessible::Name).trimmed().isEmpty()) control->setAccessibleName(name);
            }
        }
    }
}
}  // namespace

std::unique_ptr<QFontDialog> makeFontDialog(const QFont& current, bool fixedPitchOnly, QWidget* parent) {
    auto dialog = std::make_unique<QFontDialog>(parent);
    if (fixedPitchOnly) dialog->setOption(QFontDialog::MonospacedFonts);
    dialog->setCurrentFont(current);
    nameColumnsByHeads(*dialog);
    return dialog;
}

bool TFontDialog::Execute() {
    auto chosen = dialogs().fontDialog(Font, FixedPitchOnly);
    if (!chosen) return false;
    Font = *chosen;
    return true;
}

// --- the real service -------------------------------------------------------

// Room beside a title for a title bar's icon and its three buttons.
constexpr int kTitleBarButtons = 120;

int QtDialogService::messageDlg(const QString& text, MsgDlgType type, int buttons, const QString& title) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title.isEmpty() ? kindTitle(type) : title);
    box.setText(text);
    switch (type) {
    case MsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgDlgType::Custom: break;
    }
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const auto& b : kButtons) {
        if (!(buttons & b.flag)) continue;
        QPushButton* pb = box.addButton(QString::fromLatin1(b.text), b.role);
        made.emplace_back(pb, b.result);
        if (made.size() == 1) box.setDefaultButton(pb);
        if (b.flag == mbCancel || (b.flag == mbNo && !(buttons & mbCancel)) || b.flag == mbOK) box.setEscapeButton(pb);
    }
    // The window manager writes the title beside its own buttons: a box only
    // as wide as a short text would show the title cut ("Inf... ion").
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont titleFont = box.font();
        titleFont.setBold(true);
        const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box.exec();
    for (auto& [btn, result] : made)
        if (box.clickedButton() == btn) return result;
    return (buttons & mbCancel) ? mrCancel : mrNone;
}

void QtDialogService::beep(BeepKind) { QApplication::beep(); }

std::optional<QString> QtDialogService::inputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    // Wide enough for its title, which a window manager would cut short.
    dlg.setMinimumWidth(dlg.fontMetrics().horizontalAdvance(caption) + 120);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.textValue();
}

std::vector<std::string> QtDialogService::openFileDialog(const FileDialogOptions& o) {
    QFileDialog d(QApplication::activeWindow());
    prepareFileDialog(d, o, false);
    if (d.exec() != QDialog::Accepted) return {};
    auto names = namesOnDrives(d.selectedFiles());
    return names ? std::move(*names) : std::vector<std::string>();
}

std::optional<std::string> QtDialogService::saveFileDialog(const FileDialogOptions& o) {
    QFileDialog d(QApplication::activeWindow());
    prepareFileDialog(d, o, true);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return savedName(d.selectedFiles().constFirst(), o);
}

int QtDialogService::showModal(QDialog& dialog) { return dialog.exec(); }

namespace {
// Whether the user may write print.pdf in a host folder: make it there, or
// replace the one there, as the print dialog checks before it accepts.
bool pdfWritableIn(const std::string& hostFolder) {
    if (::faccessat(AT_FDCWD, hostFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    const std::string file = hostFolder + "/print.pdf";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return errno == ENOENT;
    return !S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string pdfIn(std::string folder) {
    if (folder.back() != '\\') folder += '\\';
    return folder + "print.pdf";
}

// print.pdf in a host folder as a drive path, when a drive holds the folder
// and the user may write the file there.
std::optional<std::string> writablePdfOnDrive(const std::string& hostFolder) {
    if (hostFolder.empty() || !pdfWritableIn(hostFolder)) return std::nullopt;
    const auto w = plat::toWindows(hostFolder);
    return w ? std::optional<std::string>(pdfIn(*w)) : std::nullopt;
}

// The system's temporary folder as a host path: $TMPDIR, else /tmp.
std::string temporaryFolderHost() {
    std::string folder = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && *t == '/') folder = t;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
}  // namespace

std::string proposedPdfFile() {
    // Scans make a drive's root current, which an ordinary user seldom may
    // write: the home folder is proposed then, else any place the user may
    // write, so that the dialog does not refuse its own proposal.
    const std::string current = GetCurrentDir();
    if (!current.empty() && pdfWritableIn(".")) return pdfIn(current);
    if (auto home = writablePdfOnDrive(plat::homeFolderHost())) return *home;
    for (const plat::DriveEntry& drive : plat::drives())
        if (auto root = writablePdfOnDrive(drive.hostRoot)) return *root;
    const std::string temp = temporaryFolderHost();
    if (const auto w = plat::toWindows(temp)) return pdfIn(*w);
    return (temp == "/" ? temp : temp + "/") + "print.pdf";
}

namespace {
// A printer set up as the target says, on the paper it names, else on the
// default paper, so that the dialog shows what will be printed. For the
// print dialog, a PDF file the user may write is proposed where none was
// chosen yet (proposedPdfFile): the dialog's own proposal (in the home
// folder) may lie on no drive, and would be refused after the dialog was
// confirmed. The printer stays the one the dialog shows first.
void preparePrinter(QPrinter& printer, const PrintTarget& current, bool proposePdf = false) {
    if (!current.printerName.isEmpty()) printer.setPrinterName(current.printerName);
    if (!current.pdfFile.empty()) {
        if (auto host = plat::toHost(current.pdfFile, plat::Lookup::Exact)) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(toQ(*host));
        }
    } else if (proposePdf) {
        // A proposal on no drive comes as the host path the dialog shows.
        const std::string proposal = proposedPdfFile();
        const auto host = proposal.front() == '/' ? std::optional<std::string>(proposal)
                                                  : plat::toHost(proposal, plat::Lookup::Exact);
        if (host) {
            const QPrinter::OutputFormat format = printer.outputFormat();
            printer.setOutputFileName(toQ(*host));
            printer.setOutputFormat(format);
        }
    }
    printer.setCopyCount(std::max(current.copies, 1));
    printer.setPageLayout(current.pageLayout.isValid() ? current.pageLayout : plat::defaultPageLayout());
}

// Whether two layouts put the same paper the same way with the same margins
// (the dialog may restate them in other units).
bool sameLayout(const QPageLayout& a, const QPageLayout& b) {
    if (!a.pageSize().isEquivalentTo(b.pageSize()) || a.orientation() != b.orientation()) return false;
    const QMarginsF ma = a.margins(QPageLayout::Millimeter), mb = b.margins(QPageLayout::Millimeter);
    const auto near = [](qreal x, qreal y) { return std::abs(x - y) < 0.05; };
    return near(ma.left(), mb.left()) && near(ma.top(), mb.top()) && near(ma.right(), mb.right()) &&
           near(ma.bottom(), mb.bottom());
}

// The target a printer now stands for; nullopt (after saying so) for a PDF
// file on no drive. The paper is the one the user chose in the dialog, else
// the one the current target had (none: the default paper).
std::optional<PrintTarget> chosenTarget(const QPrinter& printer, const PrintTarget& current, const QPageLayout& shown) {
    PrintTarget chosen;
    if (printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty()) {
        const QString file = printer.outputFileName();
        auto w = file.isEmpty() ? std::nullopt : plat::toWindows(fromQ(file));
        if (!w) {
            dialogs().messageDlg(QStringLiteral("The file %1 lies on no drive.").arg(file), MsgDlgType::Error, mbOK);
            return std::nullopt;
        }
        chosen.pdfFile = *w;
    } else {
        chosen.printerName = printer.printerName();
    }
    chosen.copies = std::max(printer.copyCount(), 1);
    chosen.pageLayout = sameLayout(printer.pageLayout(), shown) ? current.pageLayout : printer.pageLayout();
    return chosen;
}
}  // namespace

std::optional<PrintTarget> QtDialogService::printDialog(const PrintTarget& current) {
    return printRangeDialog(current, false);
}

std::optional<PrintTarget> QtDialogService::printRangeDialog(const PrintTarget& current, bool offerSelection) {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, current, true);
    const QPageLayout shown = printer.pageLayout();
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    QAbstractPrintDialog::PrintDialogOptions options = dlg.options();
    options &= ~QAbstractPrintDialog::PrintPageRange;
    options.setFlag(QAbstractPrintDialog::PrintSelection, offerSelection);
    dlg.setOptions(options);
    // Pages are never offered: the dialog's own page-range rows go once it is up.
    QTimer::singleShot(0, &dlg, [&dlg] {
        if (auto* range = dlg.findChild<QWidget*>(QStringLiteral("gbPrintRange")))
            for (QWidget* w : range->findChildren<QWidget*>())
                if (w->objectName() != QLatin1String("printAll") && w->objectName() != QLatin1String("printSelection")) w->hide();
    });
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    auto chosen = chosenTarget(printer, current, shown);
    if (chosen && offerSelection && dlg.printRange() == QAbstractPrintDialog::Selection) chosen->range = PrintRange::Selection;
    return chosen;
}

std::optional<PrintTarget> QtDialogService::printerSetupDialog(const PrintTarget& current) {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, current);
    const QPageLayout shown = printer.pageLayout();
    QPageSetupDialog dlg(&printer, QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return chosenTarget(printer, current, shown);
}

std::optional<QFont> QtDialogService::fontDialog(const QFont& current, bool fixedPitchOnly) {
    const std::unique_ptr<QFontDialog> dialog = makeFontDialog(current, fixedPitchOnly, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return dialog->selectedFont();
}

// --- the scripted service ---------------------------------------------------

QStringList ScriptedDialogService::messages() const {
    QStringList out;
    for (const auto& c : calls)
        if (c.kind == QLatin1String("message")) out << c.text;
    return out;
}

QStringList ScriptedDialogService::beeps() const {
    QStringList out;
    for (const auto& c : calls)
        if (c.kind == QLatin1String("beep")) out << c.text;
    return out;
}

int ScriptedDialogService::messageDlg(const QString& text, MsgDlgType type, int buttons, const QString& title) {
    calls.push_back({QStringLiteral("message"), text, type, buttons, title});
    if (!messageAnswers.empty()) {
        int a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    for (const auto& b : kButtons)
        if (buttons & b.flag) return b.result;
    return mrOk;
}

void ScriptedDialogService::beep(BeepKind kind) {
    static const char* names[] = {"default", "exclamation", "hand", "asterisk", "question"};
    calls.push_back({QStringLiteral("beep"), QString::fromLatin1(names[static_cast<int>(kind)]), MsgDlgType::Custom, 0, {}});
}

std::optional<QString> ScriptedDialogService::inputBox(const QString& caption, const QString& prompt, const QString& defaultText) {
    calls.push_back({QStringLiteral("input"), prompt, MsgDlgType::Custom, 0, caption});
    (void)defaultText;
    if (inputAnswers.empty()) return std::nullopt;
    std::optional<QString> a;
    a.swap(inputAnswers.front());
    inputAnswers.pop_front();
    return a;
}

std::vector<std::string> ScriptedDialogService::openFileDialog(const FileDialogOptions& opts) {
    calls.push_back({QStringLiteral("open"), opts.title, MsgDlgType::Custom, 0, opts.filter});
    if (openAnswers.empty() && !openHostAnswers.empty()) {
        const QStringList picked = openHostAnswers.front();
        openHostAnswers.pop_front();
        auto names = namesOnDrives(picked);
        return names ? std::move(*names) : std::vector<std::string>();
    }
    if (openAnswers.empty()) return {};
    auto a = openAnswers.front();
    openAnswers.pop_front();
    return a;
}

std::optional<std::string> ScriptedDialogService::saveFileDialog(const FileDialogOptions& opts) {
    calls.push_back({QStringLiteral("save"), opts.title, MsgDlgType::Custom, 0, opts.filter});
    if (saveAnswers.empty() && !saveHostAnswers.empty()) {
        const QString picked = saveHostAnswers.front();
        saveHostAnswers.pop_front();
        return savedName(picked, opts);
    }
    if (saveAnswers.empty()) return std::nullopt;
    auto a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
}

std::optional<PrintTarget> ScriptedDialogService::printDialog(const PrintTarget& current) {
    const QString shown = current.pdfFile.empty() ? current.printerName : toQ(current.pdfFile);
    calls.push_back({QStringLiteral("print"), shown, MsgDlgType::Custom, 0, {}});
    if (printAnswers.empty()) return std::nullopt;
    auto a = printAnswers.front();
    printAnswers.pop_front();
    return a;
}

namespace {
// The next queued answer, or cancelled when none is queued.
template <class T>
std::optional<T> nextAnswer(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) return std::nullopt;
    std::optional<T> a = std::move(answers.front());
    answers.pop_front();
    return a;
}

QString targetShown(const PrintTarget& t) { return t.pdfFile.empty() ? t.printerName : toQ(t.pdfFile); }
}  // namespace

std::optional<PrintTarget> ScriptedDialogService::printRangeDialog(const PrintTarget& current, bool offerSelection) {
    calls.push_back({QStringLiteral("print"), targetShown(current), MsgDlgType::Custom, offerSelection ? 1 : 0, {}});
    auto a = nextAnswer(printAnswers);
    if (a && !offerSelection) a->range = PrintRange::All;
    return a;
}

std::optional<PrintTarget> ScriptedDialogService::printerSetupDialog(const PrintTarget& current) {
    calls.push_back({QStringLiteral("printsetup"), targetShown(current), MsgDlgType::Custom, 0, {}});
    return nextAnswer(printSetupAnswers);
}

std::optional<QFont> ScriptedDialogService::fontDialog(const QFont& current, bool fixedPitchOnly) {
    calls.push_back({QStringLiteral("font"), current.family(), MsgDlgType::Custom, fixedPitchOnly ? 1 : 0, {}});
    return nextAnswer(fontAnswers);
}

int ScriptedDialogService::showModal(QDialog& dialog) {
    calls.push_back({QStringLiteral("modal"), dialog.objectName(), MsgDlgType::Custom, 0, dialog.windowTitle()});
    if (modalHandlers.empty()) return mrCancel;
    auto h = std::move(modalHandlers.front());
    modalHandlers.pop_front();
    return h ? h(dialog) : mrCancel;
}
