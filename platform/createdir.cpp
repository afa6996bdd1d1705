/*
 * Creates one folder by splitting the normalized Windows path into parent and new name, resolving
 * the parent to a host path and leaving a clash with an existing name to mkdir.
 */
#include "platform/createdir.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/winpath.h"

bool CreateDir(const std::string& winPath)
{
    const std::string norm = plat::normalizeWinPath(winPath);
    const std::size_t cut = norm.find_last_of('\\');
    // A drive root (or no drive at all) is nothing to create.
    if (norm.size() <= 3 || cut == std::string::npos || cut + 1 >= norm.size()) {
        errno = norm.empty() ? ENOENT : EEXIST;
        return false;
    }
    const std::string name = norm.substr(cut + 1);
    if (name.find_first_of(":*?\"<>|") != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    // For "C:\New" cut is 2, and three characters are taken so that the parent is the root "C:\",
    // not "C:".
    const auto parent = plat::toHost(norm.substr(0, cut == 2 ? 3 : cut));
    if (!parent) {
        errno = ENOENT;
        return false;
    }
    if (plat::enterRefused(*parent)) {
        errno = EACCES;
        return false;
    }
    const std::string host = (*parent == "/" ? "" : *parent) + "/" + plat::winNameToHost(name);
    return ::mkdir(host.c_str(), 0777) == 0;
}
