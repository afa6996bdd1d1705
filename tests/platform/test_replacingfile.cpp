// The streaming writer that replaces a file through a new file beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "common/fixture.h"
#include "platform/fileops.h"
#include "platform/replacefile.h"
#include "platform/winpath.h"

namespace {

class ReplacingFileTest : public ::testing::Test {
protected:
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    void TearDown() override {
        plat::setWriteFailureHook(nullptr);
        plat::setReplaceRenameHook(nullptr);
        plat::setReplaceChownHook(nullptr);
        plat::setWriteAccessHook(nullptr);
    }
    std::set<std::string> names(const std::string& rel) {
        std::set<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(tree.path(rel))) out.insert(e.path().filename().string());
        return out;
    }
    unsigned mode(const std::string& rel) {
        struct stat st {};
        EXPECT_EQ(::stat(tree.path(rel).c_str(), &st), 0);
        return st.st_mode & 07777;
    }
};

// Pieces around and beyond the buffer's size: the content comes out whole.
std::string bigContent() {
    std::string s;
    for (int i = 0; s.size() < 3 * 1024 * 1024; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(ReplacingFileTest, CommitPutsTheContentInPlace) {
    const std::string big = bigContent();
    struct Case {
        const char* what;
        bool exists;
        std::vector<std::string> pieces;
    } cases[] = {
        {"new file", false, {"one", "\n", "two"}},
        {"replaced file", true, {"x"}},
        {"empty content", true, {}},
        {"pieces beyond the buffer", true, {big.substr(0, 100), big.substr(100, 2 * 1024 * 1024), big.substr(100 + 2 * 1024 * 1024)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.mkdir("out");
        if (c.exists) {
            tree.write("out/f.txt", "old content");
            ::chmod(tree.path("out/f.txt").c_str(), 0640);
        }
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\out\\f.txt"), 0);
        EXPECT_FALSE(tree.exists("out/f.txt") && !c.exists);
        std::string expected;
        for (const std::string& p : c.pieces) {
            EXPECT_EQ(w.write(p), 0);
            expected += p;
        }
        if (c.exists) {
            EXPECT_EQ(tree.read("out/f.txt"), "old content");  // untouched until commit
        }
        EXPECT_EQ(w.commit(true), 0);
        EXPECT_EQ(tree.read("out/f.txt"), expected);
        if (c.exists) {
            EXPECT_EQ(mode("out/f.txt"), 0640u);
        }
        EXPECT_EQ(names("out"), std::set<std::string>{"f.txt"});
        std::filesystem::remove_all(tree.path("out"));
    }
}

TEST_F(ReplacingFileTest, PreferredNameWhenFreeElseAnotherOne) {
    tree.write("src/x.pas", "old");
    {
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        EXPECT_EQ(w.newFileWinPath(), "C:\\src\\x.~pa");
        EXPECT_TRUE(tree.exists("src/x.~pa"));
        w.write("new");
        EXPECT_EQ(w.commit(true), 0);
    }
    EXPECT_EQ(tree.read("src/x.pas"), "new");
    EXPECT_EQ(names("src"), std::set<std::string>{"x.pas"});

    // The name is taken: the file of that name stays as it is.
    tree.write("src/x.~pa", "someone else's");
    {
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        EXPECT_NE(w.newFileWinPath(), "C:\\src\\x.~pa");
        w.write("newer");
        EXPECT_EQ(w.commit(true), 0);
    }
    EXPECT_EQ(tree.read("src/x.pas"), "newer");
    EXPECT_EQ(tree.read("src/x.~pa"), "someone else's");
    EXPECT_EQ(names("src"), (std::set<std::string>{"x.pas", "x.~pa"}));
}

TEST_F(ReplacingFileTest, KeepDiscardAndDestructionLeaveTheTargetAlone) {
    tree.write("src/x.pas", "old");
    {
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        w.write("part");
        EXPECT_EQ(w.keep(), 0);
    }
    EXPECT_EQ(tree.read("src/x.~pa"), "part");
    EXPECT_EQ(tree.read("src/x.pas"), "old");
    std::filesystem::remove(tree.path("src/x.~pa"));
    {
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        w.write("part");
        w.discard();
        EXPECT_FALSE(w.isOpen());
    }
    {
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        w.write("part");
    }
    EXPECT_EQ(names("src"), std::set<std::string>{"x.pas"});
    EXPECT_EQ(tree.read("src/x.pas"), "old");
}

TEST_F(ReplacingFileTest, LinkIsWrittenThroughAndStaysALink) {
    tree.write("real/a.txt", "old");
    tree.mkdir("links");
    ::symlink("../real/a.txt", tree.path("links/a.txt").c_str());
    plat::ReplacingFile w;
    ASSERT_EQ(w.open("C:\\links\\a.txt", "a.~tx"), 0);
    EXPECT_TRUE(tree.exists("real/a.~tx"));  // beside the file the link names
    w.write("new");
    EXPECT_EQ(w.commit(true), 0);
    EXPECT_EQ(tree.read("real/a.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::lstat(tree.path("links/a.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(names("real"), std::set<std::string>{"a.txt"});
}

TEST_F(ReplacingFileTest, FailuresRemoveTheNewFileAndKeepTheTarget) {
    struct Case {
        const char* what;
        bool failWrite;
        bool failRename;
        int expected;
    } cases[] = {
        {"write", true, false, ENOSPC},
        {"rename", false, true, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.write("src/x.pas", "old");
        plat::setWriteFailureHook([&](std::string_view) { return c.failWrite ? ENOSPC : 0; });
        plat::setReplaceRenameHook([&](std::string_view, std::string_view) { return c.failRename ? EXDEV : 0; });
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        // The buffered write succeeds; the error comes with the write-out and sticks.
        EXPECT_EQ(w.write(std::string(2 * 1024 * 1024, 'a')), c.failWrite ? ENOSPC : 0);
        EXPECT_EQ(w.write("more"), c.failWrite ? ENOSPC : 0);
        EXPECT_EQ(w.error(), c.failWrite ? ENOSPC : 0);
        EXPECT_EQ(w.commit(true), c.expected);
        EXPECT_EQ(tree.read("src/x.pas"), "old");
        EXPECT_EQ(names("src"), std::set<std::string>{"x.pas"});
    }
}

TEST_F(ReplacingFileTest, TargetsThatCannotBeReplaced) {
    tree.mkdir("out/dir");
    ::mkfifo(tree.path("out/fifo").c_str(), 0600);
    ::symlink("nowhere", tree.path("out/dangling").c_str());
    plat::ReplacingFile w;
    EXPECT_EQ(w.open("C:\\out\\dir"), EISDIR);
    EXPECT_NE(w.open("C:\\out\\fifo"), 0);
    EXPECT_NE(w.open("C:\\out\\dangling"), 0);
    EXPECT_NE(w.open("C:\\missing\\x.txt"), 0);
    EXPECT_NE(w.open("Q:\\x.txt"), 0);
    EXPECT_FALSE(w.isOpen());
    EXPECT_EQ(names("out"), (std::set<std::string>{"dangling", "dir", "fifo"}));
}

TEST_F(ReplacingFileTest, SameFileSeesThroughSpellingsAndLinks) {
    tree.write("src/a.pas", "x");
    tree.write("src/b.pas", "x");
    ::symlink("a.pas", tree.path("src/link.pas").c_str());
    ::link(tree.path("src/a.pas").c_str(), tree.path("src/hard.pas").c_str());
    EXPECT_TRUE(plat::sameFile("C:\\src\\a.pas", "C:\\src\\..\\src\\a.pas"));
    EXPECT_TRUE(plat::sameFile("C:\\src\\a.pas", "C:\\src\\link.pas"));
    EXPECT_TRUE(plat::sameFile("C:\\src\\a.pas", "C:\\src\\hard.pas"));
    EXPECT_FALSE(plat::sameFile("C:\\src\\a.pas", "C:\\src\\b.pas"));
    EXPECT_FALSE(plat::sameFile("C:\\src\\a.pas", "C:\\src\\missing.pas"));
}

TEST_F(ReplacingFileTest, PathAsOnDiskTellsWhatFileExistsTells) {
    tree.write("Src/Unit1.PAS", "x");
    tree.mkdir("Src/Folder");
    ::symlink("Unit1.PAS", tree.path("Src/link.pas").c_str());
    ::symlink("Folder", tree.path("Src/dirlink").c_str());
    const struct Case {
        const char* path;
        const char* onDisk;
        bool file;
    } cases[] = {
        {"C:\\src\\unit1.pas", "C:\\Src\\Unit1.PAS", true},
        {"C:\\Src\\link.pas", "C:\\Src\\link.pas", true},  // a link to a file: followed
        {"C:\\src\\folder", "C:\\Src\\Folder", false},
        {"C:\\src\\dirlink", "C:\\Src\\dirlink", false},
        {"C:\\src\\missing.pas", "C:\\src\\missing.pas", false},  // the text unchanged
    };
    for (const Case& c : cases) {
        bool file = !c.file;
        EXPECT_EQ(plat::pathAsOnDisk(c.path, &file), c.onDisk) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
        EXPECT_EQ(file, FileExists(c.path)) << c.path;
        EXPECT_EQ(plat::pathAsOnDisk(c.path), c.onDisk) << c.path;
    }
}

TEST_F(ReplacingFileTest, WhichFileAPathNamesAndWhetherItMayBeWritten) {
    tree.write("src/a.pas", "x");
    tree.mkdir("other");
    ::symlink("a.pas", tree.path("src/link.pas").c_str());
    ::symlink(tree.path("src").c_str(), tree.path("other/srclink").c_str());
    ::link(tree.path("src/a.pas").c_str(), tree.path("src/hard.pas").c_str());
    plat::FileIdentity a, link, viaFolder, hard, missing, missingVia, upper;
    ASSERT_TRUE(plat::identifyFile("C:\\src\\a.pas", true, a));
    ASSERT_TRUE(plat::identifyFile("C:\\src\\link.pas", true, link));
    ASSERT_TRUE(plat::identifyFile("C:\\other\\srclink\\a.pas", true, viaFolder));
    ASSERT_TRUE(plat::identifyFile("C:\\src\\hard.pas", true, hard));
    EXPECT_TRUE(a.exists);
    EXPECT_EQ(link.key, a.key);
    EXPECT_EQ(viaFolder.key, a.key);
    EXPECT_NE(hard.key, a.key);
    EXPECT_EQ(std::make_pair(hard.device, hard.inode), std::make_pair(a.device, a.inode));
    // A file not there yet: where it would go.
    ASSERT_TRUE(plat::identifyFile("C:\\src\\new.hex", true, missing));
    ASSERT_TRUE(plat::identifyFile("C:\\other\\srclink\\new.hex", true, missingVia));
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.key, missingVia.key);
    EXPECT_FALSE(plat::identifyFile("C:\\nowhere\\new.hex", true, missing));
    // Read as a file is read, a name in another case is found; written, not.
    ASSERT_TRUE(plat::identifyFile("C:\\SRC\\A.PAS", false, upper));
    EXPECT_EQ(upper.key, a.key);
    EXPECT_FALSE(plat::identifyFile("C:\\SRC\\A.PAS", true, upper));

    // A file whose owner's write bit is off is read-only for everyone.
    plat::ReadOnlyFile f;
    ASSERT_TRUE(f.open("C:\\src\\a.pas"));
    EXPECT_TRUE(f.writable());
    ASSERT_EQ(::chmod(tree.path("src/a.pas").c_str(), 0444), 0);
    EXPECT_FALSE(f.writable());
}

// --- what a replaced file keeps, and what is never replaced -------------------------

// Swaps two names in one step, as another process could between the open and
// the rename.
void exchange(const std::string& a, const std::string& b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << std::strerror(errno);
}

std::string attribute(const std::string& path, const char* name) {
    char buf[256];
    const ssize_t n = ::getxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? std::string("<none>") : std::string(buf, static_cast<std::size_t>(n));
}

TEST_F(ReplacingFileTest, ReadOnlyOrUnwritableTargetsAreRefusedUntouched) {
    struct Case {
        const char* what;
        unsigned mode;
        int access;  // the system's answer on write access, 0 when it grants it
        int expected;
    } cases[] = {
        {"owner write bit off", 0444, 0, EACCES},
        {"owner write bit off, access granted", 0466, 0, EACCES},
        {"another user's file the runner may not write", 0644, EACCES, EACCES},
        {"on a read-only mount", 0644, EROFS, EROFS},
        {"writable", 0640, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.write("src/x.pas", "old");
        ASSERT_EQ(::chmod(tree.path("src/x.pas").c_str(), c.mode), 0);
        plat::setWriteAccessHook([&](int) { return c.access; });
        plat::ReplacingFile w;
        EXPECT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), c.expected);
        EXPECT_EQ(w.failedOnTarget(), c.expected != 0);
        if (w.isOpen()) {
            w.write("new");
            EXPECT_EQ(w.commit(false), 0);
        }
        EXPECT_EQ(tree.read("src/x.pas"), c.expected ? "old" : "new");
        EXPECT_EQ(mode("src/x.pas"), c.mode);
        EXPECT_EQ(names("src"), std::set<std::string>{"x.pas"});
        // The whole-file writer (configurations, pattern lists) refuses alike.
        EXPECT_EQ(plat::writeWholeFile("C:\\src\\x.pas", "other"), c.expected);
        EXPECT_EQ(tree.read("src/x.pas"), c.expected ? "old" : "other");
        ::chmod(tree.path("src/x.pas").c_str(), 0644);
    }
}

TEST_F(ReplacingFileTest, ReplacedFileKeepsModeAndAttributes) {
    tree.write("src/x.pas", "old");
    const std::string path = tree.path("src/x.pas");
    ASSERT_EQ(::chmod(path.c_str(), 02750), 0);  // set-group-ID survives too
    const bool attrs = ::setxattr(path.c_str(), "user.origin", "kept", 4, 0) == 0;
    // A POSIX ACL granting user 4321 read and write, in the kernel's form.
    const std::uint32_t acl[] = {2,  0x00060001, 0xffffffff, 0x00060002, 4321, 0x00050004, 0xffffffff,
                                 0x00070010, 0xffffffff, 0x00000020, 0xffffffff};
    const bool acls = ::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    plat::ReplacingFile w;
    ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
    w.write("new");
    ASSERT_EQ(w.commit(false), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    if (attrs) EXPECT_EQ(attribute(path, "user.origin"), "kept");
    if (acls) {
        char buf[256];
        const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
                  std::string(reinterpret_cast<const char*>(acl), sizeof acl));
    }
    if (!attrs || !acls) GTEST_SKIP() << "the test folder's file system keeps no user attributes or ACLs";
}

TEST_F(ReplacingFileTest, ReplacedFileKeepsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    struct Case {
        const char* what;
        bool ownerRefused;  // the runner may not give the owner back (not root)
        uid_t uid;
        gid_t gid;
    } cases[] = {
        {"root replacing a user's file", false, 1000, 1000},
        {"group-shared file of another user", false, 1001, 100},
        {"runner that may change only the group", true, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.write("src/x.pas", "old");
        ASSERT_EQ(::chown(tree.path("src/x.pas").c_str(), c.ownerRefused ? 1000 : c.uid, c.gid), 0);
        ::chmod(tree.path("src/x.pas").c_str(), 0664);
        std::vector<std::pair<uid_t, gid_t>> calls;
        plat::setReplaceChownHook([&](int fd, uid_t uid, gid_t gid) {
            calls.emplace_back(uid, gid);
            if (c.ownerRefused && uid != static_cast<uid_t>(-1)) return EPERM;
            return ::fchown(fd, uid, gid) == 0 ? 0 : errno;
        });
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        w.write("new");
        ASSERT_EQ(w.commit(false), 0);
        struct stat st {};
        ASSERT_EQ(::stat(tree.path("src/x.pas").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(calls.size(), c.ownerRefused ? 2u : 1u);
        if (c.ownerRefused) EXPECT_EQ(calls.back(), std::make_pair(static_cast<uid_t>(-1), c.gid));
    }
}

TEST_F(ReplacingFileTest, NameSwappedForALinkBeforeTheRenameIsLeftAlone) {
    tree.write("src/x.pas", "tree text");
    tree.write("outside/secret.txt", "outside text");
    ::symlink(tree.path("outside/secret.txt").c_str(), tree.path("src/swap").c_str());
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        exchange(tree.path("src/x.pas"), tree.path("src/swap"));
        return 0;
    });
    plat::ReplacingFile w;
    ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
    w.write("new");
    EXPECT_EQ(w.commit(false), plat::kErrChangedDuringRun);
    EXPECT_EQ(plat::replaceErrorText(plat::kErrChangedDuringRun), "File changed during the run");
    EXPECT_EQ(tree.read("outside/secret.txt"), "outside text");
    EXPECT_EQ(tree.read("src/swap"), "tree text");
    EXPECT_EQ(names("src"), (std::set<std::string>{"swap", "x.pas"}));

    // A file appearing where there was none is not replaced either.
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        tree.write("src/new.pas", "theirs");
        return 0;
    });
    ASSERT_EQ(w.open("C:\\src\\new.pas"), 0);
    EXPECT_EQ(w.commit(false), plat::kErrChangedDuringRun);
    EXPECT_EQ(tree.read("src/new.pas"), "theirs");
}

TEST_F(ReplacingFileTest, FolderSwappedForALinkIsNeverWrittenThrough) {
    tree.write("tree/sub/x.pas", "old");
    tree.mkdir("outside");
    ::symlink(tree.path("outside").c_str(), tree.path("tree/link").c_str());
    // Swapped while the file is written: the new file goes to the folder opened.
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        exchange(tree.path("tree/sub"), tree.path("tree/link"));
        return 0;
    });
    plat::ReplacingFile w;
    ASSERT_EQ(w.open("C:\\tree\\sub\\x.pas", "x.~pa"), 0);
    w.write("new");
    EXPECT_EQ(w.commit(false), 0);
    EXPECT_EQ(tree.read("tree/link/x.pas"), "new");  // the real folder, under its swapped name
    EXPECT_TRUE(names("outside").empty());
    // Swapped before the open: the link in the folder part is refused.
    plat::setReplaceRenameHook(nullptr);
    for (const int err : {w.open("C:\\tree\\sub\\x.pas", "x.~pa"), plat::writeWholeFile("C:\\tree\\sub\\y.pas", "new")})
        EXPECT_TRUE(err == ELOOP || err == ENOTDIR) << err;
    EXPECT_TRUE(names("outside").empty());
}

}  // namespace
