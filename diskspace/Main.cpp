/*
 * Runs the main window, whose tool buttons open the other windows through a table of replaceable
 * openers. A click goes to its handler, which calls openTool, which looks up the opener for that
 * tool and calls it with this window as owner. The duplicates and file-hogs buttons share one tool
 * and differ only in DupMode, set before the opener runs. Construction also fills the search-path
 * list and installs the folder browser for the scanning windows; each showing by the program sets
 * up hints and help. Closing the window emits closed.
 */
#include "diskspace/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <array>

#include "diskspace/About.h"
#include "diskspace/Dirhog.h"
#include "diskspace/Filemod.h"
#include "diskspace/QzGrdBck.h"
#include "diskspace/browse.h"
#include "diskspace/clean.h"
#include "diskspace/duplic.h"
#include "diskspace/helpers.h"
#include "diskspace/searchpath.h"
#include "diskspace/stats.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/winpath.h"

TfrmMain* frmMain = nullptr;
bool DupMode = false;

namespace {
// Browse has to stay the last enumerator, since the table size comes from it: its value 5 gives
// six slots, 0 to 5. A tool added after it would index past the end of the array.
constexpr std::size_t kToolCount = static_cast<std::size_t>(ToolWindow::Browse) + 1;

constexpr std::size_t slot(ToolWindow tool) { return static_cast<std::size_t>(tool); }

// What each tool button opens. A tool window joins the main window by its line
// here once it is built; a tool without one does nothing.
std::array<ToolOpener, kToolCount> defaultOpeners() {
    // The entries start as empty functions, so a tool not assigned below stays empty and openTool
    // skips it.
    std::array<ToolOpener, kToolCount> t;
    // ShowModalWindow returns the modal result, but ToolOpener returns void, so the result is
    // dropped here.
    t[slot(ToolWindow::Dup)] = ShowModalWindow<TfrmDup>;
    t[slot(ToolWindow::DirHog)] = ShowModalWindow<TfrmDirHog>;
    t[slot(ToolWindow::Mods)] = ShowModalWindow<TfrmMods>;
    t[slot(ToolWindow::Clean)] = ShowModalWindow<TfrmClean>;
    t[slot(ToolWindow::Browse)] = OpenBrowseTool;
    t[slot(ToolWindow::Statistics)] = OpenStatisticsWindow;
    return t;
}

std::array<ToolOpener, kToolCount>& toolOpeners() {
    // The table is built on the first call and then lasts for the run. An opener can therefore be
    // replaced before the main window exists, and the replacement is not overwritten when the
    // window is created.
    static std::array<ToolOpener, kToolCount> table = defaultOpeners();
    return table;
}

const char* const kHelpFileName = "tarnwick.hlp";

// The help file beside the program; by its bare name when the program's
// folder lies on no drive.
std::string helpFilePath() {
    const std::string folder = App::exeFolderWin();
    return folder.empty() ? std::string(kHelpFileName) : JoinPath(folder, kHelpFileName);
}
}  // namespace

ToolOpener SetToolOpener(ToolWindow tool, ToolOpener opener) {
    ToolOpener& entry = toolOpeners()[slot(tool)];
    // The old opener is moved out before the new one goes in, so the caller gets it back whole and
    // can restore it with a second call. The reference must be to the table's own entry; a copy
    // would leave the table unchanged.
    ToolOpener old = std::move(entry);
    entry = std::move(opener);
    return old;
}

