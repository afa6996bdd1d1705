// The statistics engine: counting one file (size, age and attribute classes,
// slack, the type table), the rankings, the local-day lookup of the walk, and
// the walk of a fixture drive.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "common/fixture.h"
#include "diskspace/statscan.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/walk.h"
#include "platform/winpath.h"

using statscan::Collector;

namespace {

// 64-bit from its first factor on, so 5 * kGiB = 5368709120 is formed without 32-bit overflow.
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

// Packs a day as a DOS date-time at noon: years since 1980 from bit 25, month from bit 21, day
// from bit 16, hour from bit 11. 1 January 1980 gives 0x00216000. The parts are joined unsigned
// because from 2044 on the year reaches the sign bit. Years before 1980 have no packed form.
std::int32_t packDos(const QDate& d) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(d.year() - 1980) << 25) |
                                     (static_cast<std::uint32_t>(d.month()) << 21) |
                                     (static_cast<std::uint32_t>(d.day()) << 16) | (12u << 11));
}

// Noon local time keeps the stamp on day d, away from midnight, where a conversion between local
// time and UTC could move it to the next or previous day.
std::int64_t fileTimeOf(const QDate& d) {
    return plat::unixToFileTime(QDateTime(d, QTime(12, 0)).toSecsSinceEpoch(), 0);
}

// A found file: its size, attributes, name and, for all three times, a day
// `back` days before today (std::nullopt: not recorded).
TSearchRec rec(std::int64_t size, const std::string& name = "f.txt", int attr = faArchive,
               std::optional<int> back = 0) {
    TSearchRec r;
    r.Size = size;
    r.Name = name;
    r.Attr = attr;
    // Without a day the record keeps the times it was built with, which the age test expects to
    // count as not recorded, class 0.
    if (back) {
        const QDate d = QDate::currentDate().addDays(-*back);
        r.Time = packDos(d);
        // The packed time and the three 64-bit stamps name the same day, so a count that reads
        // either form has to reach the same age class.
        r.FindData.ftLastAccessTime = r.FindData.ftCreationTime = r.FindData.ftLastWriteTime = fileTimeOf(d);
    }
    return r;
}

