/*
 * Builds the main window and keeps its set-up state in step with the controls. The constructor
 * creates menus and pages first, and FormCreate then connects the handlers, resets the session and
 * opens the About page. Option handlers copy their boxes into flags and call EnableStart, which
 * decides whether a run may begin. FRunning guards the page and menu handlers during a run, and
 * clearing it asks the run to stop. Closing in a run is put off until FinishPendingClose finds the
 * run unwound.
 */
#include "multireplace/ZQMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "multireplace/ZQUtil.h"
#include "multireplace/qzLbl3D.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/filecontrols.h"
#include "platform/hints.h"
#include "platform/linememo.h"
#include "platform/memo.h"
#include "platform/replacefile.h"
#include "platform/tabset.h"
#include "platform/winpath.h"

namespace {
// Set by failNextBufferAllocation and used up by the next FormCreate, which then takes the
// out-of-memory path.
bool g_failNextBuffer = false;

// Text made up of blanks counts as empty, so it can't serve as a comment indicator.
bool trimmedEmpty(const QComboBox* box) { return TrimText(fromQ(box->currentText())).empty(); }
}  // namespace

// Call it before constructing the window, since FormCreate runs inside the constructor.
void TFormZQ::failNextBufferAllocation() { g_failNextBuffer = true; }

TFormZQ::TFormZQ(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormZQ"));
    setWindowTitle(QStringLiteral("Travinex! v2.0"));

    auto* central = new QWidget(this);
    auto* frame = new QVBoxLayout(central);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    NotebookZQ = new TNotebook(central);
    NotebookZQ->setObjectName(QStringLiteral("NotebookZQ"));
    TabSetZQ = new TTabSet(central);
    TabSetZQ->setObjectName(QStringLiteral("TabSetZQ"));
    PanelHint = new QLabel(central);
    PanelHint->setObjectName(QStringLiteral("PanelHint"));
    PanelHint->setFrameShape(QFrame::Panel);
    PanelHint->setFrameShadow(QFrame::Sunken);
    PanelHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PanelHint->setMinimumHeight(PanelHint->fontMetrics().height() + 6);
    PanelHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    frame->addWidget(NotebookZQ, 1);
    frame->addWidget(TabSetZQ);
    frame->addWidget(PanelHint);
    setCentralWidget(central);

    buildMenus();
    // The order of these calls fixes the page numbers: Process is 0, Help About is 5. The menu
    // handlers and FormCreate use those numbers as literals, so a page inserted in between means
    // renumbering them.
    buildProcessPage(NotebookZQ->addPage(QStringLiteral("Process")));
    buildSourcePage(NotebookZQ->addPage(QStringLiteral("Source Files")));
    buildDestinationPage(NotebookZQ->addPage(QStringLiteral("Destination Path")));
    buildReplacementListPage(NotebookZQ->addPage(QStringLiteral("Replacement List")));
    buildOptionsPage(NotebookZQ->addPage(QStringLiteral("Options")));
    buildHelpPages(NotebookZQ->addPage(QStringLiteral("Help About")));
    initRunHost();

    SaveDialogPRCS.title = QStringLiteral("Save Process Statistics");
    SaveDialogPRCS.defaultExt = QStringLiteral("TXT");
    SaveDialogPRCS.fileName = "zqstats.txt";
    SaveDialogPRCS.filter = QStringLiteral("Text (*.TXT)|*.TXT|All Files (*.*)|*.*");

    // The size must be set before FormCreate, which stores height and width as the saved size.
    resize(591, 401);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

    FormCreate();
}

// FormDestroy comes first, while the driver and the controls it deals with still exist.
TFormZQ::~TFormZQ() {
    FormDestroy();
    // The memo may show the results list, which goes before the memo does.
    if (MemoPRCS) MemoPRCS->clear();
}