ToolOpener GetToolOpener(ToolWindow tool) { return toolOpeners()[slot(tool)]; }

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tarnwick '95 Version 2.4 from Quorvel Corporation"));

    // Created before the panels and buttons, so it lies beneath them: Qt stacks later siblings on
    // top.
    GradientBack1 = new TGradientBack(this);
    GradientBack1->setObjectName(QStringLiteral("GradientBack1"));
    GradientBack1->SetIsAllBlue(true);

    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // single border: no resizing
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(8);

    struct ToolRow {
        // The address of the member pointer, through which the loop stores the button it creates.
        // The members are null until then.
        QPushButton** button;
        const char* name;
        const char* caption;
        const char* label;
        QStyle::StandardPixmap glyph;
        void (TfrmMain::*handler)();
    };
    const ToolRow rows[] = {
        {&btDuplicate, "btDuplicate", "&Duplicate files", "Locate and view duplicate files",
         QStyle::SP_FileDialogContentsView, &TfrmMain::btDuplicateClick},
        {&btFileHog, "btFileHog", "&File hogs", "Locate and view file hogs (large files)", QStyle::SP_FileIcon,
         &TfrmMain::btFileHogClick},
        {&btFiles, "btFiles", "Files &accessed", "Files accessed within a range of dates",
         QStyle::SP_FileDialogDetailedView, &TfrmMain::btFilesClick},
        {&btDirHogs, "btDirHogs", "Folder &hogs", "Displays large folders", QStyle::SP_DirIcon,
         &TfrmMain::btDirHogsClick},
        {&btClean, "btClean", "&Quick clean", "Cleans up temporary files", QStyle::SP_TrashIcon,
         &TfrmMain::btCleanClick},
        {&btStatistic, "btStatistic", "&Statistics", "File/disk statistics", QStyle::SP_DriveHDIcon,
         &TfrmMain::btStatisticClick},
        {&btBrowse, "btBrowse", "&Browse", "Browse through files and folders", QStyle::SP_DirOpenIcon,
         &TfrmMain::btBrowseClick},
    };
    // The panels go into the layout in the order of the table, so moving a row moves its button on
    // the screen and in the default tab order.
    for (const ToolRow& row : rows) {
        auto* panel = new QFrame(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(2);
        // Without its own background the panel would let the gradient beneath show through.
        panel->setAutoFillBackground(true);
        auto* h = new QHBoxLayout(panel);
        h->setContentsMargins(6, 5, 6, 5);
        h->setSpacing(12);
        auto* button = new QPushButton(style()->standardIcon(row.glyph), QString::fromUtf8(row.caption), panel);
        button->setObjectName(QString::fromLatin1(row.name));
        button->setFixedWidth(185);
        button->setMinimumHeight(32);
        button->setIconSize(QSize(24, 24));
        connect(button, &QPushButton::clicked, this, row.handler);
        *row.button = button;
        auto* label = new QLabel(QString::fromUtf8(row.label), panel);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->setMinimumWidth(300);
        h->addWidget(button);
        h->addWidget(label, 1);
        outer->addWidget(panel);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    btReach = new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("Ab&out"), this);
    btReach->setObjectName(QStringLiteral("btReach"));
    connect(btReach, &QPushButton::clicked, this, &TfrmMain::btReachClick);
    btHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("H&elp"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    connect(btHelp, &QPushButton::clicked, this, &TfrmMain::btHelpClick);
    btClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("E&xit"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setToolTip(QStringLiteral("Quit and close "));
    connect(btClose, &QPushButton::clicked, this, &TfrmMain::btCloseClick);
    for (QPushButton* b : {btReach, btHelp, btClose}) {
        b->setMinimumWidth(100);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    outer->addSpacing(4);
    outer->addLayout(buttons);

    // The list is never shown; it holds the search path as items. It must exist before FormCreate
    // runs, because GetSearchPath writes to it.
    lb1 = new QListWidget(this);
    lb1->setObjectName(QStringLiteral("lb1"));
    lb1->hide();

    FormCreate();
}

void TfrmMain::FormCreate() {
    GetSearchPath();
    // The scanning windows' Browse opens the folder browser.
    SetBrowseOpener(OpenBrowseWindow);
}

void TfrmMain::GetSearchPath() {
    std::vector<std::string> lines = BuildSearchPathList(plat::pathVariableWin(), {}, plat::windowsFolder());
    lb1->clear();
    for (const std::string& line : lines) lb1->addItem(toQ(line));
    // The lines are moved away here, so this has to follow the loop that copies them into lb1.
    // Both lists then hold the same entries in the same order.
    SetSearchPathList(std::move(lines));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A restore by the window system also sends a show event; it needs neither centring nor the
    // setup in FormShow.
    if (event->spontaneous()) return;
    // Centred only at the first showing, so that a window hidden and shown again stays where the
    // user moved it.
    if (!centred_) {
        centred_ = true;
        centerOnScreen(*this);
    }
    FormShow();
}

void TfrmMain::FormShow() {
    App::setShowHint(true);
    App::setHintColor(QColor(0, 255, 255));  // aqua
    App::setHintPause(1000);
    App::setHelpFile(helpFilePath());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The base class handles the event first, and the signal depends on its outcome: an event left
    // unaccepted keeps the window open and must not announce that it closed.
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

void TfrmMain::openTool(ToolWindow tool) {
    // A copy, so an opener that replaces itself while its window is open stays alive.
    const ToolOpener opener = GetToolOpener(tool);
    // An empty std::function throws when called, so a tool without an opener is passed over here.
    if (opener) opener(this);
}

void TfrmMain::btDuplicateClick() {
    // The flag must be set before openTool, because the default opener creates the window inside
    // that call. Setting it afterwards would open the window in the mode of the previous click.
    DupMode = true;
    openTool(ToolWindow::Dup);
}

void TfrmMain::btFileHogClick() {
    DupMode = false;
    openTool(ToolWindow::Dup);
}

void TfrmMain::btFilesClick() { openTool(ToolWindow::Mods); }
void TfrmMain::btDirHogsClick() { openTool(ToolWindow::DirHog); }
void TfrmMain::btCleanClick() { openTool(ToolWindow::Clean); }
void TfrmMain::btStatisticClick() { openTool(ToolWindow::Statistics); }
void TfrmMain::btBrowseClick() { openTool(ToolWindow::Browse); }

// About does not go through the opener table, so SetToolOpener has no effect on it.
void TfrmMain::btReachClick() { ShowModalWindow<TfrmAbout>(this); }

void TfrmMain::btHelpClick() {
    // Set again just before the call, so that the help opened is this program's file even if the
    // setting has changed since FormShow.
    App::setHelpFile(helpFilePath());
    App::helpContext(1);
}

// Goes through closeEvent like the title bar's close button, so closed is emitted on this way out
// too.
void TfrmMain::btCloseClick() { close(); }
