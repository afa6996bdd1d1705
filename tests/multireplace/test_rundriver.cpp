// The run driver through the main window, with the scripted dialog service:
// the checks before a run, the window during and after it, the results list,
// the missing-file box, Cancel, Close and the failures a run must survive.
#include <gtest/gtest.h>

#include "zqwindow.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QFont>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "common/fixture.h"
#include "multireplace/ZQConfig.h"
#include "multireplace/ZQDialog.h"
#include "multireplace/ZQMain.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/memo.h"
#include "platform/replacefile.h"
#include "platform/tabset.h"
#include "platform/winpath.h"

namespace {

// The scripted service, with a test's own code run as each message box opens
// (where, in a real box, the user could act or other events could arrive).
struct HookedDialogs : ScriptedDialogService {
    // Test code that runs while a message box counts as open. It may change files or window state
    // before the box's answer goes back to the run; left empty, boxes behave as in the base
    // service.
    std::function<void(const QString&)> onMessage;
    int messageDlg(const QString& text, MsgDlgType type, int buttons, const QString& title = {}) override {
        // The hook goes first, so a file it creates is already there when the run acts on the
        // answer. The test for an empty hook is needed because calling an empty std::function
        // throws.
        if (onMessage) onMessage(text);
        return ScriptedDialogService::messageDlg(text, type, buttons, title);
    }
};

// The last memo line of a cancelled run. Tests compare it with the memo's last line in both
// senses, so it also shows that a run was not cancelled.
const char* const kCancelNote = "PROCESSING WAS CANCELED PRIOR TO COMPLETION";

// Drives whole runs by calling ButtonPRCSStartClick, which returns once the run is over. Whatever
// a test wants to do or measure in mid-run must therefore be queued beforehand: a zero timer, a
// modal handler, the message hook or one of the file hooks.
class ZQRunTest : public ZQWindowFixture<HookedDialogs> {
protected:
    void SetUp() override {
        ZQWindowFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked about here before w is used.
        if (HasFatalFailure()) return;
        // With no interval between pumps, a zero timer queued before Start gets its turn even in a
        // run over one tiny file. The tests that measure the window in mid-run depend on that.
        w->Run.PumpInterval = std::chrono::milliseconds(0);
    }
    // The two hooks are set through free functions and would outlast the test. Clearing them here
    // also covers a test that an ASSERT ended early, whose lambda may refer to locals that are
    // gone.
    void TearDown() override {
        ZQWindowFixture::TearDown();
        plat::setWriteFailureHook(nullptr);
        plat::setReplaceRenameHook(nullptr);
    }

    // A set-up through the controls: replacement list, Source Files entries,
    // destination folder.
    void setUpRun(const std::vector<std::string>& list, const std::vector<std::string>& entries,
                  const char* dest = "C:\\dest") {
        // The replacement list is set whole, but the entries below are appended. A test that sets
        // up a second run calls ResetSession first, or the old entries would have to be reckoned
        // with.
        w->MemoRL->setLinesBytes(list);
        for (const std::string& e : entries) w->ListBoxSRCSourceFiles->addItem(toQ(e));
        w->EditDESTPath->setText(QString::fromUtf8(dest));
    }

    std::vector<std::string> memo() const { return w->MemoPRCS->linesBytes(); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const QString& m : dlg.messages()) out.push_back(fromQ(m));
        return out;
    }
    // Every name directly in the folder, sub-folders included, without order. Comparing the whole
    // set also catches a temporary file left behind. The folder must exist, as the iterator throws
    // otherwise.
    std::set<std::string> names(const std::string& rel) {
        std::set<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(tree.path(rel))) out.insert(e.path().filename().string());
        return out;
    }
    // The expected head of the results, built from the window's present set-up. Call it while the
    // controls still stand as they did for the run. The block naming a ZQ file is not part of it.
    std::vector<std::string> header() {
        std::vector<std::string> h = {"TRAVINEX! PROCESSING STATISTICS", " ", "Replacement Criteria:", " "};
        for (const std::string& l : BuildConfigLines(w->runSetup())) h.push_back(l);
        h.push_back(" ");
        h.push_back("Results:");
        return h;
    }

    // The window back at rest after a run, whatever ended it.
    void expectIdle() {
        // One button both starts and cancels, so its caption shows which of the two the window is
        // ready for.
        EXPECT_EQ(w->ButtonPRCSStart->text(), "&Start");
        EXPECT_FALSE(w->FRunning);
        EXPECT_TRUE(w->FIdle);
        EXPECT_FALSE(w->Driver.Busy());
        EXPECT_TRUE(w->ButtonPRCSReset->isEnabled());
        EXPECT_TRUE(w->MenuItemFile->menuAction()->isVisible());
        EXPECT_TRUE(w->MenuItemProcessStart->isVisible());
        // isHidden reports the widget's own state, whereas isVisible would be false for every
        // child of a window that is not shown. Several tests run without showing the window.
        EXPECT_FALSE(w->TabSetZQ->isHidden());
        EXPECT_FALSE(w->PanelHint->isHidden());
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
};

