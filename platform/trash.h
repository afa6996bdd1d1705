#pragma once
// The recycle bin: the desktop's freedesktop Trash, written here rather than
// taken from Qt (whose moveToTrash makes files/ and info/ in the current folder
// when the home trash is missing).
//
// An entry on the home trash's mount goes to $XDG_DATA_HOME/Trash (else
// ~/.local/share/Trash); one on another mount goes to the trash at that
// mount's mount point ($topdir, found by mount ID): $topdir/.Trash/$uid when
// $topdir/.Trash is a real folder with the sticky bit, else $topdir/.Trash-$uid,
// whose .trashinfo names the entry relative to $topdir. An entry the kernel
// cannot rename into that trash (EXDEV: a btrfs subvolume that is not mounted
// on its own) goes to the trash at the top folder of its own device (the
// highest folder above it of the same device and mount), named relative to
// that folder; where that fails too, the answer is EXDEV: it can only be
// deleted. Missing trash folders are made (mode 0700), and only for an entry
// that goes into them: the folders a call made are removed again when its
// entry stays. The recycle bin takes files only: a folder is refused, and so
// is a file that is a mount point (a file mounted over it, as containers do
// for /etc/hosts: no file of its drive), before any trash folder is looked
// for. The .trashinfo is created exclusively before the entry is renamed into
// files/; when the rename fails the .trashinfo is removed again and the entry
// stays where it was.
//
// The entry is moved relative to its folder's handle and its Path is the host
// path the caller built (never resolved again through /proc or realpath), so
// depth and path length set no limit.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct TrashResult {
    bool ok = false;
    std::int64_t size = 0;   // bytes of the entry (read just before it went)
    std::string trashDir;    // the trash folder used (holds files/ and info/)
    std::string trashedAs;   // host path of the entry inside files/
    std::string infoFile;    // host path of its .trashinfo
    int error = 0;           // errno of the failure (EXDEV: no trash on its volume takes it)
    bool binFailed = false;  // the trash folder could not be made, opened or written, not the entry moved
    bool mountPoint = false; // the entry is a mount point (error EXDEV): it can be neither trashed nor deleted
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
// original place), of any length.
TrashResult moveToTrashAt(int dirfd, const std::string& name, const std::string& hostPath);

// The trash folder of a volume whose mount point is topdir, made when
// missing: $topdir/.Trash/$uid when $topdir/.Trash passes the checks (a folder,
// not a link, sticky), else $topdir/.Trash-$uid. Empty (reason set) when
// neither can be used.
std::string topdirTrashPath(const std::string& topdir, std::string* reason = nullptr);

// Percent-encodes a host path for the Path= key (every byte but A-Z a-z 0-9
// - _ . ~ / as %XX).
std::string encodeTrashPath(std::string_view hostPath);

// Test hook: when set and it answers a non-zero errno for a host path, moving
// that entry to the trash fails with it (the entry stays; EXDEV, as the
// kernel's answer, sends it on to the trash of its device's top folder).
void setTrashFailureHook(std::function<int(std::string_view hostPath)> hook);

}  // namespace plat
