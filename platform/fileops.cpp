#include "platform/fileops.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folderfd.h"
#include "platform/winpath.h"

namespace plat {

namespace {
RenameNoReplaceFn g_renameHook = nullptr;
std::function<int(int)> g_accessHook;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

namespace {
// Opens `name` of the open folder dirfd for reading: a regular file only,
// never through a link. The handle (st: the open file's), or -1 with errno set.
int openRegularAt(int dirfd, const std::string& name, struct stat& st) {
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // Non-blocking, and the type checked again on the open file, in case the
    // name was given to a FIFO in between (a link is refused by O_NOFOLLOW).
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The folder of the file as the case-blind lookup spells it, when that
// differs from the path as given: 0 or the error.
int openFolderIgnoringCase(const std::string& winPath, PathFolder& out) {
    const std::string norm = normalizeWinPath(winPath);
    if (norm.size() < 3) return ENOENT;
    const auto root = driveRoot(norm[0]);
    const auto exact = toHost(norm, Lookup::Exact);
    const auto found = toHost(norm);
    if (!root || !exact || !found || *found == *exact) return ENOENT;
    const std::size_t skip = *root == "/" ? 1 : root->size() + 1;
    if (found->compare(0, root->size(), *root) != 0 || found->size() < skip) return ENOENT;
    return openPathFolderHost(*root, std::string_view(*found).substr(skip), out);
}
}  // namespace

int ReadOnlyFile::openNoLinksAt(int dirfd, const std::string& hostName) {
    close();
    if (hostName.empty() || hostName == "." || hostName == ".." || hostName.find('/') != std::string::npos)
        return EINVAL;
    struct stat st {};
    const int fd = openRegularAt(dirfd, hostName, st);
    if (fd < 0) return errno;
    fd_ = fd;
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
    return 0;
}

int ReadOnlyFile::openNoLinks(const std::string& winPath, PathFolder* folder) {
    close();
    try {
        PathFolder where;
        struct stat st {};
        int err = openPathFolder(winPath, where);
        if (!err && where.name.empty()) err = EISDIR;  // a drive's root
        int fd = err ? -1 : openRegularAt(where.fd.get(), where.name, st);
        if (!err && fd < 0) err = errno;
        if (err == ENOENT) {
            // Not as spelled: a name in another case, opened the same way.
            PathFolder again;
            int e = openFolderIgnoringCase(winPath, again);
            if (!e && again.name.empty()) e = EISDIR;
            if (!e) {
                fd = openRegularAt(again.fd.get(), again.name, st);
                e = fd < 0 ? errno : 0;
            }
            if (e != ENOENT) {
                err = e;
                where = std::move(again);
            }
        }
        if (err) return err;
        fd_ = fd;
        device_ = static_cast<std::uint64_t>(st.st_dev);
        inode_ = static_cast<std::uint64_t>(st.st_ino);
        if (folder) *folder = std::move(where);
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

bool ReadOnlyFile::open(const std::string& winPath) {
    close();
    std::optional<std::string> host;
    struct stat st {};
    try {
        // The name as it stands first: one stat instead of a look at every
        // folder of the path; a name in another case takes the slow road.
        host = toHost(winPath, Lookup::Exact);
        if (!host) {
            errno = ENOENT;
            return false;
        }
        if (stat(host->c_str(), &st) != 0) {
            host = toHost(winPath);
            if (!host || stat(host->c_str(), &st) != 0) {
                if (!host) errno = ENOENT;
                return false;
            }
        }
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Non-blocking, and the type checked again on the open file, in case the
    // name was given to a FIFO in between.
    int fd = ::open(host->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    fd_ = fd;
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

std::int64_t ReadOnlyFile::read(void* buffer, std::int64_t count) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (count <= 0) return 0;
    const size_t want = static_cast<size_t>(std::min<std::int64_t>(count, SSIZE_MAX));
    for (;;) {
        ssize_t got = ::read(fd_, buffer, want);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

std::int64_t ReadOnlyFile::readAt(std::int64_t offset, void* buffer, std::int64_t count) const {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (count <= 0 || offset < 0) return 0;
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    // A regular file answers short only at its end; a signal may cut a read.
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<std::int64_t>(count - done, SSIZE_MAX));
        const ssize_t got = ::pread(fd_, out + done, want, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::int64_t ReadOnlyFile::size() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool ReadOnlyFile::writable() const { return fd_ >= 0 && writeAccess(fd_) == 0; }

bool ReadOnlyFile::identity(FileIdentity& out) const {
    out = FileIdentity();
    if (fd_ < 0) return false;
    out.exists = true;
    out.device = device_;
    out.inode = inode_;
    return true;
}

int writeAccess(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (!(st.st_mode & S_IWUSR)) return EACCES;
    if (g_accessHook) return g_accessHook(fd);
    // The open file's own entry, so that the answer is about this file even
    // when its name was given to another one since it was opened.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::faccessat(AT_FDCWD, self, W_OK, AT_EACCESS) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No /proc: the permission bits that apply to the runner.
    if (geteuid() == 0) return 0;
    if (st.st_uid == geteuid()) return 0;  // the owner's bit, tested above
    if (st.st_gid == getegid()) return (st.st_mode & S_IWGRP) ? 0 : EACCES;
    return (st.st_mode & S_IWOTH) ? 0 : EACCES;
}

void setWriteAccessHook(std::function<int(int fd)> hook) { g_accessHook = std::move(hook); }

void ReadOnlyFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool deleteFileExact(const std::string& winPath) {
    try {
        auto host = toHost(winPath, Lookup::Exact);
        if (!host) {
            errno = ENOENT;
            return false;
        }
        return unlink(host->c_str()) == 0;
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

bool renameNoReplace(const std::string& fromWinPath, const std::string& toWinPath) {
    try {
        auto from = toHost(fromWinPath, Lookup::Exact);
        auto to = toHost(toWinPath, Lookup::Exact);
        if (!from || !to) {
            errno = ENOENT;
            return false;
        }
        int rc = g_renameHook ? g_renameHook(from->c_str(), to->c_str())
                              : renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE);
        if (rc == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // The file system cannot rename without replacing: a new link fails
        // when the name is taken, then the old name goes.
        if (link(from->c_str(), to->c_str()) != 0) return false;
        if (unlink(from->c_str()) != 0) {
            const int err = errno;
            unlink(to->c_str());
            errno = err;
            return false;
        }
        return true;
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

bool sameFile(const std::string& winPathA, const std::string& winPathB) {
    try {
        auto a = toHost(winPathA, Lookup::Exact);
        auto b = toHost(winPathB, Lookup::Exact);
        struct stat sa {}, sb {};
        if (!a || !b || stat(a->c_str(), &sa) != 0 || stat(b->c_str(), &sb) != 0) return false;
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    } catch (...) {
        return false;
    }
}

bool identifyFile(const std::string& winPath, bool exactName, FileIdentity& out) {
    out = FileIdentity();
    try {
        auto host = toHost(winPath, exactName ? Lookup::Exact : Lookup::CaseFallback);
        if (!host || host->empty()) return false;
        char resolved[PATH_MAX];
        struct stat st {};
        if (stat(host->c_str(), &st) == 0) {
            if (!realpath(host->c_str(), resolved)) return false;
            out.key = resolved;
            out.exists = true;
            out.device = static_cast<std::uint64_t>(st.st_dev);
            out.inode = static_cast<std::uint64_t>(st.st_ino);
            return true;
        }
        // Not there (or a dangling link): where a new file of that name would go.
        const std::size_t slash = host->rfind('/');
        const std::string folder = slash == 0 ? std::string("/") : host->substr(0, slash);
        if (slash == std::string::npos || !realpath(folder.c_str(), resolved)) return false;
        out.key = resolved;
        if (out.key.back() != '/') out.key += '/';
        out.key += host->substr(slash + 1);
        return true;
    } catch (...) {
        return false;
    }
}

bool entryIdentity(const std::string& winPath, FileIdentity& out) {
    out = FileIdentity();
    try {
        PathFolder where;
        if (openPathFolder(winPath, where) != 0) return false;
        struct stat st {};
        if (where.name.empty() ? ::fstat(where.fd.get(), &st) != 0
                               : ::fstatat(where.fd.get(), where.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        out.exists = true;
        out.device = static_cast<std::uint64_t>(st.st_dev);
        out.inode = static_cast<std::uint64_t>(st.st_ino);
        return true;
    } catch (...) {
        return false;
    }
}

std::string pathAsOnDisk(const std::string& winPath, bool* regularFile) {
    if (regularFile) *regularFile = false;
    try {
        auto host = toHost(winPath);
        struct stat st {};
        if (!host || stat(host->c_str(), &st) != 0) return winPath;
        if (regularFile) *regularFile = S_ISREG(st.st_mode);
        if (auto win = toWindows(*host)) return *win;
    } catch (...) {
    }
    return winPath;
}

void setRenameNoReplaceHook(RenameNoReplaceFn fn) { g_renameHook = fn; }

}  // namespace plat
