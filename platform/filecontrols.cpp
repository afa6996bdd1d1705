/*
 * Implements linked list and combo boxes for browsing drives, folders and files under Windows
 * paths. A choice in the drive box goes to the folder list, which resolves the folder, refills
 * itself and passes the path on to its label and file list; the file list then rereads its names
 * and updates its edit field. The filter box feeds its mask to the file list. In the other
 * direction, the folder list's changed signal makes the drive box show the new drive. Signals are
 * blocked during refills, so each box announces or passes on a change itself once its contents are
 * complete.
 */
#include "platform/filecontrols.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "platform/codec.h"
#include "platform/errors.h"
#include "platform/findfile.h"
#include "platform/winpath.h"

namespace {

// Data kept on each folder row: the full Windows path that activating it opens, and its depth, 0
// for the drive root.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;

char upperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string joinPath(const std::string& dir, const std::string& name) {
    // A drive root already ends in a backslash, so "C:\" and "WORK" give "C:\WORK" without a
    // doubled one.
    if (!dir.empty() && dir.back() == '\\') return dir + name;
    return dir + "\\" + name;
}

[[noreturn]] void raiseFolderError(const std::string& winPath, int code) {
    throw EInOutError("Cannot open the folder " + winPath + ". " + std::strerror(code), code);
}

// The folder as the file system spells it, or an error raised.
std::string resolveFolder(const std::string& winPath) {
    const std::string norm = plat::normalizeWinPath(winPath);
    if (norm.empty()) raiseFolderError(winPath, ENOENT);
    auto host = plat::toHost(norm);
    if (!host) raiseFolderError(norm, ENOENT);
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) raiseFolderError(norm, errno);
    if (!S_ISDIR(st.st_mode)) raiseFolderError(norm, ENOTDIR);
    if (plat::enterRefused(*host)) raiseFolderError(norm, EACCES);
    // Callers compare the result with the folder they hold by plain string equality, so both must
    // have come through this conversion. The normalized input serves when the host path has no
    // Windows form.
    auto win = plat::toWindows(*host);
    return win ? *win : norm;
}

// Every entry of a folder whose attributes the filter lets through.
template <typename Keep>
std::vector<std::string> listFolder(const std::string& dir, int attr, Keep keep) {
    std::vector<std::string> out;
    TSearchRec rec;
    int r = FindFirst(joinPath(dir, "*.*"), attr, rec);
    if (r != 0) {
        FindClose(rec);
        // ENOENT counts as a folder with nothing to list; any other code is raised. The search
        // record is closed on both ways out.
        if (r == ENOENT) return out;
        raiseFolderError(dir, r);
    }
    while (r == 0) {
        if (keep(rec)) out.push_back(rec.Name);
        r = FindNext(rec);
    }
    FindClose(rec);
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return FileListLess(a, b); });
    return out;
}

std::vector<std::string> subfolders(const std::string& dir) {
    return listFolder(dir, faDirectory, [](const TSearchRec& r) {
        // The attribute is tested again here, so the result holds folders only, whatever else the
        // search returns.
        return (r.Attr & faDirectory) && r.Name != "." && r.Name != "..";
    });
}

// Indents each folder by its depth below the drive root.
class FolderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        // Twelve pixels a level: a folder at level 2 is drawn 24 pixels further right. sizeHint
        // must add the same amount, or the row would be too narrow for its shifted text.
        opt.rect.adjust(index.data(kLevelRole).toInt() * 12, 0, 0, 0);
        QStyledItemDelegate::paint(painter, opt, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += index.data(kLevelRole).toInt() * 12;
        return s;
    }
};

}  // namespace

// --- masks and order of the file lists -----------------------------------------

