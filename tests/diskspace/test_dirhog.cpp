// The folder-hogs window and its scan: the two walks on fixture trees, the
// line's texts, abort and a full result list, the window's controls, sorts,
// print title, browsing, and deleting a folder from the grid.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <optional>

#include "common/fixture.h"
#include "diskspace/Dirhog.h"
#include "diskspace/Main.h"
#include "diskspace/browseopen.h"
#include "diskspace/deletion.h"
#include "diskspace/dirhogscan.h"
#include "diskspace/gridsort.h"
#include "diskspace/helpers.h"
#include "diskspace/qrecycle.h"
#include "diskspace/scanwalk.h"
#include "platform/clipboard.h"
#include "platform/codec.h"
#include "platform/deltree.h"
#include "platform/dialogs.h"
#include "platform/findfile.h"
#include "platform/grid.h"
#include "platform/mounts.h"
#include "platform/printer.h"
#include "platform/trash.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;
using dirhogscan::Mode;

namespace {

constexpr std::int64_t kGiB = 1LL << 30;
const std::string kNoRecycleBin = "It cannot be sent to the recycle bin on its drive, only deleted.";

// Drive sizes answered by the test, put back afterwards.
struct ScopedDriveSizes {
    explicit ScopedDriveSizes(std::map<char, std::int64_t> sizes) {
        dirhogscan::SetDriveSizeHook([sizes](char letter) {
            const auto it = sizes.find(letter);
            return it == sizes.end() ? std::int64_t{-1} : it->second;
        });
    }
    // Passing nullptr drops the hook altogether; it does not bring back the one of an enclosing
    // scope. A test that nests a second instance inside the fixture's has to run its scans while
    // the inner one lives.
    ~ScopedDriveSizes() { dirhogscan::SetDriveSizeHook(nullptr); }
};

// Access time of a host file (seconds since 1970), write time left as it is.
void setAccessed(const std::string& host, std::int64_t seconds) {
    // The first entry is the access time, the second the write time, which UTIME_OMIT leaves
    // alone. With AT_SYMLINK_NOFOLLOW a link gets the time itself instead of its target. The
    // ASSERT leaves this helper, not the calling test.
    const timespec ts[2] = {{static_cast<time_t>(seconds), 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << host;
}

void sparse(TempTree& t, const std::string& rel, std::int64_t size) {
    // Growing the file by resize writes no data, so on file systems with sparse files a file of 10
    // GiB takes next to no space while its reported size is the full one.
    t.write(rel);
    fs::resize_file(t.path(rel), static_cast<std::uintmax_t>(size));
}

// Every file of a tree accessed at one time, so that dates are known.
void accessAll(const std::string& root, std::int64_t seconds) {
    // is_directory() follows links, so a link to a folder would be skipped without the
    // is_symlink() test. It must be stamped too: the scan counts such a link as a file, and its
    // fresh access time would otherwise win as the latest of its folder. Real folders need no
    // stamp, since an empty one shows no date.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_directory() || it->is_symlink()) setAccessed(it->path().string(), seconds);
}

// The date a result line shows for an access time.
std::string dateOf(std::int64_t seconds) {
    // Moves the count from 1970 to the 1601 start of Windows file times, then from seconds to
    // units of 100 ns. For 1700000000 that is 13344473600 seconds, or 133444736000000000 units.
    // The text then comes from the platform's own conversion, against which the scan's is
    // compared.
    const std::int64_t fileTime = (seconds + 11644473600LL) * 10000000LL;
    return DosDateToText(plat::fileTimeToDosDateTime(fileTime));
}

// The three vectors run in step: index i is the same result row in each of them.
struct Scan {
    std::vector<std::string> lines;  // largest first
    std::vector<std::string> paths;  // the rows' exact folders
    std::vector<std::int64_t> bytes;
    bool aborted = false;
};

// Runs a scan without the window. The scanner and the walk share s.aborted by reference, so either
// can end the other's work and the caller sees the outcome. The inner block ends the scanner's
// life before the list is sorted and read.
Scan runScan(Mode mode, const std::vector<std::string>& drives = {"C:"}, dirhogscan::Hooks hooks = {}) {
    Scan s;
    dupscan::SortedResultList lb2;
    {
        dirhogscan::DirHogScanner scanner(mode, s.aborted, lb2, hooks);
        scanwalk::ScanAllDrives(drives, scanner, dirhogscan::DirHogScanner::walkOptions(), s.aborted, {});
    }
    lb2.sort(true);
    // Reads the sorted list from its end, which puts the largest first. Testing before the
    // decrement keeps the unsigned index from wrapping; an empty list ends the loop at once.
    for (std::size_t i = lb2.count(); i-- > 0;) {
        s.lines.push_back(lb2[i].text.str());
        s.paths.push_back(lb2[i].object.folder.str());
        s.bytes.push_back(lb2[i].object.size);
    }
    return s;
}

// The line of a folder (by its shown path, field 6), "" when it has none.
std::string lineOf(const Scan& s, const std::string& shown) {
    // GetTabField counts from 1: size, percent, files, sub-folders, date, path. The grid's Cells
    // count the same columns from 0, so the path is field 6 here and column 5 in the window tests.
    for (const std::string& l : s.lines)
        if (GetTabField(l, 6) == shown) return l;
    return {};
}

std::string line(const std::string& size, const std::string& pct, int files, int subs, const std::string& date,
                 const std::string& path) {
    // The size is given with its leading blanks, as FormatFolderSizeK pads it, and " K" is added
    // here. An expected line thus has to match the scanner's to the last blank.
    return size + " K\t" + pct + "\t" + std::to_string(files) + "\t" + std::to_string(subs) + "\t" + date + "\t" +
           path;
}

class DirHogScanTest : public ::testing::Test {
protected:
    // The current folder is set on the mapped drive C:. That works because the fixture's members,
    // the drive mapping among them, are built before SetUp runs.
    void SetUp() override { ASSERT_TRUE(SetCurrentDir("C:\\")); }
    // Both settings are static and would reach into later tests. They are undone here and not at
    // the end of a test body, because a failed ASSERT leaves the body early but TearDown still
    // runs.
    void TearDown() override {
        plat::setEnterFailureHook(nullptr);
        dupscan::SortedResultList::setCapacityLimit(0);
    }

    // The order of these members counts: the drive mapping takes the tree's root, so the tree must
    // be built before it and destroyed after it.
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScopedDriveSizes sizes{{{'C', 100 * kGiB}}};
};

}  // namespace

// --- texts ------------------------------------------------------------------------

TEST(DirHogTexts, FolderSizeAndPercent) {
    // Below 1024 bytes one decimal is shown and cut, not rounded: 1000 / 1024 = 0.976 gives 0.9,
    // and 500 gives 0.4. Yet 50 bytes, 0.049 K, give 0.1, which sets them apart from an empty
    // folder. From 1 K on whole K are shown, cut as well: 1048575 bytes give 1023. Whole numbers
    // are padded to seven places, and the eight digits of 10 GiB simply run wider.
    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "      0.0"},         {50, "      0.1"},       {500, "      0.4"},   {1000, "      0.9"},
        {1023, "      0.9"},      {1024, "      1"},       {1048575, "   1023"},  {8704LL << 20, "8912896"},
        {10 * kGiB, "10485760"},  {3 * kGiB, "3145728"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(dirhogscan::FormatFolderSizeK(bytes), text) << bytes;

    const struct {
        std::int64_t disk, folder;
        const char* text;
    } shares[] = {
        {1000, 0, "0.00"},     {1000, 500, "50.00"}, {3000, 1000, "33.33"}, {1000, 999, "99.90"},
        {1000, 1000, "???"},   {1000, 1001, "???"},  {-1, 0, "???"},       {0, 0, "???"},
        {100 * kGiB, 10 * kGiB, "10.00"},
    };
    for (const auto& c : shares) EXPECT_EQ(dirhogscan::FormatPercent(c.disk, c.folder), c.text) << c.folder;
}

// The fast access-time conversion gives what the platform's does, also
// around the changes of daylight saving time.
TEST(DirHogTexts, AccessTimesAcrossTimeZones) {
    // St. John's lies half an hour off the full hour, and Lord Howe moves its clock by half an
    // hour, not a whole one. A conversion that works in whole hours would pass for UTC and Berlin
    // and fail for these two.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        ScopedEnv tz("TZ", zone);
        // The C library takes over a changed TZ variable when tzset is called, so this has to come
        // before the first conversion to local time.
        tzset();
        TempTree t;
        ScopedDrives d{{{'C', t.root()}}};
        ScopedDriveSizes s{{{'C', 100 * kGiB}}};
        // From 2021-03-28 00:00 UTC (Berlin's change at 01:00 UTC) in steps of
        // about six hours past Lord Howe's change on 3 April (15:00 UTC).
        std::int64_t seconds = 1616889600;
        // A step is 937 * 23 = 21551 seconds, 49 seconds short of six hours, so the minutes and
        // seconds shift from one file to the next. The 40th file lies 39 steps, about 9.7 days,
        // after the start and so beyond the last change of clocks. Each file has a folder of its
        // own, because a result line shows just the latest access in it.
        for (int i = 0; i < 40; ++i, seconds += 937 * 23) {
            std::string rel = "f";
            rel += std::to_string(i);
            rel += "/x";
            t.write(rel, "x");
            setAccessed(t.path(rel), seconds);
        }
        const Scan scan = runScan(Mode::AllFolders);
        // Starts again from the same moment and walks the same steps, so that file i is compared
        // with the time it was given above.
        seconds = 1616889600;
        for (int i = 0; i < 40; ++i, seconds += 937 * 23) {
            std::string shown = "c:\\f";
            shown += std::to_string(i);
            EXPECT_EQ(GetTabField(lineOf(scan, shown), 5), dateOf(seconds)) << i;
        }
    }
    // By now the last ScopedEnv of the loop is gone. This call makes the C library read TZ again,
    // so that later tests do not convert in Lord Howe's time.
    tzset();
}

// --- the two walks ----------------------------------------------------------------------

TEST_F(DirHogScanTest, AllFoldersOnFixtureTrees) {
    const std::int64_t day = 1700000000;  // 2023-11-14
    struct Case {
        const char* name;
        std::function<void(TempTree&)> make;
        // Size of the drive in bytes, on which the percent column rests; -1 stands for a drive
        // whose size could not be read.
        std::int64_t driveSize;
        std::vector<std::string> lines;  // largest first
    };
    const std::string d = dateOf(day);
    const Case cases[] = {
        {"a root holding only files",
         [](TempTree& t) {
             // 500 + 1000 = 1500 bytes in two files make 1 K after cutting. The root has a line of
             // its own in this mode and counts the files lying directly in it.
             t.write("a.txt", std::string(500, 'a'));
             t.write("b.txt", std::string(1000, 'b'));
         },
         100 * kGiB, {line("      1", "0.00", 2, 0, d, "c:\\")}},
        {"a root holding only hidden entries", [](TempTree& t) { t.write(".h/x", "x"); }, 100 * kGiB, {}},
        {"folders of 0 to 1024 bytes",
         [](TempTree& t) {
             // The drive is made just 2048 bytes large so that the small folders get visible
             // shares: 1023 / 2048 = 49.95, 500 / 2048 = 24.41, 50 / 2048 = 2.44. The root shows
             // five sub-folders but none of their bytes, since in this mode a folder's line covers
             // its own files alone.
             t.mkdir("s0");
             t.write("s50/f", std::string(50, 'x'));
             t.write("s500/f", std::string(500, 'x'));
             t.write("s1023/f", std::string(1023, 'x'));
             t.write("s1024/f", std::string(1024, 'x'));
         },
         2048,
         {line("      1", "50.00", 1, 0, d, "c:\\s1024"), line("      0.9", "49.95", 1, 0, d, "c:\\s1023"),
          line("      0.4", "24.41", 1, 0, d, "c:\\s500"), line("      0.1", "2.44", 1, 0, d, "c:\\s50"),
          line("      0.0", "0.00", 0, 5, "", "c:\\"), line("      0.0", "0.00", 0, 0, "", "c:\\s0")}},
        {"an unreadable drive size", [](TempTree& t) { t.mkdir("e"); }, -1,
         {line("      0.0", "???", 0, 1, "", "c:\\"), line("      0.0", "???", 0, 0, "", "c:\\e")}},
        {"a file of 3 GiB",
         [](TempTree& t) { sparse(t, "big/f", 3 * kGiB); },
         100 * kGiB, {line("3145728", "3.00", 1, 0, d, "c:\\big"), line("      0.0", "0.00", 0, 1, "", "c:\\")}},
        {"8.5 and 10 GiB in number order",
         [](TempTree& t) {
             // As text "10485760" would sort below "8912896" because 1 comes before 8. The
             // expected order holds only if the rows are sorted by their byte counts.
             sparse(t, "small/f", 8704LL << 20);
             sparse(t, "large/f", 10 * kGiB);
         },
         100 * kGiB,
         {line("10485760", "10.00", 1, 0, d, "c:\\large"), line("8912896", "8.50", 1, 0, d, "c:\\small"),
          line("      0.0", "0.00", 0, 2, "", "c:\\")}},
        {"hidden sub-folder, hidden file, link to a folder",
         [](TempTree& t) {
             // Data shows three files: x.txt, .hf and the link, which counts as a file and is not
             // followed. The two real files make 2048 bytes, 2 K. Its two sub-folders are Sub and
             // the hidden .hid, but .hid is not entered, so its 4096 bytes are missing and it has
             // no line.
             t.write("Data/x.txt", std::string(1024, 'x'));
             t.write("Data/.hf", std::string(1024, 'h'));
             t.write("Data/.hid/inner", std::string(4096, 'i'));
             t.mkdir("Data/Sub");
             fs::create_directory_symlink(t.path("Data/Sub"), t.path("Data/link"));
         },
         100 * kGiB,
         {line("      2", "0.00", 3, 2, d, "c:\\data"), line("      0.0", "0.00", 0, 1, "", "c:\\"),
          line("      0.0", "0.00", 0, 0, "", "c:\\data\\sub")}},
        {"a tab and capitals in a name",
         [](TempTree& t) { t.write("Tab\tName/f", std::string(2048, 'x')); },
         100 * kGiB, {line("      2", "0.00", 1, 0, d, "c:\\tab\xEF\x80\x89name"), line("      0.0", "0.00", 0, 1, "", "c:\\")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        // Each case maps C: to a fresh tree over the fixture's own mapping, so nothing of one case
        // shows up in the next. The access times are set after the files are made and before the
        // scan, or the lines would carry today's date.
        ScopedDrives drive{{{'C', t.root()}}};
        ScopedDriveSizes size{{{'C', c.driveSize}}};
        c.make(t);
        accessAll(t.root(), day);
        const Scan s = runScan(Mode::AllFolders);
        EXPECT_EQ(s.lines, c.lines);
    }
}

// The two mounted-over files are empty here, so the byte sums would come to 3000 + 100 = 3100 even
// if they were counted. It is the file counts that tell: d and d\sub would each show 2 instead of
// 1.
TEST_F(DirHogScanTest, AFileMountedOverAFileIsNotCounted) {
    tree.write("d/rep.doc", std::string(3000, 'r'));
    tree.write("d/sub/rep.doc", "");
    tree.write("d/sub/plain.txt", std::string(100, 'p'));
    tree.write("d/view.txt", "");
    // As the kernel tells a file bound over d/sub/rep.doc and one bound from
    // outside over d/view.txt: their bytes would be counted twice, or taken
    // from another drive.
    ScopedFakeMounts mounts({{tree.path("d/sub/rep.doc"), 990}, {tree.path("d/view.txt"), 991}});
    const Scan all = runScan(Mode::AllFolders);
    EXPECT_EQ(GetTabField(lineOf(all, "c:\\d"), 3), "1");
    EXPECT_EQ(GetTabField(lineOf(all, "c:\\d\\sub"), 3), "1");
    std::int64_t bytes = 0;
    for (std::int64_t b : all.bytes) bytes += b;
    EXPECT_EQ(bytes, 3100);
    // The main-folder walk goes over the same tree but gives one line for d as a whole, so the two
    // counts of 1 become 2.
    const Scan main = runScan(Mode::MainFolders);
    ASSERT_EQ(main.bytes.size(), 1u);
    EXPECT_EQ(main.bytes[0], 3100);
    EXPECT_EQ(GetTabField(main.lines[0], 3), "2");
}

// In this mode a line sums up a whole tree. Data has the files a, .hf, the link, Sub\b and
// Deeper\c, so 5 files with 1024 + 1024 + 2048 + 1024 = 5120 bytes; the link adds no bytes. Sub
// and Deeper are its 2 sub-folders. The hidden .hid is neither entered nor counted, and .dot gets
// no line.
TEST_F(DirHogScanTest, MainFoldersCountWholeTrees) {
    const std::int64_t day = 1700000000;
    tree.write("top.txt", std::string(5000, 't'));  // the root's own files are no main folder's
    tree.write("Data/a", std::string(1024, 'a'));
    tree.write("Data/.hf", std::string(1024, 'h'));
    tree.write("Data/.hid/inner", std::string(8192, 'i'));
    tree.write("Data/Sub/b", std::string(2048, 'b'));
    tree.write("Data/Sub/Deeper/c", std::string(1024, 'c'));
    fs::create_directory_symlink(tree.path("Data/Sub"), tree.path("Data/link"));
    tree.mkdir("Empty");
    tree.write(".dot/x", std::string(4096, 'x'));
    accessAll(tree.root(), day);
    // The latest access of the tree wins, also from 2044 on (DOS times with the top bit set).
    const std::int64_t in2050 = 2524608000;  // 2050-01-01
    // A DOS date counts years from 1980 in its top seven bits; 2050 gives 70, which sets the
    // highest bit. Compared as a signed 32-bit number it would be negative and lose against the
    // files of 2023.
    setAccessed(tree.path("Data/Sub/Deeper/c"), in2050);

    const Scan s = runScan(Mode::MainFolders);
    EXPECT_EQ(s.lines, (std::vector<std::string>{line("      5", "0.00", 5, 2, dateOf(in2050), "c:\\data"),
                                                 line("      0.0", "0.00", 0, 0, "", "c:\\empty")}));
    // The exact folder keeps the capitals of the disk, while the shown path is lowered. Deleting
    // and browsing depend on the exact one, since two folders may differ in capitals alone.
    EXPECT_EQ(s.paths, (std::vector<std::string>{"C:\\Data", "C:\\Empty"}));
    EXPECT_EQ(s.bytes, (std::vector<std::int64_t>{5120, 0}));

    // No recorded access time: an empty date.
    setAccessed(tree.path("Data/Sub/Deeper/c"), 0);
    // The latest access in the tree wins, so a single file left with a time would still give a
    // date; hence the whole of Data is set to 0.
    accessAll(tree.path("Data"), 0);
    EXPECT_EQ(GetTabField(runScan(Mode::MainFolders).lines.at(0), 5), "");
}

// Equal folders of 1000 bytes on drives of 10000 and 100000 bytes must show 10.00 and 1.00. If the
// size of the first drive were kept for the second, D: would show 10.00 as well.
TEST_F(DirHogScanTest, EachDriveItsOwnPercentages) {
    TempTree second;
    ScopedDrives both{{{'C', tree.root()}, {'D', second.root()}}};
    ScopedDriveSizes s{{{'C', 10000}, {'D', 100000}}};
    tree.write("c/f", std::string(1000, 'c'));
    second.write("d/f", std::string(1000, 'd'));
    for (Mode mode : {Mode::MainFolders, Mode::AllFolders}) {
        const Scan scan = runScan(mode, {"C:", "D:"});
        EXPECT_EQ(GetTabField(lineOf(scan, "c:\\c"), 2), "10.00");
        EXPECT_EQ(GetTabField(lineOf(scan, "d:\\d"), 2), "1.00");
    }
}

TEST_F(DirHogScanTest, FoldersThatCannotBeEnteredArePassedOver) {
    tree.write("a/x", std::string(1024, 'x'));
    tree.write("a/locked/y", std::string(2048, 'y'));
    tree.write("a/open/z", std::string(1024, 'z'));
    tree.write("shut/w", std::string(4096, 'w'));
    const std::string locked = tree.path("a/locked"), shut = tree.path("shut");
    // The hook refuses the two folders by their host path, which works even for root, whom
    // permission bits do not stop. It refers to the local strings, so they must live as long as
    // the scans; TearDown removes it.
    plat::setEnterFailureHook([&](std::string_view h) { return h == locked || h == shut; });

    const Scan main = runScan(Mode::MainFolders);
    EXPECT_EQ(main.paths, std::vector<std::string>{"C:\\a"});
    // The tree of a holds x and open\z, 2048 bytes in 2 files; y in the locked folder is missing
    // from both numbers.
    EXPECT_EQ(GetTabField(main.lines.at(0), 1), "      2 K");
    EXPECT_EQ(GetTabField(main.lines.at(0), 3), "2");
    EXPECT_EQ(GetTabField(main.lines.at(0), 4), "1") << "only the folder that could be entered";

    const Scan all = runScan(Mode::AllFolders);
    EXPECT_EQ(lineOf(all, "c:\\a\\locked"), "");
    EXPECT_EQ(lineOf(all, "c:\\shut"), "");
    EXPECT_EQ(GetTabField(lineOf(all, "c:\\a"), 4), "2") << "a direct sub-folder all the same";
    EXPECT_EQ(GetTabField(lineOf(all, "c:\\"), 4), "2");
    // The three lines are the root, a and a\open. The two walks count sub-folders differently: the
    // main-folder walk counts those it entered, the all-folders walk those it found directly in a
    // folder, locked or not.
    EXPECT_EQ(all.lines.size(), 3u);
}

// There are more folders than the two places in the list. The hook must fire exactly once, not for
// each further folder, and the shared abort flag ends the walk. The two results already listed are
// kept.
TEST_F(DirHogScanTest, AFullListEndsTheWalk) {
    for (const char* f : {"a/f", "b/f", "c/f", "d/f", "e/f"}) tree.write(f, "x");
    dupscan::SortedResultList::setCapacityLimit(2);
    int full = 0;
    dirhogscan::Hooks hooks;
    hooks.listFull = [&] { ++full; };
    const Scan s = runScan(Mode::AllFolders, {"C:"}, hooks);
    EXPECT_EQ(full, 1);
    EXPECT_TRUE(s.aborted);
    EXPECT_EQ(s.lines.size(), 2u);
}

// --- the window -------------------------------------------------------------------------

namespace {

// A missing control is reported by name and null is returned. The callers use the result at once,
// so the names have to match those in the window.
template <class T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) ADD_FAILURE() << "no control " << name;
    return c;
}
QPushButton* button(QWidget& w, const char* name) { return child<QPushButton>(w, name); }
TStringGrid& gridOf(QWidget& w) { return *child<TStringGrid>(w, "grid"); }
QAction* action(QWidget& w, const char* name) { return child<QAction>(w, name); }

// Looks for the exact folder kept with the row, not for the shown text, which can be the same for
// two rows. Row 0 is the header. When nothing is found the test is marked as failed and row 1
// returned, so that it goes on with a data row.
std::int64_t rowOf(TStringGrid& g, const std::string& folder) {
    for (std::int64_t r = 1; r < g.RowCount(); ++r)
        if (g.Objects(r).folder.str() == folder) return r;
    ADD_FAILURE() << "no row for " << folder;
    return 1;
}

// The number of rows is given by the caller because the grid keeps a data row even when a scan
// finds nothing.
std::vector<std::string> column(TStringGrid& g, std::int64_t col, std::int64_t rows) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= rows; ++r) out.push_back(g.Cells(col, r));
    return out;
}

