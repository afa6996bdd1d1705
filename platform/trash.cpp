#include "platform/trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folderfd.h"
#include "platform/mounts.h"
#include "platform/winpath.h"

namespace plat {
namespace {

std::function<int(std::string_view)> g_failHook;

constexpr std::size_t kNameMax = 255;
const std::string kInfoExt = ".trashinfo";

TrashResult failure(int err, std::string reason) {
    TrashResult r;
    r.error = err;
    r.reason = std::move(reason);
    return r;
}

// A failure of the trash folder itself, not of the entry.
TrashResult binFailure(int err, std::string reason) {
    TrashResult r = failure(err, std::move(reason));
    r.binFailed = true;
    return r;
}

std::string errText(int err) { return std::strerror(err); }

std::string dirName(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

std::string baseName(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string stripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The entry looked at: its inode number may be given to another entry as
// soon as it is gone (a link removed and a folder made in its place), so its
// kind must match too.
bool sameEntry(const struct stat& a, const struct stat& b) {
    return sameFile(a, b) && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// The folders one call made, removed again (the last made first, each only
// while empty) unless its entry went into them: a trash folder is made only
// where an entry goes.
class MadeFolders {
public:
    MadeFolders() = default;
    ~MadeFolders() { rollBack(); }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    void add(std::string path) { made_.push_back(std::move(path)); }
    void keep() { made_.clear(); }
    void rollBack() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
        made_.clear();
    }

private:
    std::vector<std::string> made_;
};

// Makes every missing folder of an absolute path, each with the given mode.
int makeFolders(const std::string& path, mode_t mode, MadeFolders& made) {
    struct stat st;
    // Made before: every file recycled asks again.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    std::string cur;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t next = path.find('/', i + 1);
        if (next == std::string::npos) next = path.size();
        cur = path.substr(0, next);
        i = next;
        if (cur.empty() || cur == "/") continue;
        if (::mkdir(cur.c_str(), mode) == 0) made.add(cur);
        else if (errno != EEXIST) return errno;
    }
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return 0;
}

// A folder of a trash on a shared volume must be a real folder (not a link)
// that belongs to us, or others could read or redirect what we trash. 0 or
// errno.
int ownFolder(const std::string& path, std::string* why) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        const int e = errno;
        if (why) *why = path + ": " + errText(e);
        return e;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        if (why) *why = path + " is not a folder";
        return ENOTDIR;
    }
    if (st.st_uid != ::getuid()) {
        if (why) *why = path + " belongs to another user";
        return EACCES;
    }
    return 0;
}

// Makes a folder (mode 0700) when missing, then checks it is our own. 0 or
// errno.
int ensureOwnFolder(const std::string& path, std::string* why, MadeFolders* made) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        if (made) made->add(path);
    } else if (errno != EEXIST) {
        const int e = errno;
        if (why) *why = "cannot make " + path + ": " + errText(e);
        return e;
    }
    return ownFolder(path, why);
}

// The trash folders of a device whose top folder is topdir, best first:
// $topdir/.Trash/$uid where $topdir/.Trash is a real folder with the sticky
// bit (no user can remove or replace another's $uid folder there), then
// $topdir/.Trash-$uid. Nothing is made.
std::vector<std::string> topdirCandidates(const std::string& topdirIn) {
    const std::string topdir = stripTrailingSlashes(topdirIn);
    const std::string base = topdir == "/" ? std::string() : topdir;
    const std::string uid = std::to_string(::getuid());
    std::vector<std::string> out;
    const std::string shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        out.push_back(shared + "/" + uid);
    out.push_back(base + "/.Trash-" + uid);
    return out;
}

// The mount a path lies on, or would lie on once made: that of its nearest
// existing ancestor; folder: whether that is a folder (what is made below it
// lies on its device).
bool mountOfPath(std::string path, FsIdentity& id, bool& folder) {
    for (;;) {
        UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (fd) {
            struct stat st;
            folder = ::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode);
            return identityAt(fd.get(), "", path, id) == 0;
        }
        if (path == "/" || path.empty()) return false;
        path = dirName(path);
    }
}

// Two entries lie on one mount, so that a rename can take one beside the other.
bool sameMount(const FsIdentity& a, const FsIdentity& b) {
    if (a.mountId && b.mountId) return a.mountId == b.mountId;
    return a.dev == b.dev;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    struct tm lt;
    ::localtime_r(&now, &lt);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &lt);
    return buf;
}

