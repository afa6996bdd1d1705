/*
 * Prints text reports and images to a printer or a PDF file, or records them in a capture service
 * that can be told to fail. printers() picks the service, openReport() returns a job, and the job
 * takes lines until close() ends it. layReportPage() settles font, columns and rows, and
 * carryLine() splits long lines, for painted and captured reports alike, so a capture shows the
 * same breaks as a PDF. The dialogs at the end store the user's choice as the current target.
 */
#include "platform/printer.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/application.h"
#include "platform/codec.h"
#include "platform/errors.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

namespace plat {
namespace {

// Not owned: whoever sets a service keeps it alive while it is set. Null means the real one.
PrinterService* g_service = nullptr;
PrintTarget g_current;

[[noreturn]] void fail(const QString& message) { throw EInOutError(fromQ(message), EIO); }

// The font asked for, else "Courier" 9 when the system has a fixed-pitch
// font by that name (or an alias), else its own fixed-pitch font in 9 points.
QFont reportFont(const std::optional<QFont>& asked) {
    if (asked) return *asked;
    QFont font(QStringLiteral("Courier"), 9);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // QFontInfo describes the font the system really matched, not the one asked for, so a
    // proportional substitute is noticed here.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(9);
    }
    return font;
}

std::int64_t charsPerLine(const QFont& font, const QPaintDevice& device) {
    const QFontMetricsF fm(font, &device);
    const double charWidth = fm.horizontalAdvance(QLatin1Char('M'));
    // One M stands for every character, which holds for fixed-pitch fonts. At least 1 is returned,
    // so later divisions and line breaks have a usable width.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(device.width() / charWidth));
}

std::u32string codePoints(std::string_view line) {
    // UCS-4 makes a character outside the basic plane one column; in UTF-16 it would count as two
    // and could be split.
    const QList<uint> chars = toQ(line).toUcs4();
    return std::u32string(reinterpret_cast<const char32_t*>(chars.constData()), static_cast<std::size_t>(chars.size()));
}

// A PDF writer's page as the real service sets it up, for measuring.
ReportPage pdfReportPage(const PrintTarget& target, const ReportOptions& options);

// Lines drawn top to bottom on the paintable area of the pages; a new page
// when one is full, a line wider than the page carried on in the next lines.
class PainterReportJob : public ReportJob {
public:
    ~PainterReportJob() override {
        // Not closed: the job is dropped. A printer job is aborted, a PDF file
        // left as it was.
        if (painter_.isActive()) {
            // Aborted before the painter ends, because ending it would finish the job and let it
            // print.
            if (printer_) printer_->abort();
            painter_.end();
        }
        // A close() that succeeded has reset file_, so this reaches only files that were not
        // committed.
        if (file_) file_->cancelWriting();
    }

    explicit PainterReportJob(ReportOptions options) : options_(std::move(options)) {}

    void openPrinter(const PrintTarget& target, const std::string& title) {
        QPrinterInfo info = target.printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                         : QPrinterInfo::printerInfo(target.printerName);
        if (info.isNull()) {
            if (target.printerName.isEmpty()) fail(QStringLiteral("No printer is installed."));
            fail(QStringLiteral("The printer %1 is not available.").arg(target.printerName));
        }
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::NativeFormat);
        printer_->setDocName(toQ(title));
        printer_->setCreator(App::title());
        printer_->setCopyCount(std::max(target.copies, 1));
        // No paper chosen: the locale's, as the print dialog showed it.
        printer_->setPageLayout(target.pageLayout.isValid() ? target.pageLayout : defaultPageLayout());
        // begin() starts the print job, so document name, copies and page layout are set before
        // it.
        if (!painter_.begin(printer_.get()))
            fail(QStringLiteral("The printer %1 cannot print.").arg(info.printerName()));
        name_ = info.printerName();
        setUp();
    }

    void openPdf(const PrintTarget& target, const std::string& title) {
        const auto host = toHost(target.pdfFile, Lookup::Exact);
        if (!host) fail(QStringLiteral("The file %1 lies on no drive.").arg(toQ(target.pdfFile)));
        name_ = toQ(target.pdfFile);
        // QSaveFile writes to a temporary file and replaces the target on commit(), so an earlier
        // file of that name survives a report that fails.
        file_ = std::make_unique<QSaveFile>(toQ(*host));
        if (!file_->open(QIODevice::WriteOnly))
            fail(QStringLiteral("Cannot create the file %1: %2").arg(name_, file_->errorString()));
        pdf_ = std::make_unique<QPdfWriter>(file_.get());
        pdf_->setTitle(toQ(title));
        pdf_->setCreator(App::title());
        setUpPdf(*pdf_, target);
        if (!painter_.begin(pdf_.get())) fail(QStringLiteral("Cannot write the file %1.").arg(name_));
        // Starting the painter may already write to the file, so a write error can show up before
        // the first line.
        checkFile();
        setUp();
    }