// Stands in for the real browse opener and notes what would be opened. The hook refers to this
// object by its address, so it must not be copied or moved while it is in place; the destructor
// puts the former opener back.
struct RecordingBrowser {
    std::vector<BrowseHandOver> opened;
    BrowseOpener old;
    RecordingBrowser() {
        old = SetBrowseOpener([this](QWidget*, const BrowseHandOver& h) { opened.push_back(h); });
    }
    ~RecordingBrowser() { SetBrowseOpener(std::move(old)); }
};

class DirHogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SetCurrentDir("C:\\")); }
    void TearDown() override {
        plat::setRemoveFailureHook(nullptr);
        plat::setTrashFailureHook(nullptr);
        plat::setMountHook(nullptr);
        dupscan::SortedResultList::setCapacityLimit(0);
    }

    std::unique_ptr<TfrmDirHog> open() {
        auto w = std::make_unique<TfrmDirHog>();
        w->show();
        return w;
    }
    // The click returns when the scan is over, so the grid can be read right after this call. The
    // ASSERT leaves this helper; the test itself goes on.
    void scan(TfrmDirHog& w, const char* which) {
        button(w, which)->click();
        ASSERT_FALSE(w.scanning());
    }
    // The delete-folder dialog answers with the button named.
    void answerDelDirectory(const std::string& expectedLabel, const char* choice) {
        // Queues one answer for one dialog, to be called before the click that opens it. A dialog
        // of another type makes the cast throw, and the label shows whether the right folder was
        // picked. The choice is kept as a pointer, so it has to be a literal or live as long.
        script.modalHandlers.push_back([expectedLabel, choice](QDialog& d) {
            auto& f = dynamic_cast<TfrmDelDirectory&>(d);
            EXPECT_EQ(fromQ(f.lblDirectory->text()), expectedLabel);
            f.show();
            if (std::string(choice) == "delete") f.btDeleteClick();
            else if (std::string(choice) == "recycle") f.btRecycleClick();
            else return static_cast<int>(mrCancel);
            return f.result();
        });
    }
    // Lists the names in the recycle bin, sorted because a folder lists its entries in no fixed
    // order. With the error code a bin that was never created gives an empty list instead of an
    // exception.
    std::vector<std::string> trashed() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(tree.path(".data/Trash/files"), ec)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScopedDriveSizes sizes{{{'C', 100 * kGiB}}};
    // Settings and recycle bin are led into the fixture tree. Their names begin with a dot, and
    // the scans pass over hidden folders, so they add no rows to the results. The tree must be
    // declared before them, as both paths come from it.
    ScopedEnv config{"XDG_CONFIG_HOME", tree.path(".config")};
    ScopedEnv data{"XDG_DATA_HOME", tree.path(".data")};
    ScriptedDialogService script;
    ScopedDialogService useScript{script};
};

}  // namespace

