#pragma once
// The scan behind the duplicates and file-hogs window, without widgets: the
// drive and folder walk, the size condition, the result lines, the hidden
// sorted list, and the passes that move the results into the grid. The window
// and the benchmark both run this code.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/findfile.h"
#include "platform/grid.h"
#include "platform/localtimes.h"
#include "platform/sharedtext.h"
#include "platform/walk.h"

namespace dupscan {

enum class SizeRule { Larger, Smaller, Between };

struct ScanOptions {
    bool dupMode = true;  // false: file hogs
    SizeRule rule = SizeRule::Larger;
    std::int32_t lowerK = 0;  // num1, in K
    std::int32_t upperK = 0;  // num2, in K (In between only)
    std::string pattern = "*.*";
    // Threads that list folders for the walk: 0 = one per hardware thread,
    // 1 = the caller's thread alone.
    int threads = 0;
};

// The size condition, computed in 64 bits: a file of several GiB compares by
// its true size.
bool SizePasses(std::int64_t size, const ScanOptions& options);

// A name or folder as a result line shows it: A to Z lower-cased when lower,
// and a control character (a TAB would split the line's fields, a line break
// its line) as the private-use character U+F000 + its code. Appended to out.
void AppendShown(std::string& out, std::string_view text, bool lower);
// True when a host name shows as itself as a Windows name: it holds no
// character a Windows name cannot (nor the stand-in's own lead byte), so most
// names need no copy.
bool ShowsAsItself(std::string_view hostName);
// A host name as the file search gives it (plat::hostNameToWin), without a
// copy's cost for the names that show as themselves.
std::string WinName(std::string_view hostName);
// The same at the end of out, without a string of its own.
void AppendWinName(std::string& out, std::string_view hostName);
// The file search's pattern test on an entry's host name.
bool MaskPasses(const WinMask& mask, std::string_view hostName);
// Characters of a UTF-8 text: every byte that does not continue a sequence.
std::size_t CharCount(std::string_view s);

// The type names of a scan's files (GetFileTypeName of the extension, from
// the name's last "." on), each extension looked up once.
class TypeNames {
public:
    const std::string& of(std::string_view name);

private:
    // Looked up by a view of the name's extension, without a string of its own.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> types_;
};

// Tests: the n-th result line put together from now on finds memory
// exhausted (0: never).
void SetOutOfMemoryAfterLinesForTests(std::size_t n);

// "KB (256000 bytes)" below 1024 K, "KB ( 1.0 Meg)" from there on.
std::string KiloToMega(std::int64_t k);

// A result: its line (TAB-separated fields, as the grid shows them) and what
// it stands for (the exact folder and name, the size).
using ResultLine = plat::GridRow;

// Field 1 and field 2 of a duplicates line, the padded name and the size
// text, with the TAB between them kept: without it a long name ending in
// digits could pass for a shorter name followed by a size.
std::string GetDupKey(std::string_view line);

// Order of the sorted list: a to z compared ignoring case, every other byte
// by its value. Negative, 0 or positive.
int CompareIgnoringCase(std::string_view a, std::string_view b);

// The hidden sorted list of every result line of a scan. Lines are collected
// as found and put in order once, when the walk is over; equal lines keep the
// order they were found in. Duplicates mode orders by the whole line; file-hogs
// mode by the size in bytes, then by the line, so that reading it backwards
// gives the largest file first and equal sizes in descending line order.
// Moving the lines into the grid takes them from either end, and the list
// gives its memory back as it empties: a million results never exist twice.
class SortedResultList {
public:
    // False when the list cannot take another line (memory, or the limit).
    bool add(ResultLine line);
    void sort(bool bySize);
    void clear();
    std::size_t count() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    // The i-th line in sorted order (after sort()).
    const ResultLine& operator[](std::size_t i) const { return lines_[i]; }
    ResultLine takeFirst();
    ResultLine takeLast();
    // Every line, in sorted order; the list is empty after.
    std::deque<ResultLine> takeAll();

    // Tests: the list takes at most n lines (0: no limit but memory).
    static void setCapacityLimit(std::size_t n);

private:
    std::deque<ResultLine> lines_;
};

// What the walk tells the window as it goes.
struct WalkHooks {
    std::function<void(const std::string& folder)> status;       // the folder being searched
    std::function<void()> poll;                                  // let pending window messages run
    std::function<void(const std::string& caption)> cantOpenDrive;  // root could not be made current
    std::function<void()> listFull;                              // the sorted list refused a line
};

// Result lines in the file-hogs or the duplicates layout, built fast: a
// folder's texts, a time's texts and an extension's type name are looked up
// once and shared by the lines that need them. Names and folders are shown
// A to Z lower-cased (the file-hogs and duplicates windows) or in their own
// case (the clean-up window).
class LineBuilder {
public:
    explicit LineBuilder(bool dupMode, bool lower = true) : dupMode_(dupMode), lower_(lower) {}
    // Its caches point into themselves.
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

