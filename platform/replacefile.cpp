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
    if (data.empty() && g_writeHook)
        if (int e = g_writeHook(tempPath)) return e;
    return 0;
}
}  // namespace

namespace plat {
void setWriteFailureHook(std::function<int(std::string_view)> hook) { g_writeHook = std::move(hook); }

int writeWholeFile(const std::string& winPath, std::string_view data) {
    auto hostOpt = toHost(winPath, Lookup::Exact);
    if (!hostOpt || hostOpt->empty()) return ENOENT;
    std::string target = *hostOpt;

    struct stat st {};
    bool exists = false;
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
    } else if (errno != ENOENT) {
        return errno;
    }

    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + randomSuffix() + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;

    int err = 0;
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
    if (!err) err = writeAll(fd, data, temp);
    if (!err && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err) ::unlink(temp.c_str());
    return err;
}
}  // namespace plat
