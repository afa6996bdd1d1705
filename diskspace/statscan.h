#pragma once
// The statistics of one drive, without widgets: the figures (size, age and
// attribute classes, cluster slack), the file-type table with its two top-ten
// rankings, the counting of one file and the walk of a drive.
//
// Everything is 64-bit. The type table holds numbers, found through a hash
// map; the rankings rank the numbers themselves, so they hold in every locale
// and at every size.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/findfile.h"
#include "platform/localtimes.h"

class TStringGrid;

namespace statscan {

constexpr std::size_t kMaxTypes = 500;
constexpr int kMaxExtChars = 5;  // the dot and four more characters
constexpr std::array<std::int64_t, 5> kClusterSizes = {4096, 8192, 16384, 32768, 65536};
// A day that was not recorded (the time is 0 or outside what a DOS date holds).
constexpr std::int32_t kNoDay = INT32_MIN;

// The figures of one collection.
struct Figures {
    std::int64_t FFileCount = 0;
    std::int64_t FTotalBytes = 0;  // the sum of the sizes of all files counted
    std::array<std::int64_t, 10> FSizeCount{}, FSizeBytes{};  // classes 1..9
    std::array<std::int64_t, 10> FAccessCount{}, FAccessBytes{};
    std::array<std::int64_t, 10> FCreateCount{}, FCreateBytes{};
    std::array<std::int64_t, 10> FWriteCount{}, FWriteBytes{};
    std::int64_t FHiddenCount = 0, FHiddenBytes = 0, FReadOnlyCount = 0, FReadOnlyBytes = 0;
    std::int64_t FSystemCount = 0, FSystemBytes = 0, FArchiveCount = 0, FArchiveBytes = 0;
    std::array<std::int64_t, 5> FSlack{};  // for 4K, 8K, 16K, 32K and 64K clusters
};

// One line of the type table.
struct TypeEntry {
    std::string ext;  // upper-cased (a to z), with its dot; "" for a name without one
    std::int64_t count = 0;
    std::int64_t bytes = 0;
};

// The file-type table: at most 500 extensions in the order first met.
class TypeTable {
public:
    void clear();
    // Counts a file of the extension (already upper-cased). An extension of
    // more than 5 characters is not counted; a new one is not added once the
    // table is full. True when counted.
    bool insertType(std::string_view ext, std::int64_t size);
    const std::vector<TypeEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::vector<TypeEntry> entries_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

// The extension of a Windows name: from its last ".", dot included; "".
std::string_view FileExt(std::string_view name);

// The calendar day (days since 1 January 1970) of a packed DOS date-time: the
// date part; a value that is not a valid date and time is 1 January 1980; 0 is
// kNoDay.
std::int32_t DosDay(std::int32_t dosDateTime);
// Today's local calendar day (days since 1 January 1970).
std::int32_t TodayDay();
// -1 for kNoDay; else the whole days between today and day, either way.
std::int32_t FileAgeInDays(std::int32_t day, std::int32_t today);
// The age class 0 to 9 of an age in days (below 0: 0).
int ageToIndex(std::int32_t days);
// The size class 1 to 9 of a size in bytes.
int sizeToIndex(std::int64_t size);

// A FILETIME's local calendar day, as fileTimeToDosDateTime then DosDay would
// give it, without converting each stamp through the C library.
class LocalDays {
public:
    std::int32_t day(std::int64_t fileTime);

private:
    plat::LocalTimes times_;
};

// The counting of one collection.
class Collector {
public:
    Figures fig;
    TypeTable types;

    // Clears the figures and the type table (not FTotalBytes) and takes today.
    void clearVariables();
    // Takes today anew (once per collection).
    void setToday(std::int32_t today) { today_ = today; }
    std::int32_t today() const { return today_; }

    // Counts one file of a search record (Size, Attr, Name, Time, FindData).
    void crunchNumbers(const TSearchRec& rec);
    void collectFileAttr(int attr, std::int64_t size);
    // One file from the walk: its host name, the three local days.
    void countFile(int attr, std::int64_t size, std::string_view hostName, std::int32_t accessDay,
                   std::int32_t createDay, std::int32_t writeDay);

private:
    void countExt(std::string_view hostName, std::int64_t size);
    void countRest(std::int64_t size, std::int32_t accessDay, std::int32_t createDay, std::int32_t writeDay);
    std::int32_t today_ = TodayDay();
};

struct WalkHooks {
    // After each directory entry of a folder's files, and while the walk
    // waits for a listing: lets pending window messages run (may set aborted).
    std::function<void()> poll;
    // The drive's root could not be opened.
    std::function<void(const std::string& drive)> cantOpenDrive;
};

// Walks drive (its first character is the letter) from its root: in each
// folder the sub-folders (not the hidden ones) first, then the folder's own
// entries, each that is not a folder counted (links, FIFOs, sockets and devices
// as system files of size 0). A folder that cannot be entered is passed over.
// Nothing is walked when the drive is not ready. At the end, complete or
// aborted, the drive's root is made the current folder. Answers the number of
// folders passed over.
std::int64_t ScanAllDrives(const std::string& drive, Collector& collector, bool& aborted, const WalkHooks& hooks);

// The type table into the grid: one row per line below the header, columns
// Extension, Type, # Files, Top Ten #, Size, Top Ten Size.
void doFileTypes(const TypeTable& types, TStringGrid& grid);
// The ranks 1 to 10 of values, the largest first: rank r lands on the first
// index holding the r-th largest value, which keeps the last rank written;
// other indexes get 0.
std::vector<int> TopTenRanks(const std::vector<std::int64_t>& values);

}  // namespace statscan