// Each case takes a set-up that could run and spoils or changes one aspect of it, then expects
// exactly one box and untouched files. The two warning cases are stopped by the answer No, the
// others by the check itself.
TEST_F(ZQRunTest, ChecksThatStopARunBeforeItBegins) {
    tree.write("src/a.pas", "old\n");
    const std::string sameDirList =
        "Same directory processing has been selected for C:\\src for all files in the \"Source Files\" list.\n\n"
        "WARNING: BACK UP ALL RELATED FILES BEFORE CONTINUING!\n\nContinue with processing?";
    const std::string sameDirTree =
        "Same directory processing has been selected for C:\\src including any sub-directories it may contain for "
        "files mask(s) *.pas\n\nWARNING: BACK UP ALL RELATED FILES BEFORE CONTINUING!\n\nContinue with processing?";
    const struct Case {
        const char* what;
        // Applied after setUpRun, so that it overrides the valid values, for instance the
        // destination C:\dest with C:\src.
        std::function<void(TFormZQ&)> setUp;
        std::string message;
        MsgDlgType type;
        int buttons;
    } cases[] = {
        {"same folders", [](TFormZQ& w) { w.EditDESTPath->setText(QStringLiteral("C:\\src")); },
         "Source directory and destination directory must be different.", MsgDlgType::Information, mbOK},
        {"no replacement list", [](TFormZQ& w) { w.MemoRL->clear(); },
         "You have either not choosen a valid ZQ file or have not entered any OldWord/NewWord replacement criteria.",
         MsgDlgType::Information, mbOK},
        {"mask without a star",
         [](TFormZQ& w) {
             w.CheckBoxOPTSameDir->setChecked(true);
             w.CheckBoxOPTSubDirs->setChecked(true);
             w.EditSRC->setText(QStringLiteral("PAS"));
         },
         "The \"File Mask\" edit line on the \"From File List\" page on the \"Source Files\" page must contain valid "
         "file masks such as \"*.MSK\" where the file name part is an \"*\".  It currently contains: PAS",
         MsgDlgType::Information, mbOK},
        {"No to the warning, list", [](TFormZQ& w) { w.CheckBoxOPTSameDir->setChecked(true); }, sameDirList,
         MsgDlgType::Warning, mbYesNo},
        {"No to the warning, tree",
         [](TFormZQ& w) {
             w.CheckBoxOPTSameDir->setChecked(true);
             w.CheckBoxOPTSubDirs->setChecked(true);
             w.EditSRC->setText(QStringLiteral("*.pas"));
         },
         sameDirTree, MsgDlgType::Warning, mbYesNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->ResetSession();
        setUpRun({"old new"}, {"a.pas"});
        c.setUp(*w);
        w->TabSetZQ->setTabIndex(0);
        dlg.calls.clear();
        dlg.messageAnswers = {mrNo};
        w->ButtonPRCSStartClick();
        // Fatal, because the lines below index the first call.
        ASSERT_EQ(dlg.calls.size(), 1u);
        EXPECT_EQ(fromQ(dlg.calls[0].text), c.message);
        EXPECT_EQ(dlg.calls[0].type, c.type);
        EXPECT_EQ(dlg.calls[0].buttons, c.buttons);
        EXPECT_EQ(tree.read("src/a.pas"), "old\n");
        EXPECT_TRUE(names("dest").empty());
        EXPECT_TRUE(w->FResults.empty());
        expectIdle();
    }
    // The first check brings the Destination Path page to the front.
    w->ResetSession();
    setUpRun({"old new"}, {"a.pas"}, "C:\\src");
    // Starting from page 0 makes the index 2 expected below proof that the check itself changed
    // the page.
    w->TabSetZQ->setTabIndex(0);
    w->ButtonPRCSStartClick();
    EXPECT_EQ(w->NotebookZQ->pageIndex(), 2);
    EXPECT_EQ(w->TabSetZQ->tabIndex(), 2);
}

// A box could be hidden behind a small window that stays on top, so the window keeps its 640 by
// 480 when the list holds /V or Verbose is on. The comment-line case shows that the text is
// searched as a whole, in either case of the letter: "REM check /v" is enough, though no rule asks
// for verification.
TEST_F(ZQRunTest, WindowShrinksOnTopOnlyWhenNoQuestionCanCome) {
    tree.write("src/a.pas", "nothing to change\n");
    const struct Case {
        const char* what;
        std::vector<std::string> list;
        bool verbose;
        bool shrinks;
    } cases[] = {
        {"plain rules", {"old new"}, false, true},
        {"a verifying rule", {"old new /V"}, false, false},
        {"/v in a comment line", {"REM check /v", "old new"}, false, false},
        {"Verbose", {"old new"}, true, false},
    };
    w->show();
    // The checks after the run on the active window and on the focus need both to be set
    // beforehand.
    QApplication::setActiveWindow(w.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->ResetSession();
        w->resize(640, 480);
        setUpRun(c.list, {"a.pas"});
        w->CheckBoxOPTVerbose->setChecked(c.verbose);
        w->MemoPRCS->setFocus();
        // Changing window flags in Qt can destroy and recreate the native window, which would lose
        // activation and focus. Comparing the id before and after shows that this did not happen.
        const WId native = w->winId();
        QSize during;
        bool onTop = false;
        bool tabsHidden = false, menusHidden = false, resetDisabled = false;
        // Queued now, fired when the run pumps events inside the Start call below. If it did not
        // fire, during would stay at its default of -1 by -1 and the size check would fail.
        QTimer::singleShot(0, w.get(), [&] {
            during = w->size();
            onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            tabsHidden = w->TabSetZQ->isHidden();
            menusHidden = !w->MenuItemFile->menuAction()->isVisible();
            resetDisabled = !w->ButtonPRCSReset->isEnabled();
        });
        w->ButtonPRCSStartClick();
        EXPECT_EQ(during, c.shrinks ? QSize(583, 95) : QSize(640, 480));
        EXPECT_EQ(onTop, c.shrinks);
        EXPECT_TRUE(tabsHidden);
        EXPECT_TRUE(menusHidden);
        EXPECT_TRUE(resetDisabled);
        EXPECT_EQ(w->size(), QSize(640, 480));
        // The same window, still active, its focus where it was.
        EXPECT_EQ(w->winId(), native);
        EXPECT_TRUE(w->isActiveWindow());
        EXPECT_TRUE(w->MemoPRCS->hasFocus());
        expectIdle();
        EXPECT_EQ(tree.read("dest/a.pas"), "nothing to change\n");
    }
}

// The window shrunk for a run keeps its client size of 583 by 95 where the
// Process page's top panel fits in it, else grows to the least height that
// shows the panel whole; inside it no control of the panel is cut or
// overlaps another, and the memo gives way. At the default font and at one
// half as large again.
TEST_F(ZQRunTest, ShrunkWindowShowsTheTopPanelWhole) {
    // Keeps a copy of the application font and puts it back on leaving the test, also when an
    // ASSERT returns early, so that later tests do not inherit the enlarged font.
    struct FontBack {
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } back;
    tree.write("src/a.pas", "old\n");
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        QFont f = back.font;
        // Scaled from the saved font, not from the current one, so the factors do not multiply up
        // over the loop.
        f.setPointSizeF(back.font.pointSizeF() * scale);
        QApplication::setFont(f);
        w = std::make_unique<TFormZQ>();
        // The fixture set this on the window just replaced; the new one needs it again for the
        // timer below to fire during the run.
        w->Run.PumpInterval = std::chrono::milliseconds(0);
        w->show();
        w->resize(640, 480);
        setUpRun({"old new"}, {"a.pas"});
        w->TabSetZQ->setTabIndex(0);  // Start is pressed on the Process page
        const QSize idle = w->size();  // the pages' least size at a large font
        const std::vector<QWidget*> panel = {w->ButtonPRCSStart, w->ButtonPRCSReset,   w->LabelPRCSNumFiles,
                                             w->LabelPRCSfn,     w->LabelPRCSLines,    w->LabelPRCSNumLines,
                                             w->LabelPRCSTot,    w->LabelPRCSTotNum,   w->ProgBarPRCSFile,
                                             w->ProgBarPRCSTotal};
        QSize client;
        std::vector<QRect> rects;
        std::vector<int> least;
        QRect hintLine, memo;
        // Starts at a value other than the expected 0, so that 0 can only have been measured.
        int panelSlack = -1;
        QTimer::singleShot(0, w.get(), [&] {
            // The widest texts a run shows.
            w->LabelPRCSNumFiles->setText("999 of 999:");
            w->LabelPRCSfn->setText("mmmmmmmm.mmm [99999999]");
            w->LabelPRCSNumLines->setText("9999999");
            w->LabelPRCSTotNum->setText("9999999");
            // New label texts merely post a layout request. Delivering it at once makes the sizes
            // read below those for the widest texts.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            client = w->size();
            // Positions in window coordinates, so that controls with different parents can be
            // compared. A null rectangle stands for a control that is not visible.
            auto place = [&](const QWidget* c) { return QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size()); };
            for (const QWidget* c : panel) {
                rects.push_back(c->isVisible() ? place(c) : QRect());
                // A control with a maximum height below its size hint cannot reach the hint, so
                // the smaller of the two is what it must get: a hint of 20 under a maximum of 12
                // asks for 12.
                least.push_back(std::min(c->minimumSizeHint().height(), c->maximumHeight()));
            }
            hintLine = w->PanelHint->isVisible() ? place(w->PanelHint) : QRect();
            if (w->MemoPRCS->isVisible()) memo = place(w->MemoPRCS);
            panelSlack = w->PanelPRCS->height() - w->PanelPRCS->sizeHint().height();
        });
        w->ButtonPRCSStartClick();

        // The lists stay empty if the timer did not fire, and the loop below indexes them by panel
        // position.
        ASSERT_EQ(rects.size(), panel.size());
        EXPECT_EQ(client.width(), 583);
        EXPECT_GE(client.height(), 95);
        // At 95 the panel fits and there may be room for the memo. Anything higher has to be the
        // least height, which leaves no room for the memo and no slack in the panel.
        if (client.height() > 95) {
            // The least height: nothing but the panel and the hint line.
            EXPECT_TRUE(memo.isNull());
            EXPECT_EQ(panelSlack, 0);
        }
        if (scale == 1.0) {
            EXPECT_EQ(client, QSize(583, 95));
        }
        const QRect area(QPoint(0, 0), client);
        for (std::size_t i = 0; i < panel.size(); ++i) {
            const std::string name = panel[i]->objectName().toStdString();
            ASSERT_FALSE(rects[i].isNull()) << name << " hidden";
            EXPECT_TRUE(area.contains(rects[i])) << name;
            EXPECT_GE(rects[i].height(), least[i]) << name;
            // A null rectangle intersects nothing, so a hidden hint line would pass here. It is
            // caught after the loop, since QRect::contains is false for a null rectangle.
            EXPECT_FALSE(rects[i].intersects(hintLine)) << name;
            for (std::size_t j = i + 1; j < panel.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << name << " / " << panel[j]->objectName().toStdString();
        }
        EXPECT_TRUE(area.contains(hintLine));
        if (!memo.isNull()) {
            EXPECT_TRUE(area.contains(memo));
            EXPECT_GE(memo.height(), w->MemoPRCS->minimumSizeHint().height());
        }
        // After the run the window and its memo are back.
        EXPECT_EQ(w->size(), idle);
        EXPECT_FALSE(w->MemoPRCS->isHidden());
        expectIdle();
    }
}

