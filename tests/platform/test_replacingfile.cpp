// The streaming writer that replaces a file through a new file beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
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
        plat::setReplaceStepHook(nullptr);
    }
    std::set<std::string> names(const std::string& rel) {
        std::set<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(tree.path(rel))) out.insert(e.path().filename().string());
        return out;
    }
    // A fresh src/x.pas ("tree") beside src/zlink, a link to outside/secret
    // ("outside"): the outside file's inode.
    ino_t sourceBesideALink() {
        std::filesystem::remove_all(tree.path("src"));
        tree.write("src/x.pas", "tree");
        tree.write("outside/secret", "outside");
        ::symlink(tree.path("outside/secret").c_str(), tree.path("src/zlink").c_str());
        struct stat st {};
        EXPECT_EQ(::stat(tree.path("outside/secret").c_str(), &st), 0);
        return st.st_ino;
    }
    void expectOutsideUntouched(ino_t inode) {
        struct stat st {};
        EXPECT_EQ(::stat(tree.path("outside/secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(tree.read("outside/secret"), "outside");
        EXPECT_EQ(names("outside"), std::set<std::string>{"secret"});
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

TEST_F(ReplacingFileTest, LinksAreNeverWrittenThrough) {
    tree.write("real/a.txt", "inside");
    tree.write("outside/secret.txt", "outside");
    tree.mkdir("links");
    ::symlink("../real/a.txt", tree.path("links/in.txt").c_str());
    ::symlink(tree.path("outside/secret.txt").c_str(), tree.path("links/out.txt").c_str());
    ::symlink("nowhere.txt", tree.path("links/dangling.txt").c_str());
    ::symlink(tree.path("outside").c_str(), tree.path("links/folder").c_str());
    for (const char* target : {"C:\\links\\in.txt", "C:\\links\\out.txt", "C:\\links\\dangling.txt",
                               "C:\\links\\folder\\secret.txt", "C:\\links\\folder\\new.txt"}) {
        SCOPED_TRACE(target);
        plat::ReplacingFile w;
        EXPECT_EQ(w.open(target, "a.~tx"), plat::kErrSymbolicLink);
        EXPECT_TRUE(w.failedOnTarget());
        EXPECT_FALSE(w.isOpen());
        EXPECT_EQ(plat::writeWholeFile(target, "new"), plat::kErrSymbolicLink);
    }
    EXPECT_EQ(tree.read("real/a.txt"), "inside");
    EXPECT_EQ(tree.read("outside/secret.txt"), "outside");
    EXPECT_EQ(names("real"), std::set<std::string>{"a.txt"});
    EXPECT_EQ(names("outside"), std::set<std::string>{"secret.txt"});
    EXPECT_EQ(names("links"), (std::set<std::string>{"in.txt", "out.txt", "dangling.txt", "folder"}));
    EXPECT_EQ(plat::replaceErrorText(plat::kErrSymbolicLink), "The name or a folder on its way is a symbolic link");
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

// A file opened as a run opens it: never through a link, at its name or in a
// folder on its way; a name in another case is found; the folder comes along.
TEST_F(ReplacingFileTest, OpeningAsARunReadsNoLink) {
    tree.write("Src/Unit1.PAS", "unit");
    tree.write("outside/secret.pas", "secret");
    tree.mkdir("Src/folder");
    ::symlink("Unit1.PAS", tree.path("Src/link.pas").c_str());
    ::symlink(tree.path("outside").c_str(), tree.path("Src/out").c_str());
    ::symlink("nowhere", tree.path("Src/dangling.pas").c_str());
    ::mkfifo(tree.path("Src/fifo.pas").c_str(), 0600);
    const struct Case {
        const char* path;
        int expected;
        const char* folder;  // host folder below the tree, and the name found
        const char* name;
    } cases[] = {
        {"C:\\Src\\Unit1.PAS", 0, "Src", "Unit1.PAS"},
        {"C:\\src\\unit1.pas", 0, "Src", "Unit1.PAS"},  // found ignoring case
        {"C:\\Src\\link.pas", ELOOP},
        {"C:\\Src\\dangling.pas", ELOOP},
        {"C:\\Src\\out\\secret.pas", ELOOP},
        {"C:\\src\\OUT\\secret.pas", ELOOP},
        {"C:\\Src\\folder", EISDIR},
        {"C:\\Src\\fifo.pas", EINVAL},
        {"C:\\Src\\missing.pas", ENOENT},
        {"C:\\nowhere\\x.pas", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        plat::ReadOnlyFile f;
        plat::PathFolder folder;
        EXPECT_EQ(f.openNoLinks(c.path, &folder), c.expected);
        EXPECT_EQ(f.isOpen(), c.expected == 0);
        if (c.expected) continue;
        char buf[8] = {};
        EXPECT_EQ(f.read(buf, sizeof buf), 4);
        EXPECT_EQ(std::string(buf, 4), "unit");
        EXPECT_EQ(folder.hostFolder, tree.path(c.folder));
        EXPECT_EQ(folder.name, c.name);
        struct stat st {};
        EXPECT_EQ(::fstatat(folder.fd.get(), folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    }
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

TEST_F(ReplacingFileTest, ReplacedFileKeepsItsModeSetIdBitsToo) {
    // An ordinary user's write clears the set-id bits (root's does not: the
    // test means most when it runs as an ordinary user, see below).
    for (const unsigned m : {0640u, 02750u, 02670u, 04755u, 06770u}) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << m);
        tree.write("src/x.pas", "old");
        ASSERT_EQ(::chmod(tree.path("src/x.pas").c_str(), m), 0);
        ASSERT_EQ(mode("src/x.pas"), m);
        plat::ReplacingFile w;
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        w.write(std::string(100000, 'n'));
        ASSERT_EQ(w.commit(false), 0);
        EXPECT_EQ(mode("src/x.pas"), m);
        EXPECT_EQ(tree.read("src/x.pas"), std::string(100000, 'n'));
        // A stopped run's new file, kept under its own name, alike.
        ASSERT_EQ(w.open("C:\\src\\x.pas", "x.~pa"), 0);
        w.write("part");
        ASSERT_EQ(w.keep(), 0);
        EXPECT_EQ(mode("src/x.~pa"), m);
        std::filesystem::remove(tree.path("src/x.~pa"));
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
        EXPECT_EQ(err, plat::kErrSymbolicLink);
    EXPECT_TRUE(names("outside").empty());
}

// Another process exchanges the target's name with a link to a file outside
// at each step of a replace: the outside file never changes, no new file is
// left behind, and the target is either replaced or reported as changed.
TEST_F(ReplacingFileTest, NameExchangedForALinkAtEachStep) {
    enum When { AfterSourceOpen, AfterRead, BeforeExchange, AfterExchange };
    const struct Case {
        const char* what;
        When when;
        bool source;  // the file a pass read, replaced in its folder; else a destination by path
        int expected;
    } cases[] = {
        {"source, after it was opened", AfterSourceOpen, true, plat::kErrChangedDuringRun},
        {"source, after it was read", AfterRead, true, plat::kErrChangedDuringRun},
        {"source, between the new file and the exchange", BeforeExchange, true, plat::kErrChangedDuringRun},
        {"source, after the exchange", AfterExchange, true, 0},
        {"destination, between the new file and the exchange", BeforeExchange, false, plat::kErrChangedDuringRun},
        {"destination, after the exchange", AfterExchange, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ino_t outside = sourceBesideALink();
        const auto swap = [&] { exchange(tree.path("src/x.pas"), tree.path("src/zlink")); };
        plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
            if (c.when == BeforeExchange) swap();
            return 0;
        });
        plat::setReplaceStepHook([&](plat::ReplaceStep step, std::string_view, std::string_view) {
            if (step == plat::ReplaceStep::Exchanged && c.when == AfterExchange) swap();
            return 0;
        });
        plat::ReplacingFile w;
        int err = 0;
        if (c.source) {
            plat::ReadOnlyFile in;
            plat::PathFolder folder;
            ASSERT_EQ(in.openNoLinks("C:\\src\\x.pas", &folder), 0);
            if (c.when == AfterSourceOpen) swap();
            char buf[16];
            EXPECT_EQ(in.read(buf, sizeof buf), 4);
            if (c.when == AfterRead) swap();
            err = w.openAt(folder.fd.get(), folder.hostFolder, folder.name, "x.~pa", &in);
        } else {
            err = w.open("C:\\src\\x.pas");
        }
        if (!err) {
            w.write("new");
            err = w.commit(false);
        }
        EXPECT_EQ(err, c.expected);
        expectOutsideUntouched(outside);
        // Exchanged once: the tree's file under the link's name, replaced
        // only where the replace came first.
        EXPECT_EQ(names("src"), (std::set<std::string>{"x.pas", "zlink"}));
        struct stat st {};
        ASSERT_EQ(::lstat(tree.path("src/x.pas").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(tree.read("src/zlink"), c.expected ? "tree" : "new");
    }
}

// Another process renames in the source's folder at a step of the commit
// (the call-th time that step comes): it exchanges the source's name with a
// link's, or the temporary name with the link's, moves the link under the
// source's name where that is free, or moves the temporary name away; and
// the exchanges back may fail from a given one on. The source's text ends
// under its name or where the writer says it is; the new text stays only
// where the replace came first or where the writer says; no temporary of the
// writer remains; the file outside is never touched. An exchange back that
// brings out another file than the one wanted is undone in turn: the names
// end as the other process alone leaves them.
TEST_F(ReplacingFileTest, RenamedAtEachStepOfTheCommit) {
    using Step = plat::ReplaceStep;
    enum Act { SwapName, SwapTemp, LinkToName, TempAway };
    struct At {
        Step step;
        int call;
        Act act;
    };
    constexpr int changed = plat::kErrChangedDuringRun;
    using Names = std::map<std::string, std::string>;  // the folder after: each name's text, or "link"
    const Names restored{{"x.pas", "tree"}, {"zlink", "link"}}, swapped{{"x.pas", "link"}, {"zlink", "tree"}};
    constexpr int never = 0;  // no exchange back fails
    const struct Case {
        const char* what;
        std::vector<At> acts;
        int backFailsFrom;  // the first exchange back that fails
        int expected;
        Names after;
        const char* left;         // where the writer says the source's file is
        const char* newLeft = "";  // where it says the new file stayed
    } cases[] = {
        {"nothing renamed", {}, 1, 0, {{"x.pas", "new"}, {"zlink", "link"}}, ""},
        {"name exchanged before the exchange", {{Step::Exchange, 1, SwapName}}, never, changed, swapped, "C:\\src\\zlink"},
        {"name exchanged before the exchange, no exchange back", {{Step::Exchange, 1, SwapName}}, 1, changed, swapped,
         "C:\\src\\zlink"},
        {"name exchanged after the exchange: replaced first", {{Step::Exchanged, 1, SwapName}}, 1, 0,
         {{"x.pas", "link"}, {"zlink", "new"}}, ""},
        {"name exchanged before and after the exchange", {{Step::Exchange, 1, SwapName}, {Step::Exchanged, 1, SwapName}},
         never, changed, restored, ""},
        {"name exchanged before and after the exchange, no exchange back",
         {{Step::Exchange, 1, SwapName}, {Step::Exchanged, 1, SwapName}}, 1, changed, restored, ""},
        {"temporary name exchanged between the exchange and its check", {{Step::Exchanged, 1, SwapTemp}}, never, changed,
         swapped, "C:\\src\\zlink"},
        {"temporary name exchanged between the exchange and its check, no exchange back",
         {{Step::Exchanged, 1, SwapTemp}}, 1, changed, swapped, "C:\\src\\zlink"},
        // The exchange back misses: the source comes out, and goes back.
        {"name exchanged before the exchange and before the exchange back: missed once",
         {{Step::Exchange, 1, SwapName}, {Step::ExchangeBack, 1, SwapName}}, never, changed, restored, ""},
        {"name exchanged before the exchange and before two exchanges back: missed twice",
         {{Step::Exchange, 1, SwapName}, {Step::ExchangeBack, 1, SwapName}, {Step::ExchangeBack, 2, SwapName}}, never,
         changed, swapped, "C:\\src\\zlink"},
        {"name exchanged before the exchange and before three exchanges back",
         {{Step::Exchange, 1, SwapName},
          {Step::ExchangeBack, 1, SwapName},
          {Step::ExchangeBack, 2, SwapName},
          {Step::ExchangeBack, 3, SwapName}},
         never, changed, restored, ""},
        {"missed once, then no exchange back: the source where the new file was",
         {{Step::Exchange, 1, SwapName}, {Step::ExchangeBack, 1, SwapName}}, 2, changed, swapped, "C:\\src\\zlink"},
        {"missed twice, the new file back, then no exchange back",
         {{Step::Exchange, 1, SwapName}, {Step::ExchangeBack, 1, SwapName}, {Step::ExchangeBack, 2, SwapName}}, 3,
         changed, restored, ""},
        {"source put under the temporary name, no exchange back: back under its name",
         {{Step::Exchange, 1, SwapName}, {Step::ExchangeBack, 1, SwapTemp}}, 1, changed, restored, ""},
        {"source put under the temporary name, no exchange back, its name taken meanwhile",
         {{Step::Exchange, 1, SwapName}, {Step::ExchangeBack, 1, SwapTemp}, {Step::PutBack, 1, LinkToName}}, 1,
         changed, {{"x.pas", "link"}, {"x.~pa", "tree"}}, "C:\\src\\x.~pa"},
        {"temporary name exchanged before the new file is removed",
         {{Step::Exchange, 1, SwapName}, {Step::Remove, 2, SwapTemp}}, never, changed, swapped, "C:\\src\\zlink"},
        {"temporary name moved away between the exchange and its check", {{Step::Exchanged, 1, TempAway}}, never,
         changed, {{"x.pas", "new"}, {"x.bak", "tree"}, {"zlink", "link"}}, "C:\\src\\x.bak", "C:\\src\\x.pas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ino_t outside = sourceBesideALink();
        std::map<Step, int> calls;
        plat::setReplaceStepHook([&](Step step, std::string_view, std::string_view) {
            ++calls[step];
            for (const At& at : c.acts) {
                if (at.step != step || at.call != calls[step]) continue;
                if (at.act == SwapName) exchange(tree.path("src/x.pas"), tree.path("src/zlink"));
                if (at.act == SwapTemp) exchange(tree.path("src/x.~pa"), tree.path("src/zlink"));
                const auto move = [&](const char* from, const char* to) {
                    EXPECT_EQ(::renameat2(AT_FDCWD, tree.path(from).c_str(), AT_FDCWD, tree.path(to).c_str(),
                                          RENAME_NOREPLACE),
                              0);
                };
                if (at.act == LinkToName) move("src/zlink", "src/x.pas");
                if (at.act == TempAway) move("src/x.~pa", "src/x.bak");
            }
            return step == Step::ExchangeBack && c.backFailsFrom && calls[step] >= c.backFailsFrom ? EIO : 0;
        });
        plat::ReadOnlyFile in;
        plat::PathFolder folder;
        ASSERT_EQ(in.openNoLinks("C:\\src\\x.pas", &folder), 0);
        plat::ReplacingFile w;
        ASSERT_EQ(w.openAt(folder.fd.get(), folder.hostFolder, folder.name, "x.~pa", &in), 0);
        w.write("new");
        EXPECT_EQ(w.commit(false), c.expected);
        EXPECT_EQ(w.targetLeftAt(), c.left);
        EXPECT_EQ(w.newLeftAt(), c.newLeft);

        std::set<std::string> expectedNames;
        for (const auto& [name, text] : c.after) {
            expectedNames.insert(name);
            const std::string path = tree.path("src/" + name);
            if (text == "link") {
                char target[4096] = {};
                EXPECT_GT(::readlink(path.c_str(), target, sizeof target - 1), 0) << name;
                EXPECT_EQ(std::string(target), tree.path("outside/secret")) << name;
            } else {
                EXPECT_EQ(tree.read("src/" + name), text) << name;
            }
        }
        EXPECT_EQ(names("src"), expectedNames);
        expectOutsideUntouched(outside);
    }
}

// A file system that cannot exchange two names (or refuse to replace one):
// the name is checked just before a plain rename, as the only way left.
TEST_F(ReplacingFileTest, FileSystemWithoutExchangeChecksBeforeTheRename) {
    int asked = 0;
    plat::setReplaceStepHook([&](plat::ReplaceStep step, std::string_view, std::string_view) {
        if (step != plat::ReplaceStep::Exchange) return 0;
        ++asked;
        return EINVAL;
    });
    for (const bool exists : {true, false}) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(exists ? "a file replaced" : "a new file") + (swapped ? ", changed meanwhile" : ""));
            std::filesystem::remove_all(tree.path("src"));
            if (exists) tree.write("src/x.pas", "old");
            tree.mkdir("src");
            plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
                // Another file under the name (the old one kept aside, so
                // that its inode cannot come back for the new one).
                if (swapped && exists) std::filesystem::rename(tree.path("src/x.pas"), tree.path("src/x.old"));
                if (swapped) tree.write("src/x.pas", "theirs");
                return 0;
            });
            plat::ReplacingFile w;
            ASSERT_EQ(w.open("C:\\src\\x.pas"), 0);
            w.write("new");
            EXPECT_EQ(w.commit(false), swapped ? plat::kErrChangedDuringRun : 0);
            EXPECT_EQ(tree.read("src/x.pas"), swapped ? "theirs" : "new");
            if (swapped && exists)
                EXPECT_EQ(names("src"), (std::set<std::string>{"x.pas", "x.old"}));
            else
                EXPECT_EQ(names("src"), std::set<std::string>{"x.pas"});
        }
    }
    EXPECT_EQ(asked, 4);
}

// The writer's tests once more as an ordinary user where they run as root:
// an ordinary user's write clears set-id bits, and a replace must not need
// root's rights. This program is copied into a fresh folder that user owns
// (its own folder may lie where the user cannot reach), and run there under
// setpriv; the help page test, which writes beside the program, comes along.
TEST(ReplacingFileAsAnOrdinaryUser, WriterTestsHold) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as an ordinary user already";
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    std::string setpriv;
    for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (::access(p, X_OK) == 0) setpriv = p;
    if (setpriv.empty()) GTEST_SKIP() << "no setpriv";

    TempTree home;
    struct statvfs fs {};
    if (::statvfs(home.root().c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC))
        GTEST_SKIP() << "the temporary folder's file system runs no programs (noexec)";
    ASSERT_EQ(::chmod(home.root().c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.root().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << std::strerror(errno);
    const std::string program = home.path("tests");
    std::error_code ec;
    std::filesystem::copy_file("/proc/self/exe", program, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::string output = home.path("output.txt");
    const std::string uid = "--reuid=" + std::to_string(nobody->pw_uid);
    const std::string gid = "--regid=" + std::to_string(nobody->pw_gid);

    // Everything the child needs made before the fork: this process has threads.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (v.rfind("TMPDIR=", 0) && v.rfind("HOME=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) &&
            v.rfind("XDG_RUNTIME_DIR=", 0) && v.rfind("GTEST_", 0))
            env.emplace_back(v);
    }
    for (const char* name : {"TMPDIR=", "HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR="})
        env.push_back(name + home.root());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=ReplacingFileTest.*:Application.HelpBesideTheProgramOutsideEveryDrive";
    std::string name = "setpriv", clear = "--clear-groups";
    std::string uidArg = uid, gidArg = gid, programArg = program;
    char* const argv[] = {name.data(), uidArg.data(), gidArg.data(), clear.data(), programArg.data(), filter.data(),
                          nullptr};

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(setpriv.c_str(), argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 6000 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++waited)
        ::usleep(50 * 1000);  // at most five minutes, even on a machine under load
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_NE(done, 0) << "the run as nobody did not end:\n" << text.str();
    ASSERT_TRUE(WIFEXITED(status)) << text.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << text.str();
    // The cases really ran, none of them skipped as nobody.
    EXPECT_NE(text.str().find("[  PASSED  ]"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("[  SKIPPED ] Application"), std::string::npos) << text.str();
}

}  // namespace
