// Folder-tree removal on open handles: refusals of roots and of what is not a
// folder, links removed as themselves, names never taken as masks, and
// single-file removal.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixture.h"
#include "platform/deltree.h"
#include "platform/findfile.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

namespace {
// The hooks outlive the test that sets them, so a leftover one would make removals fail in later
// tests. They also capture the test's TempTree by reference: declared after the tree, this object
// is destroyed first and clears them while those paths still exist.
struct HookReset {
    ~HookReset() {
        plat::setRemoveFailureHook(nullptr);
        plat::setEnterFailureHook(nullptr);
    }
};

// Every file below a folder with its content, to see that nothing changed.
std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        // The key is the path below root with its leading slash, such as "/more/keep2.doc", so two
        // snapshots of one folder compare equal whatever order the iterator used. Empty folders
        // leave no trace in the map.
        out[e.path().string().substr(root.size())] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Removes every entry it is given and records it.
struct RemoveAll {
    // The tests pass this object through std::ref, so the records land in the object they inspect
    // afterwards.
    std::vector<std::string> removed;
    std::int64_t bytes = 0;
    bool operator()(plat::TreeFolder& f, const plat::TreeEntry& e) {
        std::int64_t size = 0;
        // An entry that fails to go is left out of the record, and the walk still goes on:
        // returning false would end it there, as StopLeavesTheRestAndSaysTheFolderStays shows.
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

    using R = plat::TreeDeleteResult::Refused;
    struct Case {
        std::string path;
        int error;
        R refused;  // what the caller tells the user
    };
    // The place of a link in the path decides the error: as the last part it gives ENOTDIR,
    // further up ELOOP. The folder dir holds no "sub", yet ELOOP is expected and not ENOENT, so
    // the link has to be noticed first. A relative path is an error without a kind of refusal.
    const std::vector<Case> cases = {
        {"/", EPERM, R::DriveRoot},
        {t.path("drive"), EPERM, R::DriveRoot},       // a drive's root
        {t.path("drive/"), EPERM, R::DriveRoot},      // the same with a trailing slash
        {"/proc", EPERM, R::MountPoint},              // the root of another file system
        {t.path("dirlink"), ENOTDIR, R::Link},        // a link to a folder is no folder
        {t.path("dir/f.txt"), ENOTDIR, R::NotFolder},
        {t.path("dirlink/sub"), ELOOP, R::LinkInPath},    // never through a link
        {"relative", EINVAL, R::No},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // The callback counts and removes nothing, which matters with real paths such as "/" in
        // the table. A count of zero shows that the refusal comes before the first entry is handed
        // over.
        plat::TreeDeleteResult r = plat::deleteTree(c.path, [&](plat::TreeFolder&, const plat::TreeEntry&) {
            ++calls;
            return true;
        });
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(r.refused, c.refused) << c.path;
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
    // The star is part of the folder's real name. Taken as a mask, "a*" would match the sibling
    // "ab" as well, so ab/sibling.txt tells the two readings apart.
    t.write("a*/one.txt", "1");
    t.write("a*/deep/er/two.txt", "22");
    t.write("ab/sibling.txt", "keep");
    t.write("a*/.hidden", "333");
    fs::create_directory_symlink(t.path("outside/target"), t.path("a*/dirlink"));
    fs::create_symlink(t.path("outside/file.txt"), t.path("a*/filelink"));
    // Opening a pipe for reading blocks until a writer comes, so a walk that did so to look at
    // this entry would hang here.
    ASSERT_EQ(mkfifo(t.path("a*/deep/pipe").c_str(), 0600), 0);

    RemoveAll rm;
    plat::TreeDeleteResult r = plat::deleteTree(t.path("a*"), std::ref(rm));
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.gone) << r.reason;
    EXPECT_FALSE(t.exists("a*"));
    // Six entries reach the callback: one.txt, two.txt, .hidden, the pipe and the two links. The
    // folders deep and er are not handed over; deleteTree removes them itself once they are empty.
    EXPECT_EQ(rm.removed.size(), 6u);
    EXPECT_EQ(t.read("outside/target/precious.txt"), "keep");
    EXPECT_EQ(t.read("outside/file.txt"), "keep");
    EXPECT_EQ(t.read("ab/sibling.txt"), "keep");
}

TEST(DelTree, AnotherDrivesRootInsideTheTreeIsNeverEntered) {
    TempTree t;
    t.write("c/tree/inner/d-file.txt", "keep");
    t.write("c/tree/other.txt", "goes");
    // D: is mapped to a folder inside the tree of C: that is to be deleted, so the walk meets a
    // drive's root on its way down instead of being given one.
    ScopedDrives drives({{'C', t.path("c")}, {'D', t.path("c/tree/inner")}});
    RemoveAll rm;
    plat::TreeDeleteResult r = plat::deleteTree(t.path("c/tree"), std::ref(rm));
    // The two flags differ: finished says the walk ran to its end, gone says the top folder itself
    // was removed. Here the walk completes and the folder stays.
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.gone);
    // What kept it is named, not taken for something that came in meanwhile.
    EXPECT_EQ(r.kept, plat::TreeDeleteResult::Kept::HoldsDriveRoot);
    EXPECT_EQ(r.keptBy, t.path("c/tree/inner"));
    EXPECT_EQ(t.read("c/tree/inner/d-file.txt"), "keep");
    EXPECT_FALSE(t.exists("c/tree/other.txt"));
}

TEST(DelTree, StopLeavesTheRestAndSaysTheFolderStays) {
    TempTree t;
    t.write("tree/f1", "1");
    t.write("tree/f2", "2");
    int calls = 0;
    // Either file may come first, so the test counts calls and names no file. Returning false on
    // the first must keep the second from being offered.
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
    // The two hooks answer differently: this one says yes or no, while the removal hook gives the
    // error code to fail with, or 0 to let the removal proceed.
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
    // The two are stuck/goes.txt and after/goes.txt. The file in locked is never offered,
    // refused.txt fails and is not recorded, and neither failure keeps the walk from the other
    // folders.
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
        // Just ro.txt carries this flag, so it alone gets its mode changed.
        if (e.attr & faReadOnly) {
            EXPECT_EQ(f.addOwnerWrite(e.name), 0);
        }
        return true;  // nothing removed
    });
    EXPECT_EQ(attrs["ro.txt"], faReadOnly | faArchive);
    EXPECT_EQ(attrs[".hid"], faHidden | faArchive);
    EXPECT_EQ(attrs["plain"], faArchive);
    // The link is described as itself: its target "plain" would have given faArchive.
    EXPECT_EQ(attrs["link"], faSysFile);
    struct stat st{};
    lstat(t.path("tree/ro.txt").c_str(), &st);
    // Owner write is the single bit added: 0444 with 0200 gives 0644, so group and others gain
    // nothing.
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
    // With the hook cleared the same call succeeds, which shows that the EACCES came from the hook
    // and not from the file.
    plat::setRemoveFailureHook(nullptr);
    EXPECT_EQ(plat::removeFile(t.path("f.txt"), size), 0);
    EXPECT_EQ(size, 5);
}