// After several files the counters are emptied and the bars hidden, as they would describe the
// last file alone; after a single file they stay. The results list is kept in both cases.
TEST_F(ZQRunTest, SeveralFilesClearThePageOneFileKeepsItsCounts) {
    for (const char* n : {"a.pas", "b.pas", "c.pas"}) tree.write(std::string("src/") + n, "nothing\n");
    setUpRun({"old new"}, {"a.pas", "b.pas", "c.pas"});
    w->OpenDialogZQ.fileName = "C:\\setup.ZQ";
    w->ButtonPRCSStartClick();
    std::vector<std::string> expected = header();
    // Inserted after the title line, which gives: title, blank, "ZQ File: ", the path, and then
    // the blank and "Replacement Criteria:" that header() had in second and third place.
    expected.insert(expected.begin() + 1, {" ", "ZQ File: ", "  C:\\setup.ZQ"});
    for (const char* n : {"a.pas", "b.pas", "c.pas"}) {
        expected.push_back(" ");
        expected.push_back(std::string("C:\\src\\") + n + " -> C:\\dest\\" + n + " [Nothing Replaced]");
    }
    EXPECT_EQ(w->FResults, expected);
    EXPECT_EQ(memo(), expected);
    for (QLabel* l : {w->LabelPRCSfn, w->LabelPRCSNumLines, w->LabelPRCSTotNum, w->LabelPRCSNumFiles, w->LabelPRCSTot,
                      w->LabelPRCSLines})
        EXPECT_TRUE(l->text().isEmpty()) << l->objectName().toStdString();
    EXPECT_TRUE(w->ProgBarPRCSFile->isHidden());
    EXPECT_TRUE(w->ProgBarPRCSTotal->isHidden());
    EXPECT_EQ(w->PanelHint->text(), "Processing... (press Cancel to stop)");
    EXPECT_EQ(names("dest"), (std::set<std::string>{"a.pas", "b.pas", "c.pas"}));
    expectIdle();

    // One file: the counts and the bars stay, the total bar full.
    w->ResetSession();
    tree.write("src/d.pas", "old\nold x\nkeep\n");
    setUpRun({"old new"}, {"d.pas"});
    w->ButtonPRCSStartClick();
    EXPECT_EQ(w->LabelPRCSNumFiles->text(), "1 of 1:");
    // The number in brackets is the file's size in bytes: "old\n" is 4, "old x\n" is 6 and
    // "keep\n" is 5, together 15.
    EXPECT_EQ(w->LabelPRCSfn->text(), "d.pas [15]");
    EXPECT_EQ(w->LabelPRCSNumLines->text(), "3");
    EXPECT_EQ(w->LabelPRCSTotNum->text(), "2");
    EXPECT_EQ(w->LabelPRCSTot->text(), "Changes:");
    EXPECT_EQ(w->LabelPRCSLines->text(), "Lines:");
    EXPECT_FALSE(w->ProgBarPRCSTotal->isHidden());
    EXPECT_EQ(w->ProgBarPRCSTotal->maximum(), 100);
    EXPECT_EQ(w->ProgBarPRCSTotal->value(), 100);
    EXPECT_EQ(tree.read("dest/d.pas"), "new\nnew x\nkeep\n");
    const std::vector<std::string> m = memo();
    // Six lines belong to this file: the blank, the names, two heading lines and one line for each
    // of the two replacements.
    const std::vector<std::string> tail(m.end() - 6, m.end());
    EXPECT_EQ(tail, (std::vector<std::string>{" ", "C:\\src\\d.pas -> C:\\dest\\d.pas",
                                              "   Line  Pos   Old Value -> New Value",
                                              "  -----  ---   ----------------------", "      1    1:  old -> new",
                                              "      2    1:  old -> new"}));
}

