#include "diskspace/scanwalk.h"

#include <cerrno>

#include "diskspace/helpers.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace scanwalk {

namespace {

// The window's visitor on the one walk: each folder as it is entered, and
// its listing, as the file search gives its entries, once its sub-folders
// are done.
class Adapter final : public plat::WalkVisitor {
public:
    Adapter(Visitor& visitor, bool& aborted, const Hooks& hooks)
        : visitor_(visitor), aborted_(aborted), hooks_(hooks), all_(visitor.allEntries()) {}

    bool started = false;  // the drive's root was entered

    void enter(plat::Walk& walk, const plat::WalkFolder& f) override {
        if (aborted_) return walk.stop();
        const std::string folder(f.winPath());
        status(folder);
        // The folder's search lets messages run after each entry but the first.
        for (std::size_t i = 1; i < f.size(); ++i) {
            poll();
            if (aborted_) return walk.stop();
        }
        if (f.depth() == 0) {
            started = true;
            visitor_.driveStart(folder[0]);
        }
        visitor_.folderEntered(folder, f.depth());
        if (aborted_) walk.stop();
    }
    bool subFolder(plat::Walk& walk, const plat::WalkFolder&, std::size_t) override {
        if (!aborted_) return true;
        walk.stop();
        return false;
    }
    void leave(plat::Walk& walk, const plat::WalkFolder& f) override {
        if (aborted_) return walk.stop();
        Listing listing{std::string(f.winPath()), f.depth(), {}};
        status(listing.folder);
        for (std::size_t i = 0; i < f.size(); ++i) {
            const plat::WalkEntry& e = f[i];
            // Plain files: neither folders nor hidden or system entries.
            if (!all_ && (e.kind != plat::EntryKind::File || e.hidden())) continue;
            TSearchRec sr;
            if (!walk.searchRec(f, i, sr)) continue;  // gone meanwhile
            listing.entries.push_back({std::move(sr.Name), sr.Attr, sr.Size, sr.Time, sr.FindData});
        }
        visitor_.folderListed(listing);
        if (aborted_) walk.stop();
    }
    void waiting(plat::Walk& walk) override {
        poll();
        if (aborted_) walk.stop();
    }

private:
    void status(const std::string& folder) {
        if (hooks_.status) hooks_.status(folder);
    }
    void poll() {
        if (hooks_.poll) hooks_.poll();
    }

    Visitor& visitor_;
    bool& aborted_;
    const Hooks& hooks_;
    const bool all_;
};

std::string rootOf(const std::string& caption) { return std::string(1, caption[0]) + ":\\"; }

}  // namespace

std::int64_t ScanAllDrives(const std::vector<std::string>& captions, Visitor& visitor, bool& aborted,
                           const Hooks& hooks) {
    plat::WalkOptions options;
    // Every entry's metadata when every entry is listed; else only the plain
    // files', the only entries listed then.
    if (visitor.allEntries()) {
        options.stat = plat::WalkOptions::Stat::All;
    } else {
        options.stat = plat::WalkOptions::Stat::Picked;
        options.pick = [](std::string_view name, plat::EntryKind kind) {
            return kind == plat::EntryKind::File && name[0] != '.';
        };
    }
    // One walk for all the drives: a folder reached again through another
    // drive is not walked twice.
    plat::Walk walk(options);
    for (const std::string& caption : captions) {
        if (aborted) break;
        if (caption.empty() || !IsDriveReady(caption[0])) continue;
        Adapter adapter(visitor, aborted, hooks);
        if (walk.run(rootOf(caption), adapter) != 0) {
            if (hooks.cantOpenDrive) hooks.cantOpenDrive(caption);
            continue;
        }
        if (adapter.started) visitor.driveEnd();
    }
    return walk.foldersPassedOver();
}

std::int64_t ScanAllDrives(const std::vector<std::string>& captions, plat::WalkVisitor& visitor,
                           const plat::WalkOptions& options, bool& aborted, const Hooks& hooks) {
    plat::Walk walk(options);
    for (const std::string& caption : captions) {
        if (aborted || walk.stopped()) break;
        if (caption.empty() || !IsDriveReady(caption[0])) continue;
        if (walk.run(rootOf(caption), visitor) != 0 && hooks.cantOpenDrive) hooks.cantOpenDrive(caption);
    }
    return walk.foldersPassedOver();
}

std::string PassedOverNote(std::int64_t folders) {
    if (folders <= 0) return {};
    return " (" + FormatThousands(folders) + (folders == 1 ? " folder" : " folders") + " passed over)";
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
