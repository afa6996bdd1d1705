// The main window on the scripted dialog service: its controls, the tool
// buttons and what they open, help, the About window and the search-path list.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <cstdlib>
#include <optional>
#include <unistd.h>

#include "common/fixture.h"
#include "diskspace/About.h"
#include "diskspace/Animate.h"
#include "diskspace/Main.h"
#include "diskspace/QzGrdBck.h"
#include "diskspace/helpers.h"
#include "diskspace/searchpath.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/winpath.h"

namespace {

// Puts every tool opener back as it was.
class ScopedOpeners {
public:
    // The openers are saved in the order of kAll, and the destructor relies on it: saved_[i]
    // belongs to kAll[i].
    ScopedOpeners() {
        for (ToolWindow t : kAll) saved_.push_back(GetToolOpener(t));
    }
    ~ScopedOpeners() {
        for (std::size_t i = 0; i < kAll.size(); ++i) SetToolOpener(kAll[i], saved_[i]);
    }
    // A tool left out of this list would be neither saved nor put back, and the tests that loop
    // over it would not replace its opener.
    static constexpr std::array<ToolWindow, 6> kAll = {ToolWindow::Dup,    ToolWindow::Mods,       ToolWindow::DirHog,
                                                       ToolWindow::Clean,  ToolWindow::Statistics, ToolWindow::Browse};
private:
    std::vector<ToolOpener> saved_;
};

// The ASSERT macros of GoogleTest return without a value, so they cannot be used here. A missing
// button is recorded as a failure and null is returned, which a caller must check before it goes
// on if it wants to survive that.
QPushButton* button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

QStringList listLines(QListWidget* lb) {
    QStringList out;
    for (int i = 0; i < lb->count(); ++i) out << lb->item(i)->text();
    return out;
}

// The member order matters: scoped is built on script, so script has to exist first and be
// destroyed last. The openers go back before either of them ends.
class MainWindow : public ::testing::Test {
protected:
    ScriptedDialogService script;
    ScopedDialogService scoped{script};
    ScopedOpeners openers;
};

TEST_F(MainWindow, ControlsCarryTheirCaptionsLabelsAndHints) {
    TfrmMain w;
    // The window is not shown in this test, so its layout has to be run by hand before the panel
    // positions and button widths below mean anything.
    w.layout()->activate();
    EXPECT_EQ(w.windowTitle(), "Tarnwick '95 Version 2.4 from Quorvel Corporation");
    struct Row {
        const char* name;
        const char* caption;
        const char* label;  // the bold text beside a tool button
        const char* hint;
    };
    // A null label marks a button that is no tool, for which the panel checks are skipped. The
    // blank at the end of "Quit and close " is part of the expected hint.
    const Row rows[] = {
        {"btDuplicate", "&Duplicate files", "Locate and view duplicate files", ""},
        {"btFileHog", "&File hogs", "Locate and view file hogs (large files)", ""},
        {"btFiles", "Files &accessed", "Files accessed within a range of dates", ""},
        {"btDirHogs", "Folder &hogs", "Displays large folders", ""},
        {"btClean", "&Quick clean", "Cleans up temporary files", ""},
        {"btStatistic", "&Statistics", "File/disk statistics", ""},
        {"btBrowse", "&Browse", "Browse through files and folders", ""},
        {"btReach", "Ab&out", nullptr, ""},
        {"btHelp", "H&elp", nullptr, ""},
        {"btClose", "E&xit", nullptr, "Quit and close "},
    };
    // Starting at -1 lets the first panel stand at y = 0 and still pass the "greater than" check.
    int previousTop = -1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QPushButton* b = button(w, r.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(r.hint));
        if (r.label) {
            // Each tool sits on its own panel with its label, the panels stacked in table order.
            QWidget* panel = b->parentWidget();
            // findChildren searches all levels below its widget, so a button placed straight on
            // the window would bring in the labels of every tool.
            ASSERT_NE(panel, &w);
            auto labels = panel->findChildren<QLabel*>();
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0]->text(), QString::fromUtf8(r.label));
            EXPECT_TRUE(labels[0]->font().bold());
            EXPECT_EQ(b->width(), 185);
            EXPECT_GT(panel->y(), previousTop);
            previousTop = panel->y();
        }
    }
    auto* lb1 = w.findChild<QListWidget*>("lb1");
    ASSERT_NE(lb1, nullptr);
    // isVisible would be false for every control of a window that has not been shown; isHidden
    // tells that the list itself is hidden.
    EXPECT_TRUE(lb1->isHidden());
    auto* back = w.findChild<TGradientBack*>("GradientBack1");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isAllBlue());
}

