// The handlers of the Source Files, Destination Path and Replacement List
// pages: choosing the paths, collecting the Source Files list, appending a
// destination folder and the replacement list's tools.
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <exception>
#include <unordered_set>

#include "multireplace/PredefinedLists.h"
#include "multireplace/ZQMain.h"
#include "multireplace/ZQUtil.h"
#include "multireplace/qzDirList.h"
#include "platform/codec.h"
#include "platform/createdir.h"
#include "platform/filecontrols.h"
#include "platform/memo.h"
#include "platform/tabset.h"

namespace {

// The button's caption is also its state: ButtonRLVerifyAllClick compares it with this text,
// ampersand included, to choose between adding and removing marks. A caption set elsewhere has to
// match it exactly.
const QString kVerifyAll = QStringLiteral("&Verify all");
const QString kVerifyNone = QStringLiteral("&Verify none");

// Hands drags over the Source Files list to the window's drag handlers; the
// list itself never inserts what is dropped.
class SourceListDropFilter : public QObject {
public:
    // The window becomes the filter's QObject parent, so Qt deletes the filter along with it and
    // nobody else has to.
    explicit SourceListDropFilter(TFormZQ* w) : QObject(w), w_(w) {}

protected:
    // Returning true ends the event here, so the list's own drop handling does not see it. Events
    // of other types go on to the base class and reach the list as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (w_->ListBoxSRCSourceFilesDragOver(d->source())) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            // Copy, never move: the file list keeps its items.
            d->setDropAction(Qt::CopyAction);
            d->accept();
            if (w_->ListBoxSRCSourceFilesDragOver(d->source())) w_->ListBoxSRCSourceFilesDragDrop(d->source());
            return true;
        }
        default:
            return QObject::eventFilter(watched, e);
        }
    }

private:
    TFormZQ* w_;
};

// Changes ASCII letters alone and keeps the length, so other bytes stay as they are and a position
// found in the result is valid in the original line too. ButtonRLVerifyAllClick relies on that
// when it erases a mark.
std::string upperAZ(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A line Verify all / Verify none may change: not a comment, not blank.
bool verifiableLine(const std::string& line) {
    // The blank belongs to the test: "rem old" is a comment, while "REMOVE" is not. On a line
    // shorter than four bytes substr just returns what there is, and an empty line falls through
    // to the blank test below.
    if (upperAZ(line.substr(0, 4)) == "REM ") return false;
    if (line.compare(0, 2, "//") == 0) return false;
    return !TrimText(line).empty();
}

}  // namespace

