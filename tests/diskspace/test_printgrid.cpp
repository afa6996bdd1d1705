#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPageLayout>
#include <QPageSize>
#include <functional>
#include <memory>

#include "common/fixture.h"
#include "diskspace/Filemod.h"
#include "diskspace/clean.h"
#include "diskspace/gridreport.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/printer.h"

using plat::SharedText;

namespace {

const char kReportError[] = "Error printing report ... quitting";

// The example grid: three columns 60, 121 and 0 pixels wide (fields of 10,
// 20 and 0 characters), a header and three rows.
void fillExample(TStringGrid& g) {
    g.setColCount(3);
    g.setRowCount(4);
    // A field holds a sixth of the column's pixels in characters, with the remainder dropped: 60
    // gives 10, and 121 gives 20.
    g.setColWidths(0, 60);
    g.setColWidths(1, 121);
    g.setColWidths(2, 0);
    g.setRowLine(0, SharedText("Size in K\tFileName\tType"));
    g.setRowLine(1, SharedText("   12 K\tnotes.txt\tText Document"));
    // The leading tab makes the first cell empty, and the row has no third cell, so this row
    // covers both an empty and an absent text.
    g.setRowLine(2, SharedText("\ta-name-longer-than-twenty.txt"));
    g.setRowLine(3, SharedText("\xC3\xA4rger\t\xE2\x82\xAC.txt\tX"));
}

// Each field is padded to its width and followed by one blank, and a longer text runs on uncut. In
// the row with the long name the empty first cell gives 10 + 1 blanks; the name is followed by its
// own blank and by that of the zero-wide third column.
const std::vector<std::string> kExampleRows = {
    "Size in K  FileName             Type ",
    "   12 K    notes.txt            Text Document ",
    "           a-name-longer-than-twenty.txt  ",
    // Padding counts characters, not bytes.
    "\xC3\xA4rger      \xE2\x82\xAC.txt                X ",
};

// Each service is declared before the scope object that installs it, so the scope ends while its
// service still exists.
struct PrintFixture : ::testing::Test {
    ScriptedDialogService script;
    ScopedDialogService dialogScope{script};
    plat::CapturePrinterService printer;
    plat::ScopedPrinterService printerScope{printer};
    TStringGrid grid;

    void SetUp() override { fillExample(grid); }
    // GoogleTest runs this even after a failed ASSERT, so a target chosen in one test cannot reach
    // the next.
    void TearDown() override { plat::setCurrentPrintTarget({}); }
};

}  // namespace

TEST_F(PrintFixture, TheExampleGridAsAReport) {
    PrintTarget chosen;
    chosen.pdfFile = "C:\\REPORTS\\hogs.pdf";
    plat::setCurrentPrintTarget(chosen);

    PrintGrid(grid, "File Hogs larger or equal to 1 K matching *.* on drive(s) C: ");

    ASSERT_EQ(printer.reports.size(), 1u);
    const auto& r = printer.reports[0];
    EXPECT_EQ(r.target.pdfFile, "C:\\REPORTS\\hogs.pdf") << "printed where the print dialog said";
    EXPECT_TRUE(r.closed);
    // This must be an ASSERT, because the loop below reads the lines by index.
    ASSERT_EQ(r.lines.size(), 4 + kExampleRows.size());
    EXPECT_EQ(r.lines[0], "File Hogs larger or equal to 1 K matching *.* on drive(s) C: ");
    // Only the start of the line is checked, as the rest depends on the time of the run. rfind
    // with position 0 matches at the beginning only.
    EXPECT_EQ(r.lines[1].rfind("Printed : ", 0), 0u) << r.lines[1];
    EXPECT_EQ(r.lines[2], "");
    EXPECT_EQ(r.lines[3], "");
    for (std::size_t i = 0; i < kExampleRows.size(); ++i) EXPECT_EQ(r.lines[4 + i], kExampleRows[i]) << "row " << i;
    EXPECT_TRUE(script.calls.empty()) << "no box when all went well";
}

TEST(GridReport, PrintedLineInTheLocale) {
    struct Case {
        const char* locale;
        const char* line;
    };
    // Day 16 cannot be taken for a month, so the order of day and month shows, and hour 22 tells
    // the 12-hour clock from the 24-hour one. Two blanks part date and time.
    const Case cases[] = {
        {"en_US", "Printed : 12/16/2026  10:18:49 PM"},
        {"de_DE", "Printed : 16.12.2026  22:18:49"},
    };
    for (const Case& c : cases) {
        plat::setLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(GridReportPrintedLine(QDateTime(QDate(2026, 12, 16), QTime(22, 18, 49))), c.line);
    }
    plat::resetLocale();
}

