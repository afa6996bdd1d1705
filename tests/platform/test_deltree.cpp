// Folder-tree removal on open handles: refusals of roots and of what is not a
// folder, links removed as themselves, names never taken as masks, and
// single-file removal.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixture.h"
#include "platform/deltree.h"
#include "platform/findfile.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

namespace {
struct HookReset {
    ~HookReset() {
        plat::setRemoveFailureHook(nullptr);
        plat::setEnterFailureHook(nullptr);
    }
};

// Removes every entry it is given and records it.
struct RemoveAll {
    std::vector<std::string> removed;
    std::int64_t bytes = 0;
    bool operator()(plat::TreeFolder& f, const plat::TreeEntry& e) {
        std::int64_t size = 0;
        if (f.removeEntry(e.name, size) == 0) {
            removed.push_back(e.folder + "/" + e.name);
            bytes += size;
        }
        return true;
    }
};
}  // namespace

TEST(DelTree, RefusesRootsAndWhatIsNoFolder) {
    TempTree t;
    t.write("drive/keep.txt", "x");
    t.write("dir/f.txt", "x");
    fs::create_directory_symlink(t.path("dir"), t.path("dirlink"));
    ScopedDrives drives({{'C', t.path("drive")}});

    struct Case {
        std::string path;
        int error;
    };
    const std::vector<Case> cases = {
        {"/", EPERM},
        {t.path("drive"), EPERM},       // a drive's root
        {t.path("drive/"), EPERM},      // the same with a trailing slash
        {"/proc", EPERM},               // the root of another file system
        {t.path("dirlink"), ENOTDIR},   // a link to a folder is no folder
        {t.path("dir/f.txt"), ENOTDIR},
        {"relative", EINVAL},
    };
    for (const Case& c : cases) {
        int calls = 0;
        plat::TreeDeleteResult r = plat::deleteTree(c.path, [&](plat::TreeFolder&, const plat::TreeEntry&) {
            ++calls;
            return true;
        });
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_FALSE(r.gone) << c.path;
        EXPECT_EQ(calls, 0) << c.path;
        EXPECT_FALSE(r.reason.empty()) << c.path;
    }
    EXPECT_TRUE(t.exists("drive/keep.txt"));
    EXPECT_TRUE(t.exists("dir/f.txt"));
    EXPECT_TRUE(t.exists("dirlink"));
}

TEST(DelTree, RemovesTheTreeAndNothingOutsideIt) {
    TempTree t;
    t.write("outside/target/precious.txt", "keep");
    t.write("outside/file.txt", "keep");
    t.write("a*/one.txt", "1");
    t.write("a*/deep/er/two.txt", "22");
    t.write("ab/sibling.txt", "keep");
    t.write("a*/.hidden", "333");
    fs::create_directory_symlink(t.path("outside/target"), t.path("a*/dirlink"));
    fs::create_symlink(t.path("outside/file.txt"), t.path("a*/filelink"));
    ASSERT_EQ(mkfifo(t.path("a*/deep/pipe").c_str(), 0600), 0);

    RemoveAll rm;
    plat::TreeDeleteResult r = plat::deleteTree(t.path("a*"), std::ref(rm));
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.gone) << r.reason;
    EXPECT_FALSE(t.exists("a*"));
    EXPECT_EQ(rm.removed.size(), 6u);
    EXPECT_EQ(t.read("outside/target/precious.txt"), "keep");
    EXPECT_EQ(t.read("outside/file.txt"), "keep");
    EXPECT_EQ(t.read("ab/sibling.txt"), "keep");
}

TEST(DelTree, AnotherDrivesRootInsideTheTreeIsNeverEntered) {
    TempTree t;
    t.write("c/tree/inner/d-file.txt", "keep");
    t.write("c/tree/other.txt", "goes");
    ScopedDrives drives({{'C', t.path("c")}, {'D', t.path("c/tree/inner")}});
    RemoveAll rm;
    plat::TreeDeleteResult r = plat::deleteTree(t.path("c/tree"), std::ref(rm));
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.gone);
    EXPECT_EQ(t.read("c/tree/inner/d-file.txt"), "keep");
    EXPECT_FALSE(t.exists("c/tree/other.txt"));
}

