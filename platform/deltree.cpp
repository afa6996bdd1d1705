#include "platform/deltree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <utility>
#include <vector>

#include "platform/findfile.h"
#include "platform/winpath.h"

namespace plat {
namespace {

std::function<int(std::string_view)> g_removeHook;

int injected(const std::string& hostPath) { return g_removeHook ? g_removeHook(hostPath) : 0; }

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string stripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

int attributesOf(const std::string& name, const struct stat& st) {
    int a = 0;
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) a |= faReadOnly;
    if (!name.empty() && name[0] == '.') a |= faHidden;
    if (S_ISREG(st.st_mode)) a |= faArchive;
    else if (!S_ISDIR(st.st_mode)) a |= faSysFile;
    return a;
}

// The names of a folder, read whole before any of them is removed, so that
// removing entries never disturbs the reading.
bool readNames(int fd, std::vector<std::string>& names) {
    int own = ::dup(fd);
    if (own < 0) return false;
    DIR* d = ::fdopendir(own);
    if (!d) {
        ::close(own);
        return false;
    }
    ::rewinddir(d);
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        errno = 0;
    }
    bool ok = errno == 0;
    ::closedir(d);
    return ok;
}

struct Walk {
    const std::function<bool(TreeFolder&, const TreeEntry&)>& entry;
    std::set<std::pair<dev_t, ino_t>> driveRoots;  // never entered, whatever holds them
    bool aborted = false;
};

// One level: every entry of an open folder, sub-folders depth first.
void deleteLevel(TreeFolder& folder, dev_t dev, Walk& walk) {
    std::vector<std::string> names;
    readNames(folder.fd(), names);  // a folder that cannot be read whole is taken as far as it was read
    for (const std::string& name : names) {
        if (walk.aborted) return;
        struct stat st;
        if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (S_ISDIR(st.st_mode)) {
            const std::string path = join(folder.hostPath(), name);
            if (st.st_dev != dev) continue;  // another file system: never entered
            if (walk.driveRoots.count({st.st_dev, st.st_ino})) continue;  // another drive's root
            if (enterRefused(path)) continue;
            int cfd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (cfd < 0) continue;  // cannot be entered: passed over with its contents
            struct stat cst;
            if (::fstat(cfd, &cst) != 0 || cst.st_dev != st.st_dev || cst.st_ino != st.st_ino) {
                ::close(cfd);
                continue;
            }
            {
                TreeFolder child(cfd, path);
                deleteLevel(child, dev, walk);
            }
            ::close(cfd);
            // A folder that cannot be removed (something in it stayed) stays;
            // the entries that follow are still taken.
            if (injected(path) == 0) ::unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR);
        } else {
            TreeEntry e;
            e.folder = folder.hostPath();
            e.name = name;
            e.attr = attributesOf(name, st);
            e.size = static_cast<std::int64_t>(st.st_size);
            if (!walk.entry(folder, e)) walk.aborted = true;
        }
    }
}

std::set<std::pair<dev_t, ino_t>> driveRootIds() {
    std::set<std::pair<dev_t, ino_t>> out;
    for (const DriveEntry& d : drives()) {
        struct stat st;
        if (::stat(d.hostRoot.c_str(), &st) == 0) out.insert({st.st_dev, st.st_ino});
    }
    return out;
}

TreeDeleteResult refused(int err, std::string reason) {
    TreeDeleteResult r;
    r.error = err;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

void setRemoveFailureHook(std::function<int(std::string_view)> hook) { g_removeHook = std::move(hook); }

int TreeFolder::addOwnerWrite(const std::string& name) {
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return 0;
    if (::fchmodat(fd_, name.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

int TreeFolder::removeEntry(const std::string& name, std::int64_t& size) {
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (int e = injected(join(path_, name))) return e;
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return errno;
    size = static_cast<std::int64_t>(st.st_size);
    return 0;
}

TrashResult TreeFolder::trashEntry(const std::string& name) { return moveToTrashAt(fd_, name, join(path_, name)); }

int removeFile(const std::string& hostPathIn, std::int64_t& size) {
    std::string hostPath = stripTrailingSlashes(hostPathIn);
    if (hostPath.empty() || hostPath[0] != '/') return EINVAL;
    auto slash = hostPath.find_last_of('/');
    std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
    std::string name = hostPath.substr(slash + 1);
    if (name.empty()) return EISDIR;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    TreeFolder f(fd, folder);
    int e = f.removeEntry(name, size);
    ::close(fd);
    return e;
}

TreeDeleteResult deleteTree(const std::string& hostFolderIn,
                            const std::function<bool(TreeFolder&, const TreeEntry&)>& entry) {
    std::string hostFolder = stripTrailingSlashes(hostFolderIn);
    if (hostFolder.empty() || hostFolder[0] != '/') return refused(EINVAL, "not an absolute path: " + hostFolderIn);
    if (hostFolder == "/") return refused(EPERM, "the root of a drive is never deleted");
    auto slash = hostFolder.find_last_of('/');
    std::string parent = slash == 0 ? "/" : hostFolder.substr(0, slash);
    std::string name = hostFolder.substr(slash + 1);
    if (name == "." || name == "..") return refused(EINVAL, "not a folder name: " + hostFolder);

    int pfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pfd < 0) {
        int e = errno;
        return refused(e, "cannot open " + parent + ": " + std::strerror(e));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeParent{pfd};

    struct stat pst, st;
    if (::fstat(pfd, &pst) != 0 || ::fstatat(pfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int e = errno;
        TreeDeleteResult r = refused(e, hostFolder + ": " + std::strerror(e));
        r.gone = e == ENOENT;
        return r;
    }
    if (!S_ISDIR(st.st_mode)) return refused(ENOTDIR, hostFolder + " is not a folder");
    if (st.st_dev != pst.st_dev) return refused(EPERM, hostFolder + " is the root of a file system");
    Walk walk{entry, driveRootIds(), false};
    if (walk.driveRoots.count({st.st_dev, st.st_ino})) return refused(EPERM, "the root of a drive is never deleted");

    // A folder that cannot be entered: nothing is removed, and the run is
    // still complete (nothing was refused by the user).
    TreeDeleteResult result;
    result.finished = true;
    if (enterRefused(hostFolder)) {
        result.error = EACCES;
        result.reason = "cannot enter " + hostFolder + ": " + std::strerror(EACCES);
        return result;
    }
    int fd = ::openat(pfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        result.error = e;
        result.reason = "cannot enter " + hostFolder + ": " + std::strerror(e);
        return result;
    }
    struct stat fst;
    if (::fstat(fd, &fst) != 0 || fst.st_dev != st.st_dev || fst.st_ino != st.st_ino) {
        ::close(fd);
        result.error = ESTALE;
        result.reason = hostFolder + " changed meanwhile";
        return result;
    }
    {
        TreeFolder top(fd, hostFolder);
        deleteLevel(top, st.st_dev, walk);
    }
    ::close(fd);
    result.finished = !walk.aborted;
    if (int e = injected(hostFolder)) {
        result.error = e;
    } else if (::unlinkat(pfd, name.c_str(), AT_REMOVEDIR) != 0) {
        result.error = errno;
    }
    struct stat after;
    result.gone = ::fstatat(pfd, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    if (!result.gone && result.reason.empty())
        result.reason = "cannot remove " + hostFolder + ": " + std::strerror(result.error ? result.error : ENOTEMPTY);
    return result;
}

}  // namespace plat