// Cuts a name to at most max bytes without splitting a UTF-8 sequence.
std::string cutName(const std::string& name, std::size_t max) {
    if (name.size() <= max) return name;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

// "name", "name.2", "name.3", ... each short enough to carry ".trashinfo".
std::string candidateName(const std::string& name, unsigned n) {
    std::string suffix;
    if (n > 1) {
        suffix = '.';
        suffix += std::to_string(n);
    }
    return cutName(name, kNameMax - kInfoExt.size() - suffix.size()) + suffix;
}

bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Renames without ever replacing an entry that is already there.
int renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system without the flag: look first (a narrow window remains).
    struct stat st;
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0) return 0;
    return errno;
}

bool underOrAt(const std::string& path, const std::string& top) {
    if (top == "/") return true;
    return path.compare(0, top.size(), top) == 0 && (path.size() == top.size() || path[top.size()] == '/');
}

// The Path key of a $topdir trash names the entry relative to $topdir; an
// entry whose host path does not lie below it (its drive reached through a
// link) keeps its whole path.
std::string pathInTopdir(const std::string& original, const std::string& topdir) {
    if (topdir == "/") return original.substr(1);
    if (original.size() > topdir.size() + 1 && underOrAt(original, topdir)) return original.substr(topdir.size() + 1);
    return original;
}

// ---- The highest folder of a device ---------------------------------------
//
// A btrfs subvolume that is not mounted on its own lies in its parent's mount
// but has a device of its own, and the kernel renames nothing out of it. Its
// files go to a trash at its top folder: the highest folder above the entry
// on the same device and the same mount.

// Climbing needs only the right to pass through a folder, not to read it.
constexpr int kClimbFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

struct DeviceTop {
    dev_t folderDev = 0;             // the device and mount it was found for
    std::uint64_t folderMount = 0;
    std::string host;                // its host path
    dev_t dev = 0;
    ino_t ino = 0;
};

// The last one found: a tree deletion asks for every file of the same device.
std::mutex g_topMutex;
DeviceTop g_lastTop;

