/*
 * Provides the common frame of the windows that scan drives and list files in a grid: controls,
 * menu, layout, the scan itself, marking, printing, browsing and sorting, varied by a
 * ScanWindowValues record. runScan locks the controls and calls the given walk, which goes through
 * ScanAllDrives; showResults then brings the buttons back. The scan shares the window's thread and
 * lets messages run at intervals, so handlers can run in the middle of it. They meet it through
 * scanning_, ScanAborted and closeRequested_. In the grid, row 0 is the header and rows 1 to
 * RowsUsed are results.
 */
#include "diskspace/scanwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "diskspace/browseopen.h"
#include "diskspace/dupscan.h"
#include "diskspace/gridreport.h"
#include "diskspace/gridsort.h"
#include "diskspace/helpers.h"
#include "diskspace/really.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/codec.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/printer.h"
#include "platform/winpath.h"

namespace {

const char* const kAborted = "LIST INCOMPLETE ... ABORTED BY USER";
constexpr int kButtonTop = 98;

// Runs end_ when it goes out of scope: the controls come back however a scan ends.
class ScanFrame {
public:
    // end must hold a callable that does not throw: it runs in a destructor, where an escaping
    // exception ends the program. Copying is deleted so that it runs once.
    explicit ScanFrame(std::function<void()> end) : end_(std::move(end)) {}
    ~ScanFrame() { end_(); }
    ScanFrame(const ScanFrame&) = delete;
    ScanFrame& operator=(const ScanFrame&) = delete;

private:
    std::function<void()> end_;
};

}  // namespace

// Puts each button at the same spot; layoutButtonRow spreads them out later. Auto-default is off
// so that Enter in another control does not press a button. A null hint leaves the button without
// a tooltip.
QPushButton* TScanWindow::makeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    b->setGeometry(3, kButtonTop, kButtonWidth, kButtonHeight);
    return b;
}

// marks_ reads its prefix from values_, since the parameter has been moved from by then. Members
// are initialized in the order of their declaration, so values_ must stay declared before marks_.
TScanWindow::TScanWindow(QWidget* owner, ScanWindowValues values)
    : QDialog(owner), values_(std::move(values)), marks_(values_.markStatusPrefix) {
    buildFrame();
}

TScanWindow::~TScanWindow() = default;

