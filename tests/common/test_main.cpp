// Test main: headless Qt, pinned locale and time zone, unless a test sets its
// own. Each run of a test program gets a home of its own in the temporary
// folder, removed at its end, and fails when it left something where no test
// may write (the temporary folder and /dev/shm included; see Leftovers).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/winpath.h"

namespace {

namespace fs = std::filesystem;

bool isTrashName(const std::string& name) { return name.rfind(".Trash", 0) == 0; }

// The names directly in a folder (none when it is missing); trashOnly keeps
// the names of trash folders alone.
std::set<std::string> namesIn(const std::string& folder, bool trashOnly) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!trashOnly || isTrashName(name)) names.insert(std::move(name));
    }
    return names;
}

// The top folder of the volume a path lies on: the highest folder of its
// device, where a trash of that volume is made.
std::string volumeTop(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    struct stat st {};
    if (ec || ::stat(p.c_str(), &st) != 0) return {};
    while (p != p.root_path()) {
        struct stat up {};
        if (::stat(p.parent_path().c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        p = p.parent_path();
    }
    return p.string();
}

bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

// The places outside a test's own folders that a test program could write to
// by mistake:
// - shared: the temporary folder (where each test makes a folder of its own
//   and removes it again) and /dev/shm;
// - own: the user's real home and its settings, data and cache folders (Qt's
//   and the programs' settings files, the home trash), the program's own
//   folder (the help page written beside it), the current folder it started
//   in (a file saved under a bare name);
// - trash only: the top folders of the volumes near (a trash made there).
//
// Other programs write there meanwhile: the other test programs ctest runs at
// the same time (each one's own folders in the temporary folder, the help
// page beside the program they share), compilers, desktops. So each entry
// made or moved into a watched folder is told by the process that made it,
// through fanotify (which tells a listener its own process's events even when
// it is not privileged), and counts when this process itself (any of its
// threads) made it and it is there at the end: any entry in a shared or own
// place, a trash folder in a volume's top. A process a test starts has an id
// of its own, which fanotify cannot tell from another program's once that
// process has ended: what a child leaves is not seen. The events are read
// after each test, so that a long run does not overflow the kernel's queue.
//
// Where fanotify cannot watch a folder, or lost events, the folders' listings
// at the start and the end are compared, and a new name counts when it stays
// a while: any name in an own place, a trash folder's name in the others
// (other programs use those all the time).
class Leftovers {
public:
    enum class Kind { Shared, Own, TrashOnly };

    Leftovers() {
        // An unlimited queue where the runner may have one (root).
        const unsigned flags = FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_NONBLOCK | FAN_CLOEXEC;
        fd_ = ::fanotify_init(flags | FAN_UNLIMITED_QUEUE, O_RDONLY);
        if (fd_ < 0) fd_ = ::fanotify_init(flags, O_RDONLY);
    }
    ~Leftovers() {
        if (fd_ >= 0) ::close(fd_);
    }
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;

    // A folder watched once, as the first kind given for it says: watch the
    // broadest kinds first.
    void watch(const std::string& folder, Kind kind) {
        std::error_code ec;
        if (folder.empty() || (fd_ >= 0 && !fs::is_directory(folder, ec))) return;  // one made meanwhile: its parent tells
        for (const Place& p : places_)
            if (sameFolder(p.folder, folder)) return;
        Place p{folder, kind, namesIn(folder, kind != Kind::Own), {}, {}, false};
        p.watched = fd_ >= 0 && identify(folder, p) &&
                    ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_CREATE | FAN_MOVED_TO | FAN_ONDIR, AT_FDCWD,
                                    folder.c_str()) == 0;
        places_.push_back(std::move(p));
    }

    // Takes in the events so far.
    void read() {
        if (fd_ < 0) return;
        const pid_t self = ::getpid();
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            const auto size = static_cast<std::size_t>(n);
            // The kernel aligns its records to 4 bytes only: each part is
            // copied out before it is read.
            for (std::size_t at = 0; at + sizeof(fanotify_event_metadata) <= size;) {
                fanotify_event_metadata m;
                std::memcpy(&m, buf + at, sizeof m);
                if (m.event_len < sizeof m || m.metadata_len > m.event_len || at + m.event_len > size) break;
                const char* info = buf + at + m.metadata_len;
                const char* end = buf + at + m.event_len;
                at += m.event_len;
                if (m.mask & FAN_Q_OVERFLOW) complete_ = false;
                constexpr std::size_t kHandle = offsetof(fanotify_event_info_fid, handle);
                constexpr std::size_t kBytes = offsetof(file_handle, f_handle);
                if (m.pid != self || static_cast<std::size_t>(end - info) < kHandle + kBytes) continue;
                fanotify_event_info_fid fid;
                std::memcpy(&fid, info, kHandle);
                if (fid.hdr.info_type != FAN_EVENT_INFO_TYPE_DFID_NAME) continue;
                file_handle fh;
                std::memcpy(&fh, info + kHandle, kBytes);
                const char* bytes = info + kHandle + kBytes;
                if (fh.handle_bytes >= static_cast<std::size_t>(end - bytes)) continue;
                const std::string key = handleKey(fh.handle_type, bytes, fh.handle_bytes);
                const char* text = bytes + fh.handle_bytes;
                const std::string name(text, ::strnlen(text, static_cast<std::size_t>(end - text)));
                for (const Place& p : places_)
                    if (p.watched && p.handle == key && std::memcmp(&p.fsid, &fid.fsid, sizeof p.fsid) == 0 &&
                        (p.kind != Kind::TrashOnly || isTrashName(name)))
                        made_.insert((fs::path(p.folder) / name).string());
            }
        }
    }

    // What this process left in the watched places.
    std::vector<std::string> left() {
        read();
        std::set<std::string> found;
        for (const std::string& path : made_) {
            std::error_code ec;
            if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) found.insert(path);
        }
        std::vector<std::string> listed = newInListings();
        for (int waited = 0; !listed.empty() && waited < 20; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            listed = newInListings();
        }
        found.insert(listed.begin(), listed.end());
        return {found.begin(), found.end()};
    }

