#pragma once
// The main window of ZQ: six pages behind a tab set (Process, Source Files,
// Destination Path, Replacement List, Options, Help About), the menu bar and
// the hint line. It owns the whole state of the program: the set-up, the
// option flags, the rule lists, the run state and the form-file buffer.
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "multireplace/RunDriver.h"
#include "multireplace/RunState.h"
#include "multireplace/titlecycle.h"
#include "platform/dialogs.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TDirectoryListBox;
class TDriveComboBox;
class TFormZQConfirmDlg;
class TLineMemo;
class TFileListBox;
class TFilterComboBox;
class TMemo;
class TNotebook;
class TTabSet;
class TqzLabel3D;
struct ZQStep;

// The window is also the run's host: the run shows its questions, boxes,
// labels, bars and memo lines through it.
class TFormZQ : public QMainWindow, public TDriverHost {
    Q_OBJECT
public:
    explicit TFormZQ(QWidget* parent = nullptr);
    ~TFormZQ() override;

    static constexpr const char* kTitle = "Travinex!";
    static constexpr std::size_t kDfmBufferSize = 262144;

    // --- operations other parts of the program call --------------------------
    bool ResetSession();
    bool EnableStart();
    void HideMenus(bool hide);
    void DisplayHint();
    void FillAboutText(TMemo* memo);
    // A close asked for during a run waits for the run to unwind; the run
    // calls this when it has, and the window closes then.
    void FinishPendingClose();

    // --- handlers ------------------------------------------------------------
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void TabSetZQClick();
    void TabSetHLPClick();
    void MenuItemFileNewClick();
    void MenuItemFileCloseClick();
    void MenuItemFileExitClick();
    void MenuItemFileSaveStatsClick();
    void MemoPRCSDblClick();
    void MenuItemPagesProcessClick();
    void MenuItemPagesSourceFilesClick();
    void MenuItemPagesDestinationClick();
    void MenuItemPagesRLClick();
    void MenuItemPagesOptionsClick();
    void MenuItemProcessStartClick();
    void MenuItemProcessResetClick();
    void MenuItemProcessTestSetupClick();
    void MenuItemHelpAboutClick();
    void ButtonPRCSStartClick();
    void ButtonPRCSResetClick();
    void CheckBoxOPTFindOnlyClick();
    void CheckBoxOPTVerboseClick();
    void CheckBoxOPTNoResultsClick();
    void CheckBoxOPTSameDirClick();
    void CheckBoxOPTSubDirsClick();
    void CheckBoxOPTHexDumpClick();
    void CheckBoxOPTExCommentsClick();
    void ComboBoxOPTInTextCmntsChange();
    void ComboBoxOPTLineCmntsChange();
    // About page.
    void MemoHLP_HAClick();
    void SpeedButtonHLPClick();
    void MemoHLP_HAEnter();
    void MemoHLP_HAExit();
    void TimerHLP_HA1Timer();
    void TimerHLP_HA2Timer();
    void NotebookHLPPageChanged();
    void NotebookZQPageChanged();

    // --- Source Files, Destination Path and Replacement List pages -------------
    void TabSetSRCClick();
    void DirectoryListBoxSRCChange();
    void EditSRCPathChange();
    void EditSRCKeyDown(int key);
    void EditPFKeyDown(int key);
    void EditZQFKeyDown(int key);
    void SpeedButtonSRCMoveClick();
    bool ListBoxSRCSourceFilesDragOver(QObject* source);
    void ListBoxSRCSourceFilesDragDrop(QObject* source);
    void FileListBoxSRCDblClick();
    void SpeedButtonSRCUpClick();
    void SpeedButtonSRCDnClick();
    void SpeedButtonSRCClearClick();
    void DirectoryListBoxDESTChange();
    void EditDESTAppendDirChange();
    void ButtonDESTAppendDirClick();
    void MemoRLChange();
    void ButtonRLClearClick();
    void ButtonRLVerifyAllClick();
    void ComboBoxRLPredefinedChange();