void TScanWindow::buildFrame() {
    resize(800, 520);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(values_.panelHeight);
    layout->addWidget(Panel1);

    pnlDrives = new QFrame(Panel1);
    pnlDrives->setObjectName(QStringLiteral("pnlDrives"));
    pnlDrives->setFrameShape(QFrame::StyledPanel);
    constexpr int kBoxCols = 9;
    // Nine boxes to a row make three rows for 25. The tenth box (i = 9) starts the second row at x
    // 4, y 24, and the last (i = 24) sits at x 256, y 44. The panel size below, 382 by 68, follows
    // from the same steps, so change them together.
    for (int i = 0; i < 25; ++i) {
        cb[i] = new QCheckBox(pnlDrives);
        cb[i]->setObjectName(QStringLiteral("cb%1").arg(i + 1));
        cb[i]->setGeometry(4 + (i % kBoxCols) * 42, 4 + (i / kBoxCols) * 20, 40, 18);
        connect(cb[i], &QCheckBox::toggled, this, &TScanWindow::cb1Click);
    }
    pnlDrives->resize(4 + kBoxCols * 42, 4 + 3 * 20 + 4);
    // Right-aligned with a gap: at width 800 and gap 8 the panel starts at 800 - 382 - 8 = 410.
    // FormResize repeats this whenever the width changes.
    pnlDrives->move(width() - pnlDrives->width() - values_.drivePanelGap, 6);
    cbDrive = new QComboBox(Panel1);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->hide();

    btClose = makeButton(Panel1, "btClose", "Close", "Close window");
    btAbort = makeButton(Panel1, "btAbort", "&Abort", "Abort scan");
    btMark = makeButton(Panel1, "btMark", "&Mark", "Mark file for deletion (double click on grid also works)");
    btDelete = makeButton(Panel1, "btDelete", "Delete", "Delete marked files");
    // Stays disabled until something is marked; the marking handlers switch it.
    btDelete->setEnabled(false);
    btPrint = makeButton(Panel1, "btPrint", "&Print", "Print list of files");
    btClip = makeButton(Panel1, "btClip", "C&lipboard", "Copy list of files to clipboard");
    btBrowse = makeButton(Panel1, "btBrowse", "&Browse", "Browse this file and folder");
    btSort = makeButton(Panel1, "btSort", "S&ort", "Sort columns");

    grid = new TStringGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setToolTip(QStringLiteral("Double click to mark for deletion"));
    grid->setMarkColumn(values_.markColumn);
    // The results are the window's: a screen reader names them by its title.
    connect(this, &QWidget::windowTitleChanged, grid, &QWidget::setAccessibleName);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The stretch factor gives the grid the spare height, including what the top panel frees when
    // it is shrunk.
    layout->addWidget(grid, 1);

    statusPanel = new QLabel(this);
    statusPanel->setObjectName(QString::fromStdString(values_.statusPanelName));
    statusPanel->setFrameShape(QFrame::Panel);
    statusPanel->setFrameShadow(QFrame::Sunken);
    statusPanel->setMinimumHeight(22);
    layout->addWidget(statusPanel);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto addItem = [this](const std::string& name, const std::string& caption, bool checkable) {
        QAction* a = PopupMenu1->addAction(toQ(caption));
        a->setObjectName(QString::fromStdString(name));
        a->setCheckable(checkable);
        return a;
    };
    // sortActions runs parallel to values_.sortItems: the same index means the same item.
    // ClearGrid and Sortbysize1Click rely on this, so hidden items are added too.
    for (const ScanSortItem& item : values_.sortItems) {
        QAction* a = addItem(item.name, item.caption, true);
        a->setVisible(values_.sortItemsShown);
        sortActions.push_back(a);
        // triggered passes only a checked state, so the action is captured to tell the shared
        // handler which item was chosen.
        connect(a, &QAction::triggered, this, [this, a] { Sortbysize1Click(a); });
    }
    if (!sortActions.empty()) {
        N1 = PopupMenu1->addSeparator();
        N1->setObjectName(QStringLiteral("N1"));
        N1->setVisible(values_.sortItemsShown);
    }
    Shrink1 = addItem(values_.shrinkItemName, "Shrink top panel", false);
    Grow1 = addItem(values_.restoreItemName, "Restore top panel", false);
    Grow1->setEnabled(false);
    connect(Shrink1, &QAction::triggered, this, &TScanWindow::Shrink1Click);
    connect(Grow1, &QAction::triggered, this, &TScanWindow::Grow1Click);
    // Without marking, these actions and connections do not exist, which is why setScanState tests
    // the two action pointers before using them.
    if (marking()) {
        N2 = PopupMenu1->addSeparator();
        N2->setObjectName(QStringLiteral("N2"));
        Markall1 = addItem("Markall1", "Mark all", false);
        Unmarkall1 = addItem("Unmarkall1", "Unmark all", false);
        connect(Markall1, &QAction::triggered, this, &TScanWindow::Markall1Click);
        connect(Unmarkall1, &QAction::triggered, this, &TScanWindow::Unmarkall1Click);
        connect(btMark, &QPushButton::clicked, this, &TScanWindow::DeleteAllFiles);
        connect(btDelete, &QPushButton::clicked, this, &TScanWindow::btDeleteClick);
        connect(grid, &TStringGrid::dblClickRow, this, &TScanWindow::gridDblClick);
        connect(grid, &TStringGrid::keyUp, this, &TScanWindow::gridKeyUp);
    }

    // A scroll area reports this position relative to its viewport, so the viewport has to map it
    // to the screen. Mapping through the grid would shift the menu by the header's size.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(grid->viewport()->mapToGlobal(pos)); });
    connect(btClose, &QPushButton::clicked, this, &TScanWindow::reject);
    connect(btAbort, &QPushButton::clicked, this, &TScanWindow::btAbortClick);
    connect(btPrint, &QPushButton::clicked, this, &TScanWindow::btPrintClick);
    connect(btClip, &QPushButton::clicked, this, &TScanWindow::btClipClick);
    connect(btBrowse, &QPushButton::clicked, this, &TScanWindow::BrowseDirectory1Click);
    connect(btSort, &QPushButton::clicked, this, &TScanWindow::btSortClick);
    // activated fires for a choice by the user, not for setCurrentIndex, so filling the combo box
    // does not change the current folder.
    connect(cbDrive, &QComboBox::activated, this, &TScanWindow::cbDriveChange);
}

