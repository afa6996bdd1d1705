// The process page with runs of many results lines: the memo shows the
// results list where it lies, Save Stats writes it as the lines stand, and a
// Verbose run adds its lines while the window goes on answering.
#include <gtest/gtest.h>

#include "zqwindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <random>
#include <string>
#include <vector>

#include "multireplace/ZQMain.h"
#include "platform/codec.h"
#include "platform/linememo.h"
#include "platform/memo.h"

namespace {

const char* const kCancelNote = "PROCESSING WAS CANCELED PRIOR TO COMPLETION";

class ProcessPageTest : public ZQWindowTest {
protected:
    void SetUp() override {
        ZQWindowTest::SetUp();
        if (HasFatalFailure()) return;
        w->Run.PumpInterval = std::chrono::milliseconds(0);
        w->resize(700, 500);
        w->show();
        w->TabSetZQ->setTabIndex(0);
    }
    void TearDown() override {
        plat::setWriteFailureHook(nullptr);
        ZQWindowTest::TearDown();
    }
};

// A results line as a run writes one, now and then with bytes that are not
// UTF-8 or a very long found text; never a line break (lines are cut at LF).
std::string randomResultLine(std::mt19937& rng, std::int64_t i) {
    if (i % 100000 == 99) return "     " + std::to_string(i % 65536) + "    1:  " + std::string(1 << 20, 'w') + " -> v";
    switch (rng() % 50) {
        case 0: return " ";
        case 1: return "C:\\src\\caf\xC3\xA9\xFF" + std::to_string(i) + ".pas -> C:\\dest\\x.pas";
        case 2: return "";
        default: return "  " + std::to_string(i % 99999) + "  " + std::to_string(rng() % 200) + ":  x -> xx\t\x80";
    }
}

}  // namespace

TEST_F(ProcessPageTest, AMillionResultsLinesShowAtOnceAndSaveAsTheyStand) {
    std::mt19937 rng(7);
    std::vector<std::string> lines;  // the list as a vector of strings holds it
    for (std::int64_t i = 0; i < 1000000; ++i) {
        lines.push_back(randomResultLine(rng, i));
        w->Run.AddResult(lines.back());
    }
    ASSERT_TRUE(w->FResults == lines);
    w->FCancelled = true;
    w->Driver.ShowResults();
    QCoreApplication::processEvents();

    TLineMemo& memo = *w->MemoPRCS;
    ASSERT_EQ(memo.lineCount(), 1000002);
    EXPECT_EQ(memo.lineBytes(0), lines.front());
    EXPECT_EQ(memo.lineBytes(999999), lines.back());
    EXPECT_EQ(memo.lineBytes(1000000), "");
    EXPECT_EQ(memo.lineBytes(1000001), kCancelNote);
    // The memo holds no copy of the list.
    EXPECT_EQ(memo.lineBytes(777777).data(), w->FResults[777777].data());
    EXPECT_EQ(memo.caret(), TLineMemo::Position{});
    EXPECT_EQ(memo.topLine(), 0);
    EXPECT_FALSE(memo.grab().isNull());
    memo.scrollToLine(999990);
    EXPECT_FALSE(memo.grab().isNull());

    // Save Stats: byte for byte the lines joined with CR LF, as the list of
    // strings gave them.
    std::string want;
    for (const std::string& l : lines) {
        want += l;
        want += "\r\n";
    }
    want += std::string("\r\n") + kCancelNote + "\r\n";
    dlg.saveAnswers.push_back(std::string("C:\\dest\\zqstats.txt"));
    w->MemoPRCSDblClick();
    EXPECT_TRUE(dlg.messages().isEmpty());
    EXPECT_TRUE(tree.read("dest/zqstats.txt") == want);

    // A new run empties the list: the memo lets go of it at once.
    w->FResults.clear();
    EXPECT_EQ(memo.lineCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(memo.grab().isNull());
    w->ResetSession();
    EXPECT_EQ(memo.lineCount(), 0);
}

TEST_F(ProcessPageTest, VerboseRunAddsItsLinesWhileTheWindowAnswers) {
    std::string content;
    for (int i = 1; i <= 600; ++i) content += (i % 3 ? "keep " : "old ") + std::to_string(i) + "\n";
    tree.write("src/a.pas", content);
    w->MemoRL->setLinesBytes({"old new"});
    w->ListBoxSRCSourceFiles->addItem(QStringLiteral("a.pas"));
    w->EditDESTPath->setText(QStringLiteral("C:\\dest"));
    w->CheckBoxOPTVerbose->setChecked(true);

    // A timer stands for the user's events: it runs at every pump of the run.
    std::vector<std::int64_t> seen;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (w->FRunning) seen.push_back(w->MemoPRCS->lineCount());
    });
    tick.start();
    w->ButtonPRCSStartClick();
    tick.stop();

    ASSERT_GT(seen.size(), 10u);
    // The memo grew line by line as the file went on, and was shown in between.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.back(), 400);
    EXPECT_LE(seen.back(), 600);
    EXPECT_LT(seen[seen.size() / 4], seen.back());
    EXPECT_EQ(tree.read("dest/a.pas").substr(0, 23), "keep 1\nkeep 2\nnew 3\nkee");
    // After the run the memo shows the results, caret at the start.
    EXPECT_EQ(w->MemoPRCS->lineBytes(0), "TRAVINEX! PROCESSING STATISTICS");
    EXPECT_EQ(w->MemoPRCS->lineBytes(w->MemoPRCS->lineCount() - 1), "    600    1:  old -> new");
    EXPECT_EQ(w->MemoPRCS->caret(), TLineMemo::Position{});
}

TEST_F(ProcessPageTest, ContextOfAQuestionStandsInTheMemoWhileItIsAsked) {
    tree.write("src/a.pas", "one\ntwo\nold three\n");
    w->MemoRL->setLinesBytes({"old new /V"});
    w->ListBoxSRCSourceFiles->addItem(QStringLiteral("a.pas"));
    w->EditDESTPath->setText(QStringLiteral("C:\\dest"));
    std::vector<std::string> shown;
    dlg.modalHandlers.push_back([&](QDialog&) {
        shown = w->MemoPRCS->linesBytes();
        return static_cast<int>(mrYes);
    });
    w->ButtonPRCSStartClick();
    EXPECT_EQ(shown, (std::vector<std::string>{"     1: one", "     2: two", "     3: old three", "",
                                               "If replaced last line will become:", "", "        new three"}));
    EXPECT_EQ(tree.read("dest/a.pas"), "one\ntwo\nnew three\n");
}
