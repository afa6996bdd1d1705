/*
 * Keeps running totals of marked files and bytes, while each mark itself is stored in its row's
 * object. Marking goes through mark, which notes an order number and the size counted; unmark
 * subtracts that noted size again. list collects the marked rows, sorts them by order number and
 * compares their paths by hash first, but takes its totals from the running counters. The counters
 * fit only the grid they were built from, so reset must follow when its rows are replaced.
 */
#include "diskspace/marking.h"

#include <algorithm>
#include <vector>

#include "diskspace/helpers.h"
#include "platform/filesize.h"
#include "platform/grid.h"

MarkSet::MarkSet(std::string statusPrefix, SizeOf sizeOf)
    : prefix_(std::move(statusPrefix)), sizeOf_(std::move(sizeOf)) {}

void MarkSet::mark(plat::GridObject& object, const std::optional<std::int64_t>& size) {
    object.marked = true;
    // Numbers start at 1, leaving 0 for unmarked rows, and clearing does not restart them, so a
    // later mark sorts after an earlier one.
    object.markOrder = ++nextOrder_;
    // -1 records a mark that counted nothing. An empty file is counted with size 0, which is why
    // unmark tests for >= 0.
    object.markCounted = size ? *size : -1;
    if (size) {
        ++count_;
        bytes_ += *size;
    }
}

void MarkSet::unmark(plat::GridObject& object) {
    if (object.markCounted >= 0) {
        --count_;
        bytes_ -= object.markCounted;
    }
    object.marked = false;
    object.markCounted = -1;
    object.markOrder = 0;
}

bool MarkSet::toggle(plat::GridModel& grid, std::int64_t row) {
    // The range is checked first, so object() is asked only for a row the grid has; row 0 is the
    // header.
    if (row < 1 || row >= grid.rowCount() || grid.object(row).empty()) return false;
    grid.updateObjects(row, row, [this](std::int64_t, plat::GridObject& object) {
        if (object.marked) {
            unmark(object);
        } else if (sizeOf_) {
            mark(object, sizeOf_(object));
        } else {
            plat::ExactSizer sizer;
            mark(object, sizer.size(object.folder.view(), object.name.view()));
        }
    });
    return true;
}

void MarkSet::reset() {
    count_ = 0;
    bytes_ = 0;
}

void MarkSet::clearAll(plat::GridModel& grid, std::int64_t lastRow) {
    // The counters go to zero in one step, so the rows are cleared directly; calling unmark for
    // them as well would subtract every size a second time.
    reset();
    grid.updateObjects(1, std::min(lastRow, grid.rowCount() - 1), [](std::int64_t, plat::GridObject& object) {
        object.marked = false;
        object.markCounted = -1;
        object.markOrder = 0;
    });
}

void MarkSet::markAll(plat::GridModel& grid, std::int64_t lastRow) {
    // Without this, rows already marked would be counted twice. It also makes the order numbers
    // follow the row order.
    clearAll(grid, lastRow);
    // One sizer for the whole run: each folder is opened once for its rows.
    plat::ExactSizer sizer;
    grid.updateObjects(1, std::min(lastRow, grid.rowCount() - 1), [&](std::int64_t, plat::GridObject& object) {
        if (object.empty()) return;
        mark(object, sizeOf_ ? sizeOf_(object) : sizer.size(object.folder.view(), object.name.view()));
    });
}

MarkedList MarkSet::list(const plat::GridModel& grid, std::int64_t lastRow) const {
    std::vector<std::pair<std::uint64_t, std::int64_t>> marked;  // (order, row)
    const std::int64_t last = std::min(lastRow, grid.rowCount() - 1);
    for (std::int64_t r = 1; r <= last; ++r) {
        const plat::GridObject& object = grid.object(r);
        if (object.marked) marked.emplace_back(static_cast<std::uint64_t>(object.markOrder), r);
    }
    // Pairs compare by their first member, so this gives the order of marking whatever way the
    // grid is sorted now.
    std::sort(marked.begin(), marked.end());
    MarkedList out;
    out.paths.reserve(marked.size());
    for (const auto& entry : marked) {
        // GridObject::path() with one allocation: a million paths are built here.
        const plat::GridObject& object = grid.object(entry.second);
        const std::string_view folder = object.folder.view(), name = object.name.view();
        std::string path;
        path.reserve(folder.size() + 1 + name.size());
        path.append(folder);
        // A row without a name stands for the folder itself and gets no trailing backslash.
        if (!name.empty()) {
            if (!folder.empty() && folder.back() != '\\') path += '\\';
            path.append(name);
        }
        out.paths.push_back(std::move(path));
    }

    // Two rows that stand for one file hand it over once, where first marked:
    // equal paths found through a sorted array of their hashes, without a
    // node per path.
    std::vector<std::pair<std::size_t, std::size_t>> hashes;  // (hash, index)
    hashes.reserve(out.paths.size());
    const std::hash<std::string> hash;
    for (std::size_t i = 0; i < out.paths.size(); ++i) hashes.emplace_back(hash(out.paths[i]), i);
    // Brings equal hashes together and, within them, the lower index first, so the path marked
    // earlier is the one kept as the original.
    std::sort(hashes.begin(), hashes.end());
    std::vector<bool> repeated(out.paths.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < hashes.size();) {
        std::size_t j = i + 1;
        while (j < hashes.size() && hashes[j].first == hashes[i].first) ++j;
        // Different paths can share a hash, so within a group the texts themselves are compared.
        // Entries already flagged are passed over, as an equal, earlier path is in the same group.
        for (std::size_t a = i; a < j; ++a)
            for (std::size_t b = i; b < a; ++b)
                if (!repeated[hashes[b].second] && out.paths[hashes[a].second] == out.paths[hashes[b].second]) {
                    repeated[hashes[a].second] = true;
                    any = true;
                    break;
                }
        i = j;
    }
    if (any) {
        std::size_t to = 0;
        for (std::size_t i = 0; i < out.paths.size(); ++i)
            if (!repeated[i]) out.paths[to++] = std::move(out.paths[i]);
        out.paths.resize(to);
    }
    // These are the running counters, not the number of paths: a marked row whose file had no size
    // is in paths but not in count.
    out.count = count_;
    out.bytes = bytes_;
    return out;
}

// With the prefix "Marked: ", 2 files and 1536 bytes this gives "Marked: 2 files 1,536 bytes"
// where the locale separates thousands by a comma.
std::string MarkSet::statusText() const {
    return prefix_ + std::to_string(count_) + " files " + FormatThousands(bytes_) + " bytes";
}
