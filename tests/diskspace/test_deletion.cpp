// Deletion: the totals in tarnwik.ini, the two loops of the confirmation,
// the folder-tree deletion with its questions, and the two windows, on
// fixture trees mapped to drive C: with the scripted dialog service.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/fixture.h"
#include "diskspace/deletion.h"
#include "diskspace/qrecycle.h"
#include "diskspace/really.h"
#include "diskspace/temppatterns.h"
#include "platform/codec.h"
#include "platform/deltree.h"
#include "platform/dialogs.h"
#include "platform/inifile.h"
#include "platform/mounts.h"
#include "platform/trash.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

namespace {

// Most tests compare the asked question against this constant, so they hold whatever its wording
// is. DelDirectoryTexts at the end spells the text out in full and is where a changed word shows
// up.
const QString kNote = QString::fromLatin1(kRecycleNote);
// Opening of the box for a refused recycling with a plain system error such as ENOSPC or EISDIR.
// The refusals with a text of their own (another drive's file, a changed file, a file already in
// the bin) are expected without it, so the tests add it case by case.
const QString kBinError = QStringLiteral("An error occurred sending files to the recycle bin.  The bin may be full.");

// A fixture tree as drive C:, with the settings folder and the trash inside it.
class Deletion : public ::testing::Test {
protected:
    // The order of these members matters. The drive map and both environment settings take their
    // paths from t, so t has to be built first, and as members are destroyed in reverse they end
    // before the tree they point into.
    TempTree t;
    ScopedDrives drives{{{'C', t.root()}}};
    // The deletion code opens its ini file by bare name and finds it through this variable.
    // writeIni and the checks for config/tarnwik.ini rely on the same folder, so the three have to
    // change together.
    ScopedEnv config{"XDG_CONFIG_HOME", t.path("config")};
    ScopedEnv data{"XDG_DATA_HOME", t.path("data")};
    ScriptedDialogService dlg;
    // Built from dlg and therefore declared after it: the scripted service has to exist before it
    // is installed and has to outlive the installation.
    ScopedDialogService scoped{dlg};

    // The hooks are global and outlast a test. Their lambdas hold references to t or to locals of
    // a test body, so a hook left behind by a test that stopped at a failed ASSERT would run in
    // the next test with dangling references. The destructor body runs before the members go,
    // while t is still valid.
    ~Deletion() override {
        plat::setRemoveFailureHook(nullptr);
        plat::setTrashFailureHook(nullptr);
        plat::setEnterFailureHook(nullptr);
        plat::setMountHook(nullptr);
        plat::setTreeStepHook(nullptr);
    }

    DeletionTotals totals() const { return ReadDeletionTotals(); }

    // Writes the whole file, so what an earlier booking left in it is gone. Tests that need
    // several sections have to pass them all in one text.
    void writeIni(const std::string& text) { t.write("config/tarnwik.ini", text); }

    // The confirmation window answers with one of its buttons, pressed as the
    // user presses it.
    void pressInConfirmation(void (*press)(TfrmReallyDelete&)) {
        // Queues one handler for one modal window, so each OpenReallyDelete needs its own call.
        // press is a plain function pointer and accepts a lambda without captures; a test that has
        // to reach its locals pushes a handler itself. The reference cast throws if some other
        // dialog opens, so a wrong window cannot pass for this one. The returned result becomes
        // the answer of the modal call.
        dlg.modalHandlers.push_back([press](QDialog& d) {
            auto& f = dynamic_cast<TfrmReallyDelete&>(d);
            f.show();
            press(f);
            return f.result();
        });
    }

    std::vector<std::string> trashed() const {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code overload a missing trash folder gives an empty list instead of an
        // exception, which is what the tests that expect no trash rely on. Directory order is
        // unspecified, hence the sort below.
        for (auto& e : fs::directory_iterator(t.path("data/Trash/files"), ec)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The Path= of a .trashinfo, decoded.
    std::string infoPath(const std::string& name) const {
        std::string text = t.read("data/Trash/info/" + name + ".trashinfo");
        auto p = text.find("\nPath=");
        // The header has to be the very first line, as rfind with position 0 tests the beginning
        // alone. A missing file, header or Path= line thus gives an empty string, which no
        // expected path equals.
        if (text.rfind("[Trash Info]\n", 0) != 0 || p == std::string::npos) return {};
        // p stands on the line break before Path=, and that pattern is 6 characters long. For
        // "[Trash Info]\nPath=/a%20b\n" p is 12, the value starts at 18, the next line break is at
        // 24, and the length is 24 - 12 - 6 = 6. Without a closing line break the length becomes
        // huge and substr clips it to the end of the text.
        std::string enc = text.substr(p + 6, text.find('\n', p + 6) - p - 6);
        std::string out;
        for (std::size_t i = 0; i < enc.size(); ++i) {
            if (enc[i] == '%') {
                // Two hex digits make one byte: "%25" gives 0x25, the percent sign itself, which
                // the file "long name %.txt" needs. The loop's own step passes the percent sign
                // and the added 2 pass its digits.
                out += static_cast<char>(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += enc[i];
            }
        }
        return out;
    }
};

// "a/b.txt" -> C:\a\b.txt, each name in its Windows view.
std::string win(const std::string& rel) {
    std::string out = "C:";
    std::size_t i = 0;
    // The bound includes rel.size() because i is set one past each separator. For "a/b.txt" i is
    // 0, then 2, then 8, which is past the length 7 and ends the loop after two names. Names are
    // converted one at a time, so a slash is seen as a separator and never handed to
    // hostNameToWin.
    while (i <= rel.size()) {
        std::size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        out += '\\';
        out += plat::hostNameToWin(rel.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Whole days since 1970 plus the 25569 days from 30 December 1899 to 1 January 1970. Midnight UTC
// on 1 January 2024 is 1704067200 seconds, or 19723 days, and gives 45292. It is computed apart
// from TodayDayNumber so that the two can be checked against each other.
std::int64_t todayUtc() { return static_cast<std::int64_t>(std::time(nullptr)) / 86400 + 25569; }

}  // namespace

// ---------------------------------------------------------------------------
// The totals

TEST_F(Deletion, BookingTable) {
    // It must differ from each real date in the table, and -5 is one of them, because the loop
    // below swaps this value for the current day number.
    constexpr std::int64_t kToday = -100;  // stands for today's day number
    // add holds the four arguments of AddDeletionTotals in their order: files deleted, their
    // bytes, files recycled, their bytes. expected repeats that order and ends with the date of
    // the first booking.
    struct Case {
        const char* name;
        std::optional<std::string> ini;  // nullopt: no settings file at all
        std::int64_t add[4];
        std::int64_t expected[5];
    };
    // A negative stored total counts as nothing rather than as a number to add to: -5 and 2 give
    // 2, not -3. The date differs: a missing one or -1 becomes today, while -5 is kept. At the
    // upper end 9223372036854775707 plus 100 reaches the 64-bit maximum exactly,
    // 9223372036854775708 plus 100 is held there, and 9223372036854775706 plus 100 stays one below
    // it.
    const std::vector<Case> cases = {
        {"first booking on a missing section", std::nullopt, {3, 1500, 0, 0}, {3, 1500, 0, 0, kToday}},
        {"other sections only", "[TempFiles]\nPattern1=*.tmp\n", {1, 7, 0, 0}, {1, 7, 0, 0, kToday}},
        {"stored 0 plus 0",
         "[Tarnwick]\nNdelete=0\nSizeDelete=0\nNWaste=0\nSizeWaste=0\nDelDate=45000\n",
         {0, 0, 0, 0},
         {0, 0, 0, 0, 45000}},
        {"stored -5 is replaced, DelDate -5 stays",
         "[Tarnwick]\nNdelete=-5\nSizeDelete=-5\nNWaste=-5\nSizeWaste=-5\nDelDate=-5\n",
         {2, 100, 1, 10},
         {2, 100, 1, 10, -5}},
        {"reset section",
         "[Tarnwick]\nNdelete=-1\nSizeDelete=-1\nNWaste=-1\nSizeWaste=-1\nDelDate=-1\n",
         {0, 0, 4, 400},
         {0, 0, 4, 400, kToday}},
        {"earlier totals add up",
         "[Tarnwick]\nNdelete=10\nSizeDelete=1000\nNWaste=3\nSizeWaste=300\nDelDate=44000\n",
         {1, 1, 1, 1},
         {11, 1001, 4, 301, 44000}},
        {"past 2147483647",
         "[Tarnwick]\nNdelete=2147483647\nSizeDelete=2147483647\nNWaste=5\nSizeWaste=4000000000\nDelDate=40000\n",
         {1, 3000000000, 2, 6000000000},
         {2147483648, 5147483647, 7, 10000000000, 40000}},
        // A total stays at the largest 64-bit value; one past it does not
        // read as a number and starts again.
        {"at and near the 64-bit limit",
         "[Tarnwick]\nNdelete=9223372036854775807\nSizeDelete=9223372036854775807\n"
         "NWaste=9223372036854775707\nSizeWaste=9223372036854775708\nDelDate=40000\n",
         {1, 100, 100, 100},
         {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, 40000}},
        {"just below the limit, and past it",
         "[Tarnwick]\nNdelete=9223372036854775706\nSizeDelete=9223372036854775808\n"
         "NWaste=3\nSizeWaste=99999999999999999999\nDelDate=40000\n",
         {100, 100, INT64_MAX, 7},
         {INT64_MAX - 1, 100, INT64_MAX, 7, 40000}},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Each case starts from its own file or from none. Without the removal a case with no ini
        // text would add to the totals of the case before it. The error code covers the first
        // round, where there is nothing to remove.
        fs::remove(t.path("config/tarnwik.ini"), ec);
        if (c.ini) writeIni(*c.ini);
        AddDeletionTotals(c.add[0], c.add[1], c.add[2], c.add[3]);
        DeletionTotals got = totals();
        // The marker is resolved here, at run time, because a table entry cannot know on which day
        // the test runs.
        const std::int64_t date = c.expected[4] == kToday ? TodayDayNumber() : c.expected[4];
        EXPECT_EQ(got.nDelete, c.expected[0]) << c.name;
        EXPECT_EQ(got.sizeDelete, c.expected[1]) << c.name;
        EXPECT_EQ(got.nWaste, c.expected[2]) << c.name;
        EXPECT_EQ(got.sizeWaste, c.expected[3]) << c.name;
        EXPECT_EQ(got.delDate, date) << c.name;
    }
    // The day number counts from 30 December 1899 (the tests run in UTC).
    EXPECT_EQ(TodayDayNumber(), todayUtc());
    // The rest of the file stays.
    writeIni("[TempFiles]\nPattern1=*.tmp\n");
    // Books into a file that has no section for the totals yet. The booking has to add its section
    // beside the existing one, since the same file also holds the clean-up patterns.
    AddDeletionTotals(1, 1, 0, 0);
    EXPECT_EQ(TIniFile("tarnwik.ini").ReadString("TempFiles", "Pattern1", ""), "*.tmp");
}

// ---------------------------------------------------------------------------
// The confirmation's loops

TEST_F(Deletion, DeleteAllRemovesWhatItCanAndBooksOnlyThat) {
    // The sizes 10, 20 and 30 are chosen so that each set of files has a sum of its own, apart
    // from a and b together matching c. The 40 bytes expected below can only come from a.txt and
    // c.txt.
    t.write("a.txt", std::string(10, 'a'));
    t.write("B.txt", std::string(20, 'b'));
    t.write("c.txt", std::string(30, 'c'));
    t.write("sub/keep.txt", "in a folder");
    t.write("other/B.txt", "not listed");
    // A remove hook answers with an errno to make the removal of that path fail, or with 0 to let
    // it take place. Comparing the host path limits the failure to the listed B.txt.
    plat::setRemoveFailureHook([&](std::string_view p) { return p == t.path("B.txt") ? EACCES : 0; });

    MarkedList marked;
    // The paths are out of order, and one of them is a folder, so the test covers sorting and a
    // refusal of something that is not a file in a single run.
    marked.paths = {win("c.txt"), win("sub"), win("B.txt"), win("a.txt")};
    // One less than the number of listed paths. The bar's maximum of 3 checked below therefore
    // matches this figure and not the length of the list.
    marked.count = 3;
    marked.bytes = 999999;  // what the scan counted; never booked as such
    std::vector<std::string> order;
    dlg.messageAnswers = {mrYes};
    dlg.modalHandlers.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        f.show();
        // The form's list is copied before the click because the loop empties it, and into a local
        // of the test because the form does not outlive the modal call.
        order = f.files();
        f.btDelete->click();
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.lb1->count(), 0);
        // The counter reads 0 although two files were refused: a refused entry leaves the list as
        // well, so the label tells what is left to do and not what failed.
        EXPECT_EQ(f.lblDelete->text(), QStringLiteral("The following 0 files will be deleted."));
        EXPECT_EQ(f.bar->maximum(), 3);
        return f.result();
    });
    // The window closes with mrOk once the loop has run, even if some files were refused. A caller
    // cannot read from the result that every file went.
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);

    // The list is taken in its sorted order, ignoring case.
    EXPECT_EQ(order, (std::vector<std::string>{win("a.txt"), win("B.txt"), win("c.txt"), win("sub")}));
    // One question comes first, then one box for each refusal in sorted order. c.txt comes after
    // B.txt and still goes, so a failed deletion does not stop the loop, unlike a refused
    // recycling. A folder in the list gets EISDIR and keeps its content.
    EXPECT_EQ(dlg.messages(), (QStringList{QStringLiteral("Really delete?"),
                                           toQ("Couldn't delete file - " + win("B.txt") + "\n" + strerror(EACCES) + "."),
                                           toQ("Couldn't delete file - " + win("sub") + "\n" + strerror(EISDIR) + ".")}));
    EXPECT_FALSE(t.exists("a.txt"));
    EXPECT_FALSE(t.exists("c.txt"));
    EXPECT_TRUE(t.exists("B.txt"));
    EXPECT_TRUE(t.exists("sub/keep.txt"));
    EXPECT_TRUE(t.exists("other/B.txt"));
    DeletionTotals got = totals();
    EXPECT_EQ(got.nDelete, 2);
    // 10 bytes of a.txt and 30 of c.txt. The refused B.txt would make it 60, and the scan's own
    // figure of 999999 plays no part.
    EXPECT_EQ(got.sizeDelete, 40);
    EXPECT_EQ(got.nWaste, 0);
    EXPECT_EQ(got.sizeWaste, 0);
    EXPECT_EQ(got.delDate, TodayDayNumber());
}

// A Windows path is normally looked up without regard to case, and here that would delete a file
// the user did not mark. Deletion therefore has to fail with ENOENT rather than settle for a near
// match.
TEST_F(Deletion, DeleteAllTakesExactNamesOnly) {
    // A listed name that exists only in another case is not found, and the
    // file of that other case stays.
    t.write("Report.TXT", "keep");
    t.write("x.txt", "1");
    MarkedList marked;
    marked.paths = {win("report.txt"), win("x.txt")};
    dlg.messageAnswers = {mrYes};
    pressInConfirmation([](TfrmReallyDelete& f) { f.btDeleteAllClick(); });
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);
    EXPECT_TRUE(t.exists("Report.TXT"));
    EXPECT_FALSE(t.exists("x.txt"));
    // Entry 0 is the question, so the refusal is entry 1. value() returns an empty string if the
    // list is too short, which fails the comparison without reading past the end.
    EXPECT_EQ(dlg.messages().value(1), toQ("Couldn't delete file - " + win("report.txt") + "\n" + strerror(ENOENT) + "."));
    EXPECT_EQ(totals().nDelete, 1);
}

// Covers what the trash has to get right for several files at once: two files of one name, a
// percent sign that has to be encoded in Path=, and a long path, all in a trash folder that does
// not exist beforehand.
TEST_F(Deletion, RecycleSendsEveryFileToTheTrashWithItsInfo) {
    t.write("x/same.txt", "12345");
    t.write("y/same.txt", "1234567");
    t.write("z/long name %.txt", "1");
    // A path far longer than 256 bytes goes whole.
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'f') + ".txt";
    t.write(deep, "123456");
    t.mkdir("work");
    ASSERT_FALSE(t.exists("data/Trash"));
    std::string cwd = fs::current_path();
    // An empty folder becomes the current one so that trash folders created by a relative path
    // would turn up in it. The checks for work/files and work/info at the end look for just that.
    fs::current_path(t.path("work"));

