// The scan engine of the duplicates and file-hogs window on fixture trees
// mapped as drive C:.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixture.h"
#include "diskspace/dupscan.h"
#include "diskspace/helpers.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

using namespace dupscan;

namespace {

// One filled grid row copied out as plain data, so it outlives the grid it came from. The cells
// hold the text as shown; path and size come from the object behind the row and keep the exact
// name and byte count.
struct Row {
    std::vector<std::string> cells;
    std::string path;
    std::int64_t size;
};

// Everything a test may want to check after a scan: the rows, the plain lines, the grid's size and
// what the hooks reported.
struct ScanResult {
    std::vector<Row> rows;
    std::vector<std::string> lbFiles;
    std::int64_t rowsUsed = 0;
    // Counts the heading and spare rows as well, so it is usually larger than rowsUsed.
    std::int64_t gridRows = 0;
    bool aborted = false;
    int listFullWarnings = 0;
    std::vector<std::string> cantOpen;
};

// Runs a whole scan without a window: the scanner fills the list, the list is sorted, and addDups
// or reSort moves its lines into a grid, from which they are copied. The scanner and hooks write
// into out by reference, so out has to be declared before them.
ScanResult runScan(const ScanOptions& options, bool exact = false, std::vector<std::string> drives = {"C:"}) {
    ScanResult out;
    SortedResultList list;
    WalkHooks hooks;
    hooks.listFull = [&] { ++out.listFullWarnings; };
    hooks.cantOpenDrive = [&](const std::string& caption) { out.cantOpen.push_back(caption); };
    DupScanner scanner(options, out.aborted, list, hooks);
    scanner.ScanAllDrives(drives);
    // File hogs are sorted by size and duplicates by text. addDups looks only for runs of
    // neighbouring lines, so equal names must stand next to each other before it is called.
    list.sort(!options.dupMode);

    TStringGrid grid;
    grid.setColCount(options.dupMode ? 7 : 6);
    std::vector<plat::RowText> lbFiles;
    GridTarget target{grid, lbFiles, out.rowsUsed};
    if (options.dupMode) addDups(list, exact, target);
    else reSort(list, target);
    out.gridRows = grid.RowCount();
    // Row 0 is the heading. The loop ends at rowsUsed and not at the row count, because the grid
    // grows in steps and has blank rows at its end.
    for (std::int64_t r = 1; r <= out.rowsUsed; ++r) {
        Row row;
        for (int c = 0; c < grid.ColCount(); ++c) row.cells.push_back(grid.Cells(c, r));
        row.path = grid.Objects(r).path();
        row.size = grid.Objects(r).size;
        out.rows.push_back(std::move(row));
    }
    for (const auto& l : lbFiles) out.lbFiles.push_back(l.str());
    return out;
}

// With the defaults, Larger and a lower limit of 0 let files of every size through, including
// empty ones.
ScanOptions dupOptions(SizeRule rule = SizeRule::Larger, int lower = 0, int upper = 0) {
    ScanOptions o;
    o.dupMode = true;
    o.rule = rule;
    o.lowerK = lower;
    o.upperK = upper;
    return o;
}

ScanOptions hogOptions(SizeRule rule = SizeRule::Larger, int lower = 0, int upper = 0) {
    // Built on dupOptions so that both modes share the same limits and differ only in the mode
    // flag.
    ScanOptions o = dupOptions(rule, lower, upper);
    o.dupMode = false;
    return o;
}

// Fixed time stamps, so that lines differ only where a test wants them to.
void setTimes(const std::string& host) {
    // The two entries are the access time and the modification time, in that order.
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::vector<std::string> paths(const ScanResult& r) {
    std::vector<std::string> out;
    for (const Row& row : r.rows) out.push_back(row.path);
    return out;
}

std::vector<std::string> column(const ScanResult& r, int col) {
    std::vector<std::string> out;
    // The cast only turns the signed column number into the index type; col must be below 7 for
    // duplicates and below 6 for file hogs.
    for (const Row& row : r.rows) out.push_back(row.cells[static_cast<std::size_t>(col)]);
    return out;
}

class DupScanTest : public ::testing::Test {
protected:
    void SetUp() override { SetSearchPathList({}); }
    // The search path, the capacity limit and the enter-failure hook belong to the process and not
    // to a test. They are reset here so that a test which stops at a failed ASSERT cannot affect
    // the next one.
    void TearDown() override {
        SetSearchPathList({});
        SortedResultList::setCapacityLimit(0);
        plat::setEnterFailureHook(nullptr);
    }
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
};

}  // namespace

// Limits are in K, sizes in bytes, and both bounds are inclusive: Larger 250 takes 256000 bytes
// but not 255999, Smaller 0 takes only empty files, and Between 1 and 1 takes exactly 1024 bytes.
TEST(DupScanText, SizeConditionIn64Bits) {
    constexpr std::int64_t GiB = 1024LL * 1024 * 1024;
    struct Case { SizeRule rule; int lower, upper; std::int64_t size; bool passes; };
    const Case cases[] = {
        {SizeRule::Larger, 0, 0, 0, true},
        {SizeRule::Larger, 250, 0, 255999, false},
        {SizeRule::Larger, 250, 0, 256000, true},
        {SizeRule::Larger, 10000, 0, 5 * GiB, true},      // would wrap negative in 32 bits
        {SizeRule::Smaller, 0, 0, 0, true},
        {SizeRule::Smaller, 0, 0, 1, false},
        {SizeRule::Smaller, 10000, 0, 5 * GiB, false},
        {SizeRule::Between, 1, 1, 1024, true},
        {SizeRule::Between, 1, 1, 1023, false},
        {SizeRule::Between, 1, 1, 1025, false},
        {SizeRule::Between, 0, 0, 0, true},
        {SizeRule::Between, 0, 10000, 3 * GiB, false},
    };
    for (const Case& c : cases) {
        ScanOptions o;
        o.rule = c.rule;
        o.lowerK = c.lower;
        o.upperK = c.upper;
        EXPECT_EQ(SizePasses(c.size, o), c.passes) << c.lower << " " << c.upper << " " << c.size;
    }
}

TEST(DupScanText, KiloToMega) {
    struct Case { std::int64_t k; const char* text; };
    // Below 1024 K the label gives bytes, from there on Meg with one decimal padded to four
    // characters: 1023 * 1024 = 1047552 bytes, 10000 / 1024 = 9.77 gives " 9.8", and 10240 fills
    // the width with "10.0".
    for (const Case c : {Case{0, "KB (0 bytes)"}, Case{250, "KB (256000 bytes)"}, Case{1023, "KB (1047552 bytes)"},
                         Case{1024, "KB ( 1.0 Meg)"}, Case{10000, "KB ( 9.8 Meg)"}, Case{10240, "KB (10.0 Meg)"}}) {
        EXPECT_EQ(KiloToMega(c.k), c.text);
    }
    // The decimal sign follows the locale, while the byte count has no thousands separator in
    // either one. The locale is process-wide; the checks up to the reset are EXPECT, so a failed
    // one still reaches it.
    plat::setLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(KiloToMega(10000), "KB ( 9,8 Meg)");
    EXPECT_EQ(KiloToMega(250), "KB (256000 bytes)");
    plat::resetLocale();
}

TEST(DupScanText, CompareAndDupKey) {
    struct Case { const char* a; const char* b; int sign; };
    // The underscore sorts after "a" because letters are compared as capitals: "A" is 0x41 and "_"
    // is 0x5F, while "a" itself would be 0x61. Only ASCII letters are folded, so the two forms of
    // the accented letter differ in their last byte, 0xA9 against 0x89.
    for (const Case c : {Case{"README", "readme", 0}, Case{"a", "B", -1}, Case{"_", "a", 1}, Case{"ab", "a", 1},
                         Case{"\xC3\xA9", "\xC3\x89", 1}}) {
        const int r = CompareIgnoringCase(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign counts.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // The key runs up to the second tab: padded name, tab and size text. The tab stays in it
    // because without one, the two lines compared below would give the same key.
    EXPECT_EQ(GetDupKey("readme.txt    \t    1 K\t12/1/2026"), "readme.txt    \t    1 K");
    // A long name ending in digits never passes for a shorter name and a size.
    EXPECT_NE(GetDupKey("x00000000000001\t23456 K"), GetDupKey("x0000000000000\t123456 K"));
}

TEST_F(DupScanTest, CaseInsensitiveGroupShownLowerCased) {
    tree.write("a/README.TXT", "1");
    tree.write("b/README.TXT", "22");
    tree.write("c/readme.txt", "333");
    tree.write("c/single.txt", "x");
    tree.write("d/Other.Dat", "");
    tree.write("OTHER.DAT", "");
    // Three files form one group and two the other; c/single.txt has no partner and is dropped,
    // which leaves five rows.
    const ScanResult r = runScan(dupOptions());
    ASSERT_EQ(r.rowsUsed, 5);
    // Names are padded with spaces to 14 characters: five after other.dat, four after readme.txt.
    EXPECT_EQ(column(r, 0), (std::vector<std::string>{"other.dat     ", "other.dat     ", "readme.txt    ",
                                                      "readme.txt    ", "readme.txt    "}));
    // The rows keep the exact paths; the grid shows them lower-cased.
    std::vector<std::string> p = paths(r);
    // Within a group the order depends on the later fields of the line, such as the time, so the
    // three paths are sorted before they are compared. The ASSERT on five rows above makes
    // p.begin() + 2 valid.
    std::sort(p.begin() + 2, p.end());
    EXPECT_EQ(p[2], "C:\\a\\README.TXT");
    EXPECT_EQ(p[3], "C:\\b\\README.TXT");
    EXPECT_EQ(p[4], "C:\\c\\readme.txt");
    for (const Row& row : r.rows) EXPECT_EQ(row.cells[5].back(), '\\');
    EXPECT_EQ(r.lbFiles.size(), 5u);
    EXPECT_EQ(r.gridRows, 52) << "two rows, then one step of 50";
}

TEST_F(DupScanTest, NamePaddingAndExactSizeGroups) {
    tree.write("one/abcdefghij.txt", std::string(1500, 'x'));       // 14 characters
    tree.write("two/abcdefghij.txt", std::string(1800, 'x'));
    tree.write("one/small.dat", std::string(500, 'x'));
    tree.write("two/small.dat", std::string(700, 'x'));
    tree.write("one/abcdefghijk.txt", "");                           // 15 characters
    tree.write("two/abcdefghijk.txt", "");
    // A name of 14 characters just fills the name column and one of 15 runs over it, neither
    // padded nor cut. Both lengths must still group like the short, padded name.
    struct Case { bool exact; std::vector<std::string> names; };
    const Case cases[] = {
        {false, {"abcdefghij.txt", "abcdefghij.txt", "abcdefghijk.txt", "abcdefghijk.txt", "small.dat     ",
                 "small.dat     "}},
        // 1500 and 1800 bytes both read 1 K; 500 and 700 bytes read 0.4 and 0.6.
        {true, {"abcdefghij.txt", "abcdefghij.txt", "abcdefghijk.txt", "abcdefghijk.txt"}},
    };
    for (const Case& c : cases) {
        // Exact compares the size as shown, not the byte count. 1500 and 1800 bytes are 1.46 and
        // 1.76 K, both cut to 1 K, so they stay a pair; 500 and 700 bytes are cut to 0.4 and 0.6 K
        // and part.
        const ScanResult r = runScan(dupOptions(), c.exact);
        EXPECT_EQ(column(r, 0), c.names) << "exact " << c.exact;
    }
    const ScanResult r = runScan(dupOptions());
    // Sizes below 1 K have one decimal and a wider column than whole ones. Within the small.dat
    // group the 0.4 K line comes first, because lines of the same name are ordered by the text
    // that follows.
    EXPECT_EQ(r.rows[4].cells[1], "     0.4 K");
    EXPECT_EQ(r.rows[0].cells[1], "    1 K");
}

TEST_F(DupScanTest, NamesShownLowerCasedWithoutBreakingTheLine) {
    // A TAB or line break in a Linux name would split the line's fields or
    // the clipboard's lines: it is shown as U+F000 + its code. Padding counts
    // characters, not bytes. The row keeps the exact name.
    tree.write("a/Tab\tName.TXT", "1");
    tree.write("b/tab\tname.txt", "1");
    tree.write("a/R\xC3\xA9sum\xC3\xA9.txt", "1");
    tree.write("b/R\xC3\xA9sum\xC3\xA9.txt", "1");
    const ScanResult r = runScan(dupOptions());
    ASSERT_EQ(r.rowsUsed, 4);
    // The name has 10 characters but 12 bytes, so it gets four spaces. Padding by bytes would give
    // it two.
    EXPECT_EQ(r.rows[0].cells[0], "r\xC3\xA9sum\xC3\xA9.txt    ");
    // A tab has code 9, so it is shown as U+F009, which is EF 80 89 in UTF-8. With it the name has
    // 12 characters and gets two spaces.
    EXPECT_EQ(r.rows[2].cells[0], "tab\xEF\x80\x89name.txt  ");
    EXPECT_EQ(r.rows[2].cells[1], "     0.1 K");
    std::vector<std::string> p = paths(r);
    std::sort(p.begin(), p.end());
    // The path still has the real tab and the capitals, since it must name the file on disk.
    EXPECT_EQ(p[1], "C:\\a\\Tab\tName.TXT");
    // Seven columns need six tabs. A tab left in a name would make a seventh and move the later
    // fields one column on.
    for (const std::string& line : r.lbFiles) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
}

TEST_F(DupScanTest, SizeConditionsOnATree) {
    tree.write("x/empty.a", "");
    tree.write("y/empty.a", "");
    tree.write("x/k2.b", std::string(2048, 'x'));
    tree.write("y/k2.b", std::string(2048, 'x'));
    tree.write("x/k2plus.c", std::string(2049, 'x'));
    tree.write("y/k2plus.c", std::string(2049, 'x'));
    struct Case { SizeRule rule; int lower, upper; std::vector<std::string> names; };
    // 2048 bytes are exactly 2 K, so Between 2 and 2 takes that pair but not the one that is a
    // single byte longer. Larger 3 starts at 3072 bytes and finds nothing, which must give an
    // empty list and not an error.
    const Case cases[] = {
        {SizeRule::Larger, 0, 0, {"empty.a", "empty.a", "k2.b", "k2.b", "k2plus.c", "k2plus.c"}},
        {SizeRule::Smaller, 0, 0, {"empty.a", "empty.a"}},
        {SizeRule::Between, 2, 2, {"k2.b", "k2.b"}},
        {SizeRule::Between, 0, 0, {"empty.a", "empty.a"}},
        {SizeRule::Larger, 3, 0, {}},
    };
    for (const Case& c : cases) {
        const ScanResult r = runScan(dupOptions(c.rule, c.lower, c.upper));
        std::vector<std::string> names;
        // Cuts the name at its first space to take off the padding; none of these names has a
        // space of its own.
        for (const Row& row : r.rows) names.push_back(row.cells[0].substr(0, row.cells[0].find(' ')));
        EXPECT_EQ(names, c.names) << static_cast<int>(c.rule) << " " << c.lower << " " << c.upper;
    }
}

TEST_F(DupScanTest, HiddenFilesAndFoldersAndPatternFilter) {
    tree.write("a/doc.txt", "1");
    tree.write("b/doc.txt", "1");
    tree.write("a/.doc.txt", "1");
    tree.write(".hidden/doc.txt", "1");
    tree.write(".hidden/sub/doc.txt", "1");
    tree.write("b/doc.TXT.bak", "1");
    tree.write("c/doc.txt.bak", "1");
    ScanOptions o = dupOptions();
    ScanResult r = runScan(o);
    std::vector<std::string> p = paths(r);
    std::sort(p.begin(), p.end());
    // Names that start with a dot are left out, and a dot folder hides everything below it, such
    // as .hidden/sub. The two .bak files pair up although their names differ in case.
    EXPECT_EQ(p, (std::vector<std::string>{"C:\\a\\doc.txt", "C:\\b\\doc.TXT.bak", "C:\\b\\doc.txt",
                                           "C:\\c\\doc.txt.bak"}));
    // The pattern ignores case but must match to the end of the name, so doc.txt fits *.TXT and
    // doc.TXT.bak does not.
    o.pattern = "*.TXT";
    r = runScan(o);
    p = paths(r);
    std::sort(p.begin(), p.end());
    EXPECT_EQ(p, (std::vector<std::string>{"C:\\a\\doc.txt", "C:\\b\\doc.txt"}));
}

TEST_F(DupScanTest, SearchPathMarkInBothModes) {
    tree.write("Bin/tool.exe", "1");
    tree.write("other/tool.exe", "1");
    tree.write("tool.exe", "1");
    // The entries differ from the folders on disk in case, and one is the drive's root, which ends
    // in a backslash while the other does not. Both must still be recognised.
    SetSearchPathList({"C:\\BIN", "C:\\"});
    ScanResult r = runScan(dupOptions());
    std::vector<std::string> folders = column(r, 5);
    std::sort(folders.begin(), folders.end());
    // With duplicates the folder has a column of its own and the mark follows its closing
    // backslash. For file hogs, below, the mark follows the whole path in column 4.
    EXPECT_EQ(folders, (std::vector<std::string>{"c:\\*(SEARCHPATH)*", "c:\\bin\\*(SEARCHPATH)*", "c:\\other\\"}));

    r = runScan(hogOptions());
    std::vector<std::string> files = column(r, 4);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"c:\\bin\\tool.exe*(SEARCHPATH)*", "c:\\other\\tool.exe",
                                               "c:\\tool.exe*(SEARCHPATH)*"}));
    // The mark is for display only. In the path it would name a file that does not exist.
    for (const Row& row : r.rows) EXPECT_EQ(row.path.find("SEARCHPATH"), std::string::npos);
}

