/*
 * Finds out which mount a file or folder belongs to and compares such answers. An identity is
 * built from a statx answer; a test hook may overrule its mount part, and the mount table stands
 * in when the kernel reports neither a mount ID nor the root attribute. What the kernel was last
 * seen to report is kept in g_kernelAnswers, which identityNeedsPath() reads. The cached table and
 * the last mount point found each have a mutex of their own.
 */
#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace plat {
namespace {

std::function<std::optional<MountAnswer>(std::string_view)> g_hook;
std::atomic<bool> g_hookSet{false};
// -1 not yet known, 0 the kernel gives neither mount IDs nor the mount-root
// attribute, 1 it gives them.
std::atomic<int> g_kernelAnswers{-1};

std::string unescapeOctal(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Mountinfo writes blanks and the like as a backslash and three octal digits: "\040" gives
        // 4 << 3 = 32, a blank. A backslash without three such digits after it is copied as it
        // stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The mounts by mount point, read again at most once a second: the fallback
// asks for every folder of a walk.
struct MountTable {
    std::unordered_map<std::string, std::uint64_t> idByPoint;
    std::chrono::steady_clock::time_point readAt{};
    bool loaded = false;
};

std::mutex g_tableMutex;
MountTable g_table;

// The caller holds g_tableMutex. A read that yields nothing counts as loaded too, so an unreadable
// table is not tried again within the second.
void refreshTable() {
    const auto now = std::chrono::steady_clock::now();
    if (g_table.loaded && now - g_table.readAt < std::chrono::seconds(1)) return;
    g_table.idByPoint.clear();
    // When several mounts share a mount point, the one listed last wins.
    for (const MountEntry& m : readMountInfo()) g_table.idByPoint[m.mountPoint] = m.id;
    g_table.readAt = now;
    g_table.loaded = true;
}

// "/a/b" gives "/a", "/a" gives "/", and "/" gives "/" again, so loops that climb with it must
// stop at "/" themselves.
std::string_view parentOf(std::string_view p) {
    const std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string_view("/") : p.substr(0, slash);
}

// By mountinfo: whether the path is a mount point, and the ID of the mount
// whose point is its longest prefix.
void answerByTable(std::string_view hostPath, FsIdentity& id) {
    // Without an absolute path nothing can be looked up, and id keeps the values it came with.
    if (hostPath.empty() || hostPath[0] != '/') return;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    refreshTable();
    if (g_table.idByPoint.empty()) return;
    id.mountRoot = hostPath != "/" && g_table.idByPoint.count(std::string(hostPath)) > 0;
    // The path itself is tried first, then each folder above it. Whole components are compared, so
    // "/mnt/a" is never taken for a prefix of "/mnt/ab".
    for (std::string_view p = hostPath; !p.empty(); p = p == "/" ? std::string_view() : parentOf(p)) {
        auto it = g_table.idByPoint.find(std::string(p));
        if (it != g_table.idByPoint.end()) {
            id.mountId = it->second;
            return;
        }
    }
}

// The last mount point found by its mount ID: recycling asks for every file
// of a folder, and the table is read again only when that point no longer
// stands at the root of that mount.
std::mutex g_pointMutex;
// This ID and the path after it belong together: mountPointOf() reads and sets both under
// g_pointMutex.
std::uint64_t g_pointId = 0;
std::string g_point;

// The path must still lead to the same mount and be its root. Both masks are tested first, since a
// field or attribute the kernel did not fill in proves nothing; any doubt gives false, and the
// table is read again.
bool stillPointOf(const std::string& point, std::uint64_t mountId) {
    struct statx sx;
    return ::statx(AT_FDCWD, point.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 &&
           (sx.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id == mountId &&
           (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

std::optional<MountAnswer> askHook(std::string_view hostPath) {
    if (!g_hookSet.load(std::memory_order_acquire) || hostPath.empty()) return std::nullopt;
    return g_hook(hostPath);
}

}  // namespace

unsigned identityStatxMask() { return STATX_INO | STATX_MNT_ID; }

FsIdentity identityFromStatx(const struct statx& sx, std::string_view hostPath) {
    FsIdentity id;
    id.dev = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.ino = sx.stx_ino;
    // A hook's answer replaces both mount fields and leaves g_kernelAnswers alone, as it says
    // nothing about the kernel. Device and inode still come from statx.
    if (auto a = askHook(hostPath)) {
        id.mountRoot = a->mountRoot;
        id.mountId = a->mountId;
        return id;
    }
    // The masks tell "not reported" from a reported zero. One of the two answers is enough to
    // leave the mount table out of it.
    const bool haveId = (sx.stx_mask & STATX_MNT_ID) != 0;
    const bool haveRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    if (haveId) id.mountId = sx.stx_mnt_id;
    if (haveRoot) id.mountRoot = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    const int known = (haveId || haveRoot) ? 1 : 0;
    // Stored only on a change, so that threads walking many entries normally just read the shared
    // value.
    if (g_kernelAnswers.load(std::memory_order_relaxed) != known) g_kernelAnswers.store(known, std::memory_order_relaxed);
    if (!known) answerByTable(hostPath, id);
    return id;
}

int identityAt(int dirfd, const char* name, std::string_view hostPath, FsIdentity& out) {
    struct statx sx;
    // An empty name means dirfd itself, which statx accepts only with AT_EMPTY_PATH.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    // On failure out is left untouched.
    if (::statx(dirfd, name, flags, STATX_TYPE | identityStatxMask(), &sx) != 0) return errno;
    out = identityFromStatx(sx, hostPath);
    return 0;
}

bool otherFileSystem(const FsIdentity& parent, const FsIdentity& child) {
    if (child.mountRoot) return true;
    // An ID of 0 is unknown and must not be compared: two unknown mounts would look the same.
    if (parent.mountId && child.mountId) return parent.mountId != child.mountId;
    // Nothing tells the mounts apart (no statx answer, no /proc): the device.
    return parent.dev != child.dev;
}

bool mountedOver(const FsIdentity& folder, const FsIdentity& entry) {
    if (entry.mountRoot) return true;
    return folder.mountId && entry.mountId && folder.mountId != entry.mountId;
}

std::vector<std::string> mountPointsBelow(int folderFd) {
    std::vector<std::string> out;
    // The folder as the mount table writes its paths (relative to this
    // process's root).
    char link[64];
    // The link of an open descriptor in /proc names the folder's present path, even if it was
    // renamed after it was opened.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folderFd);
    std::string folder(4096, '\0');
    const ssize_t got = ::readlink(link, folder.data(), folder.size());
    // readlink() cuts a long path without an error, so an answer that fills the buffer is taken as
    // incomplete and refused.
    if (got <= 0 || static_cast<std::size_t>(got) >= folder.size() || folder[0] != '/') return out;
    folder.resize(static_cast<std::size_t>(got));
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The index where the relative part starts. For "/home" it is 6: "/home/x" matches in its
    // first 5 characters, has its slash at index 5 and gives "x", while "/homes/x" fails at the
    // slash. For "/" it is 1 and just the leading slash is tested.
    const std::size_t from = folder == "/" ? 1 : folder.size() + 1;
    for (const MountEntry& m : readMountInfo()) {
        if (m.mountPoint.size() <= from || m.mountPoint.compare(0, from - 1, folder, 0, from - 1) != 0 ||
            m.mountPoint[from - 1] != '/')
            continue;
        out.push_back(m.mountPoint.substr(from));
    }
    return out;
}

bool identityNeedsPath() {
    // The state -1, before a first kernel answer, does not count as needing a path.
    return g_hookSet.load(std::memory_order_acquire) || g_kernelAnswers.load(std::memory_order_relaxed) == 0;
}

bool mountHookSet() { return g_hookSet.load(std::memory_order_acquire); }

std::optional<MountAnswer> askMountHook(std::string_view hostPath) { return askHook(hostPath); }

void setMountHook(std::function<std::optional<MountAnswer>(std::string_view)> hook) {
    g_hookSet.store(false, std::memory_order_release);
    g_hook = std::move(hook);
    // An empty function leaves the flag false, which removes the hook. The flag is raised after
    // the assignment, so a reader that sees it true also sees the new function.
    g_hookSet.store(static_cast<bool>(g_hook), std::memory_order_release);
}

std::vector<MountEntry> readMountInfo() {
    std::vector<MountEntry> out;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        MountEntry m;
        std::string devText, options, field;
        if (!(ls >> m.id >> m.parentId >> devText >> m.root >> m.mountPoint >> options)) continue;
        // Optional fields up to the lone "-".
        bool dash = false;
        // The number of optional fields differs from line to line, so the file system type can be
        // found only by way of the dash.
        while (ls >> field)
            if (field == "-") {
                dash = true;
                break;
            }
        if (!dash || !(ls >> m.fsType >> m.source)) continue;
        const std::size_t colon = devText.find(':');
        if (colon != std::string::npos) {
            // "8:1" becomes 8 << 32 | 1. stoull throws on text that is no number; the mount is
            // then kept with device 0.
            try {
                m.dev = (std::stoull(devText.substr(0, colon)) << 32) | std::stoull(devText.substr(colon + 1));
            } catch (...) {
                m.dev = 0;
            }
        }
        // Decoded only after the line was split, because a decoded blank would have cut a path in
        // two.
        m.root = unescapeOctal(m.root);
        m.mountPoint = unescapeOctal(m.mountPoint);
        m.source = unescapeOctal(m.source);
        out.push_back(std::move(m));
    }
    return out;
}

std::string mountPointOf(int fd, const std::string& hostPath) {
    if (g_hookSet.load(std::memory_order_acquire) && !hostPath.empty() && hostPath[0] == '/') {
        // Climbs from the path to the nearest folder the hook calls a mount's root. If it names
        // none, the kernel is asked below.
        for (std::string_view p = hostPath; !p.empty(); p = p == "/" ? std::string_view() : parentOf(p))
            if (auto a = askHook(p); a && a->mountRoot) return std::string(p);
    }
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
        std::lock_guard<std::mutex> lock(g_pointMutex);
        // A remembered ID alone is not enough: the mount may have been moved or unmounted since,
        // so its point is checked first.
        if (g_pointId == sx.stx_mnt_id && stillPointOf(g_point, g_pointId)) return g_point;
        for (const MountEntry& m : readMountInfo())
            if (m.id == sx.stx_mnt_id) {
                g_pointId = m.id;
                g_point = m.mountPoint;
                return m.mountPoint;
            }
    }
    // No mount ID: the mount point that is the longest prefix of the path.
    FsIdentity id;
    // The table gives only an ID here; the loop below turns it into the path of the mount point.
    answerByTable(hostPath, id);
    if (!id.mountId) return {};
    for (const MountEntry& m : readMountInfo())
        if (m.id == id.mountId) return m.mountPoint;
    return {};
}

}  // namespace plat