    MarkedList marked;
    marked.paths = {win("y/same.txt"), win("x/same.txt"), win("z/long name %.txt"), win(deep)};
    // The sum of the four files: 7 + 5 + 1 + 6. The booked total of 19 has to agree with what was
    // really moved.
    marked.bytes = 19;
    // Guards the test itself. Three names of 120 characters, two separators and ".txt" make 366,
    // and "C:\" brings the Windows path to 369, well past 256.
    ASSERT_GT(marked.paths.back().size(), 360u);
    dlg.messageAnswers = {mrYes};
    pressInConfirmation([](TfrmReallyDelete& f) { f.btRecycle->click(); });
    int result = OpenReallyDelete(nullptr, marked);
    // Put back before any check can end the test, because the fixture's tree has to be removable
    // and later tests must not start in a folder that is gone.
    fs::current_path(cwd);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(dlg.messages(), QStringList{kNote});

    EXPECT_FALSE(t.exists("x/same.txt"));
    EXPECT_FALSE(t.exists("y/same.txt"));
    EXPECT_FALSE(t.exists("z/long name %.txt"));
    EXPECT_FALSE(t.exists(deep));
    const std::string deepName = std::string(120, 'f') + ".txt";
    // A name already taken in the trash gets a number at its end, so the second same.txt becomes
    // same.txt.2. The info file carries the same changed name, which is how infoPath finds it
    // below.
    EXPECT_EQ(trashed(), (std::vector<std::string>{deepName, "long name %.txt", "same.txt", "same.txt.2"}));
    EXPECT_EQ(infoPath(deepName), t.path(deep));
    // Sorted order: x before y, so x's file took the plain name.
    EXPECT_EQ(t.read("data/Trash/files/same.txt"), "12345");
    EXPECT_EQ(infoPath("same.txt"), t.path("x/same.txt"));
    EXPECT_EQ(infoPath("same.txt.2"), t.path("y/same.txt"));
    EXPECT_EQ(infoPath("long name %.txt"), t.path("z/long name %.txt"));
    // The missing trash was made where it belongs, never in the current folder.
    EXPECT_FALSE(t.exists("work/files"));
    EXPECT_FALSE(t.exists("work/info"));

    DeletionTotals got = totals();
    EXPECT_EQ(got.nDelete, 0);
    EXPECT_EQ(got.sizeDelete, 0);
    // Recycled files are booked apart from deleted ones, since their space is not free until the
    // bin is emptied. The two delete totals therefore stay at 0 here.
    EXPECT_EQ(got.nWaste, 4);
    EXPECT_EQ(got.sizeWaste, 19);
}

// Recycling stops at its first refusal: a goes, b is refused, and c, though nothing is wrong with
// it, is not tried. The result is still mrOk, and what went before the refusal is booked.
TEST_F(Deletion, RefusedRecycleEndsTheLoopAndBooksWhatWent) {
    t.write("a.txt", "aaaa");
    t.write("b.txt", "bbbbbbbb");
    t.write("c.txt", "cc");
    plat::setTrashFailureHook([&](std::string_view p) { return p == t.path("b.txt") ? ENOSPC : 0; });
    MarkedList marked;
    marked.paths = {win("a.txt"), win("b.txt"), win("c.txt")};
    marked.bytes = 14;
    dlg.messageAnswers = {mrYes};
    pressInConfirmation([](TfrmReallyDelete& f) { f.btRecycle->click(); });
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);
    // Which file, and why.
    EXPECT_EQ(dlg.messages(),
              (QStringList{kNote, kBinError + "\nCouldn't delete file - C:\\b.txt\nNo space left on device."}));
    EXPECT_FALSE(t.exists("a.txt"));
    EXPECT_EQ(t.read("b.txt"), "bbbbbbbb");
    EXPECT_EQ(t.read("c.txt"), "cc");
    EXPECT_EQ(trashed(), std::vector<std::string>{"a.txt"});
    // The info file may not outlive a failed move, or the bin would list a file that it does not
    // hold.
    EXPECT_FALSE(t.exists("data/Trash/info/b.txt.trashinfo"));
    DeletionTotals got = totals();
    EXPECT_EQ(got.nWaste, 1);
    // The 4 bytes of a.txt, not the 14 of the marked list.
    EXPECT_EQ(got.sizeWaste, 4);
    EXPECT_EQ(got.nDelete, 0);

    // A file no recycle bin on its drive can take: no word of a full bin.
    // (The fixture is a mount of its own, so that the trash looks for the
    // top folder of its device no higher.)
    ScopedFakeMounts mounts({{t.root(), 4343}});
    plat::setTrashFailureHook([&](std::string_view p) { return p == t.path("c.txt") ? EXDEV : 0; });
    marked.paths = {win("c.txt")};
    // messages() is drawn from the recorded calls, so without this the boxes of the first part
    // would appear again in the comparison below.
    dlg.calls.clear();
    dlg.messageAnswers = {mrYes};
    pressInConfirmation([](TfrmReallyDelete& f) { f.btRecycle->click(); });
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);
    EXPECT_EQ(dlg.messages(),
              (QStringList{kNote, QStringLiteral("Couldn't delete file - C:\\c.txt\nIt cannot be sent to the recycle "
                                                 "bin on its drive, only deleted.")}));
    EXPECT_EQ(t.read("c.txt"), "cc");

    // A file another process put in its place just before it went: the
    // change, and no word of a full bin.
    plat::setTrashFailureHook([&](std::string_view p) {
        // The hook runs just before the file is moved. It puts a new file under the same name and
        // returns 0, so it reports no error itself: the refusal has to come from the code noticing
        // that this is not the file it examined. Both the new file and the renamed old one have to
        // survive.
        if (p == t.path("c.txt")) {
            std::filesystem::rename(t.path("c.txt"), t.path("c.old"));
            t.write("c.txt", "new");
        }
        return 0;
    });
    dlg.calls.clear();
    dlg.messageAnswers = {mrYes};
    pressInConfirmation([](TfrmReallyDelete& f) { f.btRecycle->click(); });
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);
    EXPECT_EQ(dlg.messages(), (QStringList{kNote, QStringLiteral("Couldn't delete file - C:\\c.txt\nIt changed during "
                                                                 "the deletion.")}));
    EXPECT_EQ(t.read("c.txt"), "new");
    EXPECT_EQ(t.read("c.old"), "cc");
    // Still the one booking from the first part. Neither of the two later refusals added anything.
    EXPECT_EQ(totals().nWaste, 1);
}

