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
std::function<void(TreeStep, const std::string&)> g_stepHook;

int injected(const std::string& hostPath) { return g_removeHook ? g_removeHook(hostPath) : 0; }

void step(TreeStep s, const std::string& hostPath) {
    if (g_stepHook) g_stepHook(s, hostPath);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string stripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string parentOf(const std::string& p) {
    const auto slash = p.find_last_of('/');
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

// Errors that say a folder is no longer the one listed or opened: replaced by
// another folder, a file or a link, moved away, or something mounted over it.
bool changedError(int e) {
    return e == ESTALE || e == ENOTDIR || e == ELOOP || e == EXDEV || e == ENOENT || e == EISDIR;
}

using Kept = TreeDeleteResult::Kept;

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isDriveRoot(const FsIdentity& id) {
    for (const DriveEntry& d : drives()) {
        struct stat st;
        if (::stat(d.hostRoot.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == id.ino &&
            deviceNumber(st.st_dev) == id.dev)
            return true;
    }
    return false;
}

}  // namespace

// One tree deletion: takes the entries in the order the removal needs (each
// folder's entries in listing order, a sub-folder's whole tree when it is
// met, each folder removed right after its contents), keeps what made a
// folder stay, and, recycling, leaves every trash folder out.
class TreeDeletion final : public WalkVisitor {
public:
    TreeDeletion(const std::function<bool(TreeFolder&, const TreeEntry&)>& entry, bool recycling)
        : entry_(entry) {
        // The home trash by what it is, not by its name: reached through a
        // link, or named otherwise in the tree, it is the same folder.
        if (recycling) bins_.emplace();
    }

    // A trash folder an entry went to: never entered after that.
    void trashUsed(const std::string& trashDir) {
        if (bins_) bins_->add(trashDir);
    }

    // Recycling: whether the folder `name` of parentFd (host path
    // hostFolder, looked at as st) is a recycle bin folder or lies in one.
    bool inBin(int parentFd, const std::string& hostFolder, const struct stat& st) const {
        if (!bins_) return false;
        const DevIno id{st.st_dev, st.st_ino};
        const std::string parent = parentOf(hostFolder);
        return bins_->isBin(parentFd, parent, std::string_view(hostFolder).substr(hostFolder.find_last_of('/') + 1),
                            &id) ||
               bins_->holds(parentFd, parent);
    }

    void enter(Walk&, const WalkFolder& folder) override {
        const auto d = static_cast<std::size_t>(folder.depth());
        if (d == 0) {
            enteredStart = true;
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
        left_.resize(d);
        left_.push_back(false);
    }
    bool subFolder(Walk& walk, const WalkFolder& folder, std::size_t index) override {
        takeEntries(walk, folder, index);
        next_[static_cast<std::size_t>(folder.depth())] = index + 1;
        if (walk.stopped()) return false;
        // A trash folder is left as it is, like a mount point: the folders
        // above it stay.
        if (bins_) {
            const int fd = walk.folderFd(folder);
            if (fd >= 0 && bins_->isBin(fd, path_, folder[index].hostName())) return false;
        }
        if (g_stepHook) step(TreeStep::SubFolder, join(path_, std::string(folder[index].hostName())));
        return true;
    }
    void passedOver(Walk&, const WalkFolder& folder, std::size_t index, int error) override {
        // A folder gone meanwhile keeps nothing.
        if (!keptFolder.empty() || error == ENOENT) return;
        path_.resize(lens_[static_cast<std::size_t>(folder.depth())]);
        keptFolder = path_ + '/';
        keptFolder += folder[index].hostName();
        keptError = error;
        kept = changedError(error) ? Kept::Changed : Kept::Error;
    }
    void leave(Walk& walk, const WalkFolder& folder) override {
        takeEntries(walk, folder, folder.size());
        if (walk.stopped() || !folder.parent()) return;
        // A folder that cannot be removed (something in it stayed) stays; the
        // entries that follow are still taken.
        const std::string name(folder.hostName());
        if (g_stepHook) step(TreeStep::RemoveFolder, path_);
        int e = injected(path_);
        const int parentFd = e == 0 ? walk.folderFd(*folder.parent()) : -1;
        if (e == 0) {
            if (parentFd < 0) e = errno;
            else if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) e = errno;
        }
        if (e == 0 || !keptFolder.empty()) return;
        keptFolder = path_;  // takeEntries left it at this folder's path
        keptError = e;
        // Its listing ended early: what was not listed stayed.
        if (folder.listError() != 0) {
            keptError = folder.listError();
            kept = Kept::Error;
            return;
        }
        kept = explain(e, walk.folderFd(folder), parentFd, name, path_, left_[static_cast<std::size_t>(folder.depth())],
                       keptBy);
    }

    // Why a folder that was walked stays: removing it failed with err. fd:
    // its handle; parentFd and name: where it was removed from; entryLeft:
    // an entry handed to the entry step in it stayed.
    Kept explain(int err, int fd, int parentFd, const std::string& name, const std::string& hostPath, bool entryLeft,
                 std::string& by) {
        if (changedError(err)) return Kept::Changed;
        // Its name no longer stands for the folder that was walked.
        struct stat walked, named;
        if (fd >= 0 && parentFd >= 0 && ::fstat(fd, &walked) == 0 &&
            (::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(walked, named)))
            return Kept::Changed;
        return fd >= 0 ? heldIn(fd, hostPath, entryLeft, by) : Kept::Error;
    }

    // What is still in an open folder that the deletion never removes: a
    // folder of another mount, a file mounted over a file, another drive's
    // root (the walk leaves all three out), or, recycling, a trash folder;
    // else, when no entry handed to the entry step stayed in it, what came
    // into it while the deletion ran. Its host path goes to by.
    Kept heldIn(int folderFd, const std::string& hostPath, bool entryLeft, std::string& by) {
        // A handle of its own: the walk's shares its read position.
        UniqueFd own(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FsIdentity folderId;
        if (!own || identityAt(own.get(), "", hostPath, folderId) != 0) return Kept::Error;
        DIR* dir = ::fdopendir(own.get());
        if (!dir) return Kept::Error;
        const int fd = own.release();
        Kept found = Kept::Error;
        std::string other;  // the first entry that is none of those
        while (const dirent* de = ::readdir(dir)) {
            const char* n = de->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            const std::string path = join(hostPath, n);
            struct statx sx;
            if (::statx(fd, n, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | identityStatxMask(), &sx) != 0)
                continue;
            const FsIdentity id = identityFromStatx(sx, path);
            const DevIno devIno{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
            if (!S_ISDIR(sx.stx_mode)) found = mountedOver(folderId, id) ? Kept::HoldsFileMountPoint : Kept::Error;
            else if (otherFileSystem(folderId, id)) found = Kept::HoldsMountPoint;
            else if (bins_ && bins_->isBin(fd, hostPath, n, &devIno)) found = Kept::HoldsTrash;
            else if (isDriveRoot(id)) found = Kept::HoldsDriveRoot;
            if (found != Kept::Error) {
                by = path;
                break;
            }
            if (other.empty()) other = path;
        }
        ::closedir(dir);
        if (found == Kept::Error && !entryLeft && !other.empty()) {
            found = Kept::Refilled;
            by = other;
        }
        return found;
    }

    // Whether an entry handed to the entry step in the folder being visited
    // (the start folder once the walk is over) stayed.
    bool entryLeftInStart() const { return !left_.empty() && left_.front(); }

    bool enteredStart = false;  // the walk listed the folder given
    std::string keptFolder;  // the first folder that stayed, and why
    int keptError = 0;
    Kept kept = Kept::Error;
    std::string keptBy;

private:
    // The entries that are not sub-folders, from where the last call ended up
    // to `end`, each handed to the entry step.
    void takeEntries(Walk& walk, const WalkFolder& folder, std::size_t end) {
        const auto d = static_cast<std::size_t>(folder.depth());
        path_.resize(lens_[d]);
        std::optional<TreeFolder> open;
        std::size_t handed = 0;
        for (std::size_t i = next_[d]; i < end && !walk.stopped(); ++i) {
            const WalkEntry& e = folder[i];
            if (e.kind == EntryKind::Folder) continue;  // walked by itself, or another file system's
            if (!e.hasMeta && !walk.stat(folder, i)) continue;  // gone meanwhile
            if (!open) {
                const int fd = walk.folderFd(folder);
                if (fd < 0) {
                    left_[d] = true;  // its entries stay, none handed over
                    return;
                }
                open = TreeFolder(fd, path_, this);
            }
            TreeEntry te;
            te.folder = path_;
            te.name.assign(e.hostName());
            te.attr = EntryAttr(e);
            te.size = e.kind == EntryKind::File ? e.size : 0;
            if (g_stepHook) step(TreeStep::Entry, join(path_, te.name));
            ++handed;
            const bool goOn = entry_(*open, te);
            if (!goOn) walk.stop();
            if (open->removed_ != handed) left_[d] = true;
            if (!goOn) return;
        }
        next_[d] = end;
    }

    const std::function<bool(TreeFolder&, const TreeEntry&)>& entry_;
    std::optional<RecycleBins> bins_;      // recycling: the trash folders never entered
    std::string path_;                     // the folder being visited; its parents' are prefixes
    std::vector<std::size_t> lens_;        // by depth: the length of that folder's path
    std::vector<std::size_t> next_;        // by depth: its first entry not taken yet
    std::vector<bool> left_;               // by depth: an entry handed over in that folder stayed
};

namespace {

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

void setTreeStepHook(std::function<void(TreeStep, const std::string&)> hook) { g_stepHook = std::move(hook); }

int TreeFolder::addOwnerWrite(const std::string& name) {
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return 0;
    if (::fchmodat(fd_, name.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return 0;
}

int TreeFolder::removeEntry(const std::string& name, std::int64_t& size) {
    struct statx sx;
    if (::statx(fd_, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_SIZE | identityStatxMask(), &sx) != 0)
        return errno;
    const mode_t mode = sx.stx_mode;
    if (S_ISDIR(mode)) return EISDIR;
    const std::string path = join(path_, name);
    // A file mounted over this name is no file of the drive.
    if (!idKnown_) {
        if (int e = identityAt(fd_, "", path_, id_)) return e;
        idKnown_ = true;
    }
    if (mountedOver(id_, identityFromStatx(sx, identityNeedsPath() ? std::string_view(path) : std::string_view())))
        return EXDEV;
    // A read-only entry is refused, as the platform's own deletion refused
    // it; the tree deletion gives write permission back first when the user
    // agrees.
    if (!S_ISLNK(mode) && !(mode & S_IWUSR)) return EACCES;
    if (int e = injected(path)) return e;
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return errno;
    // Only a regular file's bytes are freed: a link's length is no content.
    size = S_ISREG(mode) ? static_cast<std::int64_t>(sx.stx_size) : 0;
    ++removed_;
    return 0;
}

TrashResult TreeFolder::trashEntry(const std::string& name) {
    // A recycling tree deletion never enters a recycle bin, and it refused
    // a start folder that is one or lies in one.
    TrashResult r = moveToTrashAt(fd_, name, join(path_, name), run_ ? BinCheck::Skip : BinCheck::Check);
    if (r.ok) {
        ++removed_;
        if (run_) run_->trashUsed(r.trashDir);
    }
    return r;
}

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
                            const std::function<bool(TreeFolder&, const TreeEntry&)>& entry, bool recycling) {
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
    TreeDeletion run(entry, recycling);
    // A trash is never sent to a trash, nor what lies in it.
    if (run.inBin(pfd, hostFolder, st))
        return refused(EPERM, hostFolder + " is a trash folder or lies in one", Refused::Trash);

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
        // Replaced by a link, a file or a mount since it was looked at.
        if (changedError(e)) result.refused = Refused::Changed;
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
    int walkError = 0;
    {
        WalkOptions options;
        options.enterHidden = true;  // everything goes
        options.fields = MetaSize | MetaMode;
        options.stat = WalkOptions::Stat::All;
        Walk walk(options);
        walkError = walk.run(fd.get(), hostFolder, toWindows(hostFolder).value_or(std::string()), run);
        stopped = walk.stopped();
        result.keptFolder = std::move(run.keptFolder);
        result.keptError = run.keptError;
        result.kept = run.kept;
        result.keptBy = std::move(run.keptBy);
    }
    result.finished = !stopped;
    if (!stopped && g_stepHook) step(TreeStep::RemoveFolder, hostFolder);
    if (int e = injected(hostFolder)) {
        result.error = e;
    } else if (::unlinkat(pfd, name.c_str(), AT_REMOVEDIR) != 0) {
        result.error = errno;
    }
    struct stat after;
    result.gone = ::fstatat(pfd, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    if (!result.gone && result.reason.empty())
        result.reason = "cannot remove " + hostFolder + ": " + std::strerror(result.error ? result.error : ENOTEMPTY);
    // Nothing inside stayed: what kept the folder itself. A folder the walk
    // could not list (no handle to spare) kept all it holds for that reason,
    // not because anything came into it.
    if (!result.gone && !stopped && result.keptFolder.empty()) {
        if (!run.enteredStart) {
            result.error = walkError ? walkError : EMFILE;
            result.kept = TreeDeleteResult::Kept::Error;
            result.reason = "cannot enter " + hostFolder + ": " + std::strerror(result.error);
        } else {
            result.kept =
                run.explain(result.error, fd.get(), pfd, name, hostFolder, run.entryLeftInStart(), result.keptBy);
        }
    }
    return result;
}

}  // namespace plat
