/*
 * Builds the modeless statistics window in code, runs a collection over one drive and writes the
 * results into nine notebook pages. Pages 0 and 1 stand apart from the collection: they read the
 * drive's space and the saved deletion totals whenever they come up. The other pages are filled by
 * scan, which clears the collector, walks the drive and then calls the fillers; these find their
 * labels and gauges by object name, so the names given in buildControls and those used by the
 * fillers have to agree. The walk runs on the window's own thread and lets messages through from
 * its poll hook. Cancel, Escape and closing the window therefore just set FAborted while FScanning
 * is true, and the guard object in btOKClick brings the window back to idle.
 */
#include "diskspace/stats.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "diskspace/deletion.h"
#include "diskspace/gridreport.h"
#include "diskspace/gridsort.h"
#include "diskspace/helpers.h"
#include "diskspace/scanwalk.h"
#include "diskspace/whichdrv.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/diskinfo.h"
#include "platform/filecontrols.h"
#include "platform/gauge.h"
#include "platform/grid.h"
#include "platform/inifile.h"
#include "platform/localefmt.h"
#include "platform/printer.h"
#include "platform/tabset.h"

// Nothing here assigns it; OpenStatisticsWindow does nothing while it is null.
TfrmStatistics* frmStatistics = nullptr;

namespace {

constexpr int kClientWidth = 632;
constexpr int kClientHeight = 431;
constexpr int kTabHeight = 24;
// Works out to 26. The page, the panel laid over it and the button row are all placed from this
// value, so a change to the tab height moves them together.
constexpr int kPageTop = kTabHeight + 2;
constexpr int kPageHeight = 332;
constexpr int kRowHeight = 18;

const char* const kNotYet = "Statistics haven't been collected yet!";
// Replaces the text of pnlNotYet once a collection begins.
const char* const kCollecting = "Collecting statistics ... standby.  Press CANCEL to stop.";

// Captions of rows 1 to 9 of the Sizes page. histogramRows reads them by position, so entry 0
// belongs to row 1, and the order has to follow FSizeCount and FSizeBytes.
const char* const kSizeRows[] = {"0 - 16 K",   "16K - 32K", "32K - 128K", "128K - 1Mb", "1Mb - 2Mb",
                                 "2Mb - 4Mb", "4Mb - 8Mb", "8Mb - 16Mb", "Over 16Mb"};
// Captions of rows 0 to 9, shared by the three age pages. Row 0, "Not recorded", is an ordinary
// row: it has gauges of its own and counts in the sums that doFileAges takes percentages of.
const char* const kAgeRows[] = {"Not recorded", "<= 7 days",   "8 - 30 days", "31 - 60 days", "61-120 days",
                                "121-365 days", "1 - 2 years", "2 - 3 years", "3 - 4 years",  "Over 4 years"};
const char* const kHeads[] = {"% of total # files", "# Files", "% of total size", "File Sizes"};

// Each paragraph of the explanation is one line with no breaks of its own:
// the box wraps it at whatever width it has.
const char* const kMemo[] = {
    "This page is an illustration of the amount of disk space wasted due to 'cluster overhang.'  This is the "
    "smallest amount of space a "
    "file will actually use.   The arrow points to your actual cluster size, the other numbers are hypothetical.",
    "",
    "Due to the design of both Windows 95 and DOS the hard disk is divided into clusters.  Files are stored in "
    "clusters. A file of one "
    "byte will take an entire cluster and a file that's one byte larger than a cluster will take two clusters.  The "
    "larger the partition, the "
    "more overhang or waste is involved.",
    "",
    "Solutions are to either repartition your hard disk or use disk compression.",
};

QString q(const std::string& s) { return toQ(s); }
QString thousands(std::int64_t v) { return toQ(FormatThousands(v)); }

// The whole percentage part of base; base above 0.
int percentOf(std::int64_t part, std::int64_t base) {
    // The product is formed in 128 bits because a byte count times 100 can pass the 64-bit limit,
    // from about 92 quadrillion bytes on. The division cuts off the fraction, so 1 of 3 gives 33,
    // and three such rows add up to 99. A base of 0 would divide by zero, so callers test it
    // first. The result goes above 100 when part is larger than base.
    return static_cast<int>(static_cast<__int128>(part) * 100 / base);
}

// Without a name the label has no object name, and label() can't find it later; callers that build
// row names set the name on the returned pointer instead. The parent owns the label.
QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int w, const char* name = nullptr,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, kRowHeight);
    l->setAlignment(align);
    // Plain text keeps Qt from reading a caption or a drive name that looks like markup as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

TGauge* makeGauge(QWidget* parent, const QString& name, int x, int y, int w) {
    auto* g = new TGauge(parent);
    g->setObjectName(name);
    // Two pixels lower than a row. Callers pass y + 1, which centres the 16-pixel bar on the
    // 18-pixel label beside it.
    g->setGeometry(x, y, w, kRowHeight - 2);
    g->setForeColor(QColor(0x6f, 0xa8, 0xdc));
    g->setBackColor(Qt::white);
    g->setTextColor(Qt::black);
    return g;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, const char* hint, int x, int y,
                        int w) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter would press
    // whichever has the focus. With this off, Enter goes to the one button made the default, btOK.
    b->setAutoDefault(false);
    b->setGeometry(x, y, w, 25);
    return b;
}

QFont boldOf(const QWidget* w) {
    // Works on a copy of the widget's font, so nothing changes until the caller hands the result
    // to setFont.
    QFont f = w->font();
    f.setBold(true);
    return f;
}

// Column layout of the histogram pages.
constexpr int kColCaption = 10, kColCountGauge = 120, kColCount = 250, kColByteGauge = 370, kColBytes = 490;
// The widths fit the column starts above: the first gauge ends at 120 + 120 = 240, before the
// counts at 250; the counts end at 350, before 370; the second gauge ends at 490, where the byte
// column starts, and that ends at 620 of the window's 632 pixels.
constexpr int kGaugeWidth = 120, kCountWidth = 100, kBytesWidth = 130;

