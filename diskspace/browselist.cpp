/*
 * Lists one folder's files and turns them into grid rows. ListFolder runs the stages in a fixed
 * order: the folder is searched into a FileList sorted by name, the list is written to the grid as
 * tab-separated lines, and the rows are then re-sorted if another order is checked. The date, time
 * and type texts pass through a cache that lives for one fill. A folder that cannot be read raises
 * EInOutError before the grid is touched.
 */
#include "diskspace/browselist.h"

#include <QDate>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <deque>
#include <functional>
#include <unordered_map>
#include <string_view>

#include "diskspace/gridsort.h"
#include "diskspace/helpers.h"
#include "platform/errors.h"
#include "platform/filecontrols.h"
#include "platform/findfile.h"
#include "platform/grid.h"
#include "platform/winpath.h"

namespace browselist {

// The order must match the fields FillGrid joins into a line; SortRows also addresses columns 0, 2
// and 5 by number.
const char* const kHeaders[kColumns] = {"Modified", "Time", "Access", "Size", "Filename", "Type"};

namespace {

[[noreturn]] void raiseFolderError(const std::string& folder, int code) {
    throw EInOutError("Cannot open the folder " + folder + ". " + std::strerror(code), code);
}

// The low half packs hours in bits 11 to 15, minutes in 5 to 10 and two-second steps in 0 to 4.
// For example, 0x6000 is 12:00:00, and a step of 29 is second 58.
bool dosTimeValid(std::uint32_t v) {
    const std::uint32_t t = v & 0xFFFFu;
    return (t >> 11) < 24 && ((t >> 5) & 0x3F) < 60 && (t & 0x1F) < 30;
}

// The high half packs years since 1980 above bit 9, the month in bits 5 to 8 and the day in 0 to
// 4. 0x5821 gives 44, 1 and 1, so 2024-01-01.
bool dosDateValid(std::uint32_t v) {
    const std::uint32_t d = v >> 16;
    return QDate::isValid(1980 + static_cast<int>(d >> 9), static_cast<int>((d >> 5) & 0x0F),
                          static_cast<int>(d & 0x1F));
}

// The texts of one listing's cells, each worked out once: a folder's files
// share few dates, at most 43,200 times of day and a few extensions. A date
// or a time is looked up by its half of the packed value in a flat table.
class CellTexts {
public:
    // 0x10000 slots cover every 16-bit half, so a lookup needs no range check.
    CellTexts() : dateSlot_(0x10000, kNone), timeSlot_(0x10000, kNone) {}

