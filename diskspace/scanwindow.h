#pragma once
// The frame the scanning windows share (duplicates and file hogs, folder
// hogs, clean-up, dates): the top panel with the drive boxes and the result
// buttons, the result grid, the status panel, the sort pop-up; the scan frame
// (controls disabled and restored however a scan ends, Abort, a close request
// or Esc during a scan, the poll, the status line, the hourglass over the
// grid, the current folder left once at the end); marking rows with the glyph
// and handing the marked files to the delete confirmation; printing, the
// clipboard, opening the browser on a row, sorting, shrinking the top panel,
// the minimum size and the column layout.
//
// A window derives from it and gives values (ScanWindowValues) and the few
// texts only it knows (print title, clipboard lines, browse mask); its own
// filters, scan buttons and scan are its own. A scan plugs its walk visitor
// into ScanAllDrives (scanwalk.h), or runs an engine of its own, inside runScan.
#include <QDialog>
#include <QSize>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diskspace/marking.h"
#include "diskspace/scanwalk.h"
#include "platform/dialogs.h"
#include "platform/grid.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

// How a sort item reads its key column.
enum class SortKey {
    Text,    // SortGridByText
    Number,  // SortGridByNumber
    Date,    // SortGridByDate
    Size,    // SortGridBySize: the row object's bytes, whatever the column shows
    SizeOrWord  // SortGridBySizeOrWord: the bytes, a word in the column ("DELETED") after every size
};

struct ScanSortItem {
    std::string name;     // the menu item's objectName ("Sortbysize1")
    std::string caption;  // "Sort by &Size"
    int column = 0;
    SortKey readAs = SortKey::Text;
    bool descending = false;
};

// What differs between the scanning windows.
struct ScanWindowValues {
    int panelHeight = 130;             // Panel1
    std::vector<std::string> headers;  // the grid's columns, in order
    int markColumn = -1;               // the column showing the mark; -1: no marking
    bool delKeyMarks = true;           // the Del key marks as "&Mark" does
    std::string markStatusPrefix;      // before "%d files %s bytes"
    std::vector<ScanSortItem> sortItems;
    int defaultSort = 0;        // the item ClearGrid checks
    bool sortItemsShown = true; // false: the sort items and their separator hidden, their handler idle
    std::string shrinkItemName = "Shrink1";
    std::string restoreItemName = "Grow1";
    // FormResize: every column but the last at 96 pixels per inch (scaled by
    // PixelsPerInch); the last takes client width - the widths - 25, with the
    // widths as scaled or as given; never below 0.
    std::vector<int> columnWidths;
    bool lastColumnFromScaled = false;
    // The texts each of those columns must show whole in the system's font,
    // as its heading must (none: the heading alone): the widest values it can
    // show; see DateSample, TimeSamples, FileSizeSample.
    std::vector<std::vector<std::string>> columnSamples;
    int drivePanelGap = 8;  // pnlDrives' right edge from the client area's
    // The control whose right edge (+ 3) gives the minimum width.
    std::string minWidthControl = "Panel1";
    std::string statusPanelName = "pnlSel";
    // Abort's box: Warning (ShowWarning) or Custom (the plain box, no icon).
    MsgDlgType abortBox = MsgDlgType::Warning;
};

// The file list of the file-hogs and clean-up windows: size, dates, name and
// type, marked on the name, with the five sort items.
ScanWindowValues FileListValues();

class TScanWindow : public QDialog {
    Q_OBJECT
public:
    TScanWindow(QWidget* owner, ScanWindowValues values);
    ~TScanWindow() override;

    const ScanWindowValues& values() const { return values_; }

    // State of the scan and its results.
    bool ScanAborted = false;
    std::int64_t RowsUsed = 0;  // grid rows filled with results (row 0 is the header)
    std::int64_t MarkedCount() const { return marks_.count(); }
    std::int64_t MarkedBytes() const { return marks_.bytes(); }
    // The MarkedList (lbDeleted): exact paths in the order marked.
    MarkedList markedList() const;
    bool scanning() const { return scanning_; }

    // Tests: runs at each point of the walk where pending window messages are
    // let through, as a user's action would.
    void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }

    // Handlers.
    virtual void FormShow() = 0;
    virtual void FormResize();
    void ClearGrid();
    void cb1Click();
    void cbDriveChange();
    void btAbortClick();
    void deleteOneFile(std::int64_t row);
    void DeleteAllFiles();
    void gridKeyUp(int key);
    void gridDblClick(std::int64_t row);  // the row under the mouse; 0: none
    void clearAllMarks();
    void Markall1Click();
    void Unmarkall1Click();
    void btDeleteClick();
    void btPrintClick();
    void btClipClick();
    void BrowseDirectory1Click();
    void btSortClick();
    void Sortbysize1Click(QAction* item);  // every sort item
    void Shrink1Click();
    void Grow1Click();

    // The checked boxes' captions ("C:"), visible boxes only, in box order.
    std::vector<std::string> checkedDrives() const;
    // Each checked box's caption followed by one blank: "C: D: ".
    std::string driveText() const;
    // The form's pixels per inch.
    int PixelsPerInch() const;
    // Where the Sort button pops the menu up (screen coordinates).
    QPoint sortMenuPoint() const;

    // The smallest client area: (controlRight + 3) x dpi div 96 wide, or the
    // available screen width - 10 where that is narrower; panelBottom x 2 x
    // dpi div 96 high.
    static QSize MinimumClientSize(int controlRight, int panelBottom, int dpi, int availableWidth);