void TFormZQ::FormCreate() {
    // 1. The form-file buffer.
    if (!g_failNextBuffer) FDfmBuffer.reset(new (std::nothrow) char[kDfmBufferSize]);
    // Cleared whether or not it was set, so a forced failure hits one window and the next
    // allocates normally.
    g_failNextBuffer = false;
    if (!FDfmBuffer) {
        dialogs().messageDlg(QStringLiteral("Not enough memory available to run Travinex! (ZQ.EXE)."),
                             MsgDlgType::Error, mbOK);
        App::terminate();
    }
    // The driver gets a bare pointer while FDfmBuffer keeps ownership. After a failed allocation
    // it gets null with length 0, so pointer and size agree.
    Driver.SetDfmBuffer(FDfmBuffer.get(), FDfmBuffer ? kDfmBufferSize : 0);
    // 2.-5.
    FSavedWindowState = windowState();
    FSavedHeight = height();
    FSavedWidth = width();
    FPageChanges = 0;
    FIdle = true;
    // 6. Tab captions are the notebooks' page names.
    TabSetZQ->setTabs(NotebookZQ->pageNames());
    TabSetSRC->setTabs(NotebookSRC->pageNames());
    TabSetHLP->setTabs(NotebookHLP->pageNames());
    // The window is built: from here on, changes run their handlers.
    connectHandlers();
    // 7.-10.
    App::setShowHint(true);
    // The callback captures this, so FormDestroy has to remove it before the window goes.
    App::setOnHint([this] { DisplayHint(); });
    FillAboutText(MemoHLP_HA);
    // Runs after connectHandlers, so the changes it makes to the boxes run their handlers. It also
    // sets FRunning to false, which TabSetZQClick tests before it follows the tab change below to
    // page 5.
    ResetSession();
    TabSetZQ->setTabIndex(5);
    TabSetHLP->setTabIndex(0);
}

// Undoes FormCreate in a fixed order: the hint callback goes first, then the driver lets go of the
// buffer, and then the buffer is freed. Freeing it earlier would leave the driver with a dangling
// pointer.
void TFormZQ::FormDestroy() {
    App::setOnHint(nullptr);
    Driver.SetDfmBuffer(nullptr, 0);
    FDfmBuffer.reset();
}

