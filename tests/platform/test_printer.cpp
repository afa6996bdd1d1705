#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <QPageLayout>
#include <QPageSize>

#include "common/fixture.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/printer.h"

namespace {

// Pages of a PDF file: its page objects.
int pdfPages(const std::string& pdf) {
    static const std::regex page(R"(/Type\s*/Page[^s])");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

std::vector<std::string> folderNames(const std::string& hostFolder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(hostFolder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

PrintTarget pdfTarget(const std::string& winPath) {
    PrintTarget t;
    t.pdfFile = winPath;
    return t;
}

struct PdfFixture : ::testing::Test {
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};

    // Writes the lines as one report into C:\<name> and gives the file's bytes.
    std::string report(const std::string& name, const std::vector<std::string>& lines) {
        plat::QtPrinterService service;
        auto job = service.openReport(pdfTarget("C:\\" + name), "A report");
        for (const auto& l : lines) job->writeLine(l);
        job->close();
        return tree.read(name);
    }
};

}  // namespace

TEST_F(PdfFixture, LinesBecomePagesOfAPdfFile) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int minPages, maxPages;
    };
    const std::string wide(1000, 'w');
    const Case cases[] = {
        {"no line", {}, 1, 1},
        {"a few lines", {"Title", "Printed : 12/16/2026  10:18:49 PM", "", "", "Name       Size "}, 1, 1},
        // Courier 9 on A4 holds some 60 to 90 lines a page.
        {"500 lines", std::vector<std::string>(500, "a line"), 5, 9},
        // A line wider than the page goes on in the next lines, none cut off.
        {"wide lines", std::vector<std::string>(60, wide), 5, 20},
        // Blanks at the end of a line (padded fields) never spill into a line of their own.
        {"padded lines", std::vector<std::string>(50, "name" + std::string(500, ' ')), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = report("out.pdf", c.lines);
        ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
        EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
        const int pages = pdfPages(pdf);
        EXPECT_GE(pages, c.minPages);
        EXPECT_LE(pages, c.maxPages);
    }
}

TEST_F(PdfFixture, AnExistingFileIsReplacedOnlyByAFinishedReport) {
    tree.write("out.pdf", "old");
    {
        plat::QtPrinterService service;
        auto job = service.openReport(pdfTarget("C:\\out.pdf"), "dropped");
        job->writeLine("never finished");
    }  // dropped without closing
    EXPECT_EQ(tree.read("out.pdf"), "old");
    EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"out.pdf"}) << "no scratch file left behind";

    const std::string pdf = report("out.pdf", {"done"});
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"out.pdf"});
}

TEST_F(PdfFixture, OpeningFailsWithAMessage) {
    struct Case {
        const char* what;
        PrintTarget target;
    };
    PrintTarget noPrinter;
    noPrinter.printerName = "No printer of this name";
    const Case cases[] = {
        {"folder missing", pdfTarget("C:\\missing\\out.pdf")},
        {"drive missing", pdfTarget("Q:\\out.pdf")},
        {"a folder in the file's place", pdfTarget("C:\\sub")},
        {"printer missing", noPrinter},
    };
    tree.mkdir("sub");
    plat::QtPrinterService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            service.openReport(c.target, "r");
            ADD_FAILURE() << "opened";
        } catch (const EInOutError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    EXPECT_EQ(folderNames(tree.root()), std::vector<std::string>{"sub"});
}