// Meant to run once per window, after the controls exist. A second call would connect the handlers
// again, so that one click would, for example, move an entry two rows. Giving the window as
// context ends the connections when it is destroyed.
void TFormZQ::connectPageHandlers() {
    connect(TabSetSRC, &QTabBar::currentChanged, this, [this] { TabSetSRCClick(); });
    connect(DirectoryListBoxSRC, &TDirectoryListBox::changed, this, [this] { DirectoryListBoxSRCChange(); });
    connect(EditSRCPath, &QLineEdit::textChanged, this, [this] { EditSRCPathChange(); });
    connect(EditSRC, &QLineEdit::returnPressed, this, [this] { EditSRCKeyDown(Qt::Key_Return); });
    connect(EditPF, &QLineEdit::returnPressed, this, [this] { EditPFKeyDown(Qt::Key_Return); });
    connect(EditZQF, &QLineEdit::returnPressed, this, [this] { EditZQFKeyDown(Qt::Key_Return); });
    connect(SpeedButtonSRCMove, &QToolButton::clicked, this, [this] { SpeedButtonSRCMoveClick(); });
    connect(FileListBoxSRC, &QListWidget::itemDoubleClicked, this, [this] { FileListBoxSRCDblClick(); });
    connect(FileListBoxPF, &QListWidget::itemDoubleClicked, this, [this] { FileListBoxPFDblClick(); });
    connect(FileListBoxZQF, &QListWidget::itemDoubleClicked, this, [this] { FileListBoxZQFDblClick(); });
    connect(SpeedButtonSRCUp, &QToolButton::clicked, this, [this] { SpeedButtonSRCUpClick(); });
    connect(SpeedButtonSRCDn, &QToolButton::clicked, this, [this] { SpeedButtonSRCDnClick(); });
    connect(SpeedButtonSRCClear, &QToolButton::clicked, this, [this] { SpeedButtonSRCClearClick(); });
    ListBoxSRCSourceFiles->setAcceptDrops(true);
    ListBoxSRCSourceFiles->viewport()->setAcceptDrops(true);
    // Qt delivers the drag events of a scrolling view to its viewport, so the filter has to sit
    // there and not on the list widget itself.
    ListBoxSRCSourceFiles->viewport()->installEventFilter(new SourceListDropFilter(this));

    connect(DirectoryListBoxDEST, &TDirectoryListBox::changed, this, [this] { DirectoryListBoxDESTChange(); });
    connect(EditDESTAppendDir, &QLineEdit::textChanged, this, [this] { EditDESTAppendDirChange(); });
    connect(ButtonDESTAppendDir, &QPushButton::clicked, this, [this] { ButtonDESTAppendDirClick(); });

    connect(MemoRL, &QPlainTextEdit::textChanged, this, [this] { MemoRLChange(); });
    connect(ButtonRLClear, &QPushButton::clicked, this, [this] { ButtonRLClearClick(); });
    connect(ButtonRLVerifyAll, &QPushButton::clicked, this, [this] { ButtonRLVerifyAllClick(); });
    // Only the user's choice appends a list; Clear sets the box without one.
    connect(ComboBoxRLPredefined, &QComboBox::textActivated, this, [this] { ComboBoxRLPredefinedChange(); });

    connect(MenuItemFileOpen, &QAction::triggered, this, [this] { MenuItemFileOpenClick(); });
    connect(MenuItemFileSave, &QAction::triggered, this, [this] { MenuItemFileSaveClick(); });
    connect(MenuItemFileSaveAs, &QAction::triggered, this, [this] { MenuItemFileSaveAsClick(); });
    initConfigDialogs();
}

// --- Source Files page -------------------------------------------------------------

void TFormZQ::TabSetSRCClick() {
    if (FRunning) return;
    const int page = TabSetSRC->tabIndex();
    NotebookSRC->setPageIndex(page);
    // In tab order: index 0, 1 and 2 are the same page numbers that addSourceFiles and
    // SpeedButtonSRCMoveClick switch on, so a reordered tab means a change in all three.
    TFileListBox* lists[] = {FileListBoxSRC, FileListBoxPF, FileListBoxZQF};
    if (page >= 0 && page < 3) {
        try {
            TFileListBox* list = lists[page];
            list->setDirectory(DirectoryListBoxSRC->directory());
            list->refresh();
            // Comes last on purpose: if setting the directory or refreshing throws, this is
            // skipped and the directory box stays tied to its former file list.
            DirectoryListBoxSRC->setFileList(list);
        } catch (const std::exception&) {
            // A folder that cannot be listed: the list keeps what it showed.
        }
    }
    EditSRCPath->setText(toQ(DirectoryListBoxSRC->directory()));
}

// Setting the text is enough here. If it differs from the old one, textChanged starts
// EditSRCPathChange, which updates the project list and calls EnableStart.
void TFormZQ::DirectoryListBoxSRCChange() {
    if (FRunning) return;
    EditSRCPath->setText(toQ(DirectoryListBoxSRC->directory()));
}

// Runs on every change of the text, so half-typed paths are normal input. EnableStart stands
// outside the try block and is reached whether or not the folder could be listed.
void TFormZQ::EditSRCPathChange() {
    if (FRunning) return;
    try {
        FileListBoxPF->setDirectory(fromQ(EditSRCPath->text()));
    } catch (const std::exception&) {
        // A path that cannot be listed: the project list keeps what it showed.
    }
    EnableStart();
}