    struct FolderTexts {
        std::string folder;      // D exactly
        plat::SharedText exact;  // the same, shared by the folder's results
        std::string shown;       // D as lines show it, with the separator
        plat::SharedText shownText;  // the same, shared by the folder's lines
        std::string mark;        // "*(SEARCHPATH)*" or ""
    };
    // The date and time texts of a DOS date-time, kept by the builder.
    struct TimeTexts {
        const std::string* date;
        const std::string* time;
    };
    // One file, with the texts of its line looked up already.
    struct FileItem {
        std::string_view name;  // its Windows name
        std::int64_t size;
        TimeTexts written;
        const std::string* accessed;
        const std::string* type;
    };

    // The result line of one file in folder D (as GetCurrentDir gives it).
    ResultLine makeLine(const std::string& D, const std::string& name, std::int64_t size, std::int32_t time,
                        const TWin32FindData& findData);

    std::shared_ptr<const FolderTexts> folderTexts(const std::string& D);
    TimeTexts timeTexts(std::int32_t dosTime);
    // A FILETIME as the packed local DOS date-time (fileTimeToDosDateTime's).
    std::int32_t dosTime(std::int64_t fileTime) { return times_.dosDateTime(fileTime); }
    const std::string& typeName(std::string_view name);
    // Thread-safe: reads nothing but its arguments and the layout.
    ResultLine composeLine(const FolderTexts& folder, const FileItem& file, std::string& buffer) const;

private:
    bool dupMode_;
    bool lower_;
    std::shared_ptr<const FolderTexts> folder_;
    // A valid date-time's date text depends on its date half alone and its
    // time text on its time half: a tree's files share a few thousand of each.
    // Indexed by the half: null when not met yet, &invalidHalf_ when it is
    // no valid date or time, else its text in texts_.
    std::vector<const std::string*> dates_, clock_;
    std::deque<std::string> texts_;
    std::string invalidHalf_;
    std::unordered_map<std::int32_t, std::pair<std::string, std::string>> odd_;  // 0 and invalid ones
    TypeNames types_;
    plat::LocalTimes times_;
    std::string lineBuffer_;
};

// One scan: walks drives from their roots (plat::Walk: each folder's
// sub-folders before its own files, other mounts and drives never entered,
// no folder walked twice in one scan) and collects the passing files in the
// sorted list. The process's current folder is left at the root of the last
// drive scanned.
class DupScanner {
public:
    DupScanner(ScanOptions options, bool& scanAborted, SortedResultList& lbList, WalkHooks hooks = {});

    // The drive boxes' captions ("C:") of the checked boxes, in box order.
    void ScanAllDrives(const std::vector<std::string>& captions);
    // Walks the current folder and everything under it (the current folder
    // stays as it is).
    void scan_dir();

    std::int64_t filesScanned() const { return filesScanned_; }
    // Folders that could not be entered and were passed over.
    std::int64_t foldersPassedOver() const { return foldersPassedOver_; }

    // The result line of one found file in folder D (as GetCurrentDir gives it).
    ResultLine makeLine(const std::string& D, const std::string& name, std::int64_t size, std::int32_t time,
                        const TWin32FindData& findData);

    DupScanner(const DupScanner&) = delete;
    DupScanner& operator=(const DupScanner&) = delete;
    ~DupScanner();

private:
    using FolderTexts = LineBuilder::FolderTexts;
    using TimeTexts = LineBuilder::TimeTexts;
    using FileItem = LineBuilder::FileItem;
    // One folder's passing files, whose lines are put together on other
    // threads and taken into the sorted list in the walk's order.
    struct Batch;
    class Composers;
    class Visitor;

    plat::WalkOptions walkOptions() const;
    void scanfiles(plat::Walk& walk, const std::string& D, const plat::WalkFolder& folder);
    // Sends the files gathered so far to be put together.
    void sendPending();
    // Takes finished batches into the sorted list in order; wait: all of them.
    void takeBatches(plat::Walk* walk, bool wait);
    bool addLine(plat::Walk* walk, ResultLine line);
    // The list takes no more lines: the scan ends, the user is told once.
    void listFull(plat::Walk* walk);
    void poll();

    ScanOptions options_;
    bool& aborted_;
    WalkHooks hooks_;
    SortedResultList& lbList_;
    WinMask mask_;
    bool matchAll_;
    std::int64_t filesScanned_ = 0;
    std::int64_t foldersPassedOver_ = 0;
    LineBuilder lines_;
    std::string lineBuffer_;
    std::unique_ptr<Composers> composers_;      // null: lines are put together here
    std::shared_ptr<Batch> pending_;              // files gathered, not sent yet
    std::deque<std::shared_ptr<Batch>> batches_;  // sent out, not yet taken, in walk order
};

// Where the results go: the grid, the list of shown lines (lbFiles, in grid
// order) and the count of filled rows.
struct GridTarget {
    TStringGrid& grid;
    std::vector<plat::RowText>& lbFiles;
    std::int64_t& RowsUsed;
};

// Appends one row; the grid grows by 50 rows when the row does not exist yet.
void addToGrid(GridTarget& target, ResultLine line);
// The same for a grid and its count of filled rows alone.
void addToGrid(TStringGrid& grid, std::int64_t& RowsUsed, ResultLine line);
// Duplicates: every run of two or more adjacent lines with equal keys (the
// name, or name and size text with exact), in sorted order.
void addDups(SortedResultList& list, bool exact, GridTarget& target);
// File hogs: every line, largest first.
void reSort(SortedResultList& list, GridTarget& target);

}  // namespace dupscan