TEST_F(DupScanTest, HogsLargestFirstByNumberWithASparseGiantFile) {
    constexpr std::int64_t kGiant = 5LL * 1024 * 1024 * 1024 + 7;
    tree.write("big/giant.bin");
    // Resizing an empty file makes it sparse on file systems that support this, so 5 GiB takes up
    // hardly any disk space. The size is beyond 32 bits, and the odd 7 bytes show that the exact
    // count is kept.
    std::filesystem::resize_file(tree.path("big/giant.bin"), static_cast<std::uintmax_t>(kGiant));
    tree.write("mid/k200000.bin");
    std::filesystem::resize_file(tree.path("mid/k200000.bin"), 200000LL * 1024);   // 6-digit size text
    tree.write("mid/k50000.bin");
    // Compared as text, "50000" would rank above "200000"; this pair shows that the order goes by
    // number.
    std::filesystem::resize_file(tree.path("mid/k50000.bin"), 50000LL * 1024);
    tree.write("a/same.txt", std::string(1500, 'x'));
    tree.write("b/same.txt", std::string(1500, 'x'));
    // With equal times the two lines differ only in the path, so their order follows from the path
    // alone: b before a, because file hogs are listed from the end of the sorted list.
    setTimes(tree.path("a/same.txt"));
    setTimes(tree.path("b/same.txt"));
    tree.write("tiny.txt", "x");
    const ScanResult r = runScan(hogOptions());
    ASSERT_EQ(r.rowsUsed, 6);
    EXPECT_EQ(paths(r), (std::vector<std::string>{"C:\\big\\giant.bin", "C:\\mid\\k200000.bin", "C:\\mid\\k50000.bin",
                                                  "C:\\b\\same.txt", "C:\\a\\same.txt", "C:\\tiny.txt"}))
        << "equal sizes in descending line order";
    EXPECT_EQ(r.rows[0].size, kGiant);
    // 5 * 1024 * 1024 = 5242880 K; the 7 extra bytes are dropped from the text but kept in the
    // row's size.
    EXPECT_EQ(r.rows[0].cells[0], "5242880 K");
    EXPECT_EQ(r.rows[1].cells[0], "200000 K");
    EXPECT_EQ(r.rows[5].cells[0], "     0.1 K");
    EXPECT_EQ(r.rows[0].cells[4], "c:\\big\\giant.bin");
    EXPECT_EQ(r.lbFiles.front().substr(0, r.lbFiles.front().find('\t')), "5242880 K");
    EXPECT_EQ(r.gridRows, 52);
}

