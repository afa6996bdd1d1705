// The window's side of the *.ZQ configuration files and of the two importers
// that add source files from a project file or a configuration file.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cerrno>
#include <exception>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>

#include "multireplace/ProjectFile.h"
#include "multireplace/ZQConfig.h"
#include "multireplace/ZQMain.h"
#include "multireplace/qzDirList.h"
#include "platform/codec.h"
#include "platform/fileops.h"
#include "platform/filecontrols.h"
#include "platform/linememo.h"
#include "platform/memo.h"
#include "platform/replacefile.h"
#include "platform/tabset.h"
#include "platform/winpath.h"

namespace {

const QString kConfigFilter = QStringLiteral("Travinex! (*.ZQ)|*.ZQ|All Files (*.*)|*.*");

// The lines of a text file (CR LF, LF or CR line ends); nullopt when it
// cannot be read. Never read through a symbolic link.
std::optional<std::vector<std::string>> loadTextLines(const std::string& fileName) {
    plat::ReadOnlyFile f;
    if (f.openNoLinks(fileName) != 0) return std::nullopt;
    std::string text;
    const std::int64_t size = f.size();
    if (size > 0) text.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    for (;;) {
        const std::int64_t got = f.read(buf, sizeof buf);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buf, static_cast<std::size_t>(got));
    }
    return SplitTextLines(text);
}

void errorBox(const std::string& text) { dialogs().messageDlg(toQ(text), MsgDlgType::Error, mbOK); }

void showLoadError(const std::string& fileName) { errorBox("Error loading " + fileName + "."); }

// Anything of that exact name: a file to overwrite, or something that will
// refuse to be overwritten.
bool entryExists(const std::string& fileName) {
    const auto host = plat::toHost(fileName, plat::Lookup::Exact);
    struct stat st {};
    return host && ::lstat(host->c_str(), &st) == 0;
}

std::vector<std::string> listEntries(const QListWidget* list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) out.push_back(fromQ(list->item(i)->text()));
    return out;
}

void appendEntries(QListWidget* list, const std::vector<std::string>& names) {
    QStringList q;
    q.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& n : names) q << toQ(n);
    list->addItems(q);
}

}  // namespace

void TFormZQ::initConfigDialogs() {
    OpenDialogZQ.title = QStringLiteral("Open Travinex! Configuration File");
    OpenDialogZQ.filter = kConfigFilter;
    OpenDialogZQ.defaultExt = QStringLiteral("ZQ");
    SaveDialogZQ.title = QStringLiteral("Save Travinex! Configuration File");
    SaveDialogZQ.filter = kConfigFilter;
    SaveDialogZQ.defaultExt = QStringLiteral("ZQ");
}

// --- writing ----------------------------------------------------------------------

bool TFormZQ::BuildConfigText() {
    FConfigText = BuildConfigLines(runSetup());
    return true;
}

bool TFormZQ::SaveConfig(const std::string& fileName, bool askOverwrite) {
    if (FRunning) return false;
    if (askOverwrite && entryExists(fileName)) {
        const QString question = toQ(fileName) + QStringLiteral(" already exists.  Overwrite?");
        if (dialogs().messageDlg(question, MsgDlgType::Warning, mbYesNo) != mrYes) return false;
    }
    BuildConfigText();
    // A new file renamed over the old one: a failed write leaves the old file whole.
    if (plat::writeWholeFile(fileName, JoinConfigLines(FConfigText)) != 0) {
        errorBox("Could not save " + fileName);
        return false;
    }
    return true;
}

// The save dialog, then the file; the chosen name becomes the configuration
// name only once the file was written, so that a later File Save never
// writes to a file the user declined to overwrite.
void TFormZQ::saveConfigAs() {
    const std::optional<std::string> chosen = dialogs().saveFileDialog(SaveDialogZQ);
    if (!chosen) return;
    if (!SaveConfig(*chosen, true)) return;
    SaveDialogZQ.fileName = *chosen;
    OpenDialogZQ.fileName = *chosen;
    setWindowTitle(QString::fromLatin1(kTitle) + QStringLiteral("  ( ") + toQ(*chosen) + QStringLiteral(" )"));
}

void TFormZQ::MenuItemFileSaveClick() {
    if (FRunning) return;
    if (!OpenDialogZQ.fileName.empty()) {
        SaveConfig(OpenDialogZQ.fileName, false);
        return;
    }
    saveConfigAs();
}

void TFormZQ::MenuItemFileSaveAsClick() {
    if (FRunning) return;
    saveConfigAs();
}

// --- reading ----------------------------------------------------------------------

bool TFormZQ::moveSourcePath(const std::string& path) {
    EditSRCPath->setText(toQ(path));
    try {
        DirectoryListBoxSRC->setDirectory(path);
    } catch (const std::exception&) {
        errorBox("Source files " + fromQ(EditSRCPath->text()) + " path not found.");
        EditSRCPath->setText(toQ(DirectoryListBoxSRC->directory()));
        return false;
    }
    try {
        FileListBoxSRC->setDirectory(DirectoryListBoxSRC->directory());
    } catch (const std::exception&) {
        // The folder list moved; a file list that cannot follow keeps what it showed.
    }
    return true;
}

bool TFormZQ::moveDestPath(const std::string& path) {
    EditDESTPath->setText(toQ(path));
    try {
        DirectoryListBoxDEST->setDirectory(path);
    } catch (const std::exception&) {
        errorBox("Destination path " + fromQ(EditDESTPath->text()) + " not found.");
        EditDESTPath->setText(toQ(DirectoryListBoxDEST->directory()));
        return false;
    }
    return true;
}