// The option silences the report, not the work: the destination is still written. A find-only run
// has nothing but its report to show, so there the option has no effect.
TEST_F(ZQRunTest, ResultsOutputTurnedOff) {
    tree.write("src/a.pas", "old\n");
    setUpRun({"old new"}, {"a.pas"});
    w->CheckBoxOPTNoResults->setChecked(true);
    w->ButtonPRCSStartClick();
    EXPECT_EQ(memo(), std::vector<std::string>{"Results output turned off in Options."});
    EXPECT_TRUE(w->FResults.empty());
    EXPECT_EQ(tree.read("dest/a.pas"), "new\n");
    // Find only keeps its results whatever the option says.
    w->CheckBoxOPTFindOnly->setChecked(true);
    // The source still holds "old", because the first run wrote to another folder, so this run
    // finds the same hit.
    w->ButtonPRCSStartClick();
    EXPECT_EQ(memo().front(), "TRAVINEX! PROCESSING STATISTICS");
    // A hit of a find-only run shows the value found and no arrow, as there is no new value.
    EXPECT_EQ(memo().back(), "      1    1:  old");
    EXPECT_EQ(w->LabelPRCSTot->text(), "Found:");
}

TEST_F(ZQRunTest, MissingFileRetryIgnoreAbort) {
    const struct Case {
        const char* what;
        int answer;
        bool aProcessed, bProcessed, cancelled;
    } cases[] = {
        {"Retry after the file is back", mrRetry, true, true, false},
        {"Ignore", mrIgnore, false, true, false},
        {"Abort", mrAbort, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tree.path("dest"));
        tree.mkdir("dest");
        // The Retry case, which comes first, creates this file, so it has to go before the next
        // case can find it missing.
        std::filesystem::remove(tree.path("src/a.pas"));
        tree.write("src/b.pas", "b\n");
        w->ResetSession();
        setUpRun({"x y"}, {"a.pas", "b.pas"});
        dlg.calls.clear();
        dlg.messageAnswers = {c.answer};
        // For Retry the file comes back while the box is open, so the second look finds it and the
        // box is not shown again. The other cases leave it missing.
        dlg.onMessage = [&](const QString&) {
            if (c.answer == mrRetry) tree.write("src/a.pas", "a\n");
        };
        w->ButtonPRCSStartClick();
        // The lambda refers to this pass's loop variable and must not outlive it.
        dlg.onMessage = nullptr;
        EXPECT_EQ(messages(), std::vector<std::string>{"Can not find \"C:\\src\\a.pas\""});
        EXPECT_EQ(dlg.calls[0].type, MsgDlgType::Error);
        EXPECT_EQ(dlg.calls[0].buttons, mbAbortRetryIgnore);
        EXPECT_EQ(tree.exists("dest/a.pas"), c.aProcessed);
        EXPECT_EQ(tree.exists("dest/b.pas"), c.bProcessed);
        EXPECT_EQ(w->FCancelled, c.cancelled);
        const std::vector<std::string> m = memo();
        // Compares two truth values: the note has to be there after Abort and has to be absent
        // after Retry and Ignore.
        EXPECT_EQ(m.back() == kCancelNote, c.cancelled);
        bool aListed = false;
        for (const std::string& l : m) aListed = aListed || l.find("a.pas ->") != std::string::npos;
        EXPECT_EQ(aListed, c.aProcessed);
        expectIdle();
    }
}