TEST(DelTree, StopLeavesTheRestAndSaysTheFolderStays) {
    TempTree t;
    t.write("tree/f1", "1");
    t.write("tree/f2", "2");
    int calls = 0;
    plat::TreeDeleteResult r = plat::deleteTree(t.path("tree"), [&](plat::TreeFolder&, const plat::TreeEntry&) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.gone);
    EXPECT_TRUE(t.exists("tree/f1"));
    EXPECT_TRUE(t.exists("tree/f2"));
}

TEST(DelTree, FolderThatCannotBeEnteredOrRemovedStays) {
    TempTree t;
    HookReset reset;
    t.write("tree/locked/in.txt", "x");
    t.write("tree/stuck/refused.txt", "x");
    t.write("tree/stuck/goes.txt", "x");
    t.write("tree/after/goes.txt", "x");
    plat::setEnterFailureHook([&](std::string_view p) { return p == t.path("tree/locked"); });
    plat::setRemoveFailureHook([&](std::string_view p) { return p == t.path("tree/stuck/refused.txt") ? EPERM : 0; });
    RemoveAll rm;
    plat::TreeDeleteResult r = plat::deleteTree(t.path("tree"), std::ref(rm));
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.gone);
    EXPECT_TRUE(t.exists("tree/locked/in.txt"));
    EXPECT_TRUE(t.exists("tree/stuck/refused.txt"));
    EXPECT_FALSE(t.exists("tree/stuck/goes.txt"));
    EXPECT_FALSE(t.exists("tree/after"));
    EXPECT_EQ(rm.removed.size(), 2u);

    // The top folder itself cannot be entered: nothing goes, the run is complete.
    plat::setEnterFailureHook([&](std::string_view p) { return p == t.path("tree"); });
    int calls = 0;
    r = plat::deleteTree(t.path("tree"), [&](plat::TreeFolder&, const plat::TreeEntry&) {
        ++calls;
        return true;
    });
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.gone);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r.error, EACCES);
}

TEST(DelTree, EntryAttributesAndOwnerWrite) {
    TempTree t;
    t.write("tree/ro.txt", "x");
    t.write("tree/.hid", "x");
    t.write("tree/plain", "x");
    chmod(t.path("tree/ro.txt").c_str(), 0444);
    fs::create_symlink("plain", t.path("tree/link"));
    std::map<std::string, int> attrs;
    plat::deleteTree(t.path("tree"), [&](plat::TreeFolder& f, const plat::TreeEntry& e) {
        attrs[e.name] = e.attr;
        if (e.attr & faReadOnly) {
            EXPECT_EQ(f.addOwnerWrite(e.name), 0);
        }
        return true;  // nothing removed
    });
    EXPECT_EQ(attrs["ro.txt"], faReadOnly | faArchive);
    EXPECT_EQ(attrs[".hid"], faHidden | faArchive);
    EXPECT_EQ(attrs["plain"], faArchive);
    EXPECT_EQ(attrs["link"], faSysFile);
    struct stat st{};
    lstat(t.path("tree/ro.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(DelTree, RemoveFileTakesOnlyWhatItNames) {
    TempTree t;
    HookReset reset;
    t.write("target.txt", "keep");
    t.write("f.txt", "12345");
    t.mkdir("folder");
    fs::create_symlink(t.path("target.txt"), t.path("link"));
    std::int64_t size = -1;
    EXPECT_EQ(plat::removeFile(t.path("link"), size), 0);
    EXPECT_FALSE(t.exists("link"));
    EXPECT_EQ(t.read("target.txt"), "keep");
    EXPECT_EQ(plat::removeFile(t.path("folder"), size), EISDIR);
    EXPECT_TRUE(t.exists("folder"));
    EXPECT_EQ(plat::removeFile(t.path("missing"), size), ENOENT);
    plat::setRemoveFailureHook([&](std::string_view p) { return p == t.path("f.txt") ? EACCES : 0; });
    EXPECT_EQ(plat::removeFile(t.path("f.txt"), size), EACCES);
    EXPECT_TRUE(t.exists("f.txt"));
    plat::setRemoveFailureHook(nullptr);
    EXPECT_EQ(plat::removeFile(t.path("f.txt"), size), 0);
    EXPECT_EQ(size, 5);
}
