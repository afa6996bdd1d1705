/*
 * Runs the window that lists folders by the space they take and deletes or browses the selected
 * one. Either scan button empties the grid and calls scan, which walks the drives, sorts what was
 * found and copies it to the grid and to the text lines that clipboardLines hands out. Deleting
 * changes both: the row stays in the grid with a word in its size cell, while its text line is
 * removed. The common frame of the window, such as the buttons, the grid and the running of a
 * scan, comes from TScanWindow.
 */
#include "diskspace/Dirhog.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <limits>
#include <string>

#include "diskspace/deletion.h"
#include "diskspace/helpers.h"
#include "diskspace/qrecycle.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

namespace {

const char* const kAborted = "LIST INCOMPLETE ... ABORTED BY USER";
const char* const kListFull = "Resource limit reached ... cannot process any more files.";
const char* const kAlreadyGone = "Folder already deleted/recycled";
const char* const kRootFolder = "You cannot delete the root folder using Tarnwick 95";
const char* const kWindowsFolder = "You cannot delete the Windows folder using Tarnwick 95";
const char* const kStopped = " (Note: Deletion operation canceled ... not all files deleted)";
const char* const kNotRemoved = " (Note: the folder could not be removed ... not all files deleted)";
// This word and the next are more than display text: folderGone writes them into the size cell and
// rowGone compares against them, so both must use the same constants.
const char* const kDeleted = "DELETED";
const char* const kRecycled = "RECYCLED";

ScanWindowValues dirHogValues() {
    ScanWindowValues v;
    v.panelHeight = 130;
    v.headers = {"Size", "% Used", "# Files", "# Sub-folders", "Latest File Access", "Name"};
    v.markColumn = -1;
    v.delKeyMarks = false;
    // Size reads the row's byte total; a folder that went ("DELETED",
    // "RECYCLED" in its size cell) comes before every size.
    v.sortItems = {{"SortbySize1", "Sort by &Size", 0, SortKey::SizeOrWord, true},
                   {"Sortbyfiles1", "Sort by # &Files", 2, SortKey::Number, true},
                   {"Sortbysubdirectories1", "Sort by # Sub-f&olders", 3, SortKey::Number, true},
                   {"Sortbydate1", "Sort by &Access Date", 4, SortKey::Date, true},
                   {"SortbyName1", "Sort by &Name", 5, SortKey::Text, false}};
    v.defaultSort = 0;
    v.shrinkItemName = "Shrinktoppanel1";
    v.restoreItemName = "Restoretoppanel1";
    v.columnWidths = {61, 40, 40, 70, 90};
    // A folder of 16 TiB, or one that went; counts of files and sub-folders
    // as high as a drive's 32-bit inode numbers go (a busy drive holds
    // millions).
    const std::string count = std::to_string(std::numeric_limits<std::uint32_t>::max());
    v.columnSamples = {{dirhogscan::FormatFolderSizeK(kWidestFileBytes) + " K", kDeleted, kRecycled},
                       {},
                       {count},
                       {count},
                       {DateSample()}};
    v.lastColumnFromScaled = true;
    v.drivePanelGap = 10;
    v.minWidthControl = "btSort";
    v.statusPanelName = "pnlScan";
    v.abortBox = MsgDlgType::Warning;
    return v;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// True for the Windows folder at the root of a drive, whatever the letter's case: "c:\Windows" has
// 10 characters, and from the colon on it matches once a to z are raised to capitals. The drive
// letter itself isn't looked at. The length test comes first and keeps the loop inside both
// strings.
bool isWindowsFolder(const std::string& path) {
    if (path.size() != 10) return false;
    static const char kTail[] = ":\\WINDOWS";
    for (std::size_t i = 1; i < 10; ++i) {
        char c = path[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != kTail[i - 1]) return false;
    }
    return true;
}

}  // namespace

TfrmDirHog::TfrmDirHog(QWidget* owner) : TScanWindow(owner, dirHogValues()) {
    setObjectName(QStringLiteral("frmDirHog"));
    setWindowTitle(QStringLiteral("Folder Hogs"));
    buildControls();
}

TfrmDirHog::~TfrmDirHog() = default;

void TfrmDirHog::buildControls() {
    Label1 = makeLabel(Panel1, "Label1", "Main -");
    Label2 = makeLabel(Panel1, "Label2", "only main folders are displayed (those folders directly under the main folder)");
    Label3 = makeLabel(Panel1, "Label3", "All -");
    Label5 = makeLabel(Panel1, "Label5", "all folders including sub-folders are individually displayed");
    Label4 = makeLabel(Panel1, "Label4", "D&rives:");
    Label4->setBuddy(cb[0]);
    for (QLabel* l : {Label2, Label5}) l->setWordWrap(true);
    for (QLabel* l : {Label1, Label3, Label4}) l->adjustSize();
    Label1->move(8, 8);
    Label3->move(8, 40);
    for (QLabel* l : {Label2, Label5}) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->move(pnlDrives->x() - 60, pnlDrives->y() + 4);

    btTop = makeButton(Panel1, "btTop", "&Main folders", "Only topmost folders. Does not display sub-folders.");
    btAll = makeButton(Panel1, "btAll", "&All Folders", "ALL folders including sub-folders are displayed");
    // Wide enough for their captions in the font in use.
    for (QPushButton* b : {btTop, btAll}) {
        // The ampersand marks the shortcut letter and isn't drawn as such, so it is left out of
        // the measuring. A caption 90 pixels wide needs a button of 106.
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        b->resize(std::max(kButtonWidth, b->fontMetrics().horizontalAdvance(text) + 16), kButtonHeight);
    }
    btDelete->setText(QStringLiteral("&Delete"));
    btDelete->setToolTip(QStringLiteral("Delete the folder"));
    btPrint->setToolTip(QStringLiteral("Print list of directories"));
    btClip->setToolTip(QStringLiteral("Copy list of directories to clipboard"));
    btBrowse->setToolTip(QStringLiteral("Browse the files and folder"));
    btSort->setToolTip(QStringLiteral("Sort columns "));
    grid->setToolTip(QString());

    // The button row: Delete shows after a scan where Abort shows during one.
    TScanWindow::layoutButtonRow({btTop, btAll, btClose, btAbort, btPrint, btClip, btBrowse, btSort});
    // Reads Abort's position, so it has to come after the row is laid out.
    btDelete->move(btAbort->pos());

    connect(btTop, &QPushButton::clicked, this, &TfrmDirHog::btTopClick);
    connect(btAll, &QPushButton::clicked, this, &TfrmDirHog::btAllClick);
    // No marking here: Delete and a double click delete the selected folder,
    // and Browse refuses a folder that went.
    connect(btDelete, &QPushButton::clicked, this, &TfrmDirHog::btDeleteClick);
    connect(grid, &TStringGrid::dblClickRow, this, [this](std::int64_t row) {
        if (row >= 1) btDeleteClick();
    });
    // Takes this object's earlier slots off the signal before connecting its own; one left over
    // would run beside btBrowseClick and pass by its check for folders that went.
    disconnect(btBrowse, &QPushButton::clicked, this, nullptr);
    connect(btBrowse, &QPushButton::clicked, this, &TfrmDirHog::btBrowseClick);

    chainTabOrder({});
}

void TfrmDirHog::FormShow() {
    rememberPanelHeight();
    ClearGrid();
    lb.clear();
    lb2.clear();
    resetResults();
    fillDriveBoxes();
    // The drive panel as wide as its shown boxes need, which leaves the
    // explanations room to the left of it.
    int shown = 0;
    // isHidden tells whether the box itself was hidden; isVisible would also be false while the
    // window isn't on the screen yet.
    for (QCheckBox* box : cb) shown += box->isHidden() ? 0 : 1;
    int right = 0;
    // Looks at one box at least and nine at most: with 3 shown it measures cb[0] to cb[2], with 12
    // the first nine.
    for (int i = 0; i < std::min(std::max(shown, 1), 9); ++i) right = std::max(right, cb[i]->geometry().right());
    pnlDrives->resize(right + 6, pnlDrives->height());
    btTop->setFocus();
    btDelete->move(btAbort->pos());
    placeWindow();
    // Where the drive panel is wide, the measured minimum would push the
    // explanations onto the buttons: the minimum grows to keep them apart.
    const int labelsLeft = std::max(Label1->x() + Label1->width(), Label3->x() + Label3->width()) + 6;
    const int room = btTop->y() - 6 - Label1->y() - 8;
    // Searches for the narrowest width, in steps of 10 from 100 up to 600, at which both wrapped
    // explanations fit one above the other in the height left over the buttons. The 8 taken off
    // the room is the gap FormResize puts between them.
    int labels = 100;
    while (labels < 600 && Label2->heightForWidth(labels) + Label5->heightForWidth(labels) > room) labels += 10;
    // Adds up, from left to right, the same gaps that FormResize leaves, so the two must change
    // together. With labelsLeft 50, labels 300, Label4 40 wide and the drive panel 200 wide, it is
    // 50 + 300 + 8 + 40 + 10 + 200 + 10 = 618.
    const int needed = labelsLeft + labels + 8 + Label4->width() + 10 + pnlDrives->width() + values().drivePanelGap;
    if (needed > minimumWidth()) setMinimumWidth(needed);
    if (width() < minimumWidth()) resize(minimumWidth(), height());
}

void TfrmDirHog::FormResize() {
    TScanWindow::FormResize();
    // buildControls makes Label4 after the other four labels, so once it is set they can all be
    // used below.
    if (!Label4) return;
    Label4->move(pnlDrives->x() - Label4->width() - 10, Label4->y());
    // The two explanations wrap in the room left of the drive boxes, one
    // below the other, above the buttons.
    const int left = std::max(Label1->x() + Label1->width(), Label3->x() + Label3->width()) + 6;
    const int width = std::max(100, Label4->x() - 8 - left);
    Label2->setGeometry(left, Label1->y(), width, Label2->heightForWidth(width));
    // The second explanation starts 8 pixels below the first but no higher than 40: with Label2 at
    // 8, a height of 16 gives 40 and a height of 48 gives 64.
    const int second = std::max(Label2->y() + Label2->height() + 8, 40);
    Label3->move(Label1->x(), second);
    Label5->setGeometry(left, second, width, Label5->heightForWidth(width));
}

void TfrmDirHog::ClearGrid() {
    TScanWindow::ClearGrid();
    // Deleting needs no mark: Delete works on the selected row.
    btDelete->setEnabled(true);
}

std::vector<QWidget*> TfrmDirHog::scanButtons() const { return {btTop, btAll}; }

std::string TfrmDirHog::printTitle() const { return "Folder hogs on drive(s) " + driveText(); }

void TfrmDirHog::clipboardLines(const std::function<void(std::string_view line)>& add) const {
    std::string whole;
    for (const plat::RowText& line : lb) {
        // One buffer serves all lines, so the view handed to add holds good only during that call;
        // a receiver that keeps the text must copy it.
        whole.clear();
        line.appendTo(whole);
        add(whole);
    }
}

void TfrmDirHog::abortNoted() {
    // The results reach lb after the walk: the notice stays its first line.
    lb.push_back(plat::SharedText(kAborted));
}

// --- scanning --------------------------------------------------------------------

void TfrmDirHog::btTopClick() {
    ClearGrid();
    scan(dirhogscan::Mode::MainFolders);
}

void TfrmDirHog::btAllClick() {
    ClearGrid();
    scan(dirhogscan::Mode::AllFolders);
}

void TfrmDirHog::scan(dirhogscan::Mode mode) {
    // Emptied before the walk rather than after it, since abortNoted adds its notice before the
    // results are copied.
    lb.clear();
    lb2.clear();
    const bool walked = runScan([&] {
        const scanwalk::Hooks frame = walkHooks();
        dirhogscan::Hooks hooks;
        hooks.status = frame.status;
        hooks.poll = frame.poll;
        hooks.listFull = [] {
            dialogs().messageDlg(QString::fromLatin1(kListFull), MsgDlgType::Warning, mbOK);
        };
        dirhogscan::DirHogScanner scanner(mode, ScanAborted, lb2, hooks);
        ScanAllDrives(scanner, dirhogscan::DirHogScanner::walkOptions());
        // When the window is about to close, the sorting and the filling of the grid are skipped.
        if (closeRequested()) return;
        lb2.sort(true);
        copylb2tolb();
    });
    if (!walked) return;
    showStatus(withPassedOver("Folders : " + FormatThousands(RowsUsed)));
    showResults(RowsUsed > 0, "Folders : " + FormatThousands(RowsUsed), true);
}

void TfrmDirHog::copylb2tolb() {
    dupscan::GridTarget target{*grid, lb, RowsUsed};
    dirhogscan::copylb2tolb(lb2, target);
}

// --- deleting and browsing ---------------------------------------------------------

bool TfrmDirHog::rowGone(std::int64_t row) const {
    // The size cell also serves as the row's state, so a row counts as gone as soon as folderGone
    // has overwritten it.
    const std::string cell = grid->Cells(0, row);
    return cell == kDeleted || cell == kRecycled;
}

void TfrmDirHog::folderGone(std::int64_t row, const char* how) {
    // Finds the text line by the address of its shared text, not by its wording, so another line
    // that reads the same is left alone. The address is taken before setCells changes the row. The
    // loop ends right after the erase, which may invalidate the iterator.
    const void* line = grid->gridModel().row(row).text.address();
    for (auto it = lb.begin(); it != lb.end(); ++it)
        if (it->address() == line) {
            lb.erase(it);
            break;
        }
    grid->setCells(0, row, how);
}

void TfrmDirHog::btDeleteClick() {
    const std::int64_t row = grid->Row();
    // Row 0 holds the headings, and a row with an empty size cell has no result in it.
    if (row < 1 || row >= grid->RowCount() || grid->Cells(0, row).empty()) return;
    if (rowGone(row)) {
        ShowError(kAlreadyGone);
        return;
    }
    // The row's exact folder: the name cell is lower-cased and may name
    // another folder, or none.
    const std::string path = grid->Objects(row).folder.str();
    if (path.empty()) return;
    // Three characters are a drive's root, such as "C:\".
    if (path.size() == 3) {
        ShowError(kRootFolder);
        return;
    }
    if (isWindowsFolder(path)) {
        ShowError(kWindowsFolder);
        return;
    }
    bool recycle = false;
    if (OpenDelDirectory(this, path, recycle) != mrOk) return;

    // An empty folder goes for good, also with the recycle choice.
    if (RemoveDirExact(path) == 0) {
        folderGone(row, kDeleted);
        return;
    }
    std::int64_t files = 0, bytes = 0;
    bool gone = false;
    std::string whyKept;
    // Four outcomes follow. If the folder went, its row is marked; if the deletion was stopped, or
    // files went but the folder stayed, a note is added to the message. If it ran to the end and
    // nothing went, the reason is shown alone and the method ends there, so it isn't shown twice.
    const bool ranThrough = DeleteFolderTree(path, files, bytes, recycle, gone, &whyKept);
    std::string note;
    if (gone) {
        folderGone(row, recycle ? kRecycled : kDeleted);
    } else if (!ranThrough) {
        note = kStopped;
    } else if (files > 0) {
        note = kNotRemoved;
    } else {
        ShowError(FolderKeptText(path, whyKept));
        return;
    }
    // Reached without files when the deletion stopped before the first one, or when the tree held
    // nothing but empty folders; there is no saving to report then.
    if (files <= 0) return;
    // The first pair of arguments counts deleted files and bytes, the second pair recycled ones.
    if (recycle) AddDeletionTotals(0, 0, files, bytes);
    else AddDeletionTotals(files, bytes, 0, 0);
    // For 12 files of 900 bytes in all this reads "Deleted 12 files for a savings of 900 bytes."
    // The notes begin with a space because they are joined straight to the full stop.
    ShowInfo(std::string(recycle ? "Recycled " : "Deleted ") + FormatThousands(files) + " files for a savings of " +
             FormatThousands(bytes) + " bytes." + note);
    // What kept the folder, once what went is told.
    if (!gone && ranThrough) ShowError(FolderKeptText(path, whyKept));
}

void TfrmDirHog::btBrowseClick() {
    const std::int64_t row = grid->Row();
    if (row < 1 || row >= grid->RowCount()) return;
    if (rowGone(row)) {
        ShowError(kAlreadyGone);
        return;
    }
    BrowseDirectory1Click();
}