TEST_F(MainWindow, ShowingSetsHintsAndTheHelpFile) {
    TfrmMain w;
    // The hint switch belongs to the application, not to the window. Clearing it first proves that
    // showing the window turns it on, rather than an earlier test.
    App::setShowHint(false);
    w.show();
    EXPECT_TRUE(App::showHint());
    EXPECT_EQ(App::hintColor(), QColor(0, 255, 255));
    EXPECT_EQ(App::hintPause(), 1000);
    const std::string folder = App::exeFolderWin();
    // With an empty folder the comparison below would only test a path joined to nothing.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(App::helpFile(), JoinPath(folder, "tarnwick.hlp"));
    // A fixed-size window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    w.close();
}

TEST_F(MainWindow, ToolButtonsOpenTheirWindowsWithTheMainWindowAsOwner) {
    struct Opened {
        ToolWindow tool;
        bool dupMode;
        QWidget* owner;
    };
    std::vector<Opened> opened;
    // Each stub notes DupMode at the moment it is called, so the checks also prove that the button
    // sets the flag before it opens the window, not after.
    for (ToolWindow t : ScopedOpeners::kAll)
        SetToolOpener(t, [&opened, t](QWidget* owner) { opened.push_back({t, DupMode, owner}); });

    TfrmMain w;
    struct Case {
        const char* button;
        ToolWindow tool;
        bool dupMode;  // checked for the duplicates window only
    };
    // btDuplicate comes both before and after btFileHog, since both open the same tool and differ
    // only in the flag.
    const Case cases[] = {
        {"btDuplicate", ToolWindow::Dup, true},   {"btFileHog", ToolWindow::Dup, false},
        {"btDuplicate", ToolWindow::Dup, true},   {"btFiles", ToolWindow::Mods, false},
        {"btDirHogs", ToolWindow::DirHog, false}, {"btClean", ToolWindow::Clean, false},
        {"btStatistic", ToolWindow::Statistics, false}, {"btBrowse", ToolWindow::Browse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The flag starts at the opposite of the expected value. For btDuplicate it is false
        // before the click, so a true seen by the opener can only have been set by the click.
        DupMode = !c.dupMode;
        opened.clear();
        button(w, c.button)->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].tool, c.tool);
        EXPECT_EQ(opened[0].owner, &w);
        if (c.tool == ToolWindow::Dup) {
            EXPECT_EQ(opened[0].dupMode, c.dupMode);
        }
    }
}

// A null opener stands for a tool without a window: the click shows no box and raises no error.
// The flag is set regardless of the opener, and the five other buttons leave it as btFileHog set
// it.
TEST_F(MainWindow, ToolWithoutItsWindowDoesNothingButDupModeIsSet) {
    for (ToolWindow t : ScopedOpeners::kAll) SetToolOpener(t, nullptr);
    TfrmMain w;
    for (const char* name : {"btDuplicate", "btFileHog", "btFiles", "btDirHogs", "btClean", "btStatistic", "btBrowse"})
        button(w, name)->click();
    EXPECT_TRUE(script.calls.empty());
    EXPECT_FALSE(DupMode);  // btFileHog was the last of the two
    button(w, "btDuplicate")->click();
    EXPECT_TRUE(DupMode);
}

// A stand-in tool window.
class FakeTool : public QDialog {
public:
    // The name is checked below as the text recorded for the modal call.
    explicit FakeTool(QWidget* owner) : QDialog(owner) { setObjectName("FakeTool"); }
};