TEST_F(DupScanTest, LinksAndUnenterableFoldersAreNotFollowed) {
    namespace fs = std::filesystem;
    TempTree outside;
    outside.write("far.txt", "far");
    tree.write("a/loop/x.txt", "1");
    tree.write("b/x.txt", "1");
    tree.write("locked/x.txt", "1");
    tree.write("locked/deeper/x.txt", "1");
    fs::create_directory_symlink(tree.path("a"), tree.path("a/loop/back"));   // a loop
    fs::create_directory_symlink(outside.root(), tree.path("outside"));         // off the drive
    fs::create_symlink(tree.path("b/x.txt"), tree.path("a/x.txt"));             // a link to a file
    ::mkfifo(tree.path("b/pipe.txt").c_str(), 0600);
    const std::string locked = tree.path("locked");
    // Only the folder itself is refused. locked/deeper must be missing as well, because the walk
    // can reach it only through locked.
    plat::setEnterFailureHook([locked](std::string_view host) { return host == locked; });
    ScanOptions o = dupOptions();
    o.pattern = "*.txt";
    const ScanResult r = runScan(o);
    std::vector<std::string> p = paths(r);
    std::sort(p.begin(), p.end());
    // Both are regular files reached through real folders. The link a/x.txt matches the name and
    // pattern but is not listed, and the loop under a/loop does not bring the same file back by a
    // longer path.
    EXPECT_EQ(p, (std::vector<std::string>{"C:\\a\\loop\\x.txt", "C:\\b\\x.txt"}));
    // A folder that cannot be entered is passed over; it does not count as an abort.
    EXPECT_FALSE(r.aborted);
}

