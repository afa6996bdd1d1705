#pragma once
// The printer service: a report is a list of text lines, written in a
// fixed-pitch font ("Courier" 9, else the system's fixed-pitch font) to the
// printer the print dialog chose, or into a PDF file, with page breaks of its
// own. The font is made smaller for the widest line to fit the page, down to
// a readable size; a line wider still goes on in the next lines, broken at a
// blank and indented under it, so that no word is cut. Tests put in a service
// that keeps the lines and can fail on purpose.
#include <QImage>
#include <cstdint>
#include <QFont>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace plat {

// One report on its way out. Every failure throws EInOutError.
class ReportJob {
public:
    virtual ~ReportJob() = default;
    // One line; a line wider than the page goes on in the next lines
    // (carryLine), and a full page is followed by a new one.
    virtual void writeLine(std::string_view line) = 0;
    // Ends the job: what was written is printed, or the PDF file is complete.
    virtual void close() = 0;
};

struct ReportOptions {
    std::optional<QFont> font;  // else "Courier" 9
    // The widest line the report will hold, in characters (code points), its
    // blanks at the end not counted; 0: not known. The font is made smaller
    // for it to fit the page, but never below kReportFloorPoints (or the
    // font's own size where that is smaller).
    std::int64_t widestLine = 0;
};
inline constexpr double kReportFloorPoints = 7.0;

// How a report lies on its pages.
struct ReportPage {
    QFont font;                  // in the size the report is printed in
    std::int64_t charsPerLine = 1;
    std::int64_t linesPerPage = 1;
};
// The page of a report on a paint device (its paintable area).
ReportPage layReportPage(const QPaintDevice& device, const ReportOptions& options);

// The printed lines of one line of text (code points) on lines of `width`
// characters: blanks at the end dropped, and each part that does not fit
// carried to a line of its own, indented by kCarryIndent, broken after the
// last blank that fits (the blanks dropped), else after the last "\", else
// at the width.
inline constexpr std::int64_t kCarryIndent = 8;
std::vector<std::u32string> carryLine(std::u32string_view line, std::int64_t width);

class PrinterService {
public:
    virtual ~PrinterService() = default;
    // Opens a report named title on the target; throws EInOutError when the
    // printer or the file cannot be opened.
    virtual std::unique_ptr<ReportJob> openReport(const PrintTarget& target, const std::string& title,
                                                  const ReportOptions& options = {}) = 0;
    // Prints one image on one page at the size it has on the screen (its
    // device-independent pixels at screenDpi), shrunk to the printable area
    // when larger. Throws EInOutError on any failure.
    virtual void printImage(const PrintTarget& target, const std::string& title, const QImage& image,
                            double screenDpi) = 0;
};

// The paper of a target that names none: the locale's (Letter where it
// measures in inches, else A4), portrait, with 15 mm margins, which every
// printer can print.
QPageLayout defaultPageLayout();

// The service in force (the real one unless a test put in another).
PrinterService& printers();
// Puts in a service (not owned); nullptr restores the real one.
void setPrinterService(PrinterService* service);

// The printer the print dialog chose last: the system's default printer until then.
const PrintTarget& currentPrintTarget();
void setCurrentPrintTarget(PrintTarget target);

// The real service: QPainter on a QPrinter, or on a QPdfWriter over a file
// that replaces an existing one only when it is complete.
class QtPrinterService : public PrinterService {
public:
    std::unique_ptr<ReportJob> openReport(const PrintTarget& target, const std::string& title,
                                          const ReportOptions& options = {}) override;
    void printImage(const PrintTarget& target, const std::string& title, const QImage& image, double screenDpi) override;
};

// For tests: keeps every report's lines, and the lines as they lie on the
// pages of a PDF file on the target's paper (the paper of a PDF written
// without one when the target has none). It can refuse to open, fail at the
// line of a chosen index (0-based, counted over one report; earlier lines are
// kept, the failing one is not), or fail on closing.
class CapturePrinterService : public PrinterService {
public:
    struct Report {
        PrintTarget target;
        std::string title;
        std::vector<std::string> lines;
        bool closed = false;
        ReportOptions options;
        ReportPage page;
        std::vector<std::vector<std::u32string>> printed;  // per line, its printed lines
    };
    std::vector<Report> reports;
    bool failOpen = false;
    std::int64_t failAtLine = -1;
    bool failClose = false;
    // Printed images, kept whole; failOpen refuses them too.
    struct Image {
        PrintTarget target;
        std::string title;
        QImage image;
        double screenDpi = 0;
    };
    std::vector<Image> images;

    std::unique_ptr<ReportJob> openReport(const PrintTarget& target, const std::string& title,
                                          const ReportOptions& options = {}) override;
    void printImage(const PrintTarget& target, const std::string& title, const QImage& image, double screenDpi) override;
};

// Puts a service in for a scope.
class ScopedPrinterService {
public:
    explicit ScopedPrinterService(PrinterService& s) { setPrinterService(&s); }
    ~ScopedPrinterService() { setPrinterService(nullptr); }
};

}  // namespace plat

// A window's print dialog: shows the dialog service's print dialog on the
// current printer and, when the user confirms it, makes the choice current.
class TPrintDialog {
public:
    bool Execute();
    // Offers the range "Selection" besides all pages.
    bool OfferSelection = false;
    // The range the last confirmed Execute chose.
    PrintRange Range = PrintRange::All;
};

// A window's printer set-up dialog: printer and paper for the current
// printer; a confirmed choice becomes current.
class TPrinterSetupDialog {
public:
    bool Execute();
};