TEST_F(ZQRunTest, CancelDuringALongFileAndASecondStartWhileItUnwinds) {
    std::string content;
    for (int i = 1; i <= 20000; ++i) content += "line " + std::to_string(i) + (i == 5000 ? " STOP" : "") + "\n";
    tree.write("src/a.pas", content);
    tree.write("src/b.pas", "b\n");
    setUpRun({"STOP GO /V"}, {"a.pas", "b.pas"});
    // At the question of line 5000 the user presses Cancel, then the button
    // (now reading "&Start") once more, then answers Yes.
    dlg.modalHandlers.push_back([&](QDialog&) {
        // The first press finds a run going on and asks it to stop; the caption turns back at
        // once, although the run is still on the stack below this handler. The second press must
        // not start another run inside it, which the count of title lines checks afterwards.
        w->ButtonPRCSStartClick();
        EXPECT_EQ(w->ButtonPRCSStart->text(), "&Start");
        w->ButtonPRCSStartClick();
        return static_cast<int>(mrYes);
    });
    w->ButtonPRCSStartClick();
    const std::vector<std::string> m = memo();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], "");
    EXPECT_EQ(m.back(), kCancelNote);
    EXPECT_EQ(std::count(m.begin(), m.end(), std::string("TRAVINEX! PROCESSING STATISTICS")), 1);
    // The destination keeps the lines before the stop; the next file is never begun.
    std::string before;
    for (int i = 1; i < 5000; ++i) before += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(tree.read("dest/a.pas"), before);
    EXPECT_FALSE(tree.exists("dest/b.pas"));
    EXPECT_TRUE(dlg.messages().isEmpty());
    expectIdle();
}

