#pragma once
// Folder handles: an owned file descriptor, and opening the folder of a path
// one name at a time without following a symbolic link below the drive's root.
#include <string>
#include <string_view>
#include <utility>

namespace plat {

// An owned file descriptor, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens sub-folder `name` of the open folder dirfd: never through a symbolic
// link, never into another mount (where the kernel can refuse it). The handle
// or -1 with errno set.
int openSubFolder(int dirfd, const char* name);
// Opens the folder at relPath below the open folder dirfd in one step: no
// symbolic link followed, no mount crossed, nothing outside dirfd. The handle
// or -1 with errno set (ENOSYS where the kernel cannot resolve so).
int openFolderBeneath(int dirfd, const char* relPath);

// The folder holding the last name of a path, opened.
struct PathFolder {
    UniqueFd fd;             // the folder holding `name`
    std::string name;        // the last name, a host name ("" for a drive's root)
    std::string hostFolder;  // host path of that folder
    std::string hostPath;    // host path of the whole path
    std::string driveRoot;   // host folder of the path's drive
};

// Opens the folder that holds the last name of an exact Windows path (no
// case-blind lookup), following no symbolic link in any folder below the
// drive's root (the drive's own folder may be reached through links, as the
// drive table names it). 0 or errno: ENOENT when the drive does not exist or
// a folder is missing, ELOOP when a folder part is a symbolic link, ENOTDIR
// when it is no folder. A drive's root gives an empty name and the root's
// handle.
int openPathFolder(const std::string& winPath, PathFolder& out);

// The same below a host folder taken as it stands: rel is a relative host
// path ("a/b/c"), whose last name is not opened.
int openPathFolderHost(const std::string& hostRoot, std::string_view rel, PathFolder& out);

}  // namespace plat