// The heads and rows of a histogram page; rows named stem + row number.
void histogramRows(QWidget* page, const char* const* captions, int first, int last, const QString& countLabel,
                   const QString& byteLabel, const QString& countGauge, const QString& byteGauge) {
    makeLabel(page, QString::fromLatin1(kHeads[0]), kColCountGauge, 6, kGaugeWidth, nullptr, Qt::AlignCenter);
    makeLabel(page, QString::fromLatin1(kHeads[1]), kColCount, 6, kCountWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter);
    makeLabel(page, QString::fromLatin1(kHeads[2]), kColByteGauge, 6, kGaugeWidth, nullptr, Qt::AlignCenter);
    makeLabel(page, QString::fromLatin1(kHeads[3]), kColBytes, 6, kBytesWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter);
    for (int i = first; i <= last; ++i) {
        // Rows are placed by their distance from first, so the top row is at 30 whether numbering
        // starts at 0 or at 1. The object names carry i itself, and the fillers must count over
        // the same range. captions needs last - first + 1 entries.
        const int y = 30 + (i - first) * 22;
        const QString n = QString::number(i);
        QLabel* caption =
            makeLabel(page, QString::fromUtf8(captions[i - first]), kColCaption, y, kColCountGauge - kColCaption - 4);
        makeGauge(page, countGauge + n, kColCountGauge, y + 1, kGaugeWidth);
        QLabel* count =
            makeLabel(page, QStringLiteral("0"), kColCount, y, kCountWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter);
        count->setObjectName(countLabel + n);
        caption->setBuddy(count);  // a reader hears the row's count with its caption
        makeGauge(page, byteGauge + n, kColByteGauge, y + 1, kGaugeWidth);
        makeLabel(page, QStringLiteral("0"), kColBytes, y, kBytesWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter)
            ->setObjectName(byteLabel + n);
    }
}

// The height asked for is cut to what is left of the page. The second note of an age page starts
// at 30 + 220 + 48 = 298 and asks for 36, but gets 332 - 2 - 298 = 32. A y below the page's bottom
// edge would make the height negative.
QLabel* makeNote(QWidget* page, const char* text, int y, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), page);
    // Within the page (inside the notebook's frame), whose bottom the last note reaches.
    l->setGeometry(kColCaption, y, kClientWidth - 2 * kColCaption, std::min(h, kPageHeight - 2 - y));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPixmap arrowPixmap() {
    QPixmap pm(18, 14);
    // A new pixmap has undefined contents, so it is cleared before the arrow is painted on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    // Seven corners of a right-pointing arrow: a shaft from y 4 to y 10 and a head with its tip at
    // (17, 7), which fits the 18 by 14 pixmap.
    const QPointF pts[] = {{0, 4}, {9, 4}, {9, 0}, {17, 7}, {9, 14}, {9, 10}, {0, 10}};
    p.drawPolygon(pts, 7);
    return pm;
}

}  // namespace

TfrmStatistics::TfrmStatistics(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmStatistics"));
    setWindowTitle(QStringLiteral("File Statistics Not Yet Collected"));
    setModal(false);
    // Has to come before FormCreate, which uses the notebook, the tabs and the panel made here.
    buildControls();
    setFixedSize(kClientWidth, kClientHeight);
    FormCreate();
}

TfrmStatistics::~TfrmStatistics() = default;