// A line too wide for its page goes on at a blank (or after a "\\", or at the
// width where there is neither), indented, and keeps every character.
TEST(ReportLines, CarriedAtABlankIndented) {
    struct Case {
        const char* what;
        std::u32string line;
        std::int64_t width;
        std::vector<std::u32string> printed;
    };
    const std::u32string in(8, U' ');  // plat::kCarryIndent
    const Case cases[] = {
        {"fits", U"12/28/2000  Word document", 30, {U"12/28/2000  Word document"}},
        {"blanks at the end dropped", U"abc" + std::u32string(100, U' '), 30, {U"abc"}},
        {"empty", U"", 30, {U""}},
        {"at the last blank that fits", U"g.doc      C:\\DOCS   Microsoft Word document", 30,
         {U"g.doc      C:\\DOCS   Microsoft", in + U"Word document"}},
        {"a word ending at the edge", U"aaaa bbbbbbbbbbbbbbbbbbbbbbbbb ccc", 30,
         {U"aaaa bbbbbbbbbbbbbbbbbbbbbbbbb", in + U"ccc"}},
        {"no blank: after the last backslash", U"C:\\PROJECTS\\SOURCES\\WIDGETS\\NAME.TXT", 30,
         {U"C:\\PROJECTS\\SOURCES\\WIDGETS\\", in + U"NAME.TXT"}},
        {"neither: at the width", std::u32string(45, U'w'), 30,
         {std::u32string(30, U'w'), in + std::u32string(15, U'w')}},
        {"leading blanks stay, and are no place to break", U"     " + std::u32string(40, U'x'), 30,
         {U"     " + std::u32string(25, U'x'), in + std::u32string(15, U'x')}},
        {"a narrow page: no indent", U"one two three", 8, {U"one two", U"three"}},
        {"several lines", U"alpha beta gamma delta epsilon zeta eta theta iota kappa", 24,
         {U"alpha beta gamma delta", in + U"epsilon zeta eta", in + U"theta iota kappa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::u32string> printed = plat::carryLine(c.line, c.width);
        EXPECT_EQ(printed, c.printed);
        for (const std::u32string& p : printed) EXPECT_LE(static_cast<std::int64_t>(p.size()), c.width);
    }
}

// The report's font is made smaller for its widest line to fit the page, on
// A4 and Letter, but never below the readable floor; lines wider still are
// carried.
TEST(ReportLines, TheFontShrinksToTheWidestLineDownToAFloor) {
    for (const QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::Letter}) {
        SCOPED_TRACE(QPageSize::name(paper).toStdString());
        PrintTarget target;
        target.pdfFile = "C:\\r.pdf";
        target.pageLayout = QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                        QPageLayout::Millimeter);
        plat::CapturePrinterService capture;
        capture.openReport(target, "r")->close();
        const plat::ReportPage nine = capture.reports.back().page;
        EXPECT_DOUBLE_EQ(nine.font.pointSizeF(), 9);
        EXPECT_GT(nine.charsPerLine, 80);
        EXPECT_LT(nine.charsPerLine, 110);

        struct Case {
            std::int64_t widest;
            bool shrinks, fits;
        };
        for (const Case c : {Case{nine.charsPerLine, false, true}, Case{nine.charsPerLine + 15, true, true},
                             Case{400, true, false}}) {
            SCOPED_TRACE(c.widest);
            plat::ReportOptions options;
            options.widestLine = c.widest;
            capture.openReport(target, "r", options)->close();
            const plat::ReportPage page = capture.reports.back().page;
            EXPECT_EQ(page.font.family(), nine.font.family());
            EXPECT_EQ(page.font.pointSizeF() < 9, c.shrinks) << page.font.pointSizeF();
            EXPECT_GE(page.font.pointSizeF(), plat::kReportFloorPoints);
            EXPECT_EQ(page.charsPerLine >= c.widest, c.fits) << page.charsPerLine;
            if (c.fits && c.shrinks) EXPECT_LT(page.charsPerLine, c.widest + 10) << "no smaller than needed";
            if (!c.fits) EXPECT_DOUBLE_EQ(page.font.pointSizeF(), plat::kReportFloorPoints);
            EXPECT_GT(page.linesPerPage, nine.linesPerPage - 1);
        }
    }
}

TEST(PrintDialog, AConfirmedChoiceBecomesTheCurrentPrinter) {
    ScriptedDialogService script;
    ScopedDialogService scope(script);
    plat::setCurrentPrintTarget({});

    TPrintDialog dlg;
    script.printAnswers.push_back(std::nullopt);
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(plat::currentPrintTarget().pdfFile.empty());

    script.printAnswers.push_back(pdfTarget("C:\\R\\list.pdf"));
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(plat::currentPrintTarget().pdfFile, "C:\\R\\list.pdf");

    // The next dialog opens on that choice; cancelling keeps it.
    EXPECT_FALSE(dlg.Execute());
    ASSERT_EQ(script.calls.size(), 3u);
    EXPECT_EQ(script.calls[2].kind, "print");
    EXPECT_EQ(script.calls[2].text, "C:\\R\\list.pdf");
    EXPECT_EQ(plat::currentPrintTarget().pdfFile, "C:\\R\\list.pdf");
    plat::setCurrentPrintTarget({});
}
