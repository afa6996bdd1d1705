/*
 * Measures directory entries through an O_PATH handle kept on the last folder asked for, swapping
 * the handle only when the folder text changes.
 */
#include "platform/filesize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winpath.h"

namespace plat {

ExactSizer::~ExactSizer() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::int64_t> ExactSizer::size(std::string_view winFolder, std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (!opened_ || winFolder != folder_) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        folder_.assign(winFolder);
        // Set before the open is tried, so a folder that fails is remembered too and its later
        // names return at once.
        opened_ = true;
        if (const auto host = toHost(folder_, Lookup::Exact))
            fd_ = ::open(host->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0) return std::nullopt;
    const std::string hostName = winNameToHost(name);
    struct stat st {};
    if (hostName.find('/') != std::string::npos ||
        ::fstatat(fd_, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace plat
