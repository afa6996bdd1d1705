/*
 * Runs the recursive file list, the path cleaning and the file helpers, mostly against real files
 * in a temporary folder. TempTree makes the files and ScopedDrives lets C: stand for the tree's
 * root, so a path such as C:\src\a.pas reaches src/a.pas below it. A build walks a folder, tests
 * names against the masks and collects full paths, which CopyToStrings hands on. Whole lists are
 * sorted before comparing, as the order on disk is not fixed. Failures that are hard to bring
 * about come from hooks, which the tests take out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/fixture.h"
#include "multireplace/qzDirList.h"
#include "platform/fileops.h"
#include "platform/winpath.h"

namespace {

// C:\src holds the tree every walk case runs on.
void makeTree(TempTree& t) {
    // Names picked for their edge cases. "t.pas " ends in a blank, so its extension is not .pas,
    // and d.pas.bak counts by its last extension. .hidden.pas and the folder .hid start with a dot
    // and stand in no expected list. The blanks in "My Src" and "x " belong to the names.
    for (const char* f : {"src/a.pas", "src/b.PAS", "src/c.txt", "src/noext", "src/Read Me.pas", "src/d.pas.bak",
                          "src/t.pas ", "src/ lead.txt", "src/.hidden.pas", "src/.hid/x.pas", "src/sub/d.pas",
                          "src/sub/e.dfm", "src/sub/deeper/g.pas", "src/My Src/f.pas", "src/My Src/h.txt",
                          "src/x /y.pas", "src/ro.pas"})
        t.write(f, "text\n");
    // A read-only file must still be listed, so ro.pas stands among the expected names.
    chmod(t.path("src/ro.pas").c_str(), 0444);
    // A link loop and a link to a file: neither is followed or listed.
    if (symlink(".", t.path("src/loop").c_str()) != 0) ADD_FAILURE() << "symlink";
    if (symlink("a.pas", t.path("src/link.pas").c_str()) != 0) ADD_FAILURE() << "symlink";
    // A FIFO: listing or opening it would block the walk.
    if (mkfifo(t.path("src/fifo.pas").c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo";
}

std::vector<std::string> prefixed(const std::vector<std::string>& rel) {
    std::vector<std::string> out;
    for (const auto& r : rel) out.push_back("C:\\src\\" + r);
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Every listed .pas file, its extension in any case.
const std::vector<std::string> kPasFiles = {"a.pas",     "b.PAS",  "Read Me.pas",      "ro.pas",       "sub\\d.pas",
                                            "sub\\deeper\\g.pas", "My Src\\f.pas", "x \\y.pas"};

}  // namespace

TEST(RecursiveFileList, MaskTextsOnOneTree) {
    TempTree t;
    makeTree(t);
    ScopedDrives drives({{'C', t.root()}});

    struct Case {
        const char* dir;
        const char* masks;
        std::vector<std::string> expect;  // below C:\src
    };
    // Eight .pas files and three .txt files make 11. With "*.pas;X*.pas;;*.txt" each .pas file
    // meets two masks, so a file listed twice would show in the count.
    std::vector<std::string> pasAndTxt = kPasFiles;
    pasAndTxt.insert(pasAndTxt.end(), {"c.txt", " lead.txt", "My Src\\h.txt"});
    // Blanks around the folder text, a backslash at its end and doubled backslashes change
    // nothing: those cases give the same eight files. A blank inside a name does count, so My Src
    // has two files and MySrc none.
    const Case cases[] = {
        {"C:\\src", "*.*",
         {"a.pas", "b.PAS", "c.txt", "noext", "Read Me.pas", "d.pas.bak", "t.pas ", " lead.txt", "ro.pas",
          "sub\\d.pas", "sub\\e.dfm", "sub\\deeper\\g.pas", "My Src\\f.pas", "My Src\\h.txt", "x \\y.pas"}},
        // "*.*" among other masks is the extension ".*": only the .pas files.
        {"C:\\src", "*.pas;*.*", kPasFiles},
        // Extensions compare without the case of a to z: the upper-case
        // default masks find the lower-case files.
        {"C:\\src", "*.pas", kPasFiles},
        {"C:\\src", "*.PAS", kPasFiles},
        {"C:\\src", "*.bak", {"d.pas.bak"}},
        // No "." in the mask: names without an extension.
        {"C:\\src", "*", {"noext"}},
        {"C:\\src", "", {}},
        {"C:\\src", ";", {}},
        {"C:\\src", ";;;", {}},
        // Two masks that match the same files, and empty pieces: each file once.
        {"C:\\src", "*.pas;X*.pas;;*.txt", pasAndTxt},
        {"C:\\src\\", "*.pas", kPasFiles},
        {"C:\\\\src\\\\", "*.pas", kPasFiles},
        {" \tC:\\src  ", "*.pas", kPasFiles},
        {"C:\\src\\My Src", "*.*", {"My Src\\f.pas", "My Src\\h.txt"}},
        {"C:\\src\\MySrc", "*.*", {}},
        {"C:\\nosuch", "*.*", {}},
        // A folder typed in another case is listed under its names on disk.
        {"C:\\SRC\\Sub", "*.pas", {"sub\\d.pas", "sub\\deeper\\g.pas"}},
    };
    for (const auto& c : cases) {
        TqzRecursiveDirsFileList list;
        std::string shown;
        // Each call overwrites shown, so after the build it holds the last text sent. That must be
        // the last path in the list with A to Z lowered; for an empty list it is not checked.
        list.SetStatusPanel([&](const std::string& s) { shown = s; });
        list.BuildFileList(c.dir, c.masks);
        std::vector<std::string> got;
        EXPECT_EQ(list.CopyToStrings(got), static_cast<std::int64_t>(c.expect.size())) << c.dir << " | " << c.masks;
        EXPECT_EQ(list.GetCount(), static_cast<std::int64_t>(c.expect.size()));
        EXPECT_EQ(sorted(got), sorted(prefixed(c.expect))) << c.dir << " | " << c.masks;
        if (!got.empty()) {
            std::string lower = got.back();
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch; });
            EXPECT_EQ(shown, lower);
        }
    }
}

// One entry against one mask text, as the walk splits it.
TEST(RecursiveFileList, MatchesMaskComparesTheExtensionOnly) {
    struct Case {
        const char* masks;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.PAS", "u.pas", true},
        {"*.PAS", "U.PAS", true},
        {"*.PAS", "u.Pas", true},
        {"*.PAS", "u.pasx", false},
        {"*.PAS", "u.p", false},
        {"*.PAS", "noext", false},
        {"X*.pas", "u.PAS", true},  // the part before the extension plays no part
        {"*.P?S", "u.pas", false},  // wildcards in the extension are plain characters
        {"*.P?S", "u.p?s", true},
        {"*.\xC4", "u.\xE4", false},  // only a to z change case
        {"*.", "noext", false},     // "." is an extension of its own
        {"*", "noext", true},
        {"*", "u.pas", false},
        {"*.*", "noext", true},     // "*.*" alone: every file
        {"*.*", "u.pas", true},
        {"*.pas;*.*", "noext", false},  // one of several: the extension ".*"
        {"*.pas;*.*", "u.txt", false},
        {"*.pas;*.*", "u.*", true},
        {"*.txt;*.PAS", "u.pas", true},
    };
    for (const Case& c : cases) {
        TqzRecursiveDirsFileList list;
        std::vector<std::string> masks;
        // Cuts the text at each semicolon while any text is left: "*.pas;*.*" gives "*.pas" and
        // "*.*". Without a semicolon find returns npos, substr takes the whole rest, and the
        // emptied m ends the loop.
        for (std::string m = c.masks; !m.empty();) {
            const auto i = m.find(';');
            masks.push_back(m.substr(0, i));
            m = i == std::string::npos ? std::string() : m.substr(i + 1);
        }
        // The last argument is true only where the whole mask text is "*.*". That is why noext
        // matches under "*.*" alone but not under "*.pas;*.*". A match adds folder, backslash and
        // name to the list; a miss adds nothing.
        list.MatchesMask("C:\\src", c.name, masks, std::string(c.masks) == "*.*");
        const std::vector<std::string> expect =
            c.matches ? std::vector<std::string>{std::string("C:\\src\\") + c.name} : std::vector<std::string>{};
        EXPECT_EQ(list.Files(), expect) << c.masks << " | " << c.name;
        EXPECT_EQ(list.GetCount(), static_cast<std::int64_t>(expect.size()));
    }
}

TEST(RecursiveFileList, SubFolderFilesStandWhereTheFolderWasMet) {
    TempTree t;
    makeTree(t);
    ScopedDrives drives({{'C', t.root()}});
    TqzRecursiveDirsFileList list;
    list.BuildFileList("C:\\src", "*.*");
    const auto& files = list.Files();
    for (std::string folder : {"C:\\src\\sub\\", "C:\\src\\sub\\deeper\\", "C:\\src\\My Src\\"}) {
        // The order of the folders is left open; what counts is that the files of one folder form
        // a single unbroken run. first is its start, afterFirst the next path outside it, and no
        // path of the folder may follow. The files of sub\deeper also count as part of the run of
        // sub.
        auto in = [&](const std::string& p) { return p.compare(0, folder.size(), folder) == 0; };
        auto first = std::find_if(files.begin(), files.end(), in);
        auto afterFirst = std::find_if_not(first, files.end(), in);
        EXPECT_EQ(std::find_if(afterFirst, files.end(), in), files.end()) << folder;
    }
}

TEST(RecursiveFileList, FolderThatCannotBeEnteredAddsNothing) {
    TempTree t;
    makeTree(t);
    ScopedDrives drives({{'C', t.root()}});
    const std::string refused = t.path("src/sub");
    // The hook is given the path on disk, not the C: path. It refers to the local variable
    // refused, so it must be taken out before that goes away; this is done straight after the
    // build.
    plat::setEnterFailureHook([&](std::string_view p) { return p == refused; });
    TqzRecursiveDirsFileList list;
    list.BuildFileList("C:\\src", "*.pas");
    plat::setEnterFailureHook(nullptr);
    std::vector<std::string> expect;
    // Refusing sub also shuts off deeper below it: two of the eight .pas files drop out, and the
    // walk must still find the other six.
    for (const auto& f : kPasFiles)
        if (f.rfind("sub\\", 0) != 0) expect.push_back(f);
    EXPECT_EQ(sorted(list.Files()), sorted(prefixed(expect)));
}

TEST(RecursiveFileList, RelativeFolderAndRebuild) {
    TempTree t;
    makeTree(t);
    ScopedDrives drives({{'C', t.root()}});
    // A relative folder is resolved against the current one, so this has to come before the build.
    // The list still holds full paths.
    ASSERT_TRUE(SetCurrentDir("C:\\src"));
    TqzRecursiveDirsFileList list;
    list.BuildFileList("sub", "*.dfm");
    EXPECT_EQ(list.Files(), std::vector<std::string>{"C:\\src\\sub\\e.dfm"});
    // A second build starts afresh: the count is the list's.
    list.BuildFileList("sub", "*.pas");
    EXPECT_EQ(sorted(list.Files()), sorted(prefixed({"sub\\d.pas", "sub\\deeper\\g.pas"})));
    EXPECT_EQ(list.GetCount(), 2);
    // CopyToStrings appends.
    std::vector<std::string> out{"kept"};
    // The return value is the number copied, 2, not the length of the target, which is 3 with the
    // entry it already had.
    EXPECT_EQ(list.CopyToStrings(out), 2);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(out.front(), "kept");
}

TEST(CleanPath, TrimsTheEndsAndMakesBackslashRunsOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\WORK\\NEW", "C:\\WORK\\NEW"},
        {"  C:\\My Src\\\\a b.pas\t", "C:\\My Src\\a b.pas"},  // inner blanks are part of the names
        {"\t \tC:\\x\t y \t", "C:\\x\t y"},
        {"\\\\server\\share\\f", "\\server\\share\\f"},
        {"C:\\\\\\\\x\\\\\\y", "C:\\x\\y"},
        {"C:\\a\\", "C:\\a\\"},
        {"C:\\a\\\\ ", "C:\\a\\"},
        {"", ""},
        {" \t \t", ""},
        {"\\\\\\", "\\"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << "[" << in << "]";
}

TEST(FileHelpers, IsBinaryFileJudgesTheFirstBytes) {
    TempTree t;
    ScopedDrives drives({{'C', t.root()}});
    // With a limit of 512, late.bin has its first control byte at offset 512 and counts as text,
    // while edge.bin has a zero byte at offset 511 and counts as binary. Bytes 9 to 13 pass, as do
    // 0x7f, 0x80, 0xe9 and 0xff; 0, 8, 14, 26 and 31 make a file binary. Contents with a zero byte
    // are built with an explicit length, or the string would end there.
    struct Case {
        const char* name;
        std::string content;
        int expect;
    } cases[] = {
        {"empty.txt", "", 0},
        {"eof.txt", "text\r\nmore\x1a", 1},
        {"late.bin", std::string(512, 'a') + std::string("\0\1\2", 3), 0},
        {"edge.bin", std::string(511, 'a') + std::string("\0", 1), 1},
        {"high.txt", "caf\xe9 \x80\xff\x7f", 0},
        {"ctrl.txt", "a\tb\nc\vd\fe\r\n", 0},
        {"bs.bin", "a\x08", 1},
        {"so.bin", "a\x0e", 1},
        {"us.bin", "a\x1f", 1},
        {"nul.bin", std::string("\0", 1), 1},
    };
    for (const auto& c : cases) {
        t.write(c.name, c.content);
        EXPECT_EQ(IsBinaryFile(std::string("C:\\") + c.name, 512), c.expect) << c.name;
    }
    // -1 means there was no regular file to read, which keeps a missing file apart from an empty
    // one, whose answer is 0.
    EXPECT_EQ(IsBinaryFile("C:\\missing.txt", 512), -1);
    EXPECT_EQ(IsBinaryFile("C:\\EOF.TXT", 512), 1);  // read through the case-blind lookup
    t.mkdir("folder");
    EXPECT_EQ(IsBinaryFile("C:\\folder", 512), -1);
    ASSERT_EQ(mkfifo(t.path("pipe").c_str(), 0644), 0);
    EXPECT_EQ(IsBinaryFile("C:\\pipe", 512), -1);  // never opened: it would block
}

TEST(FileHelpers, FileSizeOfIs64BitAndOpensOnlyRegularFiles) {
    TempTree t;
    ScopedDrives drives({{'C', t.root()}});
    // 5368709120 bytes, more than 32 bits can hold: a size cut to 32 bits would come out as 1 GiB.
    const std::int64_t fiveGiB = 5LL << 30;
    {
        int fd = open(t.path("big.dat").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, fiveGiB), 0);  // sparse: takes no space
        close(fd);
    }
    EXPECT_EQ(FileSizeOf("C:\\big.dat"), fiveGiB);
    t.write("ro.txt", "12345");
    chmod(t.path("ro.txt").c_str(), 0444);
    EXPECT_EQ(FileSizeOf("C:\\ro.txt"), 5);
    // 0 is the answer for a missing file, an empty name, a folder and a pipe alike, so a caller
    // cannot tell these from an empty file by the size.
    EXPECT_EQ(FileSizeOf("C:\\missing.txt"), 0);
    EXPECT_EQ(FileSizeOf(""), 0);
    t.mkdir("folder");
    EXPECT_EQ(FileSizeOf("C:\\folder"), 0);
    ASSERT_EQ(mkfifo(t.path("pipe").c_str(), 0644), 0);
    EXPECT_EQ(FileSizeOf("C:\\pipe"), 0);
}

TEST(FileHelpers, ExistsAndDeleteUseExactNames) {
    TempTree t;
    ScopedDrives drives({{'C', t.root()}});
    t.write("Keep.txt", "k");
    t.write("gone.txt", "g");
    t.mkdir("folder");
    EXPECT_TRUE(SafeFileExists("C:\\Keep.txt"));
    EXPECT_FALSE(SafeFileExists("C:\\missing.txt"));
    EXPECT_FALSE(SafeFileExists("C:\\folder"));
    // Q: is not in the drive map, so the path leads to no file and the answer is plain false.
    EXPECT_FALSE(SafeFileExists("Q:\\nodrive.txt"));

    // IsBinaryFile finds eof.txt as EOF.TXT, but deleting takes the name as written: a case-blind
    // match could remove a file the caller did not name.
    EXPECT_FALSE(SafeDeleteFile("C:\\keep.txt"));  // another case is another file here
    EXPECT_TRUE(t.exists("Keep.txt"));
    EXPECT_TRUE(SafeDeleteFile("C:\\gone.txt"));
    EXPECT_FALSE(t.exists("gone.txt"));
    EXPECT_FALSE(SafeDeleteFile("C:\\gone.txt"));
    EXPECT_FALSE(SafeDeleteFile("C:\\folder"));
    EXPECT_FALSE(SafeDeleteFile("Q:\\nodrive.txt"));

    // A link goes as itself; what it points to stays.
    ASSERT_EQ(symlink("Keep.txt", t.path("link.txt").c_str()), 0);
    EXPECT_TRUE(SafeDeleteFile("C:\\link.txt"));
    EXPECT_FALSE(t.exists("link.txt"));
    EXPECT_EQ(t.read("Keep.txt"), "k");
}

namespace {
// Fails with EINVAL, as Linux does where a file system does not support renaming without
// replacing, and so sends SafeRenameFile to its link fallback.
int unsupportedRename(const char*, const char*) {
    errno = EINVAL;
    return -1;
}
}  // namespace

TEST(FileHelpers, SafeRenameFileNeverReplaces) {
    // Both with the system's rename-without-replace and with the link fallback
    // of file systems that lack it.
    for (bool fallback : {false, true}) {
        TempTree t;
        ScopedDrives drives({{'C', t.root()}});
        // A null hook leaves the system's own rename in use. The hook outlives the pass, so it is
        // cleared at the end for the tests that follow.
        plat::setRenameNoReplaceHook(fallback ? &unsupportedRename : nullptr);
        t.write("x.~pa", "new contents\n");
        t.write("x.pas", "old contents\n");

        // A target name already taken makes the rename fail with both files unchanged. The same
        // call succeeds once x.pas has been removed, so a caller that means to replace a file has
        // to delete it first.
        EXPECT_FALSE(SafeRenameFile("C:\\x.~pa", "C:\\x.pas")) << fallback;
        EXPECT_EQ(t.read("x.~pa"), "new contents\n");
        EXPECT_EQ(t.read("x.pas"), "old contents\n");

        ASSERT_EQ(unlink(t.path("x.pas").c_str()), 0);
        EXPECT_TRUE(SafeRenameFile("C:\\x.~pa", "C:\\x.pas")) << fallback;
        EXPECT_FALSE(t.exists("x.~pa"));
        EXPECT_EQ(t.read("x.pas"), "new contents\n");

        EXPECT_FALSE(SafeRenameFile("C:\\missing", "C:\\other"));
        EXPECT_FALSE(t.exists("other"));
        // A target on an unmapped drive must fail before the source is touched: x.pas keeps its
        // name and contents.
        EXPECT_FALSE(SafeRenameFile("C:\\x.pas", "Q:\\x.pas"));
        EXPECT_EQ(t.read("x.pas"), "new contents\n");
        plat::setRenameNoReplaceHook(nullptr);
    }
}