// Creates the menus and names their actions; the triggers are connected later, in connectHandlers.
void TFormZQ::buildMenus() {
    MainMenuZQ = menuBar();
    MainMenuZQ->setObjectName(QStringLiteral("MainMenuZQ"));
    auto menu = [this](const char* name, const char* caption) {
        QMenu* m = MainMenuZQ->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // A caption of "-" makes a separator. It is a QAction too, so it gets an object name like the
    // other items.
    auto item = [](QMenu* m, const char* name, const char* caption) {
        QAction* a = QString::fromLatin1(caption) == QLatin1String("-") ? m->addSeparator()
                                                                         : m->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    MenuItemFile = menu("MenuItemFile", "&File");
    MenuItemFileNew = item(MenuItemFile, "MenuItemFileNew", "&New");
    MenuItemFileOpen = item(MenuItemFile, "MenuItemFileOpen", "&Open");
    MenuItemFileSave = item(MenuItemFile, "MenuItemFileSave", "&Save");
    MenuItemFileSaveAs = item(MenuItemFile, "MenuItemFileSaveAs", "Save &As");
    MenuItemFileSaveStats = item(MenuItemFile, "MenuItemFileSaveStats", "Save S&tats");
    MenuItemFileClose = item(MenuItemFile, "MenuItemFileClose", "&Close");
    MenuItemFileSeperator1 = item(MenuItemFile, "MenuItemFileSeperator1", "-");
    MenuItemFileExit = item(MenuItemFile, "MenuItemFileExit", "E&xit");
    MenuItemPages = menu("MenuItemPages", "&Pages");
    MenuItemPagesProcess = item(MenuItemPages, "MenuItemPagesProcess", "&Process");
    MenuItemPagesSourceFiles = item(MenuItemPages, "MenuItemPagesSourceFiles", "&Source Files");
    MenuItemPagesDestination = item(MenuItemPages, "MenuItemPagesDestination", "&Destination");
    MenuItemPagesRL = item(MenuItemPages, "MenuItemPagesRL", "&Replacement List");
    MenuItemPagesOptions = item(MenuItemPages, "MenuItemPagesOptions", "&Options");
    MenuItemProcess = menu("MenuItemProcess", "&Process");
    MenuItemProcessStart = item(MenuItemProcess, "MenuItemProcessStart", "&Start");
    MenuItemProcessReset = item(MenuItemProcess, "MenuItemProcessReset", "&Reset");
    MenuItemProcessDivider1 = item(MenuItemProcess, "MenuItemProcessDivider1", "-");
    MenuItemProcessTestSetup = item(MenuItemProcess, "MenuItemProcessTestSetup", "&Test setup");
    MenuItemHelp = menu("MenuItemHelp", "&Help");
    MenuItemHelpAbout = item(MenuItemHelp, "MenuItemHelpAbout", "&About");
}

// Called once from FormCreate, when the pages exist and before the first reset. A second call
// would connect the signals twice and run the handlers twice.
void TFormZQ::connectHandlers() {
    connect(TabSetZQ, &QTabBar::currentChanged, this, [this] { TabSetZQClick(); });
    connect(TabSetHLP, &QTabBar::currentChanged, this, [this] { TabSetHLPClick(); });
    connect(NotebookZQ, &QStackedWidget::currentChanged, this, [this] { NotebookZQPageChanged(); });
    connect(NotebookHLP, &QStackedWidget::currentChanged, this, [this] { NotebookHLPPageChanged(); });

    // Takes a pointer to member, so the handlers stay plain methods that code can also call
    // directly; the lambda drops the signal's checked argument.
    auto onMenu = [this](QAction* a, void (TFormZQ::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    onMenu(MenuItemFileNew, &TFormZQ::MenuItemFileNewClick);
    onMenu(MenuItemFileSaveStats, &TFormZQ::MenuItemFileSaveStatsClick);
    onMenu(MenuItemFileClose, &TFormZQ::MenuItemFileCloseClick);
    onMenu(MenuItemFileExit, &TFormZQ::MenuItemFileExitClick);
    onMenu(MenuItemPagesProcess, &TFormZQ::MenuItemPagesProcessClick);
    onMenu(MenuItemPagesSourceFiles, &TFormZQ::MenuItemPagesSourceFilesClick);
    onMenu(MenuItemPagesDestination, &TFormZQ::MenuItemPagesDestinationClick);
    onMenu(MenuItemPagesRL, &TFormZQ::MenuItemPagesRLClick);
    onMenu(MenuItemPagesOptions, &TFormZQ::MenuItemPagesOptionsClick);
    onMenu(MenuItemProcessStart, &TFormZQ::MenuItemProcessStartClick);
    onMenu(MenuItemProcessReset, &TFormZQ::MenuItemProcessResetClick);
    onMenu(MenuItemProcessTestSetup, &TFormZQ::MenuItemProcessTestSetupClick);
    onMenu(MenuItemHelpAbout, &TFormZQ::MenuItemHelpAboutClick);

    connect(ButtonPRCSStart, &QPushButton::clicked, this, [this] { ButtonPRCSStartClick(); });
    connect(ButtonPRCSReset, &QPushButton::clicked, this, [this] { ButtonPRCSResetClick(); });

    // A check box's handler runs whenever its state changes, by the user or by code.
    auto onBox = [this](QCheckBox* b, void (TFormZQ::*handler)()) {
        connect(b, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
    };
    onBox(CheckBoxOPTFindOnly, &TFormZQ::CheckBoxOPTFindOnlyClick);
    onBox(CheckBoxOPTVerbose, &TFormZQ::CheckBoxOPTVerboseClick);
    onBox(CheckBoxOPTNoResults, &TFormZQ::CheckBoxOPTNoResultsClick);
    onBox(CheckBoxOPTSameDir, &TFormZQ::CheckBoxOPTSameDirClick);
    onBox(CheckBoxOPTSubDirs, &TFormZQ::CheckBoxOPTSubDirsClick);
    onBox(CheckBoxOPTHexDump, &TFormZQ::CheckBoxOPTHexDumpClick);
    onBox(CheckBoxOPTExComments, &TFormZQ::CheckBoxOPTExCommentsClick);
    // The comment boxes answer the user's typing and choosing.
    connect(ComboBoxOPTInTextCmnts->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBoxOPTInTextCmntsChange(); });
    // textActivated comes for a choice by the user, even of the entry already shown, and not for
    // an index set by code.
    connect(ComboBoxOPTInTextCmnts, &QComboBox::textActivated, this, [this] { ComboBoxOPTInTextCmntsChange(); });
    connect(ComboBoxOPTLineCmnts->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBoxOPTLineCmntsChange(); });
    connect(ComboBoxOPTLineCmnts, &QComboBox::textActivated, this, [this] { ComboBoxOPTLineCmntsChange(); });

    // In a scroll area mouse events arrive at the viewport and focus events at the widget itself.
    // That is why MemoHLP_HA is watched on both, and MemoPRCS, where just the double-click
    // matters, on its viewport.
    MemoPRCS->viewport()->installEventFilter(this);
    MemoHLP_HA->installEventFilter(this);
    MemoHLP_HA->viewport()->installEventFilter(this);
    PageHLP_HA->installEventFilter(this);
    connect(SpeedButtonHLP, &QToolButton::clicked, this, [this] { SpeedButtonHLPClick(); });
    connect(TimerHLP_HA1, &QTimer::timeout, this, [this] { TimerHLP_HA1Timer(); });
    connect(TimerHLP_HA2, &QTimer::timeout, this, [this] { TimerHLP_HA2Timer(); });
    connectPageHandlers();
}

// Turns raw events of the watched widgets into handler calls. The double-click on the process memo
// is swallowed by returning true; the other events are acted on and still passed to the base
// class, so the widgets get them as usual.
bool TFormZQ::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MemoPRCS->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        MemoPRCSDblClick();
        return true;
    }
    if ((watched == MemoHLP_HA || watched == MemoHLP_HA->viewport()) && event->type() == QEvent::MouseButtonPress)
        MemoHLP_HAClick();
    if (watched == MemoHLP_HA && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Focus moving between controls of the window; a window losing or
        // regaining activation, or a pop-up, is no enter or exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Clicking into another control ends in MemoHLP_HAExit, while switching to another program
        // and back calls neither handler.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (event->type() == QEvent::FocusIn) MemoHLP_HAEnter();
            else MemoHLP_HAExit();
        }
    }
    if (watched == PageHLP_HA && event->type() == QEvent::Resize) placeAboutMemo();
    return QMainWindow::eventFilter(watched, event);
}