TEST_F(DirHogWindowTest, ShowsItsControlsAndOpensFromTheMainWindow) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Folder Hogs");
    const std::pair<const char*, const char*> hints[] = {
        {"btTop", "Only topmost folders. Does not display sub-folders."},
        {"btAll", "ALL folders including sub-folders are displayed"},
        {"btClose", "Close window"},
        {"btAbort", "Abort scan"},
        {"btDelete", "Delete the folder"},
        {"btPrint", "Print list of directories"},
        {"btClip", "Copy list of directories to clipboard"},
        {"btBrowse", "Browse the files and folder"},
        {"btSort", "Sort columns "},
    };
    for (const auto& [name, hint] : hints) EXPECT_EQ(button(*w, name)->toolTip(), hint) << name;
    EXPECT_EQ(button(*w, "btTop")->text(), "&Main folders");
    EXPECT_EQ(button(*w, "btAll")->text(), "&All Folders");
    EXPECT_EQ(button(*w, "btDelete")->text(), "&Delete");
    // The two buttons share one place in the window, so they must not be visible together. Before
    // the first scan both are hidden; after a scan with results btDelete is shown.
    EXPECT_EQ(button(*w, "btDelete")->pos(), button(*w, "btAbort")->pos());
    for (const char* name : {"btPrint", "btClip", "btBrowse", "btSort", "btDelete", "btAbort"})
        EXPECT_TRUE(button(*w, name)->isHidden()) << name;
    EXPECT_EQ(child<QLabel>(*w, "Label4")->text(), "D&rives:");
    EXPECT_EQ(child<QLabel>(*w, "pnlScan")->text(), "");
    TStringGrid& g = gridOf(*w);
    EXPECT_EQ(g.gridModel().row(0).text.str(), "Size\t% Used\t# Files\t# Sub-folders\tLatest File Access\tName");
    EXPECT_TRUE(action(*w, "SortbySize1")->isChecked());
    EXPECT_FALSE(action(*w, "Restoretoppanel1")->isEnabled());

    // The drive boxes decide whether a scan can start.
    QCheckBox* c = child<QCheckBox>(*w, "cb1");
    ASSERT_TRUE(c->isChecked());
    c->setChecked(false);
    EXPECT_FALSE(button(*w, "btTop")->isEnabled());
    EXPECT_FALSE(button(*w, "btAll")->isEnabled());
    c->setChecked(true);
    EXPECT_TRUE(button(*w, "btTop")->isEnabled());
    EXPECT_TRUE(button(*w, "btAll")->isEnabled());

    // The main window's folder-hogs button opens this window.
    const ToolOpener opener = GetToolOpener(ToolWindow::DirHog);
    ASSERT_TRUE(static_cast<bool>(opener));
    TfrmMain main;
    // The handler answers for the window the main button opens and ends it with cancel, so nothing
    // has to be closed afterwards.
    script.modalHandlers.push_back([](QDialog& d) {
        EXPECT_NE(dynamic_cast<TfrmDirHog*>(&d), nullptr);
        return static_cast<int>(mrCancel);
    });
    main.btDirHogsClick();
    EXPECT_EQ(script.calls.back().kind, "modal");
}