TEST_F(PrintFixture, AFailureEndsTheReportWithOneBox) {
    struct Case {
        const char* what;
        bool failOpen;
        std::int64_t failAtLine;
        std::size_t linesKept;
    };
    const Case cases[] = {
        {"opening", true, -1, 0},
        {"the title", false, 0, 0},
        {"the Printed line", false, 1, 1},
        {"the header row", false, 4, 4},
        {"row 2", false, 6, 6},
        {"the last row", false, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer.reports.clear();
        printer.failOpen = c.failOpen;
        printer.failAtLine = c.failAtLine;
        script.calls.clear();

        PrintGrid(grid, "T");

        ASSERT_EQ(script.calls.size(), 1u);
        EXPECT_EQ(script.calls[0].kind, "message");
        EXPECT_EQ(script.calls[0].text, kReportError);
        EXPECT_EQ(script.calls[0].type, MsgDlgType::Error);
        EXPECT_EQ(script.calls[0].buttons, mbOK);
        // When opening fails no report exists, so there are no lines and no closing to check.
        if (c.failOpen) {
            EXPECT_TRUE(printer.reports.empty());
            continue;
        }
        ASSERT_EQ(printer.reports.size(), 1u);
        const auto& r = printer.reports[0];
        EXPECT_EQ(r.lines.size(), c.linesKept) << "the lines before the failure stay";
        EXPECT_TRUE(r.closed) << "the job is ended";
        for (std::size_t i = 4; i < r.lines.size(); ++i) EXPECT_EQ(r.lines[i], kExampleRows[i - 4]);
    }
}

// Unlike a failure in the title, the time line or a row, one in the empty lines or in closing is
// not turned into a box: it leaves PrintGrid as EInOutError.
TEST_F(PrintFixture, FailuresOutsideTheRowsReachTheApplication) {
    // The empty lines: the event ends with the exception, the job is still ended.
    printer.failAtLine = 2;
    EXPECT_THROW(PrintGrid(grid, "T"), EInOutError);
    ASSERT_EQ(printer.reports.size(), 1u);
    EXPECT_TRUE(printer.reports[0].closed);
    EXPECT_TRUE(script.calls.empty());

    // Closing after every row was written.
    printer.reports.clear();
    // The line failure is switched off so that closing is the only thing that fails.
    printer.failAtLine = -1;
    printer.failClose = true;
    EXPECT_THROW(PrintGrid(grid, "T"), EInOutError);
    ASSERT_EQ(printer.reports.size(), 1u);
    EXPECT_EQ(printer.reports[0].lines.size(), 4 + kExampleRows.size());

    // Closing after a failed row: that failure was reported, once.
    printer.reports.clear();
    printer.failAtLine = 5;
    // failClose is still set, so the row and the closing both fail. The row's failure has its box
    // already, and the second one must neither throw nor add another.
    EXPECT_NO_THROW(PrintGrid(grid, "T"));
    EXPECT_EQ(script.messages(), QStringList{kReportError});
}

TEST_F(PrintFixture, AnEmptyGridStillPrintsItsHeaderAndAnEmptyRow) {
    // No row count is set, so the grid has its header and one blank row, which makes 4 + 2 = 6
    // lines. The widths 36 and 30 give fields of 6 and 5 characters; "Extension" overruns its
    // field, while "Type" gets one blank of padding and the one after the field.
    TStringGrid empty;
    empty.setColCount(2);
    empty.setColWidths(0, 36);
    empty.setColWidths(1, 30);
    empty.setRowLine(0, SharedText("Extension\tType"));
    PrintGrid(empty, "File types for drive ");
    ASSERT_EQ(printer.reports.size(), 1u);
    const auto& lines = printer.reports[0].lines;
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "Extension Type  ");
    EXPECT_EQ(lines[5], std::string(6, ' ') + " " + std::string(5, ' ') + " ");
}

namespace {

// Where a printed line's pieces lie in it: each piece (its indent taken off)
// must stand at its place, and end at the line's end, before a blank or after
// a "\": never inside a word. "" when so, else what is wrong.
std::string brokenWord(const std::u32string& line, const std::vector<std::u32string>& pieces) {
    // This is the place in the line up to which the pieces have been matched. For the line "ab cd"
    // and the pieces "ab" and "  cd" it goes from 0 to 2, skips the blank to 3 and ends at 5.
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::u32string_view piece = pieces[i];
        // A carried piece may start with an indent that the line does not have, and the line may
        // have blanks at the break that were not printed. Both are skipped before comparing.
        if (i > 0) {
            while (!piece.empty() && piece.front() == U' ') piece.remove_prefix(1);
            while (at < line.size() && line[at] == U' ') ++at;
        }
        if (line.compare(at, piece.size(), piece) != 0) return "piece " + std::to_string(i) + " is not the line's text";
        at += piece.size();
        // Blanks at the end of the line do not count as text. For a line that is empty or all
        // blanks, find_last_not_of gives npos, and adding 1 wraps round to 0, so its end is at 0.
        const bool atEnd = at == line.find_last_not_of(U' ') + 1;
        if (!atEnd && line[at] != U' ' && line[at - 1] != U'\\')
            return "a word cut after piece " + std::to_string(i);
    }
    return at == line.find_last_not_of(U' ') + 1 ? "" : "text lost";
}

