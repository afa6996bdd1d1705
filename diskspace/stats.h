#pragma once
// The statistics window: a drive's capacity and free space, the deletion
// totals, and after a collection of one drive its file types, size classes,
// cluster overhang, three age histograms and attribute counts, on nine pages.
// It lives from start-up to the end of the run and is shown modelessly; Cancel
// and the close box hide it, so the figures stay.
#include <QDialog>
#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "diskspace/statscan.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TDriveComboBox;
class TGauge;
class TNotebook;
class TStringGrid;
class TTabSet;

class TfrmStatistics : public QDialog {
    Q_OBJECT
public:
    explicit TfrmStatistics(QWidget* owner = nullptr);
    ~TfrmStatistics() override;

    // The figures of the last collection.
    const statscan::Figures& figures() const { return collector_.fig; }
    const statscan::TypeTable& types() const { return collector_.types; }

    // The main window is closing: a collection stops, the window goes.
    void mainWindowClosed();

    // Tests: runs at every poll of a collection, before messages are let run.
    void setPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }

    // --- handlers ---
    void FormCreate();
    void FormShow();
    void OvcNotebook1PageChanged(int Index);
    void cbDriveClick();
    void btOKClick();
    void btCancelClick();
    void btPrintClick();
    void btSortClick();
    void SortbyExtensionClick(QAction* Sender);
    void Button1Click();

    // --- page fillers ---
    void doDiskSize();
    void showFilesDeleted();
    void doOverHang();
    void drawClusterArrow();
    void doFileSizes();
    void doFileAttrs();
    void doFileAges();

    // --- the statistics record ---
    std::string FDrive;
    std::int64_t FClusterSize = 0;
    std::int64_t FUsedBytes = 0;  // used bytes of the drive page 0 shows
    bool FAborted = false;
    bool FScanning = false;
    bool FCollected = false;

    // --- controls ---
    TTabSet* tabs = nullptr;
    TNotebook* OvcNotebook1 = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* btCancel = nullptr;
    QLabel* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* pnlNotYet = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* SortbyExtension = nullptr;
    QAction* SortbyType = nullptr;
    QAction* SortbyNumFiles = nullptr;
    QAction* SortbySize = nullptr;
    // Disk space
    QLabel* lblDriveName = nullptr;
    TDriveComboBox* cbDrive = nullptr;
    QLabel *lblTotal = nullptr, *lblFreeC = nullptr, *lblFree = nullptr, *lblPct = nullptr;
    QLabel *Label26 = nullptr, *lblUsed = nullptr, *lblPct2 = nullptr;
    TGauge* Gauge1 = nullptr;
    // Deleted
    QLineEdit *edNdelete = nullptr, *edSzDelete = nullptr, *edNWaste = nullptr, *edSzWaste = nullptr;
    QLabel* lblSince1 = nullptr;
    QPushButton* Button1 = nullptr;
    // Types
    TStringGrid* gridTypes = nullptr;
    QPushButton* btSort = nullptr;
    // Sizes
    QLabel* lblCluster = nullptr;
    // Overhang
    QLabel* imArrow = nullptr;
    QWidget* pnlOverhang = nullptr;
    QLabel *lblNumFiles = nullptr, *lblSize = nullptr, *lblLbl = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildControls();
    void scan();
    void pollDuringCollect();
    void showProgress();
    QLabel* label(const QString& stem, int row) const;
    TGauge* gauge(const QString& stem, int row) const;

    statscan::Collector collector_;
    std::int64_t progressBase_ = 0;  // used bytes of the drive collected
    bool hideWhenDone_ = false;
    bool quitting_ = false;
    std::function<void()> pollHook_;
    QElapsedTimer pump_;
    unsigned polls_ = 0;
};

// Created by the program at start-up, after the main window.
extern TfrmStatistics* frmStatistics;

// The main window's Statistics button: shows the window, or raises it.
void OpenStatisticsWindow(QWidget* owner);
