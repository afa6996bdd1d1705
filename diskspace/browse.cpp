/*
 * Builds and runs a modal window that browses folders, lists their files in a grid, marks files
 * and deletes the marked ones or a whole folder. The folder box leads: once the window is shown, a
 * change there ends in listFolder; before that it just makes the folder current. listFolder
 * replaces the grid's rows and resets the marks, and a new folder, a new pattern and each deletion
 * go through it. Marking, Run and View work on the grid's rows below the header, with marks_
 * keeping count and giving the status text.
 */
#include "diskspace/browse.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "diskspace/deletion.h"
#include "diskspace/helpers.h"
#include "diskspace/qrecycle.h"
#include "diskspace/really.h"
#include "diskspace/viewopen.h"
#include "diskspace/wild.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/filecontrols.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/shellopen.h"
#include "platform/winpath.h"

namespace {

const char* const kRootFolder =
    "Cannot delete the root folder! To delete a folder including all files and sub-folders double click on the "
    "desired folder shown in the left panel.";
const char* const kWindowsFolder = "You cannot delete the Windows folder using Tarnwick 95";
const char* const kStopped = " (Note: Deletion operation canceled ... not all files deleted)";

constexpr int kButtonHeight = 25;

// Changes just a to z and leaves other bytes alone, such as those of accented letters, whatever
// the locale.
char upperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperAZ(std::string s) {
    for (char& c : s) c = upperAZ(c);
    return s;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    // Enter must not press a button of its own accord (Delete Folder least of all).
    b->setAutoDefault(false);
    // The "&" marks the shortcut letter and is not drawn, so it is taken out before measuring. The
    // width is the text plus 24 pixels, and at least 75.
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    b->resize(std::max(75, b->fontMetrics().horizontalAdvance(text) + 24), kButtonHeight);
    return b;
}

QLabel* makeStatusPanel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setFont(QFont(QStringLiteral("Arial"), 9));
    l->setMinimumHeight(22);
    l->setContentsMargins(4, 0, 4, 0);
    return l;
}

// The callers pass errno straight from the call that failed; nothing that could change it may run
// in between.
[[noreturn]] void raiseFolderError(const std::string& folder, int code) {
    throw EInOutError("Cannot open the folder " + folder + ". " + std::strerror(code), code);
}

}  // namespace

