#include "platform/filesize.h"

#include <sys/stat.h>

#include "platform/winpath.h"

namespace plat {

std::optional<std::int64_t> exactFileSize(const std::string& winPath) {
    const auto host = toHost(winPath, Lookup::Exact);
    if (!host) return std::nullopt;
    struct stat st {};
    if (lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace plat
