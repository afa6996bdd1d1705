// The trash: home trash in a fixture XDG_DATA_HOME, .trashinfo contents,
// name collisions, refusals that leave everything in place, and the choice
// of a volume's trash folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <grp.h>

#include "common/fixture.h"
#include "platform/deltree.h"
#include "platform/trash.h"

namespace fs = std::filesystem;

namespace {

struct HookReset {
    ~HookReset() {
        plat::setTrashFailureHook(nullptr);
    }
};

std::string decodePath(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Info {
    std::string path;
    std::string date;
};

// Reads a .trashinfo and checks its form.
Info readInfo(const TempTree& t, const std::string& rel) {
    std::string text = t.read(rel);
    std::smatch m;
    static const std::regex form(
        "\\[Trash Info\\]\nPath=([A-Za-z0-9/%._~-]+)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");
    EXPECT_TRUE(std::regex_match(text, m, form)) << text;
    if (m.size() < 3) return {};
    return {decodePath(m[1]), m[2]};
}

mode_t modeOf(const std::string& p) {
    struct stat st{};
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(Trash, HomeTrashIsMadeWhenMissingAndTakesTheFileWithItsInfo) {
    TempTree t;
    t.write("work/sub dir/r%port é.txt", "12345");
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    // The current folder must never receive files/ or info/.
    std::string cwd = fs::current_path();
    fs::current_path(t.path("work"));
    std::time_t before = std::time(nullptr);
    plat::TrashResult r = plat::moveToTrash(t.path("work/sub dir/r%port é.txt"));
    std::time_t after = std::time(nullptr);
    fs::current_path(cwd);

    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.size, 5);
    EXPECT_EQ(r.trashDir, t.path("data/Trash"));
    EXPECT_FALSE(t.exists("work/sub dir/r%port é.txt"));
    EXPECT_EQ(t.read("data/Trash/files/r%port é.txt"), "12345");
    EXPECT_EQ(modeOf(t.path("data/Trash/files")), 0700u);
    EXPECT_EQ(modeOf(t.path("data/Trash/info")), 0700u);
    EXPECT_FALSE(t.exists("work/files"));
    EXPECT_FALSE(t.exists("work/info"));

    Info info = readInfo(t, "data/Trash/info/r%port é.txt.trashinfo");
    EXPECT_EQ(info.path, t.path("work/sub dir/r%port é.txt"));
    // The date is local time, taken while the call ran.
    char lo[32], hi[32];
    struct tm tm;
    localtime_r(&before, &tm);
    strftime(lo, sizeof lo, "%Y-%m-%dT%H:%M:%S", &tm);
    localtime_r(&after, &tm);
    strftime(hi, sizeof hi, "%Y-%m-%dT%H:%M:%S", &tm);
    EXPECT_GE(info.date, std::string(lo));
    EXPECT_LE(info.date, std::string(hi));
}

TEST(Trash, CollisionsGetNewNamesAndNothingInTheTrashIsReplaced) {
    TempTree t;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    t.write("a/x.txt", "first");
    t.write("b/x.txt", "second");
    t.write("c/x.txt", "third");
    // A leftover in files/ without its .trashinfo keeps its name too.
    t.write("data/Trash/files/x.txt.3", "orphan");

    for (const char* d : {"a", "b", "c"}) {
        plat::TrashResult r = plat::moveToTrash(t.path(std::string(d) + "/x.txt"));
        ASSERT_TRUE(r.ok) << r.reason;
    }
    EXPECT_EQ(t.read("data/Trash/files/x.txt"), "first");
    EXPECT_EQ(t.read("data/Trash/files/x.txt.2"), "second");
    EXPECT_EQ(t.read("data/Trash/files/x.txt.3"), "orphan");
    EXPECT_EQ(t.read("data/Trash/files/x.txt.4"), "third");
    EXPECT_EQ(readInfo(t, "data/Trash/info/x.txt.trashinfo").path, t.path("a/x.txt"));
    EXPECT_EQ(readInfo(t, "data/Trash/info/x.txt.2.trashinfo").path, t.path("b/x.txt"));
    EXPECT_EQ(readInfo(t, "data/Trash/info/x.txt.4.trashinfo").path, t.path("c/x.txt"));
    EXPECT_FALSE(t.exists("data/Trash/info/x.txt.3.trashinfo"));
}

TEST(Trash, RefusedMoveLeavesTheFileAndNoInfo) {
    TempTree t;
    HookReset reset;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    t.write("w/keep.txt", "data");
    plat::setTrashFailureHook([&](std::string_view p) { return p == t.path("w/keep.txt") ? EACCES : 0; });
    plat::TrashResult r = plat::moveToTrash(t.path("w/keep.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EACCES);
    EXPECT_NE(r.reason.find(t.path("w/keep.txt")), std::string::npos) << r.reason;
    EXPECT_EQ(t.read("w/keep.txt"), "data");
    EXPECT_FALSE(r.binFailed);
    // The trash folders made for it went again with it staying.
    EXPECT_FALSE(t.exists("data"));

    // A trash folder that cannot be made is the bin's failure, not the file's.
    plat::setTrashFailureHook(nullptr);
    ScopedEnv broken("XDG_DATA_HOME", t.path("w/keep.txt"));
    r = plat::moveToTrash(t.path("w/keep.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.binFailed);
    EXPECT_EQ(r.error, ENOTDIR);
    EXPECT_EQ(t.read("w/keep.txt"), "data");
}

TEST(Trash, EntriesGoAsThemselves) {
    TempTree t;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    t.write("outside/target.txt", "precious");
    t.mkdir("w");
    fs::create_symlink(t.path("outside"), t.path("w/link"));
    ASSERT_EQ(mkfifo(t.path("w/pipe").c_str(), 0600), 0);
    const std::string longName(240, 'n');
    t.write("w/" + longName, "long");
    std::string bad = "w/bad\xff\xfe name";
    t.write(bad, "bytes");

    for (const std::string& rel : std::vector<std::string>{"w/link", "w/pipe", "w/" + longName, bad}) {
        plat::TrashResult r = plat::moveToTrash(t.path(rel));
        ASSERT_TRUE(r.ok) << rel << ": " << r.reason;
        EXPECT_FALSE(t.exists(rel)) << rel;
        std::string infoName = fs::path(r.infoFile).filename();
        EXPECT_LE(infoName.size(), 255u);
        EXPECT_EQ(readInfo(t, "data/Trash/info/" + infoName).path, t.path(rel)) << rel;
    }
    EXPECT_TRUE(fs::is_symlink(t.path("data/Trash/files/link")));
    EXPECT_EQ(t.read("outside/target.txt"), "precious");
    EXPECT_EQ(t.read("data/Trash/files/bad\xff\xfe name"), "bytes");
}

TEST(Trash, MissingEntryFailsWithAReason) {
    TempTree t;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    plat::TrashResult r = plat::moveToTrash(t.path("nothing.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_FALSE(r.reason.empty());
    r = plat::moveToTrash("relative/path");
    EXPECT_FALSE(r.ok);
}

TEST(Trash, HomeTrashFollowsXdgDataHomeElseHome) {
    TempTree t;
    {
        ScopedEnv xdg("XDG_DATA_HOME", t.path("x/"));
        EXPECT_EQ(plat::homeTrashPath(), t.path("x/Trash"));
    }
    ScopedEnv home("HOME", t.path("home"));
    for (const std::optional<std::string>& v : {std::optional<std::string>(), std::optional<std::string>(""),
                                                std::optional<std::string>("relative/data")}) {
        ScopedEnv xdg("XDG_DATA_HOME", v);
        EXPECT_EQ(plat::homeTrashPath(), t.path("home/.local/share/Trash"));
    }
}

TEST(Trash, VolumeTrashFolderFollowsTheRules) {
    const std::string uid = std::to_string(getuid());
    struct Case {
        const char* name;
        std::function<void(TempTree&)> setUp;
        std::string expected;  // relative to the volume's top folder
    };
    const std::vector<Case> cases = {
        {"no shared folder", [](TempTree&) {}, ".Trash-" + uid},
        {"sticky shared folder",
         [](TempTree& t) {
             t.mkdir(".Trash");
             chmod(t.path(".Trash").c_str(), 01777);
         },
         ".Trash/" + uid},
        {"shared folder without sticky bit",
         [](TempTree& t) {
             t.mkdir(".Trash");
             chmod(t.path(".Trash").c_str(), 0777);
         },
         ".Trash-" + uid},
        {"shared folder is a link to a sticky folder",
         [](TempTree& t) {
             t.mkdir("elsewhere");
             chmod(t.path("elsewhere").c_str(), 01777);
             fs::create_directory_symlink(t.path("elsewhere"), t.path(".Trash"));
         },
         ".Trash-" + uid},
        {"own folder in the shared one is a link",
         [&uid](TempTree& t) {
             t.mkdir(".Trash");
             chmod(t.path(".Trash").c_str(), 01777);
             t.mkdir("elsewhere");
             fs::create_directory_symlink(t.path("elsewhere"), t.path(".Trash/" + uid));
         },
         ".Trash-" + uid},
    };
    for (const Case& c : cases) {
        TempTree t;
        c.setUp(t);
        std::string why;
        EXPECT_EQ(plat::topdirTrashPath(t.root(), &why), t.path(c.expected)) << c.name << ": " << why;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(t.path(c.expected)))) << c.name;
        EXPECT_EQ(modeOf(t.path(c.expected)), 0700u) << c.name;
    }
    // A .Trash-$uid that is a link is never used.
    TempTree t;
    t.mkdir("elsewhere");
    fs::create_directory_symlink(t.path("elsewhere"), t.path(".Trash-" + uid));
    std::string why;
    EXPECT_EQ(plat::topdirTrashPath(t.root(), &why), "");
    EXPECT_FALSE(why.empty());
}

TEST(Trash, PathEncoding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/a.txt", "/home/u/a.txt"},
        {"/a b/c%d", "/a%20b/c%25d"},
        {"/\xc3\xa9", "/%C3%A9"},
        {"/x\n#?", "/x%0A%23%3F"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(plat::encodeTrashPath(in), out) << in;
}

TEST(Trash, TakesFilesOnlyNeverFolders) {
    TempTree t;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    t.write("w/folder/inside.txt", "x");
    plat::TrashResult r = plat::moveToTrash(t.path("w/folder"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_TRUE(t.exists("w/folder/inside.txt"));
    EXPECT_FALSE(t.exists("data/Trash/files/folder"));
}

TEST(Trash, NoLinkIsFollowedInTheFoldersOfThePath) {
    TempTree t;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    t.write("outside/o.txt", "outside");
    t.mkdir("w");
    fs::create_directory_symlink(t.path("outside"), t.path("w/lnk"));
    plat::TrashResult r = plat::moveToTrash(t.path("w/lnk/o.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(t.read("outside/o.txt"), "outside");
}

// A file on another mount than the home trash goes to the trash at that
// mount's mount point ($topdir), whose .trashinfo names it relative to
// $topdir. The mount is told by the test hook as the kernel would tell it.
TEST(Trash, VolumeTrashNamesTheFileRelativeToItsTopdir) {
    HookReset reset;
    TempTree t;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    t.write("vol/sub dir/f.txt", "on the volume");
    ScopedFakeMounts mounts({{t.path("vol"), 990}});
    const std::string uid = std::to_string(getuid());
    plat::TrashResult r = plat::moveToTrash(t.path("vol/sub dir/f.txt"));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.trashDir, t.path("vol/.Trash-" + uid));
    EXPECT_EQ(t.read("vol/.Trash-" + uid + "/files/f.txt"), "on the volume");
    EXPECT_EQ(readInfo(t, "vol/.Trash-" + uid + "/info/f.txt.trashinfo").path, "sub dir/f.txt");
    EXPECT_FALSE(t.exists("data/Trash/files/f.txt"));
}

TEST(Trash, RealBindMountGetsItsOwnTrashAtItsMountPoint) {
    TempTree t;
    t.write("src/keep.txt", "k");
    t.write("src/f.txt", "f");
    t.mkdir("mnt");
    t.mkdir("data");
    const std::string uid = std::to_string(getuid());
    std::string skip;
    const std::string problem = InPrivateMounts(
        [&]() -> std::string {
            if (std::string e = BindMount(t.path("src"), t.path("mnt")); !e.empty()) return e;
            setenv("XDG_DATA_HOME", t.path("data").c_str(), 1);
            plat::TrashResult r = plat::moveToTrash(t.path("mnt/f.txt"));
            if (!r.ok) return "not trashed: " + r.reason;
            if (r.trashDir != t.path("mnt/.Trash-" + uid)) return "trash at " + r.trashDir;
            std::ifstream in(r.infoFile);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find("\nPath=f.txt\n") == std::string::npos) return "info: " + text;
            return {};
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

namespace {

// Makes `levels` folders named `name`, one in the other, below the folder
// host, relative to folder handles (the whole path is longer than the system
// takes at once), and writes `file` with `content` in the deepest. Answers
// the deepest folder's host path.
std::string makeChain(const std::string& host, int levels, const std::string& name, const std::string& file,
                      const std::string& content) {
    std::string path = host;
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        mkdirat(fd, name.c_str(), 0755);
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = sub;
        path += "/" + name;
    }
    EXPECT_GE(fd, 0);
    const int f = openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(f, 0);
    EXPECT_EQ(write(f, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(f);
    close(fd);
    return path;
}

// Removes such a chain (TempTree's removal works by whole paths).
void removeChain(const std::string& top) {
    plat::deleteTree(top, [](plat::TreeFolder& f, const plat::TreeEntry& e) {
        std::int64_t size = 0;
        f.removeEntry(e.name, size);
        return true;
    });
}

std::string readAll(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The decoded Path= of a .trashinfo at a host path, "" when it has none.
std::string infoPathOf(const std::string& host) {
    const std::string text = readAll(host);
    const auto p = text.find("\nPath=");
    if (text.rfind("[Trash Info]\n", 0) != 0 || p == std::string::npos) return {};
    return decodePath(text.substr(p + 6, text.find('\n', p + 6) - p - 6));
}

}  // namespace

namespace {
// Runs body in a private mount namespace with a small tmpfs mounted on t's
// folder "vol" and the home trash in t's "data": a volume of its own whose
// trash is written inside the fixture alone. skip: why it could not run.
std::string OnTmpfsVolume(TempTree& t, const std::function<std::string()>& body, std::string& skip) {
    t.mkdir("vol");
    return InPrivateMounts(
        [&]() -> std::string {
            if (::mount("tmpfs", t.path("vol").c_str(), "tmpfs", 0, "size=1m") != 0)
                return std::string("SKIP:cannot mount a tmpfs: ") + strerror(errno);
            setenv("XDG_DATA_HOME", t.path("data").c_str(), 1);
            return body();
        },
        skip);
}
}  // namespace

// A file on another file system than the home trash goes to its own volume's
// trash folder, never across devices: a tmpfs mounted in a private mount
// namespace, so that nothing is written outside the fixture.
TEST(Trash, OtherVolumeUsesItsOwnTrash) {
    TempTree t;
    const std::string uid = std::to_string(getuid());
    std::string skip;
    const std::string problem = OnTmpfsVolume(
        t,
        [&]() -> std::string {
            fs::create_directories(t.path("vol/sub dir"));
            std::ofstream(t.path("vol/sub dir/f.txt")) << "on the volume";
            const plat::TrashResult r = plat::moveToTrash(t.path("vol/sub dir/f.txt"));
            if (!r.ok) return "not trashed: " + r.reason;
            if (r.trashDir != t.path("vol/.Trash-" + uid)) return "trashed in " + r.trashDir;
            if (readAll(r.trashedAs) != "on the volume") return "content: " + readAll(r.trashedAs);
            // A volume's trash names the file relative to the volume's mount point.
            if (infoPathOf(r.infoFile) != "sub dir/f.txt") return "info: " + readAll(r.infoFile);
            if (fs::exists(t.path("data"))) return "the home trash was made";
            return {};
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

// A trash folder is made only where an entry goes: what a refused entry made
// is gone again, and what was there before stays.
TEST(Trash, NoTrashFolderIsLeftForAnEntryThatStays) {
    HookReset reset;
    const std::string uid = std::to_string(getuid());
    struct Case {
        const char* name;
        bool homeBefore;  // data/Trash/files and info/ exist beforehand
        int refusal;      // what the hook answers for every move
        bool onVolume;    // the fixture is a mount of its own (its top: the device's top)
    };
    const std::vector<Case> cases = {
        {"home trash made, the move refused", false, EACCES, false},
        {"home trash made on a volume, the kernel refuses the move", false, EXDEV, true},
        {"a home trash that was there stays", true, EACCES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        ScopedEnv env("XDG_DATA_HOME", t.path("home/data"));
        t.write("w/f.txt", "stays");
        if (c.homeBefore) {
            t.mkdir("home/data/Trash/files");
            t.mkdir("home/data/Trash/info");
        }
        std::optional<ScopedFakeMounts> volume;
        if (c.onVolume) volume.emplace(std::vector<FakeMount>{{t.root(), 993}});
        plat::setTrashFailureHook([&](std::string_view) { return c.refusal; });
        const plat::TrashResult r = plat::moveToTrash(t.path("w/f.txt"));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.refusal);
        EXPECT_EQ(t.read("w/f.txt"), "stays");
        EXPECT_EQ(t.exists("home/data/Trash/files"), c.homeBefore);
        EXPECT_EQ(t.exists("home/data/Trash/info"), c.homeBefore);
        EXPECT_EQ(t.exists("home"), c.homeBefore);
        EXPECT_FALSE(t.exists(".Trash-" + uid));
        EXPECT_FALSE(t.exists("w/.Trash-" + uid));
    }
}

TEST(Trash, DepthSetsNoLimit) {
    // 44 folders of 250 bytes: a path of over 11,000 bytes.
    TempTree t;
    ScopedEnv env("XDG_DATA_HOME", t.path("data"));
    t.mkdir("w");
    const std::string name(250, 'd');
    const std::string deepest = makeChain(t.path("w"), 44, name, "f %.txt", "deep");
    ASSERT_GT(deepest.size(), 11000u);
    plat::TrashResult r = plat::moveToTrash(deepest + "/f %.txt");
    ASSERT_TRUE(r.ok) << r.reason.substr(0, 200);
    EXPECT_EQ(t.read("data/Trash/files/f %.txt"), "deep");
    // The whole path, percent-encoded.
    EXPECT_EQ(readInfo(t, "data/Trash/info/f %.txt.trashinfo").path, deepest + "/f %.txt");

    // A volume's trash names it relative to the volume's top folder.
    makeChain(t.path("w"), 44, name, "g.txt", "on the volume");
    {
        ScopedFakeMounts mounts({{t.path("w"), 991}});
        r = plat::moveToTrash(deepest + "/g.txt");
    }
    ASSERT_TRUE(r.ok) << r.reason.substr(0, 200);
    const std::string uid = std::to_string(getuid());
    EXPECT_EQ(r.trashDir, t.path("w/.Trash-" + uid));
    EXPECT_EQ(readInfo(t, "w/.Trash-" + uid + "/info/g.txt.trashinfo").path,
              deepest.substr(t.path("w/").size()) + "/g.txt");
    EXPECT_EQ(t.read("w/.Trash-" + uid + "/files/g.txt"), "on the volume");
    removeChain(t.path("w/" + name));
}

// The trash is chosen once: a file the kernel will not rename into it
// (EXDEV, from the test hook) is not passed on to another trash. It stays,
// the answer says it can only be deleted, and the home trash made for it
// goes again.
TEST(Trash, AFileTheKernelWillNotRenameStaysAndCanOnlyBeDeleted) {
    HookReset reset;
    TempTree t;
    const std::string uid = std::to_string(getuid());
    // The home trash lies on the entry's mount.
    ScopedEnv env("XDG_DATA_HOME", t.path("vol/home/data"));
    t.write("vol/sub/g.txt", "g");
    ScopedFakeMounts mounts({{t.path("vol"), 992}});
    int refusals = 0;
    plat::setTrashFailureHook([&](std::string_view p) {
        ++refusals;
        return p == t.path("vol/sub/g.txt") ? EXDEV : 0;
    });
    const plat::TrashResult r = plat::moveToTrash(t.path("vol/sub/g.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(r.error, EXDEV);
    EXPECT_FALSE(r.binFailed);
    EXPECT_NE(r.reason.find("can only be deleted"), std::string::npos) << r.reason;
    EXPECT_EQ(t.read("vol/sub/g.txt"), "g");
    EXPECT_FALSE(t.exists("vol/home"));
    EXPECT_FALSE(t.exists("vol/.Trash-" + uid));
}

// A real btrfs file system in a loop-mounted image: a subvolume that is not
// mounted on its own, under the home trash's mount, has its files' trash at
// its own top folder; the mount's other files go to the home trash.
TEST(Trash, RealBtrfsSubvolumeGoesToItsOwnTopFolder) {
    TempTree t;
    const std::string uid = std::to_string(getuid());
    std::string skip;
    const std::string problem = InLoopBtrfs(
        t,
        [&](const std::string& mnt) -> std::string {
            std::string answer;
            auto check = [&](bool ok, const std::string& what) {
                if (!ok && answer.empty()) answer = what;
            };
            if (std::system(("btrfs -q subvolume create '" + mnt + "/projects' >/dev/null 2>&1 && "
                             "btrfs -q subvolume create '" + mnt + "/other' >/dev/null 2>&1").c_str()) != 0) {
                answer = "cannot make the subvolumes";
            } else {
                setenv("XDG_DATA_HOME", (mnt + "/home/data").c_str(), 1);
                fs::create_directories(mnt + "/projects/deep");
                std::ofstream(mnt + "/projects/deep/f.txt") << "in the subvolume";
                std::ofstream(mnt + "/top.txt") << "on the mount";
                std::ofstream(mnt + "/other/g.txt") << "stays";
                // A file where the other subvolume's trash would be.
                std::ofstream(mnt + "/other/.Trash-" + uid) << "no folder";

                plat::TrashResult r = plat::moveToTrash(mnt + "/projects/deep/f.txt");
                check(r.ok, "subvolume file not trashed: " + r.reason);
                check(r.trashDir == mnt + "/projects/.Trash-" + uid, "subvolume file trashed in " + r.trashDir);
                check(readAll(r.trashedAs) == "in the subvolume", "subvolume file content");
                check(infoPathOf(r.infoFile) == "deep/f.txt", "subvolume info: " + readAll(r.infoFile));

                r = plat::moveToTrash(mnt + "/top.txt");
                check(r.ok, "mount file not trashed: " + r.reason);
                check(r.trashDir == mnt + "/home/data/Trash", "mount file trashed in " + r.trashDir);
                check(infoPathOf(r.infoFile) == mnt + "/top.txt", "mount file info: " + readAll(r.infoFile));

                // A trash folder that cannot be made is a refusal that names it.
                r = plat::moveToTrash(mnt + "/other/g.txt");
                check(!r.ok && r.binFailed && r.error == ENOTDIR,
                      "other subvolume: " + (r.ok ? r.trashDir : r.reason));
                check(r.trashDir == mnt + "/other/.Trash-" + uid, "other subvolume: trash named " + r.trashDir);
                check(readAll(mnt + "/other/g.txt") == "stays", "other subvolume file moved");
                check(!fs::exists(mnt + "/.Trash-" + uid), "a trash at the mount's top");
                check(!fs::exists(mnt + "/home/data/Trash/info/g.txt.trashinfo"),
                      "an info file of the refused file was left");
            }
            return answer;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}


// Nothing that lies in a recycle bin is sent to one again: the home trash
// (known by what it is: its data folder is reached through a link here),
// and a .Trash-$uid, another user's .Trash-<uid> and a .Trash/$uid at the top
// of a volume (the test hook's mount). Each is refused before anything
// moves, and every trash stays as it was.
TEST(Trash, NothingThatLiesInARecycleBinIsRecycledAgain) {
    HookReset reset;
    TempTree t;
    const std::string uid = std::to_string(getuid());
    t.mkdir("home/share");
    fs::create_directory_symlink(t.path("home/share"), t.path("xdg"));
    ScopedEnv env("XDG_DATA_HOME", t.path("xdg"));
    t.write("w/report.txt", "report");
    ASSERT_TRUE(plat::moveToTrash(t.path("w/report.txt")).ok);
    t.write("vol/.Trash-" + uid + "/files/a.txt", "a");
    t.write("vol/.Trash-" + uid + "/info/a.txt.trashinfo", "[Trash Info]\nPath=a.txt\n");
    t.write("vol/.Trash-4321/files/b.txt", "b");
    t.write("vol/.Trash/" + uid + "/files/deep/c.txt", "c");
    ASSERT_EQ(chmod(t.path("vol/.Trash").c_str(), 01777), 0);
    ScopedFakeMounts mounts({{t.path("vol"), 995}});
    const auto before = TreeSnapshot(t.root());

    for (const std::string& rel : std::vector<std::string>{
             "home/share/Trash/files/report.txt", "home/share/Trash/info/report.txt.trashinfo",
          "vol/.Trash-" + uid + "/files/a.txt", "vol/.Trash-" + uid + "/info/a.txt.trashinfo",
          "vol/.Trash-4321/files/b.txt", "vol/.Trash/" + uid + "/files/deep/c.txt"}) {
        const plat::TrashResult r = plat::moveToTrash(t.path(rel));
        EXPECT_FALSE(r.ok) << rel;
        EXPECT_TRUE(r.inBin) << rel << ": " << r.reason;
        EXPECT_EQ(r.error, EXDEV) << rel;
        EXPECT_FALSE(r.reason.empty()) << rel;
    }
    EXPECT_EQ(TreeSnapshot(t.root()), before);
}

// The same on a real volume of its own: a tmpfs mounted in a private mount
// namespace, its files' trash at its top.
TEST(Trash, NothingInAVolumesRecycleBinIsRecycledAgain) {
    TempTree t;
    const std::string uid = std::to_string(getuid());
    std::string skip;
    const std::string problem = OnTmpfsVolume(
        t,
        [&]() -> std::string {
            std::ofstream(t.path("vol/f.txt")) << "on the volume";
            const plat::TrashResult first = plat::moveToTrash(t.path("vol/f.txt"));
            if (!first.ok || first.trashDir != t.path("vol/.Trash-" + uid)) return "not trashed: " + first.reason;
            const auto before = TreeSnapshot(t.root());
            std::string out;
            for (const std::string& p : {first.trashedAs, first.infoFile}) {
                const plat::TrashResult r = plat::moveToTrash(p);
                if (r.ok || !r.inBin) out += p + ": " + (r.ok ? "recycled to " + r.trashedAs : r.reason) + "\n";
            }
            if (TreeSnapshot(t.root()) != before) out += "the trash changed\n";
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}

// An ordinary user's file in their own btrfs subvolume, on a loop-mounted
// btrfs whose top is root's (mode 755), the home trash on another device:
// the trash is chosen before anything is made, and it is the subvolume's
// top's, whatever the mount's top allows. Nothing appears at the mount's top.
TEST(Trash, AnOrdinaryUsersSubvolumeFileGoesToTheSubvolumesOwnTrash) {
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::string trashName = ".Trash-" + std::to_string(uid);
    TempTree t;
    // The user reaches the fixture, and has a home of its own on another device.
    ASSERT_EQ(chmod(t.root().c_str(), 0755), 0);
    t.mkdir("home");
    ASSERT_EQ(chown(t.path("home").c_str(), uid, gid), 0);
    std::string skip;
    const std::string problem = InLoopBtrfs(
        t,
        [&](const std::string& mnt) -> std::string {
            if (::chmod(mnt.c_str(), 0755) != 0) return "cannot set the mount's mode";
            if (std::system(("btrfs -q subvolume create '" + mnt + "/sv' >/dev/null 2>&1").c_str()) != 0)
                return "cannot make the subvolume";
            fs::create_directories(mnt + "/sv/dir");
            std::ofstream(mnt + "/sv/dir/f.txt") << "the user's";
            for (const char* p : {"/sv", "/sv/dir", "/sv/dir/f.txt"})
                if (::chown((mnt + p).c_str(), uid, gid) != 0) return std::string("cannot give ") + p + " away";
            const std::string asUser = AnswerFromChild([&](int&) -> std::string {
                if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                    return "cannot become nobody";
                setenv("XDG_DATA_HOME", t.path("home/data").c_str(), 1);
                const plat::TrashResult r = plat::moveToTrash(mnt + "/sv/dir/f.txt");
                if (!r.ok) return "not trashed: " + r.reason;
                if (r.trashDir != mnt + "/sv/" + trashName) return "trashed in " + r.trashDir;
                if (readAll(r.trashedAs) != "the user's") return "content: " + readAll(r.trashedAs);
                // Path relative to the subvolume's top.
                if (infoPathOf(r.infoFile) != "dir/f.txt") return "info: " + readAll(r.infoFile);
                return {};
            });
            if (!asUser.empty()) return asUser;
            std::string out;
            for (const auto& e : fs::directory_iterator(mnt))
                if (e.path().filename().string().rfind(".Trash", 0) == 0) out += "made at the mount's top: " + e.path().string() + "\n";
            if (fs::exists(t.path("home/data"))) out += "a home trash was made\n";
            return out;
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(problem, "");
}