// CustomizeWindowHint drops the default title bar controls, so the wanted ones are named one by
// one; a minimise button is not among them.
TfrmBrowse::TfrmBrowse(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      marks_("Marked for deletion: ") {
    setObjectName(QStringLiteral("frmBrowse"));
    setWindowTitle(QStringLiteral("Browse through folders"));
    setSizeGripEnabled(true);
    buildControls();
}

TfrmBrowse::~TfrmBrowse() = default;

void TfrmBrowse::buildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(4);
    outer->addLayout(top, 1);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(250);
    auto* left = new QVBoxLayout(Panel3);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    DriveComboBox1 = new TDriveComboBox(Panel3);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    // Upper-case text: the drive letters as the programs write them.
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        QString text = DriveComboBox1->itemText(i);
        if (!text.isEmpty()) text[0] = text[0].toUpper();
        DriveComboBox1->setItemText(i, text);
    }
    DirectoryListBox1 = new TDirectoryListBox(Panel3);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setToolTip(QStringLiteral("Double click to select"));
    left->addWidget(DriveComboBox1);
    left->addWidget(DirectoryListBox1, 1);
    top->addWidget(Panel3);

    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* right = new QVBoxLayout(Panel5);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(4);
    Label1 = new QLabel(Panel5);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setMinimumWidth(1);  // a long path is cut, never widens the window
    grid = new TStringGrid(Panel5);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setToolTip(QStringLiteral("Double click to mark, right click to sort"));
    grid->setColCount(browselist::kColumns);
    grid->setMarkColumn(browselist::kFilenameColumn);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(Label1);
    right->addWidget(grid, 1);
    top->addWidget(Panel5, 1);
    DirectoryListBox1->setDirLabel(Label1);
    grid->setAccessibleName(windowTitle());  // the window's list: read by its title

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(kButtonHeight + 12);
    outer->addWidget(Panel2);
    btDeleteDirectory =
        makeButton(Panel2, "btDeleteDirectory", "Delete &Folder", "Delete folder and all files/folders below");
    btLaunch = makeButton(Panel2, "btLaunch", "&Run", "Run/launch associated application");
    btView = makeButton(Panel2, "btView", "&View", "View file");
    btSort = makeButton(Panel2, "btSort", "&Sort", "Sort columns ");
    btMark = makeButton(Panel2, "btMark", "&Mark", "Mark/unmark files for deletion");
    btDeleteFiles = makeButton(Panel2, "btDeleteFiles", "D&elete marked files", "Delete marked files");
    // From here on the button follows the marks: btMarkClick, gridDblClick, Markall1Click,
    // Unmarkall1Click and listFolder each set it, and new code that changes marks must do so too.
    btDeleteFiles->setEnabled(false);
    btClose = makeButton(Panel2, "btClose", "Close", nullptr);
    // FormResize keeps the y it finds and sets only x, so this line fixes the row's height
    // position: 6 pixels above and below in a panel of 25 + 12.
    for (QPushButton* b : {btDeleteDirectory, btLaunch, btView, btSort, btMark, btDeleteFiles, btClose}) b->move(0, 6);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(2);
    pnlScan = makeStatusPanel(this, "pnlScan");
    pnlWild = makeStatusPanel(this, "pnlWild");
    pnlWild->setToolTip(QStringLiteral("Click to change the wildcard pattern"));
    pnlWild->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; eventFilter turns a left release on this one into a call of
    // pnlScanClick.
    pnlWild->installEventFilter(this);
    pnlSize = makeStatusPanel(this, "pnlSize");
    status->addWidget(pnlScan, 2);
    status->addWidget(pnlWild, 1);
    status->addWidget(pnlSize, 1);
    outer->addLayout(status);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto addItem = [this](const char* name, const char* caption, bool checkable) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    Sortbyname1 = addItem("Sortbyname1", "Sort by &Name", true);
    // Agrees with checkedSort, which falls back to the name, so the first listing goes by name.
    Sortbyname1->setChecked(true);
    SortbyDate1 = addItem("SortbyDate1", "Sort by Modified &Date", true);
    SortbyAccessDate = addItem("SortbyAccessDate", "Sort by &Access Date", true);
    SortbySize1 = addItem("SortbySize1", "Sort by &Size", true);
    SortbyType1 = addItem("SortbyType1", "Sort by &Type", true);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Markall1 = addItem("Markall1", "Mark all", false);
    Unmarkall1 = addItem("Unmarkall1", "Unmark all", false);
    for (QAction* a : {Sortbyname1, SortbyDate1, SortbyAccessDate, SortbySize1, SortbyType1})
        connect(a, &QAction::triggered, this, [this, a] { Sortbyname1Click(a); });
    connect(Markall1, &QAction::triggered, this, &TfrmBrowse::Markall1Click);
    connect(Unmarkall1, &QAction::triggered, this, &TfrmBrowse::Unmarkall1Click);

    connect(DirectoryListBox1, &TDirectoryListBox::changed, this, [this] {
        DriveComboBox1->setDrive(DirectoryListBox1->drive());
        DirectoryListBox1Change();
    });
    // activated reports the user's choice and not an index set from code, unlike
    // currentIndexChanged, which would also fire when the box is merely brought into line with the
    // folder.
    connect(DriveComboBox1, &QComboBox::activated, this, &TfrmBrowse::DriveComboBox1Change);
    connect(grid, &TStringGrid::dblClickRow, this, &TfrmBrowse::gridDblClick);
    // A scroll area reports the position relative to its viewport, so it is mapped from there and
    // not from the grid itself.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(grid->viewport()->mapToGlobal(pos)); });
    connect(btDeleteDirectory, &QPushButton::clicked, this, &TfrmBrowse::btDeleteDirectoryClick);
    connect(btLaunch, &QPushButton::clicked, this, &TfrmBrowse::btLaunchClick);
    connect(btView, &QPushButton::clicked, this, &TfrmBrowse::btViewClick);
    connect(btSort, &QPushButton::clicked, this, &TfrmBrowse::btSortClick);
    connect(btMark, &QPushButton::clicked, this, &TfrmBrowse::btMarkClick);
    connect(btDeleteFiles, &QPushButton::clicked, this, &TfrmBrowse::btDeleteFilesClick);
    connect(btClose, &QPushButton::clicked, this, &TfrmBrowse::reject);

    setTabOrder(DriveComboBox1, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, grid);
    QWidget* previous = grid;
    for (QPushButton* b : {btDeleteDirectory, btLaunch, btView, btSort, btMark, btDeleteFiles, btClose}) {
        setTabOrder(previous, b);
        previous = b;
    }
}

