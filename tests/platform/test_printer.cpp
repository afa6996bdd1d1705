#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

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
