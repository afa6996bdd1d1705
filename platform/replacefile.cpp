#include "platform/replacefile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winpath.h"

namespace {
std::function<int(std::string_view)> g_writeHook;
std::function<int(std::string_view, std::string_view)> g_renameHook;

// Large enough that a source file costs a few system calls, not one per line.
constexpr std::size_t kBufferSize = 1 << 20;

std::string randomSuffix() {
    static std::mt19937_64 rng{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 8; ++i) s += digits[rng() % 36];
    return s;
}

int writeAll(int fd, std::string_view data, const std::string& tempPath) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (g_writeHook)
            if (int e = g_writeHook(tempPath)) return e;
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int resolveHostTarget(const std::string& host, std::string& target, bool& exists, unsigned& mode);

// The file a Windows path names for writing: exact names, a symbolic link
// followed to its file. Fills in whether it exists and its mode.
int resolveTarget(const std::string& winPath, std::string& target, bool& exists, unsigned& mode) {
    auto hostOpt = plat::toHost(winPath, plat::Lookup::Exact);
    if (!hostOpt || hostOpt->empty()) return ENOENT;
    return resolveHostTarget(*hostOpt, target, exists, mode);
}

// The same for a host path.
int resolveHostTarget(const std::string& host, std::string& target, bool& exists, unsigned& mode) {
    if (host.empty()) return ENOENT;
    target = host;
    exists = false;
    mode = 0;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        exists = true;
        if (S_ISLNK(st.st_mode)) {
            // Write the file the link names; the link itself stays.
            char resolved[PATH_MAX];
            if (!::realpath(target.c_str(), resolved)) return errno;  // a dangling link is refused
            target = resolved;
            if (::stat(target.c_str(), &st) != 0) return errno;
        }
        if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return errno;
    }
    return 0;
}

// Creates a new file in the target's folder, never over an existing name:
// preferredName when it is free, else a hidden name of our own. The file
// takes the target's permission bits when the target exists.
int createBeside(const std::string& target, const std::string& preferredName, bool exists, unsigned mode,
                 std::string& temp, int& fdOut) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    int fd = -1;
    if (!preferredName.empty() && preferredName.find('/') == std::string::npos) {
        temp = dir + preferredName;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + randomSuffix() + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    if (exists && ::fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return err;
    }
    fdOut = fd;
    return 0;
}

// Closes the new file (checked) and renames it over the target; on failure
// the new file is removed.
int closeAndReplace(int fd, const std::string& temp, const std::string& target, bool durable, int err) {
    if (!err && durable && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && g_renameHook) err = g_renameHook(temp, target);
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err) ::unlink(temp.c_str());
    return err;
}
}  // namespace

namespace plat {
void setWriteFailureHook(std::function<int(std::string_view)> hook) { g_writeHook = std::move(hook); }
void setReplaceRenameHook(std::function<int(std::string_view, std::string_view)> hook) {
    g_renameHook = std::move(hook);
}

int writeWholeFile(const std::string& winPath, std::string_view data) {
    std::string target, temp;
    bool exists = false;
    unsigned mode = 0;
    if (int err = resolveTarget(winPath, target, exists, mode)) return err;
    int fd = -1;
    if (int err = createBeside(target, {}, exists, mode, temp, fd)) return err;
    int err = writeAll(fd, data, temp);
    if (!err && data.empty() && g_writeHook) err = g_writeHook(temp);
    return closeAndReplace(fd, temp, target, true, err);
}

// --- ReplacingFile ------------------------------------------------------------------

ReplacingFile::~ReplacingFile() { discard(); }

int ReplacingFile::open(const std::string& targetWinPath, const std::string& preferredName) {
    auto host = toHost(targetWinPath, Lookup::Exact);
    return openHost(host ? *host : std::string(), preferredName);
}

int ReplacingFile::openHost(const std::string& targetHostPath, const std::string& preferredName) {
    discard();
    error_ = 0;
    if (int err = resolveHostTarget(targetHostPath, target_, targetExists_, targetMode_)) return err;
    if (int err = createBeside(target_, preferredName, targetExists_, targetMode_, temp_, fd_)) {
        fd_ = -1;
        return err;
    }
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return 0;
}

int ReplacingFile::flush() {
    if (error_) return error_;
    if (fd_ < 0) return error_ = EBADF;
    if (!buffer_.empty()) error_ = writeAll(fd_, buffer_, temp_);
    buffer_.clear();
    return error_;
}

int ReplacingFile::write(std::string_view data) {
    if (error_) return error_;
    if (fd_ < 0) return error_ = EBADF;
    if (buffer_.size() + data.size() <= kBufferSize) {
        buffer_.append(data);
        return 0;
    }
    if (flush()) return error_;
    if (data.size() >= kBufferSize) return error_ = writeAll(fd_, data, temp_);
    buffer_.append(data);
    return 0;
}

int ReplacingFile::commit(bool durable) {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    const int err = closeAndReplace(fd_, temp_, target_, durable, flush());
    fd_ = -1;
    buffer_.clear();
    return err;
}

int ReplacingFile::keep() {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    int err = flush();
    if (::close(fd_) != 0 && !err) err = errno;
    fd_ = -1;
    buffer_.clear();
    if (err) ::unlink(temp_.c_str());
    return err;
}

void ReplacingFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
    buffer_.clear();
}

std::string ReplacingFile::newFileWinPath() const {
    if (temp_.empty()) return {};
    return toWindows(temp_).value_or(std::string());
}
}  // namespace plat