// --- showing and laying out --------------------------------------------------

void TScanWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A restore by the window system also sends a show event; running FormShow then would treat a
    // window in use as newly opened.
    if (!event->spontaneous()) FormShow();
}

void TScanWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

// Call this at full height. Grow1Click restores exactly this value, so a call while the panel is
// shrunk would lose the real height.
void TScanWindow::rememberPanelHeight() { savedPanelHeight_ = Panel1->height(); }

// Hides what only makes sense with results and forgets the marks and the abort flag. The grid's
// rows are left to ClearGrid.
void TScanWindow::resetResults() {
    for (QPushButton* b : {btPrint, btClip, btBrowse, btSort, btAbort, btMark, btDelete}) b->hide();
    ScanAborted = false;
    statusPanel->clear();
    marks_.reset();
}

void TScanWindow::fillDriveBoxes() {
    const DriveComboItems drives = CurrentDriveItems();
    {
        // Clearing and refilling would otherwise announce index changes for a list that is only
        // half built.
        const QSignalBlocker block(cbDrive);
        cbDrive->clear();
        for (const std::string& item : drives.items) cbDrive->addItem(toQ(item));
        cbDrive->setCurrentIndex(drives.selected);
    }
    FillDriveBoxes(this, drives.items, drives.selected);
}

// Places the buttons left to right with gaps of 3, on the height of btAbort. Three buttons 75 wide
// land at 3, 81 and 159. A hidden button in the row still takes its place.
void TScanWindow::layoutButtonRow(const std::vector<QPushButton*>& row) {
    int left = 3;
    for (QPushButton* b : row) {
        b->move(left, btAbort->y());
        left += b->width() + 3;
    }
}

