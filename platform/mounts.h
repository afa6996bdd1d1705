#pragma once
// Which file system a folder belongs to: by mount, never by device number.
//
// A folder is another file system than its parent when it is the root of a
// mount (bind mounts included: statx STATX_ATTR_MOUNT_ROOT) or when its mount
// ID (STATX_MNT_ID) differs from its parent's. Where the kernel gives neither,
// /proc/self/mountinfo answers by path. A btrfs subvolume that is not mounted
// on its own has a device number of its own but lies in its parent's mount:
// it is part of that file system.
//
// A file mounted over a file (as containers do for /etc/hosts) is no file of
// the folder it lies in either: mountedOver() says so where its metadata is
// read, mountPointsBelow() where it is not.
//
// The walk, the folder-tree deletion, the file search, the trash's $topdir and
// the drive table all take this one rule.
#include <cstdint>
#include <functional>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct statx;

namespace plat {

// A stat answer's device as FsIdentity keeps it: major << 32 | minor.
inline std::uint64_t deviceNumber(dev_t dev) { return (static_cast<std::uint64_t>(major(dev)) << 32) | minor(dev); }

struct FsIdentity {
    std::uint64_t dev = 0;      // device number (major << 32 | minor)
    std::uint64_t ino = 0;
    std::uint64_t mountId = 0;  // 0 when unknown
    bool mountRoot = false;     // the root of a mount
};

// The statx fields an identity needs besides the caller's own.
unsigned identityStatxMask();

// The identity from a statx answer that asked for identityStatxMask().
// hostPath names the entry: the test hook and the fallback by mountinfo
// need it (an empty path: neither is asked).
FsIdentity identityFromStatx(const struct statx& sx, std::string_view hostPath);

// The identity of entry `name` of the open folder dirfd (links not followed,
// no automount); name "" for the folder dirfd itself. 0 or errno.
int identityAt(int dirfd, const char* name, std::string_view hostPath, FsIdentity& out);

// The rule: child is another file system than the folder it lies in.
bool otherFileSystem(const FsIdentity& parent, const FsIdentity& child);

// The rule for an entry that is not a folder: it is a mount point (something
// mounted over it) when it is a mount's root or its mount ID differs from its
// folder's. Device numbers tell nothing here: overlayfs gives a file the
// device of the layer it comes from.
bool mountedOver(const FsIdentity& folder, const FsIdentity& entry);

// The mount points that lie below an open folder, from this process's mount
// table, as paths relative to it ("sub/rep.doc"). Empty when there are none
// or the table cannot be read.
std::vector<std::string> mountPointsBelow(int folderFd);

// True when a host path is needed for identityFromStatx to answer: a test hook
// is set or the kernel gives no mount IDs. Otherwise callers may pass "".
bool identityNeedsPath();

// Test hook: answers, for chosen host folders, what the kernel would: whether
// the folder is a mount's root and its mount ID (the same for every folder of
// one mount). nullopt: the kernel's answer stands.
struct MountAnswer {
    bool mountRoot = false;
    std::uint64_t mountId = 0;
};
void setMountHook(std::function<std::optional<MountAnswer>(std::string_view hostPath)> hook);
// Whether a hook is set, and its answer for a path (nullopt: none is set, or
// it leaves the path to the kernel).
bool mountHookSet();
std::optional<MountAnswer> askMountHook(std::string_view hostPath);

// One line of /proc/self/mountinfo.
struct MountEntry {
    std::uint64_t id = 0;
    std::uint64_t parentId = 0;
    std::uint64_t dev = 0;   // major << 32 | minor
    std::string root;        // the folder of the file system mounted there
    std::string mountPoint;  // unescaped
    std::string fsType;
    std::string source;
};
// Every mount of this process's view, in the file's order; empty when unreadable.
std::vector<MountEntry> readMountInfo();

// The mount point of the mount holding an open file or folder; hostPath is
// the path it was reached by (the fallback and the test hook go by it). Empty
// when it cannot be told.
std::string mountPointOf(int fd, const std::string& hostPath);

}  // namespace plat