TEST_F(Deletion, RecycleBinTakesOneFileNeverARootOrAFolder) {
    t.write("sub/keep.txt", "in a folder");
    // Called directly, without the window, to show that the refusal lies in RecycleFile itself and
    // gives a reason. The window's own checks are thus not the only thing keeping a whole folder
    // out of the bin.
    for (const std::string& path : {std::string("C:\\"), win("sub")}) {
        plat::TrashResult r = RecycleFile(path);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_FALSE(r.reason.empty()) << path;
    }
    EXPECT_EQ(t.read("sub/keep.txt"), "in a folder");
    EXPECT_TRUE(trashed().empty());

    // Through the confirmation: the error box, nothing moved, nothing booked.
    MarkedList marked;
    marked.paths = {win("sub")};
    marked.bytes = 4096;
    dlg.messageAnswers = {mrYes};
    dlg.modalHandlers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        f.show();
        // Refuses without a box of its own: the messages compared below hold just the question and
        // the refusal of the marked folder.
        EXPECT_FALSE(f.sendToRecycleBin("C:\\"));
        f.btRecycle->click();
        return f.result();
    });
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);
    EXPECT_EQ(dlg.messages(),
              (QStringList{kNote, kBinError + "\nCouldn't delete file - C:\\sub\n" + strerror(EISDIR) + "."}));
    EXPECT_EQ(t.read("sub/keep.txt"), "in a folder");
    EXPECT_TRUE(trashed().empty());
    // No ini file at all, rather than one with zeros. A run that moved nothing must not start the
    // totals, as that would also set the date of the first booking.
    EXPECT_FALSE(t.exists("config/tarnwik.ini"));
}


// A file of the recycle bin, marked and sent to the recycle bin (its files/
// entry, its .trashinfo): refused by name with the reason, no word of a full
// bin, the bin as it was, nothing booked. Deleting it for real still works.
TEST_F(Deletion, AFileInTheRecycleBinIsRefusedAndNothingIsBooked) {
    t.write("docs/report.txt", "12345");
    ASSERT_TRUE(RecycleFile(win("docs/report.txt")).ok);
    // Taken after a real recycling, so the bin holds one file and its info file. Comparing the
    // whole data folder later also catches an added, renamed or rewritten entry in the bin.
    const auto before = TreeSnapshot(t.path("data"));
    for (const std::string rel : {"data/Trash/files/report.txt", "data/Trash/info/report.txt.trashinfo"}) {
        SCOPED_TRACE(rel);
        MarkedList marked;
        marked.paths = {win(rel)};
        marked.bytes = 5;
        dlg.calls.clear();
        dlg.messageAnswers = {mrYes};
        pressInConfirmation([](TfrmReallyDelete& f) { f.btRecycle->click(); });
        EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);
        EXPECT_EQ(dlg.messages(), (QStringList{kNote, toQ("Couldn't delete file - " + win(rel) +
                                                          "\nIt is in the recycle bin already: delete it to free "
                                                          "its space.")}));
        EXPECT_EQ(TreeSnapshot(t.path("data")), before);
        // This holds for the recycling in the set-up too: RecycleFile moves a file but books
        // nothing. Booking is left to the code that calls it.
        EXPECT_FALSE(t.exists("config/tarnwik.ini"));
    }
    std::int64_t size = 0;
    // The space in the bin has to be recoverable, so deleting takes the path that recycling just
    // refused. A return value of 0 is success, and size receives the length of the removed file.
    EXPECT_EQ(DeleteFileExact(win("data/Trash/files/report.txt"), size), 0);
    EXPECT_EQ(size, 5);
}

TEST_F(Deletion, DeleteAllKeepsAReadOnlyFileAndBooksNoLinkLength) {
    t.write("ro.txt", "read-only");
    // On Linux the mode of a file does not by itself prevent its removal; write access to the
    // folder decides that. The EACCES expected below is therefore a refusal by the deletion code,
    // which honours the read-only mark.
    chmod(t.path("ro.txt").c_str(), 0444);
    t.write("plain.txt", "12345");
    // The target does not exist, so code that follows the link would fail to find a file. The
    // length of a link is that of its target's name, and the total of 5 bytes below, from
    // plain.txt alone, shows that it is not booked although the link counts as a file.
    fs::create_symlink("a-long-link-target-name-that-is-not-content.txt", t.path("link"));
    MarkedList marked;
    marked.paths = {win("ro.txt"), win("plain.txt"), win("link")};
    dlg.messageAnswers = {mrYes};
    pressInConfirmation([](TfrmReallyDelete& f) { f.btDelete->click(); });
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrOk);
    EXPECT_EQ(dlg.messages(),
              (QStringList{QStringLiteral("Really delete?"),
                           toQ("Couldn't delete file - " + win("ro.txt") + "\n" + strerror(EACCES) + ".")}));
    EXPECT_EQ(t.read("ro.txt"), "read-only");
    EXPECT_FALSE(t.exists("plain.txt"));
    EXPECT_FALSE(t.exists("link"));
    EXPECT_EQ(totals().nDelete, 2);
    EXPECT_EQ(totals().sizeDelete, 5);
}

TEST_F(Deletion, NoLinkIsFollowedInTheFoldersOfAPath) {
    t.write("outside/o2.txt", "outside");
    t.write("outside/o3.txt", "outside");
    t.mkdir("tree");
    fs::create_directory_symlink(t.path("outside"), t.path("tree/lnk"));
    std::int64_t size = 0;
    // The last name is an ordinary file, but the way to it leads through a link. Following it
    // would remove a file outside the folder the user chose, so both deleting and recycling have
    // to refuse it.
    EXPECT_NE(DeleteFileExact(win("tree/lnk/o2.txt"), size), 0);
    EXPECT_FALSE(RecycleFile(win("tree/lnk/o3.txt")).ok);
    EXPECT_EQ(t.read("outside/o2.txt"), "outside");
    EXPECT_EQ(t.read("outside/o3.txt"), "outside");
    // The link itself is a file of the folder and goes as itself.
    EXPECT_EQ(DeleteFileExact(win("tree/lnk"), size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(t.exists("outside/o2.txt"));
}

TEST_F(Deletion, BookingsAndPatternSavesAtTheSameTimeLoseNothing) {
    // Several program instances, each with two threads, book totals and save
    // the clean-up pattern list at once: no write fails, every booking is in
    // the file, and the pattern list is one instance's list whole.
    writeIni("[Tarnwick]\nNdelete=5\nSizeDelete=50\nNWaste=1\nSizeWaste=10\nDelDate=45000\n");
    // These give 8 * 2 * 3 = 48 operations. Half are bookings: in each process one thread books in
    // rounds 0 and 2 and the other in round 1, which makes 3 per process and 24 in all.
    constexpr int kProcesses = 8, kThreads = 2, kRounds = 3;
    auto listOf = [](int process) {
        // The lists have one to three items, depending on the process, and each item names its
        // process: process 4 writes "*.p4x0" and "*.p4x1". A mixture of two lists, or the tail of
        // a longer list left under a shorter one, then matches none of them.
        std::vector<std::string> items;
        for (int i = 0; i <= process % 3; ++i)
            items.push_back(temppatterns::PatternItem("*.p" + std::to_string(process) + "x" + std::to_string(i)));
        return items;
    };
    // The pipe is a starting gate. Nothing is written to it: each child waits in read until the
    // last write end is closed, which read reports as end of file.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child inherits a copy of the write end and has to close it. Otherwise the pipe
            // would keep a writer, end of file would not come, and the children would wait
            // forever.
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);  // all start at once
            std::atomic<int> booked{0}, failed{0};
            std::vector<std::thread> threads;
            for (int th = 0; th < kThreads; ++th)
                threads.emplace_back([&, th] {
                    // Each thread opens the file through an object of its own, so the threads of a
                    // process compete for it in the same way as separate processes do.
                    TIniFile ini(temppatterns::kSettingsFile);
                    for (int r = 0; r < kRounds; ++r) {
                        try {
                            // The order alternates and differs between the threads: in each round
                            // one books while the other saves patterns, so both kinds of write
                            // meet in the same file.
                            if ((r + th) % 2 == 0) {
                                AddDeletionTotals(1, 10, 2, 200);
                                ++booked;
                            } else {
                                temppatterns::WriteItems(ini, listOf(p));
                            }
                        } catch (...) {
                            ++failed;
                        }
                    }
                });
            for (auto& th : threads) th.join();
            // _exit leaves without running destructors or exit handlers. The child shares the
            // test's state by fork, and an ordinary return would let it remove the fixture's tree
            // and go on as a second test run. The exit status carries its bookings, at most 3, so
            // 255 is free to mean a failed write.
            _exit(failed ? 255 : booked.load());
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // releases every child
    int booked = 0;
    for (pid_t pid : children) {
        int status = -1;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 255) << "a write failed";
        if (WEXITSTATUS(status) != 255) booked += WEXITSTATUS(status);
    }
    // 24 with the constants above. The totals then have to be 5 + 24 = 29 files and 50 + 240 = 290
    // bytes deleted, 1 + 48 = 49 files and 10 + 4800 = 4810 bytes recycled. One lost update would
    // make them smaller.
    EXPECT_EQ(booked, kProcesses * kThreads * kRounds / 2);
    DeletionTotals got = totals();
    EXPECT_EQ(got.nDelete, 5 + booked);
    EXPECT_EQ(got.sizeDelete, 50 + 10 * booked);
    EXPECT_EQ(got.nWaste, 1 + 2 * booked);
    EXPECT_EQ(got.sizeWaste, 10 + 200 * booked);
    EXPECT_EQ(got.delDate, 45000);
    const std::vector<std::string> items = temppatterns::ReadItems(TIniFile(temppatterns::kSettingsFile));
    bool oneList = false;
    // The last save wins, and any process may be last, so the test accepts each of the eight lists
    // but nothing in between.
    for (int p = 0; p < kProcesses; ++p) oneList = oneList || items == listOf(p);
    EXPECT_TRUE(oneList) << items.size() << " items";
}

TEST_F(Deletion, SettingsOutsideEveryDriveAreStillBooked) {
    // Only a folder beside the settings is a drive: the settings file is found
    // by its own host path.
    t.mkdir("c");
    ScopedDrives only({{'C', t.path("c")}});
    AddDeletionTotals(2, 20, 0, 0);
    // The key has to stand right behind the section header, at offset 11, which also proves that
    // the header opens the file. The text is read by its host path, as no drive reaches the
    // settings folder here.
    EXPECT_EQ(t.read("config/tarnwik.ini").find("Ndelete=2"), std::string("[Tarnwick]\n").size());
    EXPECT_EQ(totals().nDelete, 2);
    AddDeletionTotals(1, 1, 0, 0);
    // 20 from the first booking and 1 from the second. The second has to read back what the first
    // wrote, so both directions work without a drive.
    EXPECT_EQ(totals().sizeDelete, 21);
}

// ---------------------------------------------------------------------------
// The folder tree

