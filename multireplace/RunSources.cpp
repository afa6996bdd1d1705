/*
 * Answers whether an output path would land on a source of the run. The first WouldReplace after a
 * Reset calls the stored list function and builds two sorted tables, which later calls only
 * search.
 */
#include "multireplace/RunSources.h"

#include <algorithm>

#include "platform/fileops.h"

void TRunSources::Reset(std::function<void(std::vector<std::string>&)> list) {
    list_ = std::move(list);
    built_ = false;
    places_.clear();
    files_.clear();
}

void TRunSources::build() {
    // Set before the list is checked, so a run without one is not built again and matches nothing.
    built_ = true;
    if (!list_) return;
    std::vector<std::string> paths;
    list_(paths);
    places_.reserve(paths.size());
    files_.reserve(paths.size());
    plat::FileIdentity id;
    for (const std::string& p : paths) {
        if (!plat::identifyFile(p, false, id)) continue;
        places_.push_back(std::hash<std::string>{}(id.key));
        if (id.exists) files_.emplace_back(id.device, id.inode);
    }
    // WouldReplace searches both tables by binary search, which needs them sorted.
    std::sort(places_.begin(), places_.end());
    std::sort(files_.begin(), files_.end());
}

bool TRunSources::WouldReplace(const std::string& winPath) {
    if (!built_) build();
    plat::FileIdentity id;
    if (!plat::identifyFile(winPath, true, id)) return false;
    // Two places sharing a hash would only refuse an output, never let one
    // through.
    if (std::binary_search(places_.begin(), places_.end(), std::hash<std::string>{}(id.key))) return true;
    return id.exists && std::binary_search(files_.begin(), files_.end(), std::make_pair(id.device, id.inode));
}
