/*
 * Runs the Windows-style file search (FindFirst, FindNext, FindClose), its mask matcher and its
 * packed DOS times against real host files. The fixture fills a temporary folder T with regular
 * files, folders, links, a fifo and oddly named entries and maps its parent as drive C:, so a mask
 * such as C:\T\*.* walks real entries. Many tests go through listAll, which drains one search into
 * a map keyed by Windows name and checks how it ended. The drive table, the enter-failure hook and
 * TZ live outside the test objects, so tests that change them use scoped guards, a callback under
 * InPrivateMounts or an explicit restore.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixture.h"
#include "platform/findfile.h"
#include "platform/winpath.h"

namespace {

// A copy of one search record's fields, kept because listAll reuses a single TSearchRec and each
// FindNext moves it on to another entry.
struct Found {
    int attr;
    std::int64_t size;
    std::string host;
    std::int32_t time;
    TWin32FindData data;
};

// Every entry FindFirst/FindNext give for a mask, by Windows name.
std::map<std::string, Found> listAll(const std::string& mask, int attr, int* firstRc = nullptr) {
    std::map<std::string, Found> out;
    TSearchRec sr;
    int rc = FindFirst(mask, attr, sr);
    if (firstRc) *firstRc = rc;
    while (rc == 0) {
        // emplace refuses a key that is already present, so a false second means two entries came
        // back under one Windows name, which would make that name ambiguous.
        EXPECT_TRUE(out.emplace(sr.Name, Found{sr.Attr, sr.Size, sr.HostPath, sr.Time, sr.FindData}).second)
            << "listed twice: " << sr.Name;
        rc = FindNext(sr);
    }
    // The loop stops at the first nonzero code, whether from FindFirst or FindNext. ENOENT covers
    // both an empty result and a normal end; another code, such as EACCES, fails here even if some
    // entries were collected.
    EXPECT_EQ(rc, ENOENT) << mask;
    FindClose(sr);
    return out;
}

std::set<std::string> namesOf(const std::map<std::string, Found>& m) {
    std::set<std::string> s;
    for (const auto& [k, v] : m) s.insert(k);
    return s;
}

// Makes entering one host folder fail for as long as the object lives. Unlike removing permission
// bits, this also works when the tests run as root. The destructor sets the hook to null instead
// of restoring an earlier one, so two of these must not overlap.
class EnterRefusal {
public:
    explicit EnterRefusal(std::string hostFolder) {
        // The lambda owns the path, so the hook stays valid after the constructor's argument is
        // gone. The comparison is exact: neither the parent nor a folder below the named one is
        // refused.
        plat::setEnterFailureHook([f = std::move(hostFolder)](std::string_view p) { return p == f; });
    }
    ~EnterRefusal() { plat::setEnterFailureHook(nullptr); }
};

// Takes calendar values as written and shifts them to what struct tm wants: 2021-06 becomes
// tm_year 121 and tm_mon 5. timegm reads the fields as UTC, so the result does not depend on TZ.
std::time_t utc(int y, int mo, int d, int h, int mi, int s) {
    struct tm t {};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return timegm(&t);
}

// Builds the expected value by hand: year since 1980 from bit 25, month from bit 21, day from 16,
// hour from 11, minute from 5, and seconds halved in the low five bits. 1980-01-01 00:00:00 gives
// 0x200000 | 0x10000 = 0x210000; 31 seconds is stored as 15, so the odd second is lost. The year
// is shifted as unsigned because 127 << 25 does not fit a signed 32-bit int.
std::int32_t dosPacked(int y, int mo, int d, int h, int mi, int s) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) |
                                     (mi << 5) | (s / 2));
}

const std::string kBackslashWin = "back\xEF\x81\x9Cslash";  // "\" shown as U+F05C
const std::string kStarWin = "star\xEF\x80\xAA";            // "*" shown as U+F02A
const std::string kBadUtf8 = "bad\xFF\xFEname";
// Too large for 32 bits: a size cut to its low 32 bits would read as 1 GiB.
constexpr std::int64_t k5GiB = 5LL << 30;

// Drive C: is a fixture tree; the entries live in C:\T so that "." and ".."
// are listed (a drive's root has none).
class FindFileTree : public ::testing::Test {
protected:
    // Declaration order matters: drives is initialised from tree.root(), so tree must come first.
    // Destruction runs the other way, so the drive mapping goes before the folder it points to.
    TempTree tree;
    TempTree outside;
    ScopedDrives drives{{{'C', tree.root()}}};

    std::string T(const std::string& rel) const { return tree.path("T/" + rel); }

    void SetUp() override {
        tree.write("T/plain.txt", "abc");
        tree.write("T/sub/inner.txt", "x");
        tree.write("T/.hidden", "h");
        tree.mkdir("T/.hiddendir");
        tree.write("T/ro.txt", "r");
        ASSERT_EQ(chmod(T("ro.txt").c_str(), 0444), 0);
        // The two links point at each other, so following either one fails with ELOOP. They must
        // still be listed, which works only if entries are examined without following links.
        // symlink does not need its target to exist, so loopA can be made first.
        ASSERT_EQ(symlink("loopB", T("loopA").c_str()), 0);
        ASSERT_EQ(symlink("loopA", T("loopB").c_str()), 0);
        outside.write("deep/file.txt", "outside");
        ASSERT_EQ(symlink(outside.root().c_str(), T("outside").c_str()), 0);
        // Opening a fifo for reading blocks until a writer appears, so a search that opened its
        // entries could hang here.
        ASSERT_EQ(mkfifo(T("fifo").c_str(), 0600), 0);
        tree.write("T/back\\slash", "1");
        tree.write("T/star*", "22");
        tree.write("T/blank ", "333");
        tree.write("T/" + kBadUtf8, "4444");
        const int fd = open(T("big.bin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Extends the empty file to 5 GiB without writing data; on file systems with sparse files
        // it takes almost no space.
        ASSERT_EQ(ftruncate(fd, k5GiB), 0);
        close(fd);
        // An ordinary folder as created; it becomes impossible to enter only in the test that sets
        // up an EnterRefusal for it.
        tree.write("T/locked/x.txt", "x");
    }
};

TEST_F(FindFileTree, ListsEveryKindWithItsAttributes) {
    struct Row {
        std::string winName, hostName;
        int attr;
        std::int64_t size;
    };
    const Row rows[] = {
        {".", ".", faDirectory, 0},
        {"..", "..", faDirectory, 0},
        {"plain.txt", "plain.txt", faArchive, 3},
        {"sub", "sub", faDirectory, 0},
        {".hidden", ".hidden", faHidden | faArchive, 1},
        {".hiddendir", ".hiddendir", faHidden | faDirectory, 0},
        {"ro.txt", "ro.txt", faReadOnly | faArchive, 1},
        {"loopA", "loopA", faSysFile, 0},
        {"loopB", "loopB", faSysFile, 0},
        {"outside", "outside", faSysFile, 0},  // a link to a folder is never a folder
        {"fifo", "fifo", faSysFile, 0},
        {kBackslashWin, "back\\slash", faArchive, 1},
        {kStarWin, "star*", faArchive, 2},
        {"blank ", "blank ", faArchive, 3},
        {kBadUtf8, kBadUtf8, faArchive, 4},
        {"big.bin", "big.bin", faArchive, k5GiB},
        {"locked", "locked", faDirectory, 0},
    };
    const auto found = listAll("C:\\T\\*.*", faAnyFile);
    // The names in rows are distinct, so equal counts together with finding each row below prove
    // that the listing holds exactly these entries and no extra ones.
    EXPECT_EQ(found.size(), std::size(rows));
    for (const Row& r : rows) {
        auto it = found.find(r.winName);
        ASSERT_NE(it, found.end()) << r.hostName;
        EXPECT_EQ(it->second.attr, r.attr) << r.hostName;
        EXPECT_EQ(it->second.size, r.size) << r.hostName;
        if (r.hostName != "." && r.hostName != "..") {
            EXPECT_EQ(it->second.host, T(r.hostName));
        }
    }
}

// Goes from host file to Windows name and back. The Windows name is looked up in the listing by
// host path rather than spelled out, so the test follows whatever name the search really gives.
TEST_F(FindFileTree, OddNamesMapBackToTheSameHostFile) {
    const auto found = listAll("C:\\T\\*", faAnyFile);
    for (const std::string& hostName : {std::string("back\\slash"), std::string("star*"), std::string("blank "), kBadUtf8}) {
        const std::string host = T(hostName);
        std::string winName;
        for (const auto& [name, f] : found)
            if (f.host == host) winName = name;
        ASSERT_FALSE(winName.empty()) << hostName;
        const auto back = plat::toHost("C:\\T\\" + winName, plat::Lookup::Exact);
        ASSERT_TRUE(back.has_value()) << hostName;
        struct stat a, b;
        ASSERT_EQ(lstat(host.c_str(), &a), 0);
        // The two paths are compared by inode and device, not as text. lstat keeps a link from
        // being taken for its target.
        ASSERT_EQ(lstat(back->c_str(), &b), 0) << *back;
        EXPECT_EQ(a.st_ino, b.st_ino) << hostName;
        EXPECT_EQ(a.st_dev, b.st_dev) << hostName;
        // The Windows name also finds it as an exact mask.
        TSearchRec sr;
        ASSERT_EQ(FindFirst("C:\\T\\" + winName, faAnyFile, sr), 0) << hostName;
        EXPECT_EQ(sr.HostPath, host);
        FindClose(sr);
    }
}

// Hidden, system and directory bits must be asked for, and an entry with two of them needs both:
// .hiddendir appears for faHidden | faDirectory but for neither alone. Read-only and archive bits
// do not restrict anything, so ro.txt is returned even for 0.
TEST_F(FindFileTree, AttributeFilterOfTheRunTimeLibrary) {
    const std::set<std::string> plainFiles = {"plain.txt", "ro.txt", kBackslashWin, kStarWin, "blank ", kBadUtf8, "big.bin"};
    struct Row {
        int attr;
        std::set<std::string> extra;  // besides the plain files, which every filter returns
    };
    const Row rows[] = {
        {0, {}},
        {faReadOnly | faVolumeID | faArchive, {}},
        {faHidden, {".hidden"}},
        {faSysFile, {"loopA", "loopB", "outside", "fifo"}},
        {faDirectory, {".", "..", "sub", "locked"}},
        {faReadOnly | faHidden | faSysFile | faVolumeID | faArchive, {".hidden", "loopA", "loopB", "outside", "fifo"}},
        {faHidden | faDirectory, {".", "..", "sub", "locked", ".hidden", ".hiddendir"}},
        {faAnyFile, {".", "..", "sub", "locked", ".hidden", ".hiddendir", "loopA", "loopB", "outside", "fifo"}},
    };
    for (const Row& r : rows) {
        std::set<std::string> want = plainFiles;
        want.insert(r.extra.begin(), r.extra.end());
        EXPECT_EQ(namesOf(listAll("C:\\T\\*.*", r.attr)), want) << "attr " << r.attr;
    }
}

TEST_F(FindFileTree, FolderThatCannotBeEnteredFailsAndSiblingsStayListed) {
    EnterRefusal refuse(T("locked"));
    TSearchRec sr;
    // The refusal must surface as EACCES rather than look like an empty folder, which would give
    // ENOENT.
    EXPECT_EQ(FindFirst("C:\\T\\locked\\*.*", faAnyFile, sr), EACCES);
    FindClose(sr);
    // Listing T does not require entering locked, so the refused folder still shows up as an entry
    // of its parent.
    const auto found = listAll("C:\\T\\*.*", faDirectory);
    EXPECT_TRUE(found.count("locked"));
    EXPECT_TRUE(found.count("sub"));
    EXPECT_TRUE(found.count("plain.txt"));
    EXPECT_EQ(listAll("C:\\T\\sub\\*.*", 0).count("inner.txt"), 1u);
}

TEST_F(FindFileTree, ErrorsAndTheEndOfAListing) {
    struct Row {
        std::string mask;
        int rc;
    };
    // A missing folder and an undefined drive both give ENOENT, while a regular file used as a
    // folder gives ENOTDIR. A mask ending in a backslash names no entry and finds nothing.
    const Row rows[] = {
        {"C:\\T\\nothing*", ENOENT},      {"C:\\T\\missing\\*.*", ENOENT}, {"C:\\T\\plain.txt\\*", ENOTDIR},
        {"Q:\\*.*", ENOENT},              {"C:\\T\\", ENOENT},             {"C:\\T\\sub", ENOENT},  // a folder, not asked for
    };
    for (const Row& r : rows) {
        TSearchRec sr;
        EXPECT_EQ(FindFirst(r.mask, 0, sr), r.rc) << r.mask;
        FindClose(sr);
    }
    TSearchRec sr;
    ASSERT_EQ(FindFirst("C:\\T\\sub\\*", 0, sr), 0);
    EXPECT_EQ(sr.Name, "inner.txt");
    EXPECT_EQ(FindNext(sr), ENOENT);
    // The end is sticky: asking again repeats ENOENT instead of restarting. After FindClose only a
    // nonzero result is promised, not a particular code.
    EXPECT_EQ(FindNext(sr), ENOENT);
    FindClose(sr);
    EXPECT_NE(FindNext(sr), 0);
}

TEST_F(FindFileTree, ExactNamesAndCase) {
    struct Row {
        std::string mask;
        int attr;
        std::string name;  // "" when nothing is found
        int wantAttr;
    };
    const Row rows[] = {
        {"C:\\T\\plain.txt", 0, "plain.txt", faArchive},
        {"C:\\T\\PLAIN.TXT", 0, "plain.txt", faArchive},  // mask letters ignore case
        {"c:\\t\\Plain.Txt", 0, "plain.txt", faArchive},  // and so does the folder part
        {"C:\\T\\sub", faDirectory, "sub", faDirectory},
        {"C:\\T\\fifo", faSysFile, "fifo", faSysFile},
        {"C:\\T\\fifo", 0, "", 0},
        {"C:\\T\\.hidden", 0, "", 0},
        {"C:\\T\\.", faDirectory, ".", faDirectory},
    };
    for (const Row& r : rows) {
        TSearchRec sr;
        const int rc = FindFirst(r.mask, r.attr, sr);
        // The attribute filter applies to exact names too: fifo is found with faSysFile but gives
        // ENOENT with 0. Where a row is found, sr.Name must be the spelling on disk, not that of
        // the mask.
        if (r.name.empty()) {
            EXPECT_EQ(rc, ENOENT) << r.mask;
        } else {
            ASSERT_EQ(rc, 0) << r.mask;
            EXPECT_EQ(sr.Name, r.name) << r.mask;
            EXPECT_EQ(sr.Attr, r.wantAttr) << r.mask;
        }
        FindClose(sr);
    }
}

TEST_F(FindFileTree, DriveRootListsNoDotEntries) {
    const auto found = listAll("C:\\*.*", faAnyFile);
    EXPECT_EQ(namesOf(found), (std::set<std::string>{"T"}));
}

TEST_F(FindFileTree, SearchRecordTimes) {
    const std::time_t mtime = utc(2021, 6, 15, 13, 45, 31);
    const std::time_t atime = utc(2020, 1, 2, 3, 4, 5);
    // utimensat takes the access time first and the modification time second. The half second on
    // the access time checks that fractions survive in the record's file times.
    const struct timespec times[2] = {{atime, 500'000'000}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, T("plain.txt").c_str(), times, 0), 0);
    const std::time_t now = std::time(nullptr);
    TSearchRec sr;
    ASSERT_EQ(FindFirst("C:\\T\\plain.txt", 0, sr), 0);
    // The expected fields are UTC while the packed time follows the local zone, so this holds when
    // the tests run with a local zone of UTC.
    EXPECT_EQ(sr.Time, dosPacked(2021, 6, 15, 13, 45, 31));
    EXPECT_EQ(sr.FindData.ftLastWriteTime, plat::unixToFileTime(mtime, 0));
    EXPECT_EQ(sr.FindData.ftLastAccessTime, plat::unixToFileTime(atime, 500'000'000));
    // The birth time where the file system keeps one, else 0.
    if (sr.FindData.ftCreationTime != 0) {
        // File times count 100 ns ticks, so the tolerance of 3600 * 1e7 is one hour either way.
        EXPECT_NEAR(static_cast<double>(sr.FindData.ftCreationTime), static_cast<double>(plat::unixToFileTime(now, 0)),
                    3600.0 * 1e7);
    }
    FindClose(sr);
}

// "/" is a drive of its own here; the pseudo file systems mounted below it
// (proc, sys, dev) lie on other devices and are not listed.
TEST(FindFile, FoldersOfAnotherDeviceAreNotListed) {
    ScopedDrives drives({{'C', "/"}});
    struct stat rootSt;
    ASSERT_EQ(stat("/", &rootSt), 0);
    const auto found = listAll("C:\\*", faDirectory | faHidden);
    EXPECT_FALSE(found.count(".")) << "a drive root has no dot entries";
    int checked = 0;
    for (const char* name : {"proc", "sys", "dev", "etc", "usr", "tmp"}) {
        struct stat st;
        // Names that are absent or are links, as /tmp may be on some systems, are passed over;
        // lstat reports the link itself, which is not a directory.
        if (lstat((std::string("/") + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        ++checked;
        // Compares with the device actually found instead of a fixed list, so a separately mounted
        // /usr or /tmp is expected to be missing as well.
        EXPECT_EQ(found.count(name) == 1, st.st_dev == rootSt.st_dev) << name;
    }
    if (checked == 0) GTEST_SKIP() << "no top-level folders to compare";
}

// A file mounted over a file (as containers do for /etc/hosts) is no file of
// the drive: the search leaves it out, by mask and by its exact name, as the
// walk does; the file mounted, where it lies, is an ordinary file.
TEST(FindFile, AFileMountPointIsNotListed) {
    TempTree t;
    t.write("T/plain.txt", "abc");
    t.write("T/hosts", "beneath");
    t.write("source.txt", "mounted");
    std::string skip;
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            // The mount must be in place before the search starts. A failure is returned as text
            // and ends up in problem.
            if (std::string e = BindMount(t.path("source.txt"), t.path("T/hosts")); !e.empty()) return e;
            plat::setDrives({{'C', t.root()}});
            // Every name a mask lists, joined by "|" in name order.
            auto names = [](const std::string& mask) {
                std::set<std::string> found;
                TSearchRec sr;
                // Names go into a set first because the order of a search is not fixed; sorted,
                // "." and ".." come before plain.txt, as the expected strings assume.
                for (int rc = FindFirst(mask, faAnyFile, sr); rc == 0; rc = FindNext(sr)) found.insert(sr.Name);
                FindClose(sr);
                std::string out;
                for (const std::string& n : found) out += n + "|";
                return out;
            };
            std::string out;
            const std::vector<std::pair<std::string, std::string>> cases = {
                {"C:\\T\\*.*", ".|..|plain.txt|"},
                {"C:\\T\\hosts", ""},
                {"C:\\T\\HOSTS", ""},
                {"C:\\*.txt", "source.txt|"},
            };
            for (const auto& [mask, expected] : cases)
                if (const std::string got = names(mask); got != expected) out += mask + " lists " + got + "\n";
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

TEST(FindFile, MatchesMaskFollowsWindowsRules) {
    struct Row {
        const char* name;
        const char* mask;
        bool match;
    };
    const Row rows[] = {
        {"README", "*.*", true},
        {"README", "*", true},
        {"README", "*.", true},
        {"a.b", "*.", false},
        {".", "*.*", true},
        {"..", "*", true},
        {"A.TXT", "*.txt", true},
        {"a.txt", "*.TXT", true},
        {".txt", "*.txt", true},
        {"a.b.txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"a.txt ", "*.txt", false},
        {"x.tar.gz", "*.tar", false},
        {"a.b.c", "*.*.c", true},
        {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},
        {"a", "a?", true},   // "?" takes nothing at the end of the name
        {"ab", "a?", true},
        {"abc", "a?", false},
        {"a.txt", "a??.txt", true},  // nor before a dot
        {"abc.txt", "a??.txt", true},
        {"abcd.txt", "a??.txt", false},
        {"axb", "a?b", true},
        {"a.b", "a?b", false},  // "?" never takes the dot
        {"a.txt", "*.t?t", true},
        {"a.tt", "*.t?t", false},
        {"readme", "readme.", true},
        {"hello", "h*o", true},
        {"hello", "h*x", false},
        {"abc", "*b", false},
        {"ABC", "abc", true},
        {"abd", "abc", false},
        {"caf\xC3\xA9", "CAF\xC3\x89", false},  // only a-z ignore case
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
        {"Makefile", "*.mk", false},
        {"archive.zip", "*a*", true},
    };
    for (const Row& r : rows) EXPECT_EQ(MatchesMask(r.name, r.mask), r.match) << r.name << " ~ " << r.mask;
}

TEST(FindFile, DosDateTimePacking) {
    struct Row {
        std::int64_t fileTime;
        std::int32_t packed;
    };
    // Seven bits of year reach from 1980 to 1980 + 127 = 2107; times outside that range give 0
    // instead of wrapping. The 999'999'999 ns row shows that fractions are cut, not rounded up to
    // the next second. The rows expect UTC fields, so they too need a local zone of UTC.
    const Row rows[] = {
        {0, 0},
        {plat::unixToFileTime(utc(1979, 12, 31, 23, 59, 59), 0), 0},
        {plat::unixToFileTime(utc(1980, 1, 1, 0, 0, 0), 0), 0x00210000},
        {plat::unixToFileTime(utc(2021, 6, 15, 13, 45, 31), 999'999'999), dosPacked(2021, 6, 15, 13, 45, 31)},
        {plat::unixToFileTime(utc(2107, 12, 31, 23, 59, 59), 0), dosPacked(2107, 12, 31, 23, 59, 59)},
        {plat::unixToFileTime(utc(2108, 1, 1, 0, 0, 0), 0), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(plat::fileTimeToDosDateTime(r.fileTime), r.packed) << r.fileTime;
    // Packed values turn negative from 2044 on, since 64 << 25 reaches bit 31, so comparing them
    // as signed numbers does not give date order.
    EXPECT_LT(dosPacked(2107, 12, 31, 23, 59, 59), 0);  // the top year bit is the sign bit

    constexpr std::int64_t k1970 = 116444736000000000;
    EXPECT_EQ(plat::unixToFileTime(0, 0), k1970);
    // 999 ns is nine whole 100 ns ticks; the remaining 99 ns are dropped.
    EXPECT_EQ(plat::unixToFileTime(1, 999), k1970 + 10'000'000 + 9);
    EXPECT_EQ(plat::unixToFileTime(-1, 0), k1970 - 10'000'000);
}

TEST(FindFile, DosDateTimeIsLocalTime) {
    const char* old = std::getenv("TZ");
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    // Afterwards old serves only to tell a TZ that was set from one that was not.
    const std::string saved = old ? old : "";
    // EST5 is five hours behind UTC with no summer time, so 13:45:31 in June becomes 8:45:31.
    setenv("TZ", "EST5", 1);
    tzset();
    const std::int32_t got = plat::fileTimeToDosDateTime(plat::unixToFileTime(utc(2021, 6, 15, 13, 45, 31), 0));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // Checked only after TZ is restored, so the zone is back in place whatever the outcome.
    EXPECT_EQ(got, dosPacked(2021, 6, 15, 8, 45, 31));
}

}  // namespace
