// The main window as the host of a run: the Start button hands over to the run
// driver, and the run shows its questions, message boxes, labels, progress
// bars, memo lines and hints through the window's controls.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>

#include "multireplace/ZQDialog.h"
#include "multireplace/ZQMain.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/memo.h"
#include "platform/tabset.h"

namespace {
// The window's size while a run goes on without questions.
constexpr int kRunWidth = 583;
constexpr int kRunHeight = 95;
}  // namespace

void TFormZQ::initRunHost() {
    Run.SetHost(this);
    FormZQConfirmDlg = new TFormZQConfirmDlg(this);
    FormZQConfirmDlg->setObjectName(QStringLiteral("FormZQConfirmDlg"));
}

void TFormZQ::ButtonPRCSStartClick() { Driver.ButtonPRCSStartClick(); }

// --- what the passes show ----------------------------------------------------------

void TFormZQ::processMessages() { App::processMessages(true); }

TConfirmAnswer TFormZQ::confirm(const std::string& question) {
    return AskConfirmation(*FormZQConfirmDlg, question, *MemoPRCS);
}

int TFormZQ::messageBox(const std::string& text, MsgDlgType type, int buttons) {
    return dialogs().messageDlg(toQ(text), type, buttons);
}

void TFormZQ::clearMemo() { MemoPRCS->clear(); }

void TFormZQ::addMemoLine(const std::string& line) { MemoPRCS->addLineBytes(line); }

void TFormZQ::addMemoLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // One insertion for the whole list: a long results list fills the memo at once.
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += QLatin1Char('\n');
        text += toQ(lines[i]);
    }
    MemoPRCS->addLine(text);
}

void TFormZQ::setHint(const std::string& text) { PanelHint->setText(toQ(text)); }

void TFormZQ::setLabel(TProcessLabel label, const std::string& caption) {
    QLabel* l = nullptr;
    switch (label) {
        case TProcessLabel::FileName: l = LabelPRCSfn; break;
        case TProcessLabel::NumLines: l = LabelPRCSNumLines; break;
        case TProcessLabel::TotNum: l = LabelPRCSTotNum; break;
        case TProcessLabel::NumFiles: l = LabelPRCSNumFiles; break;
        case TProcessLabel::Tot: l = LabelPRCSTot; break;
        case TProcessLabel::Lines: l = LabelPRCSLines; break;
    }
    if (l) l->setText(toQ(caption));
}

namespace {
QProgressBar* barOf(TFormZQ& w, TProgressBar bar) {
    return bar == TProgressBar::File ? w.ProgBarPRCSFile : w.ProgBarPRCSTotal;
}
}  // namespace

void TFormZQ::showProgress(TProgressBar bar, bool visible) { barOf(*this, bar)->setVisible(visible); }

void TFormZQ::setProgressMax(TProgressBar bar, int max) {
    // A range of 0..0 would make the bar an endless busy indicator.
    barOf(*this, bar)->setRange(0, max > 0 ? max : 1);
}

void TFormZQ::setProgress(TProgressBar bar, int position) { barOf(*this, bar)->setValue(position); }

// --- what the driver reads and changes -------------------------------------------------

ZQSetup TFormZQ::runSetup() {
    ZQSetup s;
    s.sourcePath = fromQ(EditSRCPath->text());
    s.sourceFiles.reserve(static_cast<std::size_t>(ListBoxSRCSourceFiles->count()));
    for (int i = 0; i < ListBoxSRCSourceFiles->count(); ++i)
        s.sourceFiles.push_back(fromQ(ListBoxSRCSourceFiles->item(i)->text()));
    s.destPath = fromQ(EditDESTPath->text());
    s.replacementList = MemoRL->linesBytes();
    s.findOnly = CheckBoxOPTFindOnly->isChecked();
    s.verbose = CheckBoxOPTVerbose->isChecked();
    s.noResults = CheckBoxOPTNoResults->isChecked();
    s.sameDir = CheckBoxOPTSameDir->isChecked();
    s.subDirs = CheckBoxOPTSubDirs->isChecked();
    s.subDirsMask = fromQ(EditSRC->text());
    s.hexDump = CheckBoxOPTHexDump->isChecked();
    s.inTextCmntDelim = fromQ(ComboBoxOPTInTextCmnts->currentText());
    s.endOfLineCmntDelim = fromQ(ComboBoxOPTLineCmnts->currentText());
    s.excludeComments = CheckBoxOPTExComments->isChecked();
    return s;
}

std::string TFormZQ::configFileName() { return OpenDialogZQ.fileName; }

std::vector<std::string> TFormZQ::buildConfigText() {
    BuildConfigText();
    return FConfigText;
}

std::string TFormZQ::startCaption() { return fromQ(ButtonPRCSStart->text()); }

void TFormZQ::setStartCaption(const std::string& caption) { ButtonPRCSStart->setText(toQ(caption)); }

void TFormZQ::showDestinationPage() {
    // The tab set's own handler stays inert while a run is set up.
    TabSetZQ->setTabIndex(2);
    NotebookZQ->setPageIndex(2);
}

void TFormZQ::setResetEnabled(bool enabled) { ButtonPRCSReset->setEnabled(enabled); }

void TFormZQ::hideMenus(bool hide) { HideMenus(hide); }

void TFormZQ::setTabSetVisible(bool visible) {
    if (!visible) {
        TabSetZQ->hide();
        return;
    }
    // The hint line stays the window's bottom line, below the tab set.
    PanelHint->hide();
    TabSetZQ->show();
    PanelHint->show();
}

namespace {
void setOnTop(QWidget& w, bool onTop) {
    if (w.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    const bool visible = w.isVisible();
    w.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) w.show();  // changing the flag hides the window
}
}  // namespace

void TFormZQ::shrinkForRun() {
    setUpdatesEnabled(false);
    FSavedWindowState = windowState();
    setWindowState(Qt::WindowNoState);
    FSavedHeight = height();
    FSavedWidth = width();
    // Smaller than the pages would have it: only the top of the Process page shows.
    setMinimumSize(1, 1);
    resize(kRunWidth, kRunHeight);
    setOnTop(*this, true);
    setUpdatesEnabled(true);
}

void TFormZQ::restoreAfterRun() {
    setUpdatesEnabled(false);
    setMinimumSize(0, 0);  // the pages' own minimum again
    resize(FSavedWidth, FSavedHeight);
    if (windowState() != FSavedWindowState) setWindowState(FSavedWindowState);
    setOnTop(*this, false);
    setUpdatesEnabled(true);
}

void TFormZQ::showReplacementListStart() { MemoRL->caretToStart(); }

void TFormZQ::runEnded() { FinishPendingClose(); }
