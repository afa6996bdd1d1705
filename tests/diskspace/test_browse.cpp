// The folder browser and its wildcard dialog: the listing of one folder for a
// mask, the cells and the status, marking, the delete hand-over, closing with
// marks, deleting the shown folder, Run and View, the hand-over, drives that do
// not answer, the sorts and the pattern dialog.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/time.h>

#include "common/fixture.h"
#include "common/wholecontrols.h"
#include "diskspace/Main.h"
#include "diskspace/browse.h"
#include "diskspace/browselist.h"
#include "diskspace/browseopen.h"
#include "diskspace/deletion.h"
#include "diskspace/helpers.h"
#include "diskspace/qrecycle.h"
#include "diskspace/really.h"
#include "diskspace/viewopen.h"
#include "diskspace/wild.h"
#include "platform/codec.h"
#include "platform/deltree.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/filecontrols.h"
#include "platform/grid.h"
#include "platform/shellopen.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

namespace {

// Finds a control by its object name. A missing one is recorded as a failure with its name, and
// null is returned.
template <class T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) ADD_FAILURE() << "no control " << name;
    return c;
}
QPushButton* button(QWidget& w, const char* name) { return child<QPushButton>(w, name); }
TStringGrid& gridOf(QWidget& w) { return *child<TStringGrid>(w, "grid"); }
std::string panel(QWidget& w, const char* name) { return fromQ(child<QLabel>(w, name)->text()); }
QAction* action(QWidget& w, const char* name) { return child<QAction>(w, name); }

// Row 0 is the header. The blank row of an empty folder carries an empty object and is left out,
// so such a folder gives an empty list.
std::vector<std::string> names(TStringGrid& g) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r < g.RowCount(); ++r)
        if (!g.Objects(r).empty()) out.push_back(g.Objects(r).name.str());
    return out;
}

// Names are compared byte for byte, so A.TXT and a.txt are different rows. An unknown name records
// a failure and gives row 1, which lets the test go on with a row that exists.
std::int64_t rowOf(TStringGrid& g, const std::string& name) {
    for (std::int64_t r = 1; r < g.RowCount(); ++r)
        if (g.Objects(r).name.str() == name) return r;
    ADD_FAILURE() << "no row for " << name;
    return 1;
}

// The names come in row order, not in the order they were marked.
std::vector<std::string> markedNames(TStringGrid& g) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r < g.RowCount(); ++r)
        if (g.Objects(r).marked) out.push_back(g.Objects(r).name.str());
    return out;
}