FileListMask::FileListMask(const std::string& mask) {
    std::size_t start = 0;
    // With "*.txt; *.doc" the pieces are "*.txt" and, once its leading space is trimmed, "*.doc".
    // The last piece sets start to size + 1, which ends the loop. An empty mask leaves no pieces
    // and so matches no name.
    while (start <= mask.size()) {
        std::size_t end = mask.find(';', start);
        if (end == std::string::npos) end = mask.size();
        const std::string_view m = std::string_view(mask).substr(start, end - start);
        const auto b = m.find_first_not_of(' ');
        if (b != std::string_view::npos) {
            const std::string_view piece = m.substr(b, m.find_last_not_of(' ') - b + 1);
            // Both spellings mean every name, including one without a dot, so matches skips the
            // piece-by-piece test.
            if (piece == "*" || piece == "*.*") all_ = true;
            // File names are matched without their folder, so a piece containing a path separator
            // is dropped.
            if (piece.find_first_of("\\/") == std::string_view::npos) pieces_.emplace_back(piece);
        }
        start = end + 1;
    }
}

bool FileListMask::matches(std::string_view name) const {
    if (all_) return true;
    return std::any_of(pieces_.begin(), pieces_.end(), [&](const std::string& m) { return MatchesMask(name, m); });
}

// Read-only and archive files are shown; one of the four tested attributes is enough to leave an
// entry out.
bool FileListShows(int attr) { return !(attr & (faDirectory | faHidden | faSysFile | faVolumeID)); }

// Compares with a-z raised to upper case, so "ab" comes before "a_": 'B' is 0x42 and '_' is 0x5F.
// When one name begins the other, the shorter comes first. Names differing only in case fall back
// to their raw bytes, which keeps the order definite: "README" before "readme".
bool FileListLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(upperAZ(a[i]));
        const auto cb = static_cast<unsigned char>(upperAZ(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// --- file list ---------------------------------------------------------------

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // Both signals are needed because the edit field depends on the current row and on the
    // selection, and with multiple selection one can change without the other.
    connect(this, &QListWidget::itemSelectionChanged, this, &TFileListBox::updateFileEdit);
    connect(this, &QListWidget::currentRowChanged, this, &TFileListBox::updateFileEdit);
}

void TFileListBox::setDirectory(const std::string& winPath) {
    const std::string dir = resolveFolder(winPath);
    // refresh reads directory_, so the new folder is set first and put back if listing fails. The
    // rows are replaced only after a successful listing, so they still match the restored folder.
    const std::string old = directory_;
    directory_ = dir;
    try {
        refresh();
    } catch (...) {
        directory_ = old;
        throw;
    }
}

void TFileListBox::setMask(const std::string& mask) {
    mask_ = mask;
    refresh();
}

void TFileListBox::refresh() {
    std::vector<std::string> found;
    if (!directory_.empty()) {
        const FileListMask masks(mask_);
        found = listFolder(directory_, faReadOnly | faArchive,
                           [&](const TSearchRec& rec) { return FileListShows(rec.Attr) && masks.matches(rec.Name); });
    }
    QStringList items;
    items.reserve(static_cast<qsizetype>(found.size()));
    for (const auto& n : found) items << toQ(n);
    {
        // Keeps updateFileEdit from running on a half-filled list; it is called once afterwards,
        // outside the block.
        const QSignalBlocker block(this);
        clear();
        addItems(items);
    }
    updateFileEdit();
}

void TFileListBox::setMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TFileListBox::multiSelect() const { return selectionMode() != QAbstractItemView::SingleSelection; }

void TFileListBox::setFileEdit(QLineEdit* edit) {
    fileEdit_ = edit;
    updateFileEdit();
}

std::vector<std::string> TFileListBox::names() const {
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i) out.push_back(fromQ(item(i)->text()));
    return out;
}

std::vector<std::string> TFileListBox::selectedNames() const {
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) out.push_back(fromQ(item(i)->text()));
    return out;
}

std::string TFileListBox::fileName() const {
    const QListWidgetItem* it = currentItem();
    // Follows the current row, which need not be selected in multi-select mode. Without a row or a
    // folder the result is empty.
    if (!it || directory_.empty()) return {};
    return joinPath(directory_, fromQ(it->text()));
}

