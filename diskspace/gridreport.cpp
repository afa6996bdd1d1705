#include "diskspace/gridreport.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <memory>

#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/printer.h"

namespace {

// Characters as a fixed-pitch font shows them: code points, a byte that is
// not UTF-8 counting as one.
std::int64_t shownLength(const std::string& text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return static_cast<std::int64_t>(text.size());
    const QString q = toQ(text);
    std::int64_t n = 0;
    for (qsizetype i = 0; i < q.size(); ++i) {
        if (q.at(i).isHighSurrogate() && i + 1 < q.size() && q.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

// The characters a line shows, its blanks at the end not counted.
std::int64_t printedLength(std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return shownLength(std::string(line));
}

// Closes the job on every way out. A close after a failure that was already
// reported stays quiet: the user sees one error box per report.
class JobCloser {
public:
    explicit JobCloser(plat::ReportJob& job) : job_(job) {}
    ~JobCloser() {
        if (open_) {
            try {
                job_.close();
            } catch (...) {
            }
        }
    }
    void close() {
        open_ = false;
        job_.close();
    }

private:
    plat::ReportJob& job_;
    bool open_ = true;
};

}  // namespace

std::vector<int> GridReportFieldWidths(const TStringGrid& Grid) {
    std::vector<int> widths;
    for (std::int64_t c = 0; c < Grid.ColCount(); ++c) widths.push_back(Grid.ColWidths(c) / 6);
    return widths;
}

std::string GridReportPrintedLine(const QDateTime& When) {
    const QDate d = When.date();
    const QTime t = When.time();
    return "Printed : " + plat::formatShortDate(d.year(), d.month(), d.day()) + "  " +
           plat::formatLongTime(t.hour(), t.minute(), t.second());
}

std::string GridReportRowLine(const plat::GridModel& Grid, std::int64_t Row, const std::vector<int>& FieldWidths) {
    std::string line;
    for (std::size_t c = 0; c < FieldWidths.size(); ++c) {
        const std::string cell = Grid.cell(static_cast<std::int64_t>(c), Row);
        line += cell;
        const std::int64_t pad = FieldWidths[c] - shownLength(cell);
        if (pad > 0) line.append(static_cast<std::size_t>(pad), ' ');
        line += ' ';
    }
    return line;
}

void ReportPrintError() {
    dialogs().messageDlg(QStringLiteral("Error printing report ... quitting"), MsgDlgType::Error, mbOK);
}

std::int64_t GridReportWidestLine(const plat::GridModel& Grid, const std::vector<int>& FieldWidths,
                                  const std::string& Title) {
    std::int64_t widest = printedLength(Title);
    widest = std::max(widest, printedLength(GridReportPrintedLine(QDateTime::currentDateTime())));
    for (std::int64_t r = 0; r < Grid.rowCount(); ++r)
        widest = std::max(widest, printedLength(GridReportRowLine(Grid, r, FieldWidths)));
    return widest;
}

void PrintGrid(TStringGrid& Grid, const std::string& Title) {
    const std::vector<int> widths = GridReportFieldWidths(Grid);
    const plat::GridModel& model = Grid.gridModel();
    plat::ReportOptions options;
    {
        // The printer service fits the font to the widest line.
        BusyCursor busy;
        options.widestLine = GridReportWidestLine(model, widths, Title);
    }
    std::unique_ptr<plat::ReportJob> job;
    try {
        job = plat::printers().openReport(plat::currentPrintTarget(), Title, options);
    } catch (const std::exception&) {
        ReportPrintError();
        return;
    }
    JobCloser closer(*job);

    try {
        job->writeLine(Title);
        job->writeLine(GridReportPrintedLine(QDateTime::currentDateTime()));
    } catch (const std::exception&) {
        ReportPrintError();
        return;  // the closer ends the job
    }
    // A failure here ends the event with the application's error box.
    job->writeLine("");
    job->writeLine("");

    bool failed = false;
    {
        BusyCursor busy;
        for (std::int64_t r = 0; r < model.rowCount(); ++r) {
            try {
                job->writeLine(GridReportRowLine(model, r, widths));
            } catch (const std::exception&) {
                failed = true;
                break;
            }
        }
    }
    if (failed) {
        ReportPrintError();
        return;  // the closer ends the job
    }
    closer.close();
}