TEST_F(DupScanTest, FullListEndsTheScanAndKeepsWhatWasGathered) {
    for (const char* folder : {"d0", "d1", "d2", "d3", "d4", "d5"}) tree.write(std::string(folder) + "/same.txt", "x");
    SortedResultList::setCapacityLimit(4);
    const ScanResult r = runScan(dupOptions());
    // A full list sets the same flag as an abort by the user, so the count of warnings is what
    // tells the two apart. The four lines held share one name and therefore all appear as
    // duplicates.
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.listFullWarnings, 1);
    EXPECT_EQ(r.rowsUsed, 4);
}

// Memory running out while lines are put together (on the line builders'
// threads or, with one thread, on the walk's) ends the scan as a full list
// does: the lines made before stay, the user is told once, nothing crashes.
TEST_F(DupScanTest, MemoryRunningOutEndsTheScanAsAFullListDoes) {
    for (int i = 0; i < 30; ++i) {
        std::string rel = "d";  // in steps: GCC 12 takes "d" + to_string(i) for an overflow
        // Spreads 30 files over six folders, so i = 7 gives d1/f7.txt. The lines come from several
        // folders and not from a single one.
        rel += std::to_string(i % 6) + "/f" + std::to_string(i) + ".txt";
        tree.write(rel, "x");
    }
    for (int threads : {0, 1}) {
        SCOPED_TRACE(threads);
        ScanOptions o = hogOptions();
        o.threads = threads;
        // The eleventh line fails, which leaves the ten made before it, whatever the number of
        // threads.
        SetOutOfMemoryAfterLinesForTests(11);
        const ScanResult r = runScan(o);
        // The counter is process-wide, so it is switched off before the next round.
        SetOutOfMemoryAfterLinesForTests(0);
        EXPECT_TRUE(r.aborted);
        EXPECT_EQ(r.listFullWarnings, 1);
        EXPECT_EQ(r.rowsUsed, 10);
    }
}