    // The paper and resolution of every PDF report.
    static void setUpPdf(QPdfWriter& pdf, const PrintTarget& target) {
        pdf.setPageLayout(target.pageLayout.isValid() ? target.pageLayout : defaultPageLayout());
        pdf.setResolution(600);
    }

    void writeLine(std::string_view line) override {
        if (!painter_.isActive()) fail(QStringLiteral("The report on %1 is closed.").arg(name_));
        // Each piece takes a row of its own, so one long line may run over a page end.
        for (const std::u32string& piece : carryLine(codePoints(line), page_.charsPerLine)) {
            // A new page starts only when another row needs it, so a report that exactly fills its
            // last page leaves no blank one behind.
            if (lineOnPage_ == page_.linesPerPage) newPage();
            // drawText() takes the baseline, hence the ascent on top of the rows already used.
            painter_.drawText(QPointF(0, lineOnPage_ * lineHeight_ + ascent_),
                              QString::fromUcs4(piece.data(), static_cast<qsizetype>(piece.size())));
            ++lineOnPage_;
        }
    }

    void close() override {
        if (!painter_.isActive()) fail(QStringLiteral("The report on %1 is closed.").arg(name_));
        // end() writes out what the PDF engine still holds, so the file's error state counts only
        // after it. The commit comes last, once both checks have passed. A second close() finds
        // the painter inactive and fails.
        const bool ended = painter_.end();
        if (file_) {
            checkFile();
            if (!ended) fail(QStringLiteral("Cannot write the file %1.").arg(name_));
            if (!file_->commit()) fail(QStringLiteral("Cannot write the file %1: %2").arg(name_, file_->errorString()));
            file_.reset();
        } else if (!ended) {
            fail(QStringLiteral("The printer %1 did not take the report.").arg(name_));
        }
    }

    // The image on the first page at its screen size, shrunk to fit; then closed.
    void drawImage(const QImage& image, double screenDpi) {
        const QPaintDevice* dev = painter_.device();
        const double dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
        const double dpi = screenDpi > 0 ? screenDpi : 96.0;
        // Pixels become a size on screen and then device dots: 1920 pixels at ratio 2 and 96 dpi
        // are 10 inches, or 6000 dots on a 600 dpi page.
        QSizeF size(image.width() / dpr * dev->logicalDpiX() / dpi, image.height() / dpr * dev->logicalDpiY() / dpi);
        if (size.isEmpty()) fail(QStringLiteral("There is nothing to print."));
        // The same factor goes to both sides and is at most 1, so proportions are kept and a small
        // image is not enlarged.
        const double shrink = std::min({1.0, dev->width() / size.width(), dev->height() / size.height()});
        painter_.drawImage(QRectF(QPointF(0, 0), size * shrink), image);
        close();
    }

private:
    // Needs an active painter, since the metrics depend on its device. Both open methods call it
    // last.
    void setUp() {
        page_ = layReportPage(*painter_.device(), options_);
        painter_.setFont(page_.font);
        painter_.setPen(Qt::black);
        const QFontMetricsF fm(painter_.font(), painter_.device());
        lineHeight_ = fm.lineSpacing();
        ascent_ = fm.ascent();
        lineOnPage_ = 0;
    }

    void newPage() {
        // A job has either a printer or a PDF writer, whichever open method ran.
        const bool ok = printer_ ? printer_->newPage() : pdf_->newPage();
        if (file_) checkFile();
        if (!ok) fail(QStringLiteral("Cannot start a new page on %1.").arg(name_));
        lineOnPage_ = 0;
    }

