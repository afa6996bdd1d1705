// The one folder walk: its visit order, the same whatever thread lists; the
// mount and drive rules, files mounted while it runs among them; folders
// reached twice; deep and bushy trees under low open-file limits, the
// descriptors the walk leaves free for the program around it, and what it
// passes over when it has none to take; stopping; folders passed over or changed
// while the walk runs; metadata read where asked and on request.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "common/fixture.h"
#include "platform/deltree.h"
#include "platform/findfile.h"
#include "platform/mounts.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;

namespace {

struct HookReset {
    ~HookReset() {
        plat::setEnterFailureHook(nullptr);
        plat::Walk::setThreadsForTests(0);
        plat::Walk::setOpenHookForTests(nullptr);
    }
};

const char* kindName(plat::EntryKind k) {
    switch (k) {
    case plat::EntryKind::File: return "file";
    case plat::EntryKind::Folder: return "folder";
    case plat::EntryKind::Link: return "link";
    case plat::EntryKind::Other: return "other";
    }
    return "?";
}

// Records every callback, with each listing's entries and their metadata.
class Recorder : public plat::WalkVisitor {
public:
    std::vector<std::string> events;
    std::function<void(plat::Walk&, const plat::WalkFolder&)> onEnter;
    bool withMeta = true;

    void enter(plat::Walk& walk, const plat::WalkFolder& f) override {
        std::ostringstream os;
        os << "enter " << f.winPath() << " depth " << f.depth() << ":";
        for (const plat::WalkEntry& e : f) {
            os << " [" << e.hostName() << " " << kindName(e.kind);
            if (withMeta && e.hasMeta && e.kind != plat::EntryKind::Folder) os << " " << e.size;
            os << "]";
        }
        events.push_back(os.str());
        if (onEnter) onEnter(walk, f);
    }
    bool subFolder(plat::Walk&, const plat::WalkFolder& f, std::size_t i) override {
        events.push_back("sub " + std::string(f.winPath()) + " " + std::string(f[i].hostName()));
        return true;
    }
    void passedOver(plat::Walk&, const plat::WalkFolder& f, std::size_t i, int error) override {
        events.push_back("passed " + std::string(f.winPath()) + " " + std::string(f[i].hostName()) + " " +
                         std::to_string(error));
    }
    void leave(plat::Walk&, const plat::WalkFolder& f) override { events.push_back("leave " + std::string(f.winPath())); }
};

std::vector<std::string> walkEvents(const std::string& winFolder, int threads, plat::WalkOptions options = {},
                                    Recorder* rec = nullptr) {
    options.threads = threads;
    Recorder own;
    Recorder& r = rec ? *rec : own;
    plat::Walk walk(options);
    EXPECT_EQ(walk.run(winFolder, r), 0);
    return r.events;
}

// The sequential walk written plainly, with readdir: what the walk must give.
void referenceWalk(const std::string& host, const std::string& win, int depth, std::vector<std::string>& out) {
    DIR* d = opendir(host.c_str());
    ASSERT_NE(d, nullptr) << host;
    std::vector<std::pair<std::string, plat::EntryKind>> entries;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        ASSERT_EQ(lstat((host + "/" + n).c_str(), &st), 0);
        plat::EntryKind k = S_ISDIR(st.st_mode)   ? plat::EntryKind::Folder
                            : S_ISREG(st.st_mode) ? plat::EntryKind::File
                            : S_ISLNK(st.st_mode) ? plat::EntryKind::Link
                                                  : plat::EntryKind::Other;
        entries.emplace_back(n, k);
    }
    closedir(d);
    std::ostringstream os;
    os << "enter " << win << " depth " << depth << ":";
    for (auto& [n, k] : entries) {
        os << " [" << n << " " << kindName(k);
        if (k != plat::EntryKind::Folder) {
            struct stat st;
            lstat((host + "/" + n).c_str(), &st);
            os << " " << st.st_size;
        }
        os << "]";
    }
    out.push_back(os.str());
    for (auto& [n, k] : entries) {
        if (k != plat::EntryKind::Folder || n[0] == '.') continue;
        out.push_back("sub " + win + " " + n);
        referenceWalk(host + "/" + n, (win.back() == '\\' ? win : win + "\\") + n, depth + 1, out);
    }
    out.push_back("leave " + win);
}

// A random tree: folders up to 6 deep, files of random sizes, hidden folders,
// links to files and folders, a link loop and a FIFO.
void makeRandomTree(TempTree& t, const std::string& base, unsigned seed, int folders) {
    std::mt19937 rnd(seed);
    std::vector<std::string> dirs = {base};
    t.mkdir(base);
    for (int i = 0; i < folders; ++i) {
        const std::string parent = dirs[rnd() % dirs.size()];
        if (std::count(parent.begin(), parent.end(), '/') > 6) continue;
        const std::string d = parent + "/" + ((rnd() % 7 == 0) ? "." : "") + "d" + std::to_string(i);
        t.mkdir(d);
        dirs.push_back(d);
        const int files = static_cast<int>(rnd() % 12);
        for (int k = 0; k < files; ++k) t.write(d + "/f" + std::to_string(k) + ".txt", std::string(rnd() % 3000, 'x'));
    }
    fs::create_directory_symlink(t.path(base), t.path(dirs[1 % dirs.size()] + "/loop"));
    fs::create_symlink(t.path(base + "/d0"), t.path(base + "/linkdir"));
    t.write(base + "/plain.txt", "plain");
    fs::create_symlink("plain.txt", t.path(base + "/linkfile"));
    ASSERT_EQ(mkfifo(t.path(base + "/fifo").c_str(), 0600), 0);
}