TEST_F(DupScanTest, DrivesNotReadyOrNotEnterable) {
    tree.write("a/x.txt", "1");
    tree.write("b/x.txt", "1");
    TempTree gone;
    const std::string goneRoot = gone.root();
    plat::setDrives({{'C', tree.root()}, {'E', goneRoot}, {'F', tree.path("a")}});
    plat::setEnterFailureHook([&](std::string_view host) { return host == tree.path("a"); });
    // Removed only after the mapping is made, so E: is a known drive whose folder is missing: a
    // drive that is not ready.
    std::filesystem::remove_all(goneRoot);
    // F: is the folder a of C:, and the hook refuses it by its host path. It is therefore reported
    // once as a drive that cannot be opened and skipped again when C: is walked, which leaves only
    // b.
    const ScanResult r = runScan(hogOptions(), false, {"E:", "F:", "C:"});
    EXPECT_EQ(r.cantOpen, (std::vector<std::string>{"F:"})) << "E: is not ready and passed over silently";
    EXPECT_EQ(paths(r), (std::vector<std::string>{"C:\\b\\x.txt"}));
    EXPECT_EQ(GetCurrentDir(), "C:\\") << "the walk ends at the root of the last drive";
}

namespace {
// A line kept as own bytes and a shared piece cut out of it at a random
// place, of a random length (either may be empty).
plat::RowText cutAnywhere(const std::string& text, std::mt19937& rnd) {
    // at lies between 0 and the length, and len between 0 and what is left after at. For "abcdef"
    // with at 2 and len 3, the line's own bytes are "abf" and the shared piece "cde" goes back in
    // at position 2.
    const std::size_t at = rnd() % (text.size() + 1), len = rnd() % (text.size() - at + 1);
    return plat::RowText(plat::SharedText(text.substr(0, at) + text.substr(at + len)),
                         plat::SharedText(text.substr(at, len)), static_cast<std::uint32_t>(at));
}
}  // namespace

TEST(DupScanSort, LargeListsSortAsOneStableSortWould) {
    // Enough lines for the sort to split its work; lines share long prefixes,
    // differ in case and in bytes around the letters, sizes repeat; half of
    // them hold a piece shared apart, anywhere in the line.
    std::mt19937 rnd(7);
    // The accented letter is two bytes that are drawn separately, so a line need not be valid
    // UTF-8. sizeof counts the closing zero byte, hence the - 1 where a character is picked.
    const char alphabet[] = "aAbB_ \t09~\xC3\xA9";
    for (bool bySize : {false, true}) {
        SortedResultList list;
        struct Ref { std::string text; std::int64_t size; std::size_t index; };
        std::vector<Ref> ref;
        for (std::size_t i = 0; i < 60000; ++i) {
            // A third of the lines share their first 32 bytes, so a comparison that looked only at
            // the start of a line could not order them.
            std::string text = (i % 3 == 0) ? "same prefix of thirty-two bytes!" : "";
            const std::size_t len = rnd() % 40;
            for (std::size_t k = 0; k < len; ++k) text += alphabet[rnd() % (sizeof alphabet - 1)];
            const std::int64_t size = static_cast<std::int64_t>(rnd() % 50);
            // The size goes in front as in a file-hogs line, where the text begins with the size.
            if (bySize) text = std::to_string(size) + "\t" + text;
            ResultLine line;
            // Half the lines keep a piece apart, as a folder's lines share its path.
            line.text = i % 2 ? cutAnywhere(text, rnd) : plat::RowText(plat::SharedText(text));
            line.object.size = size;
            ASSERT_TRUE(list.add(std::move(line)));
            ref.push_back({text, size, i});
        }
        // Lines that differ only in case compare as equal and must keep the order in which they
        // were added. The comparison of the exact text further down would show two of them
        // swapped.
        std::stable_sort(ref.begin(), ref.end(), [bySize](const Ref& a, const Ref& b) {
            if (bySize && a.size != b.size) return a.size < b.size;
            return CompareIgnoringCase(a.text, b.text) < 0;
        });
        list.sort(bySize);
        ASSERT_EQ(list.count(), ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i) {
            // Takes the lines from the front one by one, which checks the order and the joining of
            // cut lines at the same time.
            const ResultLine line = list.takeFirst();
            ASSERT_EQ(line.text.str(), ref[i].text) << "position " << i << (bySize ? " by size" : "");
        }
    }
}

