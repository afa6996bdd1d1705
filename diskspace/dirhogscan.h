#pragma once
// The scan behind the folder-hogs window, without widgets: the two walks
// (main folders with their whole trees, or every folder with its own
// entries), the result line of a folder, and the move of the sorted lines
// into the grid. The window and the benchmark both run this code.
//
// Both walks are the one walk of platform/walk.h: one listing per folder
// (every entry, hidden and system ones included) gives the sub-folders to
// walk (never hidden ones), the direct sub-folders counted and the files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "diskspace/dupscan.h"
#include "platform/localtimes.h"
#include "platform/walk.h"

namespace dirhogscan {

enum class Mode {
    MainFolders,  // one line per folder directly under a drive's root, for its whole tree
    AllFolders    // one line per folder, roots included, for its own entries
};

// Whole K right-aligned to 7 characters, or below 1 K six blanks, "0." and
// bytes div 103 (at least 1 for a folder that holds any byte).
std::string FormatFolderSizeK(std::int64_t bytes);
// The folder's share of its drive, "#0.00" with the locale's decimal
// separator; "???" unless the folder is smaller than the drive.
std::string FormatPercent(std::int64_t diskSize, std::int64_t folderSize);

// The size in bytes of a drive (by its letter); -1 when it cannot be read.
std::int64_t DriveSizeBytes(char letter);
// Tests: answers the drive sizes in place of the file system; empty: the real ones.
void SetDriveSizeHook(std::function<std::int64_t(char letter)> hook);

// What a folder's line counts.
struct FolderTotals {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t subFolders = 0;
    std::uint32_t latest = 0;  // latest access as a DOS date-time, compared unsigned; 0: none recorded
};

// The six-field line (TAB-separated) of a folder, its object the folder's
// exact Windows path and its byte total.
using ResultLine = dupscan::ResultLine;

// What the scan tells the window as it goes.
struct Hooks {
    std::function<void(const std::string& folder)> status;  // once per folder
    std::function<void()> poll;                             // let pending window messages run
    std::function<void()> listFull;                         // lb2 refused a line
};

// The scan's visitor on the walk. Lines go into lb2 as folders are done;
// sort lb2 with sort(true) afterwards (largest byte total last).
class DirHogScanner final : public plat::WalkVisitor {
public:
    DirHogScanner(Mode mode, bool& scanAborted, dupscan::SortedResultList& lb2, Hooks hooks = {});
    ~DirHogScanner() override;
    DirHogScanner(const DirHogScanner&) = delete;
    DirHogScanner& operator=(const DirHogScanner&) = delete;

    // The options the walk needs: every entry's size and times, hidden
    // folders never entered. threads as in plat::WalkOptions.
    static plat::WalkOptions walkOptions(int threads = 0);

    // The line of one folder (its exact Windows path) on a drive of diskSize bytes.
    ResultLine makeLine(const std::string& folder, const FolderTotals& totals, std::int64_t diskSize);

    std::int64_t filesCounted() const { return filesCounted_; }
    std::int64_t foldersWalked() const { return foldersWalked_; }

    void enter(plat::Walk& walk, const plat::WalkFolder& folder) override;
    bool subFolder(plat::Walk& walk, const plat::WalkFolder& folder, std::size_t index) override;
    void leave(plat::Walk& walk, const plat::WalkFolder& folder) override;
    void waiting(plat::Walk& walk) override;

private:
    // Lets messages run; true (and the walk stopped, the measured main
    // folder listed) once the scan is aborted.
    bool pollAborted(plat::Walk& walk);
    void stopAborted(plat::Walk& walk);
    // Counts a folder's own entries into t; false when the scan was aborted
    // on the way (t holds what was counted until then).
    bool countEntries(plat::Walk& walk, const plat::WalkFolder& folder, FolderTotals& t, bool countSubFolders);
    void addLine(plat::Walk& walk, const std::string& folder, const FolderTotals& t);
    const std::string& dateText(std::uint32_t dosDateTime);

    Mode mode_;
    bool& aborted_;
    dupscan::SortedResultList& lb2_;
    Hooks hooks_;
    std::int64_t diskSize_ = -1;
    // Main folders: the one being measured.
    bool inMain_ = false;
    std::string mainFolder_;
    FolderTotals main_;
    std::int64_t filesCounted_ = 0;
    std::int64_t foldersWalked_ = 0;
    std::unordered_map<std::uint32_t, std::string> dates_;  // by DOS date (the upper half)
    std::string buffer_;
    std::unique_ptr<plat::LocalTimes> times_;
};

// Fills the grid and the shown lines from lb2, largest first, through the
// shared addToGrid; lb2 is empty afterwards.
void copylb2tolb(dupscan::SortedResultList& lb2, dupscan::GridTarget& target);

}  // namespace dirhogscan
