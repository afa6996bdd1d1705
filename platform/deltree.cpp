#include "platform/deltree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <sys/sysmacros.h>
#include <utility>
#include <vector>

#include "platform/findfile.h"
#include "platform/folderfd.h"
#include "platform/mounts.h"
#include "platform/walk.h"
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

// Takes the entries of one tree in the order the removal needs: each folder's
// entries in listing order, a sub-folder's whole tree when it is met, and
// each folder removed right after its contents.
class DeleteVisitor final : public WalkVisitor {
public:
    explicit DeleteVisitor(const std::function<bool(TreeFolder&, const TreeEntry&)>& entry) : entry_(entry) {}

    void enter(Walk&, const WalkFolder& folder) override {
        const auto d = static_cast<std::size_t>(folder.depth());
        if (d == 0) {
            path_ = folder.hostPath();
        } else {
            path_.resize(lens_[d - 1]);
            path_ += '/';
            path_ += folder.hostName();
        }
        lens_.resize(d);
        lens_.push_back(path_.size());
        next_.resize(d);
        next_.push_back(0);
    }
    bool subFolder(Walk& walk, const WalkFolder& folder, std::size_t index) override {
        takeEntries(walk, folder, index);
        next_[static_cast<std::size_t>(folder.depth())] = index + 1;
        return !walk.stopped();
    }
    void passedOver(Walk&, const WalkFolder& folder, std::size_t index, int error) override {
        if (!keptFolder.empty()) return;
        path_.resize(lens_[static_cast<std::size_t>(folder.depth())]);
        keptFolder = path_ + '/';
        keptFolder += folder[index].hostName();
        keptError = error;
    }
    void leave(Walk& walk, const WalkFolder& folder) override {
        takeEntries(walk, folder, folder.size());
        if (walk.stopped() || !folder.parent()) return;
        // A folder that cannot be removed (something in it stayed) stays; the
        // entries that follow are still taken.
        int e = injected(path_);
        if (e == 0) {
            const int parentFd = walk.folderFd(*folder.parent());
            if (parentFd < 0) e = errno;
            else if (::unlinkat(parentFd, std::string(folder.hostName()).c_str(), AT_REMOVEDIR) != 0) e = errno;
        }
        if (e != 0 && keptFolder.empty()) {
            keptFolder = path_;  // takeEntries left it at this folder's path
            keptError = e;
        }
    }

    std::string keptFolder;  // the first folder that stayed, and why
    int keptError = 0;

private:
    // The entries that are not sub-folders, from where the last call ended up
    // to `end`, each handed to the entry step.
    void takeEntries(Walk& walk, const WalkFolder& folder, std::size_t end) {
        const auto d = static_cast<std::size_t>(folder.depth());
        path_.resize(lens_[d]);
        std::optional<TreeFolder> open;
        for (std::size_t i = next_[d]; i < end && !walk.stopped(); ++i) {
            const WalkEntry& e = folder[i];
            if (e.kind == EntryKind::Folder) continue;  // walked by itself, or another file system's
            if (!e.hasMeta && !walk.stat(folder, i)) continue;  // gone meanwhile
            if (!open) {
                const int fd = walk.folderFd(folder);
                if (fd < 0) return;
                open.emplace(fd, path_);
            }
            TreeEntry te;
            te.folder = path_;
            te.name.assign(e.hostName());
            te.attr = EntryAttr(e);
            te.size = e.kind == EntryKind::File ? e.size : 0;
            if (!entry_(*open, te)) {
                walk.stop();
                return;
            }
        }
        next_[d] = end;
    }

    const std::function<bool(TreeFolder&, const TreeEntry&)>& entry_;
    std::string path_;              // the folder being visited; its parents' are prefixes
    std::vector<std::size_t> lens_;  // by depth: the length of that folder's path
    std::vector<std::size_t> next_;  // by depth: its first entry not taken yet
};

