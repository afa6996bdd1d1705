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
#include <QLayout>
#include <QWindow>
#include <algorithm>

#include "multireplace/ZQDialog.h"
#include "multireplace/ZQMain.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/linememo.h"
#include "platform/memo.h"
#include "platform/tabset.h"

namespace {
// The window's client size while a run goes on without questions.
constexpr int kRunWidth = 583;
constexpr int kRunHeight = 95;
}  // namespace

void TFormZQ::initRunHost() {
    Run.SetHost(this);
    FormZQConfirmDlg = new TFormZQConfirmDlg(this);
}

void TFormZQ::ButtonPRCSStartClick() { Driver.ButtonPRCSStartClick(); }

// --- what the passes show ----------------------------------------------------------

namespace {
QProgressBar* barOf(TFormZQ& w, TProgressBar bar) {
    return bar == TProgressBar::File ? w.ProgBarPRCSFile : w.ProgBarPRCSTotal;
}

QLabel* labelOf(TFormZQ& w, TProcessLabel label) {
    switch (label) {
        case TProcessLabel::FileName: return w.LabelPRCSfn;
        case TProcessLabel::NumLines: return w.LabelPRCSNumLines;
        case TProcessLabel::TotNum: return w.LabelPRCSTotNum;
        case TProcessLabel::NumFiles: return w.LabelPRCSNumFiles;
        case TProcessLabel::Tot: return w.LabelPRCSTot;
        case TProcessLabel::Lines: return w.LabelPRCSLines;
    }
    return nullptr;
}
}  // namespace

void TFormZQ::flushRunDisplay() {
    if (!pending_.any) return;
    PendingDisplay p = std::move(pending_);
    pending_ = PendingDisplay();
    for (int i = 0; i < 6; ++i)
        if (p.labels[i])
            if (QLabel* l = labelOf(*this, static_cast<TProcessLabel>(i))) l->setText(toQ(*p.labels[i]));
    for (int i = 0; i < 2; ++i) {
        QProgressBar* bar = barOf(*this, static_cast<TProgressBar>(i));
        // A range of 0..0 would make the bar an endless busy indicator.
        if (p.barMax[i]) bar->setRange(0, *p.barMax[i] > 0 ? *p.barMax[i] : 1);
        if (p.barPos[i]) bar->setValue(*p.barPos[i]);
    }
}

void TFormZQ::processMessages() {
    flushRunDisplay();
    App::processMessages(true);
}

TConfirmAnswer TFormZQ::confirm(const std::string& question) {
    flushRunDisplay();
    return AskConfirmation(*FormZQConfirmDlg, question, *MemoPRCS);
}

int TFormZQ::messageBox(const std::string& text, MsgDlgType type, int buttons) {
    flushRunDisplay();
    return dialogs().messageDlg(toQ(text), type, buttons);
}

void TFormZQ::clearMemo() { MemoPRCS->clear(); }

void TFormZQ::addMemoLine(const std::string& line) { MemoPRCS->addLineBytes(line); }

void TFormZQ::addMemoLines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) MemoPRCS->addLineBytes(l);
}

// The memo shows the results list where it lies: millions of lines at once,
// and never twice in memory.
void TFormZQ::addMemoResults(const plat::LineStore& results) { MemoPRCS->showLines(results); }

void TFormZQ::setHint(const std::string& text) { PanelHint->setText(toQ(text)); }

void TFormZQ::setLabel(TProcessLabel label, const std::string& caption) {
    pending_.labels[static_cast<int>(label)] = caption;
    pending_.any = true;
}

void TFormZQ::showProgress(TProgressBar bar, bool visible) { barOf(*this, bar)->setVisible(visible); }

void TFormZQ::setProgressMax(TProgressBar bar, int max) {
    pending_.barMax[static_cast<int>(bar)] = max;
    pending_.any = true;
}

void TFormZQ::setProgress(TProgressBar bar, int position) {
    pending_.barPos[static_cast<int>(bar)] = position;
    pending_.any = true;
}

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
    // Told to the window as it stands. Setting the flag the usual way hides
    // the window and makes a new one, which the toolkit then no longer takes
    // as the active window: focus, the process memo's caret and what
    // assistive technology follows were lost after every run.
    const Qt::WindowFlags flags = w.windowFlags() ^ Qt::WindowStaysOnTopHint;
    w.overrideWindowFlags(flags);
    if (QWindow* handle = w.windowHandle()) handle->setFlags(flags);
}
}  // namespace

QSize TFormZQ::runWindowSize() {
    // What lies around the pages (menu bar, hint line) as laid out now; the
    // tab set is already hidden for the run.
    for (QLayout* l : {layout(), centralWidget()->layout()})
        if (l) l->activate();
    const QSize around = size() - NotebookZQ->size();
    QMargins m;
    if (const QLayout* l = PanelPRCS->parentWidget()->layout()) m = l->contentsMargins();
    // The top panel whole: at a large system font the window is as much
    // larger as the panel needs.
    const int width = around.width() + m.left() + m.right() + PanelPRCS->minimumSizeHint().width();
    const int height = around.height() + m.top() + m.bottom() + PanelPRCS->sizeHint().height();
    return {std::max(kRunWidth, width), std::max(kRunHeight, height)};
}

void TFormZQ::shrinkForRun() {
    setUpdatesEnabled(false);
    FSavedWindowState = windowState();
    setWindowState(Qt::WindowNoState);
    FSavedHeight = height();
    FSavedWidth = width();
    // Smaller than the pages would have it: only the top of the Process page shows.
    setMinimumSize(1, 1);
    shrunkForRun_ = true;
    resize(runWindowSize());
    setOnTop(*this, true);
    setUpdatesEnabled(true);
}

void TFormZQ::restoreAfterRun() {
    setUpdatesEnabled(false);
    if (shrunkForRun_) setMinimumSize(0, 0);  // the pages' own minimum again
    shrunkForRun_ = false;
    resize(FSavedWidth, FSavedHeight);
    if (windowState() != FSavedWindowState) setWindowState(FSavedWindowState);
    setOnTop(*this, false);
    setUpdatesEnabled(true);
}

void TFormZQ::showReplacementListStart() { MemoRL->caretToStart(); }

void TFormZQ::runEnded() {
    flushRunDisplay();
    FinishPendingClose();
}