// --- set-up state ---------------------------------------------------------------

bool TFormZQ::ResetSession() {
    dropRunDisplay();  // nothing a stopped run left to show comes back after the reset
    FConfigText.clear();
    FResults.clear();
    FLineCount = 0;
    FChangeCount = 0;
    FBytesDone = 0;
    FCancelRequested = false;
    FRunning = false;
    // The flags go down before the boxes are unchecked below. Unchecking a box runs its handler
    // and so EnableStart, which by then finds no hex dump and an empty replacement list, and
    // leaves Start disabled.
    FFindOnly = FVerbose = FNoResults = FSameDir = FSubDirs = FHexDump = FExcludeComments = false;
    FCancelled = false;
    for (QProgressBar* bar : {ProgBarPRCSFile, ProgBarPRCSTotal}) {
        bar->hide();
        bar->setValue(0);
    }
    for (QLabel* l : {LabelPRCSTot, LabelPRCSTotNum, LabelPRCSLines, LabelPRCSNumLines, LabelPRCSfn, LabelPRCSNumFiles})
        l->clear();
    MemoRL->clear();
    MemoPRCS->clear();
    ListBoxSRCSourceFiles->clear();
    ComboBoxRLPredefined->setCurrentIndex(-1);
    MenuItemProcessStart->setEnabled(false);
    MenuItemProcessReset->setEnabled(false);
    for (QPushButton* b : {ButtonPRCSStart, ButtonPRCSReset, ButtonDESTAppendDir, ButtonRLClear, ButtonRLVerifyAll})
        b->setEnabled(false);
    ButtonRLVerifyAll->setText(QStringLiteral("&Verify all"));
    // A box that is already unchecked sends no signal, so its handler doesn't run; its flag was
    // cleared above in any case.
    for (QCheckBox* b : {CheckBoxOPTFindOnly, CheckBoxOPTVerbose, CheckBoxOPTNoResults, CheckBoxOPTSameDir,
                         CheckBoxOPTSubDirs, CheckBoxOPTHexDump, CheckBoxOPTExComments})
        b->setChecked(false);
    // Both paths fall back to the folders selected in the directory lists, so a different path in
    // the edit fields is lost.
    EditDESTPath->setText(toQ(DirectoryListBoxDEST->directory()));
    EditSRCPath->setText(toQ(DirectoryListBoxSRC->directory()));
    EditDESTAppendDir->clear();
    OpenDialogZQ.fileName.clear();
    SaveDialogZQ.fileName.clear();
    setWindowTitle(QString::fromLatin1(kTitle));
    return true;
}