// --- the hand-over -------------------------------------------------------------

void TfrmBrowse::setFolder(const std::string& folder) { DirectoryListBox1->setDirectory(folder); }

// Checks the file and keeps nothing of it: an empty name, a missing file or a folder raises
// EInOutError, and otherwise nothing changes.
void TfrmBrowse::setFile(const std::string& file) {
    // A bare name names a file of the folder just applied.
    const bool bare = file.find_first_of("\\:") == std::string::npos;
    const std::string path = bare ? JoinPath(folder(), file) : plat::normalizeWinPath(file);
    const auto host = plat::toHost(path, plat::Lookup::Exact);
    struct stat st {};
    // host is tested before it is dereferenced. lstat does not follow a symbolic link, so a link
    // passes as a file even when it points to a folder or to nothing.
    if (file.empty() || !host || ::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        throw EInOutError("Invalid file name - " + file, ENOENT);
}

void TfrmBrowse::setMask(const std::string& mask) { FileListBox1.setMask(mask); }

std::string TfrmBrowse::folder() const { return DirectoryListBox1->directory(); }

MarkedList TfrmBrowse::markedList() const { return marks_.list(grid->gridModel(), lastRow()); }

// --- showing and laying out ----------------------------------------------------

void TfrmBrowse::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored. Running FormShow then would resize the window and list the folder again, losing
    // the marks.
    if (!event->spontaneous()) FormShow();
}

void TfrmBrowse::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

int TfrmBrowse::PixelsPerInch() const { return logicalDpiX(); }

void TfrmBrowse::FormShow() {
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The screen's working area with the frame inside it. A window manager
    // frames the window only once it is mapped; until then the owner's frame
    // tells how large the frame will be.
    QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty() && parentWidget()) {
        const QWidget* owner = parentWidget()->window();
        frame = owner->frameGeometry().size() - owner->geometry().size();
    }
    const int frameWidth = std::max(0, frame.width()), frameHeight = std::max(0, frame.height());
    resize(area.width() - frameWidth, area.height() - frameHeight);
    // Lays the controls out at once, because the positions and sizes of Panel3 and the grid are
    // read further down.
    if (layout()) layout()->activate();

    pnlWild->setText(toQ("Wildcard : " + mask()));
    grid->setRowLine(0, plat::SharedText(browselist::HeaderLine()));
    btView->setEnabled(HasViewOpener());
    // From now on a change in the folder box lists the folder instead of just making it current.
    shown_ = true;
    // A folder that cannot be listed does not stop the window from opening: the error is shown and
    // the sizes below are still set.
    try {
        listFolder();
    } catch (const Exception& ex) {
        App::showException(toQ(ex.what()));
    }

    // The smallest client area: the screen's width - 10 (the button row spans
    // the window, so its right edge always reaches past the screen), and the
    // folder panel's top half.
    const int dpi = PixelsPerInch();
    // The smaller value wins, so the minimum does not force the window beyond its present size. On
    // an area 1920 wide with a frame of 16 the window is 1904 wide, and that is taken rather than
    // 1910.
    const int minWidth = std::min(area.width() - 10, width());
    const int minHeight = std::min((Panel3->y() + Panel3->height() / 2) * dpi / 96, height());
    setMinimumSize(minWidth, minHeight);

    // move places the frame's corner, so the frame is taken off before the rest is halved. A
    // window that got the full size lands in the area's own corner.
    move(area.x() + (area.width() - width() - frameWidth) / 2, area.y() + (area.height() - height() - frameHeight) / 2);
    FormResize();
}

void TfrmBrowse::FormResize() {
    // Until buildControls has made the panel there is nothing to place.
    if (!Panel2) return;
    const int y = btClose->y();
    btDeleteDirectory->move(10, y);
    btClose->move(Panel2->width() - btClose->width() - 15, y);
    // Right to left from Close, each 5 pixels left of its neighbour.
    int right = btClose->x();
    for (QPushButton* b : {btDeleteFiles, btMark, btSort, btView, btLaunch}) {
        b->move(right - b->width() - 5, y);
        right = b->x();
    }
    const int used = fixedColumnWidths();
    // What the first four columns leave, less 25 pixels, is split between columns 4 and 5. A grid
    // 800 wide with 300 used gives 475 / 2 = 237 each; a grid too narrow gives 0 and not a
    // negative width.
    const int half = std::max(0, grid->width() - used - 25) / 2;
    grid->setColWidths(4, half);
    grid->setColWidths(5, half);
}