// Climbs from the open folder dirfd (host path folder) through "..": the
// names of the host path are checked against the folders met, so the top's
// host path is that of a folder really above the entry; st and id are the
// folder's own. 0 or errno.
int findDeviceTop(int dirfd, const std::string& folder, const struct stat& st, const FsIdentity& id,
                  DeviceTop& out) {
    UniqueFd cur(::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
    if (!cur) return errno;
    struct stat cs = st;
    std::string path = folder;
    FsIdentity curId = id;
    while (!curId.mountRoot && path != "/") {
        UniqueFd parent(::openat(cur.get(), "..", kClimbFlags));
        if (!parent) return errno;
        struct stat ps;
        if (::fstat(parent.get(), &ps) != 0) return errno;
        const std::string parentPath = dirName(path);
        FsIdentity parentId;
        if (int e = identityAt(parent.get(), "", parentPath, parentId)) return e;
        if (ps.st_dev != cs.st_dev || otherFileSystem(parentId, curId)) break;
        // The path's last name must be this folder in that parent.
        struct stat named;
        if (::fstatat(parent.get(), baseName(path).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, cs))
            return ENOENT;
        cur = std::move(parent);
        cs = ps;
        curId = parentId;
        path = parentPath;
    }
    out.host = path;
    out.dev = cs.st_dev;
    out.ino = cs.st_ino;
    return 0;
}

// The top folder of the device of the open folder dirfd (host path folder).
int deviceTopOf(int dirfd, const std::string& folder, std::string& top) {
    struct stat fst;
    if (::fstat(dirfd, &fst) != 0) return errno;
    FsIdentity id;
    if (int e = identityAt(dirfd, "", folder, id)) return e;
    {
        std::lock_guard<std::mutex> lock(g_topMutex);
        struct stat st;
        if (!g_lastTop.host.empty() && g_lastTop.folderDev == fst.st_dev && g_lastTop.folderMount == id.mountId &&
            underOrAt(folder, g_lastTop.host) &&
            ::stat(g_lastTop.host.c_str(), &st) == 0 && st.st_dev == g_lastTop.dev && st.st_ino == g_lastTop.ino) {
            top = g_lastTop.host;
            return 0;
        }
    }
    DeviceTop found;
    if (int e = findDeviceTop(dirfd, folder, fst, id, found)) return e;
    found.folderDev = fst.st_dev;
    found.folderMount = id.mountId;
    top = found.host;
    std::lock_guard<std::mutex> lock(g_topMutex);
    g_lastTop = std::move(found);
    return 0;
}

// Moves the entry `name` of dirfd (looked at as st) into the trash folder
// trash; the .trashinfo names it relative to topdir, or by its whole host
// path when topdir is empty (the home trash).
TrashResult moveInto(const std::string& trash, const std::string& topdir, int dirfd, const std::string& name,
                     const struct stat& st, const std::string& hostPath, const FsIdentity& entryId,
                     MadeFolders& made) {
    // files/ and info/ are made when missing and never followed as links.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd files(::open((trash + "/files").c_str(), kFlags));
    UniqueFd info(::open((trash + "/info").c_str(), kFlags));
    if (!files || !info) {
        for (const char* sub : {"/files", "/info"}) {
            std::string p = trash + sub;
            if (::mkdir(p.c_str(), 0700) == 0) {
                made.add(p);
            } else if (errno != EEXIST) {
                int e = errno;
                return binFailure(e, "cannot make the trash folder " + p + ": " + errText(e));
            }
        }
        if (!files) files.reset(::open((trash + "/files").c_str(), kFlags));
        if (!info) info.reset(::open((trash + "/info").c_str(), kFlags));
    }
    if (!files || !info) {
        int e = errno;
        return binFailure(e, "cannot open the trash folder " + trash + ": " + errText(e));
    }
    FsIdentity filesId;
    if (identityAt(files.get(), "", trash + "/files", filesId) != 0 || !sameMount(filesId, entryId))
        return failure(EXDEV, "cannot move " + hostPath + " to the trash: the trash folder " + trash +
                                  " lies on another file system");

    const std::string infoPath = topdir.empty() ? hostPath : pathInTopdir(hostPath, topdir);
    const std::string content =
        "[Trash Info]\nPath=" + encodeTrashPath(infoPath) + "\nDeletionDate=" + deletionDate() + "\n";

    for (unsigned n = 1; n < 1000000; ++n) {
        std::string cand = candidateName(name, n);
        std::string infoName = cand + kInfoExt;
        // The .trashinfo claims the name: made exclusively, before the move.
        int ifd = ::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (ifd < 0) {
            if (errno == EEXIST) continue;
            int e = errno;
            return binFailure(e, "cannot write " + trash + "/info/" + infoName + ": " + errText(e));
        }
        bool written = writeAll(ifd, content);
        int werr = written ? 0 : errno;
        if (::close(ifd) != 0 && written) {
            written = false;
            werr = errno;
        }
        if (!written) {
            ::unlinkat(info.get(), infoName.c_str(), 0);
            return binFailure(werr, "cannot write " + trash + "/info/" + infoName + ": " + errText(werr));
        }
        // The entry must still be the one looked at.
        struct stat again;
        if (::fstatat(dirfd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(again, st)) {
            ::unlinkat(info.get(), infoName.c_str(), 0);
            TrashResult r = failure(ESTALE, "cannot move " + hostPath + " to the trash: it changed meanwhile");
            r.changed = true;
            return r;
        }
        int rerr = g_failHook ? g_failHook(hostPath) : 0;
        if (rerr == 0) rerr = renameNoReplace(dirfd, name, files.get(), cand);
        if (rerr == 0 && (::fstatat(files.get(), cand.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(again, st))) {
            // Something took the entry's place between the look and the
            // rename: it goes back, and the entry counts as changed.
            if (renameNoReplace(files.get(), cand, dirfd, name) == 0) {
                ::unlinkat(info.get(), infoName.c_str(), 0);
                TrashResult r = failure(ESTALE, "cannot move " + hostPath + " to the trash: it changed meanwhile");
                r.changed = true;
                return r;
            }
            // Its name was taken again meanwhile: what was moved keeps its
            // .trashinfo, so that it can be restored.
            TrashResult r = failure(ESTALE, "cannot move " + hostPath + " to the trash: it changed meanwhile, and "
                                            "what took its place is in the trash as " + trash + "/files/" + cand);
            r.changed = true;
            return r;
        }
        if (rerr == 0) {
            TrashResult r;
            r.ok = true;
            r.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
            r.trashDir = trash;
            r.trashedAs = trash + "/files/" + cand;
            r.infoFile = trash + "/info/" + infoName;
            return r;
        }
        ::unlinkat(info.get(), infoName.c_str(), 0);
        if (rerr == EEXIST || rerr == ENOTEMPTY) continue;  // files/ holds that name without its info
        return failure(rerr, "cannot move " + hostPath + " to the trash: " + errText(rerr));
    }
    return binFailure(EEXIST, "cannot move " + hostPath + " to the trash: no free name in " + trash);
}

}  // namespace

void setTrashFailureHook(std::function<int(std::string_view)> hook) { g_failHook = std::move(hook); }

std::string homeTrashPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return stripTrailingSlashes(xdg) + "/Trash";
    std::string home = homeFolderHost();
    if (home.empty()) return {};
    return stripTrailingSlashes(home) + "/.local/share/Trash";
}

std::string encodeTrashPath(std::string_view p) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(p.size());
    for (unsigned char c : p) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string topdirTrashPath(const std::string& topdir, std::string* reason) {
    std::string why;
    for (const std::string& c : topdirCandidates(topdir))
        if (ensureOwnFolder(c, &why, nullptr) == 0) return c;
    if (reason) *reason = why;
    return {};
}

TrashResult moveToTrash(const std::string& hostPathIn) {
    std::string hostPath = stripTrailingSlashes(hostPathIn);
    if (hostPath.empty() || hostPath[0] != '/') return failure(EINVAL, "not an absolute path: " + hostPathIn);
    std::string name = baseName(hostPath);
    if (name.empty() || name == "." || name == "..") return failure(EINVAL, "cannot move " + hostPath + " to the trash");
    // The folder is reached without following a link on the way.
    PathFolder where;
    if (int e = openPathFolderHost("/", std::string_view(hostPath).substr(1), where))
        return failure(e, "cannot open the folder of " + hostPath + ": " + errText(e));
    return moveToTrashAt(where.fd.get(), name, hostPath);
}

namespace {

// The trash folders that take an entry of the open folder dirfd (host path
// folder, identity folderId; entryId: the entry's), best first, chosen before
// any is made; topdir: what its .trashinfo Path is relative to ("" for the
// home trash: the whole path). 0 or errno, with why.
struct TrashChoice {
    std::vector<std::string> candidates;
    std::string topdir;
    bool home = false;
};

int chooseTrash(int dirfd, const std::string& folder, const FsIdentity& folderId, const FsIdentity& entryId,
                TrashChoice& out, std::string& why) {
    // The home trash, where a rename can take the entry there: its mount and
    // its device (a btrfs subvolume is a device of its own).
    const std::string home = homeTrashPath();
    FsIdentity homeId;
    bool homeFolder = false;
    if (!home.empty() && mountOfPath(home, homeId, homeFolder) && sameMount(homeId, entryId) &&
        (!homeFolder || homeId.dev == folderId.dev)) {
        out.candidates = {home};
        out.home = true;
        return 0;
    }
    // The top folder of the entry's device: its mount's mount point, unless
    // the folder lies on another device than that (a btrfs subvolume that is
    // not mounted on its own): then the subvolume's top.
    std::string top = mountPointOf(dirfd, folder);
    struct stat ts;
    if (top.empty() || ::stat(top.c_str(), &ts) != 0 ||
        deviceNumber(ts.st_dev) != folderId.dev) {
        if (int e = deviceTopOf(dirfd, folder, top)) {
            why = "cannot find the top folder of the drive of " + folder + ": " + errText(e);
            return e;
        }
    }
    out.topdir = top;
    out.candidates = topdirCandidates(top);
    return 0;
}

}  // namespace

TrashResult moveToTrashAt(int dirfd, const std::string& name, const std::string& hostPath, BinCheck binCheck) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int e = errno;
        return failure(e, "cannot move " + hostPath + " to the trash: " + errText(e));
    }
    // The recycle bin takes files only.
    if (S_ISDIR(st.st_mode)) return failure(EISDIR, "cannot move " + hostPath + " to the trash: it is a folder");

    // Everything is done relative to the folder's handle, and the host path is
    // taken as the caller built it, never resolved again: depth sets no limit.
    const std::string folder = dirName(hostPath);
    FsIdentity entryId, folderId;
    if (int e = identityAt(dirfd, name.c_str(), hostPath, entryId))
        return failure(e, "cannot move " + hostPath + " to the trash: " + errText(e));
    if (int e = identityAt(dirfd, "", folder, folderId))
        return failure(e, "cannot move " + hostPath + " to the trash: " + errText(e));
    // A file mounted over this name is no file of its drive: refused before
    // any trash folder is looked for (its mount would lead to one at a
    // device's top, even at /).
    if (mountedOver(folderId, entryId)) {
        TrashResult r = failure(EXDEV, hostPath + " is a mount point: it is not a file of this drive");
        r.mountPoint = true;
        return r;
    }
    // What lies in a recycle bin is never sent to one again: it would lose
    // the .trashinfo that restores it, and free nothing.
    if (binCheck == BinCheck::Check && RecycleBins().holds(dirfd, folder)) {
        TrashResult r = failure(EXDEV, hostPath + " lies in a recycle bin already: it can only be deleted");
        r.inBin = true;
        return r;
    }

    TrashChoice choice;
    std::string why;
    if (int e = chooseTrash(dirfd, folder, folderId, entryId, choice, why))
        return binFailure(e, "cannot move " + hostPath + " to the trash: " + why);
    // A trash folder that cannot be made or used passes the entry on to the
    // next; what one made for an entry it did not take goes again.
    TrashResult last;
    for (const std::string& trash : choice.candidates) {
        MadeFolders made;
        const int e = choice.home ? makeFolders(trash, 0700, made) : ensureOwnFolder(trash, &why, &made);
        if (e != 0) {
            if (choice.home) why = "cannot make " + trash + ": " + errText(e);
            last = binFailure(e, "cannot move " + hostPath + " to the trash: " + why);
            last.trashDir = trash;
            continue;
        }
        TrashResult r = moveInto(trash, choice.topdir, dirfd, name, st, hostPath, entryId, made);
        if (r.ok) {
            made.keep();
            return r;
        }
        if (r.error == EXDEV && !r.binFailed) {
            r.reason = hostPath + " cannot be moved to a trash on its volume; it can only be deleted";
            return r;
        }
        if (!r.binFailed) return r;
        r.trashDir = trash;
        last = std::move(r);
    }
    return last;
}

