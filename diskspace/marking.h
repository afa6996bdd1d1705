#pragma once
// The marks of a result grid: which rows are marked for deletion, how many
// files and bytes that counts, and the marked files' exact paths in the order
// they were marked (the MarkedList handed to the delete confirmation). No
// widgets: the scanning windows and the folder browser keep one each over
// their grid.
//
// A row is marked through its object, which stands for the row's exact path,
// never for its cells' text. The object keeps what its mark counted (the
// file's size then, or nothing for a file that was gone) and unmarking takes
// back exactly that: the counts never drift when a file grows or vanishes
// between mark and unmark. The marks live in the rows, so a sort moves them
// with their rows and unmarking never searches a list. (Two rows that stand
// for one file would each count it; the list hands it over once. The walk
// lists every entry once, so no scan gives such rows.)
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "diskspace/deletion.h"

namespace plat {
class GridModel;
struct GridObject;
}  // namespace plat

class MarkSet {
public:
    // The size of the file a row stands for; nullopt when there is none.
    using SizeOf = std::function<std::optional<std::int64_t>(const plat::GridObject& object)>;

    // statusPrefix goes before "%d files %s bytes" in the status text. Sizes
    // come from sizeOf, else from the file system (exact names, lstat).
    explicit MarkSet(std::string statusPrefix = {}, SizeOf sizeOf = {});

    // Toggles one row. A row outside the grid, the header and a row whose
    // object stands for nothing are left alone (false).
    bool toggle(plat::GridModel& grid, std::int64_t row);
    // Every mark removed: rows 1..lastRow unmarked, nothing counted.
    void clearAll(plat::GridModel& grid, std::int64_t lastRow);
    // clearAll, then every row 1..lastRow that stands for something marked
    // and counted, with one change signal for the grid.
    void markAll(plat::GridModel& grid, std::int64_t lastRow);
    // Forgets the counts without touching a grid (its rows were replaced).
    void reset();

    std::int64_t count() const { return count_; }
    std::int64_t bytes() const { return bytes_; }
    // The paths of the marked rows among 1..lastRow, in the order they were
    // marked, each path once, with the counts.
    MarkedList list(const plat::GridModel& grid, std::int64_t lastRow) const;
    // statusPrefix + "<count> files <bytes with thousands separators> bytes".
    std::string statusText() const;

private:
    void mark(plat::GridObject& object, const std::optional<std::int64_t>& size);
    void unmark(plat::GridObject& object);

    std::string prefix_;
    SizeOf sizeOf_;
    std::int64_t count_ = 0;
    std::int64_t bytes_ = 0;
    std::uint64_t nextOrder_ = 0;
};