// Pages are numbered in the order of the addPage calls, and other code relies on those numbers:
// OvcNotebook1PageChanged treats 0 and 1 as pages that need no collection, and btPrintClick takes
// 2 for the Types grid. A page inserted in between means changing both. p points to the page being
// built and is reused for the next one.
void TfrmStatistics::buildControls() {
    // --- the notebook and its tabs ---
    tabs = new TTabSet(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setGeometry(1, 2, kClientWidth - 2, kTabHeight);
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    // One row of tabs 70 pixels wide (with padding and border); the active
    // tab's text red.
    tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { width: 62px; padding: 3px 3px; border: 1px solid #9a9a9a; border-bottom: none;"
        " border-top-left-radius: 3px; border-top-right-radius: 3px; background: #e2e2e2; margin-top: 2px; }"
        "QTabBar::tab:selected { color: red; background: #f6f6f6; margin-top: 0px; }"));
    OvcNotebook1 = new TNotebook(this);
    OvcNotebook1->setObjectName(QStringLiteral("OvcNotebook1"));
    OvcNotebook1->setGeometry(0, kPageTop, kClientWidth, kPageHeight);
    OvcNotebook1->setFrameShape(QFrame::StyledPanel);

    // --- page 0: Disk space ---
    QWidget* p = OvcNotebook1->addPage(QStringLiteral("Disk space"));
    lblDriveName = makeLabel(p, QStringLiteral("Drive C:"), 16, 14, 600, "lblDriveName");
    lblDriveName->setFont(boldOf(lblDriveName));
    auto* Label24 = makeLabel(p, QStringLiteral("&Drive:"), 16, 48, 50, "Label24");
    Label24->setTextFormat(Qt::AutoText);
    cbDrive = new TDriveComboBox(p);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->setToolTip(QStringLiteral("The drive selected for statistics"));
    cbDrive->setGeometry(70, 44, 300, 25);
    // With the buddy set, the mnemonic in "&Drive:" moves the focus to the combo box.
    Label24->setBuddy(cbDrive);
    auto* Panel1 = new QLabel(p);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(16, 133, 14, 14);
    Panel1->setStyleSheet(QStringLiteral("background: #ff00ff; border: 1px solid black;"));
    auto* Panel2 = new QLabel(p);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(16, 163, 14, 14);
    Panel2->setStyleSheet(QStringLiteral("background: #0000ff; border: 1px solid black;"));
    QLabel* lblTotalC = makeLabel(p, QStringLiteral("Total Capacity"), 36, 100, 210, "lblTotalC");
    lblTotal = makeLabel(p, QString(), 250, 100, 170, "lblTotal", Qt::AlignRight | Qt::AlignVCenter);
    makeLabel(p, QStringLiteral("bytes"), 430, 100, 180, "Label25");
    lblFreeC = makeLabel(p, QStringLiteral("Free Space on Drive:"), 36, 130, 210, "lblFreeC");
    lblFree = makeLabel(p, QString(), 250, 130, 170, "lblFree", Qt::AlignRight | Qt::AlignVCenter);
    lblPct = makeLabel(p, QString(), 430, 130, 180, "lblPct");
    Label26 = makeLabel(p, QStringLiteral("Used Space on Drive:"), 36, 160, 210, "Label26");
    lblUsed = makeLabel(p, QString(), 250, 160, 170, "lblUsed", Qt::AlignRight | Qt::AlignVCenter);
    lblPct2 = makeLabel(p, QString(), 430, 160, 180, "lblPct2");
    // A reader hears each figure with its caption.
    lblTotalC->setBuddy(lblTotal);
    lblFreeC->setBuddy(lblFree);
    Label26->setBuddy(lblUsed);
    Gauge1 = new TGauge(p);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(16, 210, 596, 34);
    // Blue for the used part and magenta for the rest, the same colours as Panel2 beside the used
    // figure and Panel1 beside the free figure, which serve as the gauge's legend. Changing one
    // colour means changing its partner.
    Gauge1->setForeColor(QColor(0, 0, 255));
    Gauge1->setBackColor(QColor(255, 0, 255));
    Gauge1->setTextColor(Qt::white);

    // --- page 1: Deleted ---
    p = OvcNotebook1->addPage(QStringLiteral("Deleted"));
    auto* Label46 = makeLabel(p, QStringLiteral("Files processed by Tarnwick 95"), 16, 14, 400, "Label46");
    Label46->setFont(boldOf(Label46));
    // Makes a read-only field on the Deleted page. p is captured by value, so the fields get this
    // page as parent whatever p points to afterwards.
    const auto edit = [p](const char* name, int x, int y, int w) {
        auto* e = new QLineEdit(p);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setGeometry(x, y, w, 24);
        return e;
    };
    QLabel* lblFileDel = makeLabel(p, QStringLiteral("Deleted files"), 16, 57, 200, "lblFileDel");
    edNdelete = edit("edNdelete", 230, 54, 160);
    edSzDelete = edit("edSzDelete", 400, 54, 210);
    QLabel* lblFileWaste = makeLabel(p, QStringLiteral("Files sent to the recycle bin"), 16, 93, 210, "lblFileWaste");
    edNWaste = edit("edNWaste", 230, 90, 160);
    edSzWaste = edit("edSzWaste", 400, 90, 210);
    // Each row's label names both its fields, the number and the bytes.
    lblFileDel->setBuddy(edNdelete);
    // A label can have one buddy, and that is the count field; the bytes field takes the same
    // words as its accessible name.
    edSzDelete->setAccessibleName(lblFileDel->text());
    lblFileWaste->setBuddy(edNWaste);
    edSzWaste->setAccessibleName(lblFileWaste->text());
    lblSince1 = makeLabel(p, QString(), 16, 132, 400, "lblSince1");
    Button1 = makeButton(p, "Button1", "Reset these numbers", nullptr, 16, 175, 170);

    // --- page 2: Types ---
    p = OvcNotebook1->addPage(QStringLiteral("Types"));
    makeNote(p,
             "Files are grouped by file extension (three letters after the '.' in the file name).  This is a listing "
             "of all files with common file extensions.",
             6, 34)
        ->setObjectName(QStringLiteral("Label22"));
    gridTypes = new TStringGrid(p);
    gridTypes->setObjectName(QStringLiteral("gridTypes"));
    gridTypes->setAccessibleName(QStringLiteral("Types"));  // named by its page
    gridTypes->setColCount(6);
    gridTypes->setRowCount(2);
    for (int c = 0; c < 6; ++c) gridTypes->setColWidths(c, 80);
    // The type's description is the long one: shown whole where room allows.
    gridTypes->setColWidths(1, 152);
    // The bytes of one type: as wide as the files of 16 TiB take.
    gridTypes->setColWidths(4, std::max(80, gridTypes->ColWidthFor(toQ(FormatThousands(kWidestFileBytes)))));
    gridTypes->setGeometry(10, 42, kClientWidth - 20, 244);
    // Makes a right click on the grid send customContextMenuRequested, which is connected to
    // PopupMenu1 further down.
    gridTypes->setContextMenuPolicy(Qt::CustomContextMenu);
    btSort = makeButton(p, "btSort", "&Sort", "Sort columns ", 10, 294, 80);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char* name, const char* caption) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        // The handler alone sets the check marks (a choice that sorts nothing changes none).
        connect(a, &QAction::triggered, this, [this, a] {
            // A checkable action has already flipped its mark when triggered arrives, so this
            // flips it back before the handler decides. setChecked sends toggled and not
            // triggered, so the lambda isn't entered again.
            a->setChecked(!a->isChecked());
            SortbyExtensionClick(a);
        });
        return a;
    };
    SortbyExtension = item("SortbyExtension", "Sort by &Extension");
    SortbyType = item("SortbyType", "Sort by &Type");
    SortbyNumFiles = item("SortbyNumFiles", "Sort by &Number of files");
    SortbySize = item("SortbySize", "Sort by &Size");
    SortbyExtension->setChecked(true);

    // --- page 3: Sizes ---
    p = OvcNotebook1->addPage(QStringLiteral("Sizes"));
    histogramRows(p, kSizeRows, 1, 9, QStringLiteral("lblSizeN"), QStringLiteral("lblSize"), QStringLiteral("gaFsN"),
                  QStringLiteral("gaFsS"));
    // Starts empty at y 30 + 198 + 14 = 242, below the nine rows. btOKClick writes the text,
    // because it depends on the cluster size of the drive chosen.
    lblCluster = makeNote(p, "", 30 + 9 * 22 + 14, 72);
    lblCluster->setObjectName(QStringLiteral("lblCluster"));

    // --- page 4: Overhang ---
    p = OvcNotebook1->addPage(QStringLiteral("Overhang"));
    auto* Label47 = makeLabel(p, QStringLiteral("Cluster overhang"), 10, 4, 300, "Label47");
    Label47->setFont(boldOf(Label47));
    makeLabel(p, QStringLiteral("Partion size"), 34, 26, 140, "Label69");
    makeLabel(p, QStringLiteral("Cluster size"), 180, 26, 80, "Label70");
    makeLabel(p, QStringLiteral("Percent wasted"), 270, 26, 150, "Label71", Qt::AlignCenter);
    makeLabel(p, QStringLiteral("Wasted space"), 430, 26, 130, "Label72", Qt::AlignRight | Qt::AlignVCenter);
    const char* const partitions[] = {"255 Mb ", "256 Mb - 511 Mb", "512 Mb - 1023 Mb", "1 Gig - 2047 Mb",
                                      "2 Gig - 4095 Mb"};
    const char* const clusters[] = {"4K", "8K", "16K", "32K", "64K"};
    for (int i = 0; i < 5; ++i) {
        const int y = 46 + i * 21;
        const QString n = QString::number(i + 1);
        QLabel* partition = makeLabel(p, QString::fromLatin1(partitions[i]), 34, y, 140);
        // drawClusterArrow looks these labels up by name and puts the arrow beside one of them.
        // The row number is the position in statscan::kClusterSizes plus 1, so both lists have to
        // keep the same order.
        makeLabel(p, QString::fromLatin1(clusters[i]), 180, y, 80)->setObjectName(QStringLiteral("lblCSize") + n);
        makeGauge(p, QStringLiteral("gaOver") + n, 270, y + 1, 150);
        QLabel* wasted = makeLabel(p, QStringLiteral("0"), 430, y, 130, nullptr, Qt::AlignRight | Qt::AlignVCenter);
        wasted->setObjectName(QStringLiteral("lblOver") + n);
        partition->setBuddy(wasted);
    }
    imArrow = new QLabel(p);
    imArrow->setObjectName(QStringLiteral("imArrow"));
    imArrow->setPixmap(arrowPixmap());
    // The y here is just a start; drawClusterArrow moves the arrow to the matching row and shows
    // it.
    imArrow->setGeometry(10, 46, 20, kRowHeight);
    imArrow->hide();
    pnlOverhang = new QWidget(p);
    pnlOverhang->setObjectName(QStringLiteral("pnlOverhang"));
    pnlOverhang->setGeometry(10, 154, kClientWidth - 20, 44);
    lblNumFiles = makeLabel(pnlOverhang, QString(), 24, 2, 290, "lblNumFiles");
    QLabel* Label90 = makeLabel(pnlOverhang, QStringLiteral("Total file sizes:"), 320, 2, 120, "Label90");
    lblSize = makeLabel(pnlOverhang, QString(), 440, 2, 160, "lblSize");
    Label90->setBuddy(lblSize);
    lblLbl = makeLabel(pnlOverhang, QStringLiteral("Actual space used:"), 24, 22, 400, "lblLbl");
    pnlOverhang->hide();
    Memo1 = new QPlainTextEdit(p);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Label47->setBuddy(Memo1);  // the page's heading names its note
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont memoFont = Memo1->font();
    // One point smaller than the default, but at least 7: a 9-point font becomes 8, and 7 stays 7.
    // A font whose size is set in pixels reports -1 as its point size and also ends up at 7.
    memoFont.setPointSize(std::max(7, memoFont.pointSize() - 1));
    Memo1->setFont(memoFont);
    Memo1->setGeometry(10, 202, kClientWidth - 20, 124);
    QStringList memo;
    for (const char* line : kMemo) memo << QString::fromUtf8(line);
    Memo1->setPlainText(memo.join(QLatin1Char('\n')));

    // --- pages 5 to 7: ages ---
    struct AgePage {
        const char* tab;
        const char* countLabel;
        const char* byteLabel;
        const char* countGauge;
        const char* byteGauge;
        const char* note1;
        // Null where the page has a single note.
        const char* note2;
    };
    // The four name stems of each page are repeated in the table in doFileAges. The two tables
    // have to match, since a name that isn't found gives a null pointer there.
    const AgePage ages[] = {
        {"Accessed", "lblAgeN", "lblAgeS", "gaFaN", "gaFaS",
         "Note: prior versions of Windows and DOS did not store the file access date.",
         "Files never recorded as being accessed are probably old files that were converted to Windows 95."},
        {"Created", "lblCr", "lblCrS", "gaFcN", "gaFcS",
         "Note: prior versions of Windows and DOS did not store the file creation date independent of the last file "
         "modification or file write date.",
         "Files never recorded as being created are probably old files that were converted to Windows 95."},
        {"Modified", "lblWr", "lblFw", "gaFwN", "gaFwS",
         "Note: prior versions of Windows and DOS treated the file creation date synonomously  with the last file "
         "modification date.  Therefore all files have a file modification date.",
         nullptr},
    };
    for (const AgePage& a : ages) {
        p = OvcNotebook1->addPage(QString::fromLatin1(a.tab));
        histogramRows(p, kAgeRows, 0, 9, QString::fromLatin1(a.countLabel), QString::fromLatin1(a.byteLabel),
                      QString::fromLatin1(a.countGauge), QString::fromLatin1(a.byteGauge));
        makeNote(p, a.note1, 30 + 10 * 22 + 10, 36);
        if (a.note2) makeNote(p, a.note2, 30 + 10 * 22 + 48, 36);
    }

    // --- page 8: Attributes ---
    p = OvcNotebook1->addPage(QStringLiteral("Attributes"));
    const char* const attrRows[] = {"Hidden", "Read-only", "System", "Archive"};
    // Endings of the object names, which doFileAttrs uses to find the rows. They are kept apart
    // from the captions because "Read-only" is shown while the name ends in "ReadOnly".
    const char* const attrNames[] = {"Hidden", "ReadOnly", "System", "Archive"};
    makeLabel(p, QString::fromLatin1(kHeads[0]), kColCountGauge, 6, kGaugeWidth, nullptr, Qt::AlignCenter);
    makeLabel(p, QString::fromLatin1(kHeads[1]), kColCount, 6, kCountWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter);
    makeLabel(p, QString::fromLatin1(kHeads[2]), kColByteGauge, 6, kGaugeWidth, nullptr, Qt::AlignCenter);
    makeLabel(p, QString::fromLatin1(kHeads[3]), kColBytes, 6, kBytesWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < 4; ++i) {
        const int y = 30 + i * 26;
        const QString n = QString::fromLatin1(attrNames[i]);
        QLabel* caption =
            makeLabel(p, QString::fromLatin1(attrRows[i]), kColCaption, y, kColCountGauge - kColCaption - 4);
        makeGauge(p, QStringLiteral("gaN") + n, kColCountGauge, y + 1, kGaugeWidth);
        QLabel* count =
            makeLabel(p, QStringLiteral("0"), kColCount, y, kCountWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter);
        count->setObjectName(QStringLiteral("lblN") + n);
        caption->setBuddy(count);
        makeGauge(p, QStringLiteral("gaSz") + n, kColByteGauge, y + 1, kGaugeWidth);
        makeLabel(p, QStringLiteral("0"), kColBytes, y, kBytesWidth, nullptr, Qt::AlignRight | Qt::AlignVCenter)
            ->setObjectName(QStringLiteral("lblSz") + n);
    }

    // Taken from the notebook after the last addPage, so that tab index and page index mean the
    // same page; the signal connections below depend on that.
    tabs->setTabs(OvcNotebook1->pageNames());

    // --- over the pages: the not-yet panel ---
    pnlNotYet = new QLabel(QString::fromLatin1(kNotYet), this);
    pnlNotYet->setObjectName(QStringLiteral("pnlNotYet"));
    // The panel is a child of the window and not of a page, so a single one can cover whichever
    // page is up. It is one pixel in from the notebook's edges, which leaves the frame visible.
    pnlNotYet->setGeometry(1, kPageTop + 1, kClientWidth - 2, kPageHeight - 2);
    pnlNotYet->setAlignment(Qt::AlignCenter);
    pnlNotYet->setWordWrap(true);
    pnlNotYet->setFont(boldOf(pnlNotYet));
    pnlNotYet->setAutoFillBackground(true);
    pnlNotYet->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid gray; }"));
    pnlNotYet->hide();

    // --- buttons and status line ---
    const int by = kPageTop + kPageHeight + 10;
    // by is 26 + 332 + 10 = 368, so the buttons end at 393, clear of the status line that starts
    // at 431 - 22 = 409.
    btOK = makeButton(this, "btOK", "&Collect statistics", "Start collecting statistics", 10, by, 150);
    btOK->setDefault(true);
    btPrint = makeButton(this, "btPrint", "&Print page", "Print this page only", 170, by, 110);
    btCancel = makeButton(this, "btCancel", "Cancel", "Cancel operation or close window", kClientWidth - 110, by, 100);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::Panel);
    StatusBar1->setFrameShadow(QFrame::Sunken);
    StatusBar1->setContentsMargins(4, 0, 4, 0);
    StatusBar1->setTextFormat(Qt::PlainText);
    StatusBar1->setGeometry(0, kClientHeight - 22, kClientWidth, 22);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // Lies over the right end of the status line. It is created after StatusBar1, and of two
    // sibling widgets the later one is drawn on top.
    ProgressBar1->setGeometry(kClientWidth - 202, kClientHeight - 19, 198, 16);
    ProgressBar1->hide();

    // --- handlers ---
    connect(tabs, &QTabBar::currentChanged, OvcNotebook1, &TNotebook::setPageIndex);
    connect(OvcNotebook1, &QStackedWidget::currentChanged, this, &TfrmStatistics::OvcNotebook1PageChanged);
    // activated comes from a choice by the user and not from a change of the index in code. The
    // lambda drops the index that the signal carries.
    connect(cbDrive, &QComboBox::activated, this, [this] { cbDriveClick(); });
    connect(btOK, &QPushButton::clicked, this, &TfrmStatistics::btOKClick);
    connect(btPrint, &QPushButton::clicked, this, &TfrmStatistics::btPrintClick);
    connect(btCancel, &QPushButton::clicked, this, &TfrmStatistics::btCancelClick);
    connect(btSort, &QPushButton::clicked, this, &TfrmStatistics::btSortClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmStatistics::Button1Click);
    // For a scroll area the position counts from the viewport, so it is the viewport that converts
    // it to screen coordinates.
    connect(gridTypes, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(gridTypes->viewport()->mapToGlobal(pos)); });
}