// Positions and lengths are compared with characters per line, so the text needs one unit per
// character; in UTF-8 the euro sign alone would count as three.
std::u32string codePoints(const std::string& s) {
    const QList<uint> u = QString::fromStdString(s).toUcs4();
    return std::u32string(u.begin(), u.end());
}

}  // namespace

// The date and the clean-up reports, as their windows lay out their grids, on
// A4 and Letter: the font fits the widest row where it can, and a row wider
// still goes on at a blank, never inside a word.
TEST(ReportPages, DateAndCleanUpReportsKeepWordsWhole) {
    ScriptedDialogService script;
    ScopedDialogService dialogScope{script};
    TempTree config;
    // Points the settings folder at an empty tree, so nothing stored on the machine can influence
    // the windows under test.
    ScopedEnv configHome("XDG_CONFIG_HOME", config.root());
    const std::string date = plat::formatShortDate(2024, 3, 10);
    const std::string deep = "C:\\Documents and Settings\\Project Reports\\Quarterly figures 2024\\Drafts for review";
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QWidget>()> make;
        std::vector<std::string> rows;
    };
    // Each list has a row with the deep folder, which is there to be too wide even at the smallest
    // font. The entries hold functions, so every paper size gets a newly made window.
    const Case cases[] = {
        {"dates", [] { return std::make_unique<TfrmMods>(); },
         {"b.txt\t" + date + "\t" + date + "\t" + date + "\tC:\\Docs\tText Document",
          "g.doc\t" + date + "\t" + date + "\t" + date + "\tC:\\Docs\\Letters\tMicrosoft Word document",
          "quarterly summary for the board.doc\t" + date + "\t" + date + "\t" + date + "\t" + deep +
              "\tMicrosoft Word document"}},
        {"clean-up", [] { return std::make_unique<TfrmClean>(); },
         {"   12 K\t" + date + "\t12:58:58 PM\t" + date + "\tC:\\work\\old.bak\tbackup file",
          "17179869184 K\t" + date + "\t12:58:58 PM\t" + date + "\t" + deep + "\\notes.bak\tbackup file"}},
    };
    for (const QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::Letter}) {
        PrintTarget target;
        target.pdfFile = "C:\\report.pdf";
        target.pageLayout = QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                        QPageLayout::Millimeter);
        plat::setCurrentPrintTarget(target);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on " + QPageSize::name(paper).toStdString());
            std::unique_ptr<QWidget> w = c.make();
            // The window is shown before its grid is filled, and only rows are put in afterwards:
            // the column widths are used just as the window leaves them.
            w->show();
            TStringGrid& g = *w->findChild<TStringGrid*>(QStringLiteral("grid"));
            g.setRowCount(static_cast<std::int64_t>(c.rows.size()) + 1);
            for (std::size_t r = 0; r < c.rows.size(); ++r)
                g.setRowLine(static_cast<std::int64_t>(r) + 1, SharedText(c.rows[r]));

            plat::CapturePrinterService printer;
            plat::ScopedPrinterService printerScope{printer};
            PrintGrid(g, "Files in a range of dates");
            ASSERT_EQ(printer.reports.size(), 1u);
            const auto& report = printer.reports[0];
            EXPECT_GE(report.page.font.pointSizeF(), plat::kReportFloorPoints);
            EXPECT_LT(report.page.font.pointSizeF(), 9) << "the rows are wider than Courier 9 allows";
            bool carried = false;
            // printed[i] holds the pieces in which lines[i] went onto the page, one if it fitted.
            // Every line is checked, the title and the empty ones included, not just the rows of
            // the grid.
            for (std::size_t i = 0; i < report.lines.size(); ++i) {
                const std::u32string line = codePoints(report.lines[i]);
                EXPECT_EQ(brokenWord(line, report.printed[i]), "") << report.lines[i];
                for (const std::u32string& p : report.printed[i])
                    EXPECT_LE(static_cast<std::int64_t>(p.size()), report.page.charsPerLine);
                carried = carried || report.printed[i].size() > 1;
            }
            // The row with the deep folder is wider than the page at the floor.
            EXPECT_TRUE(carried);
            // A row is carried on only once the font has shrunk as far as it may, so a report with
            // a carried row has to be at exactly the floor size.
            EXPECT_DOUBLE_EQ(report.page.font.pointSizeF(), plat::kReportFloorPoints);
        }
    }
    // This test does not use PrintFixture, so no TearDown resets the target for it.
    plat::setCurrentPrintTarget({});
}
