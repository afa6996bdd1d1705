#include "diskspace/browselist.h"

#include <QDate>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>

#include "diskspace/gridsort.h"
#include "diskspace/helpers.h"
#include "platform/errors.h"
#include "platform/filecontrols.h"
#include "platform/findfile.h"
#include "platform/grid.h"
#include "platform/winpath.h"

namespace browselist {

const char* const kHeaders[kColumns] = {"Modified", "Time", "Access", "Size", "Filename", "Type"};

namespace {

[[noreturn]] void raiseFolderError(const std::string& folder, int code) {
    throw EInOutError("Cannot open the folder " + folder + ". " + std::strerror(code), code);
}

bool dosTimeValid(std::uint32_t v) {
    const std::uint32_t t = v & 0xFFFFu;
    return (t >> 11) < 24 && ((t >> 5) & 0x3F) < 60 && (t & 0x1F) < 30;
}

bool dosDateValid(std::uint32_t v) {
    const std::uint32_t d = v >> 16;
    return QDate::isValid(1980 + static_cast<int>(d >> 9), static_cast<int>((d >> 5) & 0x0F),
                          static_cast<int>(d & 0x1F));
}

// The texts of one listing's cells, each worked out once: a folder's files
// share few dates, at most 43,200 times of day and a dozen extensions.
class CellTexts {
public:
    const std::string& date(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        // The date text depends on the date half alone when the time half is
        // valid; 0 (not recorded) is the empty text.
        if (v == 0 || !dosTimeValid(v)) return once(DosDateToText(value));
        auto it = dates_.find(v >> 16);
        if (it == dates_.end()) it = dates_.emplace(v >> 16, DosDateToText(value)).first;
        return it->second;
    }
    const std::string& time(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        if (!dosDateValid(v)) return once(DosTimeToText(value));
        auto it = times_.find(v & 0xFFFFu);
        if (it == times_.end()) it = times_.emplace(v & 0xFFFFu, DosTimeToText(value)).first;
        return it->second;
    }
    const std::string& type(const std::string& name) {
        const std::string ext = ExtractFileExt(name);
        auto it = types_.find(ext);
        if (it == types_.end()) it = types_.emplace(ext, GetFileTypeName(ext)).first;
        return it->second;
    }

private:
    const std::string& once(std::string text) {
        scratch_ = std::move(text);
        return scratch_;
    }
    std::unordered_map<std::uint32_t, std::string> dates_, times_;
    std::unordered_map<std::string, std::string> types_;
    std::string scratch_;
};

}  // namespace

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
            found.push_back({std::move(rec.Name), rec.Size, rec.Time, GetLastAccessDosTime(rec.FindData)});
        r = FindNext(rec);
    }
    FindClose(rec);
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
            if (f.name.find('\t') == std::string::npos) line += f.name;
            else line += plat::gridCellText(f.name);
            line += '\t';
            line += texts.type(f.name);
            plat::GridObject object;
            object.folder = folder;
            object.name = plat::SharedText(f.name);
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
    if (checked != SortBy::Name) SortRows(grid, checked);
    return out;
}

std::string FileCountText(std::int64_t files) { return "Number of files : " + std::to_string(files); }

std::string TotalSizeText(std::int64_t bytes) { return "Total size : " + FormatThousands(bytes); }

}  // namespace browselist