    // --- configuration files and the source-list importers ---------------------
    bool BuildConfigText();
    bool SaveConfig(const std::string& fileName, bool askOverwrite);
    void MenuItemFileOpenClick();
    void MenuItemFileSaveClick();
    void MenuItemFileSaveAsClick();
    bool AddProjectFiles(const std::string& fileName);
    bool AddConfigSourceFiles(const std::string& fileName);
    void FileListBoxPFDblClick();
    void FileListBoxZQFDblClick();

    // --- frame and menus -----------------------------------------------------
    QMenuBar* MainMenuZQ = nullptr;
    TNotebook* NotebookZQ = nullptr;
    TTabSet* TabSetZQ = nullptr;
    QLabel* PanelHint = nullptr;

    QMenu* MenuItemFile = nullptr;
    QAction* MenuItemFileNew = nullptr;
    QAction* MenuItemFileOpen = nullptr;
    QAction* MenuItemFileSave = nullptr;
    QAction* MenuItemFileSaveAs = nullptr;
    QAction* MenuItemFileSaveStats = nullptr;
    QAction* MenuItemFileClose = nullptr;
    QAction* MenuItemFileSeperator1 = nullptr;
    QAction* MenuItemFileExit = nullptr;
    QMenu* MenuItemPages = nullptr;
    QAction* MenuItemPagesProcess = nullptr;
    QAction* MenuItemPagesSourceFiles = nullptr;
    QAction* MenuItemPagesDestination = nullptr;
    QAction* MenuItemPagesRL = nullptr;
    QAction* MenuItemPagesOptions = nullptr;
    QMenu* MenuItemProcess = nullptr;
    QAction* MenuItemProcessStart = nullptr;
    QAction* MenuItemProcessReset = nullptr;
    QAction* MenuItemProcessDivider1 = nullptr;
    QAction* MenuItemProcessTestSetup = nullptr;
    QMenu* MenuItemHelp = nullptr;
    QAction* MenuItemHelpAbout = nullptr;

    // --- Process page --------------------------------------------------------
    QFrame* PanelPRCS = nullptr;
    QPushButton* ButtonPRCSStart = nullptr;
    QPushButton* ButtonPRCSReset = nullptr;
    QLabel* LabelPRCSNumFiles = nullptr;
    QLabel* LabelPRCSfn = nullptr;
    QLabel* LabelPRCSLines = nullptr;
    QLabel* LabelPRCSNumLines = nullptr;
    QLabel* LabelPRCSTot = nullptr;
    QLabel* LabelPRCSTotNum = nullptr;
    QProgressBar* ProgBarPRCSFile = nullptr;
    QProgressBar* ProgBarPRCSTotal = nullptr;
    TLineMemo* MemoPRCS = nullptr;

    // --- Source Files page ---------------------------------------------------
    QGroupBox* GroupBoxSRCPath = nullptr;
    QLabel* LabelSRCPath = nullptr;
    TDirectoryListBox* DirectoryListBoxSRC = nullptr;
    TDriveComboBox* DriveComboBoxSRC = nullptr;
    QGroupBox* GroupBoxSRC = nullptr;
    TNotebook* NotebookSRC = nullptr;
    TTabSet* TabSetSRC = nullptr;
    QLineEdit* EditSRC = nullptr;
    TFileListBox* FileListBoxSRC = nullptr;
    TFilterComboBox* FilterComboBoxSRC = nullptr;
    QLineEdit* EditPF = nullptr;
    TFileListBox* FileListBoxPF = nullptr;
    TFilterComboBox* FilterComboBoxPF = nullptr;
    QLineEdit* EditZQF = nullptr;
    TFileListBox* FileListBoxZQF = nullptr;
    TFilterComboBox* FilterComboBoxZQF = nullptr;
    QLabel* LabelSRCEditPath = nullptr;
    QLineEdit* EditSRCPath = nullptr;
    QLabel* LabelSCRSourceFiles = nullptr;
    QListWidget* ListBoxSRCSourceFiles = nullptr;
    QToolButton* SpeedButtonSRCMove = nullptr;
    QToolButton* SpeedButtonSRCUp = nullptr;
    QToolButton* SpeedButtonSRCDn = nullptr;
    QToolButton* SpeedButtonSRCClear = nullptr;