TEST(DupScanSort, LargeListsGroupDuplicatesAsOneByOneWould) {
    // Enough lines for the runs to be found on several threads; names repeat
    // in other case, some are longer than the key bytes, sizes repeat, and
    // half of the lines keep a piece apart (before or inside the key).
    std::mt19937 rnd(11);
    for (bool exact : {false, true}) {
        SortedResultList list;
        for (std::size_t i = 0; i < 120000; ++i) {
            // 120000 lines over 40000 numbers give about three lines per name, so runs of one, two
            // and more lines all occur.
            std::string name = "n" + std::to_string(rnd() % 40000);
            if (rnd() % 4 == 0) name += std::string(30, 'x');
            for (char& c : name)
                if (rnd() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The number at the end of the path makes each line unique, so a line that is lost,
            // doubled or out of place shows up in the comparison.
            const std::string text = name + "\t" + std::to_string(rnd() % 3) + " K\t1/2/2020\tc:\\f" + std::to_string(i);
            ResultLine line;
            line.text = i % 2 ? cutAnywhere(text, rnd) : plat::RowText(plat::SharedText(text));
            ASSERT_TRUE(list.add(std::move(line)));
        }
        list.sort(false);
        // Copied before addDups is called, because that takes the lines out of the list.
        std::vector<std::string> sorted;
        for (std::size_t i = 0; i < list.count(); ++i) sorted.push_back(list[i].text.str());
        // By name the key ends before the first tab; exact adds the size. The text sort orders by
        // name and then by what follows, so lines with equal keys are neighbours in both cases.
        const auto key = [exact](const std::string& line) {
            return exact ? GetDupKey(line) : line.substr(0, line.find('\t'));
        };
        std::vector<std::string> expected;
        // The plain way to find the groups: count how many following lines have the key of the
        // first, keep the run if it has at least two, then go on after it.
        for (std::size_t i = 0; i < sorted.size();) {
            std::size_t run = 1;
            while (i + run < sorted.size() && CompareIgnoringCase(key(sorted[i + run]), key(sorted[i])) == 0) ++run;
            if (run > 1) expected.insert(expected.end(), sorted.begin() + i, sorted.begin() + i + run);
            i += run;
        }
        TStringGrid grid;
        std::vector<plat::RowText> lbFiles;
        std::int64_t rowsUsed = 0;
        GridTarget target{grid, lbFiles, rowsUsed};
        addDups(list, exact, target);
        ASSERT_EQ(lbFiles.size(), expected.size()) << (exact ? "exact" : "by name");
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(lbFiles[i].str(), expected[i]) << "position " << i;
            // Grid rows start at 1 because row 0 holds the headings, hence the + 1 against the
            // index in lbFiles.
            ASSERT_EQ(grid.gridModel().row(static_cast<std::int64_t>(i) + 1).text.str(), expected[i]);
        }
    }
}