    // The PDF engine writes each finished page out; a write that failed
    // (a full disk) shows on the file.
    void checkFile() {
        if (file_ && file_->error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot write the file %1: %2").arg(name_, file_->errorString()));
    }

    ReportOptions options_;
    ReportPage page_;
    // Destroyed bottom up: the painter before its device, the writer before its file.
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QPdfWriter> pdf_;
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QString name_;
    double lineHeight_ = 1;
    double ascent_ = 0;
    std::int64_t lineOnPage_ = 0;
};

ReportPage pdfReportPage(const PrintTarget& target, const ReportOptions& options) {
    // Only there to give the writer a device; the page is measured and nothing is drawn. It is
    // declared before the writer so that it outlives it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    PainterReportJob::setUpPdf(pdf, target);
    return layReportPage(pdf, options);
}

// Records the lines in its owner's reports, which it holds by reference, so the service must
// outlive the job. The record is found by index at each call, because openReport() may add others
// in the meantime.
class CaptureJob : public ReportJob {
public:
    CaptureJob(CapturePrinterService& owner, std::size_t index) : owner_(owner), index_(index) {}

    void writeLine(std::string_view line) override {
        auto& r = owner_.reports[index_];
        if (r.closed) fail(QStringLiteral("The report is closed."));
        // Compared with the number of lines already stored: 0 fails on the first line, 3 after
        // three were taken, and a negative value never fails. The failing line is not recorded.
        if (owner_.failAtLine >= 0 && static_cast<std::int64_t>(r.lines.size()) == owner_.failAtLine)
            fail(QStringLiteral("Printer failure at line %1.").arg(owner_.failAtLine));
        r.lines.emplace_back(line);
        r.printed.push_back(carryLine(codePoints(line), r.page.charsPerLine));
    }

    void close() override {
        auto& r = owner_.reports[index_];
        if (r.closed) fail(QStringLiteral("The report is closed."));
        r.closed = true;  // a failing close still ends the job
        if (owner_.failClose) fail(QStringLiteral("Printer failure on closing."));
    }

private:
    CapturePrinterService& owner_;
    std::size_t index_;
};

}  // namespace