TEST_F(MainWindow, ModalToolWindowIsFreedAlsoWhenAnExceptionPasses) {
    SetToolOpener(ToolWindow::Clean, ShowModalWindow<FakeTool>);
    TfrmMain w;
    // A QPointer turns null when its object is destroyed, so it shows after the call whether the
    // dialog was freed, without touching freed memory.
    QPointer<QDialog> seen;
    // The handlers are used up in order, one for each modal window: the first run ends normally,
    // the second leaves by an exception.
    script.modalHandlers.push_back([&](QDialog& d) -> int {
        seen = &d;
        EXPECT_EQ(d.parentWidget(), &w);
        return mrOk;
    });
    script.modalHandlers.push_back([&](QDialog& d) -> int {
        seen = &d;
        throw std::runtime_error("failed inside the window");
    });
    button(w, "btClean")->click();
    EXPECT_TRUE(seen.isNull());
    // The method is called directly because Qt does not support exceptions thrown out of a slot
    // through its signal and event code.
    EXPECT_THROW(w.btCleanClick(), std::runtime_error);
    EXPECT_TRUE(seen.isNull());
    // The run that failed is recorded too, hence two calls.
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[0].kind, "modal");
    EXPECT_EQ(script.calls[0].text, "FakeTool");
}

TEST_F(MainWindow, AboutOpensModallyWithBothPicturesPlaying) {
    TfrmMain w;
    QPointer<QDialog> about;
    // The checks run inside the handler because the dialog exists only while it is open. They use
    // EXPECT, since a lambda that returns int cannot hold the ASSERT macros.
    script.modalHandlers.push_back([&](QDialog& d) -> int {
        about = &d;
        EXPECT_EQ(d.windowTitle(), "How to contact us");
        EXPECT_EQ(d.parentWidget(), &w);
        struct Pic {
            const char* name;
            int interval;
            int frame;
            bool reverse;
        };
        // The bitmap is a strip: 160 pixels hold five frames of 32, which matches FrameCount and
        // the control's size. The second picture plays backwards and is expected at frame 4, the
        // first forwards at frame 1.
        for (const Pic& p : {Pic{"Animated1", 260, 1, false}, Pic{"Animated2", 250, 4, true}}) {
            SCOPED_TRACE(p.name);
            auto* a = d.findChild<TAnimated*>(p.name);
            if (!a) {
                ADD_FAILURE() << "missing";
                continue;
            }
            EXPECT_EQ(a->Interval(), p.interval);
            EXPECT_EQ(a->FrameCount(), 5);
            EXPECT_EQ(a->Frame(), p.frame);
            EXPECT_TRUE(a->Play());
            EXPECT_EQ(a->Reverse(), p.reverse);
            EXPECT_TRUE(a->Loop());
            EXPECT_TRUE(a->HasTimer());
            EXPECT_EQ(a->BitMap().size(), QSize(160, 32));
            EXPECT_EQ(a->size(), QSize(32, 32));
        }
        auto* back = d.findChild<TGradientBack*>();
        EXPECT_TRUE(back && !back->isAllBlue());
        auto* ok = d.findChild<QPushButton*>("OKBtn");
        EXPECT_TRUE(ok && ok->isDefault());
        // Clicking the default button must set the result by itself; the handler only passes on
        // what the dialog holds afterwards.
        if (ok) ok->click();
        EXPECT_EQ(d.result(), mrOk);
        return d.result();
    });
    button(w, "btReach")->click();
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].title, "How to contact us");
    EXPECT_TRUE(about.isNull());
}

TEST_F(MainWindow, HelpWithoutItsPageEndsInAnErrorBox) {
    // The drives lie in a fixture, so neither the program's folder nor the
    // current folder holds the page.
    TempTree tree;
    ScopedDrives drives({{'C', tree.root()}});
    ASSERT_EQ(chdir(tree.root().c_str()), 0);
    TfrmMain w;
    button(w, "btHelp")->click();
    const QStringList messages = script.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("tarnwick.html")) << messages[0].toStdString();
    EXPECT_EQ(script.calls.back().type, MsgDlgType::Error);
    // The setting goes on naming the .hlp file, although the page looked for and named in the box
    // is the .html one.
    EXPECT_TRUE(App::helpFile().ends_with("tarnwick.hlp"));
}

TEST_F(MainWindow, ExitClosesTheMainWindow) {
    TfrmMain w;
    w.show();
    // Counting the signal, rather than noting that it came, also catches a window that reports its
    // closing twice.
    int closed = 0;
    QObject::connect(&w, &TfrmMain::closed, [&] { ++closed; });
    button(w, "btClose")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closed, 1);
}