    const std::string& date(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        // The date text depends on the date half alone when the time half is
        // valid; 0 (not recorded) is the empty text.
        if (v == 0 || !dosTimeValid(v)) return once(DosDateToText(value));
        return cached(dateSlot_, v >> 16, [value] { return DosDateToText(value); });
    }
    const std::string& time(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        // Value 0 has month 0 and so leaves here too; it cannot fill time slot 0, which belongs to
        // midnight on valid dates.
        if (!dosDateValid(v)) return once(DosTimeToText(value));
        return cached(timeSlot_, v & 0xFFFFu, [value] { return DosTimeToText(value); });
    }
    const std::string& type(std::string_view name) {
        // ExtractFileExt's rule on the bare name: from its last ".", none without one.
        const std::size_t dot = name.rfind('.');
        // "a.tar.gz" gives ".gz"; a name without a dot shares the entry of the empty extension.
        const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
        auto it = types_.find(ext);
        if (it == types_.end()) it = types_.emplace(std::string(ext), GetFileTypeName(std::string(ext))).first;
        return it->second;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    template <class Make>
    const std::string& cached(std::vector<std::uint32_t>& table, std::uint32_t key, Make make) {
        // A slot holds an index into texts_, which both tables share. The reference stays good
        // because the tables are never resized after construction.
        std::uint32_t& slot = table[key];
        if (slot == kNone) {
            slot = static_cast<std::uint32_t>(texts_.size());
            texts_.push_back(make());
        }
        return texts_[slot];
    }
    // The returned reference holds only until the next uncached text overwrites scratch_, so a
    // caller must copy it before asking for another.
    const std::string& once(std::string text) {
        scratch_ = std::move(text);
        return scratch_;
    }

    std::vector<std::uint32_t> dateSlot_, timeSlot_;
    std::deque<std::string> texts_;  // never moves a text once made
    // is_transparent, here and in std::equal_to<>, lets find take a string_view, so a std::string
    // key is built only on a miss.
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, std::string, ViewHash, std::equal_to<>> types_;
    std::string scratch_;
};

}  // namespace

// Works on a local vector and assigns the members last, so a failed search leaves the previous
// listing in place.
void FileList::read(const std::string& folder) {
    const auto host = plat::toHost(folder, plat::Lookup::Exact);
    struct stat st {};
    if (!host) raiseFolderError(folder, ENOENT);
    if (::stat(host->c_str(), &st) != 0) raiseFolderError(folder, errno);
    if (!S_ISDIR(st.st_mode)) raiseFolderError(folder, ENOTDIR);

    const FileListMask masks(mask_);
    std::vector<ListedFile> found;
    TSearchRec rec;
    // Hidden and system entries and folders are left out by the search itself.
    int r = FindFirst(JoinPath(folder, "*.*"), faReadOnly | faArchive, rec);
    while (r == 0) {
        if (FileListShows(rec.Attr) && masks.matches(rec.Name))
            found.push_back({plat::SharedText(rec.Name), rec.Size, rec.Time, GetLastAccessDosTime(rec.FindData)});
        r = FindNext(rec);
    }
    FindClose(rec);
    // ENOENT is the normal end of the search, also when nothing matched. The search is closed
    // first so that raising does not leave it open.
    if (r != ENOENT) raiseFolderError(folder, r);
    std::sort(found.begin(), found.end(),
              [](const ListedFile& a, const ListedFile& b) { return FileListLess(a.name, b.name); });
    directory_ = folder;
    files_ = std::move(found);
}

std::string HeaderLine() {
    std::string line;
    for (int c = 0; c < kColumns; ++c) {
        if (c) line += '\t';
        line += kHeaders[c];
    }
    return line;
}

// Row 0 is left for the headers, so three files make four rows. Returns the sum of the file sizes
// in bytes.
std::int64_t FillGrid(plat::GridModel& grid, const FileList& list) {
    const std::vector<ListedFile>& files = list.files();
    const plat::SharedText folder(list.directory());
    CellTexts texts;
    std::int64_t total = 0;
    std::string line;
    grid.beginUpdate();
    try {
        grid.setRowCount(static_cast<std::int64_t>(files.size()) + 1);
        if (files.empty()) grid.setRowLine(1, plat::SharedText());
        std::int64_t row = 1;
        for (const ListedFile& f : files) {
            line.clear();
            line += texts.date(f.written);
            line += '\t';
            line += texts.time(f.written);
            line += '\t';
            line += texts.date(f.accessed);
            line += '\t';
            line += FormatThousands(f.size);
            line += '\t';
            // A TAB in a name would split the row's cells.
            const std::string_view name = f.name.view();
            if (name.find('\t') == std::string_view::npos) line += name;
            else line += plat::gridCellText(name);
            line += '\t';
            line += texts.type(name);
            // The object keeps the exact name even where the cell text had its TAB replaced, and
            // the size as a number rather than formatted text.
            plat::GridObject object;
            object.folder = folder;
            object.name = f.name;
            object.size = f.size;
            grid.setRowLine(row++, plat::SharedText(line), std::move(object));
            total += f.size;
        }
    } catch (...) {
        grid.endUpdate();
        throw;
    }
    grid.endUpdate();
    return total;
}

// Sorting starts at row 1, which keeps the header row in place.
void SortRows(plat::GridModel& grid, SortBy by) {
    const std::int64_t last = grid.rowCount() - 1;
    switch (by) {
    case SortBy::Name: SortGridByText(grid, 1, last, kFilenameColumn, false); break;
    case SortBy::Modified: SortGridByDate(grid, 1, last, 0, true); break;
    case SortBy::Access: SortGridByDate(grid, 1, last, 2, true); break;
    // By the rows' sizes in bytes: the same order as the Size cells' numbers, for every size.
    case SortBy::Size: SortGridBySize(grid, 1, last, true); break;
    case SortBy::Type: SortGridByText(grid, 1, last, 5, false); break;
    }
}

Listing ListFolder(plat::GridModel& grid, FileList& list, const std::string& folder, SortBy checked) {
    list.read(folder);
    Listing out;
    out.totalSize = FillGrid(grid, list);
    out.files = static_cast<std::int64_t>(list.count());
    // read has already sorted by name, so that choice needs no second sort.
    if (checked != SortBy::Name) SortRows(grid, checked);
    return out;
}

std::string FileCountText(std::int64_t files) { return "Number of files : " + std::to_string(files); }

std::string TotalSizeText(std::int64_t bytes) { return "Total size : " + FormatThousands(bytes); }

}  // namespace browselist
