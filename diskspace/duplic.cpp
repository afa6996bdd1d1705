/*
 * Runs the window that lists duplicate files or large files on the checked drives. A scan button
 * checks the size bounds, clears the grid and calls scan, which copies the controls into
 * ScanOptions and lets a DupScanner fill lbList. The sorted lines then move into the grid, with a
 * copy of each row's text in lbFiles for the clipboard and the final count. dupMode_ is fixed at
 * construction and decides the columns, the buttons, the sort order and how the grid is filled.
 */
#include "diskspace/duplic.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "diskspace/Main.h"
#include "diskspace/helpers.h"
#include "platform/codec.h"
#include "platform/numfield.h"

namespace {

const char* const kBoundsError = "The second number must be larger or equal than the first number";
const char* const kListFull =
    "Due to Windows resource limitations ... cannot process any more files.\n\n"
    "Try increasing the file size limits or file match and re-scan.";

QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// The frame's values in each mode.
ScanWindowValues dupValues(bool dupMode) {
    ScanWindowValues v = FileListValues();
    if (dupMode) {
        // These follow the TAB-separated fields that composeLine writes in duplicates mode, so a
        // change of order has to be made in both places.
        v.headers = {"Filename", "Size in K", "Modified", "Time", "Access", "Folder", "Type"};
        v.markColumn = 0;
        v.columnWidths = {93, 54, 64, 70, 70, 184};
        v.columnSamples = {{}, {FileSizeSample()}, {DateSample()}, TimeSamples(), {DateSample()}};
    }
    // The sort items read the file-hogs columns; duplicates mode hides them.
    v.sortItemsShown = !dupMode;
    return v;
}

}  // namespace

// The base class is built before dupMode_ exists, so its values come straight from the global. The
// member then keeps the mode even if DupMode changes later.
TfrmDup::TfrmDup(QWidget* owner) : TScanWindow(owner, dupValues(DupMode)), dupMode_(DupMode) {
    setObjectName(QStringLiteral("frmDup"));
    buildControls();
}

TfrmDup::~TfrmDup() = default;

void TfrmDup::buildControls() {
    rbLarger = new QRadioButton(QStringLiteral("Larger or equal to"), Panel1);
    rbLarger->setObjectName(QStringLiteral("rbLarger"));
    rbLarger->setGeometry(8, 6, 140, 20);
    rbSmaller = new QRadioButton(QStringLiteral("Smaller or equal to"), Panel1);
    rbSmaller->setObjectName(QStringLiteral("rbSmaller"));
    rbSmaller->setGeometry(8, 28, 140, 20);
    rbBetween = new QRadioButton(QStringLiteral("In between"), Panel1);
    rbBetween->setObjectName(QStringLiteral("rbBetween"));
    rbBetween->setGeometry(8, 50, 140, 20);
    // Checked before the signals are connected, so rbLargerClick does not run while the controls
    // it hides are still null.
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
    // The change signal is connected further down, so the pattern set above does not reach
    // cbWildCardChange and the matching description is given here.
    lblWild = makeLabel(Panel1, "lblWild", "All files", 124, 76);
    lblWild->setFixedWidth(260);

    btScan = makeButton(Panel1, "btScan", "&Scan", nullptr);
    // Built in both modes, so code that touches btExact needs no null test; FormShow shows or
    // hides it.
    btExact = makeButton(Panel1, "btExact", "&Exact", "Search for duplicates based on file name AND size");

    connect(btScan, &QPushButton::clicked, this, &TfrmDup::btScanClick);
    connect(btExact, &QPushButton::clicked, this, &TfrmDup::btExactClick);
    // One change of choice toggles two buttons and so runs the handler twice. That is harmless
    // because it works from the checked states, not from the sender.
    for (QRadioButton* rb : {rbLarger, rbSmaller, rbBetween})
        connect(rb, &QRadioButton::toggled, this, &TfrmDup::rbLargerClick);
    connect(num1, &QLineEdit::editingFinished, this, &TfrmDup::num1Exit);
    connect(num2, &QLineEdit::editingFinished, this, &TfrmDup::num2Exit);
    connect(OvcSpinner1, &TOvcSpinner::mouseUp, this, &TfrmDup::OvcSpinner1MouseUp);
    connect(OvcSpinner2, &TOvcSpinner::mouseUp, this, &TfrmDup::OvcSpinner2MouseUp);
    connect(cbWildCard, &QComboBox::editTextChanged, this, &TfrmDup::cbWildCardChange);

    lblAnd->setBuddy(num2);

    chainTabOrder({rbLarger, rbSmaller, rbBetween, num1, num2, cbWildCard});
    // Brings the second bound into line with the initial choice, now that all the controls it
    // touches exist.
    rbLargerClick();
}

// The order of the buttons in their row.
void TfrmDup::layoutButtonRow() {
    std::vector<QPushButton*> row{btScan};
    if (dupMode_) row.push_back(btExact);
    row.insert(row.end(), {btClose, btAbort, btDelete, btPrint, btClip, btBrowse, btSort});
    // Has to come before btMark is moved, which copies the place btAbort gets here.
    TScanWindow::layoutButtonRow(row);
    // Abort shows only during a scan and Mark only after it: they share a place.
    btMark->move(btAbort->pos());
}

void TfrmDup::FormShow() {
    rememberPanelHeight();
    ClearGrid();
    num1->setAsInteger(250);
    num2->setAsInteger(250);
    resetResults();
    lbFiles.clear();
    lbList.clear();
    fillDriveBoxes();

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

    btScan->setFocus();
    placeWindow();

    RefillWildcardBox(cbWildCard, QStringLiteral("*.*"));
    // Values set in code do not raise editingFinished, so the labels are refreshed by hand. The
    // initial 250 gives "KB (256000 bytes)".
    lblKB1->setText(toQ(KiloToMega(num1->AsInteger())));
    lblKB1->adjustSize();
    lblKB2->setText(toQ(KiloToMega(num2->AsInteger())));
    lblKB2->adjustSize();
}

