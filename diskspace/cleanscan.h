#pragma once
// The clean-up window's scan, without widgets: the walk of the checked drives
// (each folder's sub-folders before its own files), the extension test, and
// each hit written into the grid as it is found. The window and the benchmark
// both run this code.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diskspace/dupscan.h"
#include "platform/grid.h"
#include "platform/walk.h"

namespace cleanscan {

// The extensions of the selected pattern items (PatternToExt of each).
using Selection = std::vector<std::string>;

struct Hooks {
    std::function<void(const std::string& folder)> status;          // the folder being searched
    // Lets pending window messages run; the selection may change meanwhile.
    std::function<void()> poll;
    std::function<void(const std::string& caption)> cantOpenDrive;  // a ready drive's root could not be opened
};

class CleanScanner final : public plat::WalkVisitor {
public:
    // Rows go into grid from row RowsUsed + 1 on, the grid growing by 50 rows
    // as needed.
    CleanScanner(TStringGrid& grid, std::int64_t& RowsUsed, bool& scanAborted, Hooks hooks = {});
    ~CleanScanner() override;
    CleanScanner(const CleanScanner&) = delete;
    CleanScanner& operator=(const CleanScanner&) = delete;

    // The extensions that count from the next file on (any thread may read
    // them; set on the walk's thread).
    void setSelection(const Selection& extensions);
    // isThisFileTemporary: the name's extension, A to Z lower-cased, is one of
    // the selection's.
    bool isThisFileTemporary(std::string_view winName) const;

    // The walk's options: metadata read only for plain files whose extension
    // is selected. threads as plat::WalkOptions.
    plat::WalkOptions walkOptions(int threads = 0) const;
    // Walks the drives of these captions ("C:"), in order.
    void ScanAllDrives(const std::vector<std::string>& captions, int threads = 0);

    std::int64_t FileCount() const { return fileCount_; }
    // Plain files examined (not hidden, not a folder, link or device).
    std::int64_t filesScanned() const { return filesScanned_; }

    // plat::WalkVisitor
    void enter(plat::Walk& walk, const plat::WalkFolder& folder) override;
    bool subFolder(plat::Walk& walk, const plat::WalkFolder& folder, std::size_t index) override;
    void leave(plat::Walk& walk, const plat::WalkFolder& folder) override;
    void waiting(plat::Walk& walk) override;

private:
    struct Extensions;
    void scanfiles(plat::Walk& walk, const plat::WalkFolder& folder);
    void poll();

    TStringGrid& grid_;
    std::int64_t& rowsUsed_;
    bool& aborted_;
    Hooks hooks_;
    dupscan::LineBuilder lines_{false, false};
    // Every selection of the scan stays alive until it ends (they are few),
    // so the walk's workers read the current one without a lock.
    std::vector<std::unique_ptr<const Extensions>> selections_;
    std::atomic<const Extensions*> selection_{nullptr};
    std::int64_t fileCount_ = 0;
    std::int64_t filesScanned_ = 0;
};

}  // namespace cleanscan