TEST_F(Deletion, FolderTreeTable) {
    // The three questions follow the path of the file. A file without write permission is
    // read-only, a name starting with a dot is hidden, and a link or a FIFO counts as a system
    // file.
    const QString ro = QStringLiteral(" is read-only, delete this file and continue deleting other files? ");
    const QString hid = QStringLiteral(" is hidden, delete this file and continue deleting other files? ");
    const QString sys = QStringLiteral(" is a system file, delete this file and continue deleting other files? ");
    // 5 GiB, or 5368709120 bytes, which does not fit into 32 bits. A byte count that passes
    // through a smaller type on the way would show up.
    const std::int64_t big = 5LL << 30;

    // result and gone are separate answers. result turns false when a question is not answered
    // Yes, which ends the whole deletion. A folder that stays because something in it was refused
    // still gives true, with gone false.
    struct Case {
        const char* name;
        std::function<void(TempTree&)> setUp;  // builds "tree" (and what lies around it)
        std::string folder;                    // relative folder to delete; "" the drive root
        std::deque<int> answers;
        bool recycle;
        bool result;
        bool gone;
        std::int64_t files, bytes;
        std::vector<std::string> questions;  // "rel|kind": the file and the question asked
        std::vector<std::string> stays;
        std::vector<std::string> goes;
    };
    // The mode is set after the content is written, since an ordinary user could not write to the
    // file afterwards.
    auto readOnly = [](TempTree& t, const std::string& rel, const std::string& content) {
        t.write(rel, content);
        chmod(t.path(rel).c_str(), 0444);
    };
    // A file that is both read-only and hidden is asked about twice, read-only first, and both
    // answers have to be Yes. Cancel counts as No. The files and bytes are those that really went,
    // so a case ended by its first question expects 0 and 0.
    const std::vector<Case> cases = {
        {"plain tree",
         [](TempTree& t) {
             t.write("tree/a.txt", "123");
             t.write("tree/sub/deeper/b.txt", "4567");
             t.mkdir("tree/empty");
             t.write("treeish/keep.txt", "x");
         },
         "tree", {}, false, true, true, 2, 7, {}, {"treeish/keep.txt"}, {"tree"}},
        {"read-only answered Yes", [&](TempTree& t) { readOnly(t, "tree/ro.txt", "12"); },
         "tree", {mrYes}, false, true, true, 1, 2, {"tree/ro.txt|ro"}, {}, {"tree"}},
        {"read-only answered No", [&](TempTree& t) { readOnly(t, "tree/ro.txt", "12"); },
         "tree", {mrNo}, false, false, false, 0, 0, {"tree/ro.txt|ro"}, {"tree/ro.txt"}, {}},
        {"read-only and hidden, both Yes", [&](TempTree& t) { readOnly(t, "tree/.both", "123"); },
         "tree", {mrYes, mrYes}, false, true, true, 1, 3, {"tree/.both|ro", "tree/.both|hid"}, {}, {"tree"}},
        {"read-only Yes, hidden No", [&](TempTree& t) { readOnly(t, "tree/.both", "123"); },
         "tree", {mrYes, mrNo}, false, false, false, 0, 0, {"tree/.both|ro", "tree/.both|hid"}, {"tree/.both"}, {}},
        {"hidden answered Yes", [](TempTree& t) { t.write("tree/sub/.hidden", "1"); },
         "tree", {mrYes}, false, true, true, 1, 1, {"tree/sub/.hidden|hid"}, {}, {"tree"}},
        {"hidden answered Cancel, like No", [](TempTree& t) { t.write("tree/sub/.hidden", "1"); },
         "tree", {mrCancel}, false, false, false, 0, 0, {"tree/sub/.hidden|hid"}, {"tree/sub/.hidden"}, {}},
        {"a sub-folder that cannot be removed",
         [](TempTree& t) {
             // The refused file keeps tree/first and tree itself, while the rest of the tree still
             // goes. The count is 3 files with 1 + 2 + 3 = 6 bytes: goes.txt, x.txt and y.txt.
             t.write("tree/first/refused.txt", "r");
             t.write("tree/first/goes.txt", "g");
             t.write("tree/second/x.txt", "xx");
             t.write("tree/y.txt", "yyy");
             std::string refused = t.path("tree/first/refused.txt");
             // The path is captured by value because setUp returns before the deletion calls the
             // hook. A reference to the local string would dangle by then.
             plat::setRemoveFailureHook([refused](std::string_view p) { return p == refused ? EPERM : 0; });
         },
         "tree", {}, false, true, false, 3, 6, {}, {"tree/first/refused.txt"},
         {"tree/first/goes.txt", "tree/second", "tree/y.txt"}},
        {"a sub-folder that cannot be entered",
         [](TempTree& t) {
             t.write("tree/locked/in.txt", "1");
             t.write("tree/open/out.txt", "22");
             std::string locked = t.path("tree/locked");
             plat::setEnterFailureHook([locked](std::string_view p) { return p == locked; });
         },
         "tree", {}, false, true, false, 1, 2, {}, {"tree/locked/in.txt"}, {"tree/open"}},
        {"a link to a folder outside the tree",
         [](TempTree& t) {
             t.write("outside/target/precious.txt", "keep");
             t.write("tree/f.txt", "1");
             fs::create_directory_symlink("../outside/target", t.path("tree/link"));  // a link of 17 bytes
         },
         // The link is counted as a file; its length frees no content.
         "tree", {mrYes}, false, true, true, 2, 1, {"tree/link|sys"}, {"outside/target/precious.txt"}, {"tree"}},
        {"a folder named a* beside ab",
         [](TempTree& t) {
             // On the host the star is an ordinary character. The folder has to be taken by its
             // exact name: read as a pattern, it would also match ab and abc.txt.
             t.write("a*/one.txt", "1");
             t.write("ab/two.txt", "2");
             t.write("abc.txt", "3");
         },
         "a*", {}, false, true, true, 1, 1, {}, {"ab/two.txt", "abc.txt"}, {"a*"}},
        {"a FIFO",
         [](TempTree& t) {
             t.mkdir("tree");
             ASSERT_EQ(mkfifo(t.path("tree/pipe").c_str(), 0600), 0);
         },
         "tree", {mrYes}, false, true, true, 1, 0, {"tree/pipe|sys"}, {}, {"tree"}},
        {"a sparse large file",
         [big](TempTree& t) {
             t.write("tree/big.bin", "");
             // truncate gives the file its length without writing data, so the case needs next to
             // no disk space. The booked size is the length of the file and not the blocks it
             // uses.
             ASSERT_EQ(truncate(t.path("tree/big.bin").c_str(), big), 0);
         },
         "tree", {}, false, true, true, 1, big, {}, {}, {"tree"}},
        {"recycled: files to the trash, folders removed",
         [](TempTree& t) {
             t.write("tree/a.txt", "123");
             t.write("tree/sub/b.txt", "45");
         },
         "tree", {}, true, true, true, 2, 5, {}, {"data/Trash/files/a.txt", "data/Trash/files/b.txt"}, {"tree"}},
        {"recycled with a refused file",
         [](TempTree& t) {
             // Unlike the confirmation window, the tree deletion goes on after a refused
             // recycling: a.txt reaches the trash in whichever order the two are met, and the
             // folder stays because of b.txt.
             t.write("tree/a.txt", "123");
             t.write("tree/b.txt", "45");
             std::string refused = t.path("tree/b.txt");
             plat::setTrashFailureHook([refused](std::string_view p) { return p == refused ? EIO : 0; });
         },
         "tree", {}, true, true, false, 1, 3, {}, {"tree/b.txt", "data/Trash/files/a.txt"},
         {"tree/a.txt", "data/Trash/files/b.txt"}},
        {"a drive root is refused", [](TempTree& t) { t.write("root.txt", "1"); },
         "", {}, false, true, false, 0, 0, {}, {"root.txt"}, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // It takes the place of the fixture's t for this round, so the files and the trash of one
        // case cannot affect the next. The two lines below move drive C: and the trash into it.
        TempTree tree;  // each case on a drive of its own
        ScopedDrives d{{{'C', tree.root()}}};
        ScopedEnv trash{"XDG_DATA_HOME", tree.path("data")};
        dlg.calls.clear();
        dlg.messageAnswers = c.answers;
        // A case's setUp may install a hook and does not remove it. They are cleared before setUp
        // runs, as clearing them later would undo what the case has just arranged.
        plat::setRemoveFailureHook(nullptr);
        plat::setTrashFailureHook(nullptr);
        plat::setEnterFailureHook(nullptr);
        c.setUp(tree);

        // Starting from -1 shows that both counts are set even when nothing is deleted, as for the
        // drive root, where 0 is expected.
        std::int64_t files = -1, bytes = -1;
        bool gone = true;
        bool result = DeleteFolderTree(c.folder.empty() ? "C:\\" : win(c.folder), files, bytes, c.recycle, gone);

        EXPECT_EQ(result, c.result);
        // The global flag has to mirror the result in each case. It also has to be reset by a new
        // run, since the table has successful cases after aborted ones.
        EXPECT_EQ(DeleteAborted, !c.result);
        EXPECT_EQ(gone, c.gone);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(bytes, c.bytes);
        QStringList expected;
        for (const std::string& q : c.questions) {
            auto bar = q.find('|');
            std::string kind = q.substr(bar + 1);
            // "tree/ro.txt|ro" becomes the path C:\tree\ro.txt followed by the read-only question.
            // The list is compared whole and in order, so a question too many fails as well.
            expected << toQ(win(q.substr(0, bar))) + (kind == "ro" ? ro : kind == "hid" ? hid : sys);
        }
        EXPECT_EQ(dlg.messages(), expected);
        for (const auto& s : c.stays) EXPECT_TRUE(tree.exists(s)) << s;
        for (const auto& g : c.goes) EXPECT_FALSE(tree.exists(g)) << g;
    }
}

// Checks the reason handed back for a folder that stays. The reason is a bare sentence if the
// cause lies in the folder itself, and names the file or sub-folder if the cause lies deeper.
TEST_F(Deletion, AKeptFolderSaysWhyAndARefusedOneCountsNothing) {
    const std::string eio = std::string(strerror(EIO)) + ".";
    struct Case {
        const char* name;
        std::function<void(TempTree&)> setUp;  // builds "tree"
        bool recycle;
        std::int64_t files;
        std::string why;  // "" for a folder that is gone
        std::string folder = "tree";
    };
    // The sub-folder of "tree" not walked yet when the first file goes
    // ("a" or "b", in listing order), replaced meanwhile: by another folder,
    // or by a link to where it went.
    auto replaceOther = [](TempTree& t, bool byLink) {
        // Runs as the first file is about to go and acts once, which the captured flag ensures. If
        // that file lies in tree/a, tree/b has been listed but not walked, and the other way
        // round, so the folder replaced is one whose turn is still to come. Returning 0 lets the
        // first file go, hence the count of 1.
        plat::setRemoveFailureHook([&t, byLink, done = false](std::string_view p) mutable {
            if (done) return 0;
            done = true;
            const std::string other = p.find("/tree/a/") != std::string_view::npos ? "tree/b" : "tree/a";
            fs::rename(t.path(other), t.path("moved"));
            if (byLink) fs::create_directory_symlink(t.path("moved"), t.path(other));
            else t.write(other + "/new.txt", "new");
            return 0;
        });
    };
    // Answers for one host path (and all below it) as a mount's root would.
    auto mountAt = [](const std::string& point, std::uint64_t id) {
        // The path itself answers as the root of a mount, anything below it as inside the same
        // mount, and other paths get no made-up answer. The test for a slash after the prefix
        // keeps a neighbour such as "view2" from counting as part of "view".
        plat::setMountHook([point, id](std::string_view q) -> std::optional<plat::MountAnswer> {
            if (q == point) return plat::MountAnswer{true, id};
            if (q.size() > point.size() && q.substr(0, point.size()) == point && q[point.size()] == '/')
                return plat::MountAnswer{false, id};
            return std::nullopt;
        });
    };
    // A question mark in an expected text stands for one character that depends on the listing
    // order, such as which of two like files came first. The loop below compares the text before
    // and after it.
    const std::vector<Case> cases = {
        {"gone", [](TempTree& t) { t.write("tree/a.txt", "1"); }, true, 1, ""},
        {"a link",
         [](TempTree& t) {
             t.write("outside/a.txt", "1");
             fs::create_directory_symlink(t.path("outside"), t.path("tree"));
         },
         false, 0, "It is a symbolic link, not a folder."},
        {"a file", [](TempTree& t) { t.write("tree", "1"); }, false, 0, "It is not a folder."},
        {"a mount point",
         [](TempTree& t) {
             t.write("tree/a.txt", "1");
             plat::setMountHook([p = t.path("tree")](std::string_view q) {
                 return q == p ? std::optional<plat::MountAnswer>(plat::MountAnswer{true, 4242}) : std::nullopt;
             });
         },
         false, 0, "It is the root of another file system (a mount point)."},
        {"a link in the folders of its path",
         [](TempTree& t) {
             t.write("outside/tree/a.txt", "1");
             fs::create_directory_symlink(t.path("outside"), t.path("via"));
         },
         false, 0, "A folder of its path is a symbolic link or no folder.", "via/tree"},
        {"a file the recycle bin cannot take, and two more",
         [](TempTree& t) {
             t.write("tree/sub/b.txt", "1");
             t.write("tree/sub/c.txt", "2");
             t.write("tree/sub/d.txt", "3");
             // Every file is refused, but the reason names one and gives the rest as a number: of
             // three files, one by its path and "2 other files". This keeps the message short for
             // a large folder.
             plat::setTrashFailureHook([](std::string_view) { return EXDEV; });
             // The fixture as a mount of its own: the top folder of its device is its root.
             plat::setMountHook([root = t.root()](std::string_view q) -> std::optional<plat::MountAnswer> {
                 if (q == root) return plat::MountAnswer{true, 4343};
                 if (q.substr(0, root.size() + 1) == root + "/") return plat::MountAnswer{false, 4343};
                 return std::nullopt;
             });
         },
         true, 0, "Couldn't delete file - C:\\tree\\sub\\?.txt\nIt cannot be sent to the recycle bin on its drive, "
                  "only deleted.\n2 other files stay too."},
        {"a recycle bin that cannot be made",
         [](TempTree& t) {
             t.write("tree/a.txt", "1");
             // An ordinary file in the place where the trash's parent folder belongs, so creating
             // the trash fails with ENOTDIR. The message has to name the bin as the cause, not the
             // file that was to be recycled.
             t.write("data", "a file where the trash's folder would be");
         },
         true, 0, "Couldn't delete file - C:\\tree\\a.txt\nThe recycle bin C:\\data\\Trash cannot be used: " +
                      std::string(strerror(ENOTDIR)) + "."},
        {"a file that cannot be removed",
         [](TempTree& t) {
             t.write("tree/a.txt", "1");
             t.write("tree/b.txt", "2");
             plat::setRemoveFailureHook([p = t.path("tree/b.txt")](std::string_view q) { return q == p ? EIO : 0; });
         },
         false, 1, "Couldn't delete file - C:\\tree\\b.txt\n" + eio},
        {"a folder inside that cannot be entered",
         [](TempTree& t) {
             t.write("tree/locked/in.txt", "1");
             plat::setEnterFailureHook([p = t.path("tree/locked")](std::string_view q) { return q == p; });
         },
         false, 0, "Couldn't delete folder - C:\\tree\\locked\n" + std::string(strerror(EACCES)) + "."},
        {"the folder that cannot be entered",
         [](TempTree& t) {
             t.write("tree/in.txt", "1");
             plat::setEnterFailureHook([p = t.path("tree")](std::string_view q) { return q == p; });
         },
         false, 0, std::string(strerror(EACCES)) + "."},
        {"a mount point inside",
         [&](TempTree& t) {
             t.write("tree/a.txt", "1");
             t.write("tree/sub/b.txt", "2");
             t.write("tree/sub/view/keep.doc", "another file system's");
             // The mount keeps tree/sub and therefore tree, but a.txt and b.txt beside it still
             // go, which gives the count of 2. The document inside the mount belongs to another
             // file system and may not be touched.
             mountAt(t.path("tree/sub/view"), 990);
         },
         false, 2,
         "Couldn't delete folder - C:\\tree\\sub\nIt holds C:\\tree\\sub\\view, the root of another file system (a "
         "mount point)."},
        {"a mount point in the folder itself",
         [&](TempTree& t) {
             t.write("tree/a.txt", "1");
             t.write("tree/view/keep.doc", "another file system's");
             mountAt(t.path("tree/view"), 990);
         },
         true, 1, "It holds C:\\tree\\view, the root of another file system (a mount point)."},
        {"a file mount point inside",
         [&](TempTree& t) {
             t.write("tree/sub/hosts", "mounted over");
             t.write("tree/sub/b.txt", "2");
             mountAt(t.path("tree/sub/hosts"), 4344);
         },
         true, 1,
         "Couldn't delete folder - C:\\tree\\sub\nIt holds C:\\tree\\sub\\hosts, a mount point: it is not a file of "
         "this drive."},
        {"a folder replaced by another during the deletion",
         [&](TempTree& t) {
             t.write("tree/a/f.txt", "1");
             t.write("tree/b/f.txt", "2");
             replaceOther(t, false);
         },
         false, 1, "Couldn't delete folder - C:\\tree\\?\nIt changed during the deletion."},
        {"a folder replaced by a link during the deletion",
         [&](TempTree& t) {
             t.write("tree/a/f.txt", "1");
             t.write("tree/b/f.txt", "2");
             replaceOther(t, true);
         },
         false, 1, "Couldn't delete folder - C:\\tree\\?\nIt changed during the deletion."},
        {"the folder itself replaced during the deletion",
         [](TempTree& t) {
             t.write("tree/a.txt", "1");
             // The whole folder is renamed while its one file is about to go, and a new folder
             // takes its name. The file still counts as deleted, but the new folder is not the one
             // that was chosen, so it and its new.txt have to stay.
             plat::setRemoveFailureHook([&t, done = false](std::string_view) mutable {
                 if (done) return 0;
                 done = true;
                 fs::rename(t.path("tree"), t.path("moved"));
                 t.write("tree/new.txt", "new");
                 return 0;
             });
         },
         false, 1, "It changed during the deletion."},
        {"a recycle bin, recycled",
         [](TempTree& t) {
             t.write("data/Trash/files/old.txt", "1");
             t.write("data/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/old.txt\n");
         },
         true, 0, "It is a recycle bin folder or lies in one already: delete it to free its space.",
         "data/Trash"},
        {"a folder in a recycle bin, recycled",
         [](TempTree& t) {
             t.write("data/Trash/files/old/x.txt", "1");
             t.write("data/Trash/info/old.trashinfo", "[Trash Info]\nPath=/old\n");
         },
         true, 0, "It is a recycle bin folder or lies in one already: delete it to free its space.",
         "data/Trash/files/old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        ScopedDrives d{{{'C', tree.root()}}};
        ScopedEnv trash{"XDG_DATA_HOME", tree.path("data")};
        c.setUp(tree);
        std::int64_t files = -1, bytes = -1;
        bool gone = false;
        // A value the code cannot produce. A folder that is gone has to come back with an empty
        // reason, and without this start value a reason that is left unwritten would look the
        // same.
        std::string why = "unset";
        EXPECT_TRUE(DeleteFolderTree(win(c.folder), files, bytes, c.recycle, gone, &why));
        // Cleared inside the loop, since some hooks hold a reference to this round's tree, which
        // is destroyed at the end of the round.
        plat::setMountHook(nullptr);
        plat::setTrashFailureHook(nullptr);
        plat::setRemoveFailureHook(nullptr);
        plat::setEnterFailureHook(nullptr);
        // The two outputs have to agree in each case: a reason is given exactly when the folder
        // stays.
        EXPECT_EQ(gone, c.why.empty());
        EXPECT_EQ(files, c.files);
        // Which of the refused files is named depends on the listing order.
        const auto q = c.why.find('?');
        if (q == std::string::npos) {
            EXPECT_EQ(why, c.why);
        } else {
            // With "C:\tree\sub\?.txt" the texts have to match up to the question mark and again
            // from ".txt" on. One character of the real message, the b, c or d, is left out of the
            // comparison.
            EXPECT_EQ(why.substr(0, q), c.why.substr(0, q));
            EXPECT_EQ(why.substr(q + 1), c.why.substr(q + 1));
        }
    }
    // Builds the full message out of folder and reason. With an empty reason the line break goes
    // too, so the box does not end in a blank line.
    EXPECT_EQ(FolderKeptText("C:\\x", "It is not a folder."), "Couldn't delete folder - C:\\x\nIt is not a folder.");
    EXPECT_EQ(FolderKeptText("C:\\x", ""), "Couldn't delete folder - C:\\x");
}

// Another process changes the tree at each step of its deletion, between
// the listing and the removal (the step hook, or the last moment before an
// entry goes: the removal's and the recycle bin's hooks). Every refusal
// names what changed in the project's words, nothing is counted that did
// not go, the recycle bin takes no folder, and nothing outside the tree is
// touched.
TEST_F(Deletion, ARacedTreeDeletionSaysWhatChanged) {
    using plat::TreeStep;
    const std::string kChanged = "It changed during the deletion.";
    struct Case {
        const char* name;
        std::optional<TreeStep> step;  // none: at the removal itself
        std::string target;            // the entry it acts on, relative to the fixture
        std::function<void(TempTree&)> race;
        std::string why;                            // "" for a tree that is gone
        std::int64_t files;                         // files counted
        std::map<std::string, std::string> moved;   // what the race put outside the tree
    };
    auto swapForFolder = [](TempTree& t, const std::string& rel) {
        // unlink takes away the link and not the folder it points to. The write then creates a
        // real folder under the old name, with a file that came too late to be part of what the
        // user agreed to delete.
        ASSERT_EQ(::unlink(t.path(rel).c_str()), 0);
        t.write(rel + "/new.txt", "new");
    };
    // The tree made below holds four entries that can count: x.txt, f.txt, y.txt and the link e. A
    // case expects 3 when the race takes one of them out of reach, and 4 when it strikes at the
    // removal of a folder already emptied. An entry renamed away leaves nothing behind, so the
    // tree is gone without a reason, yet that entry is not counted.
    const std::vector<Case> cases = {
        {"a link swapped for a folder before its turn", TreeStep::Entry, "tree/e",
         [&](TempTree& t) { swapForFolder(t, "tree/e"); },
         "Couldn't delete file - C:\\tree\\e\n" + kChanged, 3, {}},
        {"a link swapped for a folder as it goes", std::nullopt, "tree/e",
         [&](TempTree& t) { swapForFolder(t, "tree/e"); },
         "Couldn't delete file - C:\\tree\\e\n" + kChanged, 3, {}},
        {"a file renamed away before its turn", TreeStep::Entry, "tree/f.txt",
         [](TempTree& t) { fs::rename(t.path("tree/f.txt"), t.path("outside/f.txt")); },
         "", 3, {{"/f.txt", "f"}}},
        {"a file renamed away as it goes", std::nullopt, "tree/f.txt",
         [](TempTree& t) { fs::rename(t.path("tree/f.txt"), t.path("outside/f.txt")); },
         "", 3, {{"/f.txt", "f"}}},
        {"a folder swapped for a file before it is walked", TreeStep::SubFolder, "tree/d",
         [](TempTree& t) {
             fs::rename(t.path("tree/d"), t.path("outside/d"));
             t.write("tree/d", "a file now");
         },
         "Couldn't delete folder - C:\\tree\\d\n" + kChanged, 3, {{"/d", "<dir>"}, {"/d/x.txt", "x"}}},
        {"a folder swapped for a link to outside before it is walked", TreeStep::SubFolder, "tree/d",
         [](TempTree& t) {
             fs::rename(t.path("tree/d"), t.path("outside/d"));
             fs::create_directory_symlink(t.path("outside/d"), t.path("tree/d"));
         },
         "Couldn't delete folder - C:\\tree\\d\n" + kChanged, 3, {{"/d", "<dir>"}, {"/d/x.txt", "x"}}},
        {"a folder renamed away before it is walked", TreeStep::SubFolder, "tree/d",
         [](TempTree& t) { fs::rename(t.path("tree/d"), t.path("outside/d")); },
         "", 3, {{"/d", "<dir>"}, {"/d/x.txt", "x"}}},
        {"an emptied folder swapped for a file as it goes", TreeStep::RemoveFolder, "tree/d",
         [](TempTree& t) {
             // At this step x.txt has already gone, so the folder that moves outside is empty. The
             // expected entries therefore list the folder alone, unlike the cases that strike
             // before it is walked.
             fs::rename(t.path("tree/d"), t.path("outside/d"));
             t.write("tree/d", "a file now");
         },
         "Couldn't delete folder - C:\\tree\\d\n" + kChanged, 4, {{"/d", "<dir>"}}},
        {"a file put back into a folder as it goes", TreeStep::RemoveFolder, "tree/d",
         [](TempTree& t) { t.write("tree/d/back.txt", "back"); },
         "Couldn't delete folder - C:\\tree\\d\nIt changed during the deletion: C:\\tree\\d\\back.txt came into it.",
         4, {}},
        {"a file put back into the folder itself as it goes", TreeStep::RemoveFolder, "tree",
         [](TempTree& t) { t.write("tree/back.txt", "back"); },
         "It changed during the deletion: C:\\tree\\back.txt came into it.", 4, {}},
    };
    // Each race runs for both kinds of deletion with the same expected counts and texts. Recycling
    // moves files by another route, so its check just before the move has to be proved separately.
    for (const bool recycle : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (recycle ? ", recycling" : ", deleting"));
            TempTree tree;
            ScopedDrives d{{{'C', tree.root()}}};
            ScopedEnv trash{"XDG_DATA_HOME", tree.path("data")};
            tree.write("outside/target/precious.txt", "keep");
            tree.write("tree/d/x.txt", "x");
            tree.write("tree/f.txt", "f");
            tree.write("tree/sub/y.txt", "y");
            fs::create_directory_symlink(tree.path("outside/target"), tree.path("tree/e"));
            // Taken before the race. What a race moves outside is added to this copy later, so the
            // final comparison finds both a missing file and a stray one.
            auto outside = TreeSnapshot(tree.path("outside"));
            const std::string target = tree.path(c.target);
            bool raced = false;
            auto race = [&](const std::string& p) {
                if (raced || p != target) return;
                // Set before the race runs, so that a hook called again for the same path does not
                // repeat it. A second rename of an entry that has already moved would throw.
                raced = true;
                c.race(tree);
            };
            if (c.step) {
                plat::setTreeStepHook([&](TreeStep s, const std::string& p) {
                    if (s == *c.step) race(p);
                });
            } else if (recycle) {
                // The comma expression runs the race and then yields 0, which tells the trash to
                // go ahead. What is refused afterwards is thus refused because of the changed
                // entry and not because the hook asked for it.
                plat::setTrashFailureHook([&](std::string_view p) { return race(std::string(p)), 0; });
            } else {
                plat::setRemoveFailureHook([&](std::string_view p) { return race(std::string(p)), 0; });
            }
            dlg.calls.clear();
            dlg.messageAnswers = {mrYes};  // the link is a system file
            std::int64_t files = -1, bytes = -1;
            bool gone = false;
            std::string why = "unset";
            // The result is true in every case, because a tree changed by someone else is not an
            // abort by the user. That it stayed is told by gone and why.
            EXPECT_TRUE(DeleteFolderTree(win("tree"), files, bytes, recycle, gone, &why));
            plat::setTreeStepHook(nullptr);
            plat::setTrashFailureHook(nullptr);
            plat::setRemoveFailureHook(nullptr);
            // Without this check a step or path that never came up would let a case pass with no
            // race at all.
            EXPECT_TRUE(raced);
            EXPECT_EQ(why, c.why);
            EXPECT_EQ(gone, c.why.empty());
            EXPECT_EQ(files, c.files);
            // For a file this is its content and for a folder the marker "<dir>", with paths
            // relative to the outside folder. precious.txt is in the copy from the start and has
            // to be unchanged, although the link e points to its folder.
            for (const auto& [rel, content] : c.moved) outside[rel] = content;
            EXPECT_EQ(TreeSnapshot(tree.path("outside")), outside);
            // The recycle bin took files and links only.
            std::error_code ec;
            // A directory entry follows a link when asked whether it is a folder, so the recycled
            // link e would look like one. The link test keeps it apart from a real folder, which
            // may not be in the bin.
            for (const auto& e : fs::directory_iterator(tree.path("data/Trash/files"), ec))
                EXPECT_FALSE(e.is_directory() && !e.is_symlink()) << e.path();
        }
    }
}