// Searches the children at any depth, so a label is found on whatever page it sits. A negative row
// means that the stem is already the whole name. The fillers use the result without a null test,
// so each name they ask for must have been set in buildControls.
QLabel* TfrmStatistics::label(const QString& stem, int row) const {
    return findChild<QLabel*>(row < 0 ? stem : stem + QString::number(row));
}

TGauge* TfrmStatistics::gauge(const QString& stem, int row) const {
    return findChild<TGauge*>(row < 0 ? stem : stem + QString::number(row));
}

// --- showing, hiding, pages ---------------------------------------------------------

void TfrmStatistics::FormCreate() {
    OvcNotebook1->setPageIndex(0);
    tabs->setTabIndex(0);
    FCollected = false;
    pnlNotYet->show();
}

void TfrmStatistics::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. They must not centre the window again or reset what it shows.
    if (event->spontaneous()) return;
    centerOnScreen(*this);
    FormShow();
}

void TfrmStatistics::FormShow() {
    lblDriveName->setText(QStringLiteral("Disk drive: ") + cbDrive->currentText());
    ProgressBar1->hide();
    const char* const heads[] = {"Extension", "Type", "# Files", "Top Ten #", "Size", "Top Ten Size"};
    // Row 0 holds the headings; clearing and sorting start at row 1 and leave it alone. The sort
    // commands use columns 0, 1, 2 and 4 by number, so the order here matters to
    // SortbyExtensionClick.
    for (int c = 0; c < 6; ++c) gridTypes->setCells(c, 0, heads[c]);
    doDiskSize();
    pnlNotYet->hide();
}

