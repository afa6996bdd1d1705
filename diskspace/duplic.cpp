#include "diskspace/duplic.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

#include "diskspace/Main.h"
#include "diskspace/helpers.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/numfield.h"
#include "platform/winpath.h"

namespace {

const char* const kDupHeaders[] = {"Filename", "Size in K", "Modified", "Time", "Access", "Folder", "Type"};
const char* const kHogHeaders[] = {"Size in K", "Modified", "Time", "Access", "FileName", "Type"};

const char* const kAborted = "LIST INCOMPLETE ... ABORTED BY USER";
const char* const kBoundsError = "The second number must be larger or equal than the first number";
const char* const kListFull =
    "Due to Windows resource limitations ... cannot process any more files.\n\n"
    "Try increasing the file size limits or file match and re-scan.";

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 98;
constexpr int kPanelHeight = 130;

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    b->setAutoDefault(false);
    b->setGeometry(3, kButtonTop, kButtonWidth, kButtonHeight);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// Puts the window's controls back however the scan ends.
class ScanFrame {
public:
    explicit ScanFrame(std::function<void()> end) : end_(std::move(end)) {}
    ~ScanFrame() { end_(); }
    ScanFrame(const ScanFrame&) = delete;
    ScanFrame& operator=(const ScanFrame&) = delete;

private:
    std::function<void()> end_;
};

}  // namespace

TfrmDup::TfrmDup(QWidget* owner) : QDialog(owner), dupMode_(DupMode) {
    setObjectName(QStringLiteral("frmDup"));
    buildControls();
}

TfrmDup::~TfrmDup() = default;