// Decides whether a run may begin and sets the Start and Reset controls to match. The needs come
// in pairs where an option can replace a list or path: with an empty replacement list, one source
// file, a source path and no destination, Start is enabled once both FHexDump and FSameDir are
// set. Call it after changing anything it reads. It also puts the caption back to Start.
bool TFormZQ::EnableStart() {
    const bool allowed = (MemoRL->lineCount() > 0 || FHexDump) && (ListBoxSRCSourceFiles->count() > 0 || FSubDirs) &&
                         !EditSRCPath->text().isEmpty() && (!EditDESTPath->text().isEmpty() || FSameDir);
    ButtonPRCSStart->setText(QStringLiteral("&Start"));
    ButtonPRCSStart->setEnabled(allowed);
    ButtonPRCSReset->setEnabled(allowed);
    MenuItemProcessStart->setEnabled(allowed);
    MenuItemProcessReset->setEnabled(allowed);
    return allowed;
}

// Hides or shows the menu titles together with their items. The Process menu has its own list,
// which leaves the divider as it is. Showing makes each listed item visible, whatever its state
// was before.
void TFormZQ::HideMenus(bool hide) {
    const bool show = !hide;
    for (QMenu* m : {MenuItemFile, MenuItemPages, MenuItemHelp}) {
        m->menuAction()->setVisible(show);
        for (QAction* a : m->actions()) a->setVisible(show);
    }
    MenuItemProcess->menuAction()->setVisible(show);
    for (QAction* a : {MenuItemProcessStart, MenuItemProcessReset, MenuItemProcessTestSetup}) a->setVisible(show);
}

// Runs as the application's hint callback, installed in FormCreate.
void TFormZQ::DisplayHint() { PanelHint->setText(App::currentHint()); }

void TFormZQ::MenuItemProcessTestSetupClick() {
    // Gathers every unmet condition instead of stopping at the first. With no rules and no files
    // but both paths set, the message lists two reasons. The paths are trimmed, so one of blanks
    // counts as missing.
    QString reasons;
    if (MemoRL->lineCount() == 0 && !FHexDump) reasons = QStringLiteral("The \"Replacement List\" is empty.");
    if (ListBoxSRCSourceFiles->count() == 0 && !FSubDirs) reasons += QStringLiteral("\nThe \"Source Files\" list is empty.");
    if (TrimText(fromQ(EditSRCPath->text())).empty()) reasons += QStringLiteral("\nThe \"Source Path\" list is missing.");
    if (TrimText(fromQ(EditDESTPath->text())).empty() && !FSameDir)
        reasons += QStringLiteral("\nThe \"Destination Path\" list is missing.");
    const QString text = reasons.isEmpty() ? QStringLiteral("Processing is ready to begin.")
                                           : QStringLiteral("Reasons processing can not begin:\n\n") + reasons;
    dialogs().messageDlg(text, MsgDlgType::Information, mbOK);
}

// --- options ----------------------------------------------------------------------

void TFormZQ::CheckBoxOPTFindOnlyClick() {
    // The handlers of this group copy the box into its flag, so the box state and the flag change
    // together.
    FFindOnly = CheckBoxOPTFindOnly->isChecked();
    EnableStart();
}

void TFormZQ::CheckBoxOPTVerboseClick() {
    FVerbose = CheckBoxOPTVerbose->isChecked();
    EnableStart();
}

void TFormZQ::CheckBoxOPTNoResultsClick() {
    FNoResults = CheckBoxOPTNoResults->isChecked();
    EnableStart();
}

