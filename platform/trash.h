#pragma once
// The recycle bin: the desktop's freedesktop Trash, written here rather than
// taken from Qt (whose moveToTrash makes files/ and info/ in the current folder
// when the home trash is missing).
//
// The trash of an entry is chosen once, before any folder is made. An entry
// on the home trash's mount and device goes to $XDG_DATA_HOME/Trash (else
// ~/.local/share/Trash). Any other goes to the trash at the top folder of its
// device ($topdir): the mount point of its mount, or, for a btrfs subvolume
// that is not mounted on its own (the kernel renames nothing out of it), the
// subvolume's top folder (the highest folder above the entry of the same
// device and mount), whatever the mount's top allows. There it is
// $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky
// bit, else $topdir/.Trash-$uid, whose .trashinfo names the entry relative to
// $topdir; a trash folder that cannot be made or used is passed for the next
// one, and the last one's failure names it. An entry the kernel still will
// not rename there (EXDEV) stays: it can only be deleted. Missing trash
// folders are made (mode 0700), and only for an entry that goes into them:
// the folders a call made are removed again when its entry stays. The recycle
// bin takes files only: a folder is refused, and so is a file that is a mount
// point (a file mounted over it, as containers do for /etc/hosts: no file of
// its drive) and a file that lies in a recycle bin already (it can only be
// deleted), before any trash folder is looked for. The .trashinfo is created
// exclusively before the entry is renamed into files/; when the rename fails
// the .trashinfo is removed again and the entry stays where it was, and what
// the rename took is checked to be the entry looked at (else it goes back).
//
// The entry is moved relative to its folder's handle and its Path is the host
// path the caller built (never resolved again through /proc or realpath), so
// depth and path length set no limit.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace plat {

struct TrashResult {
    bool ok = false;
    std::int64_t size = 0;   // bytes of the entry (read just before it went)
    std::string trashDir;    // the trash folder used (holds files/ and info/); binFailed: the one that failed
    std::string trashedAs;   // host path of the entry inside files/
    std::string infoFile;    // host path of its .trashinfo
    int error = 0;           // errno of the failure (EXDEV: no trash takes it, it can only be deleted)
    bool binFailed = false;  // the trash folder could not be made, opened or written, not the entry moved
    bool mountPoint = false; // the entry is a mount point (error EXDEV): it can be neither trashed nor deleted
    bool inBin = false;      // the entry lies in a recycle bin already (error EXDEV): it can only be deleted
    bool changed = false;    // the entry changed while it was being moved (error ESTALE): it stays
    std::string reason;      // why it failed, in words
};

// $XDG_DATA_HOME/Trash when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/Trash.
std::string homeTrashPath();

// Moves the entry at an absolute host path into the trash; a symbolic link
// goes as itself, never followed, nor in the folders of the path. Nothing
// moves when anything fails.
TrashResult moveToTrash(const std::string& hostPath);

// The same for the entry `name` of the open folder dirfd; hostPath is the
// entry's absolute host path as the caller reached it (recorded as its
// original place), of any length. binCheck Skip: the caller knows the folder
// lies in no recycle bin (a recycling tree deletion, which never enters one).
enum class BinCheck : unsigned char { Check, Skip };
TrashResult moveToTrashAt(int dirfd, const std::string& name, const std::string& hostPath,
                          BinCheck binCheck = BinCheck::Check);

// A folder by what it is, however it is reached.
struct DevIno {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const DevIno&) const = default;
};

// What lies in a recycle bin, by one rule for one file and for a tree: a
// recycle bin folder is the home trash (by device and inode, however it is
// reached), a trash folder told of, or a folder named .Trash or .Trash-<uid>
// (any user's) in the top folder of a device (a mount's root, a btrfs
// subvolume's top, /); everything below one (files/, info/, .Trash/$uid) lies
// in it.
class RecycleBins {
public:
    RecycleBins();  // knows the home trash, when it exists
    // A trash folder an entry went to: known from now on by what it is.
    void add(const std::string& trashDir);
    // Whether the sub-folder `name` of the open folder parentFd (host path
    // parentPath) is a recycle bin folder; id: the sub-folder's own, or null
    // when it is still to be read.
    bool isBin(int parentFd, const std::string& parentPath, std::string_view name, const DevIno* id = nullptr) const;
    // Whether the open folder folderFd (host path folderPath) is one or lies
    // in one: climbs through ".." from its handle up to the root.
    bool holds(int folderFd, const std::string& folderPath) const;

private:
    bool known(const DevIno& id) const;
    std::vector<DevIno> bins_;  // the home trash and the trash folders told of
    std::string last_;          // the last trash folder told of
};

// The trash folder of a volume whose mount point is topdir, made when
// missing: $topdir/.Trash/$uid when $topdir/.Trash passes the checks (a folder,
// not a link, sticky), else $topdir/.Trash-$uid. Empty (reason set) when
// neither can be used.
std::string topdirTrashPath(const std::string& topdir, std::string* reason = nullptr);

// Percent-encodes a host path for the Path= key (every byte but A-Z a-z 0-9
// - _ . ~ / as %XX).
std::string encodeTrashPath(std::string_view hostPath);

// Test hook: called just before an entry is renamed into the trash (after it
// was looked at); a non-zero errno for a host path makes that move fail with
// it (the entry stays), as the kernel's answer would.
void setTrashFailureHook(std::function<int(std::string_view hostPath)> hook);

}  // namespace plat