void TfrmStatistics::OvcNotebook1PageChanged(int Index) {
    // When a tab click started the change, the tab is already right and is left alone. When the
    // page was changed in code, this brings the tabs into line.
    if (tabs->tabIndex() != Index) tabs->setTabIndex(Index);
    if (Index == 0) {
        doDiskSize();
        pnlNotYet->hide();
    } else if (Index == 1) {
        showFilesDeleted();
        pnlNotYet->hide();
    } else {
        // From page 2 on there is nothing to show until a collection has run, so the panel covers
        // the page until then.
        pnlNotYet->setVisible(!FCollected);
        pnlNotYet->raise();
    }
}

// Changes page 0 alone. The drive to collect from is asked for separately in btOKClick and kept in
// FDrive.
void TfrmStatistics::cbDriveClick() {
    lblDriveName->setText(QStringLiteral("Disk drive: ") + cbDrive->currentText());
    doDiskSize();
}

void TfrmStatistics::btCancelClick() {
    // During a collection Cancel just raises the flag and the window stays open; the walk ends
    // further up the call stack, because this click was delivered from inside pollDuringCollect.
    // With nothing running, the same button hides the window.
    if (FScanning) {
        FAborted = true;
        return;
    }
    setResult(mrCancel);
    hide();
}

// The inherited reject would hide the window at once, even in the middle of a scan. Sent through
// btCancelClick, the first Escape stops the scan and a later one hides the window.
void TfrmStatistics::reject() { btCancelClick(); }  // Escape