// Here a.pas is finished before the stop and keeps its output. For b.pas the stop arrives between
// finding the source and opening the destination, so the old "precious" must survive.
TEST_F(ZQRunTest, StopSeenBeforeAFilesPassTouchesNoDestination) {
    tree.write("src/a.pas", "a\n");
    tree.write("dest/b.pas", "precious");
    setUpRun({"x y"}, {"a.pas", "b.pas"});
    // While the missing-file box is open, the file comes back and Cancel is pressed.
    dlg.messageAnswers = {mrRetry};
    dlg.onMessage = [&](const QString&) {
        tree.write("src/b.pas", "b\n");
        // Sets the request flag directly, standing in for the Cancel button. The box then answers
        // Retry, so the run goes on with a file that now exists and must notice the flag before
        // working on it.
        w->FCancelRequested = true;
    };
    w->ButtonPRCSStartClick();
    EXPECT_EQ(tree.read("dest/b.pas"), "precious");
    EXPECT_EQ(tree.read("dest/a.pas"), "a\n");
    EXPECT_EQ(names("dest"), (std::set<std::string>{"a.pas", "b.pas"}));
    EXPECT_EQ(memo().back(), kCancelNote);
    expectIdle();
}

// Windows names ignore case while the file system here does not, so each entry has to be matched
// to the name on disk. The results lines show the entry's own spelling, completed by the source
// folder where it has none.
TEST_F(ZQRunTest, SourceNamedWithCapitalsListedInLowerCase) {
    tree.write("src/Unit1.PAS", "old\r\n");
    tree.write("src/UNIT2.PAS", "old\n");
    setUpRun({"old new"}, {"c:\\src\\unit1.pas", "unit2.pas"});
    w->CheckBoxOPTSameDir->setChecked(true);
    w->ButtonPRCSStartClick();
    // Each file is read and replaced under its own name; no new name appears.
    EXPECT_EQ(names("src"), (std::set<std::string>{"Unit1.PAS", "UNIT2.PAS"}));
    EXPECT_EQ(tree.read("src/Unit1.PAS"), "new\r\n");
    EXPECT_EQ(tree.read("src/UNIT2.PAS"), "new\n");
    const std::vector<std::string> m = memo();
    EXPECT_NE(std::find(m.begin(), m.end(), "c:\\src\\unit1.pas -> c:\\src\\unit1.pas"), m.end());
    EXPECT_NE(std::find(m.begin(), m.end(), "C:\\src\\unit2.pas -> C:\\src\\unit2.pas"), m.end());
    expectIdle();
}

TEST_F(ZQRunTest, SameDirectoryRunOverAFolderTree) {
    tree.write("src/x.pas", "old\n");
    tree.write("src/sub/y.pas", "old old\n");
    tree.write("src/z.txt", "old\n");
    // No entries are listed: with same-directory and sub-directories both on, the files come from
    // walking the source folder with the mask.
    setUpRun({"old new"}, {});
    w->CheckBoxOPTSameDir->setChecked(true);
    w->CheckBoxOPTSubDirs->setChecked(true);
    w->EditSRC->setText(QStringLiteral("*.pas"));
    w->ButtonPRCSStartClick();
    EXPECT_EQ(tree.read("src/x.pas"), "new\n");
    EXPECT_EQ(tree.read("src/sub/y.pas"), "new new\n");
    EXPECT_EQ(tree.read("src/z.txt"), "old\n");
    EXPECT_EQ(names("src"), (std::set<std::string>{"sub", "x.pas", "z.txt"}));
    EXPECT_EQ(names("src/sub"), std::set<std::string>{"y.pas"});
    // The two files matching the mask, x.pas and sub\y.pas; z.txt is neither counted nor changed.
    EXPECT_EQ(w->FFileCount, 2);
    EXPECT_EQ(w->FSubDirFiles.size(), 2u);
    EXPECT_EQ(w->FChangeCount, 0);  // the page was cleared after a run over several files
    expectIdle();
}

// A blank at the end of a name is significant on this file system. If the folder were trimmed,
// tree/a.pas would be changed in place of its neighbour; if the mask were trimmed, "x.pas " would
// be missed.
TEST_F(ZQRunTest, NamesEndingInABlankAreTheirOwnFiles) {
    tree.write("tree/a.pas", "old\n");
    tree.write("tree /a.pas", "old\n");
    tree.write("tree /x.pas", "old\n");
    tree.write("tree /x.pas ", "old old\n");
    setUpRun({"old new"}, {});
    w->EditSRCPath->setText(QStringLiteral("C:\\tree "));  // as the folder list gives it
    w->CheckBoxOPTSameDir->setChecked(true);
    w->CheckBoxOPTSubDirs->setChecked(true);
    // The second mask ends in a blank and is the one that matches "x.pas ". With a.pas and x.pas
    // from the first mask, that makes the three files counted below.
    w->EditSRC->setText(QStringLiteral("*.pas;*.pas "));
    w->ButtonPRCSStartClick();
    EXPECT_EQ(tree.read("tree/a.pas"), "old\n");
    EXPECT_EQ(tree.read("tree /a.pas"), "new\n");
    EXPECT_EQ(tree.read("tree /x.pas"), "new\n");
    EXPECT_EQ(tree.read("tree /x.pas "), "new new\n");
    EXPECT_EQ(w->FFileCount, 3);
    EXPECT_EQ(names("tree "), (std::set<std::string>{"a.pas", "x.pas", "x.pas "}));
    expectIdle();
}