// The grid takes a scan's rows all at once when it has none yet; rows,
// lines, the count of filled rows and the row count are what adding them one
// at a time gives, and a grid that already holds a row gets them one by one.
TEST(DupScanGrid, FilledAllAtOnceAsOneByOne) {
    // Two neighbouring numbers share a name but not a size: 2 and 3 give "f1" with 2 K and 3 K.
    // The pairs therefore form only when grouping goes by name alone.
    const auto lineOf = [](std::size_t i) { return "f" + std::to_string(i / 2) + "\t" + std::to_string(i) + " K"; };
    for (bool dupMode : {true, false})
        for (std::int64_t m : {0, 1, 2, 3, 49, 50, 51, 52, 101, 250}) {
            for (bool holdsARow : {false, true}) {
                SortedResultList list;
                for (std::size_t i = 0; i < static_cast<std::size_t>(m); ++i) {
                    ResultLine line;
                    line.text = plat::SharedText(lineOf(i));
                    line.object.size = static_cast<std::int64_t>(i);
                    ASSERT_TRUE(list.add(std::move(line)));
                }
                // Sorted and copied before the grid is filled, so that expected holds what the
                // list held. reSort lists from the end of the list, which is why the copy is
                // reversed for file hogs.
                list.sort(!dupMode);
                std::vector<std::string> expected;
                for (std::size_t i = 0; i < list.count(); ++i) expected.push_back(list[i].text.str());
                if (!dupMode) {
                    std::reverse(expected.begin(), expected.end());
                } else {
                    // With an odd count, the last name has no second line.
                    const std::string lone = "f" + std::to_string((m - 1) / 2) + "\t";
                    // For m = 3 the lines are f0, f0 and f1, and (3 - 1) / 2 = 1 names the lone
                    // one. It is searched for by its start and tab, because sorting by text puts
                    // f10 before f2 and the lone line need not be last.
                    if (m % 2)
                        expected.erase(std::find_if(expected.begin(), expected.end(),
                                                    [&](const std::string& e) { return e.rfind(lone, 0) == 0; }));
                }

                TStringGrid grid;
                std::vector<plat::RowText> lbFiles;
                // A new grid has two rows and gets 50 more when a row number reaches the count:
                // row 1 fits, row 2 makes 52, and row 52 makes 102. The sizes around 50 in the
                // loop above test these steps.
                std::int64_t rowsUsed = 0, rowCount = grid.RowCount();
                if (holdsARow) {
                    ResultLine first;
                    first.text = plat::SharedText("already\there");
                    // Puts a line in row 1 and raises rowsUsed, so the rows that follow must start
                    // at 2 and leave this one alone.
                    addToGrid(grid, rowsUsed, std::move(first));
                    expected.insert(expected.begin(), "already\there");
                    rowCount = grid.RowCount();
                }
                // Row counts as one add at a time grows them.
                for (std::size_t i = holdsARow ? 1 : 0; i < expected.size(); ++i)
                    if (static_cast<std::int64_t>(i) + 1 >= rowCount) rowCount += 50;
                GridTarget target{grid, lbFiles, rowsUsed};
                if (dupMode) addDups(list, false, target);
                else reSort(list, target);
                const std::string where = (dupMode ? "dup " : "hogs ") + std::to_string(m) + (holdsARow ? " after a row" : "");
                EXPECT_EQ(rowsUsed, static_cast<std::int64_t>(expected.size())) << where;
                EXPECT_EQ(grid.RowCount(), rowCount) << where;
                // Both functions empty the list, including the lines that addDups does not show
                // because they have no partner.
                EXPECT_TRUE(list.empty()) << where;
                // The row added beforehand went to the grid only, so lbFiles is one entry shorter
                // than expected and its index is one behind in the loop below.
                ASSERT_EQ(lbFiles.size() + (holdsARow ? 1 : 0), expected.size()) << where;
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_EQ(grid.gridModel().row(static_cast<std::int64_t>(i) + 1).text.str(), expected[i]) << where;
                    if (i >= (holdsARow ? 1u : 0u)) {
                        EXPECT_EQ(lbFiles[i - (holdsARow ? 1 : 0)].str(), expected[i]) << where;
                    }
                }
                // Spare rows made by the growth in steps must be blank, or old text would show
                // below the last file.
                for (std::int64_t r = rowsUsed + 1; r < grid.RowCount(); ++r)
                    EXPECT_TRUE(grid.gridModel().row(r).text.empty()) << where << " row " << r;
            }
        }
}

TEST_F(DupScanTest, NestedDrivesBothCheckedListEveryFileOnce) {
    tree.write("a.txt", "1");
    tree.write("inner/b.txt", "22");
    tree.write("inner/deeper/c.txt", "333");
    // D: is a folder inside C:, and E: is the same folder as C:. Files under inner are listed
    // through D: alone, and E: adds nothing.
    plat::setDrives({{'C', tree.root()}, {'D', tree.path("inner")}, {'E', tree.root()}});
    const ScanResult r = runScan(hogOptions(), false, {"C:", "D:", "E:"});
    std::vector<std::string> p = paths(r);
    std::sort(p.begin(), p.end());
    EXPECT_EQ(p, (std::vector<std::string>{"C:\\a.txt", "D:\\b.txt", "D:\\deeper\\c.txt"}));
    // Duplicates: no file is its own duplicate.
    EXPECT_TRUE(runScan(dupOptions(), false, {"C:", "D:", "E:"}).rows.empty());
}

// A bind mount of a folder inside the scanned drive (told by the test hook,
// as the kernel tells it): nothing from inside it is listed, so a file is
// never listed as a duplicate of itself.
TEST_F(DupScanTest, AMountInsideTheDriveIsNotScanned) {
    tree.write("data/report.doc", "r");
    tree.write("view/report.doc", "r");
    tree.write("other/report.doc", "r");
    ScanResult r;
    {
        // The faked mount lasts only for this block, so it is in force during the scan and gone
        // before the checks.
        ScopedFakeMounts mounts({{tree.path("view"), 990}});
        r = runScan(dupOptions());
    }
    std::vector<std::string> p = paths(r);
    std::sort(p.begin(), p.end());
    // Three files share the name, so the pair left over shows that just the one under the mount is
    // missing.
    EXPECT_EQ(p, (std::vector<std::string>{"C:\\data\\report.doc", "C:\\other\\report.doc"}));
}