    // --- Destination Path page -----------------------------------------------
    QGroupBox* GroupBoxDESTPick = nullptr;
    QLabel* LabelDESTPath = nullptr;
    TDirectoryListBox* DirectoryListBoxDEST = nullptr;
    TDriveComboBox* DriveComboBoxDEST = nullptr;
    QGroupBox* GroupBoxDESTPath = nullptr;
    QLineEdit* EditDESTPath = nullptr;
    QGroupBox* GroupBoxDESTAppendDir = nullptr;
    QLineEdit* EditDESTAppendDir = nullptr;
    QPushButton* ButtonDESTAppendDir = nullptr;

    // --- Replacement List page -----------------------------------------------
    QFrame* PanelRL = nullptr;
    QPushButton* ButtonRLClear = nullptr;
    QPushButton* ButtonRLVerifyAll = nullptr;
    QComboBox* ComboBoxRLPredefined = nullptr;
    TMemo* MemoRL = nullptr;

    // --- Options page --------------------------------------------------------
    QCheckBox* CheckBoxOPTFindOnly = nullptr;
    QCheckBox* CheckBoxOPTVerbose = nullptr;
    QCheckBox* CheckBoxOPTNoResults = nullptr;
    QCheckBox* CheckBoxOPTSameDir = nullptr;
    QCheckBox* CheckBoxOPTSubDirs = nullptr;
    QCheckBox* CheckBoxOPTHexDump = nullptr;
    QCheckBox* CheckBoxOPTExComments = nullptr;
    QComboBox* ComboBoxOPTInTextCmnts = nullptr;
    QComboBox* ComboBoxOPTLineCmnts = nullptr;

    // --- Help pages ----------------------------------------------------------
    TNotebook* NotebookHLP = nullptr;
    TTabSet* TabSetHLP = nullptr;
    QWidget* PageHLP_HA = nullptr;
    TqzLabel3D* qzLabel3DHLP_HATravinex = nullptr;
    QLabel* Image1 = nullptr;
    TMemo* MemoHLP_HA = nullptr;
    QToolButton* SpeedButtonHLP = nullptr;
    TqzLabel3D* qzLabel3DHLP_HA_QZ = nullptr;
    TMemo* MemoHLP_HAClientServer = nullptr;
    TMemo* MemoHLPProcess = nullptr;
    TMemo* MemoHLPSourceFiles = nullptr;
    TMemo* MemoHLPDestination = nullptr;
    TMemo* MemoHLPRL = nullptr;
    TMemo* MemoHLPOptions = nullptr;
    QTimer* TimerHLP_HA1 = nullptr;
    QTimer* TimerHLP_HA2 = nullptr;

    // --- dialogs (through the dialog service) --------------------------------
    FileDialogOptions SaveDialogPRCS;
    FileDialogOptions OpenDialogZQ;
    FileDialogOptions SaveDialogZQ;

    // --- run state -----------------------------------------------------------
    // Shared with the passes of a run. The window's own names for its fields
    // stand for the run state's, so the handlers and the passes see one state.
    TRunState Run;
    bool& FFindOnly = Run.Options.FFindOnly;
    bool& FVerbose = Run.Options.FVerbose;
    bool& FNoResults = Run.Options.FNoResults;
    bool& FSameDir = Run.Options.FSameDir;
    bool& FSubDirs = Run.Options.FSubDirs;
    bool& FHexDump = Run.Options.FHexDump;
    bool& FExcludeComments = Run.Options.FExcludeComments;
    bool& FRunning = Run.FRunning;
    bool& FCancelRequested = Run.FCancelRequested;
    bool& FCancelled = Run.FCancelled;
    std::int64_t& FLineCount = Run.FLineCount;
    std::int64_t& FChangeCount = Run.FChangeCount;
    std::int64_t& FBytesDone = Run.FBytesDone;
    plat::LineStore& FResults = Run.FResults;
    std::vector<std::string>& FContextLines = Run.FContextLines;

