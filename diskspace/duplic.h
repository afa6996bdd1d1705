#pragma once
// The duplicate-files and file-hogs window. One class serves both tools;
// DupMode, set by the main window just before it creates the window, chooses
// the mode for the window's whole life.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diskspace/dupscan.h"
#include "platform/sharedtext.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QWidget;
class TOvcNumericField;
class TOvcSpinner;
class TStringGrid;

class TfrmDup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDup(QWidget* owner = nullptr);
    ~TfrmDup() override;

    bool duplicatesMode() const { return dupMode_; }

    // Handlers.
    void FormShow();
    void btScanClick();
    void btExactClick();
    void btAbortClick();
    void cb1Click();
    void rbLargerClick();
    void num1Exit();
    void OvcSpinner1MouseUp();
    void num2Exit();
    void OvcSpinner2MouseUp();
    void cbWildCardChange();
    void cbDriveChange();

    void ClearGrid();
    void scan(bool Exact);
    static std::string KiloToMega(std::int64_t K) { return dupscan::KiloToMega(K); }

    // State of the scan and its results.
    bool ScanAborted = false;
    std::int64_t RowsUsed = 0;
    std::int64_t MarkedCount = 0;
    std::int64_t MarkedBytes = 0;
    dupscan::SortedResultList lbList;         // every result line of the scan, sorted
    std::vector<plat::SharedText> lbFiles;    // the line of every row put into the grid, in grid order
    std::vector<std::string> lbDeleted;       // the marked files' paths, in the order marked
    bool scanning() const { return scanning_; }

    // Tests: runs at each point of the walk where pending window messages are
    // let through, as a user's action would.
    void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildControls();
    void layoutButtonRow();
    bool boundsOk();
    std::vector<std::string> checkedDrives() const;
    void setScanControlsEnabled(bool on);

    bool dupMode_ = true;
    bool scanning_ = false;
    bool closeRequested_ = false;
    int savedPanelHeight_ = 0;
    std::function<void()> pollHook_;

    QWidget* Panel1 = nullptr;
    QRadioButton* rbLarger = nullptr;
    QRadioButton* rbSmaller = nullptr;
    QRadioButton* rbBetween = nullptr;
    TOvcNumericField* num1 = nullptr;
    TOvcNumericField* num2 = nullptr;
    TOvcSpinner* OvcSpinner1 = nullptr;
    TOvcSpinner* OvcSpinner2 = nullptr;
    QLabel* lblKB1 = nullptr;
    QLabel* lblKB2 = nullptr;
    QLabel* lblAnd = nullptr;
    QComboBox* cbWildCard = nullptr;
    QLabel* lblWild = nullptr;
    QWidget* pnlDrives = nullptr;
    QCheckBox* cb[25] = {};
    QComboBox* cbDrive = nullptr;
    QPushButton* btScan = nullptr;
    QPushButton* btExact = nullptr;
    QPushButton* btClose = nullptr;
    QPushButton* btAbort = nullptr;
    QPushButton* btMark = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* btClip = nullptr;
    QPushButton* btBrowse = nullptr;
    QPushButton* btSort = nullptr;
    TStringGrid* grid = nullptr;
    QLabel* pnlSel = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Sortbysize1 = nullptr;
    QAction* Sortbydate1 = nullptr;
    QAction* Sortbyaccessdate1 = nullptr;
    QAction* Sortbyname1 = nullptr;
    QAction* Sortbytype1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Shrink1 = nullptr;
    QAction* Grow1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Markall1 = nullptr;
    QAction* Unmarkall1 = nullptr;
};

// Creates the window with the main window as owner, in the mode DupMode
// says, shows it modally and frees it when it closes.
void OpenDupWindow(QWidget* owner);