TEST_F(DupScanTest, RealBindMountInsideTheDriveIsNotScanned) {
    tree.write("data/report.doc", "r");
    tree.mkdir("view");
    const std::string root = tree.root();
    std::string skip;
    // The function reports what went wrong as text, which is checked outside. skip is filled in
    // when private mounts cannot be had, and then the result says nothing about the scan.
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            if (std::string e = BindMount(root + "/data", root + "/view"); !e.empty()) return e;
            plat::setDrives({{'C', root}});
            std::string out;
            const ScanResult dups = runScan(dupOptions());
            if (!dups.rows.empty()) out += "a file was listed as its own duplicate\n";
            const ScanResult hogs = runScan(hogOptions());
            // The duplicates check alone would also pass if nothing were found. This one shows
            // that the file is still listed once, under its real folder.
            if (paths(hogs) != std::vector<std::string>{"C:\\data\\report.doc"})
                out += std::to_string(hogs.rows.size()) + " rows for one file\n";
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

// A file bind-mounted over another inside the drive, and one bound from
// outside it: the only copy is never listed as its own duplicate (deleting
// the "extra copy" would delete it), the file from outside is not listed.
// "" or what went wrong.
std::string FileMountsScanned(const std::string& root) {
    plat::setDrives({{'C', root}});
    std::string out;
    // One thread and eight must treat the mounts alike, so both are run on the same files.
    for (int threads : {1, 8}) {
        ScanOptions dups = dupOptions(), hogs = hogOptions();
        dups.threads = hogs.threads = threads;
        const ScanResult d = runScan(dups);
        if (!d.rows.empty()) out += std::to_string(d.rows.size()) + " duplicate rows for files listed once\n";
        std::vector<std::string> p = paths(runScan(hogs));
        std::sort(p.begin(), p.end());
        // rep.doc exists once as a file of the drive, and sub/plain.txt shows that the folder
        // holding a mounted file is still scanned.
        if (p != std::vector<std::string>{"C:\\rep.doc", "C:\\sub\\plain.txt"}) {
            out += "file hogs listed:";
            for (const std::string& x : p) out += " " + x;
            out += "\n";
        }
    }
    return out;
}

TEST_F(DupScanTest, AFileMountedOverAFileIsNoFileOfTheDrive) {
    tree.write("c/rep.doc", "only copy");
    // A file can be bind-mounted only over an existing one, so empty files are made here and for
    // view.txt as targets.
    tree.write("c/sub/rep.doc", "");
    tree.write("c/sub/plain.txt", "p");
    tree.write("c/view.txt", "");
    tree.write("outside/bindme.txt", "outside");
    const std::string root = tree.root();
    std::string skip;
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            if (std::string e = BindMount(root + "/c/rep.doc", root + "/c/sub/rep.doc"); !e.empty()) return e;
            if (std::string e = BindMount(root + "/outside/bindme.txt", root + "/c/view.txt"); !e.empty()) return e;
            // The drive is the folder c and not the tree's root, which puts outside/bindme.txt off
            // the drive.
            return FileMountsScanned(root + "/c");
        },
        skip);
    // If real mounts could not be made, problem is not judged, but the faked half below still
    // runs.
    if (skip.empty()) {
        EXPECT_EQ(problem, "");
    }
    // The same, told by the test hook as the kernel tells it.
    ScopedFakeMounts mounts({{tree.path("c/sub/rep.doc"), 990}, {tree.path("c/view.txt"), 991}});
    EXPECT_EQ(FileMountsScanned(tree.path("c")), "");
    // The skip comes last because GTEST_SKIP leaves the test at once; any earlier and the checks
    // with faked mounts would be lost.
    if (!skip.empty()) GTEST_SKIP() << "with real mounts: " << skip;
}

TEST_F(DupScanTest, TheCurrentFolderIsLeftAtTheLastDriveScannedAndNeverUsed) {
    TempTree second;
    tree.write("x/one.txt", "1");
    second.write("y/two.txt", "22");
    plat::setDrives({{'C', tree.root()}, {'D', second.root()}});
    ASSERT_TRUE(SetCurrentDir("C:\\x"));
    // A handler that moves the current folder while messages run changes nothing.
    ScanResult expected = runScan(hogOptions(), false, {"C:", "D:"});
    EXPECT_EQ(GetCurrentDir(), "D:\\");
    ScanResult r;
    {
        SortedResultList list;
        WalkHooks hooks;
        // Both hooks run in the middle of the walk and move the current folder to different
        // places. A walk that used relative names would then miss files or look in the wrong
        // folder.
        hooks.poll = [] { SetCurrentDir("C:\\x"); };
        hooks.status = [](const std::string&) { SetCurrentDir("D:\\y"); };
        DupScanner scanner(hogOptions(), r.aborted, list, hooks);
        scanner.ScanAllDrives({"C:", "D:"});
        EXPECT_EQ(list.count(), 2u);
        EXPECT_EQ(GetCurrentDir(), "D:\\");
    }
    // Both sizes read 0.1 K, yet the file of two bytes comes first, because the sort uses the byte
    // count and not the text.
    EXPECT_EQ(paths(expected), (std::vector<std::string>{"D:\\y\\two.txt", "C:\\x\\one.txt"}));
}

TEST_F(DupScanTest, ParallelAndSingleThreadWalksGiveTheSameRows) {
    std::mt19937 rnd(11);
    for (int f = 0; f < 120; ++f) {
        std::string folder = "f";
        folder += std::to_string(f % 13);
        // The loop condition draws a new number on each pass, so depth varies from folder to
        // folder. The fixed seed still gives the same sequence of draws in each run of the same
        // build.
        for (int d = 0; d < static_cast<int>(rnd() % 4); ++d) folder += "/s" + std::to_string(rnd() % 5);
        for (int k = 0; k < static_cast<int>(rnd() % 9); ++k)
            tree.write(folder + "/n" + std::to_string(rnd() % 15) + ".txt", std::string(rnd() % 5000, 'x'));
    }
    for (bool dup : {true, false}) {
        // Both scans read the same tree with the same options apart from the thread count, so any
        // difference in the rows comes from the threads.
        ScanOptions one = dup ? dupOptions() : hogOptions();
        one.threads = 1;
        ScanOptions many = one;
        many.threads = 8;
        const ScanResult a = runScan(one), b = runScan(many);
        // Makes sure there is something to compare, since two empty results would also be equal.
        EXPECT_FALSE(a.rows.empty());
        // Compares whole lines in order, so the order in which threads finish must not show in the
        // list.
        EXPECT_EQ(a.lbFiles, b.lbFiles) << (dup ? "duplicates" : "file hogs");
        EXPECT_EQ(paths(a), paths(b));
    }
}