TEST_F(ZQRunTest, FolderOfTheWalkSwappedForALinkMidRunChangesNothingOutside) {
    tree.write("src/a.pas", "old\n");
    tree.write("src/sub/b.pas", "old\n");
    tree.write("src/sub/c.pas", "old\n");
    tree.write("outside/b.pas", "old outside\n");
    tree.write("outside/c.pas", "old outside\n");
    ::symlink(tree.path("outside").c_str(), tree.path("src/swap").c_str());
    // Keeps the exchange to a single one; a second would put the real folder back under its old
    // name.
    bool swapped = false;
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        // Another process exchanges the sub-folder with a link to a folder outside.
        if (!swapped)
            swapped = ::renameat2(AT_FDCWD, tree.path("src/sub").c_str(), AT_FDCWD, tree.path("src/swap").c_str(),
                                  RENAME_EXCHANGE) == 0;
        // Zero reports no error, so the replacement under way goes on. The exchange happens while
        // the first file is being replaced, after the walk has already listed the files in sub.
        return 0;
    });
    setUpRun({"old new"}, {});
    w->CheckBoxOPTSameDir->setChecked(true);
    w->CheckBoxOPTSubDirs->setChecked(true);
    w->EditSRC->setText(QStringLiteral("*.pas"));
    w->ButtonPRCSStartClick();
    // Cleared before the ASSERT, which may leave the test while the hook still refers to swapped.
    plat::setReplaceRenameHook(nullptr);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(tree.read("outside/b.pas"), "old outside\n");
    EXPECT_EQ(tree.read("outside/c.pas"), "old outside\n");
    // No name added either: a temporary file made beside the target through the link would show up
    // here.
    EXPECT_EQ(names("outside"), (std::set<std::string>{"b.pas", "c.pas"}));
    // Each file below the link is reported, no box asked; the run went on to the end.
    EXPECT_EQ(messages().size(), 1u);  // the same-directory question
    const std::vector<std::string> m = memo();
    for (const char* line : {"c:\\src\\sub\\b.pas -> [symbolic link, not processed]",
                             "c:\\src\\sub\\c.pas -> [symbolic link, not processed]"})
        EXPECT_NE(std::find(m.begin(), m.end(), line), m.end()) << line;
    EXPECT_EQ(w->FFileCount, 3);
    expectIdle();
}

TEST_F(ZQRunTest, RelativeEntriesLieBelowTheSourceFolderNotTheCurrentOne) {
    tree.write("proj/sub/unit2.pas", "old\n");
    tree.write("src/sub/unit2.pas", "decoy old\n");  // where the current folder would lead
    setUpRun({"old new"}, {"sub\\unit2.pas"});
    w->EditSRCPath->setText(QStringLiteral("C:\\proj"));
    ASSERT_TRUE(SetCurrentDir("C:\\src"));
    w->ButtonPRCSStartClick();
    // The destination takes the bare file name, without sub. Had the entry been resolved against
    // the current folder, the text would come from the decoy.
    EXPECT_EQ(tree.read("dest/unit2.pas"), "new\n");
    EXPECT_TRUE(dlg.messages().isEmpty()) << fromQ(dlg.messages().join("|"));
    expectIdle();
}

TEST_F(ZQRunTest, DefaultMaskFindsLowerCaseFilesInSubFolders) {
    tree.write("src/x.pas", "old\n");
    tree.write("src/sub/y.pas", "old\n");
    tree.write("src/sub/Z.Inc", "old\n");
    tree.write("src/sub/w.txt", "old\n");
    setUpRun({"old new"}, {});
    w->CheckBoxOPTFindOnly->setChecked(true);
    w->CheckBoxOPTSameDir->setChecked(true);
    w->CheckBoxOPTSubDirs->setChecked(true);
    // Fatal, because the test is about the default mask: its capitals must match y.pas and Z.Inc
    // whatever their case.
    ASSERT_EQ(w->EditSRC->text(), "*.PAS;*.DPR;*.DFM;*.INC");
    w->ButtonPRCSStartClick();
    std::vector<std::string> found = w->FSubDirFiles;
    // The order of a directory walk is not fixed, so the copy is sorted. Sorting goes by byte
    // value, which puts the capital Z before y, and "sub" before "x.pas".
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"C:\\src\\sub\\Z.Inc", "C:\\src\\sub\\y.pas", "C:\\src\\x.pas"}));
    EXPECT_EQ(w->FFileCount, 3);
    const std::vector<std::string> m = memo();
    // Each file with a hit gets its own heading line, so three of them mean that each of the three
    // files had one.
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& l) { return l.find("Search Value") != std::string::npos; }), 3);
    expectIdle();
}