int TfrmBrowse::fixedColumnWidths() {
    const int dpi = PixelsPerInch();
    const int widths[4] = {69, 66, 66, 61};
    // Each wide enough for its texts in this font as well: a date, a time of
    // day and the size of a file of 16 TiB shown whole.
    const std::vector<std::string> samples[4] = {
        {DateSample()}, TimeSamples(), {DateSample()}, {FormatThousands(kWidestFileBytes)}};
    int used = 0;
    for (int c = 0; c < 4; ++c) {
        // The base widths are meant for 96 dpi: at 144 dpi 69 becomes 103. A sample text that
        // needs more room then widens the column.
        int w = widths[c] * dpi / 96;
        for (const std::string& sample : samples[c]) w = std::max(w, grid->ColWidthFor(toQ(sample)));
        grid->setColWidths(c, w);
        used += w;
    }
    return used;
}

// --- listing -------------------------------------------------------------------

browselist::SortBy TfrmBrowse::checkedSort() const {
    // Sortbyname1Click checks one item at a time, so the order of these tests does not matter;
    // with none checked the name decides.
    if (SortbyDate1->isChecked()) return browselist::SortBy::Modified;
    if (SortbySize1->isChecked()) return browselist::SortBy::Size;
    if (SortbyAccessDate->isChecked()) return browselist::SortBy::Access;
    if (SortbyType1->isChecked()) return browselist::SortBy::Type;
    return browselist::SortBy::Name;
}

void TfrmBrowse::DirectoryListBox1Change() {
    if (shown_) {
        listFolder();
        return;
    }
    // The hand-over before showing: the folder becomes current now and is
    // listed when the window shows.
    const std::string dir = folder();
    if (!dir.empty() && !SetCurrentDir(dir)) raiseFolderError(dir, errno);
}

void TfrmBrowse::listFolder() {
    const std::string dir = folder();
    // A drive that does not answer keeps the grid, the marks and the status.
    if (dir.empty() || !IsDriveReady(dir[0])) return;
    browselist::Listing listing;
    {
        // The inner block ends the busy cursor's life as soon as the rows are in, or when
        // ListFolder raises, and not after the status work below.
        BusyCursor hourglass;
        // A folder that cannot be listed raises and leaves everything as it was.
        listing = browselist::ListFolder(grid->gridModel(), FileListBox1, dir, checkedSort());
    }
    // The rows were replaced, and their marks with them.
    marks_.reset();
    btDeleteFiles->setEnabled(false);
    TotalSize = listing.totalSize;
    pnlScan->setText(toQ(browselist::FileCountText(listing.files)));
    pnlSize->setText(toQ(browselist::TotalSizeText(TotalSize)));
    // The next tool starts where the browser shows.
    if (!SetCurrentDir(dir)) raiseFolderError(dir, errno);
}

void TfrmBrowse::DriveComboBox1Change() {
    const char letter = DriveComboBox1->drive();
    const char shown = DirectoryListBox1->drive();
    // Picking the drive already shown does nothing, so the folder and the marks stay.
    if (letter == '\0' || upperAZ(letter) == upperAZ(shown)) return;
    // A drive that does not answer: the box goes back, everything else stays.
    if (!IsDriveReady(letter)) {
        DriveComboBox1->setDrive(shown);
        return;
    }
    try {
        DirectoryListBox1->setDrive(letter);
    } catch (...) {
        // Read anew from the folder box and not taken from shown, so the two boxes agree wherever
        // the failed change left it. The error then goes on to the caller.
        DriveComboBox1->setDrive(DirectoryListBox1->drive());
        throw;
    }
}

// --- marking -------------------------------------------------------------------

std::int64_t TfrmBrowse::lastRow() const { return grid->RowCount() - 1; }

// Row 0 is the header, and the blank row of an empty folder has an empty object; neither counts as
// a file. The bounds are tested before Objects is read, so a row out of range is refused too.
bool TfrmBrowse::rowHoldsFile(std::int64_t row) const {
    return row >= 1 && row < grid->RowCount() && !grid->Objects(row).empty();
}

void TfrmBrowse::showMarkStatus() { pnlScan->setText(toQ(marks_.statusText())); }

// Deletes nothing: it turns the row's mark on or off and renews the status text when toggle
// returns true. Enabling the delete button is left to the callers.
void TfrmBrowse::deleteOneFile(std::int64_t row) {
    if (marks_.toggle(grid->gridModel(), row)) showMarkStatus();
}

