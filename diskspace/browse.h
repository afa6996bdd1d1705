#pragma once
// The folder browser: a drive box and a folder list beside a grid of the
// shown folder's files. The user walks drives and folders, narrows the list by
// a wildcard pattern, sorts it, marks files and hands them to the delete
// confirmation, deletes the shown folder with everything below it, runs a file
// with its associated program or views it.
//
// The shown folder is the process's current folder at every listing, so the
// next tool starts there. Rows stand for their exact files: marking, deleting,
// Run and View use the row's exact path, never the Filename cell.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "diskspace/browselist.h"
#include "diskspace/browseopen.h"
#include "diskspace/marking.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;
class TStringGrid;

class TfrmBrowse : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBrowse(QWidget* owner = nullptr);
    ~TfrmBrowse() override;

    // --- the hand-over, before the window is shown ---------------------------
    // Moves the drive box and the folder list to a folder. One that does not
    // exist raises EInOutError and changes nothing.
    void setFolder(const std::string& folder);
    // A file of the shown folder (a bare name) or a full path. One that does
    // not exist, by its exact name, raises EInOutError "Invalid file name - "
    // + file; an existing one changes nothing the window shows.
    void setFile(const std::string& file);
    // The pattern of the listed files ("*.*" until set).
    void setMask(const std::string& mask);
    std::string mask() const { return FileListBox1.mask(); }

    // The shown folder (the folder list's, as spelled on disk).
    std::string folder() const;
    std::int64_t MarkedCount() const { return marks_.count(); }
    std::int64_t MarkedBytes() const { return marks_.bytes(); }
    std::int64_t TotalSize = 0;
    // The MarkedList (lbDeleted): exact paths in the order marked.
    MarkedList markedList() const;

    // Handlers.
    void FormShow();
    void FormResize();
    // True when the window may close; asks while files are marked.
    bool FormCloseQuery();
    void DirectoryListBox1Change();
    void DriveComboBox1Change();
    void gridDblClick(std::int64_t row);  // the row under the mouse; 0: none
    void btMarkClick();
    void btDeleteFilesClick();
    void btDeleteDirectoryClick();
    void btLaunchClick();
    void btViewClick();
    void btSortClick();
    void Sortbyname1Click(QAction* item);  // all five sort items
    void Markall1Click();
    void Unmarkall1Click();
    void pnlScanClick();  // a click on pnlWild
    void deleteOneFile(std::int64_t row);
    void clearAllMarks();

    // Where the Sort button pops its menu up (screen coordinates).
    QPoint sortMenuPoint() const;
    int PixelsPerInch() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Close, Esc and the close box: closes with Cancel when FormCloseQuery allows.
    void reject() override;

private:
    void buildControls();
    // Columns 0 to 3; returns their sum.
    int fixedColumnWidths();
    void listFolder();
    browselist::SortBy checkedSort() const;
    std::int64_t lastRow() const;
    bool rowHoldsFile(std::int64_t row) const;
    void showMarkStatus();

    QWidget* Panel3 = nullptr;  // drive box and folder list
    TDriveComboBox* DriveComboBox1 = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;
    QWidget* Panel5 = nullptr;  // the folder's label and the grid
    QLabel* Label1 = nullptr;
    TStringGrid* grid = nullptr;
    QWidget* Panel2 = nullptr;  // the buttons
    QPushButton* btDeleteDirectory = nullptr;
    QPushButton* btLaunch = nullptr;
    QPushButton* btView = nullptr;
    QPushButton* btSort = nullptr;
    QPushButton* btMark = nullptr;
    QPushButton* btDeleteFiles = nullptr;
    QPushButton* btClose = nullptr;
    QLabel* pnlScan = nullptr;
    QLabel* pnlWild = nullptr;
    QLabel* pnlSize = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Sortbyname1 = nullptr;
    QAction* SortbyDate1 = nullptr;
    QAction* SortbyAccessDate = nullptr;
    QAction* SortbySize1 = nullptr;
    QAction* SortbyType1 = nullptr;
    QAction* Markall1 = nullptr;
    QAction* Unmarkall1 = nullptr;

    browselist::FileList FileListBox1;
    MarkSet marks_;
    bool shown_ = false;
};

// The browser's opener for the windows' Browse: creates it owned by owner,
// applies the hand-over, shows it modally and frees it. A folder or file of
// the hand-over that does not exist ends it with the error box, unshown.
void OpenBrowseWindow(QWidget* owner, const BrowseHandOver& handOver);
// The main window's Browse: the browser on the process's current folder.
void OpenBrowseTool(QWidget* owner);