    // The run driver (Start, Cancel, the checks, the loop over the files);
    // the window's names for the driver's state stand for it.
    TRunDriver Driver{Run, *this};
    bool& FIdle = Driver.FIdle;
    std::int64_t& FFileCount = Driver.FFileCount;
    std::vector<std::string>& FSubDirFiles = Driver.FSubDirFiles;
    std::vector<std::string>& FTextComments = Driver.FTextComments;
    std::vector<std::string>& FLineComments = Driver.FLineComments;
    // The confirmation dialog of the verify questions.
    TFormZQConfirmDlg* FormZQConfirmDlg = nullptr;

    // --- own state -----------------------------------------------------------
    Qt::WindowStates FSavedWindowState = Qt::WindowNoState;
    std::int32_t FSavedHeight = 0;
    std::int32_t FSavedWidth = 0;
    std::unique_ptr<char[]> FDfmBuffer;
    std::int32_t FPageChanges = 0;
    TitleAnimation FTitle{kTitle};

    // The rule lists and the configuration text.
    std::vector<std::string> FOldWords, FNewWords, FIgnoreCaseFlags, FTrimFlags, FWholeWordFlags, FLineSpecs,
        FVerifyFlags, FDfmFlags, FDeleteFlags;
    std::vector<std::string> FConfigText;

    // --- the run's host --------------------------------------------------------
    void processMessages() override;
    TConfirmAnswer confirm(const std::string& question) override;
    int messageBox(const std::string& text, MsgDlgType type, int buttons) override;
    void clearMemo() override;
    void addMemoLine(const std::string& line) override;
    void addMemoLines(const std::vector<std::string>& lines) override;
    void addMemoResults(const plat::LineStore& results) override;
    void setHint(const std::string& text) override;
    void setLabel(TProcessLabel label, const std::string& caption) override;
    void showProgress(TProgressBar bar, bool visible) override;
    void setProgressMax(TProgressBar bar, int max) override;
    void setProgress(TProgressBar bar, int position) override;
    ZQSetup runSetup() override;
    std::string configFileName() override;
    std::vector<std::string> buildConfigText() override;
    std::string startCaption() override;
    void setStartCaption(const std::string& caption) override;
    void showDestinationPage() override;
    void setResetEnabled(bool enabled) override;
    void hideMenus(bool hide) override;
    void setTabSetVisible(bool visible) override;
    void shrinkForRun() override;
    void restoreAfterRun() override;
    void showReplacementListStart() override;
    void runEnded() override;

    // Test hook: makes the form-file buffer's allocation fail in the next window built.
    static void failNextBufferAllocation();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildProcessPage(QWidget* page);
    void buildSourcePage(QWidget* page);
    void buildDestinationPage(QWidget* page);
    void buildReplacementListPage(QWidget* page);
    void buildOptionsPage(QWidget* page);
    void buildHelpPages(QWidget* page);
    void buildAboutPage(QWidget* page);
    void connectHandlers();
    // The window as the run's host, with its confirmation dialog.
    void initRunHost();
    // Source, destination and replacement-list pages; configuration files.
    void connectPageHandlers();
    void initConfigDialogs();
    std::string sourceFullName(const std::string& name) const;
    void addSourceFiles(TFileListBox* list, bool enableAfterSkipped);
    bool moveSourcePath(const std::string& path);
    bool moveDestPath(const std::string& path);
    void applyConfigSteps(const std::vector<ZQStep>& steps);
    void saveConfigAs();
    void applyTitleTimers();
    void placeAboutMemo();
    bool aboutMemoFilled_ = false;
    bool closeAfterRun_ = false;

    // The counts and bars a run shows on the Process page, gathered between
    // two pumps of window messages and shown at the next one (or before a
    // question): a progress bar repaints itself at once on every change, and
    // a run changes the counts and bars far more often than a window can show.
    // Memo lines go straight into the memo, which paints at the next pump.
    struct PendingDisplay {
        std::optional<std::string> labels[6];
        std::optional<int> barMax[2];
        std::optional<int> barPos[2];
        bool any = false;
    };
    PendingDisplay pending_;
    bool shrunkForRun_ = false;  // the window lets go of its minimum size while shrunk
    QSize runWindowSize();
    void flushRunDisplay();
    void dropRunDisplay() { pending_ = PendingDisplay(); }
};