void TFileListBox::updateFileEdit() {
    if (!fileEdit_) return;
    QString text;
    // The current row wins if it is selected, then the first selected row; with nothing selected
    // the field shows the mask.
    if (QListWidgetItem* cur = currentItem(); cur && cur->isSelected()) {
        text = cur->text();
    } else {
        text = toQ(mask_);
        for (int i = 0; i < count(); ++i)
            if (item(i)->isSelected()) {
                text = item(i)->text();
                break;
            }
    }
    // Setting an equal text would still move the cursor and drop the user's selection in the
    // field.
    if (fileEdit_->text() != text) fileEdit_->setText(text);
}

// --- folder list -------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new FolderDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) {
        if (it) setDirectory(fromQ(it->data(kPathRole).toString()));
    });
    std::string start = GetCurrentDir();
    if (start.empty() && !plat::drives().empty()) start = std::string(1, plat::drives().front().letter) + ":\\";
    try {
        if (!start.empty()) {
            // Calls fill directly, since nothing can be connected to changed during construction.
            const std::string dir = resolveFolder(start);
            fill(dir, subfolders(dir));
        }
    } catch (const EInOutError&) {
        // An unreadable start folder leaves the list empty until one is chosen.
    }
}

void TDirectoryListBox::setDirectory(const std::string& winPath) {
    const std::string dir = resolveFolder(winPath);
    // Choosing the folder already shown neither rereads it nor emits changed.
    if (dir == directory_) return;
    // Read before fill clears the rows, so a folder that cannot be listed raises its error with
    // the old list intact.
    auto subs = subfolders(dir);
    fill(dir, subs);
    emit changed();
}

void TDirectoryListBox::setDrive(char letter) {
    letter = upperAZ(letter);
    const std::string cwd = GetCurrentDir();
    // With "C:\WORK" as the current folder, 'c' opens "C:\WORK" while 'd' opens "D:\".
    if (!cwd.empty() && upperAZ(cwd[0]) == letter) setDirectory(cwd);
    else setDirectory(std::string(1, letter) + ":\\");
}

void TDirectoryListBox::refresh() {
    if (directory_.empty()) return;
    const std::string dir = resolveFolder(directory_);
    // The stored path may now resolve to another spelling; only then is changed emitted.
    const bool moved = dir != directory_;
    fill(dir, subfolders(dir));
    if (moved) emit changed();
}

void TDirectoryListBox::fill(const std::string& dir, const std::vector<std::string>& subfolders) {
    // Set before linkedFollow, which passes this path on.
    directory_ = dir;
    // Blocks all signals of this list until fill returns, so callers must emit changed after the
    // call, not from within it.
    const QSignalBlocker block(this);
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The root, each folder down to the current one, then its sub-folders.
    std::string path = dir.substr(0, 3);
    int level = 0;
    auto add = [&](const QString& text, const std::string& full, const QIcon& icon, int lvl) {
        // Constructing the item with the list as parent appends it and gives the list ownership,
        // so the order of the add calls is the order of the rows.
        auto* it = new QListWidgetItem(icon, text, this);
        it->setData(kPathRole, toQ(full));
        it->setData(kLevelRole, lvl);
        return it;
    };
    QListWidgetItem* current = add(toQ(path), path, open, level);
    // For "C:\WORK\TXT" the first name runs from 3 to 7 and gives "C:\WORK" at level 1, the next
    // starts at 8 and gives the full path at level 2; sub-folders follow at level 3. For a bare
    // root the loop does not run and the root stays current.
    std::size_t pos = 3;
    while (pos < dir.size()) {
        std::size_t end = dir.find('\\', pos);
        if (end == std::string::npos) end = dir.size();
        const std::string name = dir.substr(pos, end - pos);
        path = joinPath(path, name);
        current = add(toQ(name), path, open, ++level);
        pos = end + 1;
    }
    for (const auto& s : subfolders) add(toQ(s), joinPath(dir, s), closed, level + 1);
    setCurrentItem(current);
    linkedFollow();
}