private:
    struct Place {
        std::string folder;
        Kind kind;
        std::set<std::string> before;  // as listed: trash names alone but in an own place
        fsid_t fsid;
        std::string handle;  // the folder's file handle: type and bytes
        bool watched;
    };
    int fd_ = -1;
    std::vector<Place> places_;
    std::set<std::string> made_;  // entries this process made in the watched places
    bool complete_ = true;        // false once the kernel's queue overflowed

    static bool identify(const std::string& folder, Place& p) {
        struct statfs fs {};
        if (::statfs(folder.c_str(), &fs) != 0) return false;
        p.fsid = fs.f_fsid;
        alignas(file_handle) char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
        auto* fh = reinterpret_cast<file_handle*>(buf);
        fh->handle_bytes = MAX_HANDLE_SZ;
        int mountId = 0;
        if (::name_to_handle_at(AT_FDCWD, folder.c_str(), fh, &mountId, 0) != 0) return false;
        p.handle = handleKey(fh->handle_type, reinterpret_cast<const char*>(fh->f_handle), fh->handle_bytes);
        return true;
    }
    static std::string handleKey(int type, const char* bytes, std::size_t size) {
        std::string key(reinterpret_cast<const char*>(&type), sizeof type);
        key.append(bytes, size);
        return key;
    }

    // New names in the places fanotify does not watch (all of them once it
    // lost events).
    std::vector<std::string> newInListings() const {
        std::vector<std::string> found;
        for (const Place& p : places_) {
            if (p.watched && complete_) continue;
            for (const std::string& name : namesIn(p.folder, p.kind != Kind::Own))
                if (!p.before.count(name)) found.push_back((fs::path(p.folder) / name).string());
        }
        return found;
    }
};

// Takes in the watch's events after each test.
class ReadLeftovers : public ::testing::EmptyTestEventListener {
public:
    explicit ReadLeftovers(Leftovers& leftovers) : leftovers_(leftovers) {}
    void OnTestEnd(const ::testing::TestInfo&) override { leftovers_.read(); }

private:
    Leftovers& leftovers_;
};

std::string programFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// Removes a folder tree, giving back the owner's permissions a test took
// first; "" or why not.
std::string removeTree(const std::string& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ec);
    if (ec) return ec.message();
    if (fs::symlink_status(root, ec).type() != fs::file_type::not_found) return "it is still there";
    return {};
}

// The run's own home: HOME, the settings and data folders and the runtime
// folder point into it (Qt's file dialogs keep their history in the settings
// folder, the programs their settings file and the home trash; Qt makes a
// runtime folder in the temporary folder when none is set).
std::string makeRunHome() {
    std::string root = (fs::temp_directory_path() / "tw-run-XXXXXX").string();
    if (!::mkdtemp(root.data())) throw std::runtime_error("cannot make the run's folder " + root);
    const std::string home = root + "/home";
    const std::pair<const char*, std::string> folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_RUNTIME_DIR", root + "/runtime"},
    };
    for (const auto& [name, folder] : folders) {
        fs::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    // Qt takes a runtime folder only when its owner alone may use it.
    fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("TEST_WITH_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();

    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does, while it writes other programs
    // beside this one) runs none: nothing to check.
    const bool check = !GTEST_FLAG_GET(list_tests);

    const std::string home = plat::homeFolderHost();  // the real one, before the run gets its own
    std::error_code ec;
    const std::string temp = fs::temp_directory_path(ec).string();
    const std::string started = fs::current_path(ec).string();
    Leftovers leftovers;
    if (check) {
        using Kind = Leftovers::Kind;
        leftovers.watch(temp, Kind::Shared);
        leftovers.watch("/dev/shm", Kind::Shared);
        if (!home.empty())
            for (const char* sub : {"", "/.config", "/.local/share", "/.cache"}) leftovers.watch(home + sub, Kind::Own);
        leftovers.watch(programFolder(), Kind::Own);
        leftovers.watch(started, Kind::Own);
        for (const std::string& top : {volumeTop(temp), volumeTop(home), volumeTop(started)})
            leftovers.watch(top, Kind::TrashOnly);
        ::testing::UnitTest::GetInstance()->listeners().Append(new ReadLeftovers(leftovers));
    }

    std::string runHome;
    try {
        runHome = makeRunHome();
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
        return 1;
    }

    int result = 0;
    {
        TApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }

    if (const std::string why = removeTree(runHome); !why.empty()) {
        std::fprintf(stderr, "The run's folder %s could not be removed: %s\n", runHome.c_str(), why.c_str());
        result = 1;
    }
    if (check)
        for (const std::string& path : leftovers.left()) {
            std::fprintf(stderr, "Left outside the tests' own folders: %s\n", path.c_str());
            result = 1;
        }
    return result;
}