// A bushy tree, the shape of a system's folders: many small folders nested up
// to six levels, a few files in each.
void makeBushyTree(TempTree& t, const std::string& base, unsigned seed, int folders) {
    std::mt19937 rnd(seed);
    std::vector<std::pair<std::string, int>> parents = {{base, 0}};  // less than six levels down
    t.mkdir(base);
    for (int i = 0; i < folders; ++i) {
        const auto [parent, depth] = parents[rnd() % parents.size()];
        const std::string d = parent + "/d" + std::to_string(i);
        t.mkdir(d);
        if (depth + 1 < 6) parents.emplace_back(d, depth + 1);
        for (int k = 0, n = static_cast<int>(rnd() % 6); k < n; ++k)
            t.write(d + "/f" + std::to_string(k), std::string(rnd() % 200, 'x'));
    }
}

int threadsOfProcess() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Makes a chain of `levels` folders named `name` below host, one file in
// each, relative to folder handles (the whole path is too long for the
// system to take at once).
void makeDeepChain(const std::string& host, int levels, const std::string& name) {
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        int f = openat(fd, ("file" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(f, 0);
        close(f);
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(sub, 0);
        close(fd);
        fd = sub;
    }
    close(fd);
}

struct LowFileLimit {
    struct rlimit saved {};
    explicit LowFileLimit(rlim_t n) {
        getrlimit(RLIMIT_NOFILE, &saved);
        struct rlimit low = saved;
        low.rlim_cur = n;
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~LowFileLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
};

}  // namespace

TEST(Walk, VisitsInTheSequentialOrderWhateverThreadLists) {
    HookReset reset;
    TempTree t;
    makeRandomTree(t, "c", 1, 60);
    ScopedDrives drives({{'C', t.path("c")}});
    std::vector<std::string> expected;
    referenceWalk(t.path("c"), "C:\\", 0, expected);
    for (int threads : {1, 2, 8}) {
        plat::WalkOptions o;
        EXPECT_EQ(walkEvents("C:\\", threads, o), expected) << threads << " threads";
    }
}

TEST(Walk, ParallelEqualsSingleThreadOnRandomTrees) {
    HookReset reset;
    for (unsigned seed : {2u, 3u, 4u}) {
        TempTree t;
        makeRandomTree(t, "c", seed, 400);
        ScopedDrives drives({{'C', t.path("c")}});
        // An unreadable folder, by the test hook.
        plat::setEnterFailureHook([&](std::string_view p) { return p == t.path("c/d5") || p == t.path("c/d9"); });
        plat::WalkOptions o;
        o.stat = plat::WalkOptions::Stat::Picked;
        o.pick = [](std::string_view name, plat::EntryKind) { return name.size() > 6; };
        const auto single = walkEvents("C:\\", 1, o);
        EXPECT_EQ(walkEvents("C:\\", 8, o), single) << "seed " << seed;
        plat::setEnterFailureHook(nullptr);
    }
}

TEST(Walk, ParallelEqualsSingleThreadWithLargeFoldersAndChains) {
    // A folder of thousands of entries has its metadata read by several
    // threads, and is listed before smaller ones; a folder's sub-folders are
    // listed while its files are still being read.
    HookReset reset;
    TempTree t;
    for (int i = 0; i < 3000; ++i)
        t.write("c/big/a rather long file name to make the folder large " + std::to_string(i) + ".txt",
                std::string(static_cast<std::size_t>(i % 50), 'x'));
    for (int i = 0; i < 700; ++i) t.write("c/many/sub" + std::to_string(i) + "/f.txt", std::to_string(i));
    std::string chain = "c/chain";
    for (int d = 0; d < 40; ++d) {
        chain += "/level" + std::to_string(d);
        for (int i = 0; i < 60; ++i) t.write(chain + "/f" + std::to_string(i), std::string(static_cast<std::size_t>(d), 'y'));
    }
    makeBushyTree(t, "c/bushy", 8, 200);
    ScopedDrives drives({{'C', t.path("c")}});
    plat::WalkOptions all;
    plat::WalkOptions picked;
    picked.stat = plat::WalkOptions::Stat::Picked;
    picked.pick = [](std::string_view name, plat::EntryKind) { return name.size() % 2 == 0; };
    for (const plat::WalkOptions& o : {all, picked}) {
        const auto single = walkEvents("C:\\", 1, o);
        EXPECT_EQ(walkEvents("C:\\", 8, o), single);
        EXPECT_EQ(walkEvents("C:\\", 3, o), single);
    }
}

TEST(Walk, ParallelEqualsSingleThreadOnABushyTreeChangedDuringTheWalk) {
    // Threads list far ahead of the visit here; folders removed or exchanged
    // for a link to the outside after that are found as the single-thread
    // walk finds them.
    HookReset reset;
    std::vector<std::string> runs[2];
    for (int run = 0; run < 2; ++run) {
        TempTree t;
        makeBushyTree(t, "c", 5, 1500);
        t.write("outside/secret.txt", "outside");
        ScopedDrives drives({{'C', t.path("c")}});
        Recorder rec;
        int changed = 0;
        rec.onEnter = [&](plat::Walk&, const plat::WalkFolder& f) {
            std::vector<std::string> subs;
            for (const plat::WalkEntry& e : f)
                if (e.kind == plat::EntryKind::Folder) subs.emplace_back(e.hostName());
            if (f.depth() < 2 || subs.size() < 2 || f.hostName().back() % 3 != 0) return;
            const std::string dir = f.hostPath() + "/";
            fs::remove_all(dir + subs.back());
            const std::string link = t.path("link" + std::to_string(changed++));
            fs::create_directory_symlink(t.path("outside"), link);
            ASSERT_EQ(::renameat2(AT_FDCWD, (dir + subs.front()).c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0)
                << std::strerror(errno);
        };
        runs[run] = walkEvents("C:\\", run == 0 ? 1 : 8, {}, &rec);
        EXPECT_GT(changed, 20);
    }
    EXPECT_EQ(runs[1], runs[0]);
    std::string all;
    for (const auto& e : runs[1]) all += e + "\n";
    EXPECT_EQ(all.find("secret.txt"), std::string::npos);
    EXPECT_NE(all.find(" " + std::to_string(ENOENT) + "\n"), std::string::npos);
    EXPECT_NE(all.find(" " + std::to_string(ENOTDIR) + "\n"), std::string::npos);
}

TEST(Walk, StopDuringABushyWalkReturnsAtOnceAndLeavesNoThread) {
    HookReset reset;
    TempTree t;
    makeBushyTree(t, "c", 6, 3000);
    ScopedDrives drives({{'C', t.path("c")}});
    const int before = threadsOfProcess();
    struct StopAt : plat::WalkVisitor {
        int entered = 0, threadsWalking = 0;
        std::chrono::steady_clock::time_point stoppedAt;
        void enter(plat::Walk& walk, const plat::WalkFolder&) override {
            if (++entered != 500) return;
            threadsWalking = threadsOfProcess();
            stoppedAt = std::chrono::steady_clock::now();
            walk.stop();
        }
        void leave(plat::Walk&, const plat::WalkFolder&) override {}
    } v;
    plat::WalkOptions o;
    o.threads = 8;
    plat::Walk walk(o);
    EXPECT_EQ(walk.run("C:\\", v), 0);
    const auto took = std::chrono::steady_clock::now() - v.stoppedAt;
    EXPECT_EQ(v.entered, 500);
    EXPECT_GT(v.threadsWalking, before) << "the walk ran on the caller's thread alone";
    EXPECT_EQ(threadsOfProcess(), before);
    // A few milliseconds on an idle machine; the bound leaves room for a
    // loaded one, and still catches a walk that lists on or waits for a
    // thread that sleeps.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
}

TEST(Walk, FoldersRemovedOrReplacedWhileTheWalkRunsArePassedOver) {
    HookReset reset;
    for (int threads : {1, 8}) {
        TempTree t;
        for (const char* d : {"c/a", "c/gone", "c/swapped", "c/z"})
            for (int i = 0; i < 30; ++i) t.write(std::string(d) + "/f" + std::to_string(i), "x");
        t.write("outside/secret.txt", "outside");
        ScopedDrives drives({{'C', t.path("c")}});
        Recorder rec;
        rec.onEnter = [&](plat::Walk&, const plat::WalkFolder& f) {
            if (f.depth() != 0) return;
            fs::remove_all(t.path("c/gone"));
            // The folder and a link to the outside change places in one
            // step, so the walk meets either the folder or the link.
            fs::create_directory_symlink(t.path("outside"), t.path("link"));
            ASSERT_EQ(::renameat2(AT_FDCWD, t.path("c/swapped").c_str(), AT_FDCWD, t.path("link").c_str(),
                                  RENAME_EXCHANGE),
                      0)
                << std::strerror(errno);
        };
        const auto events = walkEvents("C:\\", threads, {}, &rec);
        std::string all;
        for (const auto& e : events) all += e + "\n";
        EXPECT_EQ(all.find("secret.txt"), std::string::npos) << all;
        EXPECT_NE(all.find("passed C:\\ gone " + std::to_string(ENOENT)), std::string::npos) << all;
        EXPECT_NE(all.find("passed C:\\ swapped " + std::to_string(ENOTDIR)), std::string::npos) << all;
        EXPECT_NE(all.find("enter C:\\z"), std::string::npos) << all;
    }
}

TEST(Walk, MountRootsAndOtherMountsAreNeverEntered) {
    HookReset reset;
    TempTree t;
    t.write("c/data/report.doc", "r");
    t.write("c/view/report.doc", "r");      // stands in for a bind mount of data
    t.write("c/sub/inner.txt", "i");
    t.write("c/mounted/deep/x.txt", "x");  // another mount, not flagged as its root
    ScopedDrives drives({{'C', t.path("c")}});
    // Answered as the kernel would for a bind mount on c/view, and for a
    // folder of another mount whose root lies elsewhere.
    ScopedFakeMounts mounts({{t.path("c/view"), 990}, {t.path("c/mounted"), 991, false}});
    for (int threads : {1, 8}) {
        std::string all;
        for (const auto& e : walkEvents("C:\\", threads)) all += e + "\n";
        EXPECT_EQ(all.find("view"), std::string::npos) << all;
        EXPECT_EQ(all.find("mounted"), std::string::npos) << all;
        EXPECT_NE(all.find("[report.doc file 1]"), std::string::npos) << all;
        EXPECT_NE(all.find("enter C:\\sub"), std::string::npos) << all;
    }
    // The file search takes the same rule.
    std::set<std::string> names;
    TSearchRec sr;
    for (int rc = FindFirst("C:\\*.*", faDirectory, sr); rc == 0; rc = FindNext(sr)) names.insert(sr.Name);
    FindClose(sr);
    EXPECT_EQ(names, (std::set<std::string>{"data", "sub"}));
}

// A file bind-mounted over a file inside the tree and one bound from outside
// it, as containers do for /etc/hosts: neither is a file of the drive, with
// whichever metadata the walk reads, on one thread or several; the file
// mounted is listed once where it lies. "" or what went wrong.
std::string FileMountsLeftOut() {
    std::string out;
    plat::WalkOptions none, picked, all;
    none.stat = plat::WalkOptions::Stat::None;
    picked.stat = plat::WalkOptions::Stat::Picked;
    picked.pick = [](std::string_view name, plat::EntryKind) { return name.find('.') != std::string_view::npos; };
    const std::pair<const char*, plat::WalkOptions> modes[] = {{"no metadata", none}, {"picked", picked}, {"all", all}};
    for (const auto& [mode, options] : modes)
        for (int threads : {1, 8}) {
            std::string events;
            for (const auto& e : walkEvents("C:\\", threads, options)) events += e + "\n";
            const std::string where = std::string(mode) + ", " + std::to_string(threads) + " threads:\n" + events;
            if (events.find("view.txt") != std::string::npos) out += "the file bound from outside was listed, " + where;
            std::size_t copies = 0;
            for (std::size_t at = 0; (at = events.find("[rep.doc ", at)) != std::string::npos; ++at) ++copies;
            if (copies != 1) out += "rep.doc listed " + std::to_string(copies) + " times, " + where;
            if (events.find("[plain.txt file") == std::string::npos) out += "the plain file beside a mount was missed, " + where;
        }
    // Each file listed without its metadata has it read on request: no mount
    // point is among them.
    struct Ask : plat::WalkVisitor {
        std::string problems;
        void enter(plat::Walk&, const plat::WalkFolder&) override {}
        void leave(plat::Walk& walk, const plat::WalkFolder& f) override {
            for (std::size_t i = 0; i < f.size(); ++i) {
                TSearchRec sr;
                if (f[i].kind != plat::EntryKind::Folder && !walk.searchRec(f, i, sr))
                    problems += "no metadata for " + std::string(f[i].hostName()) + "\n";
            }
        }
    } ask;
    plat::Walk walk(none);
    walk.run("C:\\", ask);
    return out + ask.problems;
}

void makeFileMountTree(TempTree& t) {
    t.write("c/rep.doc", "only copy");
    t.write("c/sub/rep.doc", "");
    t.write("c/sub/plain.txt", "p");
    t.write("c/view.txt", "");
    t.write("outside/bindme.txt", "outside");
}

TEST(Walk, FilesMountedOverFilesAreNoFilesOfTheDrive) {
    HookReset reset;
    TempTree t;
    makeFileMountTree(t);
    std::string skip;
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            if (std::string e = BindMount(t.path("c/rep.doc"), t.path("c/sub/rep.doc")); !e.empty()) return e;
            if (std::string e = BindMount(t.path("outside/bindme.txt"), t.path("c/view.txt")); !e.empty()) return e;
            plat::setDrives({{'C', t.path("c")}});
            return FileMountsLeftOut();
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

TEST(Walk, FilesMountedOverFilesAreNoFilesOfTheDriveByTheHook) {
    HookReset reset;
    TempTree t;
    makeFileMountTree(t);
    ScopedDrives drives({{'C', t.path("c")}});
    // Answered as the kernel answers for the two mount points: each the root
    // of a mount of its own.
    ScopedFakeMounts mounts({{t.path("c/sub/rep.doc"), 990}, {t.path("c/view.txt"), 991}});
    EXPECT_EQ(FileMountsLeftOut(), "");
}

TEST(Walk, TheFileSystemRule) {
    // A btrfs subvolume has a device of its own but lies in its parent's mount.
    struct Case {
        plat::FsIdentity parent, child;
        bool other;
    };
    const Case cases[] = {
        {{1, 10, 27, false}, {1, 11, 27, false}, false},  // same mount
        {{1, 10, 27, false}, {2, 256, 27, false}, false},  // subvolume: other device, same mount
        {{1, 10, 27, false}, {1, 12, 40, true}, true},     // bind mount of the same device
        {{1, 10, 27, false}, {1, 13, 40, false}, true},    // a folder of another mount
        {{1, 10, 27, false}, {1, 14, 27, true}, true},     // a mount root, whatever its ID
        {{1, 10, 0, false}, {2, 15, 0, false}, true},      // nothing known: the device decides
        {{1, 10, 0, false}, {1, 16, 0, false}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::otherFileSystem(c.parent, c.child), c.other) << c.child.ino;
    // A file: mounted over when it is a mount's root or of another mount;
    // its device says nothing (overlayfs gives files their layer's).
    const Case files[] = {
        {{1, 10, 27, false}, {1, 11, 27, false}, false},
        {{1, 10, 27, false}, {3, 11, 27, false}, false},  // overlayfs: another device, same mount
        {{1, 10, 27, false}, {1, 12, 40, true}, true},    // a file bind-mounted over it
        {{1, 10, 27, false}, {1, 13, 40, false}, true},
        {{1, 10, 27, false}, {1, 14, 27, true}, true},
        {{1, 10, 0, false}, {2, 15, 0, false}, false},    // nothing known: the mount table decides
    };
    for (const Case& c : files) EXPECT_EQ(plat::mountedOver(c.parent, c.child), c.other) << c.child.ino;
}

TEST(Walk, AFolderReachedTwiceInOneWalkIsWalkedOnce) {
    HookReset reset;
    TempTree t;
    t.write("top/a.txt", "a");
    t.write("top/inner/deeper/c.txt", "c");
    // D: inside C:, and E: the same folder as C:.
    ScopedDrives drives({{'C', t.path("top")}, {'D', t.path("top/inner")}, {'E', t.path("top")}});
    Recorder rec;
    rec.withMeta = false;
    plat::Walk walk{plat::WalkOptions{}};
    for (const char* root : {"C:\\", "D:\\", "E:\\"}) EXPECT_EQ(walk.run(root, rec), 0) << root;
    const std::vector<std::string> expected = {
        "enter C:\\ depth 0: [a.txt file]",    "leave C:\\",
        "enter D:\\ depth 0: [deeper folder]", "sub D:\\ deeper",
        "enter D:\\deeper depth 1: [c.txt file]", "leave D:\\deeper",
        "leave D:\\",
    };
    EXPECT_EQ(rec.events, expected);
}

TEST(Walk, DeepTreeUnderALowOpenFileLimitIsWalkedWhole) {
    HookReset reset;
    TempTree t;
    t.mkdir("c");
    // 2,000 levels; the paths pass 4096 bytes long before the bottom.
    makeDeepChain(t.path("c"), 2000, "dd");
    ScopedDrives drives({{'C', t.path("c")}});
    {
        LowFileLimit low(256);
        for (int threads : {1, 8}) {
            struct Count : plat::WalkVisitor {
                int files = 0, deepest = 0;
                std::size_t longest = 0;
                void enter(plat::Walk&, const plat::WalkFolder& f) override {
                    deepest = std::max(deepest, f.depth());
                    longest = std::max(longest, f.hostPath().size());
                }
                void leave(plat::Walk& walk, const plat::WalkFolder& f) override {
                    for (std::size_t i = 0; i < f.size(); ++i)
                        if (f[i].kind == plat::EntryKind::File && walk.stat(f, i)) ++files;
                }
            } count;
            plat::WalkOptions o;
            o.stat = plat::WalkOptions::Stat::None;
            o.threads = threads;
            plat::Walk walk(o);
            ASSERT_EQ(walk.run("C:\\", count), 0);
            EXPECT_EQ(count.files, 2000) << threads;
            EXPECT_EQ(count.deepest, 2000) << threads;
            EXPECT_GT(count.longest, 4096u);
            EXPECT_EQ(walk.foldersPassedOver(), 0);
        }
    }
    // And the tree deletion takes it all.
    std::int64_t removed = 0;
    const plat::TreeDeleteResult r = plat::deleteTree(t.path("c/dd"), [&](plat::TreeFolder& f, const plat::TreeEntry& e) {
        std::int64_t size = 0;
        if (f.removeEntry(e.name, size) == 0) ++removed;
        return true;
    });
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.gone) << r.reason;
    EXPECT_EQ(removed, 1999);
}

TEST(Walk, StoppedWalkCallsNothingMoreAndKeepsWhatItHad) {
    HookReset reset;
    TempTree t;
    for (int d = 0; d < 200; ++d)
        for (int f = 0; f < 20; ++f) t.write("c/d" + std::to_string(d) + "/f" + std::to_string(f), "x");
    ScopedDrives drives({{'C', t.path("c")}});
    for (int threads : {1, 8}) {
        struct StopAfter : plat::WalkVisitor {
            int entered = 0, afterStop = 0;
            void enter(plat::Walk& walk, const plat::WalkFolder&) override {
                if (walk.stopped()) ++afterStop;
                if (++entered == 10) walk.stop();
            }
            void leave(plat::Walk& walk, const plat::WalkFolder&) override {
                if (walk.stopped()) ++afterStop;
            }
        } v;
        plat::WalkOptions o;
        o.threads = threads;
        plat::Walk walk(o);
        EXPECT_EQ(walk.run("C:\\", v), 0);
        EXPECT_EQ(v.entered, 10);
        EXPECT_EQ(v.afterStop, 0);
        // A stopped walk runs nothing more.
        EXPECT_EQ(walk.run("C:\\", v), 0);
        EXPECT_EQ(v.entered, 10);
    }
}

TEST(Walk, FoldersThatCannotBeEnteredArePassedOverAndCounted) {
    HookReset reset;
    TempTree t;
    t.write("c/a/1.txt");
    t.write("c/locked/inside/2.txt");
    t.write("c/z/3.txt");
    ScopedDrives drives({{'C', t.path("c")}});
    plat::setEnterFailureHook([&](std::string_view p) { return p == t.path("c/locked"); });
    for (int threads : {1, 8}) {
        Recorder rec;
        plat::WalkOptions o;
        o.threads = threads;
        plat::Walk walk(o);
        ASSERT_EQ(walk.run("C:\\", rec), 0);
        EXPECT_EQ(walk.foldersPassedOver(), 1);
        EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "passed C:\\ locked " + std::to_string(EACCES)), 1);
        for (const auto& e : rec.events) EXPECT_EQ(e.find("inside"), std::string::npos) << e;
    }
    // The start folder itself: not opened, nothing visited.
    plat::setEnterFailureHook([&](std::string_view p) { return p == t.path("c"); });
    Recorder rec;
    plat::Walk walk{plat::WalkOptions{}};
    EXPECT_EQ(walk.run("C:\\", rec), EACCES);
    EXPECT_TRUE(rec.events.empty());
}

TEST(Walk, MetadataWhereAskedAndOnRequest) {
    HookReset reset;
    TempTree t;
    t.write("c/a.log", std::string(100, 'x'));
    t.write("c/b.txt", std::string(200, 'x'));
    t.write("c/.hidden", "h");
    t.mkdir("c/sub");
    fs::create_symlink("a.log", t.path("c/ln"));
    ASSERT_EQ(chmod(t.path("c/b.txt").c_str(), 0444), 0);
    ScopedDrives drives({{'C', t.path("c")}});

    struct Check : plat::WalkVisitor {
        std::string problems;
        std::map<std::string, bool> metaAtEnter;
        void enter(plat::Walk& walk, const plat::WalkFolder& f) override {
            if (f.depth()) return;
            for (std::size_t i = 0; i < f.size(); ++i) {
                const plat::WalkEntry& e = f[i];
                metaAtEnter[std::string(e.hostName())] = e.hasMeta;
                // On request: the same as the file search gives.
                TSearchRec viaWalk, viaFind;
                if (!walk.searchRec(f, i, viaWalk)) {
                    problems += "no searchRec for " + std::string(e.hostName()) + "\n";
                    continue;
                }
                if (FindFirst("C:\\" + viaWalk.Name, faAnyFile, viaFind) != 0) {
                    problems += "FindFirst missed " + viaWalk.Name + "\n";
                    continue;
                }
                // (A folder's last access moves when a worker lists it ahead.)
                const bool folder = e.kind == plat::EntryKind::Folder;
                if (viaWalk.Attr != viaFind.Attr || viaWalk.Size != viaFind.Size || viaWalk.Time != viaFind.Time ||
                    (!folder && viaWalk.FindData.ftLastAccessTime != viaFind.FindData.ftLastAccessTime) ||
                    viaWalk.FindData.ftCreationTime != viaFind.FindData.ftCreationTime ||
                    viaWalk.HostPath != viaFind.HostPath)
                    problems += "differs from FindFirst: " + viaWalk.Name + "\n";
                FindClose(viaFind);
            }
        }
        void leave(plat::Walk&, const plat::WalkFolder&) override {}
    };
    Check c;
    plat::WalkOptions o;
    o.stat = plat::WalkOptions::Stat::Picked;
    o.pick = [](std::string_view name, plat::EntryKind) { return name.size() >= 4 && name.substr(name.size() - 4) == ".log"; };
    plat::Walk walk(o);
    ASSERT_EQ(walk.run("C:\\", c), 0);
    EXPECT_EQ(c.problems, "");
    const std::map<std::string, bool> expected = {
        {"a.log", true}, {"b.txt", false}, {".hidden", false}, {"sub", true}, {"ln", false}};
    EXPECT_EQ(c.metaAtEnter, expected);
}

TEST(Walk, AttributesAndTheirFilterAsTheFileSearchHasThem) {
    plat::WalkEntry e;
    const auto attr = [&](plat::EntryKind k, const char* name, bool meta, unsigned mode) {
        e = plat::WalkEntry{};
        e.name = name;
        e.nameLen = static_cast<std::uint32_t>(std::strlen(name));
        e.kind = k;
        e.hasMeta = meta;
        e.mode = mode;
        return plat::EntryAttr(e);
    };
    EXPECT_EQ(attr(plat::EntryKind::File, "a", true, S_IFREG | 0644), faArchive);
    EXPECT_EQ(attr(plat::EntryKind::File, "a", true, S_IFREG | 0444), faArchive | faReadOnly);
    EXPECT_EQ(attr(plat::EntryKind::File, ".a", false, 0), faArchive | faHidden);
    EXPECT_EQ(attr(plat::EntryKind::Folder, "d", true, S_IFDIR | 0755), faDirectory);
    EXPECT_EQ(attr(plat::EntryKind::Link, "l", true, S_IFLNK | 0777), faSysFile);
    EXPECT_EQ(attr(plat::EntryKind::Other, "p", true, S_IFIFO | 0444), faSysFile | faReadOnly);

    EXPECT_TRUE(plat::AttrPasses(faArchive | faReadOnly, 0));
    EXPECT_FALSE(plat::AttrPasses(faArchive | faHidden, 0));
    EXPECT_TRUE(plat::AttrPasses(faArchive | faHidden, faHidden));
    EXPECT_FALSE(plat::AttrPasses(faDirectory, faReadOnly | faArchive));
    EXPECT_TRUE(plat::AttrPasses(faDirectory, faDirectory));
    EXPECT_FALSE(plat::AttrPasses(faDirectory | faHidden, faDirectory));
    EXPECT_TRUE(plat::AttrPasses(faSysFile | faHidden, faAnyFile));
}

TEST(Walk, RealBindMountsAreNeverEntered) {
    HookReset reset;
    TempTree t;
    t.write("c/data/report.doc", "r");
    t.mkdir("c/view");
    t.write("c/sub/x.txt", "x");
    std::string skip;
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            if (std::string e = BindMount(t.path("c/data"), t.path("c/view")); !e.empty()) return e;
            plat::setDrives({{'C', t.path("c")}});
            std::string out;
            for (int threads : {1, 8}) {
                plat::WalkOptions o;
                o.threads = threads;
                Recorder rec;
                plat::Walk walk(o);
                if (walk.run("C:\\", rec) != 0) return "the drive could not be walked";
                std::string all;
                for (const auto& e : rec.events) all += e + "\n";
                if (all.find("view") != std::string::npos) out += "the bind mount was listed:\n" + all;
                if (all.find("report.doc") == std::string::npos) out += "the folder itself was not walked:\n" + all;
            }
            TSearchRec sr;
            for (int rc = FindFirst("C:\\*.*", faDirectory, sr); rc == 0; rc = FindNext(sr))
                if (sr.Name == "view") out += "FindFirst listed the bind mount\n";
            FindClose(sr);
            // A bind mount given its own drive: the same folder is walked once.
            plat::setDrives({{'C', t.path("c")}, {'D', t.path("c/view")}});
            Recorder rec;
            plat::Walk walk{plat::WalkOptions{}};
            walk.run("C:\\", rec);
            walk.run("D:\\", rec);
            int seen = 0;
            for (const auto& e : rec.events) seen += e.find("report.doc") != std::string::npos;
            if (seen != 1) out += "report.doc listed " + std::to_string(seen) + " times\n";
            // The drive table gives the bind mount a letter of its own.
            unsetenv("DOS_DRIVES");
            plat::reloadDrives();
            bool lettered = false;
            for (const auto& d : plat::drives()) lettered |= d.hostRoot == t.path("c/view");
            if (!lettered) out += "the bind mount got no drive letter\n";
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

namespace {

// "" when the events equal the expected ones, else where they part.
std::string firstDifference(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    const std::size_t n = std::min(got.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i)
        if (got[i] != expected[i]) return "event " + std::to_string(i) + ": " + got[i] + "\n  expected: " + expected[i];
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " events, expected " + std::to_string(expected.size());
    return {};
}

// The descriptor numbers below the open-file limit that are free, as the
// kernel gives them out, counted without taking one: poll answers POLLNVAL
// for each.
int freeDescriptors() {
    struct rlimit rl {};
    ::getrlimit(RLIMIT_NOFILE, &rl);
    std::vector<pollfd> fds(rl.rlim_cur);
    for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {static_cast<int>(i), 0, 0};
    if (::poll(fds.data(), fds.size(), 0) < 0) return -1;
    return static_cast<int>(std::count_if(fds.begin(), fds.end(), [](const pollfd& p) { return p.revents & POLLNVAL; }));
}

// The fewest free descriptors seen just after each descriptor a walk opens,
// on whichever thread, while it lives.
struct LowestFree {
    std::mutex mu;
    int lowest = 1 << 30;
    LowestFree() {
        plat::Walk::setOpenHookForTests([this] {
            const int free = freeDescriptors();
            std::lock_guard<std::mutex> lock(mu);
            lowest = std::min(lowest, free);
        });
    }
    ~LowestFree() { plat::Walk::setOpenHookForTests(nullptr); }
};

// What the walk gives when it has the start folder's handle and not one
// more: the start listed, each of its sub-folders passed over for want of
// handles, in the order of the whole walk's events.
std::vector<std::string> startAlone(const std::vector<std::string>& whole) {
    std::vector<std::string> out{whole.front()};
    const std::string sub = "sub C:\\ ";
    for (const std::string& e : whole)
        if (e.compare(0, sub.size(), sub) == 0) {
            out.push_back(e);
            out.push_back("passed C:\\ " + e.substr(sub.size()) + " " + std::to_string(EMFILE));
        }
    out.push_back("leave C:\\");
    return out;
}

}  // namespace

TEST(Walk, WholeUnderLowOpenFileLimitsWithEveryThreadCount) {
    // The same visit as one thread at an ordinary limit, with nothing passed
    // over, however few handles the process may open; and whatever the
    // program around the walk holds (as a window holds its connections),
    // the walk never leaves it fewer than the reserve free.
    HookReset reset;
    TempTree t;
    makeBushyTree(t, "c", 11, 3000);
    ScopedDrives drives({{'C', t.path("c")}});
    const std::vector<std::string> expected = walkEvents("C:\\", 1);
    struct Case {
        rlim_t limit;
        int threads;
        int held;  // descriptors the program holds beside the standard three and the answer's pipe
    };
    const Case cases[] = {{16, 8, 0}, {24, 8, 0}, {32, 8, 0}, {64, 8, 0}, {16, 1, 0}, {24, 3, 0},
                          {16, 8, 2}, {16, 1, 2}, {24, 8, 6}, {32, 8, 12}, {64, 8, 20}};
    for (const Case& c : cases) {
        const std::string problem = WithFileLimit(c.limit, [&]() -> std::string {
            if (std::string e = holdDescriptors(c.held); !e.empty()) return e;
            plat::WalkOptions o;
            o.threads = c.threads;
            Recorder rec;
            LowestFree lowest;
            plat::Walk walk(o);
            if (const int rc = walk.run("C:\\", rec); rc != 0) return "run: " + std::string(std::strerror(rc));
            std::string out = firstDifference(rec.events, expected);
            if (walk.foldersPassedOver() != 0) out += "\n" + std::to_string(walk.foldersPassedOver()) + " passed over";
            if (lowest.lowest < plat::Walk::reservedHandles())
                out += "\nonly " + std::to_string(lowest.lowest) + " descriptors were left free, below the reserve of " +
                       std::to_string(plat::Walk::reservedHandles());
            return out;
        });
        EXPECT_EQ(problem, "") << "limit " << c.limit << ", " << c.threads << " threads, " << c.held << " held";
    }
}

TEST(Walk, ALimitTooLowForAnyHandlePassesOverWhatItCannotOpen) {
    // The program holds so many of the limit's descriptors that the reserve
    // leaves the walk the start folder's handle alone, or not even that:
    // what it cannot open is passed over and counted, and it takes nothing
    // of the reserve.
    HookReset reset;
    TempTree t;
    makeBushyTree(t, "c", 13, 300);
    ScopedDrives drives({{'C', t.path("c")}});
    const std::vector<std::string> whole = walkEvents("C:\\", 1);
    const std::vector<std::string> alone = startAlone(whole);
    ASSERT_GT(alone.size(), 4u);
    struct Case {
        int held;
        int threads;
        const std::vector<std::string>* expected;  // null: nothing visited
        std::int64_t passedOver;
    };
    const std::int64_t subFolders = static_cast<std::int64_t>(alone.size() - 2) / 2;
    const Case cases[] = {{3, 1, &alone, subFolders}, {3, 8, &alone, subFolders}, {4, 8, nullptr, 1}, {9, 1, nullptr, 1}};
    for (const Case& c : cases) {
        const std::string problem = WithFileLimit(16, [&]() -> std::string {
            if (std::string e = holdDescriptors(c.held); !e.empty()) return e;
            const int freeBefore = freeDescriptors();
            std::string out;
            {
                plat::WalkOptions o;
                o.threads = c.threads;
                Recorder rec;
                LowestFree lowest;
                plat::Walk walk(o);
                if (const int rc = walk.run("C:\\", rec); rc != 0) return "run: " + std::string(std::strerror(rc));
                out = firstDifference(rec.events, c.expected ? *c.expected : std::vector<std::string>());
                if (walk.foldersPassedOver() != c.passedOver)
                    out += "\n" + std::to_string(walk.foldersPassedOver()) + " passed over, expected " +
                           std::to_string(c.passedOver);
                if (lowest.lowest < plat::Walk::reservedHandles())
                    out += "\nonly " + std::to_string(lowest.lowest) + " descriptors were left free";
            }
            if (freeDescriptors() != freeBefore) out += "\nthe walk left descriptors open";
            return out;
        });
        EXPECT_EQ(problem, "") << c.held << " held, " << c.threads << " threads";
    }
}

TEST(Walk, TheProgramTakingHandlesDuringTheWalkKeepsItsReserve) {
    // The visitor (standing for the program around the walk) takes every
    // descriptor still free but a few as soon as the walk begins. With one
    // left above the reserve, the walk goes on with that one beside its
    // start folder's, its threads handing back what they cannot open (the
    // one open that showed it the program's new descriptors is closed at
    // once). With fewer, it keeps none of them: each sub-folder of the start
    // is passed over and counted.
    HookReset reset;
    TempTree t;
    makeBushyTree(t, "c", 12, 2000);
    ScopedDrives drives({{'C', t.path("c")}});
    const std::vector<std::string> whole = walkEvents("C:\\", 1);
    const std::vector<std::string> alone = startAlone(whole);
    for (const bool oneAbove : {true, false})
        for (int threads : {1, 8}) {
            const std::string problem = WithFileLimit(64, [&]() -> std::string {
                const int reserve = plat::Walk::reservedHandles();
                const int left = oneAbove ? reserve + 1 : 1;
                plat::WalkOptions o;
                o.threads = threads;
                // The same walk once while handles are free: a sanitizer's
                // runtime checks a type the first time it meets it through a
                // pipe of its own, which it could not open below.
                {
                    Recorder warm;
                    if (const int rc = plat::Walk(o).run("C:\\", warm); rc != 0)
                        return "first run: " + std::string(std::strerror(rc));
                }
                Recorder rec;
                std::vector<int> taken;
                LowestFree lowest;
                rec.onEnter = [&](plat::Walk&, const plat::WalkFolder& f) {
                    if (f.depth() != 0) return;
                    for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
                    for (int i = 0; i < left && !taken.empty(); ++i) {
                        ::close(taken.back());
                        taken.pop_back();
                    }
                    std::lock_guard<std::mutex> lock(lowest.mu);
                    lowest.lowest = 1 << 30;  // from here on
                };
                plat::Walk walk(o);
                const int rc = walk.run("C:\\", rec);
                for (int fd : taken) ::close(fd);
                if (rc != 0) return "run: " + std::string(std::strerror(rc));
                if (taken.empty()) return "no handle was taken";
                std::string out = firstDifference(rec.events, oneAbove ? whole : alone);
                const std::int64_t passed = oneAbove ? 0 : static_cast<std::int64_t>(alone.size() - 2) / 2;
                if (walk.foldersPassedOver() != passed)
                    out += "\n" + std::to_string(walk.foldersPassedOver()) + " passed over, expected " + std::to_string(passed);
                if (oneAbove && lowest.lowest < reserve - 1)
                    out += "\nonly " + std::to_string(lowest.lowest) + " descriptors were left free";
                return out;
            });
            EXPECT_EQ(problem, "") << threads << " threads, " << (oneAbove ? "one above the reserve" : "one") << " left";
        }
}

TEST(Walk, AFileMountedOverAFileDuringTheWalkIsNoFileOfTheDrive) {
    // The mount comes after the walk has read the mount table, before the
    // folder holding it is listed: only the walk's own look at each file
    // can tell.
    HookReset reset;
    TempTree t;
    t.write("c/a/rep.doc", "mine");
    t.write("c/a/plain.txt", "p");
    t.write("c/b/x.txt", "x");
    t.write("outside/bindme.txt", "outside");
    std::string skip;
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            plat::setDrives({{'C', t.path("c")}});
            const std::string target = t.path("c/a/rep.doc");
            std::string out;
            struct Case {
                plat::WalkOptions::Stat stat;
                int threads;
            };
            const Case cases[] = {{plat::WalkOptions::Stat::All, 1},
                                  {plat::WalkOptions::Stat::All, 8},
                                  {plat::WalkOptions::Stat::Picked, 8},
                                  {plat::WalkOptions::Stat::None, 1},
                                  {plat::WalkOptions::Stat::None, 8}};
            for (const Case& c : cases) {
                const std::string where = "stat " + std::to_string(static_cast<int>(c.stat)) + ", " +
                                          std::to_string(c.threads) + " threads: ";
                plat::WalkOptions o;
                o.stat = c.stat;
                o.threads = c.threads;
                o.pick = [](std::string_view, plat::EntryKind) { return true; };
                Recorder rec;
                rec.withMeta = false;
                std::string mountError;
                bool readOnRequest = false;
                rec.onEnter = [&](plat::Walk& walk, const plat::WalkFolder& f) {
                    if (f.depth() == 0) mountError = BindMount(t.path("outside/bindme.txt"), target);
                    if (f.hostName() != "a") return;
                    for (std::size_t i = 0; i < f.size(); ++i)
                        if (f[i].hostName() == "rep.doc") {
                            TSearchRec sr;
                            readOnRequest = walk.searchRec(f, i, sr);
                        }
                };
                plat::Walk walk(o);
                if (walk.run("C:\\", rec) != 0) return where + "the drive could not be walked";
                if (!mountError.empty()) return mountError;
                std::string all;
                for (const auto& e : rec.events) all += e + "\n";
                if (all.find("[plain.txt file]") == std::string::npos) out += where + "the plain file was missed\n" + all;
                // Where the walk reads metadata, the file is left out of the
                // listing; where it does not, reading it on request fails.
                if (c.stat != plat::WalkOptions::Stat::None && all.find("rep.doc") != std::string::npos)
                    out += where + "the mount point was listed\n" + all;
                if (readOnRequest) out += where + "the mount point's metadata was read\n";
                if (::umount2(target.c_str(), 0) != 0) return "umount: " + std::string(std::strerror(errno));
            }
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}