TEST_F(DirHogWindowTest, ScansListSortPrintAndBrowse) {
    // A hidden file alone gives no result: there is a message, the list buttons stay hidden, and
    // the grid keeps two rows, the header and one data row.
    tree.write(".hidden-only");
    {
        auto w = open();
        scan(*w, "btAll");
        EXPECT_EQ(script.messages(), QStringList{"No files found."});
        EXPECT_TRUE(button(*w, "btPrint")->isHidden());
        EXPECT_EQ(gridOf(*w).RowCount(), 2);
    }
    script.calls.clear();
    // The numbers are chosen so that the sorts disagree. Big has 60000 bytes, 2 files, no
    // sub-folder and a date in 2020; Mid 20002 bytes, 3 files, 2 sub-folders, 2017; Small 1000
    // bytes, 1 file, 1 sub-folder, 2023.
    tree.write("Big/a", std::string(30000, 'a'));
    tree.write("Big/b", std::string(30000, 'a'));
    tree.write("Mid/Sub/x", std::string(20000, 'x'));
    tree.write("Mid/Sub2/x", "x");
    tree.write("Mid/Sub2/z", "z");
    tree.write("Small/s/y", std::string(1000, 'y'));
    accessAll(tree.path("Big"), 1600000000);
    accessAll(tree.path("Mid"), 1500000000);
    accessAll(tree.path("Small"), 1700000000);
    auto w = open();
    scan(*w, "btTop");
    EXPECT_TRUE(script.messages().isEmpty());
    TStringGrid& g = gridOf(*w);
    ASSERT_EQ(w->RowsUsed, 3);
    EXPECT_EQ(child<QLabel>(*w, "pnlScan")->text(), "Folders : 3");
    EXPECT_EQ(column(g, 5, 3), (std::vector<std::string>{"c:\\big", "c:\\mid", "c:\\small"}));
    for (const char* name : {"btPrint", "btClip", "btBrowse", "btSort", "btDelete"})
        EXPECT_TRUE(button(*w, name)->isVisible()) << name;

    const struct {
        const char* item;
        std::vector<std::string> order;
    } sorts[] = {
        {"SortbyName1", {"c:\\big", "c:\\mid", "c:\\small"}},
        {"Sortbyfiles1", {"c:\\mid", "c:\\big", "c:\\small"}},
        {"Sortbysubdirectories1", {"c:\\mid", "c:\\small", "c:\\big"}},
        {"Sortbydate1", {"c:\\small", "c:\\big", "c:\\mid"}},
        {"SortbySize1", {"c:\\big", "c:\\mid", "c:\\small"}},
    };
    // The sorts run one after the other on the same grid. Size comes last, after the date order
    // has put Small on top, so it has to move the rows back.
    for (const auto& s : sorts) {
        action(*w, s.item)->trigger();
        EXPECT_EQ(column(g, 5, 3), s.order) << s.item;
        EXPECT_TRUE(action(*w, s.item)->isChecked());
    }
    // All folders: the roots too.
    scan(*w, "btAll");
    // Seven lines: the root, Big, Mid, its Sub and Sub2, Small and its s.
    EXPECT_EQ(child<QLabel>(*w, "pnlScan")->text(), "Folders : 7");

    plat::CapturePrinterService printer;
    plat::ScopedPrinterService usePrinter{printer};
    script.printAnswers.push_back(PrintTarget{});
    button(*w, "btPrint")->click();
    ASSERT_EQ(printer.reports.size(), 1u);
    EXPECT_EQ(printer.reports.back().lines.at(0), "Folder hogs on drive(s) C: ");
    // The print target outlives the window, so the one chosen here is dropped again for later
    // tests.
    plat::setCurrentPrintTarget({});

    RecordingBrowser browser;
    // Browsing works on the selected row. It hands over the exact folder with its capitals, no
    // file name, and a mask that takes in everything.
    g.setRow(rowOf(g, "C:\\Mid\\Sub"));
    button(*w, "btBrowse")->click();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0].folder, "C:\\Mid\\Sub");
    EXPECT_EQ(browser.opened[0].file, "");
    EXPECT_EQ(browser.opened[0].mask, "*.*");
}

