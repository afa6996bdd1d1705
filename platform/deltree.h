#pragma once
// Removing files and folder trees by exact host path, relative to open folder
// handles: a symbolic link is removed as itself and never followed (nor in
// the folders of the path), a folder of another mount is never entered (the
// walk of platform/walk.h), a name is never taken as a mask, and the roots of
// drives and mounts are refused. A read-only entry is refused, as the
// platform's own deletion refused it, and so is a file that is a mount point
// (a file mounted over it: no file of the drive).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/mounts.h"
#include "platform/trash.h"

namespace plat {

// One entry of a folder tree that is not a sub-folder, as met by the walk.
struct TreeEntry {
    std::string folder;  // host path of the folder holding it
    std::string name;    // host name
    int attr = 0;        // faReadOnly, faHidden, faSysFile, faArchive as the file search gives them
    std::int64_t size = 0;
};

class TreeDeletion;

// A folder of the tree, open while its entries are taken.
class TreeFolder {
public:
    TreeFolder(int fd, std::string hostPath) : fd_(fd), path_(std::move(hostPath)) {}
    const std::string& hostPath() const { return path_; }
    int fd() const { return fd_; }
    // Gives the owner write permission back to the entry itself (never
    // through a link). 0 or errno.
    int addOwnerWrite(const std::string& name);
    // Removes the entry itself; size gets its bytes as read just before it
    // went (0 for anything but a regular file). 0 or errno; a folder is
    // refused (EISDIR), and so is a read-only entry (EACCES) and a file that
    // is a mount point (EXDEV, which removing a file never answers otherwise).
    int removeEntry(const std::string& name, std::int64_t& size);
    // Sends the entry to the trash (files only).
    TrashResult trashEntry(const std::string& name);

private:
    friend class TreeDeletion;
    TreeFolder(int fd, std::string hostPath, TreeDeletion* run) : fd_(fd), path_(std::move(hostPath)), run_(run) {}
    int fd_;
    std::string path_;
    TreeDeletion* run_ = nullptr;  // the tree deletion it belongs to: told of each trash folder used
    std::size_t removed_ = 0;      // entries removed or trashed through it
    bool idKnown_ = false;         // id_ read (once, for the first entry removed)
    FsIdentity id_;
};

struct TreeDeleteResult {
    bool finished = false;  // ran to its end (false: the entry step asked to stop)
    bool gone = false;      // the folder no longer exists
    int error = 0;          // errno when the folder itself was refused or could not be entered
    std::string reason;     // why, in words
    // What the folder itself was refused as, before anything was removed.
    // Trash: a recycling deletion of a trash folder or of a folder inside one.
    enum class Refused : std::uint8_t { No, Link, NotFolder, MountPoint, DriveRoot, LinkInPath, Changed, Trash };
    Refused refused = Refused::No;
    // The first folder inside the tree that stayed (could not be entered or
    // removed), by host path, and its errno.
    std::string keptFolder;
    int keptError = 0;
    // Why that folder stayed, or (keptFolder empty) the folder itself when
    // it ran to its end and stayed: a system error (keptError, else error),
    // it was replaced or changed while the deletion ran, something came into
    // it meanwhile (Refilled), or it holds what is never removed: a mount
    // point (a folder or a file mounted over a file), another drive's root
    // or, recycling, a trash folder; keptBy names that by host path.
    enum class Kept : std::uint8_t {
        Error,
        Changed,
        Refilled,
        HoldsMountPoint,
        HoldsFileMountPoint,
        HoldsDriveRoot,
        HoldsTrash
    };
    Kept kept = Kept::Error;
    std::string keptBy;
};

// Removes a folder with all it holds, depth first, each folder right after its
// contents. For every entry that is not a sub-folder, entry() is called with
// the open folder; it removes the entry through the folder (or leaves it) and
// answers false to stop the whole deletion. A sub-folder that cannot be
// entered is passed over with its contents; a folder that cannot be removed
// stays, and the walk goes on in its parent. Drive roots, mount points (bind
// mounts too) and anything that is not a real folder are refused; the folder
// is reached without following a link on the way.
//
// recycling: the entries go to the trash, so no recycle bin folder is
// entered (RecycleBins of platform/trash.h tells them, with every trash
// folder the deletion has used): each is left as it is, with the folders
// above it; a folder that is one or lies in one is refused (Refused::Trash).
TreeDeleteResult deleteTree(const std::string& hostFolder,
                            const std::function<bool(TreeFolder&, const TreeEntry&)>& entry, bool recycling = false);

// Removes one entry that is not a folder by its exact absolute host path (a
// link as itself, no link followed in the folders of the path) as
// removeEntry does. 0 or errno (EISDIR for a folder).
int removeFile(const std::string& hostPath, std::int64_t& size);

// Test hook: when set and it answers a non-zero errno for a host path,
// removing that file or folder fails with it (the entry stays). It is asked
// between an entry's last look and its removal.
void setRemoveFailureHook(std::function<int(std::string_view hostPath)> hook);

// Test hook: called at each step of a tree deletion, between the listing and
// the removal, with the host path the step acts on: an entry about to be
// handed to the entry step, a sub-folder about to be walked, a walked folder
// (the start folder too) about to be removed.
enum class TreeStep : std::uint8_t { Entry, SubFolder, RemoveFolder };
void setTreeStepHook(std::function<void(TreeStep step, const std::string& hostPath)> hook);

}  // namespace plat