// ---- Recycle bins ----------------------------------------------------------

namespace {

// .Trash, or .Trash- and a user ID.
bool binName(std::string_view name) {
    if (name == ".Trash") return true;
    constexpr std::string_view prefix = ".Trash-";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    for (char c : name.substr(prefix.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether the open folder fd (host path) is the top folder of its device:
// its parent lies on another device (a btrfs subvolume's top, a mount's root
// over another file system) or is itself (/), or it is a mount's root (a bind
// mount of the same device).
bool deviceTop(int fd, const std::string& hostPath) {
    struct stat self, up;
    if (::fstat(fd, &self) != 0 || ::fstatat(fd, "..", &up, 0) != 0) return false;
    if (self.st_dev != up.st_dev || sameFile(self, up)) return true;
    FsIdentity id;
    return identityAt(fd, "", hostPath, id) == 0 && id.mountRoot;
}

// The name of the folder cs in its parent: the host path's last name when it
// names that folder, else looked for in the parent's listing among the names
// of recycle bins (a host path through a link names other folders).
std::string nameIn(int parentFd, const std::string& path, const struct stat& cs) {
    std::string name = baseName(path);
    struct stat named;
    if (!name.empty() && ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, cs))
        return name;
    UniqueFd own(::openat(parentFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = own ? ::fdopendir(own.get()) : nullptr;
    if (!dir) return {};
    const int fd = own.release();
    name.clear();
    while (const dirent* de = ::readdir(dir)) {
        if (!binName(de->d_name)) continue;
        if (::fstatat(fd, de->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, cs)) {
            name = de->d_name;
            break;
        }
    }
    ::closedir(dir);
    return name;
}

}  // namespace

RecycleBins::RecycleBins() { add(homeTrashPath()); }

void RecycleBins::add(const std::string& trashDir) {
    if (trashDir.empty() || trashDir == last_) return;
    struct stat st;
    if (::stat(trashDir.c_str(), &st) != 0) return;  // not made yet: told again when used
    last_ = trashDir;
    const DevIno id{st.st_dev, st.st_ino};
    if (!known(id)) bins_.push_back(id);
}

bool RecycleBins::known(const DevIno& id) const {
    for (const DevIno& b : bins_)
        if (b == id) return true;
    return false;
}

bool RecycleBins::isBin(int parentFd, const std::string& parentPath, std::string_view name, const DevIno* id) const {
    if (!bins_.empty()) {
        DevIno own;
        if (!id) {
            struct stat st;
            if (::fstatat(parentFd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
            own = {st.st_dev, st.st_ino};
            id = &own;
        }
        if (known(*id)) return true;
    }
    return binName(name) && deviceTop(parentFd, parentPath);
}

bool RecycleBins::holds(int folderFd, const std::string& folderPath) const {
    UniqueFd cur(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    struct stat cs;
    if (!cur || ::fstat(cur.get(), &cs) != 0) return false;
    std::string path = folderPath;
    for (;;) {
        if (known({cs.st_dev, cs.st_ino})) return true;
        UniqueFd parent(::openat(cur.get(), "..", kClimbFlags));
        struct stat ps;
        if (!parent || ::fstat(parent.get(), &ps) != 0 || sameFile(ps, cs)) return false;  // the root
        const std::string parentPath = path == "/" ? path : dirName(path);
        const std::string name = nameIn(parent.get(), path == "/" ? std::string() : path, cs);
        if (binName(name) && deviceTop(parent.get(), parentPath)) return true;
        cur = std::move(parent);
        cs = ps;
        path = parentPath;
    }
}

}  // namespace plat