void TfrmDup::buildControls() {
    resize(800, 520);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanelHeight);
    layout->addWidget(Panel1);

    rbLarger = new QRadioButton(QStringLiteral("Larger or equal to"), Panel1);
    rbLarger->setObjectName(QStringLiteral("rbLarger"));
    rbLarger->setGeometry(8, 6, 140, 20);
    rbSmaller = new QRadioButton(QStringLiteral("Smaller or equal to"), Panel1);
    rbSmaller->setObjectName(QStringLiteral("rbSmaller"));
    rbSmaller->setGeometry(8, 28, 140, 20);
    rbBetween = new QRadioButton(QStringLiteral("In between"), Panel1);
    rbBetween->setObjectName(QStringLiteral("rbBetween"));
    rbBetween->setGeometry(8, 50, 140, 20);
    rbLarger->setChecked(true);

    num1 = new TOvcNumericField(Panel1);
    num1->setObjectName(QStringLiteral("num1"));
    num1->setRange(0, 10000);
    num1->setAsInteger(250);
    num1->setGeometry(152, 6, 70, 22);
    OvcSpinner1 = new TOvcSpinner(Panel1);
    OvcSpinner1->setObjectName(QStringLiteral("OvcSpinner1"));
    OvcSpinner1->setAssociate(num1);
    OvcSpinner1->setGeometry(222, 6, 16, 22);
    lblKB1 = makeLabel(Panel1, "lblKB1", "", 244, 9);
    lblAnd = makeLabel(Panel1, "lblAnd", "and", 152, 31);
    num2 = new TOvcNumericField(Panel1);
    num2->setObjectName(QStringLiteral("num2"));
    num2->setRange(0, 10000);
    num2->setAsInteger(250);
    num2->setGeometry(152, 48, 70, 22);
    OvcSpinner2 = new TOvcSpinner(Panel1);
    OvcSpinner2->setObjectName(QStringLiteral("OvcSpinner2"));
    OvcSpinner2->setAssociate(num2);
    OvcSpinner2->setGeometry(222, 48, 16, 22);
    lblKB2 = makeLabel(Panel1, "lblKB2", "", 244, 51);

    cbWildCard = new QComboBox(Panel1);
    cbWildCard->setObjectName(QStringLiteral("cbWildCard"));
    cbWildCard->setEditable(true);
    cbWildCard->setInsertPolicy(QComboBox::NoInsert);
    cbWildCard->setToolTip(QStringLiteral("Wildcard pattern for matching file types"));
    cbWildCard->setGeometry(8, 72, 110, 22);
    cbWildCard->setEditText(QStringLiteral("*.*"));
    lblWild = makeLabel(Panel1, "lblWild", "All files", 124, 76);
    lblWild->setFixedWidth(260);

    pnlDrives = new QFrame(Panel1);
    pnlDrives->setObjectName(QStringLiteral("pnlDrives"));
    static_cast<QFrame*>(pnlDrives)->setFrameShape(QFrame::StyledPanel);
    constexpr int kBoxCols = 9;
    for (int i = 0; i < 25; ++i) {
        cb[i] = new QCheckBox(pnlDrives);
        cb[i]->setObjectName(QStringLiteral("cb%1").arg(i + 1));
        cb[i]->setGeometry(4 + (i % kBoxCols) * 42, 4 + (i / kBoxCols) * 20, 40, 18);
        connect(cb[i], &QCheckBox::toggled, this, &TfrmDup::cb1Click);
    }
    pnlDrives->resize(4 + kBoxCols * 42, 4 + 3 * 20 + 4);
    pnlDrives->move(width() - pnlDrives->width() - 8, 6);
    cbDrive = new QComboBox(Panel1);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->hide();

    btScan = makeButton(Panel1, "btScan", "&Scan", nullptr);
    btExact = makeButton(Panel1, "btExact", "&Exact", "Search for duplicates based on file name AND size");
    btClose = makeButton(Panel1, "btClose", "Close", "Close window");
    btAbort = makeButton(Panel1, "btAbort", "&Abort", "Abort scan");
    btMark = makeButton(Panel1, "btMark", "&Mark", "Mark file for deletion (double click on grid also works)");
    btDelete = makeButton(Panel1, "btDelete", "Delete", "Delete marked files");
    btDelete->setEnabled(false);
    btPrint = makeButton(Panel1, "btPrint", "&Print", "Print list of files");
    btClip = makeButton(Panel1, "btClip", "C&lipboard", "Copy list of files to clipboard");
    btBrowse = makeButton(Panel1, "btBrowse", "&Browse", "Browse this file and folder");
    btSort = makeButton(Panel1, "btSort", "S&ort", "Sort columns");

    grid = new TStringGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setToolTip(QStringLiteral("Double click to mark for deletion"));
    layout->addWidget(grid, 1);

    pnlSel = new QLabel(this);
    pnlSel->setObjectName(QStringLiteral("pnlSel"));
    pnlSel->setFrameShape(QFrame::Panel);
    pnlSel->setFrameShadow(QFrame::Sunken);
    pnlSel->setMinimumHeight(22);
    layout->addWidget(pnlSel);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto addItem = [this](const char* name, const char* caption, bool checkable) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    Sortbysize1 = addItem("Sortbysize1", "Sort by &Size", true);
    Sortbysize1->setChecked(true);
    Sortbydate1 = addItem("Sortbydate1", "Sort by &Date", true);
    Sortbyaccessdate1 = addItem("Sortbyaccessdate1", "Sort by &Access date", true);
    Sortbyname1 = addItem("Sortbyname1", "Sort by &Name", true);
    Sortbytype1 = addItem("Sortbytype1", "Sort by &Type", true);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Shrink1 = addItem("Shrink1", "Shrink top panel", false);
    Grow1 = addItem("Grow1", "Restore top panel", false);
    Grow1->setEnabled(false);
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Markall1 = addItem("Markall1", "Mark all", false);
    Unmarkall1 = addItem("Unmarkall1", "Unmark all", false);

    connect(btScan, &QPushButton::clicked, this, &TfrmDup::btScanClick);
    connect(btExact, &QPushButton::clicked, this, &TfrmDup::btExactClick);
    connect(btAbort, &QPushButton::clicked, this, &TfrmDup::btAbortClick);
    connect(btClose, &QPushButton::clicked, this, &TfrmDup::reject);
    for (QRadioButton* rb : {rbLarger, rbSmaller, rbBetween})
        connect(rb, &QRadioButton::toggled, this, &TfrmDup::rbLargerClick);
    connect(num1, &QLineEdit::editingFinished, this, &TfrmDup::num1Exit);
    connect(num2, &QLineEdit::editingFinished, this, &TfrmDup::num2Exit);
    connect(OvcSpinner1, &TOvcSpinner::mouseUp, this, &TfrmDup::OvcSpinner1MouseUp);
    connect(OvcSpinner2, &TOvcSpinner::mouseUp, this, &TfrmDup::OvcSpinner2MouseUp);
    connect(cbWildCard, &QComboBox::editTextChanged, this, &TfrmDup::cbWildCardChange);
    connect(cbDrive, &QComboBox::activated, this, &TfrmDup::cbDriveChange);

    rbLargerClick();
}

void TfrmDup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// The window, its controls and the order of the buttons in their row.
void TfrmDup::layoutButtonRow() {
    const int top = btAbort->y();
    std::vector<QPushButton*> row{btScan};
    if (dupMode_) row.push_back(btExact);
    row.insert(row.end(), {btClose, btAbort, btDelete, btPrint, btClip, btBrowse, btSort});
    int left = 3;
    for (QPushButton* b : row) {
        b->move(left, top);
        left += b->width() + 3;
    }
    // Abort shows only during a scan and Mark only after it: they share a place.
    btMark->move(btAbort->x(), top);
}