void TfrmBrowse::clearAllMarks() { marks_.clearAll(grid->gridModel(), lastRow()); }

void TfrmBrowse::btMarkClick() {
    const std::int64_t row = grid->Row();
    if (rowHoldsFile(row)) {
        deleteOneFile(row);
        // Moves on one row, so that repeated clicks mark one file after another; on the last row
        // it stays.
        if (row < lastRow()) grid->setRow(row + 1);
    }
    // Asked anew after the toggle, because taking off the last mark has to disable the button
    // again.
    btDeleteFiles->setEnabled(MarkedCount() > 0);
}

void TfrmBrowse::gridDblClick(std::int64_t row) {
    if (!rowHoldsFile(row)) return;
    deleteOneFile(row);
    btDeleteFiles->setEnabled(MarkedCount() > 0);
}

void TfrmBrowse::Markall1Click() {
    // An empty folder's one blank row holds nothing to mark.
    if (!rowHoldsFile(1)) return;
    BusyCursor hourglass;
    marks_.markAll(grid->gridModel(), lastRow());
    showMarkStatus();
    btDeleteFiles->setEnabled(true);
}

void TfrmBrowse::Unmarkall1Click() {
    clearAllMarks();
    btDeleteFiles->setEnabled(false);
    showMarkStatus();
}

void TfrmBrowse::btDeleteFilesClick() {
    if (MarkedCount() <= 0) return;
    // The list is drawn from the grid's rows as they stand, so it has to be made before listFolder
    // replaces them.
    OpenReallyDelete(this, markedList());
    // Whatever the confirmation did, the folder is listed again.
    listFolder();
}

// True lets the window close: at once when nothing is marked, otherwise only on Yes. Any other
// answer keeps the window and its marks.
bool TfrmBrowse::FormCloseQuery() {
    if (MarkedCount() <= 0) return true;
    const QString text = QStringLiteral("You have %1 files marked for deletion. ").arg(MarkedCount()) +
                         QStringLiteral("Do you really wish to exit without deleting?");
    return dialogs().messageDlg(text, MsgDlgType::Confirmation, mbYesNo) == mrYes;
}

// The Close button is connected here, and QDialog sends Esc and the title bar's close button here
// as well, so the question about marked files is asked on each of these ways out.
void TfrmBrowse::reject() {
    if (FormCloseQuery()) done(mrCancel);
}

// --- the shown folder, Run, View -----------------------------------------------

void TfrmBrowse::btDeleteDirectoryClick() {
    // Taken once and kept to the end, because folder() gives the parent as soon as the folder box
    // has moved on below.
    const std::string path = folder();
    // A drive's root, a mount point included: it shows as its drive's root.
    if (path.size() <= 3) {
        // "C:\" has 3 characters; an empty path, with no folder shown, ends here too.
        ShowError(kRootFolder);
        return;
    }
    // The drive letter is skipped and case is ignored, so "C:\Windows" and "d:\WINDOWS" both
    // match: one letter and the nine characters of ":\WINDOWS".
    if (path.size() == 10 && upperAZ(path.substr(1)) == ":\\WINDOWS") {
        ShowError(kWindowsFolder);
        return;
    }
    bool recycle = false;
    if (OpenDelDirectory(this, path, recycle) != mrOk) return;

    // Out of the folder first: when that fails, nothing is deleted.
    std::string parent = ExtractFilePath(path);
    // The path part keeps its backslash: "C:\Data\Old" gives "C:\Data\", cut to "C:\Data". For
    // "C:\Data" it is "C:\", which must keep it, since "C:" alone means the drive's current
    // folder.
    if (parent.size() > 3 && parent.back() == '\\') parent.pop_back();
    if (!SetCurrentDir(parent)) raiseFolderError(parent, errno);
    DirectoryListBox1->setDirectory(parent);

    std::int64_t files = 0, bytes = 0;
    bool gone = false;
    std::string whyKept;
    // The two results are told apart: a run that was stopped adds its note to the summary, while
    // one that reached its end with the folder still there gets a message with the reason. With no
    // file deleted the summary is left out.
    const bool ranThrough = DeleteFolderTree(path, files, bytes, recycle, gone, &whyKept);
    if (files > 0)
        ShowInfo("Deleted " + FormatThousands(files) + " files for a savings of " + FormatThousands(bytes) +
                 " bytes." + (ranThrough ? "" : kStopped));
    if (ranThrough && !gone) ShowError(FolderKeptText(path, whyKept));

    // The parent again, its sub-folders read anew and its files listed.
    try {
        // The folder box may already stand on the parent, so refresh and listFolder are called
        // outright instead of relying on a change being reported. An error here is dropped; the
        // outcome of the deletion has been told by then.
        DirectoryListBox1->setDirectory(parent);
        DirectoryListBox1->refresh();
        listFolder();
    } catch (const Exception&) {
    }
}

