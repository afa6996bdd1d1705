// The date scan without a window: the date test by stamp, rule and dates
// (boundary seconds, a time zone whose day differs from UTC's), the walk's
// file step (what is listed, what is passed over), the live options, and each
// hit's row and line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/fixture.h"
#include "diskspace/datescan.h"
#include "diskspace/helpers.h"
#include "diskspace/scanwalk.h"
#include "platform/grid.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

using datescan::DateRange;
using datescan::LiveOptions;
using datescan::Rule;
using datescan::Stamp;

namespace {

// A time zone for a scope; the C library reads it again on leaving.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

double dateValue(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// Seconds since 1970 of a local wall-clock time, as the C library's zone has it.
time_t localTime(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

void setTimes(const std::string& host, time_t atime, time_t mtime) {
    const struct timespec ts[2] = {{atime, 250000000}, {mtime, 750000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << host;
}

struct Scan {
    std::vector<std::string> names;  // hits' exact names, in the order found
    std::vector<std::string> paths;  // hits' exact paths
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> lines;
    std::int64_t rowsUsed = 0;
    std::int64_t filesScanned = 0;
    bool aborted = false;
    bool listFull = false;
};

Scan runScan(LiveOptions& live, const DateRange& range, const std::function<void()>& poll = {},
             const std::function<void(const std::string&)>& status = {}) {
    TStringGrid grid;
    grid.setColCount(6);
    grid.setRowCount(2);
    std::vector<plat::RowText> lbFiles;
    Scan s;
    dupscan::WalkHooks hooks;
    hooks.poll = poll;
    hooks.status = status;
    hooks.listFull = [&] { s.listFull = true; };
    {
        datescan::DateScanner scanner(live, range, s.aborted, dupscan::GridTarget{grid, lbFiles, s.rowsUsed}, hooks);
        scanwalk::Hooks walkHooks;
        scanwalk::ScanAllDrives({"C:"}, scanner.visitor(), scanner.walkOptions(), s.aborted, walkHooks);
        scanner.finish();
        s.filesScanned = scanner.filesScanned();
    }
    for (std::int64_t r = 1; r <= s.rowsUsed; ++r) {
        const plat::GridObject& o = grid.Objects(r);
        s.names.push_back(o.name.str());
        s.paths.push_back(o.path());
        std::vector<std::string> row;
        for (std::int64_t c = 0; c < 6; ++c) row.push_back(grid.Cells(c, r));
        s.cells.push_back(row);
    }
    for (const plat::RowText& l : lbFiles) s.lines.push_back(l.str());
    return s;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class DateScanTest : public ::testing::Test {
protected:
    void TearDown() override {
        datescan::DateScanner::setCapacityLimit(0);
        plat::setEnterFailureHook(nullptr);
        plat::Walk::setThreadsForTests(0);
    }
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
};

}  // namespace

TEST_F(DateScanTest, DateTestByStampRuleAndDatesInALocalDayThatIsNotUtcs) {
    // Five hours behind UTC: 23:59:59 here is 04:59:59 of the next day there.
    ScopedTimeZone zone("EST5");
    // Access times at the edges of 10 and 12 March 2024; modification times
    // the same five days later.
    struct File {
        const char* name;
        int day, h, m, s;
    };
    const File files[] = {{"b.txt", 9, 23, 59, 59}, {"s.txt", 10, 0, 0, 1}, {"e.txt", 12, 23, 59, 59},
                          {"a.txt", 13, 0, 0, 1}};
    for (const File& f : files) {
        tree.write(std::string("d/") + f.name, "x");
        const time_t t = localTime(2024, 3, f.day, f.h, f.m, f.s);
        setTimes(tree.path(std::string("d/") + f.name), t, t + 5 * 86400);
    }
    tree.write("old.txt", "x");
    setTimes(tree.path("old.txt"), localTime(2024, 3, 20, 12, 0, 0), localTime(1970, 6, 1, 12, 0, 0));

    const double d9 = dateValue(2024, 3, 9), d10 = dateValue(2024, 3, 10), d12 = dateValue(2024, 3, 12),
                 d15 = dateValue(2024, 3, 15), d17 = dateValue(2024, 3, 17);
    struct Case {
        Stamp stamp;
        Rule rule;
        std::optional<double> start, end;
        std::vector<std::string> hits;
    };
    const Case cases[] = {
        {Stamp::Accessed, Rule::Between, d10, d12, {"e.txt", "s.txt"}},
        {Stamp::Accessed, Rule::OnOrBefore, d10, d12, {"b.txt", "s.txt"}},
        {Stamp::Accessed, Rule::OnOrAfter, d12, d10, {"a.txt", "e.txt", "old.txt"}},
        {Stamp::Accessed, Rule::Between, d10, d10, {"s.txt"}},
        {Stamp::Accessed, Rule::Between, d12, d10, {}},
        {Stamp::Accessed, Rule::Between, d9, d9, {"b.txt"}},
        {Stamp::Accessed, Rule::OnOrAfter, dateValue(1975, 1, 1), std::nullopt,
         {"a.txt", "b.txt", "e.txt", "old.txt", "s.txt"}},
        {Stamp::Accessed, Rule::OnOrBefore, dateValue(2150, 1, 1), std::nullopt,
         {"a.txt", "b.txt", "e.txt", "old.txt", "s.txt"}},
        {Stamp::Modified, Rule::Between, d15, d17, {"e.txt", "s.txt"}},
        {Stamp::Modified, Rule::Between, d10, d12, {}},
        {Stamp::Modified, Rule::OnOrBefore, d15, std::nullopt, {"b.txt", "old.txt", "s.txt"}},
        {Stamp::Modified, Rule::OnOrAfter, d15, std::nullopt, {"a.txt", "e.txt", "s.txt"}},
        // The 1970 time has no DOS date: a hit under "On or Before" only.
        {Stamp::Modified, Rule::OnOrBefore, dateValue(1900, 1, 1), std::nullopt, {"old.txt"}},
        {Stamp::Modified, Rule::Between, dateValue(1900, 1, 1), dateValue(2150, 1, 1),
         {"a.txt", "b.txt", "e.txt", "s.txt"}},
        // A rule whose date did not convert finds nothing.
        {Stamp::Accessed, Rule::Between, d10, std::nullopt, {}},
        {Stamp::Modified, Rule::OnOrBefore, std::nullopt, d12, {}},
    };
    for (const Case& c : cases) {
        LiveOptions live;
        live.stamp = c.stamp;
        live.rule = c.rule;
        const Scan s = runScan(live, DateRange{c.start, c.end});
        EXPECT_EQ(sorted(s.names), c.hits) << "stamp " << static_cast<int>(c.stamp) << " rule "
                                           << static_cast<int>(c.rule) << " start "
                                           << c.start.value_or(-1) << " end " << c.end.value_or(-1);
        EXPECT_EQ(s.filesScanned, 5);
    }
    // The texts a hit shows are those of the local day.
    LiveOptions live;
    const Scan s = runScan(live, DateRange{d12, d12});
    ASSERT_EQ(s.cells.size(), 1u);
    EXPECT_EQ(s.cells[0][1], plat::formatShortDate(2024, 3, 12));
    EXPECT_EQ(s.cells[0][3], plat::formatShortDate(2024, 3, 17));
}

TEST_F(DateScanTest, AFileMountedOverAFileIsNeitherListedNorCounted) {
    tree.write("rep.doc", "only copy");
    tree.write("sub/rep.doc", "");
    tree.write("view.txt", "");
    // As the kernel tells a file bound over sub/rep.doc and one bound from
    // outside over view.txt.
    ScopedFakeMounts mounts({{tree.path("sub/rep.doc"), 990}, {tree.path("view.txt"), 991}});
    for (const char* pattern : {"*.*", "*.doc"}) {
        LiveOptions live;
        live.pattern = pattern;
        live.rule = Rule::OnOrAfter;
        const Scan s = runScan(live, DateRange{dateValue(1990, 1, 1), std::nullopt});
        EXPECT_EQ(s.paths, std::vector<std::string>{"C:\\rep.doc"}) << pattern;
        EXPECT_EQ(s.filesScanned, 1) << pattern;
    }
}

TEST_F(DateScanTest, CreationAndEmptyStampsThroughMadeUpFindData) {
    ScopedTimeZone zone("EST5");
    const auto fileTime = [](time_t t) { return plat::unixToFileTime(t, 0); };
    TWin32FindData fd;
    fd.ftCreationTime = fileTime(localTime(2024, 3, 10, 0, 0, 1));
    fd.ftLastAccessTime = 0;  // not recorded
    fd.ftLastWriteTime = fileTime(localTime(2024, 3, 12, 23, 59, 59));
    const DateRange range{dateValue(2024, 3, 10), dateValue(2024, 3, 12)};
    const DateRange early{dateValue(2000, 1, 1), dateValue(2000, 1, 1)};
    struct Case {
        Stamp stamp;
        Rule rule;
        DateRange range;
        bool hit;
    };
    const Case cases[] = {
        {Stamp::Created, Rule::Between, range, true},
        {Stamp::Created, Rule::OnOrBefore, range, true},
        {Stamp::Created, Rule::OnOrAfter, DateRange{dateValue(2024, 3, 11), {}}, false},
        {Stamp::Created, Rule::OnOrBefore, DateRange{dateValue(2024, 3, 9), {}}, false},
        {Stamp::Modified, Rule::OnOrAfter, DateRange{dateValue(2024, 3, 12), {}}, true},
        {Stamp::Modified, Rule::OnOrAfter, DateRange{dateValue(2024, 3, 13), {}}, false},
        // An empty stamp: a hit exactly under "On or Before", whatever the date.
        {Stamp::Accessed, Rule::OnOrBefore, early, true},
        {Stamp::Accessed, Rule::Between, range, false},
        {Stamp::Accessed, Rule::OnOrAfter, early, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(datescan::QinDateRange(datescan::StampOf(fd, c.stamp), c.rule, c.range), c.hit)
            << static_cast<int>(c.stamp) << " " << static_cast<int>(c.rule);
}

TEST_F(DateScanTest, OnlyPlainFilesAreListedAndOnlyPlainFoldersEntered) {
    namespace fs = std::filesystem;
    tree.write("a.txt", "1");
    tree.write(".hidden.txt", "1");
    tree.write(".dot/in.txt", "1");
    tree.write("sub/b.TXT", "22");
    tree.write("locked/c.txt", "1");
    tree.write("sub/other.doc", "1");
    fs::create_symlink(tree.path("a.txt"), tree.path("link.txt"));
    fs::create_directory_symlink(tree.path("sub"), tree.path("linkdir"));
    ASSERT_EQ(::mkfifo(tree.path("pipe.txt").c_str(), 0600), 0);
    const std::string locked = tree.path("locked");
    plat::setEnterFailureHook([locked](std::string_view host) { return host == locked; });
    LiveOptions live;
    live.rule = Rule::OnOrAfter;
    live.pattern = "*.TXT";
    const Scan s = runScan(live, DateRange{dateValue(1990, 1, 1), {}});
    // The sub-folders before the folder's own files.
    EXPECT_EQ(s.paths, (std::vector<std::string>{"C:\\sub\\b.TXT", "C:\\a.txt"}));
    EXPECT_FALSE(s.aborted) << "the scan ran to its end";
    for (const char* pattern : {"sub\\*.txt", "sub/*.txt", "C:*.txt"}) {
        live.pattern = pattern;
        EXPECT_TRUE(runScan(live, DateRange{dateValue(1990, 1, 1), {}}).names.empty()) << pattern;
    }
}

TEST_F(DateScanTest, RowsAndLinesNameTheExactFile) {
    ScopedTimeZone zone("UTC");
    const std::string odd = "we\\ird*\x01name.Txt";
    tree.write("Dir/" + odd, "12345");
    tree.write("Dir/Plain.TXT", "1");
    const time_t t = localTime(2024, 3, 10, 12, 0, 0);
    setTimes(tree.path("Dir/" + odd), t, t + 86400);
    setTimes(tree.path("Dir/Plain.TXT"), t, t + 86400);
    LiveOptions live;
    const Scan s = runScan(live, DateRange{dateValue(2024, 3, 10), dateValue(2024, 3, 10)});
    ASSERT_EQ(s.rowsUsed, 2);
    const std::size_t k = s.names[0] == "Plain.TXT" ? 1 : 0;
    const std::string winOdd = plat::hostNameToWin(odd);
    EXPECT_EQ(s.paths[k], "C:\\Dir\\" + winOdd);
    const std::optional<std::string> host = plat::toHost(s.paths[k], plat::Lookup::Exact);
    ASSERT_TRUE(host);
    EXPECT_EQ(*host, tree.path("Dir/" + odd)) << "the exact file";
    const std::string day10 = plat::formatShortDate(2024, 3, 10), day11 = plat::formatShortDate(2024, 3, 11);
    const std::size_t p = 1 - k;
    EXPECT_EQ(s.cells[p], (std::vector<std::string>{"Plain.TXT", day10, s.cells[p][2], day11, "C:\\Dir",
                                                    GetFileTypeName(".TXT")}));
    EXPECT_EQ(s.lines[p], "plain.txt     \t" + s.cells[p][2] + "\t" + day10 + "\t" + day11 + "\tc:\\dir\t" +
                              GetFileTypeName(".TXT"));
    // The control character shows as U+F000 + its code; no TAB or line break
    // of a name splits a cell or a line.
    EXPECT_NE(s.cells[k][0].find("\xEF\x80\x81"), std::string::npos);
    EXPECT_EQ(std::count(s.lines[k].begin(), s.lines[k].end(), '\t'), 5);
}

TEST_F(DateScanTest, LiveChoicesApplyFromTheNextFileOrFolder) {
    ScopedTimeZone zone("UTC");
    // Folders a, b, c with three files each, accessed on 10 March and
    // modified on 20 March 2024.
    for (const char* folder : {"a", "b", "c"})
        for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
            const std::string rel = std::string(folder) + "/" + name;
            tree.write(rel, "x");
            setTimes(tree.path(rel), localTime(2024, 3, 10, 12, 0, 0), localTime(2024, 3, 20, 12, 0, 0));
        }
    // The polls while the first folder below the root is shown (whichever the
    // listing gives first): entering it, before its second file and before
    // its third; the change comes at the third. Only those count: a listing
    // that takes a while polls too, and on a busy machine it may.
    plat::Walk::setThreadsForTests(1);
    struct Case {
        const char* what;
        LiveOptions start;
        DateRange range;
        std::function<void(LiveOptions&)> change;
        std::int64_t hits;
    };
    const DateRange on9{dateValue(2024, 3, 9), dateValue(2024, 3, 9)};
    const DateRange on20{dateValue(2024, 3, 20), dateValue(2024, 3, 20)};
    const Case cases[] = {
        // Modified on the 20th: all hit until the stamp turns to access.
        {"stamp", LiveOptions{Stamp::Modified, Rule::Between, "*.*"}, on20,
         [](LiveOptions& l) { l.stamp = Stamp::Accessed; }, 2},
        // Nothing on the 9th; on or after it, the first folder's third file and all after.
        {"rule", LiveOptions{Stamp::Accessed, Rule::Between, "*.*"}, on9,
         [](LiveOptions& l) { l.rule = Rule::OnOrAfter; }, 7},
        // The pattern is read per folder: the first keeps "*.*", the others take "1.*".
        {"pattern", LiveOptions{Stamp::Modified, Rule::Between, "*.*"}, on20,
         [](LiveOptions& l) { l.pattern = "1.*"; }, 5},
    };
    for (const Case& c : cases) {
        LiveOptions live = c.start;
        int polls = 0;
        std::string first, shown;
        const Scan s = runScan(
            live, c.range,
            [&] {
                if (!first.empty() && shown == first && ++polls == 3) c.change(live);
            },
            [&](const std::string& folder) {
                shown = folder;
                if (first.empty() && folder.size() > 3) first = folder;
            });
        EXPECT_EQ(s.rowsUsed, c.hits) << c.what;
    }
}

TEST_F(DateScanTest, FullListKeepsTheHitInTheGridAndEndsTheScan) {
    for (const char* folder : {"a", "b", "c", "d"}) tree.write(std::string(folder) + "/x.txt", "x");
    datescan::DateScanner::setCapacityLimit(2);
    LiveOptions live;
    live.rule = Rule::OnOrAfter;
    const Scan s = runScan(live, DateRange{dateValue(1990, 1, 1), {}});
    EXPECT_TRUE(s.listFull);
    EXPECT_TRUE(s.aborted);
    EXPECT_EQ(s.rowsUsed, 3) << "the hit that found the list full stays in the grid";
    EXPECT_EQ(s.lines.size(), 2u);
}