TEST(DelTree, AMountInsideTheTreeIsNeverEntered) {
    HookReset reset;
    TempTree t;
    t.write("top/goes.txt", "x");
    t.write("top/sub/goes.txt", "x");
    t.write("top/view/keep.doc", "outside data");  // stands in for a bind mount of an outside folder
    t.write("top/view/more/keep2.doc", "more");
    const auto before = contents(t.path("top/view"));
    // The view is an ordinary folder that the walk is made to take for a mount, so this case needs
    // no right to mount anything. The real thing follows in the next test.
    ScopedFakeMounts mounts({{t.path("top/view"), 990}});
    RemoveAll rm;
    plat::TreeDeleteResult r = plat::deleteTree(t.path("top"), std::ref(rm));
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.gone);  // the mount point stays, so its parent does
    EXPECT_EQ(contents(t.path("top/view")), before);
    EXPECT_FALSE(t.exists("top/goes.txt"));
    EXPECT_FALSE(t.exists("top/sub"));
    // These are top/goes.txt and top/sub/goes.txt; a higher count would mean that files under the
    // view were taken too.
    EXPECT_EQ(rm.removed.size(), 2u);

    // The folder handed over is itself a mount point: refused as a file
    // system's root.
    int calls = 0;
    r = plat::deleteTree(t.path("top/view"), [&](plat::TreeFolder&, const plat::TreeEntry&) {
        ++calls;
        return true;
    });
    EXPECT_EQ(r.error, EPERM);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(contents(t.path("top/view")), before);
}

