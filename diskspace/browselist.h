#pragma once
// The folder browser's files without widgets: one folder listed once for a
// ";"-separated mask, as the browser's hidden file list holds it; the grid
// filled from that listing's records; the browser's five sorts. The window and
// the benchmark run this code.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sharedtext.h"

namespace plat {
class GridModel;
}

namespace browselist {

// One listed file with what its directory entry said when it was listed.
struct ListedFile {
    plat::SharedText name;      // as found (the Windows view of the name), shared with its grid row
    std::int64_t size = 0;
    std::int32_t written = 0;   // last write, packed DOS date-time; 0: not recorded
    std::int32_t accessed = 0;  // last access, likewise
};

// The browser's hidden file list: the files of one folder that the mask
// matches, by the file lists' rules (FileListMask, FileListShows: plain and
// read-only files, no hidden or system entries, no folders), in their order
// (FileListLess: a to z ignoring case).
class FileList {
public:
    const std::string& mask() const { return mask_; }
    // The mask for the next read; an empty one lists nothing.
    void setMask(const std::string& mask) { mask_ = mask; }
    const std::string& directory() const { return directory_; }
    // Lists a folder (its exact Windows path) once. A folder that cannot be
    // listed raises EInOutError and leaves the list as it was.
    void read(const std::string& folder);
    const std::vector<ListedFile>& files() const { return files_; }
    std::size_t count() const { return files_.size(); }

private:
    std::string mask_ = "*.*";
    std::string directory_;
    std::vector<ListedFile> files_;
};

constexpr int kColumns = 6;
// "Modified", "Time", "Access", "Size", "Filename", "Type".
extern const char* const kHeaders[kColumns];
constexpr int kFilenameColumn = 4;  // also the mark column
// The header row's line (the headers joined by TAB).
std::string HeaderLine();

// Rows 1.. get the list's files in list order, each with its six cells and an
// object holding the exact folder, name and size (no mark); the row count
// becomes the file count + 1, and an empty list leaves one blank row. The
// header row is left alone. Returns the sum of the sizes (TotalSize).
std::int64_t FillGrid(plat::GridModel& grid, const FileList& list);

enum class SortBy { Name, Modified, Access, Size, Type };
// Sorts rows 1 to the last: Name a to z, Modified and Access newest first
// (by date only), Size largest first, Type a to z. Whole rows move, marks
// with them.
void SortRows(plat::GridModel& grid, SortBy by);

struct Listing {
    std::int64_t files = 0;
    std::int64_t totalSize = 0;
};
// One listing as the browser does it on every change of folder: the folder
// read, the grid filled, and the checked sort applied again (name order is
// the list's own and is not sorted again).
Listing ListFolder(plat::GridModel& grid, FileList& list, const std::string& folder, SortBy checked);

// "Number of files : " + n, "Total size : " + n with thousands separators.
std::string FileCountText(std::int64_t files);
std::string TotalSizeText(std::int64_t bytes);

}  // namespace browselist