protected:
    // --- what a window supplies --------------------------------------------
    // The buttons that start a scan: enabled while a drive box is checked,
    // disabled during a scan.
    virtual std::vector<QWidget*> scanButtons() const = 0;
    // The window's filter controls disabled during a scan.
    virtual std::vector<QWidget*> filterControls() const { return {}; }
    virtual std::string printTitle() const = 0;
    // The clipboard's lines, in order (each gets a line end).
    virtual void clipboardLines(const std::function<void(std::string_view line)>& add) const = 0;
    // The browser's file-list mask; empty: the browser's default.
    virtual std::string browseMask() const { return {}; }
    // Abort, after the flag is set and before the box: a window notes the abort
    // in its result list here.
    virtual void abortNoted() {}

    // --- building blocks for the windows' FormShow -------------------------
    void rememberPanelHeight();
    // Result buttons and Abort hidden, ScanAborted cleared, status emptied,
    // marks forgotten.
    void resetResults();
    // One drive box per drive, the current drive checked; cbDrive likewise.
    void fillDriveBoxes();
    // The buttons in one row from x = 3, each 3 pixels right of the one before.
    void layoutButtonRow(const std::vector<QPushButton*>& row);
    // The minimum size fixed, the window centred on the screen, FormResize.
    void placeWindow();
    // Tab goes through the window's own controls first (in the order given),
    // then the drive boxes, the scan buttons, the frame's buttons and the grid.
    void chainTabOrder(const std::vector<QWidget*>& ownControls);

    // --- the scan frame ----------------------------------------------------
    // Runs one scan: ScanAborted cleared, Abort shown, the result buttons
    // hidden, the scan buttons, Close, the drive panel and the filters
    // disabled (and the sort and mark items), the hourglass over the grid;
    // then walk(), which collects and fills the grid; then all of it back,
    // however walk() ends, the grid cut to RowsUsed + 1 rows, and the current
    // folder set once to where the walk of the checked drives ends. An
    // exception ends the scan with its message in the error box. A close
    // request during the scan closes the window once it has unwound. True
    // when walk() ran to its end and the window is still open.
    bool runScan(const std::function<void()>& walk);
    bool closeRequested() const { return closeRequested_; }
    // The end of a scan that ran through: with results, Mark (when marking),
    // Delete, Print, Clipboard, Browse and, when sortShown, Sort are shown and
    // the status panel reads status; without, the box "No files found.".
    // Either way, folders the scan passed over are added to the status.
    void showResults(bool any, const std::string& status, bool sortShown);
    // Folders the walks of this scan passed over (counted by the frame's
    // ScanAllDrives; a window running an engine of its own adds its count),
    // and the status with them.
    void addPassedOver(std::int64_t folders) { passedOver_ += folders; }
    std::string withPassedOver(const std::string& status) const { return status + scanwalk::PassedOverNote(passedOver_); }
    // The frame's walk of the checked drives with the window's visitor.
    void ScanAllDrives(scanwalk::Visitor& visitor);
    // The same for a visitor of the one walk itself (scanwalk.h).
    void ScanAllDrives(plat::WalkVisitor& visitor, const plat::WalkOptions& options);
    // Hooks for a walk: the status line, the poll, "Can't open drive ".
    scanwalk::Hooks walkHooks();
    void pollDuringScan();
    void showStatus(const std::string& text);
    void cantOpenDrive(const std::string& caption);
    // Appends one result row: RowsUsed + 1, the grid grown by 50 rows when it
    // has no such row yet.
    void addToGrid(plat::GridRow row);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    // --- the frame's controls ------------------------------------------------
    QWidget* Panel1 = nullptr;
    QFrame* pnlDrives = nullptr;
    QCheckBox* cb[25] = {};
    QComboBox* cbDrive = nullptr;
    QPushButton* btClose = nullptr;
    QPushButton* btAbort = nullptr;
    QPushButton* btMark = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* btClip = nullptr;
    QPushButton* btBrowse = nullptr;
    QPushButton* btSort = nullptr;
    TStringGrid* grid = nullptr;
    QLabel* statusPanel = nullptr;  // pnlSel or pnlScan
    QMenu* PopupMenu1 = nullptr;
    std::vector<QAction*> sortActions;
    QAction* N1 = nullptr;
    QAction* Shrink1 = nullptr;
    QAction* Grow1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Markall1 = nullptr;
    QAction* Unmarkall1 = nullptr;

    static constexpr int kButtonWidth = 75;
    static constexpr int kButtonHeight = 25;
    // A button of the row in Panel1 (at Abort's height), named and hinted.
    static QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint);

private:
    void buildFrame();
    void setScanState(bool scanning);
    bool marking() const { return values_.markColumn >= 0; }
    void showMarkStatus();

    ScanWindowValues values_;
    MarkSet marks_;
    bool scanning_ = false;
    bool closeRequested_ = false;
    int savedPanelHeight_ = 0;
    std::vector<std::string> scanDrives_;
    std::int64_t passedOver_ = 0;
    std::function<void()> pollHook_;
};