TEST(DelTree, RealBindMountInsideTheTreeKeepsTheOutsideFolder) {
    TempTree t;
    t.write("data/keep.doc", "the only copy");
    t.write("data/deep/keep2.doc", "another");
    t.write("top/goes.txt", "x");
    t.mkdir("top/view");
    const auto before = contents(t.path("data"));
    std::string skip;
    // The lambda reports its findings as text, and an empty string means that each check held. A
    // reason in skip means that the test could not be carried out here, so it is looked at before
    // the result.
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            // Both folders lie in one temporary tree, and a bind mount keeps the device number of
            // its source. Comparing device numbers alone would therefore not reveal this mount
            // point.
            if (std::string e = BindMount(t.path("data"), t.path("top/view")); !e.empty()) return e;
            std::string out;
            plat::TreeDeleteResult r = plat::deleteTree(t.path("top/view"), [](plat::TreeFolder&, const plat::TreeEntry&) {
                return true;
            });
            if (r.error != EPERM) out += "a bind-mount point was not refused: " + r.reason + "\n";
            RemoveAll rm;
            r = plat::deleteTree(t.path("top"), std::ref(rm));
            if (!r.finished) out += "the deletion did not run to its end\n";
            // Just top/goes.txt may go. Entering the view would add keep.doc and keep2.doc and
            // make it three.
            if (rm.removed.size() != 1) out += std::to_string(rm.removed.size()) + " files removed\n";
            if (contents(t.path("data")) != before) out += "the outside folder changed\n";
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
    EXPECT_EQ(contents(t.path("data")), before);
}

TEST(DelTree, RemovalFollowsNoLinkInTheFoldersOfThePath) {
    TempTree t;
    t.write("outside/o2.txt", "outside");
    t.write("outside/dir/x.txt", "outside");
    t.mkdir("tree");
    fs::create_directory_symlink(t.path("outside"), t.path("tree/lnk"));
    std::int64_t size = 0;
    // The link stands in the middle of the path here, not at its end: removing a link as itself is
    // allowed, passing through one is not.
    EXPECT_NE(plat::removeFile(t.path("tree/lnk/o2.txt"), size), 0);
    EXPECT_EQ(t.read("outside/o2.txt"), "outside");
    plat::TreeDeleteResult r = plat::deleteTree(t.path("tree/lnk/dir"), [](plat::TreeFolder&, const plat::TreeEntry&) {
        return true;
    });
    EXPECT_NE(r.error, 0);
    EXPECT_EQ(t.read("outside/dir/x.txt"), "outside");
}

TEST(DelTree, ReadOnlyEntriesAreRefusedAndLinksFreeNoBytes) {
    TempTree t;
    t.write("ro.txt", "12345");
    chmod(t.path("ro.txt").c_str(), 0444);
    fs::create_symlink("a-rather-long-target-name.txt", t.path("link"));
    std::int64_t size = -1;
    // On Linux, unlinking depends on the rights of the folder, not on the mode of the file, so the
    // system would let this file go. The refusal has to come from removeFile looking at the mode.
    EXPECT_EQ(plat::removeFile(t.path("ro.txt"), size), EACCES);
    EXPECT_TRUE(t.exists("ro.txt"));
    EXPECT_EQ(plat::removeFile(t.path("link"), size), 0);
    // A link's own size is the length of its target's name, 29 here, but removing it frees no file
    // content and so must count as 0.
    EXPECT_EQ(size, 0);
}

TEST(DelTree, AFolderTheWalkHasNoHandleForStaysWithThatReason) {
    // The program holds so many of its descriptors that the walk keeps none
    // for the folder: nothing goes, and the folder is said to stay for want
    // of handles, not because something came into it.
    TempTree t;
    t.write("tree/a.txt", "x");
    t.write("tree/sub/b.txt", "x");
    t.write("warm/sub/c.txt", "x");
    const std::string problem = WithFileLimit(16, [&]() -> std::string {
        // Once with handles to spare: a sanitizer needs a pipe the first time
        // it checks a type.
        RemoveAll warm;
        // The warm tree has a subfolder just as the real one does, so its removal also shows that
        // the limit of 16 is enough until the descriptors below are held.
        if (!plat::deleteTree(t.path("warm"), std::ref(warm)).gone) return "the warm-up tree stayed";
        if (std::string e = holdDescriptors(9); !e.empty()) return e;
        RemoveAll rm;
        const plat::TreeDeleteResult r = plat::deleteTree(t.path("tree"), std::ref(rm));
        std::string out;
        if (r.gone || !r.finished) out += "gone or unfinished; ";
        if (!rm.removed.empty()) out += "removed " + rm.removed.front() + "; ";
        if (r.error != EMFILE) out += "error " + std::to_string(r.error) + "; ";
        // An empty keptBy goes with Kept::Error: no entry inside is to blame, unlike the drive
        // root that is named in AnotherDrivesRootInsideTheTreeIsNeverEntered.
        if (r.kept != plat::TreeDeleteResult::Kept::Error || !r.keptBy.empty()) out += "kept by " + r.keptBy + "; ";
        if (r.reason.find("cannot enter") == std::string::npos) out += "reason " + r.reason;
        return out;
    });
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(t.exists("tree/a.txt"));
    EXPECT_TRUE(t.exists("tree/sub/b.txt"));
}
