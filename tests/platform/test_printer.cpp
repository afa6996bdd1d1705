#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "common/fixture.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/localefmt.h"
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

namespace {

// The paper of a PDF file's first page and where its drawing starts, in
// millimetres: the page box, and the left and top margins the page's content
// is moved in by.
struct PdfPaper {
    double width = 0, height = 0, left = -1, top = -1;
};

PdfPaper pdfPaper(const std::string& pdf) {
    constexpr double mm = 25.4 / 72;
    PdfPaper paper;
    std::smatch m;
    static const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])");
    if (!std::regex_search(pdf, m, box)) return paper;
    const double heightPt = std::stod(m[2]);
    paper.width = std::stod(m[1]) * mm;
    paper.height = heightPt * mm;
    // The page's content stream opens with the matrix that places the paint
    // area on the page.
    static const std::regex streamStart("stream\r?\n");
    static const std::regex place(R"(([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm)");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), streamStart); it != std::sregex_iterator(); ++it) {
        const std::size_t from = static_cast<std::size_t>(it->position() + it->length());
        const std::size_t to = pdf.find("endstream", from);
        if (to == std::string::npos) break;
        QByteArray zipped("\x00\x10\x00\x00", 4);  // qUncompress's size hint: 1 MiB
        zipped.append(pdf.data() + from, static_cast<qsizetype>(to - from));
        const std::string content = qUncompress(zipped).toStdString();
        if (std::regex_search(content, m, place)) {
            paper.left = std::stod(m[3]) * mm;
            paper.top = (heightPt - std::stod(m[4])) * mm;
            break;
        }
    }
    return paper;
}

// The locale of the user, for the programs and for Qt's dialogs, for a scope.
class ScopedUserLocale {
public:
    explicit ScopedUserLocale(const QLocale& locale) {
        plat::setLocale(locale);
        QLocale::setDefault(locale);
    }
    ~ScopedUserLocale() {
        plat::resetLocale();
        QLocale::setDefault(saved_);
    }

private:
    QLocale saved_;
};

// Shows the real print dialog on `current` and confirms it; when `choose` is
// given, first opens the printer's properties, hands their page set-up to it
// and confirms them, as a user changing the paper would.
std::optional<PrintTarget> confirmPrintDialog(const PrintTarget& current, const std::function<void(QWidget&)>& choose) {
    bool asked = false, chosen = false;
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QElapsedTimer since;
    since.start();
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer, since] {
        QDialog* print = nullptr;
        QDialog* properties = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            if (auto* d = qobject_cast<QPrintDialog*>(top)) print = d;
            else if (top->inherits("QPrintPropertiesDialog")) properties = qobject_cast<QDialog*>(top);
        }
        const bool late = since.hasExpired(5000);
        if (properties) {
            if (auto* setup = properties->findChild<QWidget*>(QStringLiteral("pageSetup")); setup && !late) choose(*setup);
            properties->accept();
            chosen = true;
        } else if (print && choose && !asked && !late) {
            asked = true;
            // The properties dialog runs its own loop: clicked once this tick is over.
            if (auto* button = print->findChild<QPushButton*>(QStringLiteral("properties")))
                QTimer::singleShot(0, button, &QPushButton::click);
        } else if (print && (!choose || chosen || late)) {
            timer->stop();
            timer->deleteLater();
            if (late) print->reject();
            else print->accept();
        } else if (late) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    QtDialogService real;
    auto target = real.printDialog(current);
    if (choose && !chosen) ADD_FAILURE() << "the paper was never chosen";
    return target;
}

template <class Widget>
Widget* part(QWidget& setup, const char* name) {
    auto* w = setup.findChild<Widget*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no " << name << " in the page set-up";
    return w;
}

// The user picks a paper in the page set-up.
std::function<void(QWidget&)> pickPaper(QPageSize::PageSizeId id) {
    return [id](QWidget& setup) {
        if (auto* sizes = part<QComboBox>(setup, "pageSizeCombo")) {
            const int at = sizes->findText(QPageSize::name(id));
            ASSERT_GE(at, 0) << QPageSize::name(id).toStdString();
            sizes->setCurrentIndex(at);
        }
    };
}

// The user sets the top margin, in millimetres.
std::function<void(QWidget&)> topMargin(double mm) {
    return [mm](QWidget& setup) {
        if (auto* units = part<QComboBox>(setup, "unitCombo")) {
            const int at = units->findData(QVariant::fromValue(QPageLayout::Millimeter));
            ASSERT_GE(at, 0);
            units->setCurrentIndex(at);
        }
        if (auto* top = part<QDoubleSpinBox>(setup, "topMargin")) top->setValue(mm);
    };
}

}  // namespace

// What reaches the PDF file: the locale's paper with 15 mm margins (Letter
// where the locale measures in inches, else A4) unless the user chose other
// paper or margins in the dialog; a choice stays for the next dialog.
TEST_F(PdfFixture, PaperIsTheLocalesUnlessTheUserChoseOther) {
    ScriptedDialogService messages;
    ScopedDialogService scope(messages);
    struct Case {
        const char* what;
        QLocale locale;
        std::function<void(QWidget&)> choose;
        double width, height, left, top;  // mm
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    const double letterW = 215.9, letterH = 279.4, a4W = 210, a4H = 297;
    const Case cases[] = {
        {"en_US, as proposed", us, nullptr, letterW, letterH, 15, 15},
        {"de_DE, as proposed", de, nullptr, a4W, a4H, 15, 15},
        {"en_US, A4 chosen", us, pickPaper(QPageSize::A4), a4W, a4H, 15, 15},
        {"de_DE, Letter chosen", de, pickPaper(QPageSize::Letter), letterW, letterH, 15, 15},
        {"de_DE, a 25 mm top margin chosen", de, topMargin(25), a4W, a4H, 15, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedUserLocale locale(c.locale);
        PrintTarget current = pdfTarget("C:\\out.pdf");
        // The dialog once as the case says, then once more untouched on its choice.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "chosen" : "the next dialog");
            const auto target = confirmPrintDialog(current, round == 0 ? c.choose : nullptr);
            ASSERT_TRUE(target.has_value());
            ASSERT_EQ(target->pdfFile, "C:\\out.pdf");
            plat::QtPrinterService service;
            auto job = service.openReport(*target, "A report");
            job->writeLine("a line");
            job->close();
            const PdfPaper paper = pdfPaper(tree.read("out.pdf"));
            EXPECT_NEAR(paper.width, c.width, 0.5);
            EXPECT_NEAR(paper.height, c.height, 0.5);
            EXPECT_NEAR(paper.left, c.left, 0.5);
            EXPECT_NEAR(paper.top, c.top, 0.5);
            current = *target;
        }
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("; ").toStdString();
}
