/*
 * Checks how host file names and paths translate to Windows ones and back, and how the file
 * routines behave on top of that. Name mapping is tested on bare strings; most path tests first
 * build a temporary tree and map drive letters onto its folders. The drive table, the current
 * folder and the environment belong to the whole process, so drives are mapped before the current
 * folder is set, and variables are put back or unset after use.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/fixture.h"
#include "platform/winpath.h"

using plat::Lookup;

namespace {
const std::string kStar = "\xEF\x80\xAA";       // U+F02A, "*"
const std::string kBackslash = "\xEF\x81\x9C";  // U+F05C, "\"
const std::string kEscape = "\xEF\x80\x80";     // U+F000
}  // namespace

TEST(WinPath, NameMappingRoundTrips) {
    struct Case { std::string host, win; };
    // The literal "bad\xFF" "bytes" is split because a hex escape takes every hex digit after it,
    // and "b" is one.
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"a*b", "a" + kStar + "b"},
        {"back\\slash", "back" + kBackslash + "slash"},
        {"trailing blank ", "trailing blank "},
        {"bad\xFF" "bytes", "bad\xFF" "bytes"},
        {"all:*?\"<>|", "all\xEF\x80\xBA" + kStar + "\xEF\x80\xBF\xEF\x80\xA2\xEF\x80\xBC\xEF\x80\xBE\xEF\x81\xBC"},
        // A host name's own stand-in characters are escaped, so none shares
        // its Windows name with a name holding the forbidden byte.
        {"a" + kStar + "b", "a" + kEscape + kStar + "b"},
        {"a" + kEscape + "b", "a" + kEscape + kEscape + "b"},
        {kEscape + kStar, kEscape + kEscape + kEscape + kStar},
        {"*" + kStar, kStar + kEscape + kStar},
        {"x" + kBackslash + "\\", "x" + kEscape + kBackslash + kBackslash},
        // Private-use characters that stand for nothing stay as they are.
        {"\xEF\x80\x81\xEF\x80\xA1", "\xEF\x80\x81\xEF\x80\xA1"},
        // A cut sequence is bytes like any others.
        {"cut\xEF\x80", "cut\xEF\x80"},
        {"cut\xEF\x80*", "cut\xEF\x80" + kStar},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::hostNameToWin(c.host), c.win) << c.host;
        EXPECT_EQ(plat::winNameToHost(c.win), c.host) << c.host;
    }
}

// Windows names no host name maps to: read as they stand.
TEST(WinPath, LoneEscapeInWindowsNameStaysAsItIs) {
    struct Case { std::string win, host; };
    const Case cases[] = {
        {"a" + kEscape + "b", "a" + kEscape + "b"},
        {"end" + kEscape, "end" + kEscape},
        {kEscape + "\xEF\x80\x81", kEscape + "\xEF\x80\x81"},
        {kEscape + "\xEF\x80", kEscape + "\xEF\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::winNameToHost(c.win), c.host) << c.win;
}

// Deleting or opening one of these by its Windows name must never reach the other.
TEST(WinPath, NameHoldingStandInReachesItsOwnFile) {
    TempTree t;
    t.write("c/dir/a*b", "star");
    // Both files exist, so a wrong mapping would land on a real neighbour.
    t.write("c/dir/a" + kStar + "b", "private");
    ScopedDrives d({{'C', t.path("c")}});
    const auto starWin = plat::toWindows(t.path("c/dir/a*b"));
    const auto privateWin = plat::toWindows(t.path("c/dir/a" + kStar + "b"));
    ASSERT_TRUE(starWin && privateWin);
    EXPECT_NE(*starWin, *privateWin);
    // Comparing the optional itself makes an empty result fail the check without being
    // dereferenced.
    EXPECT_EQ(plat::toHost(*starWin, Lookup::Exact), t.path("c/dir/a*b"));
    EXPECT_EQ(plat::toHost(*privateWin, Lookup::Exact), t.path("c/dir/a" + kStar + "b"));
    EXPECT_EQ(plat::toHost(*privateWin, Lookup::CaseFallback), t.path("c/dir/a" + kStar + "b"));
}

TEST(WinPath, NormalizeResolvesDotsAndStaysOnItsDrive) {
    TempTree t;
    ScopedDrives d({{'C', t.root()}, {'D', t.root()}});
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    t.mkdir("work/new");
    // The relative cases below start from this folder, so it has to exist and be entered first.
    ASSERT_TRUE(SetCurrentDir("C:\\work"));
    struct Case { std::string in, out; };
    // "..\..\.." climbs from C:\work and stops at C:\. "D:rel" starts at the root of D: because
    // the current folder is on C:. Empty input and a server share give an empty string.
    const Case cases[] = {
        {"C:\\A\\..\\B\\.\\c", "C:\\B\\c"},
        {"c:/x/y", "C:\\x\\y"},
        {"C:\\..\\..\\etc", "C:\\etc"},
        {"C:\\a\\\\b\\", "C:\\a\\b"},
        {"new", "C:\\work\\new"},
        {"..\\..\\..", "C:\\"},
        {"\\top", "C:\\top"},
        {"D:rel", "D:\\rel"},
        {"C:rel", "C:\\work\\rel"},
        {"", ""},
        {"\\\\server\\share", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::normalizeWinPath(c.in), c.out) << c.in;
}

TEST(WinPath, HostAndWindowsPathsMapBothWays) {
    TempTree t;
    t.mkdir("c/Docs");
    t.mkdir("d");
    ScopedDrives d({{'C', t.path("c")}, {'D', t.path("d")}});
    // x.txt is never created: translating a path does not need the file to exist.
    EXPECT_EQ(*plat::toHost("C:\\Docs\\x.txt", Lookup::Exact), t.path("c/Docs/x.txt"));
    EXPECT_EQ(*plat::toHost("D:\\"), t.path("d"));
    EXPECT_FALSE(plat::toHost("Q:\\x").has_value());
    EXPECT_EQ(*plat::toWindows(t.path("c/Docs/x.txt")), "C:\\Docs\\x.txt");
    EXPECT_EQ(*plat::toWindows(t.path("c/a*b")), "C:\\a" + kStar + "b");
    EXPECT_EQ(*plat::toHost("C:\\a" + kStar + "b"), t.path("c/a*b"));
    // This folder lies in the tree but under neither drive's root, so it has no Windows path.
    EXPECT_FALSE(plat::toWindows(t.path("elsewhere")).has_value());
    // ".." never climbs out of the drive's folder.
    EXPECT_EQ(*plat::toHost("C:\\..\\..\\d\\f"), t.path("c/d/f"));
}

// The system ends a host path at its first NUL byte: "..\0" would be ".." there.
TEST(WinPath, PathHoldingNulNamesNoHostFile) {
    TempTree t;
    t.mkdir("c/work");
    ScopedDrives d({{'C', t.path("c")}});
    ASSERT_TRUE(SetCurrentDir("C:\\work"));
    using namespace std::string_literals;
    // The s suffix keeps the bytes from the NUL onwards; a plain literal would be cut there when
    // turned into a string.
    const std::string cases[] = {"C:\\..\0\\etc"s, "..\0"s, "C:\\work\\..\0"s, "C:\\a\0b"s, "\0"s};
    for (const auto& w : cases) {
        EXPECT_FALSE(plat::toHost(w, Lookup::Exact).has_value()) << w.size();
        EXPECT_FALSE(plat::toHost(w, Lookup::CaseFallback).has_value()) << w.size();
    }
    // Read as "..", this would have moved to C:\, so the folder is checked again afterwards.
    EXPECT_FALSE(SetCurrentDir("..\0"s));
    EXPECT_EQ(GetCurrentDir(), "C:\\work");
}

TEST(WinPath, MountedFolderIsItsDrivesRoot) {
    TempTree t;
    t.mkdir("home/user");
    // D:'s root lies inside C:'s, so paths under home fit both drives and the deeper root must
    // win. "homework" merely begins with the same letters, so a match has to end at a whole path
    // component.
    ScopedDrives d({{'C', t.root()}, {'D', t.path("home")}});
    EXPECT_EQ(*plat::toWindows(t.path("home")), "D:\\");
    EXPECT_EQ(*plat::toWindows(t.path("home/user")), "D:\\user");
    EXPECT_EQ(*plat::toWindows(t.path("homework")), "C:\\homework");
}

TEST(WinPath, CaseFallbackOnlyForReading) {
    TempTree t;
    t.write("Src/Unit1.PAS", "x");
    ScopedDrives d({{'C', t.root()}});
    EXPECT_EQ(*plat::toHost("C:\\src\\unit1.pas"), t.path("Src/Unit1.PAS"));
    // An exact lookup keeps the spelling given, even though only Src/Unit1.PAS exists.
    EXPECT_EQ(*plat::toHost("C:\\src\\unit1.pas", Lookup::Exact), t.path("src/unit1.pas"));
    // The part that exists takes its real case, "Src"; the rest is kept as typed.
    EXPECT_EQ(*plat::toHost("C:\\src\\missing\\deeper"), t.path("Src/missing/deeper"));
    EXPECT_TRUE(FileExists("C:\\SRC\\UNIT1.PAS"));
    EXPECT_TRUE(DirectoryExists("C:\\src"));
    EXPECT_FALSE(FileExists("C:\\src"));
}

TEST(WinPath, DriveTableFromEnvironment) {
    TempTree t;
    t.mkdir("one");
    t.mkdir("two");
    // Two of the five entries survive, with "c" raised to "C". The others lack a "=", have a digit
    // for a letter, or name a relative folder.
    const std::string spec = "c:=" + t.path("one") + ";D:=" + t.path("two") + ";bad;1:=/x;E:=relative";
    setenv("DOS_DRIVES", spec.c_str(), 1);
    // A changed variable takes effect on the table through this call, hence the second one after
    // unsetenv, which brings back C: at "/".
    plat::reloadDrives();
    const auto& dr = plat::drives();
    ASSERT_EQ(dr.size(), 2u);
    EXPECT_EQ(dr[0].letter, 'C');
    EXPECT_EQ(dr[0].hostRoot, t.path("one"));
    EXPECT_EQ(dr[1].letter, 'D');
    unsetenv("DOS_DRIVES");
    plat::reloadDrives();
    ASSERT_FALSE(plat::drives().empty());
    EXPECT_EQ(plat::drives()[0].letter, 'C');
    EXPECT_EQ(plat::drives()[0].hostRoot, "/");
}

TEST(WinPath, CurrentFolderWindowsFolderAndPath) {
    TempTree t;
    t.mkdir("bin");
    t.mkdir("cfg");
    t.mkdir("locked");
    ScopedDrives d({{'C', t.root()}});
    ASSERT_TRUE(SetCurrentDir("C:\\bin"));
    EXPECT_EQ(GetCurrentDir(), "C:\\bin");
    // The hook is given the host path and forces a refusal that permission bits would not ensure
    // when running as root. It refers to t, so it must be cleared before t goes away.
    plat::setEnterFailureHook([&](std::string_view p) { return p == t.path("locked"); });
    EXPECT_FALSE(SetCurrentDir("C:\\locked"));
    EXPECT_EQ(errno, EACCES);
    plat::setEnterFailureHook(nullptr);
    EXPECT_EQ(GetCurrentDir(), "C:\\bin");

    const char* oldPath = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (t.path("bin") + ":/outside/of/drives:relative:" + t.root()).c_str(), 1);
    // Folders outside the drives and relative entries are dropped; the rest keep their order,
    // joined by ";".
    EXPECT_EQ(plat::pathVariableWin(), "C:\\bin;C:\\");
    setenv("PATH", saved.c_str(), 1);

    setenv("XDG_CONFIG_HOME", t.path("cfg").c_str(), 1);
    EXPECT_EQ(plat::windowsFolder(), "C:\\cfg");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(WinPath, ExtractParts) {
    struct Case { std::string path, dir, name, ext; };
    // Folder and name joined give back the input in every row, so the folder part keeps its last
    // "\" or ":". The extension starts at the last dot of the name alone: ".gz" for name.tar.gz,
    // nothing for dir.d\noext.
    const Case cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir\\", "file.txt", ".txt"},
        {"C:file", "C:", "file", ""},
        {"C:\\dir.d\\noext", "C:\\dir.d\\", "noext", ""},
        {"name.tar.gz", "", "name.tar.gz", ".gz"},
        {"C:\\", "C:\\", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
}