TEST_F(Deletion, RecyclingWorksAtAnyDepth) {
    // One file at a path of over 11,000 bytes, by its Windows path.
    const std::string name(250, 'n');
    t.mkdir("long");
    std::string rel = "long";
    {
        // Linux takes paths of up to 4096 bytes in one call, so the folders are made one level at
        // a time relative to an open parent. Closing each parent once its child is open keeps the
        // number of open descriptors constant.
        int fd = open(t.path("long").c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 44; ++i) {
            ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
            const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = sub;
            rel += "/" + name;
        }
        const int f = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(write(f, "12345", 5), 5);
        close(f);
        close(fd);
    }
    // Guards the test itself: 44 levels of 250 characters and a slash make 11044 bytes, without
    // counting the fixture's own root.
    ASSERT_GT(t.path(rel).size(), 11000u);
    const plat::TrashResult r = RecycleFile(win(rel + "/f.txt"));
    // The reason can hold the whole path, so the output on a failure is cut to 300 characters.
    ASSERT_TRUE(r.ok) << r.reason.substr(0, 300);
    EXPECT_EQ(r.size, 5);
    EXPECT_EQ(infoPath("f.txt"), t.path(rel + "/f.txt"));

    // A tree of 2,000 levels, one file in each, recycled whole.
    constexpr int kLevels = 2000;
    {
        t.mkdir("deep");
        int fd = open(t.path("deep").c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kLevels; ++i) {
            const int f = openat(fd, ("file" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(write(f, "x", 1), 1);
            close(f);
            // The last level gets its file but no further folder, so 2000 files lie in 2000
            // folders: deep and 1999 folders named dd.
            if (i + 1 == kLevels) break;
            ASSERT_EQ(mkdirat(fd, "dd", 0755), 0);
            const int sub = openat(fd, "dd", O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = sub;
        }
        close(fd);
    }
    std::int64_t files = 0, bytes = 0;
    bool gone = false;
    std::string why;
    EXPECT_TRUE(DeleteFolderTree(win("deep"), files, bytes, true, gone, &why));
    EXPECT_TRUE(gone) << why.substr(0, 300);
    // One file on each level and one byte in each file, so both counts equal the number of levels.
    // A walk that gives up at some depth gives a smaller number.
    EXPECT_EQ(files, kLevels);
    EXPECT_EQ(bytes, kLevels);
    // Every file in the trash, its .trashinfo naming where it was.
    std::string folder = t.path("deep");
    // The files have different names, so none gets a number in the trash and each can be looked up
    // directly. The expected path grows by one "/dd" per round, and file0 lies in deep itself.
    for (int i = 0; i < kLevels; ++i) {
        const std::string file = "file" + std::to_string(i);
        ASSERT_EQ(infoPath(file), folder + "/" + file) << i;
        ASSERT_TRUE(t.exists("data/Trash/files/" + file)) << i;
        folder += "/dd";
    }
}

// Yes to the first question removes the read-only mark at once, before the hidden question is
// asked. No to the second keeps the file but does not bring the mark back, so the mode goes from
// 0444 to 0644.
TEST_F(Deletion, ReadOnlyYesThenNoLeavesTheWriteBitGivenBack) {
    t.write("tree/.both", "1");
    chmod(t.path("tree/.both").c_str(), 0444);
    dlg.messageAnswers = {mrYes, mrNo};
    std::int64_t files = 0, bytes = 0;
    bool gone = true;
    EXPECT_FALSE(DeleteFolderTree(win("tree"), files, bytes, false, gone));
    struct stat st{};
    ASSERT_EQ(lstat(t.path("tree/.both").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // After a full run the current folder is the folder's parent.
    t.write("tree2/x", "1");
    EXPECT_TRUE(DeleteFolderTree(win("tree2"), files, bytes, false, gone));
    EXPECT_TRUE(gone);
    // The deleted folder cannot stay the current one, so the current folder has to be one that
    // still exists. For C:\tree2 the parent is the drive root.
    EXPECT_EQ(GetCurrentDir(), "C:\\");
}

// ---------------------------------------------------------------------------
// Mount points and recycle bins inside what is deleted

namespace {

// The entries of a folder whose names start with ".Trash".
std::vector<std::string> trashFoldersIn(const std::string& folder) {
    // Works on host paths outside the fixture, such as / itself. A folder that cannot be listed
    // gives an empty result, and the sort lets two results be compared directly.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(".Trash", 0) == 0) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Reads by host path without going through the drive map. A file that does not exist gives an
// empty string, so a comparison with expected content fails rather than throws.
std::string readHost(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A trash folder's entries: each name in files/ with the decoded Path= of its
// .trashinfo, "" where it has none; an info file without its file as "?name".
std::map<std::string, std::string> trashEntries(const std::string& trash) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(trash + "/files", ec)) {
        const std::string name = e.path().filename();
        const std::string text = readHost(trash + "/info/" + name + ".trashinfo");
        const auto p = text.find("\nPath=");
        std::string path;
        if (text.rfind("[Trash Info]\n", 0) == 0 && p != std::string::npos) {
            const std::string enc = text.substr(p + 6, text.find('\n', p + 6) - p - 6);
            for (std::size_t i = 0; i < enc.size(); ++i) {
                // The text comes from files of whatever is in the trash, so a percent sign without
                // two characters after it is copied as it is. Otherwise "%20" becomes a space, as
                // in infoPath.
                if (enc[i] == '%' && i + 2 < enc.size()) {
                    path += static_cast<char>(std::stoi(enc.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    path += enc[i];
                }
            }
        }
        out[name] = path;
    }
    for (auto& e : fs::directory_iterator(trash + "/info", ec)) {
        const std::string name = e.path().filename();
        const std::string file = name.substr(0, name.size() - std::string(".trashinfo").size());
        // An info file whose file is not in the trash gets a key of its own. A comparison with the
        // expected map then fails on leftovers too, and not just on missing or wrongly named
        // files.
        if (!out.count(file)) out["?" + name] = "";
    }
    return out;
}

}  // namespace

// A file mounted over a file (as containers do for /etc/hosts) is no file of
// the drive: deleting and recycling refuse it by name, and no trash folder is
// made for it, neither at its device's top nor at /. A tmpfs mounted in a
// private mount namespace is the drive, so that its top is known.
TEST_F(Deletion, AFileMountPointIsRefusedAndNoTrashIsMadeForIt) {
    t.mkdir("vol");
    const std::string vol = t.path("vol");
    const std::string kRefusal = "It is a mount point: it is not a file of this drive.";
    std::string skip;
    // The body reports by the text it returns: empty means that everything held, otherwise one
    // line per failed check. Its mounts live in a private namespace, so it works with paths and a
    // returned string and leaves the test macros to the code after it.
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            if (::mount("tmpfs", vol.c_str(), "tmpfs", 0, "size=1m") != 0)
                return std::string("SKIP:cannot mount a tmpfs: ") + strerror(errno);
            // The machine may already have such folders at /, so they are listed beforehand and
            // compared afterwards instead of being expected to be absent.
            const std::vector<std::string> atRoot = trashFoldersIn("/");
            fs::create_directories(vol + "/dir");
            std::ofstream(vol + "/source.txt") << "the mounted file";
            std::ofstream(vol + "/dir/hosts") << "the file beneath";
            std::ofstream(vol + "/dir/plain.txt") << "12345";
            // From here on dir/hosts shows the content of source.txt while the file beneath it is
            // hidden. The two texts differ so that each can be recognized at the end.
            if (std::string e = BindMount(vol + "/source.txt", vol + "/dir/hosts"); !e.empty()) return e;
            // The home trash lies on the same drive: it would take its files.
            setenv("XDG_DATA_HOME", (vol + "/data").c_str(), 1);
            plat::setDrives({{'C', vol}});
            std::string out;
            auto check = [&out](bool ok, const std::string& what) {
                if (!ok) out += what + "\n";
            };

            const plat::TrashResult r = RecycleFile("C:\\dir\\hosts");
            // Besides failing, the result has to mark the cause as a mount point, as the wording
            // of the refusal depends on it. The bind mount comes from the same tmpfs, so a
            // comparison of device numbers alone would not tell the two apart.
            check(!r.ok && r.mountPoint, "recycled: " + (r.ok ? r.trashDir : r.reason));
            check(RecycleFailureReason(r) == kRefusal, "recycle refusal: " + RecycleFailureReason(r));
            check(!fs::exists(vol + "/data"), "a home trash was made for it");
            std::int64_t size = -1;
            const int err = DeleteFileExact("C:\\dir\\hosts", size);
            // Deleting reports the mount as EXDEV, and DeleteFailureReason turns that number into
            // the same sentence that recycling gives.
            check(err == EXDEV && DeleteFailureReason(err) == kRefusal, "delete refusal: " + DeleteFailureReason(err));

            // The tree deletions take the folder's other file and name what kept it.
            for (const bool recycle : {false, true}) {
                // The round before took this file, so it is written again. Each round then has one
                // file of 5 bytes that can go beside the mount that has to stay.
                std::ofstream(vol + "/dir/plain.txt") << "12345";
                std::int64_t files = 0, bytes = 0;
                bool gone = true;
                std::string why;
                DeleteFolderTree("C:\\dir", files, bytes, recycle, gone, &why);
                const std::string how = recycle ? "recycling: " : "deleting: ";
                check(!gone && files == 1 && bytes == 5, how + std::to_string(files) + " files");
                check(why == "It holds C:\\dir\\hosts, a mount point: it is not a file of this drive.", how + why);
            }
            // Both files are checked, first the visible one and then, after the unmount, the one
            // beneath. A removal that got through to either of them would be a loss the counts do
            // not show.
            check(readHost(vol + "/dir/hosts") == "the mounted file", "the mounted file changed");
            check(trashFoldersIn(vol).empty(), "a trash folder at the device's top");
            check(trashFoldersIn("/") == atRoot, "a trash folder at /");
            if (::umount((vol + "/dir/hosts").c_str()) == 0)
                check(readHost(vol + "/dir/hosts") == "the file beneath", "the file beneath changed");
            return out;
        },
        skip);
    // GTEST_SKIP returns from the test, so a machine that does not allow the mounts ends here and
    // does not report a failure.
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

// Recycling a folder that holds the home trash recycles what is around the
// trash, never the trash itself: each entry recycled before keeps its file
// and its .trashinfo, and only what was really recycled is counted. The home
// trash is known by what it is: reached through a link it is the same.
TEST_F(Deletion, RecyclingAFolderThatHoldsTheHomeTrashLeavesTheTrashAlone) {
    struct Case {
        const char* name;
        std::string dataHome;  // relative to the fixture; "xdg" is a link to home/.local/share
        bool earlier;          // files recycled before the tree
    };
    // The second case names the trash through a link while the deletion walks the real folders, so
    // comparing paths as text would miss it. In the third there is no trash at the start: the
    // first recycled file creates it inside the tree being recycled, after the deletion has begun.
    const std::vector<Case> cases = {
        {"with entries from before", "home/.local/share", true},
        {"reached through a link", "xdg", true},
        {"made by the deletion itself", "home/.local/share", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        ScopedDrives d{{{'C', tree.root()}}};
        tree.mkdir("home/.local/share");
        fs::create_directory_symlink(tree.path("home/.local/share"), tree.path("xdg"));
        ScopedEnv dataHome{"XDG_DATA_HOME", tree.path(c.dataHome)};
        const std::string trash = tree.path("home/.local/share/Trash");
        std::map<std::string, std::string> expected;
        if (c.earlier) {
            for (const char* rel : {"home/old1.txt", "home/docs/old2.txt", "home/docs/old1.txt"}) {
                tree.write(rel, "earlier");
                ASSERT_TRUE(RecycleFile(win(rel)).ok) << rel;
            }
            expected = {{"old1.txt", tree.path("home/old1.txt")},
                        {"old2.txt", tree.path("home/docs/old2.txt")},
                        {"old1.txt.2", tree.path("home/docs/old1.txt")}};
            // Confirms the state before the tree deletion, so that a difference found afterwards
            // can be put down to the deletion and not to the set-up.
            ASSERT_EQ(trashEntries(trash), expected);
        }
        // The four files lie above, beside and right next to the trash, on different levels. Their
        // sizes 3, 5, 7 and 1 make the 16 bytes expected below; entries already in the trash would
        // raise both counts.
        tree.write("home/a.txt", "123");
        tree.write("home/docs/b.txt", "12345");
        tree.write("home/.local/c.txt", "1234567");
        tree.write("home/.local/share/d.txt", "1");
        expected["a.txt"] = tree.path("home/a.txt");
        expected["b.txt"] = tree.path("home/docs/b.txt");
        expected["c.txt"] = tree.path("home/.local/c.txt");
        expected["d.txt"] = tree.path("home/.local/share/d.txt");
        dlg.calls.clear();

        std::int64_t files = 0, bytes = 0;
        bool gone = true;
        std::string why;
        EXPECT_TRUE(DeleteFolderTree(win("home"), files, bytes, true, gone, &why));
        EXPECT_FALSE(gone);
        EXPECT_EQ(files, 4);
        EXPECT_EQ(bytes, 16);
        // The reason names the folder that directly holds the trash and shows its real path, also
        // in the case where the settings reach it through a link.
        EXPECT_EQ(why, "Couldn't delete folder - C:\\home\\.local\\share\nIt holds the recycle bin "
                       "C:\\home\\.local\\share\\Trash, which is never sent to the recycle bin.");
        EXPECT_EQ(trashEntries(trash), expected);
        // No question is asked although .local starts with a dot: the question about hidden
        // entries is put for files and not for the folders on the way.
        EXPECT_TRUE(dlg.messages().isEmpty()) << dlg.messages().join("|").toStdString();
    }
}

// The same on a real btrfs file system in a loop-mounted image: a subvolume
// that is not mounted on its own keeps its files' trash at its top folder,
// and recycling the subvolume, or a folder holding it, leaves that trash
// alone; a folder inside it is refused.
TEST_F(Deletion, RecyclingABtrfsSubvolumeLeavesItsOwnTrashAlone) {
    const std::string uid = std::to_string(getuid());
    std::string skip;
    const std::string problem = InLoopBtrfs(
        t,
        [&](const std::string& mnt) -> std::string {
            std::string out;
            auto check = [&out](bool ok, const std::string& what) {
                if (!ok) out += what + "\n";
            };
            fs::create_directories(mnt + "/work");
            if (std::system(("btrfs -q subvolume create '" + mnt + "/work/projects' >/dev/null 2>&1").c_str()) != 0) {
                out = "cannot make the subvolume";
            } else {
                // The home trash lies on the same file system but outside the subvolume. Files
                // cannot be renamed across that border, so files of the subvolume need a trash at
                // its own top, while c.txt beside it goes to the home trash.
                setenv("XDG_DATA_HOME", (mnt + "/home/data").c_str(), 1);
                plat::setDrives({{'C', mnt}});
                const std::string projects = mnt + "/work/projects", bin = projects + "/.Trash-" + uid;
                auto write = [](const std::string& host, const std::string& text) {
                    fs::create_directories(fs::path(host).parent_path());
                    std::ofstream(host) << text;
                };
                write(projects + "/old.txt", "earlier");
                write(projects + "/deep/old.txt", "earlier");
                for (const char* p : {"C:\\work\\projects\\old.txt", "C:\\work\\projects\\deep\\old.txt"}) {
                    const plat::TrashResult r = RecycleFile(p);
                    check(r.ok && r.trashDir == bin, std::string(p) + ": " + (r.ok ? r.trashDir : r.reason));
                }
                // In a trash at the top of a volume the recorded path is relative to that top,
                // here "deep/old.txt". The home trash records the full path, as the tests above
                // expect.
                std::map<std::string, std::string> expected = {{"old.txt", "old.txt"}, {"old.txt.2", "deep/old.txt"}};
                check(trashEntries(bin) == expected, "earlier entries");
                write(projects + "/a.txt", "123");
                write(projects + "/deep/b.txt", "12345");
                write(mnt + "/work/c.txt", "1234567");

                // A folder holding the subvolume.
                std::int64_t files = 0, bytes = 0;
                bool gone = true;
                std::string why;
                DeleteFolderTree("C:\\work", files, bytes, true, gone, &why);
                // a.txt, b.txt and c.txt with 3 + 5 + 7 = 15 bytes. The two files recycled earlier
                // also lie below the folder being recycled but may not be counted or moved a
                // second time.
                check(!gone && files == 3 && bytes == 15,
                      "work: " + std::to_string(files) + " files, " + std::to_string(bytes) + " bytes");
                check(why == "Couldn't delete folder - C:\\work\\projects\nIt holds the recycle bin C:\\work\\projects\\.Trash-" +
                                 uid + ", which is never sent to the recycle bin.",
                      "work: " + why);
                expected["a.txt"] = "a.txt";
                expected["b.txt"] = "deep/b.txt";
                check(trashEntries(bin) == expected, "entries after work");
                check(readHost(mnt + "/home/data/Trash/files/c.txt") == "1234567", "c.txt not in the home trash");

                // The subvolume itself.
                write(projects + "/d.txt", "1");
                DeleteFolderTree("C:\\work\\projects", files, bytes, true, gone, &why);
                check(!gone && files == 1, "projects: " + std::to_string(files) + " files");
                // The same cause as before, but without the line that names a sub-folder, because
                // the trash now lies directly in the folder that was chosen.
                check(why == "It holds the recycle bin C:\\work\\projects\\.Trash-" + uid +
                                 ", which is never sent to the recycle bin.",
                      "projects: " + why);
                expected["d.txt"] = "d.txt";
                check(trashEntries(bin) == expected, "entries after projects");

                // A folder inside its trash.
                DeleteFolderTree("C:\\work\\projects\\.Trash-" + uid + "\\files", files, bytes, true, gone, &why);
                // Nothing may move when the chosen folder belongs to the trash itself. The text is
                // compared at its beginning, which is enough to tell this refusal from the others.
                check(!gone && files == 0 && why.find("It is a recycle bin folder") == 0, "files/: " + why);
                check(trashEntries(bin) == expected, "entries after files/");
            }
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

// ---------------------------------------------------------------------------
// The two windows

TEST_F(Deletion, ConfirmationShowsItsTextsAndSavings) {
    MarkedList marked;
    // These files do not exist. The window shows what it is given, and Cancel ends the test before
    // anything on disk is looked at.
    marked.paths = {win("a"), win("b"), win("c")};
    marked.bytes = 1234567;
    dlg.modalHandlers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        f.show();
        EXPECT_EQ(f.objectName(), QStringLiteral("frmReallyDelete"));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Delete/rename the following files:"));
        EXPECT_EQ(f.lblSavings->text(), QStringLiteral("1,234,567 bytes"));
        EXPECT_EQ(f.lblDelete->text(), QStringLiteral("The following 3 files will be deleted."));
        EXPECT_EQ(f.Label3->text(), QStringLiteral("Potential savings of "));
        EXPECT_TRUE(f.Label2->wordWrap());
        EXPECT_EQ(f.Label2->text(),
                  QStringLiteral("WARNING: The file(s) that you selected to delete may belong to working applications.  "
                                 "Tarnwick cannot determine if they are needed for proper operation of other "
                                 "applications.  If in doubt do not delete these files. "));
        // The widgets are held by their base type because the tooltip check needs no more. The
        // cast back to a button below is valid as long as each entry of this list is a button.
        const std::vector<std::tuple<QWidget*, const char*, const char*>> controls = {
            {f.btDelete, "&Delete all files", "Delete the files shown above permanently.  Cannot be undeleted."},
            {f.btRecycle, "&Send to recycle bin", "Send to recycle bin.  Recycle bin can be emptied later."},
            {f.btClose, "Cancel", "Cancel and close.  Do not rename or delete "},
        };
        for (const auto& [w, caption, hint] : controls) {
            EXPECT_EQ(static_cast<QPushButton*>(w)->text(), QString::fromLatin1(caption));
            EXPECT_EQ(w->toolTip(), QString::fromLatin1(hint));
        }
        EXPECT_EQ(f.bar->toolTip(), QStringLiteral("Progress bar"));
        // The list cannot take the focus, so the keyboard goes to the buttons.
        EXPECT_EQ(f.lb1->focusPolicy(), Qt::NoFocus);
        f.btClose->click();
        return f.result();
    });
    EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrCancel);
    EXPECT_EQ(dlg.calls.front().kind, QStringLiteral("modal"));
    EXPECT_EQ(dlg.calls.front().text, QStringLiteral("frmReallyDelete"));
}

// A refusal before the loop leaves the window as it was: still open, with no result set and its
// list full. The user can then choose the other button or cancel.
TEST_F(Deletion, ConfirmationRefusalsLeaveTheWindowAndTheFiles) {
    t.write("a.txt", "1");
    struct Case {
        const char* name;
        bool empty;
        bool recycle;
        std::deque<int> answers;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"empty list", true, false, {}, {QStringLiteral("There are no files to delete")}},
        {"Really delete? answered No", false, false, {mrNo},
         {QStringLiteral("Really delete?"), QStringLiteral("Files not deleted")}},
        {"recycle note answered No", false, true, {mrNo}, {kNote, QStringLiteral("Files not deleted")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.calls.clear();
        dlg.messageAnswers = c.answers;
        MarkedList marked;
        if (!c.empty) marked.paths = {win("a.txt")};
        dlg.modalHandlers.push_back([&c](QDialog& d) {
            auto& f = dynamic_cast<TfrmReallyDelete&>(d);
            f.show();
            (c.recycle ? f.btRecycle : f.btDelete)->click();
            EXPECT_TRUE(f.isVisible());
            // 0 is the result of a dialog that has not been ended yet. It becomes mrCancel through
            // the close box and not through the answer No.
            EXPECT_EQ(f.result(), 0);
            EXPECT_EQ(f.lb1->count(), c.empty ? 0 : 1);
            f.close();  // the close box
            return f.result();
        });
        EXPECT_EQ(OpenReallyDelete(nullptr, marked), mrCancel);
        EXPECT_EQ(dlg.messages(), c.messages);
        EXPECT_TRUE(t.exists("a.txt"));
        EXPECT_FALSE(t.exists("config/tarnwik.ini"));
    }
    // Their kinds: the warning, the question, the information.
    dlg.calls.clear();
    // One answer for each box in the order they appear: the warning about the empty list, the
    // question, then the notice that nothing was deleted. The window is used directly here,
    // without a modal call, so the handler queue plays no part.
    dlg.messageAnswers = {mrOk, mrNo, mrOk};
    TfrmReallyDelete f;
    f.btDeleteAllClick();
    f.setFiles({win("a.txt")});
    f.btDeleteAllClick();
    std::vector<MsgDlgType> kinds;
    std::vector<int> buttons;
    for (const auto& call : dlg.calls)
        if (call.kind == QStringLiteral("message")) {
            kinds.push_back(call.type);
            buttons.push_back(call.buttons);
        }
    EXPECT_EQ(kinds, (std::vector<MsgDlgType>{MsgDlgType::Warning, MsgDlgType::Confirmation, MsgDlgType::Information}));
    EXPECT_EQ(buttons, (std::vector<int>{mbOK, mbYesNo, mbOK}));
}

TEST_F(Deletion, DelDirectoryChoices) {
    // recycle is the value the caller gets back, and recycleEnabled tells whether that button can
    // be pressed at all for the given folder.
    struct Case {
        const char* name;
        std::string folder;
        std::function<void(TfrmDelDirectory&)> act;
        std::deque<int> answers;
        int result;
        bool recycle;
        bool recycleEnabled;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"Delete folder", "C:\\WORK\\OLD", [](TfrmDelDirectory& f) { f.btDelete->click(); }, {}, mrOk, false, true, {}},
        {"recycle confirmed", "C:\\WORK\\OLD", [](TfrmDelDirectory& f) { f.btRecycle->click(); }, {mrYes}, mrOk, true,
         true, {kNote}},
        {"recycle note answered No, then Delete folder", "C:\\WORK\\OLD",
         [](TfrmDelDirectory& f) {
             f.btRecycle->click();
             EXPECT_TRUE(f.isVisible());
             // After No the choice has to stay on deleting. If the flag were set by the click
             // itself, the Delete folder button pressed next would send the files to the bin.
             EXPECT_FALSE(f.Recycle);
             EXPECT_EQ(f.result(), 0);
             f.btDelete->click();
         },
         {mrNo}, mrOk, false, true, {kNote}},
        {"recycle note answered No, then Cancel", "C:\\WORK\\OLD",
         [](TfrmDelDirectory& f) {
             f.btRecycle->click();
             EXPECT_TRUE(f.isVisible());
             f.BitBtn3->click();
         },
         {mrNo}, mrCancel, false, true, {kNote}},
        {"close box", "C:\\WORK\\OLD", [](TfrmDelDirectory& f) { f.close(); }, {}, mrCancel, false, true, {}},
        {"a folder on drive A", "a:\\docs", [](TfrmDelDirectory& f) { f.btDelete->click(); }, {}, mrOk, false, false, {}},
        {"a folder on drive B", "B:\\", [](TfrmDelDirectory& f) { f.BitBtn3->click(); }, {}, mrCancel, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.calls.clear();
        dlg.messageAnswers = c.answers;
        dlg.modalHandlers.push_back([&c](QDialog& d) {
            auto& f = dynamic_cast<TfrmDelDirectory&>(d);
            f.show();
            EXPECT_EQ(f.lblDirectory->text(), toQ(c.folder));
            // Off for drives A and B, whatever the case of the letter, as "a:\docs" and "B:\"
            // show. The other button has to work there all the same.
            EXPECT_EQ(f.btRecycle->isEnabled(), c.recycleEnabled);
            c.act(f);
            EXPECT_FALSE(f.isVisible());
            return f.result();
        });
        // Starts as the opposite of what is expected, so the check passes only if the call really
        // writes the value, also when the window is cancelled.
        bool recycle = !c.recycle;
        EXPECT_EQ(OpenDelDirectory(nullptr, c.folder, recycle), c.result);
        EXPECT_EQ(recycle, c.recycle);
        EXPECT_EQ(dlg.messages(), c.messages);
    }
}

TEST_F(Deletion, DelDirectoryTexts) {
    TfrmDelDirectory f;
    EXPECT_EQ(f.objectName(), QStringLiteral("frmDelDirectory"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Delete directory, sub-directories and all files"));
    // The texts are compared in full, double spaces and final full stops included, so a
    // harmless-looking correction of the wording has to be made here as well.
    const std::vector<std::pair<QLabel*, const char*>> labels = {
        {f.Label2, "Folder to delete:"},
        {f.Label1,
         "All files and sub-folders are deleted.  Files cannot be recovered.  Hard disk space immediately freed up."},
        {f.Label3,
         "All files sent to the Windows 95 recycle bin which can be emptied later. Files may be recovered.  Hard disk "
         "space is not freed up until recycle bin is emptied.."},
        {f.Label4, "Cancel delete operation."},
    };
    for (const auto& [l, text] : labels) EXPECT_EQ(l->text(), QString::fromLatin1(text));
    const std::vector<std::tuple<QPushButton*, const char*, const char*>> buttons = {
        {f.btDelete, "&Delete folder", "Delete the files shown above.  Cannot be undeleted."},
        {f.btRecycle, "&Send files to recycle bin",
         "Send to recycle bin.  Recycle bin can be emptied later.  Files can be recovered."},
        {f.BitBtn3, "Cancel", "Cancel. Do not delete."},
    };
    for (const auto& [b, caption, hint] : buttons) {
        EXPECT_EQ(b->text(), QString::fromLatin1(caption));
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(hint));
    }
    EXPECT_TRUE(f.lblDirectory->font().bold());
    // The one place where the wording of the note is written out; the other tests refer to the
    // constant. The text has two carriage returns before its last sentence, not line feeds, and
    // the comparison depends on that.
    EXPECT_EQ(kNote,
              QStringLiteral("Note that the recycle bin may be full or that you may have the \"Immediately Remove Files "
                             "On Delete\" option turned on in the recycle bin. If either is true, then you will not be "
                             "able to recover the deleted files from the recycle bin. \r\rSend to the recycle bin "
                             "anyway?"));
}
