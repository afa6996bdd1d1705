#pragma once
// The main window: one button per tool, About, Help and Exit, and the hidden
// search-path list.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/dialogs.h"

class QListWidget;
class QPushButton;
class TGradientBack;

// The windows the tool buttons open. A tool whose window has no opener does
// nothing when its button is pressed.
enum class ToolWindow { Dup, Mods, DirHog, Clean, Statistics, Browse };
using ToolOpener = std::function<void(QWidget* owner)>;
// Puts in the opener of a tool window and returns the one it replaces.
ToolOpener SetToolOpener(ToolWindow tool, ToolOpener opener);
ToolOpener GetToolOpener(ToolWindow tool);

// Creates a window of class W owned by owner, shows it modally and frees it
// when it returns, also when an exception passes. Returns its modal result.
template <class W>
int ShowModalWindow(QWidget* owner) {
    std::unique_ptr<W> window = std::make_unique<W>(owner);
    return dialogs().showModal(*window);
}

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    // Fills lb1 and the shared search-path list, upper-cased: the folders of
    // PATH, then the Windows folder (Linux has no system folder).
    void GetSearchPath();

    void FormCreate();
    void FormShow();
    void btDuplicateClick();
    void btFileHogClick();
    void btFilesClick();
    void btDirHogsClick();
    void btCleanClick();
    void btStatisticClick();
    void btBrowseClick();
    void btReachClick();
    void btHelpClick();
    void btCloseClick();

signals:
    // The main window was closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openTool(ToolWindow tool);

    TGradientBack* GradientBack1 = nullptr;
    QPushButton* btDuplicate = nullptr;
    QPushButton* btFileHog = nullptr;
    QPushButton* btFiles = nullptr;
    QPushButton* btDirHogs = nullptr;
    QPushButton* btClean = nullptr;
    QPushButton* btStatistic = nullptr;
    QPushButton* btBrowse = nullptr;
    QPushButton* btReach = nullptr;
    QPushButton* btHelp = nullptr;
    QPushButton* btClose = nullptr;
    QListWidget* lb1 = nullptr;
    bool centred_ = false;
};

// The main window, created first at start-up.
extern TfrmMain* frmMain;
// True opens the duplicates window as the duplicate-files window, false as the
// file-hogs window; set just before that window is created.
extern bool DupMode;