TEST_F(DirHogWindowTest, AbortListsTheFolderBeingMeasured) {
    for (const char* folder : {"a", "b", "c", "d"})
        for (int i = 0; i < 4; ++i) tree.write(std::string(folder) + "/f" + std::to_string(i), std::string(2048, 'x'));
    // The main folders in the walk's order: the order the folder lists them.
    std::vector<std::string> order;
    if (DIR* dir = ::opendir(tree.root().c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') order.push_back(e->d_name);
        ::closedir(dir);
    }
    ASSERT_EQ(order.size(), 4u);
    // The second folder is the one to stop in: the first is then complete, the second half
    // measured, and the other two not yet reached.
    const std::string victim = "C:\\" + order[1];
    auto w = open();
    bool aborted = false;
    // The hook is called again and again while the scan runs, and the panel shows the folder being
    // measured. The flag keeps Abort from being clicked twice.
    w->setPollHook([&] {
        if (!aborted && child<QLabel>(*w, "pnlScan")->text() == toQ(victim)) {
            aborted = true;
            button(*w, "btAbort")->click();
        }
    });
    scan(*w, "btTop");
    ASSERT_TRUE(aborted);
    EXPECT_EQ(script.messages().value(0), "LIST INCOMPLETE ... ABORTED BY USER");
    TStringGrid& g = gridOf(*w);
    ASSERT_EQ(w->RowsUsed, 2);
    EXPECT_EQ(g.Objects(1).folder.str(), "C:\\" + order[0]);
    // The first folder has its 4 files. The second shows 1, so a folder in progress is listed with
    // what was counted so far and not dropped.
    EXPECT_EQ(g.Cells(2, 1), "4");
    EXPECT_EQ(g.Objects(2).folder.str(), victim);
    EXPECT_EQ(g.Cells(2, 2), "1") << "what was counted when the abort came";
    button(*w, "btClip")->click();
    // The notice stands before the rows in the copied text, but it is no row of the grid and is
    // not included in "Folders : 2".
    EXPECT_EQ(plat::clipboardText(), "LIST INCOMPLETE ... ABORTED BY USER\n" + g.gridModel().row(1).text.str() + "\n" +
                                         g.gridModel().row(2).text.str() + "\n");
    EXPECT_EQ(child<QLabel>(*w, "pnlScan")->text(), "Folders : 2");
    EXPECT_TRUE(button(*w, "btTop")->isEnabled());
    EXPECT_TRUE(button(*w, "btClose")->isEnabled());

    // A full list: the warning, the results so far, no notice.
    script.calls.clear();
    w->setPollHook(nullptr);
    dupscan::SortedResultList::setCapacityLimit(2);
    scan(*w, "btTop");
    EXPECT_EQ(script.messages(), QStringList{"Resource limit reached ... cannot process any more files."});
    EXPECT_EQ(script.calls.at(0).type, MsgDlgType::Warning);
    EXPECT_TRUE(script.beeps().isEmpty());
    EXPECT_EQ(w->RowsUsed, 2);
    ASSERT_EQ(w->lb.size(), 2u);
    // The first kept line is the first grid row, so no abort notice stands in front of it,
    // although the walk was cut short here too.
    EXPECT_EQ(w->lb[0].str(), g.gridModel().row(1).text.str());
}

TEST_F(DirHogWindowTest, DeletingFolders) {
    const std::string stopped = " (Note: Deletion operation canceled ... not all files deleted)";
    const std::string stays = " (Note: the folder could not be removed ... not all files deleted)";
    // The folder's error box: what kept it, and why.
    const std::string keptFile = "Couldn't delete folder - C:\\x\nCouldn't delete file - C:\\x\\";
    const std::string eperm = std::string(strerror(EPERM)) + ".";
    struct Case {
        const char* name;
        std::function<void(TempTree&)> make;
        const char* choice;  // "delete", "recycle", "cancel"
        std::deque<int> answers;
        std::vector<std::string> messages;  // "" for a question whose text is not compared
        const char* cell;                   // cell 0 afterwards; null: as it was
        bool gone;
        DeletionTotals totals;  // what is booked (all -1: nothing; a booking writes all four)
        std::vector<std::string> trash;
    };
    const std::string big = std::string(1000, 'x');
    // An empty folder is shown as DELETED even when recycling was chosen: there is no file to send
    // to the bin, so the one message is the question before it, and nothing is booked.
    const Case cases[] = {
        {"empty folder, recycle", [](TempTree& t) { t.mkdir("x"); }, "recycle", {}, {""}, "DELETED", true, {}, {}},
        {"a tree deleted",
         [&](TempTree& t) {
             t.write("x/one", "12345");
             t.write("x/deeper/two", big);
         },
         "delete", {}, {"Deleted 2 files for a savings of 1,005 bytes."}, "DELETED", true, {2, 1005, 0, 0}, {}},
        {"a tree recycled",
         [&](TempTree& t) {
             // The files arrive in the bin one by one, "two" without its folder deeper. Count and
             // bytes, 5 + 1000 = 1005, are booked in the recycle pair of the totals and leave the
             // delete pair at 0.
             t.write("x/one", "12345");
             t.write("x/deeper/two", big);
         },
         "recycle", {}, {"", "Recycled 2 files for a savings of 1,005 bytes."}, "RECYCLED", true,
         {0, 0, 2, 1005}, {"one", "two"}},
        {"stopped before the first file",
         [](TempTree& t) {
             t.write("x/r1", "12345");
             // A file without write permission brings up a question before it is deleted.
             // Answering no to the first one stops with nothing removed, so no savings are
             // reported and nothing is booked.
             fs::permissions(t.path("x/r1"), fs::perms::owner_write, fs::perm_options::remove);
         },
         "delete", {mrNo}, {""}, nullptr, false, {}, {}},
        {"stopped after the first file",
         [](TempTree& t) {
             // Both files have 5 bytes, so the total is the same whichever the folder lists first.
             // Yes to one and no to the other gives one deleted file, and the message carries the
             // note that the operation was canceled.
             t.write("x/r1", "12345");
             t.write("x/r2", "67890");
             fs::permissions(t.path("x/r1"), fs::perms::owner_write, fs::perm_options::remove);
             fs::permissions(t.path("x/r2"), fs::perms::owner_write, fs::perm_options::remove);
         },
         "delete", {mrYes, mrNo}, {"", "", "Deleted 1 files for a savings of 5 bytes." + stopped}, nullptr, false,
         {1, 5, 0, 0}, {}},
        {"a file the layer refuses",
         [](TempTree& t) {
             t.write("x/ok", "123");
             t.write("x/refused", "4567");
             // The path is copied into the hook, because the hook is called long after this
             // function has returned. The other file still goes: 3 bytes are booked, and a second
             // box names the file that stayed and why.
             const std::string refused = t.path("x/refused");
             plat::setRemoveFailureHook([refused](std::string_view p) { return p == refused ? EPERM : 0; });
         },
         "delete", {}, {"Deleted 1 files for a savings of 3 bytes." + stays, keptFile + "refused\n" + eperm},
         nullptr, false, {1, 3, 0, 0}, {}},
        {"nothing removed",
         [](TempTree& t) {
             // With no file removed there is no savings message, just the box with the reason, and
             // the totals stay unwritten.
             t.write("x/refused", "4567");
             const std::string refused = t.path("x/refused");
             plat::setRemoveFailureHook([refused](std::string_view p) { return p == refused ? EPERM : 0; });
         },
         "delete", {}, {keptFile + "refused\n" + eperm}, nullptr, false, {}, {}},
        {"files the recycle bin cannot take",
         [](TempTree& t) {
             t.write("x/ok", "123");
             t.write("x/far1", "4567");
             t.write("x/sub/far2", "89");
             // Both files beginning with "far" are refused as lying on another device; ok alone
             // reaches the bin, so 1 file and 3 bytes are booked as recycled. A refused file is
             // not deleted in its stead: the folder stays.
             plat::setTrashFailureHook([](std::string_view p) { return p.find("/far") != p.npos ? EXDEV : 0; });
             // The fixture as a mount of its own: the top folder of its device is its root.
             plat::setMountHook([root = t.root()](std::string_view q) -> std::optional<plat::MountAnswer> {
                 if (q == root) return plat::MountAnswer{true, 4343};
                 // The comparison includes the slash after the root, so that a neighbour whose
                 // name merely begins with the root's is not taken for part of it. For other paths
                 // the hook gives no answer.
                 if (q.substr(0, root.size() + 1) == root + "/") return plat::MountAnswer{false, 4343};
                 return std::nullopt;
             });
         },
         "recycle", {},
         {"", "Recycled 1 files for a savings of 3 bytes." + stays, ""},
         nullptr, false, {0, 0, 1, 3}, {"ok"}},
        {"cancel", [](TempTree& t) { t.write("x/one", "1"); }, "cancel", {}, {}, nullptr, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the booked totals and the bin of the case before. Without this the totals would
        // add up and could no longer be compared case by case.
        fs::remove_all(tree.path(".config"));
        fs::remove_all(tree.path(".data"));
        c.make(tree);
        tree.write("other/keep", "k");
        auto w = open();
        scan(*w, "btAll");
        TStringGrid& g = gridOf(*w);
        const std::int64_t row = rowOf(g, "C:\\x");
        const plat::RowText before = g.gridModel().row(row).text;
        const std::size_t shown = w->lb.size();
        g.setRow(row);
        script.calls.clear();
        answerDelDirectory("C:\\x", c.choice);
        script.messageAnswers = c.answers;
        // Recycling asks for a confirmation first, so its yes goes ahead of the answers the case
        // lists itself.
        if (std::string(c.choice) == "recycle") script.messageAnswers.push_front(mrYes);
        button(*w, "btDelete")->click();

        QStringList got = script.messages();
        QStringList expected;
        for (const std::string& m : c.messages) expected << toQ(m);
        // Where a case gives "", the real text is blanked before comparing: the message must have
        // appeared at that place, whatever it says. The loop stops at the shorter list, and a
        // differing number of messages still fails below.
        for (qsizetype i = 0; i < expected.size() && i < got.size(); ++i)
            if (expected[i].isEmpty()) got[i].clear();
        EXPECT_EQ(got, expected) << fromQ(script.messages().join(QStringLiteral(" | ")));
        EXPECT_EQ(!tree.exists("x"), c.gone);
        if (c.cell) {
            // The row of a removed folder stays in the grid with its first cell overwritten, while
            // the window's list loses its line. If the folder stays, wholly or in part, both
            // remain as they were.
            EXPECT_EQ(g.Cells(0, row), c.cell);
            EXPECT_EQ(w->lb.size(), shown - 1);
        } else {
            EXPECT_EQ(g.gridModel().row(row).text.str(), before.str());
            EXPECT_EQ(w->lb.size(), shown);
        }
        EXPECT_EQ(g.Cells(5, row), "c:\\x");
        const DeletionTotals t = ReadDeletionTotals();
        EXPECT_EQ(t.nDelete, c.totals.nDelete);
        EXPECT_EQ(t.sizeDelete, c.totals.sizeDelete);
        EXPECT_EQ(t.nWaste, c.totals.nWaste);
        EXPECT_EQ(t.sizeWaste, c.totals.sizeWaste);
        EXPECT_EQ(trashed(), c.trash);
        EXPECT_TRUE(tree.exists("other/keep"));

        if (c.cell) {
            // A second deletion and Browse are refused.
            script.calls.clear();
            // No dialog answer is queued here, since the window has to refuse before it opens the
            // delete dialog.
            button(*w, "btDelete")->click();
            RecordingBrowser browser;
            button(*w, "btBrowse")->click();
            EXPECT_TRUE(browser.opened.empty());
            EXPECT_EQ(script.messages(),
                      (QStringList{"Folder already deleted/recycled", "Folder already deleted/recycled"}));
            // The folders that went come first in the size order.
            action(*w, "SortbySize1")->trigger();
            // The overwritten cell alone brings the row to the top: in the first case the folder
            // had 0 bytes and still comes before the others.
            EXPECT_EQ(g.Cells(0, 1), c.cell);
        }
        // Which file the recycle bin could not take depends on the listing
        // order; the box names one of them and counts the other.
        if (std::string(c.name) == "files the recycle bin cannot take") {
            ASSERT_EQ(got.size(), 3);
            const std::string box = fromQ(script.messages().at(2));
            EXPECT_TRUE(box == keptFile + "far1\n" + kNoRecycleBin + "\n1 other files stay too." ||
                        box == keptFile + "sub\\far2\n" + kNoRecycleBin + "\n1 other files stay too.")
                << box;
        }
        // The hooks were set by a case's own make function, so they are cleared here before the
        // tree is cleaned up and the next case runs.
        plat::setRemoveFailureHook(nullptr);
        plat::setTrashFailureHook(nullptr);
        plat::setMountHook(nullptr);
        // What a stopped or refused deletion left behind is made writable and removed, because the
        // next case builds its own x from nothing.
        if (tree.exists("x")) {
            for (auto it = fs::recursive_directory_iterator(tree.path("x")); it != fs::recursive_directory_iterator();
                 ++it)
                fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add);
            fs::remove_all(tree.path("x"));
        }
    }
}

TEST_F(DirHogWindowTest, AFolderRefusedAsAWholeSaysWhyAndCountsNothing) {
    // The listed folder became a link, or a mount point, after the scan.
    const struct {
        const char* name;
        std::function<void(TempTree&)> change;
        const char* why;
    } cases[] = {
        {"a link",
         [](TempTree& t) {
             fs::rename(t.path("x"), t.path("elsewhere"));
             fs::create_directory_symlink(t.path("elsewhere"), t.path("x"));
         },
         "It is a symbolic link, not a folder."},
        {"a mount point",
         [](TempTree& t) { plat::setMountHook([p = t.path("x")](std::string_view q) {
             return q == p ? std::optional<plat::MountAnswer>(plat::MountAnswer{true, 4242}) : std::nullopt;
         }); },
         "It is the root of another file system (a mount point)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("x/one", "12345");
        tree.write("x/sub/two", "67");
        auto w = open();
        scan(*w, "btAll");
        TStringGrid& g = gridOf(*w);
        const std::int64_t row = rowOf(g, "C:\\x");
        const std::string before = g.gridModel().row(row).text.str();
        // The change comes after the scan, so the row was listed as a plain folder and the
        // deletion itself has to notice what stands there now.
        c.change(tree);
        g.setRow(row);
        script.calls.clear();
        answerDelDirectory("C:\\x", "delete");
        button(*w, "btDelete")->click();
        plat::setMountHook(nullptr);
        EXPECT_EQ(script.messages(), QStringList{toQ(std::string("Couldn't delete folder - C:\\x\n") + c.why)});
        EXPECT_EQ(g.gridModel().row(row).text.str(), before);
        EXPECT_EQ(ReadDeletionTotals().nDelete, -1);
        // In the link case the real files have moved to elsewhere, in the mount case they are
        // still under x. Both must be intact, so neither the link nor the mount point was
        // followed.
        const std::string kept = tree.exists("elsewhere") ? "elsewhere" : "x";
        EXPECT_EQ(tree.read(kept + "/one"), "12345");
        EXPECT_EQ(tree.read(kept + "/sub/two"), "67");
        // The link is removed by itself, then both folders, whichever exist. elsewhere must be
        // gone before the next case, which decides by its presence where to look for the files.
        if (fs::is_symlink(tree.path("x"))) fs::remove(tree.path("x"));
        fs::remove_all(tree.path("x"));
        fs::remove_all(tree.path("elsewhere"));
    }
}

TEST_F(DirHogWindowTest, DeletionGuardsAndExactFolders) {
    // The two folders differ in capitals alone, so the grid shows c:\data for both. Their
    // differing contents show afterwards which one was removed.
    tree.write("Data/f", std::string(3000, 'D'));
    tree.write("data/f", std::string(2000, 'd'));
    tree.write("windows/f", "w");
    tree.write("win95/f", "9");
    auto w = open();
    scan(*w, "btAll");
    TStringGrid& g = gridOf(*w);

    const struct {
        const char* folder;
        const char* error;  // null: the dialog opens
    } guards[] = {
        {"C:\\", "You cannot delete the root folder using Tarnwick 95"},
        {"C:\\windows", "You cannot delete the Windows folder using Tarnwick 95"},
        {"C:\\win95", nullptr},
    };
    for (const auto& c : guards) {
        SCOPED_TRACE(c.folder);
        script.calls.clear();
        g.setRow(rowOf(g, c.folder));
        answerDelDirectory(c.folder, "cancel");
        button(*w, "btDelete")->click();
        if (c.error) {
            EXPECT_EQ(script.messages(), QStringList{c.error});
            // The queued dialog answer was not used, because the error came first. Left in place,
            // it would answer the dialog of the next folder.
            script.modalHandlers.clear();
        } else {
            ASSERT_FALSE(script.calls.empty());
            EXPECT_EQ(script.calls.back().kind, "modal");
        }
    }

    // Two folders whose lines are equal: the data row removes exactly data,
    // and the clipboard loses exactly its line.
    const std::int64_t row = rowOf(g, "C:\\data");
    const std::int64_t other = rowOf(g, "C:\\Data");
    EXPECT_EQ(g.Cells(5, row), g.Cells(5, other));
    g.setRow(row);
    answerDelDirectory("C:\\data", "delete");
    button(*w, "btDelete")->click();
    EXPECT_FALSE(tree.exists("data"));
    EXPECT_EQ(tree.read("Data/f"), std::string(3000, 'D'));
    EXPECT_EQ(g.Cells(0, row), "DELETED");
    EXPECT_NE(g.Cells(0, other), "DELETED");
    button(*w, "btClip")->click();
    // Built from the grid in its present order, leaving out the deleted row. That row still counts
    // in RowsUsed, so the loop runs over it and skips it by number.
    std::string expected;
    for (std::int64_t r = 1; r <= w->RowsUsed; ++r)
        if (r != row) expected += g.gridModel().row(r).text.str() + "\n";
    EXPECT_EQ(plat::clipboardText(), expected);

    // A double click deletes too.
    g.setRow(rowOf(g, "C:\\win95"));
    answerDelDirectory("C:\\win95", "delete");
    w->btDeleteClick();
    EXPECT_FALSE(tree.exists("win95"));
}

TEST(DirHogDeletion, RemoveDirExactNeverFollowsALink) {
    TempTree t;
    ScopedDrives d{{{'C', t.root()}}};
    t.mkdir("empty");
    t.mkdir("target");
    fs::create_directory_symlink(t.path("target"), t.path("link"));
    t.write("full/f", "x");
    // The function returns 0 or the system's error number. A link is refused even when it leads to
    // an empty folder, and a backslash at the end, which in many system calls makes a link be
    // followed, changes nothing.
    EXPECT_EQ(RemoveDirExact("C:\\link"), ENOTDIR);
    EXPECT_TRUE(t.exists("target"));
    EXPECT_EQ(RemoveDirExact("C:\\link\\"), ENOTDIR);
    EXPECT_EQ(RemoveDirExact("C:\\full"), ENOTEMPTY);
    // The sole match is a folder spelled empty, so the capitals find nothing; the same folder goes
    // a few lines further down under its exact name.
    EXPECT_EQ(RemoveDirExact("C:\\EMPTY"), ENOENT) << "the exact name only";
    EXPECT_EQ(RemoveDirExact("C:\\"), EBUSY);
    EXPECT_EQ(RemoveDirExact("C:\\empty"), 0);
    EXPECT_FALSE(t.exists("empty"));
}

TEST(DirHogSort, SizeOrderPutsFoldersThatWentFirst) {
    plat::GridModel g;
    g.setColCount(6);
    const std::pair<const char*, std::int64_t> rows[] = {
        {"      0.0 K\tc:\\five", 5},        {"DELETED\tc:\\deleted", 100}, {"      1 K\tc:\\k", 2000},
        {"RECYCLED\tc:\\recycled", 1},       {"      0.0 K\tc:\\ten", 10},
    };
    // One header row and five data rows, so entry i goes to row i + 1 and the sort is given rows 1
    // to 5.
    g.setRowCount(6);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        plat::GridObject o;
        o.size = rows[i].second;
        g.setRowLine(static_cast<std::int64_t>(i) + 1, plat::SharedText(rows[i].first), o);
    }
    // Rows with a word in column 0 come first, in falling text order: RECYCLED before DELETED,
    // although their sizes are 1 and 100. The others follow by the size kept with the row, not by
    // the text: ten and five both read 0.0 K, yet 10 bytes come before 5.
    SortGridBySizeOrWord(g, 1, 5, 0, true);
    std::vector<std::string> order;
    for (std::int64_t r = 1; r <= 5; ++r) order.push_back(g.cell(1, r));
    EXPECT_EQ(order, (std::vector<std::string>{"c:\\recycled", "c:\\deleted", "c:\\k", "c:\\ten", "c:\\five"}));
}
