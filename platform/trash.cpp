#include "platform/trash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folderfd.h"
#include "platform/mounts.h"

namespace plat {
namespace {

std::function<int(std::string_view)> g_failHook;

constexpr std::size_t kNameMax = 255;
const std::string kInfoExt = ".trashinfo";

// Closes a descriptor at the end of a scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

TrashResult failure(int err, std::string reason) {
    TrashResult r;
    r.error = err;
    r.reason = std::move(reason);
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

// Makes every missing folder of an absolute path, each with the given mode.
int makeFolders(const std::string& path, mode_t mode) {
    std::string cur;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t next = path.find('/', i + 1);
        if (next == std::string::npos) next = path.size();
        cur = path.substr(0, next);
        i = next;
        if (cur.empty() || cur == "/") continue;
        if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return 0;
}

// A folder of a trash on a shared volume must be a real folder (not a link)
// that belongs to us, or others could read or redirect what we trash.
bool ownFolder(const std::string& path, std::string* why) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (why) *why = path + ": " + errText(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        if (why) *why = path + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        if (why) *why = path + " belongs to another user";
        return false;
    }
    return true;
}

// Makes a folder (mode 0700) when missing, then checks it is our own.
bool ensureOwnFolder(const std::string& path, std::string* why) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = "cannot make " + path + ": " + errText(errno);
        return false;
    }
    return ownFolder(path, why);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// The mount a path lies on, or would lie on once made: that of its nearest
// existing ancestor.
bool mountOfPath(std::string path, FsIdentity& id) {
    for (;;) {
        Fd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (fd.fd >= 0) return identityAt(fd.fd, "", path, id) == 0;
        if (path == "/" || path.empty()) return false;
        path = dirName(path);
    }
}

// Two entries lie on one mount, so that a rename can take one beside the other.
bool sameMount(const FsIdentity& a, const FsIdentity& b) {
    if (a.mountId && b.mountId) return a.mountId == b.mountId;
    return a.dev == b.dev;
}

// The absolute, link-free path of an open folder: what /proc says of the
// handle, else the resolved folder of the given path, as long as it is the
// same folder.
std::string realFolderOf(int dirfd, const std::string& hostPath) {
    struct stat fst;
    if (::fstat(dirfd, &fst) != 0) return {};
    std::string candidates[2];
    char buf[PATH_MAX + 1];
    std::string proc = "/proc/self/fd/" + std::to_string(dirfd);
    ssize_t n = ::readlink(proc.c_str(), buf, PATH_MAX);
    if (n > 0) candidates[0].assign(buf, static_cast<std::size_t>(n));
    if (char* r = ::realpath(dirName(hostPath).c_str(), nullptr)) {
        candidates[1] = r;
        std::free(r);
    }
    for (const auto& c : candidates) {
        struct stat st;
        if (!c.empty() && c[0] == '/' && ::stat(c.c_str(), &st) == 0 && sameFile(st, fst)) return c;
    }
    return {};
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

// The trash folder for an entry of mount `id` in the open folder dirfd, whose
// link-free path is realFolder: the home trash on the home trash's mount,
// else the trash at the mount point of the entry's mount ($topdir, also
// for a btrfs subvolume that is not mounted on its own).
std::string trashFor(const FsIdentity& id, int dirfd, const std::string& realFolder, std::string& why,
                     std::string& topdir) {
    std::string home = homeTrashPath();
    FsIdentity homeId;
    if (!home.empty() && mountOfPath(home, homeId) && sameMount(homeId, id)) {
        if (int e = makeFolders(home, 0700)) {
            why = "cannot make the trash folder " + home + ": " + errText(e);
            return {};
        }
        return home;
    }
    topdir = mountPointOf(dirfd, realFolder);
    if (topdir.empty()) {
        why = "cannot find the volume of " + realFolder;
        return {};
    }
    return topdirTrashPath(topdir, &why);
}

// The Path key of a $topdir trash names the entry relative to $topdir.
std::string pathInTopdir(const std::string& original, const std::string& topdir) {
    if (topdir == "/") return original.substr(1);
    if (original.size() > topdir.size() + 1 && original.compare(0, topdir.size(), topdir) == 0 &&
        original[topdir.size()] == '/')
        return original.substr(topdir.size() + 1);
    return original;
}

}  // namespace

void setTrashFailureHook(std::function<int(std::string_view)> hook) { g_failHook = std::move(hook); }

std::string homeTrashPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return stripTrailingSlashes(xdg) + "/Trash";
    std::string home = homeFolder();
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

std::string topdirTrashPath(const std::string& topdirIn, std::string* reason) {
    std::string topdir = stripTrailingSlashes(topdirIn);
    std::string base = topdir == "/" ? std::string() : topdir;
    std::string uid = std::to_string(::getuid());
    std::string why;

    // The shared $topdir/.Trash: used only as a real folder with the sticky
    // bit, so that no user can remove or replace another's $uid folder.
    std::string shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && (st.st_mode & S_ISVTX)) {
        std::string mine = shared + "/" + uid;
        std::string w;
        if (ensureOwnFolder(mine, &w)) return mine;
    }
    std::string own = base + "/.Trash-" + uid;
    if (ensureOwnFolder(own, &why)) return own;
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

TrashResult moveToTrashAt(int dirfd, const std::string& name, const std::string& hostPath) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int e = errno;
        return failure(e, "cannot move " + hostPath + " to the trash: " + errText(e));
    }
    struct stat dst;
    if (::fstat(dirfd, &dst) != 0) {
        int e = errno;
        return failure(e, "cannot move " + hostPath + " to the trash: " + errText(e));
    }
    // The recycle bin takes files only.
    if (S_ISDIR(st.st_mode)) return failure(EISDIR, "cannot move " + hostPath + " to the trash: it is a folder");

    std::string realFolder = realFolderOf(dirfd, hostPath);
    if (realFolder.empty()) return failure(ENOENT, "cannot find where " + hostPath + " lies");
    std::string original = (realFolder == "/" ? std::string() : realFolder) + "/" + name;

    FsIdentity entryId;
    if (int e = identityAt(dirfd, name.c_str(), original, entryId))
        return failure(e, "cannot move " + hostPath + " to the trash: " + errText(e));
    std::string why, topdir;
    std::string trash = trashFor(entryId, dirfd, realFolder, why, topdir);
    if (trash.empty()) return failure(EACCES, "cannot move " + hostPath + " to the trash: " + why);

    // files/ and info/ are made when missing and never followed as links.
    for (const char* sub : {"/files", "/info"}) {
        std::string p = trash + sub;
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
            int e = errno;
            return failure(e, "cannot make the trash folder " + p + ": " + errText(e));
        }
    }
    Fd files(::open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Fd info(::open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (files.fd < 0 || info.fd < 0) {
        int e = errno;
        return failure(e, "cannot open the trash folder " + trash + ": " + errText(e));
    }
    FsIdentity filesId;
    if (identityAt(files.fd, "", trash + "/files", filesId) != 0 || !sameMount(filesId, entryId))
        return failure(EXDEV, "cannot move " + hostPath + " to the trash: the trash folder " + trash +
                                  " lies on another file system");

    // The home trash names the entry by its whole path, a volume's trash
    // relative to the volume's mount point.
    const std::string infoPath = topdir.empty() ? original : pathInTopdir(original, topdir);
    const std::string content =
        "[Trash Info]\nPath=" + encodeTrashPath(infoPath) + "\nDeletionDate=" + deletionDate() + "\n";

    for (unsigned n = 1; n < 1000000; ++n) {
        std::string cand = candidateName(name, n);
        std::string infoName = cand + kInfoExt;
        // The .trashinfo claims the name: made exclusively, before the move.
        int ifd = ::openat(info.fd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (ifd < 0) {
            if (errno == EEXIST) continue;
            int e = errno;
            return failure(e, "cannot write " + trash + "/info/" + infoName + ": " + errText(e));
        }
        bool written = writeAll(ifd, content);
        int werr = written ? 0 : errno;
        if (::close(ifd) != 0 && written) {
            written = false;
            werr = errno;
        }
        if (!written) {
            ::unlinkat(info.fd, infoName.c_str(), 0);
            return failure(werr, "cannot write " + trash + "/info/" + infoName + ": " + errText(werr));
        }
        // The entry must still be the one looked at.
        struct stat again;
        if (::fstatat(dirfd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(again, st)) {
            ::unlinkat(info.fd, infoName.c_str(), 0);
            return failure(ENOENT, "cannot move " + hostPath + " to the trash: it changed meanwhile");
        }
        int rerr = g_failHook ? g_failHook(hostPath) : 0;
        if (rerr == 0) rerr = renameNoReplace(dirfd, name, files.fd, cand);
        if (rerr == 0) {
            TrashResult r;
            r.ok = true;
            r.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
            r.trashDir = trash;
            r.trashedAs = trash + "/files/" + cand;
            r.infoFile = trash + "/info/" + infoName;
            return r;
        }
        ::unlinkat(info.fd, infoName.c_str(), 0);
        if (rerr == EEXIST || rerr == ENOTEMPTY) continue;  // files/ holds that name without its info
        return failure(rerr, "cannot move " + hostPath + " to the trash: " + errText(rerr));
    }
    return failure(EEXIST, "cannot move " + hostPath + " to the trash: no free name in " + trash);
}

}  // namespace plat
