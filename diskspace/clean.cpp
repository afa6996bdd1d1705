/*
 * Fills a pick list with temporary-file patterns from the settings file, turns the selected ones
 * into extensions and scans the chosen drives for files that have them. FormShow loads and selects
 * the patterns; btScanClick refuses an empty selection, and scan then runs a CleanScanner that
 * lives only for that call and writes its hits into the grid. A flag set by the pick list carries
 * a changed selection into a running scan at its next poll. After the walk the results are shown
 * and sorted.
 */
#include "diskspace/clean.h"

#include <QLabel>
#include <QPushButton>

#include "diskspace/Main.h"
#include "diskspace/Picklist.h"
#include "diskspace/helpers.h"
#include "diskspace/temppatterns.h"
#include "diskspace/templist.h"
#include "platform/codec.h"
#include "platform/inifile.h"

namespace {

// The file-hogs list as it stands.
ScanWindowValues cleanValues() {
    return FileListValues();
}

}  // namespace

TfrmClean::TfrmClean(QWidget* owner) : TScanWindow(owner, cleanValues()) {
    setObjectName(QStringLiteral("frmClean"));
    buildControls();
}

TfrmClean::~TfrmClean() = default;

void TfrmClean::buildControls() {
    Label2 = new QLabel(QStringLiteral("Temporary file types to search and clean."), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 4);
    Label2->adjustSize();

    PickList1 = new TPickList(Panel1);
    PickList1->setObjectName(QStringLiteral("PickList1"));
    Label2->setBuddy(PickList1);
    PickList1->setToolTip(QStringLiteral("File extensions/types of temporary files"));
    PickList1->setMultiSelect(true);
    PickList1->setExtendedSelect(true);
    PickList1->setSorted(true);
    PickList1->setTabStops("16");
    PickList1->setSelectedStyle(psCheckbox);
    // Rows are at least 16 pixels high and grow with the font: a font height of 13 gives max(16,
    // 15) = 16, one of 18 gives 20.
    PickList1->setItemHeight(std::max(16, PickList1->fontMetrics().height() + 2));
    PickList1->setGeometry(8, 22, 200, 72);
    // Texts past the right edge are cut, as in a list box without a horizontal extent.
    PickList1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btEdit = makeButton(Panel1, "btEdit", "Add/Delete", "Add, delete temporary file extensions");
    btEdit->move(214, 22);

    Label1 = new QLabel(
        QStringLiteral("Hint: Use the Shift and Ctrl keys with the mouse click to select multiple file extensions."),
        Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setGeometry(214, 48, 194, 48);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    btScan = makeButton(Panel1, "btScan", "&Scan", nullptr);

    connect(btScan, &QPushButton::clicked, this, &TfrmClean::btScanClick);
    connect(btEdit, &QPushButton::clicked, this, &TfrmClean::btEditClick);
    // A scan takes the new selection from its next file on.
    connect(PickList1, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged_ = true; });

    chainTabOrder({PickList1, btEdit});
}

void TfrmClean::FormShow() {
    ReadInFromDisk();
    selectAllExtensions();

    rememberPanelHeight();
    ClearGrid();
    resetResults();
    fillDriveBoxes();
    btScan->setEnabled(true);
    btClose->setEnabled(true);
    // This has to come before btMark is moved, since btMark copies the position btAbort has at
    // that moment.
    TScanWindow::layoutButtonRow({btScan, btClose, btAbort, btDelete, btPrint, btClip, btBrowse, btSort});
    // Abort shows only during a scan and Mark only after it: they share a place.
    btMark->move(btAbort->pos());

    setWindowTitle(QStringLiteral("Find and delete temporary files"));
    btScan->setToolTip(QStringLiteral("Start scanning for temporary files"));
    btScan->setFocus();
    placeWindow();
}

void TfrmClean::ReadInFromDisk() {
    const TIniFile ini(temppatterns::kSettingsFile);
    PickList1->Clear();
    for (const std::string& item : temppatterns::ReadItems(ini)) PickList1->Add(item);
    // Marks the selection as changed whether or not refilling the list emits itemSelectionChanged.
    selectionChanged_ = true;
}

void TfrmClean::selectAllExtensions() {
    for (int i = 0; i < PickList1->Count(); ++i) PickList1->setSelected(i, true);
}

cleanscan::Selection TfrmClean::selectedExtensions() const {
    cleanscan::Selection exts;
    for (int i = 0; i < PickList1->Count(); ++i)
        if (PickList1->Selected(i)) exts.push_back(temppatterns::PatternToExt(PickList1->Items(i)));
    return exts;
}

void TfrmClean::btScanClick() {
    // Checked before ClearGrid, so a refused scan leaves the earlier rows in place. Only the start
    // is guarded: a selection emptied during a scan lets the walk go on, but matches no further
    // file.
    if (PickList1->SelCount() == 0) {
        ShowError("Select at least one file extension");
        return;
    }
    ClearGrid();
    scan();
}

void TfrmClean::scan() {
    FileCount = 0;
    const bool walked = runScan([this] {
        // Null until the scanner exists. The poll hook captures this variable by reference, so the
        // copy of the hook that the scanner holds sees the pointer once it is assigned.
        cleanscan::CleanScanner* scanning = nullptr;
        cleanscan::Hooks hooks;
        hooks.status = walkHooks().status;
        // After each pump the scan takes the selection as it then stands.
        hooks.poll = [this, &scanning] {
            pollDuringScan();
            if (!selectionChanged_ || !scanning) return;
            // Cleared before the list is read; several changes between two polls cost one rebuild.
            selectionChanged_ = false;
            scanning->setSelection(selectedExtensions());
        };
        cleanscan::CleanScanner scanner(*grid, RowsUsed, ScanAborted, hooks);
        scanning = &scanner;
        // Earlier changes are covered by the selection set next, so the first poll need not set it
        // again.
        selectionChanged_ = false;
        scanner.setSelection(selectedExtensions());
        ScanAllDrives(scanner, scanner.walkOptions());
        // Copied out here because the scanner ends with this lambda.
        FileCount = scanner.FileCount();
    });
    if (!walked) return;
    showResults(FileCount > 0, FormatThousands(FileCount) + " tempfiles found", true);
    Sortbysize1Click(sortActions[0]);
}

void TfrmClean::btEditClick() {
    ShowModalWindow<TfrmTempFiles>(this);
    // The patterns may have been edited, so the list is rebuilt; unlike FormShow, this does not
    // select them all afterwards.
    ReadInFromDisk();
}

std::vector<QWidget*> TfrmClean::scanButtons() const { return {btScan}; }

std::string TfrmClean::printTitle() const { return "Temporary files  on drive(s) " + driveText(); }

void TfrmClean::clipboardLines(const std::function<void(std::string_view line)>& add) const {
    // Row 0 is the header, so data rows end at RowCount() - 1. With FileCount 3 and 51 rows, last
    // is min(3, 50) = 3 and rows 1 to 3 are copied.
    const std::int64_t last = std::min(FileCount, grid->RowCount() - 1);
    std::string line;
    for (std::int64_t r = 1; r <= last; ++r) {
        line.clear();
        grid->gridModel().row(r).text.appendTo(line);
        add(line);
    }
}