// Qt's setTabOrder puts one widget after another, so the chain must be linked from front to back.
// It runs from the window's own controls over the drive boxes and scan buttons to the common
// buttons and the grid.
void TScanWindow::chainTabOrder(const std::vector<QWidget*>& ownControls) {
    std::vector<QWidget*> chain = ownControls;
    chain.insert(chain.end(), std::begin(cb), std::end(cb));
    for (QWidget* w : scanButtons()) chain.push_back(w);
    chain.insert(chain.end(), {btClose, btAbort, btMark, btDelete, btPrint, btClip, btBrowse, btSort, grid});
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

int TScanWindow::PixelsPerInch() const { return logicalDpiX(); }

// Scales from 96 dpi, multiplying before the integer division to keep precision. With controlRight
// 397, panelBottom 130 and 120 dpi the width is 400 * 120 / 96 = 500 and the height 260 * 120 / 96
// = 325. If only 480 is available, the width becomes 470.
QSize TScanWindow::MinimumClientSize(int controlRight, int panelBottom, int dpi, int availableWidth) {
    int width = (controlRight + 3) * dpi / 96;
    if (availableWidth < width) width = availableWidth - 10;
    return {width, panelBottom * 2 * dpi / 96};
}

void TScanWindow::placeWindow() {
    QWidget* measured = findChild<QWidget*>(QString::fromStdString(values_.minWidthControl));
    if (!measured) measured = Panel1;
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A client-area minimum: the window manager adds the frame.
    setMinimumSize(MinimumClientSize(measured->x() + measured->width(), Panel1->y() + Panel1->height(),
                                     PixelsPerInch(), area.width()));
    // Read after the minimum size is set, because that may enlarge the window and so move its
    // centre.
    const QRect frame = frameGeometry();
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    FormResize();
}

ScanWindowValues FileListValues() {
    ScanWindowValues v;
    v.panelHeight = 130;
    v.headers = {"Size in K", "Modified", "Time", "Access", "FileName", "Type"};
    v.markColumn = 4;
    // Five widths for six columns: the last one, Type, gets the width that is left. The samples
    // cover only the first four, so file names do not widen their column.
    v.columnWidths = {54, 64, 64, 64, 296};
    v.columnSamples = {{FileSizeSample()}, {DateSample()}, TimeSamples(), {DateSample()}};
    // Size on the number of bytes: the size text stops ordering at 100,000 K.
    v.sortItems = {{"Sortbysize1", "Sort by &Size", 0, SortKey::Size, true},
                   {"Sortbydate1", "Sort by &Date", 1, SortKey::Date, true},
                   {"Sortbyaccessdate1", "Sort by &Access date", 3, SortKey::Date, true},
                   {"Sortbyname1", "Sort by &Name", 4, SortKey::Text, false},
                   {"Sortbytype1", "Sort by &Type", 5, SortKey::Text, false}};
    v.drivePanelGap = 8;
    v.statusPanelName = "pnlSel";
    return v;
}

void TScanWindow::FormResize() {
    // Guards against a resize that comes before the grid has been made.
    if (!grid) return;
    const int dpi = PixelsPerInch();
    const int clientWidth = width();
    const std::vector<int>& widths = values_.columnWidths;
    // A column is never narrower than its heading or its widest values in the
    // font the system gives; what it gains is taken from the last column.
    int scaled = 0, given = 0;
    for (std::size_t c = 0; c < widths.size() && static_cast<std::int64_t>(c) < grid->ColCount(); ++c) {
        // A width of 54 at 120 dpi becomes 54 * 120 / 96 = 67. If the heading needs 80, the column
        // gains 13: scaled grows by 80, given by 54 + 13 = 67. At 96 dpi both sums are equal.
        int w = widths[c] * dpi / 96;
        // The heading as the header measures it (its text in row 0).
        int needed = std::max(0, grid->horizontalHeader()->sectionSizeHint(static_cast<int>(c)));
        if (c < values_.columnSamples.size())
            for (const std::string& sample : values_.columnSamples[c])
                needed = std::max(needed, grid->ColWidthFor(toQ(sample)));
        const int gained = std::max(0, needed - w);
        w += gained;
        grid->setColWidths(static_cast<std::int64_t>(c), w);
        scaled += w;
        given += widths[c] + gained;
    }
    // The index of the first column without a width of its own. At 96 dpi, widths summing to 542
    // without gains leave it 800 - 542 - 25 = 233 in a window 800 wide; it does not go below 0.
    const auto last = static_cast<std::int64_t>(widths.size());
    if (last < grid->ColCount())
        grid->setColWidths(last, std::max(0, clientWidth - (values_.lastColumnFromScaled ? scaled : given) - 25));
    pnlDrives->move(clientWidth - pnlDrives->width() - values_.drivePanelGap, pnlDrives->y());
}

// Empties the grid and with it the state that refers to its rows: marks, RowsUsed, the Delete
// button and the checked sort item. A row is set as one text with tabs between its cells, so the
// headings are joined that way first.
void TScanWindow::ClearGrid() {
    const auto cols = static_cast<std::int64_t>(values_.headers.size());
    std::string header;
    for (std::int64_t c = 0; c < cols; ++c) {
        if (c) header += '\t';
        header += values_.headers[static_cast<std::size_t>(c)];
    }
    grid->BeginUpdate();
    grid->setColCount(std::max<std::int64_t>(cols, 1));
    // Two rows: the header and one empty row, with no text and no mark.
    grid->setRowCount(2);
    grid->setRowLine(0, plat::SharedText(header));
    grid->setRowLine(1, plat::SharedText());
    grid->EndUpdate();
    marks_.reset();
    btDelete->setEnabled(false);
    RowsUsed = 0;
    // defaultSort is an index into the sort items; a value that matches none leaves them all
    // unchecked.
    for (std::size_t i = 0; i < sortActions.size(); ++i)
        sortActions[i]->setChecked(static_cast<int>(i) == values_.defaultSort);
    grid->setFocus();
}

// --- drive boxes -------------------------------------------------------------

void TScanWindow::cb1Click() {
    bool any = false;
    for (QCheckBox* box : cb) any = any || box->isChecked();
    // Scanning makes sense only with at least one drive chosen, so the scan buttons follow the
    // boxes.
    for (QWidget* w : scanButtons()) w->setEnabled(any);
}

void TScanWindow::cbDriveChange() {
    const QString item = cbDrive->currentText();
    if (item.isEmpty()) return;
    // Only the drive letter is used, so an item that starts with "C:" leads to "C:\" whatever
    // follows.
    SetCurrentDir(fromQ(item.left(1)) + ":\\");
}

std::vector<std::string> TScanWindow::checkedDrives() const {
    std::vector<std::string> captions;
    // isHidden looks at the box itself. isVisible would also be false whenever the window or its
    // panel is not on screen, and the checked drives would be missed.
    for (QCheckBox* box : cb)
        if (!box->isHidden() && box->isChecked()) captions.push_back(fromQ(box->text()));
    return captions;
}

std::string TScanWindow::driveText() const {
    std::string text;
    // Two checked drives give "C: D: ", with a space after the last one as well.
    for (const std::string& caption : checkedDrives()) text += caption + " ";
    return text;
}

// --- the scan frame ----------------------------------------------------------

void TScanWindow::setScanState(bool on) {
    // btAbort is left out on purpose here: it has to stay usable during a scan. Disabling
    // pnlDrives disables the boxes inside it.
    const bool enabled = !on;
    for (QWidget* w : scanButtons()) w->setEnabled(enabled);
    for (QWidget* w : filterControls()) w->setEnabled(enabled);
    btClose->setEnabled(enabled);
    pnlDrives->setEnabled(enabled);
    // Sorting and marking every row would race the rows still coming in.
    for (QAction* a : sortActions) a->setEnabled(enabled);
    for (QAction* a : {Markall1, Unmarkall1})
        if (a) a->setEnabled(enabled);
}

// True when the walk came back normally. An aborted walk does so too, so a caller who cares must
// look at ScanAborted. False means that the walk threw or that the user asked to close the window.
bool TScanWindow::runScan(const std::function<void()>& walk) {
    ScanAborted = false;
    passedOver_ = 0;
    // Fixed once for the whole run, so the walk and the folder set at the end use the same drives.
    scanDrives_ = checkedDrives();
    btAbort->show();
    for (QPushButton* b : {btMark, btDelete, btPrint, btClip, btBrowse, btSort}) b->hide();
    setScanState(true);
    // Set before the walk can let messages run, because closeEvent, reject and the menu handlers
    // decide by it.
    scanning_ = true;
    bool walked = false;
    {
        BusyCursor hourglass(grid);
        ScanFrame frame([this] {
            scanning_ = false;
            btAbort->hide();
            setScanState(false);
            // Cuts the grid down to the results plus the header: 250 results make 251 rows. With
            // none or one, the row count is left as it is.
            if (RowsUsed > 1) grid->setRowCount(RowsUsed + 1);
            // The walk itself never moves the current folder; the next tool
            // starts where the scan of these drives ends.
            const std::string root = scanwalk::LastDriveRoot(scanDrives_);
            if (!root.empty()) SetCurrentDir(root);
        });
        // Caught inside the frame's block, so the error box appears while the controls are still
        // locked; they are released when the block ends.
        try {
            walk();
            walked = true;
        } catch (const std::exception& ex) {
            App::showException(toQ(ex.what()));
        }
    }
    // closeEvent refused to close during the scan. Now that nothing of the walk is left on the
    // stack, the window can end, and false keeps the caller from showing results in it.
    if (closeRequested_) {
        done(mrCancel);
        return false;
    }
    return walked;
}

// With no results the buttons stay hidden, as runScan left them. Otherwise they come back
// together, with marking and sorting depending on the window.
void TScanWindow::showResults(bool any, const std::string& status, bool sortShown) {
    if (!any) {
        // The status is left as the scan left it, unless it lacks folders.
        if (passedOver_ > 0) showStatus(withPassedOver(status));
        dialogs().messageDlg(QStringLiteral("No files found."), MsgDlgType::Information, mbOK);
        return;
    }
    if (marking()) btMark->show();
    for (QPushButton* b : {btDelete, btPrint, btClip, btBrowse}) b->show();
    if (sortShown) btSort->show();
    showStatus(withPassedOver(status));
}

// This is how a click on Abort or the close box gets through while the walk occupies the thread.
// Any handler may therefore run between two steps of the walk.
void TScanWindow::pollDuringScan() {
    if (pollHook_) pollHook_();
    App::processMessages();
}

void TScanWindow::showStatus(const std::string& text) { statusPanel->setText(toQ(text)); }

void TScanWindow::cantOpenDrive(const std::string& caption) {
    // The walk waits while this box is open and then goes on with the next drive.
    dialogs().messageDlg(QStringLiteral("Can't open drive ") + toQ(caption), MsgDlgType::Error, mbOK);
}

scanwalk::Hooks TScanWindow::walkHooks() {
    scanwalk::Hooks hooks;
    hooks.status = [this](const std::string& folder) { showStatus(folder); };
    hooks.poll = [this] { pollDuringScan(); };
    hooks.cantOpenDrive = [this](const std::string& caption) { cantOpenDrive(caption); };
    return hooks;
}

void TScanWindow::ScanAllDrives(scanwalk::Visitor& visitor) {
    // ScanAborted goes in by reference, so a click handled during a poll is seen at the walk's
    // next test. The count is added up because one run may call this more than once. The temporary
    // hooks live until the call returns.
    passedOver_ += scanwalk::ScanAllDrives(scanDrives_, visitor, ScanAborted, walkHooks());
}

// Of the hooks only cantOpenDrive is used on this path; the visitor has to show its status and
// call pollDuringScan itself.
void TScanWindow::ScanAllDrives(plat::WalkVisitor& visitor, const plat::WalkOptions& options) {
    passedOver_ += scanwalk::ScanAllDrives(scanDrives_, visitor, options, ScanAborted, walkHooks());
}

void TScanWindow::addToGrid(plat::GridRow row) { dupscan::addToGrid(*grid, RowsUsed, std::move(row)); }

void TScanWindow::btAbortClick() {
    // Set before the message box opens. This handler runs inside the walk's own poll, so the walk
    // resumes only when the box is closed, and then finds the flag.
    ScanAborted = true;
    btAbort->hide();
    abortNoted();
    if (values_.abortBox == MsgDlgType::Warning) ShowWarning(kAborted);
    else dialogs().messageDlg(QString::fromLatin1(kAborted), values_.abortBox, mbOK);
}

void TScanWindow::closeEvent(QCloseEvent* event) {
    if (scanning_) {
        // The scan stops first; the window closes once it has unwound.
        closeRequested_ = true;
        ScanAborted = true;
        // The walk that called this handler still uses the window and its grid, so the window must
        // outlive it. runScan finishes the closing.
        event->ignore();
        return;
    }
    // QDialog answers this by calling reject, so the close box also ends in mrCancel.
    QDialog::closeEvent(event);
}

void TScanWindow::reject() {
    // Close (the cancel button, also Esc) is disabled during a scan: Esc then
    // does nothing, as the button would not. The close box goes through closeEvent.
    if (scanning_) return;
    done(mrCancel);
}

// --- marking -----------------------------------------------------------------

MarkedList TScanWindow::markedList() const { return marks_.list(grid->gridModel(), RowsUsed); }

void TScanWindow::showMarkStatus() { showStatus(marks_.statusText()); }

// Toggles the row's mark; no file is touched. The header and blank rows below the results are
// ignored, and the status changes only if the toggle took effect.
void TScanWindow::deleteOneFile(std::int64_t row) {
    if (row < 1 || row > RowsUsed) return;
    if (marks_.toggle(grid->gridModel(), row)) showMarkStatus();
}

// Toggles the mark of the current row and steps down, so repeated presses work through the list.
// With 6 rows (0 to 5) the step stops at row 5. The files themselves stay.
void TScanWindow::DeleteAllFiles() {
    const std::int64_t row = grid->Row();
    if (row >= 1) {
        deleteOneFile(row);
        if (row < grid->RowCount() - 1) grid->setRow(row + 1);
    }
    btDelete->setEnabled(MarkedCount() >= 1);
}

void TScanWindow::gridKeyUp(int key) {
    if (values_.delKeyMarks && key == Qt::Key_Delete) DeleteAllFiles();
}

// Row 0 is the header. Unlike the Mark button, a double click does not move to the next row.
void TScanWindow::gridDblClick(std::int64_t row) {
    if (row < 1) return;
    deleteOneFile(row);
    btDelete->setEnabled(MarkedCount() > 0);
}

void TScanWindow::clearAllMarks() { marks_.clearAll(grid->gridModel(), RowsUsed); }

void TScanWindow::Markall1Click() {
    // The menu items are disabled during a scan, but a direct call is refused as well, since rows
    // are still being added.
    if (scanning_ || !marking()) return;
    BusyCursor hourglass;
    marks_.markAll(grid->gridModel(), RowsUsed);
    showMarkStatus();
    btDelete->setEnabled(true);
}

void TScanWindow::Unmarkall1Click() {
    if (scanning_ || !marking()) return;
    clearAllMarks();
    btDelete->setEnabled(false);
    showMarkStatus();
}

void TScanWindow::btDeleteClick() {
    // Nothing counted (every marked file gone since the scan): nothing to confirm.
    if (MarkedCount() <= 0) return;
    // Any other result means that files may be gone while the grid still lists them, so the window
    // closes instead of showing stale rows.
    if (OpenReallyDelete(this, markedList()) != mrCancel) done(mrOk);
}

// --- print, clipboard, browse ------------------------------------------------

void TScanWindow::btPrintClick() {
    const std::string title = printTitle();
    TPrintDialog PrintDialog1;
    if (PrintDialog1.Execute()) PrintGrid(*grid, title);
}

void TScanWindow::btClipClick() {
    std::string text;
    // Collects the whole text before touching the clipboard, with a line end after each line, the
    // last one included.
    clipboardLines([&text](std::string_view line) {
        text += line;
        text += '\n';
    });
    plat::setClipboardText(text);
}

void TScanWindow::BrowseDirectory1Click() {
    const std::int64_t row = grid->Row();
    if (row < 1 || row >= grid->RowCount()) return;
    const plat::GridObject& object = grid->Objects(row);
    // A blank row, such as the one ClearGrid leaves, has nothing to browse.
    if (object.empty()) return;
    BrowseHandOver handOver;
    // A row that stands for a folder hands over the folder alone.
    handOver.folder = object.name.empty() ? object.path() : object.folder.str();
    handOver.file = object.name.str();
    handOver.mask = browseMask();
    OpenBrowser(this, handOver);
}

// --- sorting and the top panel -----------------------------------------------

QPoint TScanWindow::sortMenuPoint() const {
    // popup wants screen coordinates. The menu opens halfway across the grid, 30 below its top,
    // because a button click gives no useful position inside the grid.
    const QPoint origin = grid->mapToGlobal(grid->contentsRect().topLeft());
    return {origin.x() + grid->width() / 2, origin.y() + 30};
}

void TScanWindow::btSortClick() { PopupMenu1->popup(sortMenuPoint()); }

// Serves all the sort items; the action passed in tells which one, and its place in sortActions
// selects the matching entry of values_.sortItems.
void TScanWindow::Sortbysize1Click(QAction* item) {
    const auto it = std::find(sortActions.begin(), sortActions.end(), item);
    if (it == sortActions.end() || !item->isVisible() || scanning_) return;
    if (grid->RowCount() < 2) return;
    const ScanSortItem& sort = values_.sortItems[static_cast<std::size_t>(it - sortActions.begin())];
    BusyCursor hourglass;
    // A click on a checkable action flips its own check, so choosing the current order again would
    // uncheck it. Clearing them all and checking the chosen one at the end keeps one item checked.
    for (QAction* a : sortActions) a->setChecked(false);
    // The result rows only: blank rows below them stay below.
    const std::int64_t last = std::min(RowsUsed, grid->RowCount() - 1);
    // The kind of key decides how the cells are compared. Size takes no column, since it orders by
    // the number of bytes and not by the shown text.
    switch (sort.readAs) {
    case SortKey::Text: SortGridByText(*grid, 1, last, sort.column, sort.descending); break;
    case SortKey::Number: SortGridByNumber(*grid, 1, last, sort.column, sort.descending); break;
    case SortKey::Date: SortGridByDate(*grid, 1, last, sort.column, sort.descending); break;
    case SortKey::Size: SortGridBySize(*grid, 1, last, sort.descending); break;
    case SortKey::SizeOrWord: SortGridBySizeOrWord(*grid, 1, last, sort.column, sort.descending); break;
    }
    item->setChecked(true);
}

void TScanWindow::Shrink1Click() {
    // The buttons in the panel vanish with it, so the context menu is the way back. The two menu
    // items are enabled in turn, so that only the one that applies can be chosen.
    Panel1->setFixedHeight(0);
    Shrink1->setEnabled(false);
    Grow1->setEnabled(true);
}

void TScanWindow::Grow1Click() {
    Panel1->setFixedHeight(savedPanelHeight_);
    Shrink1->setEnabled(true);
    Grow1->setEnabled(false);
}