TEST_F(ZQRunTest, BinaryFilesArePassedOverFormsGoToTheirPass) {
    // The control byte 1 is what makes this file count as binary; the explicit length takes
    // exactly the three bytes.
    tree.write("src/bin.dat", std::string("ab\x01", 3));
    tree.write("src/form.dfm", "object Form1: TForm1\n");
    setUpRun({"a b"}, {"bin.dat", "form.dfm"});
    w->ButtonPRCSStartClick();
    const std::vector<std::string> m = memo();
    const std::vector<std::string> tail(m.end() - 4, m.end());
    EXPECT_EQ(tail, (std::vector<std::string>{" ", "C:\\src\\bin.dat -> [binary / non-ASCII file, skipped]", " ",
                                              "C:\\src\\form.dfm -> C:\\dest\\form.dfm"}));
    // A form without a hit goes to the destination as it is.
    EXPECT_EQ(names("dest"), std::set<std::string>{"form.dfm"});
    EXPECT_EQ(tree.read("dest/form.dfm"), "object Form1: TForm1\n");
}

TEST_F(ZQRunTest, WriteFailureEndsTheFileNotTheRun) {
    tree.write("src/a.pas", "old\n");
    tree.write("src/b.pas", "old\n");
    setUpRun({"old new"}, {"a.pas", "b.pas"});
    // The hook is given the temporary file's path, a dotted name beside the destination that
    // contains the real one. Returning an errno makes the write fail, returning 0 lets it pass, so
    // b.pas is written normally.
    plat::setWriteFailureHook([](std::string_view temp) { return temp.find("/.a.pas.") != std::string_view::npos ? ENOSPC : 0; });
    w->ButtonPRCSStartClick();
    EXPECT_EQ(messages(), std::vector<std::string>{"Error writing C:\\dest\\a.pas. No space left on device."});
    // Neither a partial a.pas nor its temporary file remains.
    EXPECT_EQ(names("dest"), std::set<std::string>{"b.pas"});
    EXPECT_EQ(tree.read("dest/b.pas"), "new\n");
    const std::vector<std::string> m = memo();
    EXPECT_NE(std::find(m.begin(), m.end(),
                        "C:\\src\\a.pas -> C:\\dest\\a.pas [error writing: No space left on device, no destination written]"),
              m.end());
    EXPECT_EQ(w->FChangeCount, 0);  // cleared after a run over several files
    expectIdle();
}

// The exception leaves the verify question, passes through the run and reaches whoever pressed
// Start. On its way the window state must be restored and the unfinished output removed, or the
// next run could not begin.
TEST_F(ZQRunTest, ErrorEscapingTheRunStillBringsTheWindowBack) {
    tree.write("src/a.pas", "old\n");
    setUpRun({"old new /V"}, {"a.pas"});
    dlg.modalHandlers.push_back([](QDialog&) -> int { throw std::runtime_error("out of luck"); });
    EXPECT_THROW(w->ButtonPRCSStartClick(), std::runtime_error);
    expectIdle();
    EXPECT_TRUE(names("dest").empty());  // the unfinished file is gone
    // The next run goes as usual.
    dlg.modalHandlers.push_back([](QDialog&) { return static_cast<int>(mrYes); });
    w->ButtonPRCSStartClick();
    EXPECT_EQ(tree.read("dest/a.pas"), "new\n");
}

// Closing in mid-run cannot destroy the window under the running code. The close is refused, the
// run is asked to stop, and the window closes later, after Start has returned.
TEST_F(ZQRunTest, CloseDuringARunClosesOnceItHasUnwound) {
    tree.write("src/a.pas", "old\nold\n");
    setUpRun({"old new /V"}, {"a.pas"});
    w->show();
    dlg.modalHandlers.push_back([&](QDialog&) {
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible());
        return static_cast<int>(mrYes);
    });
    w->ButtonPRCSStartClick();
    EXPECT_EQ(memo().back(), kCancelNote);
    // The postponed close arrives through the event loop, so it takes a round of events before the
    // window is gone.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ZQRunTest, VerifyQuestionsGoThroughTheConfirmationDialog) {
    tree.write("src/a.pas", "old\nold\n");
    setUpRun({"old new /V"}, {"a.pas"});
    QString question;
    dlg.modalHandlers.push_back([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "FormZQConfirmDlg");
        // Copied while the dialog exists; the text is compared after the run.
        question = static_cast<TFormZQConfirmDlg&>(d).MemoQuestion->toPlainText();
        return static_cast<int>(mrNo);
    });
    // Handlers are used in the order they were added: No for the first line, which stays "old",
    // and Yes for the second, which becomes "new".
    dlg.modalHandlers.push_back([](QDialog&) { return static_cast<int>(mrYes); });
    w->ButtonPRCSStartClick();
    EXPECT_EQ(question, "Replace \"old\" with \"new\"?");
    EXPECT_EQ(tree.read("dest/a.pas"), "old\nnew\n");
}

}  // namespace