void TfrmStatistics::closeEvent(QCloseEvent* event) {
    if (FScanning && !quitting_) {
        // The collection stops first; the window hides once it has unwound.
        FAborted = true;
        hideWhenDone_ = true;
        // Ignoring the event keeps the window open for now; hideWhenDone_ is picked up by the
        // guard in btOKClick, which hides it when scan has returned.
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmStatistics::mainWindowClosed() {
    // The program ends: a request to close this window meanwhile is granted.
    quitting_ = true;
    // A running scan still has this window's widgets in use, so it is told to stop and the hiding
    // is left to the guard. quitting_ makes closeEvent accept a close that arrives before then.
    if (FScanning) {
        FAborted = true;
        hideWhenDone_ = true;
        return;
    }
    hide();
}

// --- page 0: the drive's space --------------------------------------------------------

void TfrmStatistics::doDiskSize() {
    const QString text = cbDrive->currentText();
    if (text.isEmpty()) return;
    const char letter = text.at(0).toLatin1();
    if (!IsDriveReady(letter)) return;
    const auto figures = plat::driveFigures(letter);
    // A drive without figures, or with a total of 0, keeps what the page showed.
    if (!figures || figures->totalBytes <= 0) return;
    const std::int64_t total = figures->totalBytes;
    // Free space is forced into 0 to total, so the used figure can't be negative and the
    // percentage stays within 0 to 100. The test above has made sure that total is positive, which
    // both the clamp and percentOf need.
    const std::int64_t free = std::clamp<std::int64_t>(figures->freeBytes, 0, total);
    FUsedBytes = total - free;
    const int pctFree = percentOf(free, total);
    // The used share is taken as 100 minus the free share instead of being worked out again, so
    // the two always add up to 100. Dividing each one separately would cut off both fractions and
    // could give 99.
    Gauge1->setProgress(100 - pctFree);
    lblTotal->setText(thousands(total));
    lblFree->setText(thousands(free));
    lblUsed->setText(thousands(total - free));
    lblPct->setText(QStringLiteral("bytes (%1 %) ").arg(pctFree));
    lblPct2->setText(QStringLiteral("bytes (%1 %) ").arg(100 - pctFree));
    const QString shown = text.left(1);
    lblFreeC->setText(QStringLiteral("Free Space on Drive ") + shown + QStringLiteral(": "));
    Label26->setText(QStringLiteral("Used Space on Drive ") + shown + QStringLiteral(": "));
    // The test uses the truncated percentage, so red lasts until just under 6 %: 59 free of 1000
    // gives 5 and is red, 60 gives 6 and is black.
    const QString colour = pctFree <= 5 ? QStringLiteral("color: red;") : QStringLiteral("color: black;");
    lblFree->setStyleSheet(colour);
    lblPct->setStyleSheet(colour);
}

// --- page 1: deletion totals ----------------------------------------------------------

void TfrmStatistics::showFilesDeleted() {
    // Reads the totals afresh at each call, so deletions made since the page was last up are
    // included.
    const DeletionTotals t = ReadDeletionTotals();
    QString since;
    if (t.delDate >= 0 && t.delDate <= 2958465) {  // up to 31 December 9999
        // delDate counts days from 30 December 1899: 1 is 31 December 1899 and 25569 is 1 January
        // 1970. A negative value, such as the -1 that Button1Click writes, leaves the line empty.
        const QDate d = QDate(1899, 12, 30).addDays(t.delDate);
        if (d.isValid()) since = QStringLiteral("Since ") + toQ(plat::formatShortDate(d.year(), d.month(), d.day()));
    }
    lblSince1->setText(since);
    // A count of 0 or less means that nothing is recorded, and both fields then read n/a, whatever
    // the size says.
    const auto pair = [](std::int64_t n, std::int64_t size, QLineEdit* count, QLineEdit* bytes) {
        if (n > 0) {
            count->setText(thousands(n) + QStringLiteral(" files"));
            bytes->setText(thousands(size) + QStringLiteral(" bytes"));
        } else {
            count->setText(QStringLiteral("n/a"));
            bytes->setText(QStringLiteral("n/a"));
        }
    };
    pair(t.nDelete, t.sizeDelete, edNdelete, edSzDelete);
    pair(t.nWaste, t.sizeWaste, edNWaste, edSzWaste);
}

void TfrmStatistics::Button1Click() {
    if (dialogs().messageDlg(QStringLiteral("Reset cumulative totals?"), MsgDlgType::Information, mbYesNo) != mrYes)
        return;
    try {
        TIniFile ini(kTotalsFile);
        // All five values go out in one call. Since -1 is neither a positive count nor a valid day
        // number, showFilesDeleted treats it as nothing recorded.
        ini.WriteStrings(kTotalsSection,
                         {{"Ndelete", "-1"}, {"SizeDelete", "-1"}, {"NWaste", "-1"}, {"SizeWaste", "-1"}, {"DelDate", "-1"}});
    } catch (const std::exception& ex) {
        // The file stays as it was, and so does the page.
        App::showException(toQ(ex.what()));
        return;
    }
    // Reached only after the write went through, so the page doesn't claim a reset that failed. It
    // puts up the same texts that showFilesDeleted uses for missing totals.
    lblSince1->clear();
    for (QLineEdit* e : {edNdelete, edSzDelete, edNWaste, edSzWaste}) e->setText(QStringLiteral("n/a"));
}

// --- collect --------------------------------------------------------------------------

void TfrmStatistics::btOKClick() {
    // A scan processes messages, so this handler could be entered again while it runs; a second
    // scan would clear the collector under the first.
    if (FScanning) return;
    FDrive.clear();
    {
        // The block ends the dialog's life before the scan starts. FDrive was emptied above, so
        // leaving the dialog without OK gives an empty name and the method returns.
        TfrmWhichDrive dialog(this);
        if (dialogs().showModal(dialog) == mrOk) FDrive = fromQ(dialog.cbDrive->currentText());
    }
    if (FDrive.empty()) return;
    // Clears what an earlier Cancel left behind, which would otherwise count against this run.
    FAborted = false;
    lblCluster->clear();
    const char letter = FDrive[0];
    if (!IsDriveReady(letter)) {
        ShowError("There is no disk in drive " + FDrive);
    } else {
        ShowInfo("Drive \"" + FDrive +
                 "\" will be scanned.  The analysis may take some time.  You may quit at any time by clicking CANCEL "
                 "or pressing ESC.");
        const auto figures = plat::driveFigures(letter);
        // Without figures the base below becomes 0 as well, and showProgress then leaves the bar
        // where it is.
        FClusterSize = figures ? figures->clusterSize : 0;
        // The bar's base: the used bytes of the drive collected, whatever
        // page 0 shows meanwhile.
        progressBase_ = figures ? figures->totalBytes - std::clamp<std::int64_t>(figures->freeBytes, 0, figures->totalBytes) : 0;
        const std::string c = std::to_string(FClusterSize);
        lblCluster->setText(q("Since drive " + std::string(1, letter) + " is partitioned into " + c +
                              " bytes per cluster, the smallest file of only 1 byte will consume " + c +
                              " bytes.  The actual space that each file uses will be rounded up to the next multiple "
                              "of " + c + " bytes."));
        collector_.fig.FTotalBytes = 0;
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        // From here until the guard's destructor runs, Cancel, Escape and the close box stop the
        // scan instead of hiding the window.
        FScanning = true;
        pnlNotYet->setText(QString::fromLatin1(kCollecting));
        // Whatever ends the collection (its end, Cancel, an exception), the
        // window comes back to idle.
        struct Idle {
            TfrmStatistics* w;
            // Stays false if scan leaves by an exception, so the title then says incomplete even
            // though nobody pressed Cancel.
            bool normal = false;
            // Runs at the return below and also while an exception unwinds, so the buttons can't
            // stay disabled and FScanning can't stay set.
            ~Idle() {
                // Set for an aborted run too: its partial figures are worth showing, and the title
                // and the status line mark them as incomplete. As the flag is now true, the
                // setVisible call below hides the panel.
                w->FCollected = true;
                w->FScanning = false;
                w->btOK->setEnabled(true);
                w->btPrint->setEnabled(true);
                w->ProgressBar1->hide();
                w->pnlNotYet->setVisible(!w->FCollected);
                if (normal && !w->FAborted)
                    w->setWindowTitle(q("Statistics for drive " + w->FDrive + " completed."));
                else
                    w->setWindowTitle(q("File Statistics for drive " + w->FDrive + " incomplete ... aborted."));
                // Carries out the close that closeEvent or mainWindowClosed put off. The flag is
                // cleared first, so the next collection doesn't hide the window by itself.
                if (w->hideWhenDone_) {
                    w->hideWhenDone_ = false;
                    w->hide();
                }
            }
        } idle{this};
        scan();
        // Reached when scan returned by itself, after Cancel as well; the destructor therefore
        // tests FAborted too before it says completed.
        idle.normal = true;
        return;
    }
    pnlNotYet->setVisible(!FCollected);
    ProgressBar1->hide();
}

// Clears the old results, walks the drive and fills pages 2 to 8. The fillers also run after an
// abort and show what was counted up to then. FScanning, the progress bar and the title belong to
// the caller.
void TfrmStatistics::scan() {
    StatusBar1->clear();
    btPrint->setEnabled(false);
    btOK->setEnabled(false);
    BusyCursor hourglass;
    collector_.clearVariables();
    // The grid's cells below the header are emptied; its row count stays.
    {
        gridTypes->BeginUpdate();
        // A row is set as one line with tabs between the cells, so five tabs make six empty cells.
        // Row 0, the headings, is left out.
        for (std::int64_t r = 1; r < gridTypes->RowCount(); ++r) gridTypes->setRowLine(r, plat::SharedText(std::string(5, '\t')));
        gridTypes->EndUpdate();
    }
    pump_.start();
    polls_ = 0;
    statscan::WalkHooks hooks;
    // The one place where messages are handled during the walk; without it the window would
    // neither repaint nor notice Cancel.
    hooks.poll = [this] { pollDuringCollect(); };
    hooks.cantOpenDrive = [](const std::string& drive) {
        dialogs().messageDlg(QStringLiteral("Can't open drive ") + toQ(drive), MsgDlgType::Error, mbOK);
    };
    // While this call runs, btCancelClick, reject and closeEvent can set FAborted from inside the
    // poll hook. The result is the number handed to PassedOverNote for the status line.
    const std::int64_t passedOver = statscan::ScanAllDrives(FDrive, collector_, FAborted, hooks);
    // The polls are limited by time, so the bar may lag behind the last files; this call brings it
    // up to the final total.
    showProgress();
    doOverHang();
    statscan::doFileTypes(collector_.types, *gridTypes);
    doFileSizes();
    doFileAttrs();
    doFileAges();
    // Each collection ends sorted by extension, whatever order was chosen before. It has to follow
    // doFileTypes, which puts the rows into the grid.
    SortbyExtensionClick(SortbyExtension);
    std::string status = "Finished - " + std::to_string(collector_.fig.FFileCount) + " files processed";
    if (FAborted) status += " INCOMPLETE ... ABORTED";
    status += scanwalk::PassedOverNote(passedOver);
    StatusBar1->setText(q(status));
    // The guard in btOKClick enables both buttons again as well, which covers the case of an
    // exception before this point.
    btPrint->setEnabled(true);
    btOK->setEnabled(true);
}

void TfrmStatistics::pollDuringCollect() {
    if (pollHook_) pollHook_();
    // The clock is read every few entries; messages run about every 20 ms.
    if ((++polls_ & 15) != 0 && !pollHook_) return;
    if (pump_.elapsed() < 20) return;
    showProgress();
    App::processMessages(true);
    // Restarted after the messages are handled, so the next 20 ms belong to the walk even if
    // handling them took long.
    pump_.restart();
}

void TfrmStatistics::showProgress() {
    const std::int64_t n = collector_.fig.FFileCount;
    // The count is shown in steps of 25, so that the text doesn't flicker with each file: 1 to 25
    // files show 0, 26 shows 25, and 51 shows 50.
    if (n > 0) StatusBar1->setText(QStringLiteral("Processing files ... standby : %1").arg((n - 1) / 25 * 25));
    // A base of 0 means that the drive gave no figures, and dividing by it must be avoided. The
    // cap is needed because the files counted can add up to more than the used bytes read before
    // the walk, and QProgressBar ignores a value outside its range instead of stopping at 100.
    if (progressBase_ > 0)
        ProgressBar1->setValue(std::min(100, percentOf(collector_.fig.FTotalBytes, progressBase_)));
}

// --- the fillers ----------------------------------------------------------------------

void TfrmStatistics::doFileSizes() {
    // Index 1 to 9 is used directly for both the figures and the object names. Two passes are
    // needed because a row's percentage has the sum over all rows as its base.
    const statscan::Figures& f = collector_.fig;
    std::int64_t countSum = 0, byteSum = 0;
    for (int i = 1; i <= 9; ++i) {
        label(QStringLiteral("lblSizeN"), i)->setText(thousands(f.FSizeCount[i]));
        label(QStringLiteral("lblSize"), i)->setText(thousands(f.FSizeBytes[i]));
        countSum += f.FSizeCount[i];
        byteSum += f.FSizeBytes[i];
    }
    for (int i = 1; i <= 9; ++i) {
        if (countSum > 0) gauge(QStringLiteral("gaFsN"), i)->setProgress(percentOf(f.FSizeCount[i], countSum));
        if (byteSum > 0) gauge(QStringLiteral("gaFsS"), i)->setProgress(percentOf(f.FSizeBytes[i], byteSum));
    }
}

void TfrmStatistics::doFileAges() {
    const statscan::Figures& f = collector_.fig;
    struct Page {
        // The stems have to be the ones given to histogramRows in buildControls for the same page.
        const char *countLabel, *byteLabel, *countGauge, *byteGauge;
        // References into the collector's figures, so building the table copies no arrays; they
        // are used only within this call.
        const std::array<std::int64_t, 10>&counts, &bytes;
    };
    const Page pages[] = {{"lblAgeN", "lblAgeS", "gaFaN", "gaFaS", f.FAccessCount, f.FAccessBytes},
                          {"lblCr", "lblCrS", "gaFcN", "gaFcS", f.FCreateCount, f.FCreateBytes},
                          {"lblWr", "lblFw", "gaFwN", "gaFwS", f.FWriteCount, f.FWriteBytes}};
    for (const Page& p : pages) {
        std::int64_t countSum = 0, byteSum = 0;
        for (int i = 0; i <= 9; ++i) {
            label(QString::fromLatin1(p.countLabel), i)->setText(thousands(p.counts[i]));
            label(QString::fromLatin1(p.byteLabel), i)->setText(thousands(p.bytes[i]));
            countSum += p.counts[i];
            byteSum += p.bytes[i];
        }
        for (int i = 0; i <= 9; ++i) {
            // Counts and bytes are tested separately: files that are all empty give a positive
            // count and a byte sum of 0, which can't be divided by.
            if (countSum > 0) gauge(QString::fromLatin1(p.countGauge), i)->setProgress(percentOf(p.counts[i], countSum));
            if (byteSum > 0) gauge(QString::fromLatin1(p.byteGauge), i)->setProgress(percentOf(p.bytes[i], byteSum));
        }
    }
}

void TfrmStatistics::doFileAttrs() {
    const statscan::Figures& f = collector_.fig;
    const struct {
        const char* name;
        std::int64_t count, bytes;
    } rows[] = {{"Hidden", f.FHiddenCount, f.FHiddenBytes},
                {"ReadOnly", f.FReadOnlyCount, f.FReadOnlyBytes},
                {"System", f.FSystemCount, f.FSystemBytes},
                {"Archive", f.FArchiveCount, f.FArchiveBytes}};
    // The base is the sum of these four rows, not the number of files scanned: 1 hidden and 3
    // archive files with nothing else give gauges of 25 and 75.
    std::int64_t countSum = 0, byteSum = 0;
    for (const auto& r : rows) {
        // The name is complete once the attribute is added, so -1 tells label() not to append a
        // number.
        label(QStringLiteral("lblN") + QString::fromLatin1(r.name), -1)->setText(thousands(r.count));
        label(QStringLiteral("lblSz") + QString::fromLatin1(r.name), -1)->setText(thousands(r.bytes));
        countSum += r.count;
        byteSum += r.bytes;
    }
    for (const auto& r : rows) {
        if (countSum > 0)
            gauge(QStringLiteral("gaN") + QString::fromLatin1(r.name), -1)->setProgress(percentOf(r.count, countSum));
        if (byteSum > 0)
            gauge(QStringLiteral("gaSz") + QString::fromLatin1(r.name), -1)->setProgress(percentOf(r.bytes, byteSum));
    }
}

// Works out what the files would waste at each of the five cluster sizes and compares it with s,
// the bytes of all size classes together. s comes from FSizeBytes, so the walk has to be finished.
void TfrmStatistics::doOverHang() {
    const statscan::Figures& f = collector_.fig;
    std::int64_t s = 0;
    for (int i = 1; i <= 9; ++i) {
        label(QStringLiteral("lblSize"), i)->setText(thousands(f.FSizeBytes[i]));
        s += f.FSizeBytes[i];
    }
    // The label names count from 1 and FSlack from 0, hence the i - 1.
    for (int i = 1; i <= 5; ++i) label(QStringLiteral("lblOver"), i)->setText(thousands(f.FSlack[i - 1]));
    drawClusterArrow();
    pnlOverhang->show();
    // Whole units of 1048576 bytes with the rest cut off: 1572864 bytes show as 1 Mb.
    lblSize->setText(thousands(s / 1048576) + QStringLiteral(" Mb"));
    lblNumFiles->setText(QStringLiteral("Number of files scanned: ") + thousands(f.FFileCount));
    // Looks for the drive's own cluster size among the listed ones. The position found is also the
    // index into FSlack, so the two arrays have to keep the same order.
    const auto* at = std::find(statscan::kClusterSizes.begin(), statscan::kClusterSizes.end(), FClusterSize);
    if (at != statscan::kClusterSizes.end()) {
        const std::int64_t slack = f.FSlack[static_cast<std::size_t>(at - statscan::kClusterSizes.begin())];
        lblLbl->setText(QStringLiteral("Actual space used  ") + thousands((slack + s) / 1048576) + QStringLiteral(" Mb"));
    }
    for (int i = 1; i <= 5; ++i) {
        const std::int64_t slack = f.FSlack[static_cast<std::size_t>(i - 1)];
        // The share is taken of the space really occupied, file bytes plus slack: 25 wasted on top
        // of 75 stored gives 25 and not 33. With nothing scanned both are 0, and the gauge is set
        // to 0 without dividing.
        gauge(QStringLiteral("gaOver"), i)->setProgress(slack + s > 0 ? percentOf(slack, slack + s) : 0);
    }
}

void TfrmStatistics::drawClusterArrow() {
    // Hidden first, so a drive whose cluster size isn't in the list doesn't keep the arrow of the
    // drive before it.
    imArrow->hide();
    const auto* at = std::find(statscan::kClusterSizes.begin(), statscan::kClusterSizes.end(), FClusterSize);
    if (at == statscan::kClusterSizes.end()) return;
    const QLabel* row = label(QStringLiteral("lblCSize"), static_cast<int>(at - statscan::kClusterSizes.begin()) + 1);
    // The arrow and the row's label are both children of the Overhang page, so their y values can
    // be compared directly. Half the difference in height centres the arrow; at present both are
    // 18 high and it comes to 0.
    imArrow->move(imArrow->x(), row->y() + (row->height() - imArrow->height()) / 2);
    imArrow->show();
}

// --- print and sort -----------------------------------------------------------------

void TfrmStatistics::btPrintClick() {
    // The Types page is printed from the grid's data, since a picture would hold just the rows in
    // view. The other pages go out as an image of the window.
    if (OvcNotebook1->pageIndex() == 2) {
        const std::string title = "File types for drive " + FDrive;
        if (TPrintDialog().Execute()) PrintGrid(*gridTypes, title);
        return;
    }
    if (!TPrintDialog().Execute()) return;
    // The window's client area as it shows now, on one page.
    const QImage image = grab().toImage();
    try {
        plat::printers().printImage(plat::currentPrintTarget(), fromQ(windowTitle()), image, logicalDpiX());
    } catch (const std::exception& ex) {
        App::showException(toQ(ex.what()));
    }
}

void TfrmStatistics::btSortClick() {
    QPoint at = btSort->mapToGlobal(QPoint(0, 0));
    // The button is near the bottom of the window, so the menu opens 70 pixels above the button's
    // top edge.
    at.ry() -= 70;
    PopupMenu1->popup(at);
}

void TfrmStatistics::SortbyExtensionClick(QAction* Sender) {
    // Fewer than three rows means the heading and at most one type, so there is nothing to order.
    // Returning before the marks are touched keeps them on the order last applied.
    if (gridTypes->RowCount() < 3) return;
    for (QAction* a : {SortbyExtension, SortbyType, SortbyNumFiles, SortbySize}) a->setChecked(false);
    {
        BusyCursor hourglass;
        // Sorting runs from row 1 to this row, which keeps the headings at the top. Columns 0 and
        // 1 are compared as text, 2 and 4 as numbers.
        const std::int64_t last = gridTypes->RowCount() - 1;
        if (Sender == SortbyExtension) SortGridByText(*gridTypes, 1, last, 0, false);
        else if (Sender == SortbyType) SortGridByText(*gridTypes, 1, last, 1, false);
        else if (Sender == SortbyNumFiles) SortGridByNumber(*gridTypes, 1, last, 2, true);
        else if (Sender == SortbySize) SortGridByNumber(*gridTypes, 1, last, 4, true);
    }
    Sender->setChecked(true);
}

// --- opening --------------------------------------------------------------------------

void OpenStatisticsWindow(QWidget*) {
    // The window is shown without waiting for it to close. If it is visible already, show sends no
    // new show event, so FormShow isn't run again; raise and activateWindow then bring it to the
    // front.
    if (!frmStatistics) return;
    frmStatistics->show();
    frmStatistics->raise();
    frmStatistics->activateWindow();
}
