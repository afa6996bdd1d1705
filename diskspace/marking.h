#pragma once
// The marks of a result grid: which rows are marked for deletion, how many
// files and bytes that counts, and the marked files' exact paths in the order
// they were marked (the MarkedList handed to the delete confirmation). No
// widgets: the scanning windows and the folder browser keep one each over
// their grid.
//
// A row is marked through its object's flag and stands for the object's exact
// path, never for its cells' text. What a mark counted (the file's size then,
// or nothing for a file that was gone) is kept with the path, and unmarking
// takes back exactly that: the counts never drift when a file grows or
// vanishes between mark and unmark. A path marked on two rows is listed and
// counted once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "diskspace/deletion.h"

namespace plat {
class GridModel;
}

class MarkSet {
public:
    // The size of the file a path names exactly; nullopt when there is none.
    using SizeOf = std::function<std::optional<std::int64_t>(const std::string& path)>;

    // statusPrefix goes before "%d files %s bytes" in the status text. Sizes
    // come from sizeOf, else from the file system (exact name, lstat).
    explicit MarkSet(std::string statusPrefix = {}, SizeOf sizeOf = {});
    MarkSet(const MarkSet&) = delete;
    MarkSet& operator=(const MarkSet&) = delete;

    // Toggles one row. A row outside the grid, the header and a row whose
    // object stands for nothing are left alone (false).
    bool toggle(plat::GridModel& grid, std::int64_t row);
    // Every mark removed: rows 1..lastRow unmarked, nothing counted or listed.
    void clearAll(plat::GridModel& grid, std::int64_t lastRow);
    // clearAll, then every row 1..lastRow that stands for a file marked and
    // counted, with one change signal for the grid.
    void markAll(plat::GridModel& grid, std::int64_t lastRow);
    // Forgets every mark without touching a grid (its rows were replaced).
    void reset();

    std::int64_t count() const { return count_; }
    std::int64_t bytes() const { return bytes_; }
    // The marked paths, each once, in the order marked, with the counts.
    MarkedList list() const;
    std::size_t pathCount() const { return byPath_.size(); }
    // statusPrefix + "<count> files <bytes with thousands separators> bytes".
    std::string statusText() const;

private:
    struct Entry {
        std::size_t slot;            // its place in order_
        std::int64_t rows;           // marked rows that stand for it
        std::int64_t counted;        // the size its mark counted; -1: nothing
    };

    void mark(const std::string& path);
    void unmark(const std::string& path);
    void compact();

    std::string prefix_;
    SizeOf sizeOf_;
    std::int64_t count_ = 0;
    std::int64_t bytes_ = 0;
    std::unordered_map<std::string, Entry> byPath_;
    // Keys of byPath_ in marking order; an unmarked path leaves a hole (null)
    // until the holes are many, so unmarking never searches the list.
    std::vector<const std::string*> order_;
    std::size_t holes_ = 0;
};
