#include "diskspace/scanwalk.h"

#include <cerrno>

#include "diskspace/helpers.h"
#include "platform/winpath.h"

namespace scanwalk {

namespace {

class Walker {
public:
    Walker(Visitor& visitor, bool& aborted, const Hooks& hooks)
        : visitor_(visitor), aborted_(aborted), hooks_(hooks), all_(visitor.allEntries()) {}

    // Walks one folder and everything under it; false when it could not be listed.
    bool walk(const std::string& folder, int depth) {
        if (aborted_) return true;
        status(folder);
        Listing listing{folder, depth, {}};
        std::vector<std::string> subFolders;
        if (!list(listing, subFolders)) return false;
        if (depth == 0) visitor_.driveStart(folder[0]);
        visitor_.folderEntered(folder, depth);
        for (const std::string& name : subFolders) {
            if (aborted_) return true;
            walk(JoinPath(folder, name), depth + 1);
        }
        if (aborted_) return true;
        status(folder);
        visitor_.folderListed(listing);
        return true;
    }

private:
    void status(const std::string& folder) {
        if (hooks_.status) hooks_.status(folder);
    }
    void poll() {
        if (hooks_.poll) hooks_.poll();
    }

    // One search of the folder: its sub-folders to enter and the entries the
    // visitor asked for. A drive's root that holds nothing lists empty; any
    // other folder lists at least "." and "..", so nothing there means it is gone.
    bool list(Listing& listing, std::vector<std::string>& subFolders) {
        TSearchRec sr;
        const int rc = FindFirst(JoinPath(listing.folder, "*.*"), all_ ? faAnyFile : faDirectory, sr);
        if (rc != 0) return rc == ENOENT && listing.depth == 0;
        bool first = true;
        do {
            if (!first) poll();
            first = false;
            if (aborted_) break;
            if (GetEntryKind(sr) == 1) continue;
            const bool folder = (sr.Attr & faDirectory) != 0;
            if (folder && !(sr.Attr & faHidden)) subFolders.push_back(sr.Name);
            if (all_ || (!folder && !(sr.Attr & (faHidden | faSysFile))))
                listing.entries.push_back({std::move(sr.Name), sr.Attr, sr.Size, sr.Time, sr.FindData});
        } while (FindNext(sr) == 0);
        FindClose(sr);
        return true;
    }

    Visitor& visitor_;
    bool& aborted_;
    const Hooks& hooks_;
    const bool all_;
};

std::string rootOf(const std::string& caption) { return std::string(1, caption[0]) + ":\\"; }

}  // namespace

void ScanAllDrives(const std::vector<std::string>& captions, Visitor& visitor, bool& aborted, const Hooks& hooks) {
    Walker walker(visitor, aborted, hooks);
    for (const std::string& caption : captions) {
        if (aborted) return;
        if (caption.empty() || !IsDriveReady(caption[0])) continue;
        if (!walker.walk(rootOf(caption), 0)) {
            if (hooks.cantOpenDrive) hooks.cantOpenDrive(caption);
            continue;
        }
        visitor.driveEnd();
    }
}

std::string LastDriveRoot(const std::vector<std::string>& captions) {
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
        if (it->empty() || !IsDriveReady((*it)[0])) continue;
        const std::string root = rootOf(*it);
        if (DirectoryExists(root)) return root;
    }
    return {};
}

}  // namespace scanwalk