void TDirectoryListBox::linkedFollow() {
    if (dirLabel_) dirLabel_->setText(toQ(directory_));
    // The comparison spares the file list a second reading of the same folder, so refreshing the
    // folder list does not by itself reread the files.
    if (fileList_ && !directory_.empty() && fileList_->directory() != directory_) fileList_->setDirectory(directory_);
}

void TDirectoryListBox::setDirLabel(QLabel* label) {
    dirLabel_ = label;
    linkedFollow();
}

void TDirectoryListBox::setFileList(TFileListBox* list) {
    fileList_ = list;
    linkedFollow();
}

// --- filter box --------------------------------------------------------------

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // activated comes from the user's choice only, so setFilter and setFileList leave the file
    // list's mask as it is.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (fileList_) fileList_->setMask(mask());
    });
}

void TFilterComboBox::setFilter(const QString& filter) {
    filter_ = filter;
    const QSignalBlocker block(this);
    clear();
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Texts and masks alternate: "Text files|*.txt|All files|*.*" makes two items. A last text
    // without a mask is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) addItem(parts[i], parts[i + 1]);
    setCurrentIndex(count() > 0 ? 0 : -1);
}

std::string TFilterComboBox::mask() const {
    // No selection, or an item with an empty mask, stands for all files.
    if (currentIndex() < 0) return "*.*";
    const QString m = currentData().toString();
    return m.isEmpty() ? std::string("*.*") : fromQ(m);
}

void TFilterComboBox::setFileList(TFileListBox* list) { fileList_ = list; }

// --- drive box ---------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    refreshDrives();
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString l = itemData(index).toString();
        if (!l.isEmpty()) setDrive(l.at(0).toLatin1());
    });
}

void TDriveComboBox::refreshDrives() {
    const QSignalBlocker block(this);
    clear();
    for (const auto& d : plat::drives()) {
        // The arithmetic relies on an upper-case drive letter. The item's data keeps that letter,
        // which selectLetter looks up.
        const char lower = static_cast<char>(d.letter - 'A' + 'a');
        addItem(QStringLiteral("%1: [%2]").arg(QChar(lower), toQ(d.hostRoot)), QString(QChar(d.letter)));
    }
    const std::string cwd = GetCurrentDir();
    // Without a current folder the first listed drive is chosen; with no drives at all, 'C' finds
    // no item and nothing is selected.
    selectLetter(cwd.empty() ? (count() ? itemData(0).toString().at(0).toLatin1() : 'C') : cwd[0]);
}

char TDriveComboBox::drive() const {
    const QString l = currentData().toString();
    return l.isEmpty() ? '\0' : l.at(0).toLatin1();
}

void TDriveComboBox::selectLetter(char letter) {
    const int i = findData(QString(QChar(upperAZ(letter))));
    // A letter that is not in the box leaves the selection alone.
    if (i >= 0 && i != currentIndex()) {
        const QSignalBlocker block(this);
        setCurrentIndex(i);
    }
}

void TDriveComboBox::setDrive(char letter) {
    selectLetter(letter);
    // The list is asked to move only when its drive differs, so picking the same drive again keeps
    // its folder. Its changed signal comes back to selectLetter, which finds the box already there
    // and stops.
    if (dirList_ && upperAZ(dirList_->drive()) != upperAZ(letter)) {
        try {
            dirList_->setDrive(letter);
        } catch (...) {
            selectLetter(dirList_->drive());  // the list stayed where it was
            throw;
        }
    }
}

void TDriveComboBox::setDirList(TDirectoryListBox* list) {
    // Otherwise the former list would go on triggering this box's handler.
    if (dirList_) disconnect(dirList_, nullptr, this, nullptr);
    dirList_ = list;
    if (list) {
        connect(list, &TDirectoryListBox::changed, this, [this] {
            if (dirList_) selectLetter(dirList_->drive());
        });
        // On linking, the box takes over the list's drive; the list itself does not move.
        selectLetter(list->drive());
    }
}
