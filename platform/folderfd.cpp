/*
 * Opens folders relative to handles already held, so that a symbolic link put in the place of a
 * folder name is refused rather than followed. A Windows path is turned into a drive root and a
 * relative host path, which is then walked down to the folder holding its last name. Each walk
 * tries openat2 first and falls back to openat name by name. Whether openat2 is usable is
 * remembered in one flag shared by the whole process.
 */
#include "platform/folderfd.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/winpath.h"

namespace plat {
namespace {

// openat2 is missing on older kernels and in some sandboxes: then a plain
// openat with O_NOFOLLOW, one name at a time.
std::atomic<bool> g_noOpenat2{false};

int openat2Call(int dirfd, const char* path, std::uint64_t flags, std::uint64_t resolve) {
    // Answers exactly as a kernel without the call would, so callers need to test only for ENOSYS.
    if (g_noOpenat2.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    // Zeroed because openat2 rejects a nonzero mode when no file is being created.
    struct open_how how {};
    how.flags = flags;
    how.resolve = resolve;
    const long fd = ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        // EPERM: a seccomp filter that refuses the call outright.
        g_noOpenat2.store(true, std::memory_order_relaxed);
        errno = ENOSYS;
    }
    return static_cast<int>(fd);
}

// O_NOFOLLOW guards only the last name of a path, which is why the openat fallback must take one
// name per call.
constexpr std::uint64_t kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

}  // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int openSubFolder(int dirfd, const char* name) {
    int fd = openat2Call(dirfd, name, kFolderFlags, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV);
    if (fd >= 0 || errno != ENOSYS) return fd;
    return ::openat(dirfd, name, static_cast<int>(kFolderFlags));
}

int openFolderBeneath(int dirfd, const char* relPath) {
    return openat2Call(dirfd, relPath, kFolderFlags,
                       RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV);
}

int openPathFolderHost(const std::string& hostRoot, std::string_view rel, PathFolder& out) {
    // Clears what an earlier call left; out.fd is filled only on success, though the path fields
    // may already be set on failure.
    out = PathFolder{};
    out.driveRoot = hostRoot;
    std::vector<std::string> names;
    for (std::size_t i = 0; i <= rel.size();) {
        std::size_t j = rel.find('/', i);
        if (j == std::string_view::npos) j = rel.size();
        // Empty parts are dropped, so "a//b/" gives the names a and b.
        if (j > i) names.emplace_back(rel.substr(i, j - i));
        i = j + 1;
    }
    // Refused before anything is opened: the openat fallback would climb out of the root on "..",
    // and the host paths are joined as plain text.
    for (const std::string& n : names)
        if (n == "." || n == "..") return EINVAL;
    UniqueFd cur(::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!cur) return errno;
    out.hostFolder = hostRoot;
    const auto join = [](std::string& path, const std::string& name) {
        if (path.empty() || path.back() != '/') path += '/';
        path += name;
    };
    if (names.empty()) {
        out.hostPath = hostRoot;
        out.fd = std::move(cur);
        return 0;
    }
    // The last name is left out and need not exist: "a/b/c" opens "a/b" and reports "c" as the
    // name.
    const std::size_t folders = names.size() - 1;
    // All folder names at once where the kernel checks the whole way.
    std::string joined;
    for (std::size_t k = 0; k < folders; ++k) {
        if (k) joined += '/';
        joined += names[k];
    }
    bool done = folders == 0;
    // A path too long for one system call goes down name by name instead.
    if (!done && joined.size() < PATH_MAX) {
        const int fd =
            openat2Call(cur.get(), joined.c_str(), kFolderFlags, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH);
        if (fd >= 0) {
            cur.reset(fd);
            done = true;
        } else if (errno != ENOSYS && errno != ENOTDIR) {
            return errno;
        }
        // ENOTDIR: no folder, or a link at the end (O_NOFOLLOW answers so);
        // the names one at a time tell which.
    }
    if (!done) {
        for (std::size_t k = 0; k < folders; ++k) {
            const int fd = ::openat(cur.get(), names[k].c_str(), static_cast<int>(kFolderFlags));
            if (fd < 0) {
                // A link opened with O_DIRECTORY | O_NOFOLLOW answers ENOTDIR:
                // told apart here, as a link elsewhere on the way is (ELOOP).
                struct stat st {};
                if (errno == ENOTDIR && ::fstatat(cur.get(), names[k].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode))
                    return ELOOP;
                return errno;
            }
            // The parent is closed only now, after the child has been opened relative to it.
            cur.reset(fd);
        }
    }
    for (std::size_t k = 0; k < folders; ++k) join(out.hostFolder, names[k]);
    out.name = names.back();
    out.hostPath = out.hostFolder;
    join(out.hostPath, out.name);
    out.fd = std::move(cur);
    return 0;
}

int openPathFolder(const std::string& winPath, PathFolder& out) {
    // The host calls take C strings and would stop at an embedded null, opening a shorter path
    // than the one given.
    if (winPath.find('\0') != std::string::npos) return EINVAL;
    const std::string norm = normalizeWinPath(winPath);
    if (norm.size() < 3) return ENOENT;
    const auto root = driveRoot(norm[0]);
    if (!root) return ENOENT;
    std::string rel;
    // Skips the drive letter, colon and backslash, so "C:\a\b" yields "a/b" and "C:\" yields an
    // empty path.
    std::size_t i = 3;
    while (i <= norm.size()) {
        std::size_t j = norm.find('\\', i);
        if (j == std::string::npos) j = norm.size();
        if (j > i) {
            if (!rel.empty()) rel += '/';
            rel += winNameToHost(std::string_view(norm).substr(i, j - i));
        }
        i = j + 1;
    }
    return openPathFolderHost(*root, rel, out);
}

}  // namespace plat