void TfrmDup::FormShow() {
    savedPanelHeight_ = Panel1->height();
    ClearGrid();
    num1->setAsInteger(250);
    num2->setAsInteger(250);
    for (QPushButton* b : {btPrint, btClip, btBrowse, btSort, btAbort, btMark, btDelete}) b->hide();
    lbFiles.clear();
    lbList.clear();
    ScanAborted = false;
    pnlSel->clear();
    MarkedCount = 0;
    MarkedBytes = 0;

    const DriveComboItems drives = CurrentDriveItems();
    {
        const QSignalBlocker block(cbDrive);
        cbDrive->clear();
        for (const std::string& item : drives.items) cbDrive->addItem(toQ(item));
        cbDrive->setCurrentIndex(drives.selected);
    }
    FillDriveBoxes(this, drives.items, drives.selected);

    btScan->setEnabled(true);
    btClose->setEnabled(true);
    layoutButtonRow();

    if (dupMode_) {
        setWindowTitle(QStringLiteral("Find and delete duplicate files"));
        btScan->setToolTip(QStringLiteral("Duplicates on file name only"));
        btExact->show();
    } else {
        setWindowTitle(QStringLiteral("Find and delete file hogs"));
        btScan->setToolTip(QStringLiteral("Start scanning for file hogs"));
        btExact->hide();
    }
    for (QAction* a : {Sortbysize1, Sortbydate1, Sortbyaccessdate1, Sortbyname1, Sortbytype1, N1})
        a->setVisible(!dupMode_);

    btScan->setFocus();
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }

    QStringList patterns;
    FillWildcardList(patterns);
    {
        const QSignalBlocker block(cbWildCard);
        const QString text = cbWildCard->currentText();
        cbWildCard->clear();
        cbWildCard->addItems(patterns);
        cbWildCard->setEditText(text.isEmpty() ? QStringLiteral("*.*") : text);
    }
    lblKB1->setText(toQ(KiloToMega(num1->AsInteger())));
    lblKB1->adjustSize();
    lblKB2->setText(toQ(KiloToMega(num2->AsInteger())));
    lblKB2->adjustSize();
}

void TfrmDup::ClearGrid() {
    const int cols = dupMode_ ? 7 : 6;
    std::string header;
    for (int c = 0; c < cols; ++c) {
        if (c) header += '\t';
        header += (dupMode_ ? kDupHeaders[c] : kHogHeaders[c]);
    }
    grid->BeginUpdate();
    grid->setColCount(cols);
    // Two rows: the header and one empty row, with no text and no mark.
    grid->setRowCount(2);
    grid->setRowLine(0, plat::SharedText(header));
    grid->setRowLine(1, plat::SharedText());
    grid->EndUpdate();
    MarkedCount = 0;
    MarkedBytes = 0;
    lbDeleted.clear();
    btDelete->setEnabled(false);
    RowsUsed = 0;
    for (QAction* a : {Sortbydate1, Sortbyaccessdate1, Sortbyname1, Sortbytype1}) a->setChecked(false);
    Sortbysize1->setChecked(true);
    grid->setFocus();
}

bool TfrmDup::boundsOk() {
    if (!num2->isHidden() && num2->AsInteger() < num1->AsInteger()) {
        ShowError(kBoundsError);
        return false;
    }
    return true;
}

void TfrmDup::btScanClick() {
    if (!boundsOk()) return;
    ClearGrid();
    scan(false);
}

void TfrmDup::btExactClick() {
    if (!boundsOk()) return;
    ClearGrid();
    scan(true);
}

void TfrmDup::btAbortClick() {
    ScanAborted = true;
    btAbort->hide();
    ShowWarning(kAborted);
}

void TfrmDup::cb1Click() {
    bool any = false;
    for (QCheckBox* box : cb) any = any || box->isChecked();
    btScan->setEnabled(any);
    btExact->setEnabled(btScan->isEnabled());
}

void TfrmDup::rbLargerClick() {
    for (QWidget* w : std::initializer_list<QWidget*>{num2, OvcSpinner2, lblKB2, lblAnd}) w->hide();
    if (rbBetween->isChecked())
        for (QWidget* w : std::initializer_list<QWidget*>{num2, OvcSpinner2, lblKB2, lblAnd}) w->show();
}

void TfrmDup::num1Exit() {
    lblKB1->setText(toQ(KiloToMega(num1->AsInteger())));
    lblKB1->adjustSize();
}

void TfrmDup::OvcSpinner1MouseUp() { num1Exit(); }