namespace {
// The mask changes only on Return or Enter, and only if the text holds an asterisk: "*.cpp" is
// applied, while "main.cpp" leaves the list as it is.
void applyMask(QLineEdit* edit, TFileListBox* list, int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    const std::string text = fromQ(edit->text());
    if (text.find('*') != std::string::npos) list->setMask(text);
}
}  // namespace

void TFormZQ::EditSRCKeyDown(int key) {
    if (!FRunning) applyMask(EditSRC, FileListBoxSRC, key);
}

void TFormZQ::EditPFKeyDown(int key) {
    if (!FRunning) applyMask(EditPF, FileListBoxPF, key);
}

void TFormZQ::EditZQFKeyDown(int key) {
    if (!FRunning) applyMask(EditZQF, FileListBoxZQF, key);
}

// The folder comes from the path edit, which the user may have typed into, and not from the
// directory box. That is why it is cleaned first, while the name is joined untouched.
std::string TFormZQ::sourceFullName(const std::string& name) const {
    // The listed name exactly as listed: it may end in a blank.
    return JoinPath(CleanTypedPath(fromQ(EditSRCPath->text())), name);
}

// Adds the selected files of a file list, in list order, as the shown source
// page takes them: a bare name on the file-list page, an import on the project
// and configuration pages. A file whose bare name is an entry already is
// skipped. EnableStart runs after each file added, and after each skipped one
// too when asked.
void TFormZQ::addSourceFiles(TFileListBox* list, bool enableAfterSkipped) {
    // A copy of the entries for quick lookup, so a large selection does not walk the whole list
    // box for each name. Names are compared byte by byte: "a.txt" and "A.txt" count as two
    // entries.
    std::unordered_set<std::string> entries;
    auto readEntries = [&] {
        entries.clear();
        const int n = ListBoxSRCSourceFiles->count();
        entries.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) entries.insert(fromQ(ListBoxSRCSourceFiles->item(i)->text()));
    };
    readEntries();

    const int page = NotebookSRC->pageIndex();
    for (const std::string& name : list->selectedNames()) {
        if (entries.count(name) != 0) {
            if (enableAfterSkipped) EnableStart();
            continue;
        }
        if (page == 0) {
            ListBoxSRCSourceFiles->addItem(toQ(name));
            // Keeps the set in step with the list box without rereading it, as exactly one known
            // name was added.
            entries.insert(name);
        } else if (page == 1) {
            AddProjectFiles(sourceFullName(name));
            // An import can change the list box by entries this loop does not know, so the set is
            // read anew before the next name is checked.
            readEntries();
        } else if (page == 2) {
            AddConfigSourceFiles(sourceFullName(name));
            readEntries();
        }
        EnableStart();
    }
}

// Page 0 takes the whole selection and leaves EnableStart out for skipped names. The other two
// pages pass the click to the double-click handlers of their lists.
void TFormZQ::SpeedButtonSRCMoveClick() {
    if (FRunning) return;
    switch (NotebookSRC->pageIndex()) {
    case 0:
        addSourceFiles(FileListBoxSRC, false);
        break;
    case 1:
        FileListBoxPFDblClick();
        break;
    case 2:
        FileListBoxZQFDblClick();
        break;
    default:
        break;
    }
}

// The event filter asks this both while dragging and on the drop. A drag from another application
// has a null source, which qobject_cast turns into null, so it is refused.
bool TFormZQ::ListBoxSRCSourceFilesDragOver(QObject* source) {
    return qobject_cast<TFileListBox*>(source) != nullptr;
}

// How the files are added depends on the source page shown, not on which list was dragged.
// EnableStart also runs for names already listed.
void TFormZQ::ListBoxSRCSourceFilesDragDrop(QObject* source) {
    if (FRunning) return;
    if (auto* list = qobject_cast<TFileListBox*>(source)) addSourceFiles(list, true);
}