void TFormZQ::applyConfigSteps(const std::vector<ZQStep>& steps) {
    QCheckBox* const boxes[] = {CheckBoxOPTFindOnly, CheckBoxOPTVerbose, CheckBoxOPTNoResults,
                                CheckBoxOPTSameDir,  CheckBoxOPTSubDirs, CheckBoxOPTHexDump,
                                CheckBoxOPTExComments};
    const std::size_t n = steps.size();
    for (std::size_t i = 0; i < n;) {
        const ZQStep& s = steps[i];
        switch (s.kind) {
        case ZQStep::SourcePath:
            moveSourcePath(s.text);
            ++i;
            break;
        case ZQStep::DestPath:
            moveDestPath(s.text);
            ++i;
            break;
        case ZQStep::SourceFile:
        case ZQStep::ReplacementLine: {
            // A section's lines go in at once; nothing runs between them.
            QStringList run;
            for (; i < n && steps[i].kind == s.kind; ++i) run << toQ(steps[i].text);
            if (s.kind == ZQStep::SourceFile)
                ListBoxSRCSourceFiles->addItems(run);
            else
                MemoRL->addLine(run.join(QLatin1Char('\n')));
            break;
        }
        case ZQStep::Check:
            // The box's handler runs when its state changes: the interlocks apply in file order.
            boxes[static_cast<int>(s.check)]->setChecked(s.on);
            ++i;
            break;
        case ZQStep::TextValue:
            switch (s.textValue) {
            case ZQTextValue::InTextCmntDelim:
                ComboBoxOPTInTextCmnts->setEditText(toQ(s.text));
                break;
            case ZQTextValue::EndOfLineCmntDelim:
                ComboBoxOPTLineCmnts->setEditText(toQ(s.text));
                break;
            case ZQTextValue::SubDirsMask:
                EditSRC->setText(toQ(s.text));
                break;
            }
            ++i;
            break;
        }
    }
}

void TFormZQ::MenuItemFileOpenClick() {
    if (FRunning) return;
    // The set-up is reset only when a file will be read: a cancelled dialog,
    // or a file the program cannot name, leaves it as it was.
    const std::vector<std::string> chosen = dialogs().openFileDialog(OpenDialogZQ);
    if (chosen.empty()) return;
    const std::string fileName = chosen.front();
    ResetSession();

    std::optional<std::vector<std::string>> lines = loadTextLines(fileName);
    if (!lines) {
        // No configuration name: a later File Save asks for one rather than
        // writing the empty set-up over this file.
        showLoadError(fileName);
        return;
    }
    FConfigText = std::move(*lines);

    const ZQConfigReading reading = ReadConfigLines(FConfigText);
    if (reading.corrupted) {
        errorBox("ZQ file is corrupted.  Try checking it with a text editor.");
        EnableStart();
        TabSetZQ->setTabIndex(0);
        return;
    }
    applyConfigSteps(reading.steps);

    SetCurrentDir(fromQ(EditSRCPath->text()));  // a failure leaves the current folder
    MemoPRCS->setLinesBytes(FConfigText);

    OpenDialogZQ.fileName = fileName;
    SaveDialogZQ.fileName = fileName;
    setWindowTitle(QString::fromLatin1(kTitle) + QStringLiteral(" (") + toQ(fileName) + QStringLiteral(")"));
    EnableStart();
    TabSetZQ->setTabIndex(0);
}

// --- importers --------------------------------------------------------------------

bool TFormZQ::AddProjectFiles(const std::string& fileName) {
    if (FRunning) return false;
    const std::optional<std::vector<std::string>> lines = loadTextLines(fileName);
    if (!lines) {
        showLoadError(fileName);
        return false;
    }
    const ProjectImport r = ImportProjectLines(fileName, *lines, listEntries(ListBoxSRCSourceFiles));
    appendEntries(ListBoxSRCSourceFiles, r.added);
    return r.unitAdded;
}

bool TFormZQ::AddConfigSourceFiles(const std::string& fileName) {
    if (FRunning) return false;
    const std::optional<std::vector<std::string>> lines = loadTextLines(fileName);
    if (!lines) {
        showLoadError(fileName);
        return false;
    }
    const ZQConfigReading reading = ReadConfigLines(*lines);
    if (reading.corrupted) return true;

    for (const ZQStep& s : reading.steps)
        if (s.kind == ZQStep::SourcePath && !moveSourcePath(s.text)) return false;

    const std::vector<std::string> existing = listEntries(ListBoxSRCSourceFiles);
    std::unordered_set<std::string> entries(existing.begin(), existing.end());
    for (const ZQStep& s : reading.steps) {
        if (s.kind != ZQStep::SourceFile || !entries.insert(s.text).second) continue;
        ListBoxSRCSourceFiles->addItem(toQ(s.text));
        EnableStart();
    }
    return true;
}

void TFormZQ::FileListBoxPFDblClick() {
    if (FRunning) return;
    if (const QListWidgetItem* it = FileListBoxPF->currentItem()) AddProjectFiles(sourceFullName(fromQ(it->text())));
}

void TFormZQ::FileListBoxZQFDblClick() {
    if (FRunning) return;
    if (const QListWidgetItem* it = FileListBoxZQF->currentItem())
        AddConfigSourceFiles(sourceFullName(fromQ(it->text())));
}