// FHexDump can stand in for a replacement list, so this box alone may enable or disable Start.
void TFormZQ::CheckBoxOPTHexDumpClick() {
    FHexDump = CheckBoxOPTHexDump->isChecked();
    EnableStart();
}

// All sub-directories depends on this option, so switching it off takes the other one down too.
// Unchecking that box runs CheckBoxOPTSubDirsClick, which sets FSubDirs to false once more and
// changes nothing further.
void TFormZQ::CheckBoxOPTSameDirClick() {
    if (CheckBoxOPTSameDir->isChecked()) {
        FSameDir = true;
    } else {
        FSameDir = false;
        FSubDirs = false;
        CheckBoxOPTSubDirs->setChecked(false);
    }
    EnableStart();
}

// Accepts the check just while Same directory update is on, and otherwise takes it back. Taking it
// back re-enters this method: the inner call sees an unchecked box and takes the first branch, so
// the recursion ends after one level.
void TFormZQ::CheckBoxOPTSubDirsClick() {
    if (!CheckBoxOPTSubDirs->isChecked()) {
        FSubDirs = false;
    } else if (CheckBoxOPTSameDir->isChecked()) {
        FSubDirs = true;
    } else {
        FSubDirs = false;
        CheckBoxOPTSubDirs->setChecked(false);
    }
    EnableStart();
}

// Refuses the check while both indicator boxes are blank. The setChecked call then re-enters once;
// in that inner call the box is already off, so no further signal follows.
void TFormZQ::CheckBoxOPTExCommentsClick() {
    if (trimmedEmpty(ComboBoxOPTInTextCmnts) && trimmedEmpty(ComboBoxOPTLineCmnts)) {
        CheckBoxOPTExComments->setChecked(false);
        FExcludeComments = false;
        return;
    }
    FExcludeComments = CheckBoxOPTExComments->isChecked();
    EnableStart();
}

void TFormZQ::ComboBoxOPTInTextCmntsChange() {
    if (trimmedEmpty(ComboBoxOPTInTextCmnts) && trimmedEmpty(ComboBoxOPTLineCmnts)) {
        CheckBoxOPTExComments->setChecked(false);
        FExcludeComments = false;
    } else if (!CheckBoxOPTExComments->isChecked()) {
        // The toggled signal runs CheckBoxOPTExCommentsClick, which sets FExcludeComments, so the
        // flag isn't set here.
        CheckBoxOPTExComments->setChecked(true);
    }
}

// Clears the option once both indicators are blank. Unlike the in-text box it doesn't check the
// option for a new indicator; that is left to the user.
void TFormZQ::ComboBoxOPTLineCmntsChange() {
    if (trimmedEmpty(ComboBoxOPTInTextCmnts) && trimmedEmpty(ComboBoxOPTLineCmnts)) {
        CheckBoxOPTExComments->setChecked(false);
        FExcludeComments = false;
    }
}

// --- pages and menus --------------------------------------------------------------

void TFormZQ::TabSetZQClick() {
    if (FRunning) return;
    // The tabs were filled from the notebook's page names, so tab and page share one index.
    NotebookZQ->setPageIndex(TabSetZQ->tabIndex());
}

void TFormZQ::TabSetHLPClick() {
    if (FRunning) return;
    NotebookHLP->setPageIndex(TabSetHLP->tabIndex());
}

void TFormZQ::MenuItemFileNewClick() {
    if (FRunning) return;
    ResetSession();
}

void TFormZQ::MenuItemProcessResetClick() {
    if (FRunning) return;
    ResetSession();
}

// Goes through the button's handler, but with FRunning ruled out this comes down to ResetSession.
void TFormZQ::MenuItemFileCloseClick() {
    if (FRunning) return;
    ButtonPRCSResetClick();
}

void TFormZQ::MenuItemFileExitClick() { App::terminate(); }