QPageLayout defaultPageLayout() {
    // Only the US system gets Letter; the UK imperial one takes A4 like the metric system.
    const bool us = plat::locale().measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(QPageSize(us ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

PrinterService& printers() {
    static QtPrinterService real;
    return g_service ? *g_service : real;
}

void setPrinterService(PrinterService* service) { g_service = service; }

const PrintTarget& currentPrintTarget() { return g_current; }
void setCurrentPrintTarget(PrintTarget target) { g_current = std::move(target); }

ReportPage layReportPage(const QPaintDevice& device, const ReportOptions& options) {
    ReportPage page;
    page.font = reportFont(options.font);
    page.charsPerLine = charsPerLine(page.font, device);
    const double base = page.font.pointSizeF();
    // A font sized in pixels reports a point size of -1 and cannot be scaled this way, so it keeps
    // its size.
    if (options.widestLine > page.charsPerLine && base > 0) {
        // In proportion, then a tenth of a point at a time while rounding
        // leaves the widest line a character too wide.
        const double floor = std::min(kReportFloorPoints, base);
        // With a 9 point font, 80 columns and a widest line of 110, 9 * 80 / 110 is 6.54, cut to
        // 6.5, unless the lower limit is higher.
        double size = std::max(floor, std::floor(base * static_cast<double>(page.charsPerLine) /
                                                 static_cast<double>(options.widestLine) * 10) / 10);
        QFont font = page.font;
        font.setPointSizeF(size);
        // Ends at the limit at the latest. Lines still too wide there are split by carryLine().
        while (charsPerLine(font, device) < options.widestLine && size > floor) {
            size = std::max(floor, size - 0.1);
            font.setPointSizeF(size);
        }
        page.font = font;
        page.charsPerLine = charsPerLine(font, device);
    }
    const QFontMetricsF fm(page.font, &device);
    // At least one row, even for a font taller than the page.
    page.linesPerPage = std::max<std::int64_t>(1, static_cast<std::int64_t>(device.height() / fm.lineSpacing()));
    return page;
}

// Splits a line into pieces of at most width characters, preferring word ends. "alpha beta gamma"
// at width 10 gives "alpha beta", then "gamma" behind the indent.
std::vector<std::u32string> carryLine(std::u32string_view line, std::int64_t width) {
    // Blanks at the end show nothing: they never make a line of their own.
    while (!line.empty() && line.back() == U' ') line.remove_suffix(1);
    width = std::max<std::int64_t>(width, 1);
    // Narrow widths get no indent, so a continued piece always has more than half the width for
    // its text.
    const std::int64_t indent = width > 2 * kCarryIndent ? kCarryIndent : 0;
    std::vector<std::u32string> out;
    std::size_t at = 0;
    // The body runs at least once, so an empty line yields one empty piece and still takes a row
    // on the page.
    do {
        const bool first = out.empty();
        const auto room = static_cast<std::size_t>(first ? width : width - indent);
        std::u32string piece(first ? 0 : static_cast<std::size_t>(indent), U' ');
        if (line.size() - at <= room) {
            piece += line.substr(at);
            out.push_back(std::move(piece));
            break;
        }
        // The last blank that ends a word within the room (a blank just past
        // it ends one too), else the last "\" within it, else the room full.
        std::size_t end = 0, next = 0;
        // Starts one past the room, at the blank that would follow a word filling it exactly. The
        // index is valid because more than room characters remain.
        for (std::size_t k = at + room; k > at && next == 0; --k) {
            if (line[k] != U' ') continue;
            // Goes back over a run of blanks, so the piece ends with its word.
            std::size_t e = k;
            while (e > at && line[e - 1] == U' ') --e;
            if (e == at) break;  // only blanks before it
            end = e;
            next = k;
        }
        if (next != 0) {
            while (next < line.size() && line[next] == U' ') ++next;
        } else {
            // The backslash stays at the end of its piece: "C:\folder\name" at width 10 breaks
            // into "C:\folder\" and "name".
            for (std::size_t k = at + room; k > at && next == 0; --k)
                if (line[k - 1] == U'\\') end = next = k;
            // A word longer than the room is cut hard. As the room is at least 1, every round
            // moves on and the loop ends.
            if (next == 0) end = next = at + room;
        }
        piece += line.substr(at, end - at);
        out.push_back(std::move(piece));
        at = next;
    } while (at < line.size());
    return out;
}

std::unique_ptr<ReportJob> QtPrinterService::openReport(const PrintTarget& target, const std::string& title,
                                                        const ReportOptions& options) {
    // An open that throws destroys the job on the way out, and its destructor drops whatever had
    // been started.
    auto job = std::make_unique<PainterReportJob>(options);
    if (target.pdfFile.empty()) job->openPrinter(target, title);
    else job->openPdf(target, title);
    return job;
}

void QtPrinterService::printImage(const PrintTarget& target, const std::string& title, const QImage& image,
                                  double screenDpi) {
    // drawImage() closes the job itself; if it throws, the destructor drops the job.
    PainterReportJob job({});
    if (target.pdfFile.empty()) job.openPrinter(target, title);
    else job.openPdf(target, title);
    job.drawImage(image, screenDpi);
}

void CapturePrinterService::printImage(const PrintTarget& target, const std::string& title, const QImage& image,
                                       double screenDpi) {
    // Thrown before anything is recorded, so a failed open leaves no entry.
    if (failOpen) fail(QStringLiteral("Printer failure on opening."));
    images.push_back({target, title, image, screenDpi});
}

std::unique_ptr<ReportJob> CapturePrinterService::openReport(const PrintTarget& target, const std::string& title,
                                                            const ReportOptions& options) {
    if (failOpen) fail(QStringLiteral("Printer failure on opening."));
    // The page is measured as a PDF page even when the target names a printer, so capturing needs
    // no printer installed.
    reports.push_back({target, title, {}, false, options, pdfReportPage(target, options), {}});
    return std::make_unique<CaptureJob>(*this, reports.size() - 1);
}

}  // namespace plat

bool TPrintDialog::Execute() {
    auto chosen = OfferSelection ? dialogs().printRangeDialog(plat::currentPrintTarget(), true)
                                 : dialogs().printDialog(plat::currentPrintTarget());
    // Cancelling leaves Range and the current target as they were.
    if (!chosen) return false;
    Range = OfferSelection ? chosen->range : PrintRange::All;
    // The range belongs to this one print, so it is handed over in Range and the stored target
    // goes back to All.
    chosen->range = PrintRange::All;
    plat::setCurrentPrintTarget(std::move(*chosen));
    return true;
}

bool TPrinterSetupDialog::Execute() {
    auto chosen = dialogs().printerSetupDialog(plat::currentPrintTarget());
    if (!chosen) return false;
    // A setup chooses no range, so the stored target is put to All here too.
    chosen->range = PrintRange::All;
    plat::setCurrentPrintTarget(std::move(*chosen));
    return true;
}