void TFormZQ::FileListBoxSRCDblClick() {
    if (FRunning) return;
    const QListWidgetItem* it = FileListBoxSRC->currentItem();
    // There may be no current item, and the current one may be unselected; in both cases nothing
    // is added.
    if (it && it->isSelected()) ListBoxSRCSourceFiles->addItem(it->text());
}

void TFormZQ::SpeedButtonSRCUpClick() {
    if (FRunning) return;
    const int r = ListBoxSRCSourceFiles->currentRow();
    // Row -1 means no current entry and row 0 is already at the top.
    if (r <= 0 || r >= ListBoxSRCSourceFiles->count()) return;
    // takeItem hands ownership of the entry to this code until insertItem gives it back, so
    // nothing may return in between. With A, B, C and row 2, taking leaves A, B and inserting at 1
    // gives A, C, B.
    QListWidgetItem* it = ListBoxSRCSourceFiles->takeItem(r);
    ListBoxSRCSourceFiles->insertItem(r - 1, it);
    // Selecting the entry at its new row lets repeated clicks carry it further.
    ListBoxSRCSourceFiles->setCurrentRow(r - 1, QItemSelectionModel::ClearAndSelect);
}

void TFormZQ::SpeedButtonSRCDnClick() {
    if (FRunning) return;
    const int r = ListBoxSRCSourceFiles->currentRow();
    if (r < 0 || r + 1 >= ListBoxSRCSourceFiles->count()) return;
    QListWidgetItem* it = ListBoxSRCSourceFiles->takeItem(r);
    // The index counts in the list after the removal: with A, B, C and row 0, taking leaves B, C
    // and inserting at 1 gives B, A, C.
    ListBoxSRCSourceFiles->insertItem(r + 1, it);
    ListBoxSRCSourceFiles->setCurrentRow(r + 1, QItemSelectionModel::ClearAndSelect);
}

void TFormZQ::SpeedButtonSRCClearClick() {
    if (FRunning) return;
    const int n = ListBoxSRCSourceFiles->count();
    if (n == 0) return;
    // One pass instead of removing entry by entry; the position of the last
    // removed entry is where it stood when it was removed.
    QStringList kept;
    int removed = 0;
    int lastRemovedAt = -1;
    for (int i = 0; i < n; ++i) {
        const QListWidgetItem* it = ListBoxSRCSourceFiles->item(i);
        if (it->isSelected()) {
            // With A to E and B and D selected, B gives 1 - 0 = 1 and D gives 3 - 1 = 2.
            lastRemovedAt = i - removed;
            ++removed;
        } else {
            kept << it->text();
        }
    }
    // With nothing selected the list is not rebuilt, so its current row stays.
    if (removed == 0) return;
    // The entries are made anew from their text, so other data attached to an item would be lost
    // here.
    ListBoxSRCSourceFiles->clear();
    ListBoxSRCSourceFiles->addItems(kept);
    if (!kept.isEmpty()) {
        // After removing B and D from A to E, row 2 of A, C, E is E, the entry that followed D. If
        // E was removed too, 4 - 2 = 2 lies past the end of A, C, and the last row, 1, is taken.
        const int at = lastRemovedAt < kept.size() ? lastRemovedAt : static_cast<int>(kept.size()) - 1;
        ListBoxSRCSourceFiles->setCurrentRow(at, QItemSelectionModel::ClearAndSelect);
    }
}

// --- Destination Path page ---------------------------------------------------------

void TFormZQ::DirectoryListBoxDESTChange() {
    if (FRunning) return;
    EditDESTPath->setText(toQ(DirectoryListBoxDEST->directory()));
    // Called directly, since connectPageHandlers ties no handler to the text of EditDESTPath,
    // unlike the source path.
    EnableStart();
}

void TFormZQ::EditDESTAppendDirChange() {
    if (FRunning) return;
    ButtonDESTAppendDir->setEnabled(!EditDESTAppendDir->text().isEmpty());
}

