#include "diskspace/marking.h"

#include "diskspace/helpers.h"
#include "platform/filesize.h"
#include "platform/grid.h"

MarkSet::MarkSet(std::string statusPrefix, SizeOf sizeOf)
    : prefix_(std::move(statusPrefix)), sizeOf_(std::move(sizeOf)) {
    if (!sizeOf_) sizeOf_ = [](const std::string& path) { return plat::exactFileSize(path); };
}

void MarkSet::mark(const std::string& path) {
    auto [it, added] = byPath_.try_emplace(path, Entry{order_.size(), 1, -1});
    if (!added) {
        ++it->second.rows;
        return;
    }
    order_.push_back(&it->first);
    if (const auto size = sizeOf_(path)) {
        it->second.counted = *size;
        ++count_;
        bytes_ += *size;
    }
}

void MarkSet::unmark(const std::string& path) {
    const auto it = byPath_.find(path);
    if (it == byPath_.end()) return;
    if (--it->second.rows > 0) return;
    if (it->second.counted >= 0) {
        --count_;
        bytes_ -= it->second.counted;
    }
    order_[it->second.slot] = nullptr;
    ++holes_;
    byPath_.erase(it);
    if (holes_ > 1024 && holes_ > order_.size() / 2) compact();
}

void MarkSet::compact() {
    std::size_t to = 0;
    for (const std::string* p : order_) {
        if (!p) continue;
        byPath_.find(*p)->second.slot = to;
        order_[to++] = p;
    }
    order_.resize(to);
    holes_ = 0;
}

bool MarkSet::toggle(plat::GridModel& grid, std::int64_t row) {
    if (row < 1 || row >= grid.rowCount()) return false;
    const plat::GridObject& object = grid.object(row);
    if (object.empty()) return false;
    const std::string path = object.path();
    if (object.marked) {
        grid.setMarked(row, false);
        unmark(path);
    } else {
        grid.setMarked(row, true);
        mark(path);
    }
    return true;
}

void MarkSet::reset() {
    count_ = 0;
    bytes_ = 0;
    byPath_.clear();
    order_.clear();
    holes_ = 0;
}

void MarkSet::clearAll(plat::GridModel& grid, std::int64_t lastRow) {
    reset();
    lastRow = std::min(lastRow, grid.rowCount() - 1);
    grid.setMarks(1, lastRow, [](std::int64_t) { return false; });
}

void MarkSet::markAll(plat::GridModel& grid, std::int64_t lastRow) {
    reset();
    lastRow = std::min(lastRow, grid.rowCount() - 1);
    if (lastRow < 1) return;
    byPath_.reserve(static_cast<std::size_t>(lastRow));
    order_.reserve(static_cast<std::size_t>(lastRow));
    grid.setMarks(1, lastRow, [&](std::int64_t row) {
        const plat::GridObject& object = grid.object(row);
        if (object.empty()) return false;
        mark(object.path());
        return true;
    });
}

MarkedList MarkSet::list() const {
    MarkedList out;
    out.paths.reserve(byPath_.size());
    for (const std::string* p : order_)
        if (p) out.paths.push_back(*p);
    out.count = count_;
    out.bytes = bytes_;
    return out;
}

std::string MarkSet::statusText() const {
    return prefix_ + std::to_string(count_) + " files " + FormatThousands(bytes_) + " bytes";
}
