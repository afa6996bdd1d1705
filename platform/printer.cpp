#include "platform/printer.h"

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

#include "platform/application.h"
#include "platform/codec.h"
#include "platform/errors.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

namespace plat {
namespace {

PrinterService* g_service = nullptr;
PrintTarget g_current;

[[noreturn]] void fail(const QString& message) { throw EInOutError(fromQ(message), EIO); }

// Paper for a PDF when the dialog gave none: the locale's usual size.
QPageLayout defaultPdfLayout() {
    const bool us = plat::locale().measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(QPageSize(us ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

// Lines drawn top to bottom on the paintable area of the pages; a new page
// when one is full, a line wider than the page carried on in the next line.
class PainterReportJob : public ReportJob {
public:
    ~PainterReportJob() override {
        // Not closed: the job is dropped. A printer job is aborted, a PDF file
        // left as it was.
        if (painter_.isActive()) {
            if (printer_) printer_->abort();
            painter_.end();
        }
        if (file_) file_->cancelWriting();
    }

    explicit PainterReportJob(std::optional<QFont> font) : font_(std::move(font)) {}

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
        if (target.pageLayout.isValid()) printer_->setPageLayout(target.pageLayout);
        if (!painter_.begin(printer_.get()))
            fail(QStringLiteral("The printer %1 cannot print.").arg(info.printerName()));
        name_ = info.printerName();
        setUp();
    }

    void openPdf(const PrintTarget& target, const std::string& title) {
        const auto host = toHost(target.pdfFile, Lookup::Exact);
        if (!host) fail(QStringLiteral("The file %1 lies on no drive.").arg(toQ(target.pdfFile)));
        name_ = toQ(target.pdfFile);
        file_ = std::make_unique<QSaveFile>(toQ(*host));
        if (!file_->open(QIODevice::WriteOnly))
            fail(QStringLiteral("Cannot create the file %1: %2").arg(name_, file_->errorString()));
        pdf_ = std::make_unique<QPdfWriter>(file_.get());
        pdf_->setTitle(toQ(title));
        pdf_->setCreator(App::title());
        pdf_->setPageLayout(target.pageLayout.isValid() ? target.pageLayout : defaultPdfLayout());
        pdf_->setResolution(600);
        if (!painter_.begin(pdf_.get())) fail(QStringLiteral("Cannot write the file %1.").arg(name_));
        checkFile();
        setUp();
    }

    void writeLine(std::string_view line) override {
        if (!painter_.isActive()) fail(QStringLiteral("The report on %1 is closed.").arg(name_));
        const QList<uint> chars = toQ(line).toUcs4();
        // Blanks at the end show nothing: they never make a line of their own.
        qsizetype size = chars.size();
        while (size > 0 && chars[size - 1] == U' ') --size;
        qsizetype at = 0;
        do {
            const qsizetype n = std::min<qsizetype>(charsPerLine_, size - at);
            if (lineOnPage_ == linesPerPage_) newPage();
            const QString piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + at), n);
            painter_.drawText(QPointF(0, lineOnPage_ * lineHeight_ + ascent_), piece);
            ++lineOnPage_;
            at += n;
        } while (at < size);
    }

    void close() override {
        if (!painter_.isActive()) fail(QStringLiteral("The report on %1 is closed.").arg(name_));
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
        QSizeF size(image.width() / dpr * dev->logicalDpiX() / dpi, image.height() / dpr * dev->logicalDpiY() / dpi);
        if (size.isEmpty()) fail(QStringLiteral("There is nothing to print."));
        const double shrink = std::min({1.0, dev->width() / size.width(), dev->height() / size.height()});
        painter_.drawImage(QRectF(QPointF(0, 0), size * shrink), image);
        close();
    }

private:
    // The font asked for, else "Courier" 9 when the system has a fixed-pitch
    // font by that name (or an alias), else its own fixed-pitch font in 9 points.
    void setUp() {
        QFont font(QStringLiteral("Courier"), 9);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        if (font_) {
            font = *font_;
        } else if (!QFontInfo(font).fixedPitch()) {
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSize(9);
        }
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const QFontMetricsF fm(painter_.font(), painter_.device());
        lineHeight_ = fm.lineSpacing();
        ascent_ = fm.ascent();
        const double charWidth = fm.horizontalAdvance(QLatin1Char('M'));
        const QPaintDevice* dev = painter_.device();
        linesPerPage_ = std::max<qint64>(1, static_cast<qint64>(dev->height() / lineHeight_));
        charsPerLine_ = std::max<qsizetype>(1, static_cast<qsizetype>(dev->width() / charWidth));
        lineOnPage_ = 0;
    }

    void newPage() {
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

    std::optional<QFont> font_;
    // Destroyed bottom up: the painter before its device, the writer before its file.
    std::unique_ptr<QSaveFile> file_;
    std::unique_ptr<QPdfWriter> pdf_;
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QString name_;
    double lineHeight_ = 1;
    double ascent_ = 0;
    qint64 linesPerPage_ = 1;
    qsizetype charsPerLine_ = 1;
    qint64 lineOnPage_ = 0;
};

class CaptureJob : public ReportJob {
public:
    CaptureJob(CapturePrinterService& owner, std::size_t index) : owner_(owner), index_(index) {}

    void writeLine(std::string_view line) override {
        auto& r = owner_.reports[index_];
        if (r.closed) fail(QStringLiteral("The report is closed."));
        if (owner_.failAtLine >= 0 && static_cast<std::int64_t>(r.lines.size()) == owner_.failAtLine)
            fail(QStringLiteral("Printer failure at line %1.").arg(owner_.failAtLine));
        r.lines.emplace_back(line);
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

PrinterService& printers() {
    static QtPrinterService real;
    return g_service ? *g_service : real;
}

void setPrinterService(PrinterService* service) { g_service = service; }

const PrintTarget& currentPrintTarget() { return g_current; }
void setCurrentPrintTarget(PrintTarget target) { g_current = std::move(target); }

std::unique_ptr<ReportJob> QtPrinterService::openReport(const PrintTarget& target, const std::string& title,
                                                        const std::optional<QFont>& font) {
    auto job = std::make_unique<PainterReportJob>(font);
    if (target.pdfFile.empty()) job->openPrinter(target, title);
    else job->openPdf(target, title);
    return job;
}

void QtPrinterService::printImage(const PrintTarget& target, const std::string& title, const QImage& image,
                                  double screenDpi) {
    PainterReportJob job(std::nullopt);
    if (target.pdfFile.empty()) job.openPrinter(target, title);
    else job.openPdf(target, title);
    job.drawImage(image, screenDpi);
}

void CapturePrinterService::printImage(const PrintTarget& target, const std::string& title, const QImage& image,
                                       double screenDpi) {
    if (failOpen) fail(QStringLiteral("Printer failure on opening."));
    images.push_back({target, title, image, screenDpi});
}

std::unique_ptr<ReportJob> CapturePrinterService::openReport(const PrintTarget& target, const std::string& title,
                                                            const std::optional<QFont>& font) {
    if (failOpen) fail(QStringLiteral("Printer failure on opening."));
    reports.push_back({target, title, {}, false, font});
    return std::make_unique<CaptureJob>(*this, reports.size() - 1);
}

}  // namespace plat

bool TPrintDialog::Execute() {
    auto chosen = OfferSelection ? dialogs().printRangeDialog(plat::currentPrintTarget(), true)
                                 : dialogs().printDialog(plat::currentPrintTarget());
    if (!chosen) return false;
    Range = OfferSelection ? chosen->range : PrintRange::All;
    chosen->range = PrintRange::All;
    plat::setCurrentPrintTarget(std::move(*chosen));
    return true;
}

bool TPrinterSetupDialog::Execute() {
    auto chosen = dialogs().printerSetupDialog(plat::currentPrintTarget());
    if (!chosen) return false;
    chosen->range = PrintRange::All;
    plat::setCurrentPrintTarget(std::move(*chosen));
    return true;
}