// The page commands move the tab and leave it to TabSetZQClick to turn the page, so tab and page
// can't drift apart.
void TFormZQ::MenuItemPagesProcessClick() {
    if (!FRunning) TabSetZQ->setTabIndex(0);
}
void TFormZQ::MenuItemPagesSourceFilesClick() {
    if (!FRunning) TabSetZQ->setTabIndex(1);
}
void TFormZQ::MenuItemPagesDestinationClick() {
    if (!FRunning) TabSetZQ->setTabIndex(2);
}
void TFormZQ::MenuItemPagesRLClick() {
    if (!FRunning) TabSetZQ->setTabIndex(3);
}
void TFormZQ::MenuItemPagesOptionsClick() {
    if (!FRunning) TabSetZQ->setTabIndex(4);
}

// Shows the process page before starting, so the run begins with its progress in view.
void TFormZQ::MenuItemProcessStartClick() {
    if (FRunning) return;
    TabSetZQ->setTabIndex(0);
    ButtonPRCSStartClick();
}

void TFormZQ::MenuItemHelpAboutClick() {
    if (FRunning) return;
    TabSetZQ->setTabIndex(5);
    TabSetHLP->setTabIndex(0);
}

// FRunning doubles as the stop signal. It is dropped first, pending messages are let through, and
// the set-up is cleared last, so that the run gets a chance to see the signal before its lists are
// emptied. When idle, just the reset is done.
void TFormZQ::ButtonPRCSResetClick() {
    if (FRunning) {
        // The run notices at its next cancel test and unwinds.
        FRunning = false;
        App::processMessages(true);
        App::processMessages(true);
    }
    ResetSession();
}

// --- Save Stats ---------------------------------------------------------------------

void TFormZQ::MenuItemFileSaveStatsClick() {
    if (FRunning) return;
    const std::optional<std::string> chosen = dialogs().saveFileDialog(SaveDialogPRCS);
    if (!chosen) return;
    const std::string& name = *chosen;
    // Remembered as the next proposal even if the user then declines to overwrite.
    SaveDialogPRCS.fileName = name;
    struct stat st {};
    const auto host = plat::toHost(name, plat::Lookup::Exact);
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone. Any answer but Yes returns before the file is opened.
    if (host && ::lstat(host->c_str(), &st) == 0) {
        const QString question = toQ(name) + QStringLiteral(" already exists.  Overwrite?");
        if (dialogs().messageDlg(question, MsgDlgType::Warning, mbYesNo) != mrYes) return;
    }
    // Streamed: the memo may show millions of lines.
    plat::ReplacingFile out;
    int err = out.open(name);
    // An error of 0 means success, so commit is tried just after a good open. Each line gets CR
    // LF, the last one included: the lines "a" and "b" make six bytes.
    if (!err) {
        MemoPRCS->forEachLine([&out](std::string_view line) {
            out.write(line);
            out.write("\r\n");
        });
        err = out.commit(true);
    }
    // Passing both texts in one arg() call fills the places in a single pass, so a "%2" inside the
    // file name isn't taken for a place.
    if (err)
        App::showException(QStringLiteral("Cannot create file %1. %2").arg(toQ(name), QString::fromLocal8Bit(plat::replaceErrorText(err))));
}

void TFormZQ::MemoPRCSDblClick() { MenuItemFileSaveStatsClick(); }

// --- window size and closing ----------------------------------------------------------

void TFormZQ::FormResize() {
    // Sizes are recorded while idle, so a resize made during a run doesn't replace the size the
    // user chose.
    if (!FIdle) return;
    FSavedHeight = height();
    FSavedWidth = width();
}

void TFormZQ::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

// FRunning can already be false while the driver is still unwinding, so Busy() is tested as well.
// Ignoring the event keeps the window, and the buffer the driver uses, alive until then.
void TFormZQ::closeEvent(QCloseEvent* event) {
    if (FRunning || Driver.Busy()) {
        // Stop the run first; the window closes once the run has unwound.
        FCancelRequested = true;
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Does nothing unless a close was put off and the run is fully over, so it may be called at any
// point of the unwinding. The flag is cleared first, so one request leads to one close.
void TFormZQ::FinishPendingClose() {
    if (!closeAfterRun_ || FRunning || Driver.Busy()) return;
    closeAfterRun_ = false;
    // The zero timer lets the caller return to the event loop before the window closes. With this
    // as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { close(); });
}