// The second bound counts only while rbLargerClick has left it shown, so an old value in the
// hidden field cannot block a scan. Equal bounds pass: 250 and 250 accept files of exactly 256000
// bytes.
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

// With Exact, lines match on name and on size as displayed, ignoring the case of a to z. From 1 K
// up the size is cut to whole K, so 2048 and 3000 bytes both read 2 K and count as equal.
void TfrmDup::btExactClick() {
    if (!boundsOk()) return;
    ClearGrid();
    scan(true);
}

void TfrmDup::rbLargerClick() {
    // The first field is read by the condition it bounds; the second by "and".
    for (QRadioButton* rb : {rbLarger, rbSmaller, rbBetween})
        if (rb->isChecked()) num1->setAccessibleName(rb->text());
    for (QWidget* w : std::initializer_list<QWidget*>{num2, OvcSpinner2, lblKB2, lblAnd}) w->hide();
    if (rbBetween->isChecked())
        for (QWidget* w : std::initializer_list<QWidget*>{num2, OvcSpinner2, lblKB2, lblAnd}) w->show();
}

void TfrmDup::num1Exit() {
    lblKB1->setText(toQ(KiloToMega(num1->AsInteger())));
    // The label was sized for an empty caption, so it must grow to fit its new text.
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
    lblWild->setText(toQ(WildcardDescription(pattern)));
}

std::vector<QWidget*> TfrmDup::scanButtons() const { return {btScan, btExact}; }

std::vector<QWidget*> TfrmDup::filterControls() const {
    return {num1, num2, OvcSpinner1, OvcSpinner2, cbWildCard, rbLarger, rbSmaller, rbBetween};
}

std::string TfrmDup::printTitle() const {
    // The labels hold the converted text without the field's own number, so 250 reads "KB (256000
    // bytes)" in the title.
    const std::string kb1 = fromQ(lblKB1->text());
    std::string size;
    if (rbSmaller->isChecked()) size = "smaller or equal to" + std::string(" ") + kb1;
    else if (rbBetween->isChecked()) size = "in between " + kb1 + " and " + fromQ(lblKB2->text());
    else size = "larger or equal to " + kb1;
    return (dupMode_ ? "Duplicates " : "File Hogs ") + size + " matching " + fromQ(cbWildCard->currentText()) +
           " on drive(s) " + driveText();
}

void TfrmDup::clipboardLines(const std::function<void(std::string_view line)>& add) const {
    // The lines as the scan put them into the grid: a later sort changes nothing here.
    std::string whole;
    for (const plat::RowText& line : lbFiles) {
        // appendTo adds to what is there, so the buffer is emptied for each line. The view handed
        // to add holds only until the next round.
        whole.clear();
        line.appendTo(whole);
        add(whole);
    }
}

std::string TfrmDup::browseMask() const { return fromQ(cbWildCard->currentText()); }

void TfrmDup::scan(bool Exact) {
    lbFiles.clear();
    lbList.clear();
    dupscan::ScanOptions options;
    options.dupMode = dupMode_;
    options.rule = rbBetween->isChecked() ? dupscan::SizeRule::Between
                   : rbSmaller->isChecked() ? dupscan::SizeRule::Smaller
                                            : dupscan::SizeRule::Larger;
    options.lowerK = static_cast<std::int32_t>(num1->AsInteger());
    // Filled in for every rule, but SizePasses reads it only for Between.
    options.upperK = static_cast<std::int32_t>(num2->AsInteger());
    options.pattern = fromQ(cbWildCard->currentText());

    const bool walked = runScan([&] {
        const scanwalk::Hooks frame = walkHooks();
        dupscan::WalkHooks hooks;
        hooks.status = frame.status;
        hooks.poll = frame.poll;
        hooks.cantOpenDrive = frame.cantOpenDrive;
        hooks.listFull = [] { ShowWarning(kListFull); };
        // The scanner holds ScanAborted by reference: setting it stops the walk, and the scanner
        // sets it itself when the list is full.
        dupscan::DupScanner scanner(options, ScanAborted, lbList, hooks);
        scanner.ScanAllDrives(checkedDrives());
        addPassedOver(scanner.foldersPassedOver());
        // Only a request to close skips the rest. After an abort or a full list, the lines
        // gathered so far are still sorted and shown.
        if (closeRequested()) return;
        // Duplicates are sorted by text, which starts with the name, so equal names become
        // neighbours; addDups compares each line only with the one before it. File hogs are sorted
        // by ascending size, and reSort reverses them to put the largest first.
        lbList.sort(!dupMode_);
        dupscan::GridTarget target{*grid, lbFiles, RowsUsed};
        // Keeps whole runs of equal keys: a name found once is dropped, a name found three times
        // gives three rows.
        if (dupMode_) dupscan::addDups(lbList, Exact, target);
        else dupscan::reSort(lbList, target);
        // Every line now lives in the grid and in lbFiles.
        lbList.clear();
    });
    if (!walked) return;
    // Counts rows, not groups, so three files sharing one name are reported as 3 duplicates.
    showResults(!lbFiles.empty(),
                FormatThousands(static_cast<std::int64_t>(lbFiles.size())) +
                    (dupMode_ ? " duplicates found" : " file hogs found"),
                !dupMode_);
}

void OpenDupWindow(QWidget* owner) { ShowModalWindow<TfrmDup>(owner); }