// The model counts data rows from 0 without the header, so grid row 1 is model row 0. A plain
// press is sent before the double click, as a real mouse does, and both go straight to the
// viewport without an event loop.
void doubleClickRow(TStringGrid& g, std::int64_t row) {
    const QPoint at = g.visualRect(g.gridModel().index(static_cast<int>(row - 1), 1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(g.viewport(), &press);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(g.viewport(), &dbl);
}

void setTimes(const std::string& host, std::int64_t accessed, std::int64_t written) {
    // The array holds the access time first, then the modification time.
    const timeval tv[2] = {{static_cast<time_t>(accessed), 0}, {static_cast<time_t>(written), 0}};
    ASSERT_EQ(::utimes(host.c_str(), tv), 0) << host;
}

class BrowseTest : public ::testing::Test {
protected:
    // Listing a folder moves the current folder, so each test starts from the root of C:, which
    // the drive table below maps to the temporary tree.
    void SetUp() override { ASSERT_TRUE(SetCurrentDir("C:\\")); }
    // The hooks can hold references to a test's local variables, so they are dropped here even
    // when the test ended early on a failed assertion.
    void TearDown() override {
        plat::setOpenFileHook(nullptr);
        plat::setRemoveFailureHook(nullptr);
    }

    // The folder of the listing cases: three files that differ only in case
    // or by extension, one without an extension, and entries never listed.
    void writeMixed(const std::string& dir) {
        // The four listed files hold 1234, 2, 1 and 5 bytes, 1,242 together; the totals in the
        // tests below rest on these sizes.
        tree.write(dir + "/b.txt", std::string(1234, 'b'));
        tree.write(dir + "/A.TXT", "AA");
        tree.write(dir + "/a.txt", "a");
        tree.write(dir + "/noext", "noext");
        // The link and the pipe are named to match *.txt, so only their kind can keep them out of
        // a listing.
        tree.write(dir + "/.hidden", "h");
        tree.mkdir(dir + "/sub");
        fs::create_symlink(tree.path(dir + "/b.txt"), tree.path(dir + "/link.txt"));
        ASSERT_EQ(::mkfifo(tree.path(dir + "/fifo.txt").c_str(), 0600), 0);
    }

    // The folder is set before the mask and the window is shown last. An empty mask leaves the
    // window's own default in place. The caller owns the window.
    std::unique_ptr<TfrmBrowse> open(const std::string& folder, const std::string& mask = {}) {
        auto w = std::make_unique<TfrmBrowse>();
        w->setFolder(folder);
        if (!mask.empty()) w->setMask(mask);
        w->show();
        return w;
    }

    // The order of these members matters: the drives and both environment values take paths from
    // the tree, and the dialog scope refers to the script. They are built from top to bottom and
    // taken down in reverse.
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScopedEnv config{"XDG_CONFIG_HOME", tree.path(".config")};
    ScopedEnv data{"XDG_DATA_HOME", tree.path(".data")};
    ScriptedDialogService script;
    ScopedDialogService scoped{script};
};

// --- listing -------------------------------------------------------------------

TEST_F(BrowseTest, MasksListPlainFilesOnceInNameOrder) {
    writeMixed("d");
    // Patterns are split at semicolons, trimmed and matched without regard to case, and a file
    // matched by two of them is listed once. A pattern with a folder part or an empty mask lists
    // nothing. "*.*" also takes noext, which has no dot, while "*." takes only such names.
    const struct {
        const char* mask;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*", {"A.TXT", "a.txt", "b.txt", "noext"}},
        {"*.TXT;*.c", {"A.TXT", "a.txt", "b.txt"}},
        {" *.txt ; noext", {"A.TXT", "a.txt", "b.txt", "noext"}},
        {"*.txt;a.*", {"A.TXT", "a.txt", "b.txt"}},
        {"..\\*.*", {}},
        {"sub/*.*", {}},
        {"", {}},
        {"*.", {"noext"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        browselist::FileList list;
        list.setMask(c.mask);
        list.read("C:\\d");
        std::vector<std::string> got;
        for (const auto& f : list.files()) got.push_back(f.name.str());
        EXPECT_EQ(got, c.names);
    }
    browselist::FileList list;
    // A folder that does not exist throws; it must not look like an empty one.
    EXPECT_THROW(list.read("C:\\missing"), EInOutError);
}

TEST_F(BrowseTest, CellsAndStatusOfAListing) {
    writeMixed("d");
    // 4 March 2021 05:06:08 written; accessed before 1980.
    setTimes(tree.path("d/b.txt"), 100000000 - 3 * 365 * 86400, 1614834368);
    auto w = open("C:\\d");
    TStringGrid& g = gridOf(*w);
    EXPECT_EQ(names(g), (std::vector<std::string>{"A.TXT", "a.txt", "b.txt", "noext"}));
    for (int c = 0; c < 6; ++c) EXPECT_EQ(g.Cells(c, 0), browselist::kHeaders[c]);
    const std::int64_t b = rowOf(g, "b.txt");
    EXPECT_EQ(g.Cells(0, b), "3/4/2021");
    EXPECT_EQ(g.Cells(1, b), "5:06:08 AM");
    EXPECT_EQ(g.Cells(2, b), "");
    EXPECT_EQ(g.Cells(3, b), "1,234");
    EXPECT_EQ(g.Cells(4, b), "b.txt");
    EXPECT_EQ(g.Cells(5, b), GetFileTypeName(".txt"));
    // A name without an extension has no type to show.
    EXPECT_EQ(g.Cells(5, rowOf(g, "noext")), "");
    EXPECT_EQ(g.Objects(b).path(), "C:\\d\\b.txt");
    EXPECT_EQ(g.Objects(b).size, 1234);
    EXPECT_EQ(panel(*w, "pnlScan"), "Number of files : 4");
    // The total is 1234 + 2 + 1 + 5; the link, the pipe and the hidden file add nothing.
    EXPECT_EQ(panel(*w, "pnlSize"), "Total size : 1,242");
    EXPECT_EQ(panel(*w, "pnlWild"), "Wildcard : *.*");
    EXPECT_EQ(w->TotalSize, 1242);
    EXPECT_EQ(fromQ(child<QLabel>(*w, "Label1")->text()), "C:\\d");
    // Showing a folder also makes it the current one.
    EXPECT_EQ(GetCurrentDir(), "C:\\d");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Browse through folders"));
}

TEST_F(BrowseTest, EmptyFolderShowsOneBlankRowAndMarksNothing) {
    tree.mkdir("empty");
    auto w = open("C:\\empty");
    TStringGrid& g = gridOf(*w);
    // The header and one blank row remain, as the grid keeps a data row even with nothing to list.
    ASSERT_EQ(g.RowCount(), 2);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(g.Cells(c, 1), "");
    EXPECT_EQ(panel(*w, "pnlScan"), "Number of files : 0");
    EXPECT_EQ(panel(*w, "pnlSize"), "Total size : 0");
    // The button, a double click and the menu action are three separate ways to mark; each must
    // pass over the blank row and leave the file count in the status panel.
    g.setRow(1);
    button(*w, "btMark")->click();
    doubleClickRow(g, 1);
    action(*w, "Markall1")->trigger();
    EXPECT_EQ(panel(*w, "pnlScan"), "Number of files : 0");
    EXPECT_EQ(w->MarkedCount(), 0);
    EXPECT_TRUE(markedNames(g).empty());
    EXPECT_FALSE(button(*w, "btDeleteFiles")->isEnabled());
}

// --- marking -------------------------------------------------------------------

TEST_F(BrowseTest, MarkingByRowAndExactFile) {
    writeMixed("d");
    auto w = open("C:\\d");
    TStringGrid& g = gridOf(*w);
    QPushButton* mark = button(*w, "btMark");
    QPushButton* del = button(*w, "btDeleteFiles");

    // A double click marks a file without an extension; the selection stays.
    const std::int64_t noext = rowOf(g, "noext");
    doubleClickRow(g, noext);
    EXPECT_EQ(markedNames(g), std::vector<std::string>{"noext"});
    EXPECT_EQ(panel(*w, "pnlScan"), "Marked for deletion: 1 files 5 bytes");
    EXPECT_TRUE(del->isEnabled());
    // The double click selects the row but, unlike the Mark button, does not move on to the next.
    EXPECT_EQ(g.Row(), noext);

    // Mark on the last row keeps it selected; on another moves down.
    ASSERT_EQ(noext, g.RowCount() - 1);
    mark->click();  // unmarks noext
    EXPECT_EQ(g.Row(), noext);
    EXPECT_FALSE(del->isEnabled());
    // Marking A.TXT moves the selection to a.txt, so the second click marks that one without
    // another setRow. Together they count 2 + 1 = 3 bytes.
    g.setRow(rowOf(g, "A.TXT"));
    mark->click();
    EXPECT_EQ(g.Row(), rowOf(g, "a.txt"));
    mark->click();
    EXPECT_EQ(markedNames(g), (std::vector<std::string>{"A.TXT", "a.txt"}));
    EXPECT_EQ(w->MarkedBytes(), 3);

    // Unmarking a.txt leaves A.TXT, a file of its own, marked.
    g.setRow(rowOf(g, "a.txt"));
    mark->click();
    EXPECT_EQ(w->markedList().paths, std::vector<std::string>{"C:\\d\\A.TXT"});
    EXPECT_EQ(panel(*w, "pnlScan"), "Marked for deletion: 1 files 2 bytes");

    // A file that grew between mark and unmark takes back what it counted.
    tree.write("d/A.TXT", std::string(5000, 'x'));
    g.setRow(rowOf(g, "A.TXT"));
    mark->click();
    EXPECT_EQ(w->MarkedCount(), 0);
    EXPECT_EQ(w->MarkedBytes(), 0);
    EXPECT_EQ(panel(*w, "pnlScan"), "Marked for deletion: 0 files 0 bytes");

    action(*w, "Markall1")->trigger();
    EXPECT_EQ(w->MarkedCount(), 4);
    EXPECT_TRUE(del->isEnabled());
    action(*w, "Unmarkall1")->trigger();
    EXPECT_EQ(w->MarkedCount(), 0);
    EXPECT_FALSE(del->isEnabled());
    EXPECT_EQ(panel(*w, "pnlScan"), "Marked for deletion: 0 files 0 bytes");
}

TEST_F(BrowseTest, SizeOrderHoldsForTheNextFolderAndMarksMoveWithRows) {
    tree.write("one/small", "1");
    tree.write("one/large", std::string(3000, 'x'));
    tree.write("one/middle", std::string(200, 'x'));
    tree.write("two/z", std::string(10, 'x'));
    tree.write("two/y", std::string(2000000, 'x'));
    tree.write("two/x", std::string(300, 'x'));
    auto w = open("C:\\one");
    TStringGrid& g = gridOf(*w);
    // A mark is set before the sort so that the test can see whether it stays with its file.
    g.setRow(rowOf(g, "small"));
    button(*w, "btMark")->click();
    action(*w, "SortbySize1")->trigger();
    EXPECT_EQ(names(g), (std::vector<std::string>{"large", "middle", "small"}));
    EXPECT_EQ(markedNames(g), std::vector<std::string>{"small"});
    // The two sort actions exclude each other: checking one clears the other.
    EXPECT_TRUE(action(*w, "SortbySize1")->isChecked());
    EXPECT_FALSE(action(*w, "Sortbyname1")->isChecked());

    // By name this folder would list x, y, z; its sizes of 300, 2,000,000 and 10 bytes give y, x,
    // z. The chosen order is kept for the new folder, while the marks of the old one are dropped.
    w->setFolder("C:\\two");
    EXPECT_EQ(names(g), (std::vector<std::string>{"y", "x", "z"}));
    EXPECT_EQ(g.Cells(3, 1), "2,000,000");
    EXPECT_EQ(w->MarkedCount(), 0);
    EXPECT_EQ(GetCurrentDir(), "C:\\two");

    action(*w, "Sortbyname1")->trigger();
    EXPECT_EQ(names(g), (std::vector<std::string>{"x", "y", "z"}));
}

// --- deleting marked files and closing -------------------------------------------

TEST_F(BrowseTest, DeleteMarkedFilesRelistsWhateverTheConfirmationDid) {
    writeMixed("d");
    auto w = open("C:\\d");
    TStringGrid& g = gridOf(*w);
    // b.txt is marked first, yet the dialog below must receive A.TXT first: the files are handed
    // over in the order of the list. Their sizes add up to 1234 + 2 = 1236.
    for (const char* name : {"b.txt", "A.TXT"}) {
        g.setRow(rowOf(g, name));
        button(*w, "btMark")->click();
    }
    // Cancel: nothing goes, the folder is listed again without marks.
    script.modalHandlers.push_back([](QDialog& d) {
        // The cast to a reference throws if another kind of dialog is opened, so it also checks
        // which window the button brings up.
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        EXPECT_EQ(f.files(), (std::vector<std::string>{"C:\\d\\A.TXT", "C:\\d\\b.txt"}));
        EXPECT_EQ(f.Savings, 1236);
        return static_cast<int>(mrCancel);
    });
    button(*w, "btDeleteFiles")->click();
    // The marks are gone even after Cancel, because the folder is read anew whatever the dialog
    // answered.
    EXPECT_EQ(w->MarkedCount(), 0);
    EXPECT_TRUE(markedNames(g).empty());
    EXPECT_FALSE(button(*w, "btDeleteFiles")->isEnabled());
    EXPECT_EQ(panel(*w, "pnlScan"), "Number of files : 4");

    g.setRow(rowOf(g, "A.TXT"));
    button(*w, "btMark")->click();
    // This Yes answers the question that the dialog asks once its delete button is used.
    script.messageAnswers = {mrYes};
    script.modalHandlers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        // The handler runs in place of the modal loop: it shows the dialog, calls the button's
        // method directly and hands back the result that the dialog set itself.
        f.show();
        f.btDeleteAllClick();
        return f.result();
    });
    button(*w, "btDeleteFiles")->click();
    EXPECT_FALSE(tree.exists("d/A.TXT"));
    // a.txt differs from the deleted name only in case and must stay, as must the link, which was
    // not listed at all.
    for (const char* kept : {"d/a.txt", "d/b.txt", "d/noext", "d/link.txt"}) EXPECT_TRUE(tree.exists(kept)) << kept;
    EXPECT_EQ(names(g), (std::vector<std::string>{"a.txt", "b.txt", "noext"}));
    EXPECT_EQ(w->MarkedCount(), 0);
}

TEST_F(BrowseTest, ClosingWithMarksAsksEveryWay) {
    writeMixed("d");
    const std::string question =
        "You have 1 files marked for deletion. Do you really wish to exit without deleting?";
    // The close call, the Close button and the Escape key must all pass through the same question.
    const std::function<void(TfrmBrowse&)> ways[] = {
        [](TfrmBrowse& w) { w.close(); },
        [](TfrmBrowse& w) { button(w, "btClose")->click(); },
        [](TfrmBrowse& w) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &esc);
        },
    };
    for (const auto& closeIt : ways) {
        // The recorded calls pile up over the rounds, so they are cleared before messages are
        // compared with a single expected one.
        script.calls.clear();
        auto w = open("C:\\d");
        TStringGrid& g = gridOf(*w);
        g.setRow(rowOf(g, "b.txt"));
        button(*w, "btMark")->click();
        // No keeps the window open with its mark intact, so the same window can be closed again
        // below with Yes.
        script.messageAnswers = {mrNo};
        closeIt(*w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(markedNames(g), std::vector<std::string>{"b.txt"});
        ASSERT_EQ(script.messages(), QStringList{toQ(question)});
        EXPECT_EQ(script.calls.back().type, MsgDlgType::Confirmation);
        script.messageAnswers = {mrYes};
        closeIt(*w);
        EXPECT_FALSE(w->isVisible());
        // Closing by any of the three ways ends with the Cancel result, even after the Yes.
        EXPECT_EQ(w->result(), mrCancel);

        // Without marks: no question.
        script.calls.clear();
        auto plain = open("C:\\d");
        closeIt(*plain);
        EXPECT_FALSE(plain->isVisible());
        EXPECT_TRUE(script.messages().isEmpty());
    }
}

// --- deleting the shown folder ---------------------------------------------------

TEST_F(BrowseTest, DeleteFolderRefusesRootsAndTheWindowsFolder) {
    const std::string rootText =
        "Cannot delete the root folder! To delete a folder including all files and sub-folders double click on "
        "the desired folder shown in the left panel.";
    tree.mkdir("mnt");
    tree.mkdir("WINDOWS/SUB");
    tree.mkdir("WIN95");
    // D: lies inside C:, at its mnt folder. Opening C:\mnt therefore shows D:\, and the refusal
    // for roots applies to it although the path asked for is not a root.
    plat::setDrives({{'C', tree.root()}, {'D', tree.path("mnt")}});
    const struct {
        const char* folder;
        const char* shown;
        std::string refusal;  // empty: the delete-folder dialog is asked
    } cases[] = {
        {"C:\\", "C:\\", rootText},
        {"C:\\mnt", "D:\\", rootText},
        {"C:\\WINDOWS", "C:\\WINDOWS", "You cannot delete the Windows folder using Tarnwick 95"},
        {"C:\\WINDOWS\\SUB", "C:\\WINDOWS\\SUB", ""},
        {"C:\\WIN95", "C:\\WIN95", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        script.calls.clear();
        auto w = open(c.folder);
        EXPECT_EQ(w->folder(), c.shown);
        button(*w, "btDeleteDirectory")->click();  // the dialog, unscripted, answers Cancel
        // Without a refusal the dialog is the only call, with no message before or after it. With
        // one, the error message must appear.
        if (c.refusal.empty()) {
            ASSERT_EQ(script.calls.size(), 1u);
            EXPECT_EQ(script.calls[0].kind, "modal");
            EXPECT_EQ(script.calls[0].text, "frmDelDirectory");
        } else {
            EXPECT_EQ(script.messages(), QStringList{toQ(c.refusal)});
            EXPECT_EQ(script.calls.back().type, MsgDlgType::Error);
        }
        // Neither a refusal nor a cancelled dialog moves the window to another folder.
        EXPECT_EQ(w->folder(), c.shown);
    }
    EXPECT_TRUE(tree.exists("WINDOWS/SUB"));
    EXPECT_TRUE(tree.exists("WIN95"));
}

TEST_F(BrowseTest, DeleteFolderReportsWhatWent) {
    const std::string stopped = " (Note: Deletion operation canceled ... not all files deleted)";
    // Each case builds p\x, deletes it through the dialog and states the messages in order and
    // whether the folder is gone. An empty message stands for one that must appear but whose text
    // is not compared.
    const struct Case {
        const char* name;
        std::function<void(TempTree&)> make;
        bool recycle;
        std::deque<int> answers;  // after the delete-folder dialog
        std::vector<std::string> messages;
        bool gone;
    } cases[] = {
        {"an empty folder", [](TempTree& t) { t.mkdir("p/x"); }, false, {}, {}, true},
        {"an empty folder, recycled", [](TempTree& t) { t.mkdir("p/x"); }, true, {}, {kRecycleNote}, true},
        {"two files",
         [](TempTree& t) {
             t.write("p/x/one", "12345");
             t.write("p/x/deeper/two", std::string(1000, 'x'));
         },
         false, {}, {"Deleted 2 files for a savings of 1,005 bytes."}, true},
        {"stopped after a file went",
         [](TempTree& t) {
             // Both files are 5 bytes long, so the expected savings are the same whichever of them
             // is deleted first.
             t.write("p/x/r1", "12345");
             t.write("p/x/r2", "67890");
             // Without write permission each file brings a question: the Yes lets the first go,
             // the No stops the run with the second still there.
             fs::permissions(t.path("p/x/r1"), fs::perms::owner_write, fs::perm_options::remove);
             fs::permissions(t.path("p/x/r2"), fs::perms::owner_write, fs::perm_options::remove);
         },
         false, {mrYes, mrNo}, {"", "", "Deleted 1 files for a savings of 5 bytes." + stopped}, false},
        {"a folder that stays",
         [](TempTree& t) {
             t.write("p/x/one", "1");
             // The path is copied into the hook, which is called after this function has returned.
             // It fails only for the folder itself, so the file inside still goes and the two
             // messages differ in outcome.
             const std::string folder = t.path("p/x");
             plat::setRemoveFailureHook([folder](std::string_view p) { return p == folder ? EPERM : 0; });
         },
         false, {}, {"Deleted 1 files for a savings of 1 bytes.",
                     "Couldn't delete folder - C:\\p\\x\n" + std::string(strerror(EPERM)) + "."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(tree);
        // A file beside the doomed folder gives the parent's listing something to show afterwards.
        tree.write("p/stays.txt", "s");
        script.calls.clear();
        auto w = open("C:\\p\\x");
        const bool recycle = c.recycle;
        script.modalHandlers.push_back([recycle](QDialog& d) {
            auto& f = dynamic_cast<TfrmDelDirectory&>(d);
            EXPECT_EQ(fromQ(f.lblDirectory->text()), "C:\\p\\x");
            f.show();
            if (recycle) f.btRecycleClick();
            else f.btDeleteClick();
            return f.result();
        });
        script.messageAnswers = c.answers;
        // Recycling asks its own question first, so its Yes must stand ahead of the case's
        // answers.
        if (recycle) script.messageAnswers.push_front(mrYes);
        button(*w, "btDeleteDirectory")->click();
        QStringList expected;
        for (const std::string& m : c.messages) expected << toQ(m);
        QStringList got = script.messages();
        // The read-only questions carry host-dependent order; compare their count only.
        for (qsizetype i = 0; i < expected.size() && i < got.size(); ++i)
            if (expected[i].isEmpty()) got[i].clear();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(!tree.exists("p/x"), c.gone);
        // The window ends in the parent in every case, also when the run was stopped or the folder
        // stayed, for it leaves the folder before deleting.
        EXPECT_EQ(w->folder(), "C:\\p");
        EXPECT_EQ(GetCurrentDir(), "C:\\p");
        EXPECT_EQ(names(gridOf(*w)), std::vector<std::string>{"stays.txt"});
        // The hook is dropped, write permission given back and the rest of p\x removed, so that
        // the next case can build its folder from nothing.
        plat::setRemoveFailureHook(nullptr);
        for (auto it = fs::recursive_directory_iterator(tree.path("p")); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(tree.path("p/x"));
    }
    // The browser books nothing in the deletion totals.
    EXPECT_FALSE(tree.exists(".config/tarnwik.ini"));
}

TEST_F(BrowseTest, DeleteFolderCancelledOrUnleavableDeletesNothing) {
    tree.write("p/x/one", "1");
    auto w = open("C:\\p\\x");
    button(*w, "btDeleteDirectory")->click();  // Cancel
    EXPECT_TRUE(tree.exists("p/x/one"));
    EXPECT_EQ(w->folder(), "C:\\p\\x");

    // The parent cannot be entered: the action ends before anything goes.
    const std::string parent = tree.path("p");
    // The hook refuses entry to the parent alone. The browser has to move there before it deletes,
    // so the failure comes while the files are still untouched.
    plat::setEnterFailureHook([parent](std::string_view h) { return h == parent; });
    script.modalHandlers.push_back([](QDialog& d) {
        dynamic_cast<TfrmDelDirectory&>(d).btDeleteClick();
        return d.result();
    });
    // The method is called directly rather than through a click, so the exception reaches this
    // check without passing through Qt's signal delivery.
    EXPECT_THROW(w->btDeleteDirectoryClick(), EInOutError);
    // TearDown does not reset this hook, so it is cleared here.
    plat::setEnterFailureHook(nullptr);
    EXPECT_TRUE(tree.exists("p/x/one"));
}

// --- Run and View ------------------------------------------------------------------

TEST_F(BrowseTest, RunAndViewUseTheRowsExactPath) {
    writeMixed("d");
    tree.mkdir("e");
    std::vector<std::string> opened;
    bool answer = true;
    // The answer is captured by reference, so changing the variable later makes the same hook
    // report a failed start.
    plat::setOpenFileHook([&](std::string_view host) {
        opened.emplace_back(host);
        return answer;
    });
    std::vector<std::string> viewed;
    // The opener is shared by all windows. The former one is kept and put back at the end of the
    // test.
    ViewOpener oldViewer = SetViewOpener(nullptr);
    {
        auto w = open("C:\\d");
        // With no viewer set, the button of a newly opened window is disabled. The inner block
        // closes this window before a viewer is registered for the next.
        EXPECT_FALSE(button(*w, "btView")->isEnabled());
    }
    SetViewOpener([&](QWidget*, const std::string& file) { viewed.push_back(file); });

    auto w = open("C:\\d");
    TStringGrid& g = gridOf(*w);
    EXPECT_TRUE(button(*w, "btView")->isEnabled());
    g.setRow(rowOf(g, "a.txt"));
    button(*w, "btLaunch")->click();
    button(*w, "btView")->click();
    // Run passes the path of the host system, View the path with its drive letter. Choosing a.txt
    // beside A.TXT shows that the exact name is kept in both.
    EXPECT_EQ(opened, std::vector<std::string>{tree.path("d/a.txt")});
    EXPECT_EQ(viewed, std::vector<std::string>{"C:\\d\\a.txt"});
    EXPECT_TRUE(script.messages().isEmpty());

    // The row a screen reader selects is the one viewed.
    viewed.clear();
    // The accessible table counts rows from 0 without the header, hence the 1 taken off. Its
    // selection must also move the current row, which View reads.
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&g)->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->selectRow(static_cast<int>(rowOf(g, "noext")) - 1));
    button(*w, "btView")->click();
    EXPECT_EQ(viewed, std::vector<std::string>{"C:\\d\\noext"});

    answer = false;
    g.setRow(rowOf(g, "noext"));
    button(*w, "btLaunch")->click();
    // The message gives the name alone, not the whole path.
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Couldn't run noext")});

    // A blank row: neither is called.
    opened.clear();
    viewed.clear();
    // This folder is empty, so row 1 is the blank row.
    w->setFolder("C:\\e");
    g.setRow(1);
    button(*w, "btLaunch")->click();
    button(*w, "btView")->click();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(viewed.empty());
    SetViewOpener(std::move(oldViewer));
}

// --- the hand-over and the drives ------------------------------------------------------

TEST_F(BrowseTest, HandOverOfAMissingFileOrFolderShowsTheErrorAndNoWindow) {
    writeMixed("d");
    // The file may be given as a bare name or a whole path. Case counts: A.txt matches neither
    // A.TXT nor a.txt and is refused, as is a folder given in place of a file.
    const struct {
        BrowseHandOver handOver;
        std::string error;  // empty: the window is shown
    } cases[] = {
        {{"C:\\d", "a.txt", "*.txt"}, ""},
        {{"C:\\d", "C:\\d\\noext", ""}, ""},
        {{"C:\\d", "gone.txt", ""}, "Invalid file name - gone.txt"},
        {{"C:\\d", "A.txt", ""}, "Invalid file name - A.txt"},
        {{"C:\\d", "C:\\d\\sub", ""}, "Invalid file name - C:\\d\\sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handOver.file);
        script.calls.clear();
        std::string shownFolder, shownMask;
        // The handler is queued for every case but runs only if the window opens; it copies what
        // it needs, because the window does not outlast the call.
        script.modalHandlers.push_back([&](QDialog& d) {
            auto& f = dynamic_cast<TfrmBrowse&>(d);
            shownFolder = f.folder();
            shownMask = f.mask();
            return static_cast<int>(mrCancel);
        });
        OpenBrowseWindow(nullptr, c.handOver);
        if (c.error.empty()) {
            EXPECT_EQ(shownFolder, "C:\\d");
            EXPECT_EQ(shownMask, c.handOver.mask.empty() ? "*.*" : c.handOver.mask);
            EXPECT_TRUE(script.messages().isEmpty());
        } else {
            // A refused case leaves its handler unused; it is removed so that it cannot answer for
            // a later one.
            script.modalHandlers.clear();
            EXPECT_EQ(script.messages(), QStringList{toQ(c.error)});
            for (const auto& call : script.calls) EXPECT_NE(call.kind, "modal");
        }
    }
    script.calls.clear();
    OpenBrowseWindow(nullptr, {"C:\\nowhere", "", ""});
    ASSERT_EQ(script.messages().size(), 1);
    // Only the start of the message is fixed; what follows it is not compared.
    EXPECT_TRUE(script.messages()[0].startsWith(QStringLiteral("Cannot open the folder C:\\nowhere")));
}

TEST_F(BrowseTest, ChoosingADriveThatDoesNotAnswerChangesNothing) {
    tree.write("c/file.txt", "x");
    tree.write("d/other.txt", "y");
    // The folder for E: is never created, so the drive is in the list but cannot be entered.
    plat::setDrives({{'C', tree.path("c")}, {'D', tree.path("d")}, {'E', tree.path("e")}});
    // The drive table has just changed under the fixture's current folder, so C: is entered again.
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    auto w = open("C:\\");
    TStringGrid& g = gridOf(*w);
    g.setRow(1);
    button(*w, "btMark")->click();
    // The status text with its mark is kept, to show below that a failed change of drive leaves
    // even this as it was.
    const std::string status = panel(*w, "pnlScan");
    auto* box = child<QComboBox>(*w, "DriveComboBox1");
    EXPECT_TRUE(box->itemText(0).startsWith(QStringLiteral("C:")));

    // E: has no folder at all.
    const int e = box->findData(QStringLiteral("E"));
    ASSERT_GE(e, 0);
    box->setCurrentIndex(e);
    // Setting the index in code does not emit the activated signal, which Qt sends only for a
    // user's choice, so the test emits it.
    emit box->activated(e);
    // The box must fall back to C: so that it agrees with the folder still shown.
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("C"));
    EXPECT_EQ(w->folder(), "C:\\");
    EXPECT_EQ(names(g), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(markedNames(g), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(panel(*w, "pnlScan"), status);
    EXPECT_TRUE(script.messages().isEmpty());

    // D: answers: the folder list and the grid move to it.
    const int d = box->findData(QStringLiteral("D"));
    box->setCurrentIndex(d);
    emit box->activated(d);
    EXPECT_EQ(w->folder(), "D:\\");
    EXPECT_EQ(names(g), std::vector<std::string>{"other.txt"});
    EXPECT_EQ(GetCurrentDir(), "D:\\");
}

TEST_F(BrowseTest, MainWindowAndScanningWindowsOpenTheBrowser) {
    tree.write("Docs/a.txt", "a");
    tree.write("Docs/b.pas", "b");
    ASSERT_TRUE(SetCurrentDir("C:\\Docs"));
    // With no opener set, both ways below must still bring up a TfrmBrowse, since the handler's
    // cast throws for anything else. The former opener is put back at the end.
    const BrowseOpener before = SetBrowseOpener(nullptr);
    TfrmMain main;
    std::vector<std::string> shown;
    const auto record = [&](QDialog& d) {
        auto& f = dynamic_cast<TfrmBrowse&>(d);
        f.show();
        // The header row is taken off, so the last part is the number of files listed.
        shown.push_back(f.folder() + "|" + f.mask() + "|" + std::to_string(gridOf(f).RowCount() - 1));
        return static_cast<int>(mrCancel);
    };
    script.modalHandlers.push_back(record);
    button(main, "btBrowse")->click();
    // The button took its folder from the current one. Moving away first shows that OpenBrowser
    // uses the folder it is given: C:\Docs with *.pas lists one file, where the button's *.*
    // listed two.
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    script.modalHandlers.push_back(record);
    OpenBrowser(&main, {"C:\\Docs", "b.pas", "*.pas"});
    EXPECT_EQ(shown, (std::vector<std::string>{"C:\\Docs|*.*|2", "C:\\Docs|*.pas|1"}));
    SetBrowseOpener(before);
}

// --- the wildcard dialog -----------------------------------------------------------------

TEST_F(BrowseTest, WildcardDialogLabelsAndItsAnswer) {
    writeMixed("d");
    auto w = open("C:\\d");
    QLabel* wild = child<QLabel>(*w, "pnlWild");
    // The cases share one window and build on each other: Cancel keeps *.*, the next sets *.txt,
    // and the last finds *.txt in the dialog and goes back to *.*.
    const struct {
        int answer;
        const char* typed;
        std::vector<std::string> names;
        const char* panelText;
    } cases[] = {
        {mrCancel, "*.txt", {"A.TXT", "a.txt", "b.txt", "noext"}, "Wildcard : *.*"},
        {mrOk, "*.txt", {"A.TXT", "a.txt", "b.txt"}, "Wildcard : *.txt"},
        {mrOk, "*.*", {"A.TXT", "a.txt", "b.txt", "noext"}, "Wildcard : *.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Read before the click, as the dialog must open with the mask then in force.
        const std::string before = w->mask();
        const int answer = c.answer;
        const QString typed = QString::fromLatin1(c.typed);
        script.modalHandlers.push_back([&, answer, typed](QDialog& d) {
            auto& f = dynamic_cast<TfrmWildCard&>(d);
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Wildcard pattern"));
            f.show();
            EXPECT_EQ(fromQ(f.cbWildCard->currentText()), before);
            EXPECT_EQ(f.cbWildCard->itemText(0), QStringLiteral("*.*"));
            // The labels follow the text as it is edited: *.* is described as all files, while
            // *.txt clears that label and shows the type name instead.
            f.cbWildCard->setEditText(QStringLiteral("*.*"));
            EXPECT_EQ(f.lblWild->text(), QStringLiteral("All files"));
            f.cbWildCard->setEditText(QStringLiteral("*.txt"));
            EXPECT_EQ(f.lblWild->text(), QString());
            EXPECT_EQ(fromQ(f.lblType->text()), GetFileTypeName(".txt"));
            // The case's own pattern is typed last, as the text left in the box is what an Ok
            // takes over.
            f.cbWildCard->setEditText(typed);
            return answer;
        });
        // A click on the pattern's panel opens the dialog.
        const QPoint at = wild->rect().center();
        // The panel reacts to the release of the button, so no press is sent.
        QMouseEvent release(QEvent::MouseButtonRelease, at, wild->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(wild, &release);
        // An emptied queue proves that the dialog did open; the Cancel case would otherwise pass
        // without it, as it changes nothing.
        EXPECT_TRUE(script.modalHandlers.empty());
        EXPECT_EQ(names(gridOf(*w)), c.names);
        EXPECT_EQ(fromQ(wild->text()), c.panelText);
    }
}

}  // namespace

// At its first size (the screen's working area) and larger, every control is
// whole, and the size column shows the bytes of a 16 TiB file and each date
// and time whole.
TEST_F(BrowseTest, ControlsAndWidestValuesShowWhole) {
    writeMixed("d");
    auto w = open("C:\\d");
    TStringGrid& g = gridOf(*w);
    // The widest values as the pinned locale (en_US) shows them, spelled out.
    const std::pair<int, std::string> widest[] = {{0, "12/28/2000"},
                                                  {1, "12:58:58 AM"},
                                                  {1, "12:58:58 PM"},
                                                  {2, "12/28/2000"},
                                                  {3, "17,592,186,044,416"}};
    const QSize first = w->size();
    for (const QSize at : {first, first + QSize(300, 200)}) {
        SCOPED_TRACE(at.width());
        w->resize(at);
        // Layout requests wait in the event queue. They are delivered here so that the controls
        // have their final places before being measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(ControlsNotWhole(*w), std::vector<std::string>{});
        for (const auto& [col, text] : widest) {
            // The values are written straight into row 1, so no file of such a size or date has to
            // exist.
            g.setCells(col, 1, text);
            // The hint is asked through the base class, where the method is public.
            EXPECT_GE(g.ColWidths(col), static_cast<QAbstractItemView&>(g).sizeHintForColumn(col)) << text;
        }
    }
}