void TFormZQ::ButtonDESTAppendDirClick() {
    if (FRunning) return;
    // The whole path: cutting it short could name a folder the user did not type.
    const std::string dir = CleanPath(fromQ(EditDESTPath->text()) + "\\" + fromQ(EditDESTAppendDir->text()));
    try {
        // The directory box moves only when CreateDir reports success; a false result is passed
        // over like an exception.
        if (CreateDir(dir)) {
            DirectoryListBoxDEST->setDirectory(dir);
            DirectoryListBoxDEST->refresh();
        }
    } catch (const std::exception&) {
        // Passed over: the destination stays.
    }
    // Reached after success and failure alike, so the next folder name starts from an empty field.
    EditDESTAppendDir->clear();
    ButtonDESTAppendDir->setEnabled(false);
}

// --- Replacement List page ---------------------------------------------------------

void TFormZQ::MemoRLChange() {
    if (FRunning) return;
    EnableStart();
    ButtonRLClear->setEnabled(true);
    ButtonRLVerifyAll->setEnabled(true);
}

void TFormZQ::ButtonRLClearClick() {
    if (FRunning) return;
    MemoRL->clear();
    // Has to follow the clearing: emptying the memo emits textChanged, and MemoRLChange switches
    // both buttons on again.
    ButtonRLClear->setEnabled(false);
    ButtonRLVerifyAll->setEnabled(false);
    ButtonRLVerifyAll->setText(kVerifyAll);
    ComboBoxRLPredefined->setCurrentIndex(ComboBoxRLPredefined->count() - 1);
}

void TFormZQ::ButtonRLVerifyAllClick() {
    if (FRunning) return;
    // Read before the caption is flipped on the next line, as the caption holds the only record of
    // the mode.
    const bool addVerify = ButtonRLVerifyAll->text() == kVerifyAll;
    ButtonRLVerifyAll->setText(addVerify ? kVerifyNone : kVerifyAll);

    std::vector<std::string> lines = MemoRL->linesBytes();
    bool changed = false;
    for (std::string& line : lines) {
        if (!verifiableLine(line)) continue;
        const std::string upper = upperAZ(line);
        if (addVerify) {
            // A mark in either case counts, so "/v" does not get a second one.
            if (upper.find("/V") != std::string::npos) continue;
            // The mark is set off by the separator the line already uses, with "~~~" tried first:
            // "a~~~b" becomes "a~~~b~~~/V", "a|||b" becomes "a|||b|||/V" and "a b" becomes "a b
            // /V".
            const char* sep = line.find("~~~") != std::string::npos   ? "~~~"
                              : line.find("|||") != std::string::npos ? "|||"
                                                                      : " ";
            line += sep;
            line += "/V";
            changed = true;
        } else {
            // The bare "/V" must stay last: it matches wherever the longer marks do and would
            // leave their separator behind. For "a|||b|||/V" the fourth mark is found at 5 and six
            // characters go, leaving "a|||b". The break limits this to one mark per line.
            for (const char* mark : {" /V", "\t/V", "~~~/V", "|||/V", "/V"}) {
                const std::size_t at = upper.find(mark);
                if (at == std::string::npos) continue;
                line.erase(at, std::char_traits<char>::length(mark));
                changed = true;
                break;
            }
        }
    }
    // The edits were made in a separate vector, so the memo is rewritten once at most, and not at
    // all if no line changed.
    if (changed) MemoRL->setLinesBytes(lines);
}

void TFormZQ::ComboBoxRLPredefinedChange() {
    if (FRunning) return;
    std::vector<std::string> lines;
    AddPredefinedList(lines, fromQ(ComboBoxRLPredefined->currentText()));
    if (!lines.empty()) {
        // One insertion at the end of the memo for the whole list.
        QStringList q;
        q.reserve(static_cast<qsizetype>(lines.size()));
        for (const std::string& l : lines) q << toQ(l);
        MemoRL->addLine(q.join(QLatin1Char('\n')));
    }
    // The focus goes to the memo even if the choice brought no lines, so the user can type on
    // there.
    MemoRL->setFocus();
}