// The path is cut at each ";", and empty pieces count: "C:\a;;C:\b" gives three lines and ";"
// gives two. An empty path is the exception and gives none. The system folder and then the Windows
// folder follow, each only if not empty. Upper case touches ASCII letters only, so the bytes of an
// accented letter stay as they are while the "t" between two of them becomes "T".
TEST(SearchPathList, SplitsPathAndAddsTheSystemFolders) {
    struct Case {
        const char* name;
        const char* path;
        const char* systemFolder;
        const char* windowsFolder;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no ';' gives one line", "C:\\Bin", "", "C:\\Cfg", {"C:\\BIN", "C:\\CFG"}},
        {"a trailing ';' gives an empty last line", "C:\\bin;C:\\usr\\bin;", "", "C:\\cfg",
         {"C:\\BIN", "C:\\USR\\BIN", "", "C:\\CFG"}},
        {"the piece after the last ';' is listed", "C:\\a;D:\\b", "", "", {"C:\\A", "D:\\B"}},
        {"an empty piece gives an empty line", "C:\\a;;C:\\b", "", "C:\\w", {"C:\\A", "", "C:\\B", "C:\\W"}},
        {"a lone ';' gives two empty lines", ";", "", "", {"", ""}},
        {"missing PATH adds no path line", "", "", "C:\\cfg", {"C:\\CFG"}},
        {"system folder before the Windows folder", "C:\\x", "C:\\sys", "C:\\win", {"C:\\X", "C:\\SYS", "C:\\WIN"}},
        {"a trailing backslash is kept", "C:\\bin\\", "", "", {"C:\\BIN\\"}},
        {"only a to z change case", "C:\\\xC3\xA9t\xC3\xA9", "", "", {"C:\\\xC3\xA9T\xC3\xA9"}},
        {"nothing at all", "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildSearchPathList(c.path, c.systemFolder, c.windowsFolder), c.lines);
    }
}

TEST(SearchPathList, MainWindowListsPathAndTheWindowsFolder) {
    TempTree tree;
    tree.mkdir("bin");
    tree.mkdir("Tools/Bin");
    tree.mkdir("cfg");
    ScopedDrives drives({{'C', tree.root()}});
    // In this setup the configuration folder plays the part of the Windows folder, which is why
    // C:\CFG ends every expected list.
    ScopedEnv config("XDG_CONFIG_HOME", tree.path("cfg"));
    struct Case {
        const char* name;
        std::optional<std::string> path;
        QStringList lines;
    };
    const Case cases[] = {
        {"two folders", tree.path("bin") + ":" + tree.path("Tools/Bin"), {"C:\\BIN", "C:\\TOOLS\\BIN", "C:\\CFG"}},
        {"one folder", tree.path("Tools/Bin"), {"C:\\TOOLS\\BIN", "C:\\CFG"}},
        {"missing PATH", std::nullopt, {"C:\\CFG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PATH has to be set before the window is built, as the list is already read from the
        // window without showing it. The entries are separated by ":" here and come out as paths
        // on drive C.
        ScopedEnv path("PATH", c.path);
        TfrmMain w;
        EXPECT_EQ(listLines(w.findChild<QListWidget*>("lb1")), c.lines);
        QStringList shared;
        for (const std::string& s : SearchPathList()) shared << toQ(s);
        EXPECT_EQ(shared, c.lines);
        EXPECT_TRUE(IsOnSearchPath("C:\\cfg"));
        // Both cases with a PATH contain Tools/Bin, so the lookup succeeds exactly when PATH is
        // set, and the lower-case spelling shows that case is ignored. C:\TOOLS is only the start
        // of an entry and must not match.
        EXPECT_EQ(IsOnSearchPath("c:\\tools\\bin"), c.path.has_value());
        EXPECT_FALSE(IsOnSearchPath("C:\\TOOLS"));
    }
}

TEST(SearchPathList, TrailingBackslashMatchesOnlyItsOwnSpelling) {
    SetSearchPathList(BuildSearchPathList("C:\\Tools\\;C:\\Bin", "", ""));
    EXPECT_TRUE(IsOnSearchPath("C:\\tools\\"));
    EXPECT_FALSE(IsOnSearchPath("C:\\tools"));
    EXPECT_TRUE(IsOnSearchPath("c:\\bin"));
    EXPECT_FALSE(IsOnSearchPath("C:\\bin\\"));
    // The list is shared by the whole program; emptying it keeps these folders out of later tests.
    SetSearchPathList({});
}

}  // namespace
