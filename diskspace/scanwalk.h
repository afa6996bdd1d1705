#pragma once
// The walk under the scanning windows, without widgets: the checked drives in
// box order, each from its root; in each folder the sub-folders are walked
// before the folder's own entries are handed over, both in listing order.
// A window plugs in a visitor, which gets each folder as it is entered and its
// listing once its sub-folders are done.
//
// It is plat::Walk underneath: it never reads or changes the process's
// current folder, never enters another mount or another drive's root, and
// walks a folder reached again through another drive once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/findfile.h"

namespace plat {
class WalkVisitor;
struct WalkOptions;
}  // namespace plat

namespace scanwalk {

// One entry of a folder's listing, as the file search found it.
struct Entry {
    std::string name;
    int attr = 0;
    std::int64_t size = 0;
    std::int32_t time = 0;  // last write, packed DOS date-time
    TWin32FindData findData;
};

struct Listing {
    std::string folder;  // "C:\" or "C:\DIR\SUB", as the current folder would read
    int depth = 0;       // 0: a drive's root
    std::vector<Entry> entries;
};

class Visitor {
public:
    virtual ~Visitor() = default;
    // What a listing holds: false, the plain files (no folders, no hidden or
    // system entries); true, every entry ("." and ".." aside), hidden and
    // system ones and folders included. Either way only the folders a plain
    // search returns (not hidden) are entered.
    virtual bool allEntries() const { return false; }
    // A ready drive whose root could be listed, before its walk.
    virtual void driveStart(char letter) { (void)letter; }
    // A folder that could be listed, before its sub-folders are walked.
    virtual void folderEntered(const std::string& folder, int depth) {
        (void)folder;
        (void)depth;
    }
    // The folder's listing, after its sub-folders; not once the scan is aborted.
    virtual void folderListed(Listing& listing) = 0;
    // The drive's walk is over, also when it was aborted.
    virtual void driveEnd() {}
};

struct Hooks {
    std::function<void(const std::string& folder)> status;          // the folder being searched
    std::function<void()> poll;                                     // let pending window messages run
    std::function<void(const std::string& caption)> cantOpenDrive;  // a ready drive's root could not be listed
};

// Walks the drives of the checked boxes' captions ("C:"), in order. A drive
// that is not ready is passed over silently; a folder that cannot be listed
// is passed over with everything under it. Every step tests aborted (which the
// poll or the visitor may set) and returns at once when it is set. Answers
// the number of folders passed over.
std::int64_t ScanAllDrives(const std::vector<std::string>& captions, Visitor& visitor, bool& aborted,
                           const Hooks& hooks);

// The same drives for a visitor of the one walk itself (platform/walk.h), for
// scans that need more than whole listings: metadata only for the entries they
// pick or ask for, the sub-folders that could not be entered, each entry as it
// comes. One walk spans the drives, so a folder reached again through another
// drive is walked once. The visitor shows its status, lets messages run and
// stops the walk itself (a drive's root is its folder of depth 0); here a
// drive that is not ready is passed over, a root that cannot be opened is
// reported through hooks.cantOpenDrive, and nothing more is walked once
// aborted is set. Answers the number of folders passed over.
std::int64_t ScanAllDrives(const std::vector<std::string>& captions, plat::WalkVisitor& visitor,
                           const plat::WalkOptions& options, bool& aborted, const Hooks& hooks);

// What a scan's status adds when folders were passed over (could not be
// entered or listed, so the results lack what they hold):
// " (3 folders passed over)"; "" for none.
std::string PassedOverNote(std::int64_t folders);

// Where a walk of these drives leaves the current folder: the root of the
// last drive that is ready and can be entered; "" when there is none.
std::string LastDriveRoot(const std::vector<std::string>& captions);

}  // namespace scanwalk