// Slack is the unused rest of a file's last cluster, here for clusters of 4096, 8192, 16384, 32768
// and 65536 bytes. For 16385 bytes at 32768 that is 32768 - 16385 = 16383; an exact multiple, and
// an empty file, leaves 0.
TEST(StatsCount, SizeClassesAndSlack) {
    struct Case {
        std::int64_t size;
        int sizeClass;
        std::array<std::int64_t, 5> slack;
    };
    // The sizes sit on both sides of a class limit. A limit belongs to the lower class: 16384 is
    // still in class 1 and 16385 in class 2, 16777216 in class 8 and one byte more in class 9,
    // which also takes 5 GiB.
    const Case cases[] = {
        {0, 1, {0, 0, 0, 0, 0}},
        {1, 1, {4095, 8191, 16383, 32767, 65535}},
        {4096, 1, {0, 4096, 12288, 28672, 61440}},
        {16384, 1, {0, 0, 0, 16384, 49152}},
        {16385, 2, {4095, 8191, 16383, 16383, 49151}},
        {16777216, 8, {0, 0, 0, 0, 0}},
        {16777217, 9, {4095, 8191, 16383, 32767, 65535}},
        {5 * kGiB, 9, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new collector for each case, cleared before its first file, so every count of 1 and
        // every sum comes from this one file.
        Collector col;
        col.clearVariables();
        col.crunchNumbers(rec(c.size));
        SCOPED_TRACE(c.size);
        EXPECT_EQ(col.fig.FSizeCount[static_cast<std::size_t>(c.sizeClass)], 1);
        EXPECT_EQ(col.fig.FSizeBytes[static_cast<std::size_t>(c.sizeClass)], c.size);
        EXPECT_EQ(col.fig.FSlack, c.slack);
        EXPECT_EQ(col.fig.FTotalBytes, c.size);
        EXPECT_EQ(col.fig.FFileCount, 1);
    }
}

// All three stamps carry the same day here, so the access, create and write tables must agree on
// the class; the block after the loop then separates them.
TEST(StatsCount, AgeClassesFromTheCalendarDay) {
    struct Case {
        std::optional<int> back;
        int ageClass;
    };
    // Pairs of days back and class. Seven days is the last of class 1 and 1460 days, 4 * 365, the
    // last of class 8. A day ten days ahead goes to class 2, not to the class of today, and a
    // missing time goes to class 0.
    const Case cases[] = {{0, 1},    {7, 1},    {8, 2},    {90, 4},   {1200, 8},
                          {1460, 8}, {1461, 9}, {-10, 2},  {std::nullopt, 0}};
    for (const Case& c : cases) {
        Collector col;
        col.clearVariables();
        col.crunchNumbers(rec(100, "f.txt", faArchive, c.back));
        // -99999 only labels the case without a day in a failure message; it is never passed to
        // the collector.
        SCOPED_TRACE(c.back ? *c.back : -99999);
        const auto k = static_cast<std::size_t>(c.ageClass);
        EXPECT_EQ(col.fig.FAccessCount[k], 1);
        EXPECT_EQ(col.fig.FCreateCount[k], 1);
        EXPECT_EQ(col.fig.FWriteCount[k], 1);
        EXPECT_EQ(col.fig.FWriteBytes[k], 100);
    }
    // Each time on its own: no last access recorded, written today.
    Collector col;
    col.clearVariables();
    TSearchRec r = rec(5);
    // A stamp of zero means not recorded. Only the access table may move to class 0, while the
    // other two stay in class 1 for today.
    r.FindData.ftLastAccessTime = 0;
    col.crunchNumbers(r);
    EXPECT_EQ(col.fig.FAccessCount[0], 1);
    EXPECT_EQ(col.fig.FWriteCount[1], 1);
    EXPECT_EQ(col.fig.FCreateCount[1], 1);
    // A packed value that is no valid date counts as 1 January 1980.
    EXPECT_EQ(statscan::DosDay(static_cast<std::int32_t>(0x00200000)), QDate(1970, 1, 1).daysTo(QDate(1980, 1, 1)));
    // The two steps behind class 0: a missing day gives the age -1 whatever today is, and -1 gives
    // index 0. Age 0 is a real age, today, and belongs to class 1.
    EXPECT_EQ(statscan::FileAgeInDays(statscan::kNoDay, 100), -1);
    EXPECT_EQ(statscan::ageToIndex(-1), 0);
}

// 3 GiB is more than a signed 32-bit number holds, and the sum of 5 GiB more than an unsigned one,
// so a narrow total at any stage shows up as a wrong figure.
TEST(StatsCount, AttributesAndByteSumsPast32Bits) {
    Collector col;
    col.clearVariables();
    col.crunchNumbers(rec(3 * kGiB, "a.bin", faReadOnly | faArchive));
    col.crunchNumbers(rec(2 * kGiB, "b.bin", 0));
    // An empty file with two attributes: it raises both the hidden and the system count but adds
    // no bytes to any sum.
    col.crunchNumbers(rec(0, ".h", faHidden | faSysFile));
    EXPECT_EQ(col.fig.FReadOnlyCount, 1);
    EXPECT_EQ(col.fig.FReadOnlyBytes, 3 * kGiB);
    // Only a.bin carries the archive bit; b.bin has no attribute at all and still counts as a
    // file.
    EXPECT_EQ(col.fig.FArchiveCount, 1);
    EXPECT_EQ(col.fig.FHiddenCount, 1);
    EXPECT_EQ(col.fig.FSystemCount, 1);
    EXPECT_EQ(col.fig.FFileCount, 3);
    EXPECT_EQ(col.fig.FSizeBytes[9], 5 * kGiB);
    EXPECT_EQ(col.fig.FTotalBytes, 5 * kGiB);
    // The two .bin files share one entry. The second entry comes from .h, whose whole name is its
    // extension.
    ASSERT_EQ(col.types.size(), 2u);
    EXPECT_EQ(col.types.entries()[0].bytes, 5 * kGiB);
    EXPECT_EQ(col.types.entries()[0].count, 2);
}

// Names that differ in case, dots and length. The limit of five includes the dot and is in
// characters, not bytes: the extension of the file f is five characters in nine bytes and is
// listed, the one of g has a sixth and is not. Of h.tar.gz only the last part counts.
TEST(StatsCount, TypeTable) {
    Collector col;
    col.clearVariables();
    for (const char* name : {"A.TXT", "b.txt", "README", ".abcde", "x.abcd", "f.\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F",
                             "g.\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9Fx", "h.tar.gz"})
        col.crunchNumbers(rec(10, name));
    std::vector<std::string> exts;
    for (const auto& e : col.types.entries()) exts.push_back(e.ext + "=" + std::to_string(e.count));
    // First met order; a-z upper-cased only; more than 5 characters: not counted.
    const std::vector<std::string> want = {".TXT=2", "=1", ".ABCD=1", ".\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F=1", ".GZ=1"};
    EXPECT_EQ(exts, want);
    // All eight files are counted, though the table holds only six of them: .abcde and the file g
    // are too long for it.
    EXPECT_EQ(col.fig.FFileCount, 8);

    // The 501st distinct extension is not added; its file counts elsewhere.
    col.clearVariables();
    // Fills the table to its limit with .0 to .499. Entries keep the order they were met in, so
    // index 7 is .7, provided the clearing above also emptied the table.
    for (int i = 0; i < 500; ++i) col.crunchNumbers(rec(1, "f." + std::to_string(i)));
    col.crunchNumbers(rec(1, "f.new"));
    // A full table still counts files of extensions it already has: .7 goes from 1 to 2.
    col.crunchNumbers(rec(1, "g.7"));
    EXPECT_EQ(col.types.size(), 500u);
    EXPECT_EQ(col.types.entries()[7].count, 2);
    // 500 + 1 + 1: the file whose extension found no room is in the file count all the same.
    EXPECT_EQ(col.fig.FFileCount, 502);
}

TEST(StatsCount, WalkCountingAgreesWithTheSearchRecord) {
    // The walk's path: host names, the days looked up per UTC day.
    Collector a, b;
    a.clearVariables();
    b.clearVariables();
    // A colon cannot stand in a Windows file name, so the host form and the Windows form of this
    // name differ. One collector gets the converted name, the other the host name, and both must
    // store the same extension.
    const std::string host = "x.t:x";
    a.crunchNumbers(rec(7, plat::hostNameToWin(host)));
    const std::int64_t ft = fileTimeOf(QDate::currentDate());
    statscan::LocalDays days;
    // The walk hands over days already looked up, where the search record carries stamps. One
    // stamp serves for all three times.
    b.countFile(faArchive, 7, host, days.day(ft), days.day(ft), days.day(ft));
    ASSERT_EQ(b.types.size(), 1u);
    // The stored extension is the Windows form of the upper-cased host extension.
    EXPECT_EQ(b.types.entries()[0].ext, plat::hostNameToWin(".T:X"));
    ASSERT_EQ(a.types.size(), 1u);
    EXPECT_EQ(a.types.entries()[0].ext, b.types.entries()[0].ext);
    EXPECT_EQ(a.fig.FWriteCount, b.fig.FWriteCount);
}

// The local day of a stamp equals the day of its packed local date-time, also
// around daylight-saving changes and at the ends of the DOS years.
TEST(StatsCount, LocalDaysMatchThePackedDate) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // calls below.
    const std::string saved = old ? old : "";
    // Besides UTC these are a zone with a whole-hour change, two with half-hour offsets, one of
    // which shifts by only 30 minutes, and one 14 hours ahead of UTC.
    for (const char* tz : {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "Pacific/Kiritimati"}) {
        setenv("TZ", tz, 1);
        tzset();
        // A new lookup for each zone, since a day found under one TZ says nothing about the next.
        statscan::LocalDays days;
        // Seconds since 1970: the start of 1980 and the end of 2107 in UTC, the first and last
        // years a packed date can hold, with stamps outside both, then the two clock changes of
        // Berlin in 2024, each at the change and one second before it.
        std::vector<std::int64_t> secs = {315532800 - 86400 * 2, 315532800, 4354819199LL, 4354819199LL + 86400,
                                          1711846800, 1729990800, 1711846799, 1729990799};
        // A xorshift generator with a fixed start value, so a failure comes back with the same
        // stamps on each run. The start must not be zero, as zero would only yield zero.
        std::uint64_t x = 88172645463325252ULL;
        for (int i = 0; i < 20000; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            // Spreads the stamps from 315000000 to 4414999999, a little past both ends of the DOS
            // years.
            secs.push_back(315000000 + static_cast<std::int64_t>(x % 4100000000ULL));
        }
        for (std::int64_t s : secs) {
            // The packed date goes through the full conversion for each stamp and is the yardstick
            // for the quicker lookup.
            const std::int64_t ft = plat::unixToFileTime(s, 0);
            ASSERT_EQ(days.day(ft), statscan::DosDay(plat::fileTimeToDosDateTime(ft))) << tz << " " << s;
        }
        EXPECT_EQ(days.day(0), statscan::kNoDay);
    }
    // An unset TZ is removed again rather than set to an empty text, which would select UTC
    // instead of the system's zone.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(StatsRanks, TopTen) {
    using V = std::vector<std::int64_t>;
    using R = std::vector<int>;
    // Ranks come back in row order, with 1 for the largest: 9 in the third row gets 1, 5 gets 2
    // and 3 gets 3.
    EXPECT_EQ(statscan::TopTenRanks(V{5, 3, 9}), (R{2, 3, 1}));
    EXPECT_EQ(statscan::TopTenRanks(V{}), R{});
    // More than ten: the two smallest get none.
    EXPECT_EQ(statscan::TopTenRanks(V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), (R{0, 0, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // Tied at ranks 3 and 4: the first of the two rows keeps 4, the other none.
    EXPECT_EQ(statscan::TopTenRanks(V{100, 50, 90, 50, 10}), (R{1, 4, 2, 0, 5}));
    // Past 10^10.
    EXPECT_EQ(statscan::TopTenRanks(V{10'000'000'000LL, 20'000'000'000LL, 5, 10'000'000'001LL}), (R{3, 1, 4, 2}));
}

// The ranks must come from the numbers, not from the cell texts, whose group separators change
// with the locale.
TEST(StatsRanks, TheGridRanksTheSameInEveryLocale) {
    statscan::TypeTable types;
    types.insertType(".A", 10'000'000'000LL);
    types.insertType(".B", 20'000'000'000LL);
    // The second insert of .B adds to its entry: count 2 and 20000000001 bytes.
    types.insertType(".B", 1);
    types.insertType("", 3000);
    std::vector<std::vector<std::string>> rows[2];
    int i = 0;
    for (const char* loc : {"en_US", "de_DE"}) {
        plat::setLocale(QLocale(QString::fromLatin1(loc)));
        TStringGrid grid;
        grid.setColCount(6);
        statscan::doFileTypes(types, grid);
        // One heading row and three types, which is why the rows are read from 1.
        ASSERT_EQ(grid.RowCount(), 4);
        for (std::int64_t r = 1; r < grid.RowCount(); ++r)
            rows[i].push_back({grid.Cells(0, r), grid.Cells(1, r), grid.Cells(2, r), grid.Cells(3, r),
                               grid.Cells(4, r), grid.Cells(5, r)});
        ++i;
    }
    // The locale is shared by the whole process, so it is put back before the checks.
    plat::resetLocale();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(rows[k][0][0], ".A");
        // Counts 1, 2, 1: the tie at ranks 2 and 3 leaves 3 on its first row.
        EXPECT_EQ(rows[k][0][3], "3");
        EXPECT_EQ(rows[k][2][3], "");
        // By bytes .B is first, .A second and the files without an extension third. No two sums
        // are equal, so no rank is left out.
        EXPECT_EQ(rows[k][0][5], "2");
        EXPECT_EQ(rows[k][1][3], "1");
        EXPECT_EQ(rows[k][1][5], "1");
        EXPECT_EQ(rows[k][2][0], "");
        EXPECT_EQ(rows[k][2][1], "");
        EXPECT_EQ(rows[k][2][5], "3");
    }
    EXPECT_EQ(rows[0][0][4], "10,000,000,000");
    EXPECT_EQ(rows[1][0][4], "10.000.000.000");
}

// --- the walk ----------------------------------------------------------------------

class StatsWalk : public ::testing::Test {
protected:
    // The tree must be declared before the drives, whose initializer already asks it for a path.
    TempTree t;
    ScopedDrives drives{{{'C', t.path("c")}}};

    StatsWalk() {
        t.write("c/a.txt", std::string(10, 'a'));
        t.write("c/sub/b.TXT", std::string(20, 'b'));
        t.write("c/.hid", std::string(5, 'h'));
        t.write("c/.dotdir/inside.txt", std::string(100, 'i'));
        t.write("c/locked/x.txt", std::string(1000, 'x'));
        // A link and a pipe are neither folders nor plain files, yet the walk counts both as
        // system files of 0 bytes.
        EXPECT_EQ(symlink("a.txt", t.path("c/link").c_str()), 0);
        EXPECT_EQ(mkfifo(t.path("c/fifo").c_str(), 0644), 0);
        // Refuses entry to one folder through a hook, which works even for a user whom file
        // permissions would not stop.
        plat::setEnterFailureHook([this](std::string_view p) { return p == t.path("c/locked"); });
    }
    // The hook holds a pointer to this fixture, so it has to go before the fixture does.
    ~StatsWalk() override { plat::setEnterFailureHook(nullptr); }
};

TEST_F(StatsWalk, CountsEveryFileOfTheDrive) {
    // One thread and eight must give the same figures and the same order of types.
    for (int threads : {1, 8}) {
        plat::Walk::setThreadsForTests(threads);
        Collector c;
        c.clearVariables();
        bool aborted = false;
        statscan::WalkHooks hooks;
        int polls = 0;
        // Moving the current folder meanwhile changes nothing.
        hooks.poll = [&] {
            ++polls;
            SetCurrentDir("C:\\sub");
        };
        std::vector<std::string> cantOpen;
        hooks.cantOpenDrive = [&](const std::string& d) { cantOpen.push_back(d); };
        // The drive is given in lower case with more text behind it; only drive C may result from
        // it.
        statscan::ScanAllDrives("c: [x]", c, aborted, hooks);
        // Reset before the checks, because a failing ASSERT leaves the test and would keep the
        // thread count for later tests.
        plat::Walk::setThreadsForTests(0);
        EXPECT_GT(polls, 0);
        EXPECT_TRUE(cantOpen.empty());
        EXPECT_EQ(GetCurrentDir(), "C:\\");
        // a.txt, sub/b.TXT, .hid, link, fifo; nothing of .dotdir or locked.
        EXPECT_EQ(c.fig.FFileCount, 5);
        // 10 + 20 + 5 bytes. The 100 of .dotdir and the 1000 of locked would show here at once.
        EXPECT_EQ(c.fig.FTotalBytes, 35);
        EXPECT_EQ(c.fig.FHiddenCount, 1);
        EXPECT_EQ(c.fig.FHiddenBytes, 5);
        EXPECT_EQ(c.fig.FSystemCount, 2);
        EXPECT_EQ(c.fig.FSystemBytes, 0);
        EXPECT_EQ(c.fig.FArchiveCount, 3);
        EXPECT_EQ(c.fig.FArchiveBytes, 35);
        EXPECT_EQ(c.fig.FWriteCount[1], 5);
        // The sub-folder's files come first.
        ASSERT_GE(c.types.size(), 2u);
        EXPECT_EQ(c.types.entries()[0].ext, ".TXT");
        EXPECT_EQ(c.types.entries()[0].count, 2);
    }
}

TEST(StatsFileMounts, AFileMountedOverAFileIsNotCounted) {
    TempTree t;
    t.write("c/rep.doc", std::string(10, 'r'));
    t.write("c/sub/rep.doc", "");
    t.write("c/view.txt", "");
    ScopedDrives drives{{{'C', t.path("c")}}};
    // As the kernel tells a file bound over c/sub/rep.doc and one bound from
    // outside over c/view.txt.
    ScopedFakeMounts mounts({{t.path("c/sub/rep.doc"), 990}, {t.path("c/view.txt"), 991}});
    Collector c;
    c.clearVariables();
    bool aborted = false;
    statscan::ScanAllDrives("C:", c, aborted, {});
    // The file count is the check that decides: both covered files are empty and would not change
    // the sum of 10 bytes.
    EXPECT_EQ(c.fig.FFileCount, 1);
    EXPECT_EQ(c.fig.FTotalBytes, 10);
}

TEST_F(StatsWalk, AbortEndsTheWalkAndTheRootIsCurrent) {
    Collector c;
    c.clearVariables();
    bool aborted = false;
    statscan::WalkHooks hooks;
    hooks.poll = [&] {
        SetCurrentDir("C:\\sub");
        // The walk holds a reference to this flag, so a change made inside the poll reaches it
        // while it runs.
        aborted = true;
    };
    // One thread: no wait for a listing polls before the first file.
    plat::Walk::setThreadsForTests(1);
    statscan::ScanAllDrives("C:", c, aborted, hooks);
    plat::Walk::setThreadsForTests(0);
    // The first file is counted, and no further one after the poll has set the flag.
    EXPECT_EQ(c.fig.FFileCount, 1);
    EXPECT_EQ(GetCurrentDir(), "C:\\");
}

TEST_F(StatsWalk, ARootThatCannotBeOpenedIsReported) {
    // Replaces the fixture's hook, so now the root of the drive itself refuses entry. The
    // destructor clears this one too.
    plat::setEnterFailureHook([this](std::string_view p) { return p == t.path("c"); });
    Collector c;
    c.clearVariables();
    bool aborted = false;
    statscan::WalkHooks hooks;
    std::vector<std::string> cantOpen;
    hooks.cantOpenDrive = [&](const std::string& d) { cantOpen.push_back(d); };
    statscan::ScanAllDrives("C:", c, aborted, hooks);
    // Reported exactly once, by its drive name, and nothing is counted.
    EXPECT_EQ(cantOpen, std::vector<std::string>{"C:"});
    EXPECT_EQ(c.fig.FFileCount, 0);
}

}  // namespace