void TfrmBrowse::btLaunchClick() {
    const std::int64_t row = grid->Row();
    // Run takes the file of the grid's current row; the marks play no part.
    if (!rowHoldsFile(row)) return;
    if (!plat::openWithAssociatedProgram(grid->Objects(row).path()))
        ShowError("Couldn't run " + grid->Cells(browselist::kFilenameColumn, row));
}

void TfrmBrowse::btViewClick() {
    const std::int64_t row = grid->Row();
    if (!HasViewOpener() || !rowHoldsFile(row)) return;
    OpenViewer(this, grid->Objects(row).path());
}

// --- sorting and the pattern ---------------------------------------------------

QPoint TfrmBrowse::sortMenuPoint() const { return btSort->mapToGlobal(QPoint(0, -70)); }

// The menu's corner goes 70 pixels above the button's. popup returns at once, and the choice
// arrives later through the actions' triggered signals.
void TfrmBrowse::btSortClick() { PopupMenu1->popup(sortMenuPoint()); }

void TfrmBrowse::Sortbyname1Click(QAction* item) {
    struct Choice {
        QAction* item;
        browselist::SortBy by;
    };
    const Choice choices[] = {{Sortbyname1, browselist::SortBy::Name},
                              {SortbyDate1, browselist::SortBy::Modified},
                              {SortbyAccessDate, browselist::SortBy::Access},
                              {SortbySize1, browselist::SortBy::Size},
                              {SortbyType1, browselist::SortBy::Type}};
    const Choice* chosen = nullptr;
    for (const Choice& c : choices)
        if (c.item == item) chosen = &c;
    if (!chosen || grid->RowCount() < 2) return;
    BusyCursor hourglass;
    // A checkable action has already flipped its own check when this runs. Clearing all five and
    // setting the chosen one afterwards leaves exactly one checked, even when the checked one was
    // picked again.
    for (const Choice& c : choices) c.item->setChecked(false);
    // Works on the rows already in the grid: no folder is read, and marks_ is not reset as it is
    // in listFolder.
    browselist::SortRows(grid->gridModel(), chosen->by);
    // Later listings use this order too, since listFolder asks checkedSort.
    item->setChecked(true);
}

// A click is a left release inside the label, so moving off it before letting go cancels. The
// event type is tested before the casts, which hold only for mouse events, and returning true
// keeps the release from the label itself.
bool TfrmBrowse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlWild && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        pnlWild->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        pnlScanClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs for a click on pnlWild. The dialog starts with the pattern in force; on OK the new one is
// set first, because listFolder reads the files through it.
void TfrmBrowse::pnlScanClick() {
    TfrmWildCard dialog(this);
    dialog.cbWildCard->setEditText(toQ(mask()));
    if (dialogs().showModal(dialog) == mrOk) {
        setMask(fromQ(dialog.cbWildCard->currentText()));
        listFolder();
    }
    // Taken from mask() and not from the dialog's text, so the panel shows the pattern in force
    // after Cancel as well.
    pnlWild->setText(toQ("Wildcard : " + mask()));
}

// --- openers -------------------------------------------------------------------

void OpenBrowseWindow(QWidget* owner, const BrowseHandOver& handOver) {
    TfrmBrowse window(owner);
    try {
        // The folder goes first, because setFile looks for a bare name in it. An empty field of
        // the hand-over leaves the window's own starting value alone.
        if (!handOver.folder.empty()) window.setFolder(handOver.folder);
        if (!handOver.file.empty()) window.setFile(handOver.file);
    } catch (const Exception& ex) {
        // The browser goes unshown; the error box tells why.
        App::showException(toQ(ex.what()));
        return;
    }
    // Set before showing, so that the first listing in FormShow already uses it.
    if (!handOver.mask.empty()) window.setMask(handOver.mask);
    dialogs().showModal(window);
}

void OpenBrowseTool(QWidget* owner) { OpenBrowseWindow(owner, {}); }
