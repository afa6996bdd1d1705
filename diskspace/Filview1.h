#pragma once
// The file viewer window: one file as text or hex, search, go to line,
// selection and copy, tab and font settings, printing, another file by the
// Open dialog or by a drop, and the strings window.
#include <QDialog>
#include <string>

#include "platform/dialogs.h"
#include "platform/fileviewer.h"
#include "platform/printer.h"

class QAction;
class QMenu;
class QMenuBar;
class QMimeData;
class QPushButton;
class QRadioButton;
class THeader;

class TfrmView : public QDialog {
    Q_OBJECT
public:
    explicit TfrmView(QWidget* owner = nullptr, plat::FileViewTuning tuning = {});
    ~TfrmView() override;

    // The file to show, set by the opener before the window is shown; taken
    // against the current folder when the window is first shown.
    std::string FileToView;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormResize();
    void Open1Click();
    void Print1Click();
    void PrintSetup1Click();
    void Exit1Click();
    void btCloseClick();
    void Copy1Click();
    void SelectAll1Click();
    void File1Click();
    void Clipboard1Click();
    void Search1Click();
    void Find1Click();
    void FindNext1Click();
    void GotoLine1Click();
    // The item's check mark has flipped when these run (choosing the item flips it).
    void HexMode1Click();
    void TabExpansion1Click();
    void rbAsciiClick();
    void rbHexClick();
    void TabSize1Click();
    void Font1Click();
    void Viewer1ShowStatus();
    void btStringsClick();
    // Files dropped on the window: the first local one is opened.
    void AppMessage(const QMimeData* data);

    TOvcFileViewer* viewer() const { return Viewer1; }
    // Long work of the viewer or of the window is going on.
    bool working() const { return Viewer1->busy(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void reject() override;

private:
    void buildMenus();
    void opened(const std::string& caption);
    bool hasLines() const;
    // A shortcut acts like opening its menu and choosing the item.
    void shortcutItem(void (TfrmView::*menuHandler)(), QAction* item, void (TfrmView::*itemHandler)());
    void searchOnce(bool backward, bool matchCase, bool global);

    TOvcFileViewer* Viewer1 = nullptr;
    THeader* Header1 = nullptr;
    QWidget* Panel1 = nullptr;
    QRadioButton* rbAscii = nullptr;
    QRadioButton* rbHex = nullptr;
    QPushButton* btFont = nullptr;
    QPushButton* btPrint = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* btStrings = nullptr;
    QPushButton* btClose = nullptr;

    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* PrintSetup1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Clipboard1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QMenu* Search1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* FindNext1 = nullptr;
    QAction* GotoLine1 = nullptr;
    QMenu* Options1 = nullptr;
    QAction* HexMode1 = nullptr;
    QAction* TabExpansion1 = nullptr;
    QAction* TabSize1 = nullptr;
    QAction* Font1 = nullptr;

    TFontDialog FontDialog1;
    TPrintDialog PrintDialog1;
    TPrinterSetupDialog PrinterSetupDialog1;

    std::string shownPath_;  // FileToView taken against the current folder when first shown
    bool shown_ = false;
    bool closeRequested_ = false;
};

// Creates the viewer window owned by owner, shows fileToView in it modally
// and frees it when it closes.
void ShowFileViewer(QWidget* owner, const std::string& fileToView);