void TfrmDup::num2Exit() {
    lblKB2->setText(toQ(KiloToMega(num2->AsInteger())));
    lblKB2->adjustSize();
}

void TfrmDup::OvcSpinner2MouseUp() { num2Exit(); }

void TfrmDup::cbWildCardChange() {
    const std::string pattern = fromQ(cbWildCard->currentText());
    if (pattern == "*.*") lblWild->setText(QStringLiteral("All files"));
    else lblWild->setText(toQ(GetFileTypeName(pattern.empty() ? std::string() : pattern.substr(1))));
}

void TfrmDup::cbDriveChange() {
    const QString item = cbDrive->currentText();
    if (item.isEmpty()) return;
    SetCurrentDir(fromQ(item.left(1)) + ":\\");
}

std::vector<std::string> TfrmDup::checkedDrives() const {
    std::vector<std::string> captions;
    for (QCheckBox* box : cb)
        if (!box->isHidden() && box->isChecked()) captions.push_back(fromQ(box->text()));
    return captions;
}

void TfrmDup::setScanControlsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{btScan, btExact, btClose, pnlDrives, num1, num2, OvcSpinner1,
                                                      OvcSpinner2, cbWildCard, rbLarger, rbSmaller, rbBetween})
        w->setEnabled(on);
}

void TfrmDup::scan(bool Exact) {
    lbFiles.clear();
    lbList.clear();
    dupscan::ScanOptions options;
    options.dupMode = dupMode_;
    options.rule = rbBetween->isChecked() ? dupscan::SizeRule::Between
                   : rbSmaller->isChecked() ? dupscan::SizeRule::Smaller
                                            : dupscan::SizeRule::Larger;
    options.lowerK = static_cast<std::int32_t>(num1->AsInteger());
    options.upperK = static_cast<std::int32_t>(num2->AsInteger());
    options.pattern = fromQ(cbWildCard->currentText());
    ScanAborted = false;

    btAbort->show();
    for (QPushButton* b : {btMark, btDelete, btPrint, btClip, btBrowse, btSort}) b->hide();
    setScanControlsEnabled(false);
    scanning_ = true;
    bool walked = false;
    {
        BusyCursor hourglass(grid);
        ScanFrame frame([this] {
            scanning_ = false;
            btAbort->hide();
            setScanControlsEnabled(true);
        });
        dupscan::WalkHooks hooks;
        hooks.status = [this](const std::string& folder) { pnlSel->setText(toQ(folder)); };
        hooks.poll = [this] {
            if (pollHook_) pollHook_();
            App::processMessages();
        };
        hooks.cantOpenDrive = [](const std::string& caption) {
            dialogs().messageDlg(QStringLiteral("Can't open drive ") + toQ(caption), MsgDlgType::Error, mbOK);
        };
        hooks.listFull = [] { ShowWarning(kListFull); };
        try {
            dupscan::DupScanner scanner(options, ScanAborted, lbList, hooks);
            scanner.ScanAllDrives(checkedDrives());
            walked = true;
            if (!closeRequested_) {
                lbList.sort(!dupMode_);
                dupscan::GridTarget target{*grid, lbFiles, RowsUsed};
                if (dupMode_) dupscan::addDups(lbList, Exact, target);
                else dupscan::reSort(lbList, target);
                // Every line now lives in the grid and in lbFiles.
                lbList.clear();
                if (RowsUsed > 1) grid->setRowCount(RowsUsed + 1);
            }
        } catch (const std::exception& ex) {
            App::showException(toQ(ex.what()));
        }
    }
    if (closeRequested_) {
        done(mrCancel);
        return;
    }
    if (!walked) return;
    if (!lbFiles.empty()) {
        btMark->show();
        btDelete->show();
    }
    if (lbFiles.empty()) {
        dialogs().messageDlg(QStringLiteral("No files found."), MsgDlgType::Information, mbOK);
    } else {
        for (QPushButton* b : {btPrint, btClip, btBrowse}) b->show();
        pnlSel->setText(toQ(FormatThousands(static_cast<std::int64_t>(lbFiles.size()))) +
                        (dupMode_ ? QStringLiteral(" duplicates found") : QStringLiteral(" file hogs found")));
        if (!dupMode_) btSort->show();
    }
}

void TfrmDup::closeEvent(QCloseEvent* event) {
    if (scanning_) {
        // The scan stops first; the window closes once it has unwound.
        closeRequested_ = true;
        ScanAborted = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmDup::reject() {
    // Close (the cancel button, also Esc) is disabled during a scan: Esc then
    // does nothing, as the button would not. The close box goes through closeEvent.
    if (scanning_) return;
    done(mrCancel);
}

void OpenDupWindow(QWidget* owner) { ShowModalWindow<TfrmDup>(owner); }