std::string parentOf(const std::string& p) {
    const auto slash = p.find_last_of('/');
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

bool isDriveRoot(const FsIdentity& id) {
    for (const DriveEntry& d : drives()) {
        struct stat st;
        if (::stat(d.hostRoot.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == id.ino &&
            ((static_cast<std::uint64_t>(major(st.st_dev)) << 32) | minor(st.st_dev)) == id.dev)
            return true;
    }
    return false;
}

using Refused = TreeDeleteResult::Refused;

TreeDeleteResult refused(int err, std::string reason, Refused what = Refused::No) {
    TreeDeleteResult r;
    r.error = err;
    r.reason = std::move(reason);
    r.refused = what;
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
    // A read-only entry is refused, as the platform's own deletion refused
    // it; the tree deletion gives write permission back first when the user
    // agrees.
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return EACCES;
    if (int e = injected(join(path_, name))) return e;
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return errno;
    // Only a regular file's bytes are freed: a link's length is no content.
    size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    return 0;
}

TrashResult TreeFolder::trashEntry(const std::string& name) { return moveToTrashAt(fd_, name, join(path_, name)); }

int removeFile(const std::string& hostPathIn, std::int64_t& size) {
    const std::string hostPath = stripTrailingSlashes(hostPathIn);
    if (hostPath.empty() || hostPath[0] != '/') return EINVAL;
    PathFolder where;
    if (int e = openPathFolderHost("/", std::string_view(hostPath).substr(1), where)) return e;
    if (where.name.empty()) return EISDIR;
    TreeFolder f(where.fd.get(), where.hostFolder);
    return f.removeEntry(where.name, size);
}

TreeDeleteResult deleteTree(const std::string& hostFolderIn,
                            const std::function<bool(TreeFolder&, const TreeEntry&)>& entry) {
    const std::string hostFolder = stripTrailingSlashes(hostFolderIn);
    if (hostFolder.empty() || hostFolder[0] != '/') return refused(EINVAL, "not an absolute path: " + hostFolderIn);
    if (hostFolder == "/") return refused(EPERM, "the root of a drive is never deleted", Refused::DriveRoot);
    const std::string name = hostFolder.substr(hostFolder.find_last_of('/') + 1);
    if (name == "." || name == "..") return refused(EINVAL, "not a folder name: " + hostFolder);

    // The folder's parent, reached without following a link on the way.
    PathFolder where;
    if (int e = openPathFolderHost("/", std::string_view(hostFolder).substr(1), where)) {
        // A folder of the path that is a link (or no folder) is never followed.
        TreeDeleteResult r = refused(e, "cannot open " + parentOf(hostFolder) + ": " + std::strerror(e),
                                     e == ELOOP || e == ENOTDIR ? Refused::LinkInPath : Refused::No);
        r.gone = e == ENOENT;
        return r;
    }
    const int pfd = where.fd.get();
    struct stat st;
    if (::fstatat(pfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int e = errno;
        TreeDeleteResult r = refused(e, hostFolder + ": " + std::strerror(e));
        r.gone = e == ENOENT;
        return r;
    }
    if (S_ISLNK(st.st_mode)) return refused(ENOTDIR, hostFolder + " is a symbolic link", Refused::Link);
    if (!S_ISDIR(st.st_mode)) return refused(ENOTDIR, hostFolder + " is not a folder", Refused::NotFolder);
    FsIdentity parentId, id;
    const bool paths = identityNeedsPath();
    if (int e = identityAt(pfd, "", paths ? where.hostFolder : std::string(), parentId))
        return refused(e, hostFolder + ": " + std::strerror(e));
    if (int e = identityAt(pfd, name.c_str(), paths ? hostFolder : std::string(), id))
        return refused(e, hostFolder + ": " + std::strerror(e));
    // A mount point (a bind mount too) is the root of a file system.
    if (otherFileSystem(parentId, id))
        return refused(EPERM, hostFolder + " is the root of a file system", Refused::MountPoint);
    if (isDriveRoot(id)) return refused(EPERM, "the root of a drive is never deleted", Refused::DriveRoot);

    // A folder that cannot be entered: nothing is removed, and the run is
    // still complete (nothing was refused by the user).
    TreeDeleteResult result;
    result.finished = true;
    if (enterRefused(hostFolder)) {
        result.error = EACCES;
        result.reason = "cannot enter " + hostFolder + ": " + std::strerror(EACCES);
        return result;
    }
    UniqueFd fd(openSubFolder(pfd, name.c_str()));
    if (!fd) {
        int e = errno;
        result.error = e;
        result.reason = "cannot enter " + hostFolder + ": " + std::strerror(e);
        return result;
    }
    struct stat fst;
    if (::fstat(fd.get(), &fst) != 0 || fst.st_dev != st.st_dev || fst.st_ino != st.st_ino) {
        result.error = ESTALE;
        result.reason = hostFolder + " changed meanwhile";
        result.refused = Refused::Changed;
        return result;
    }
    bool stopped = false;
    {
        WalkOptions options;
        options.enterHidden = true;  // everything goes
        options.fields = MetaSize | MetaMode;
        options.stat = WalkOptions::Stat::All;
        Walk walk(options);
        DeleteVisitor visitor(entry);
        walk.run(fd.get(), hostFolder, toWindows(hostFolder).value_or(std::string()), visitor);
        stopped = walk.stopped();
        result.keptFolder = std::move(visitor.keptFolder);
        result.keptError = visitor.keptError;
    }
    fd.reset();
    result.finished = !stopped;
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
