/*
 * Turns a walk over folder trees into TAB-separated lines of size, share of the drive, files,
 * sub-folders, latest access and path. The walk drives it: enter reads the drive's size at a root
 * and, for main folders, starts new totals at depth 1, then leave counts the folder's entries and
 * hands finished lines to lb2. Stopping runs through the caller's flag behind aborted_, which
 * every visitor call checks and countEntries checks again between entries. A line that lb2 refuses
 * sets the same flag, so both ways of ending take one path.
 */
#include "diskspace/dirhogscan.h"

#include <charconv>
#include <ctime>

#include "diskspace/helpers.h"
#include "platform/diskinfo.h"
#include "platform/findfile.h"
#include "platform/localefmt.h"

namespace dirhogscan {

namespace {

std::function<std::int64_t(char)> g_driveSizeHook;

void appendNumber(std::string& out, std::int64_t v) {
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, res.ptr);
}

// Whole K are rounded down and padded to 7 characters; longer numbers are not cut. Below 1 K the
// six blanks and the "0" also make 7, so the units stay in one column: 2048 gives "      2", 500
// gives "      0.4".
void appendFolderSizeK(std::string& out, std::int64_t bytes) {
    char digits[24];
    const std::int64_t k = bytes / 1024;
    if (k >= 1) {
        const auto res = std::to_chars(digits, digits + sizeof digits, k);
        const std::size_t n = static_cast<std::size_t>(res.ptr - digits);
        if (n < 7) out.append(7 - n, ' ');
        out.append(digits, n);
        return;
    }
    // 103, not 102.4: the tenths as the window has always shown them.
    std::int64_t tenths = bytes / 103;
    // 1 to 102 bytes would show as 0.0 and look like an empty folder.
    if (tenths == 0 && bytes > 0) tenths = 1;
    out += "      0.";
    appendNumber(out, tenths);
}

void appendPercent(std::string& out, std::int64_t diskSize, std::int64_t folderSize) {
    // An unreadable drive size of -1 ends here too, and the second test keeps zero out of the
    // division below.
    if (!(folderSize < diskSize) || diskSize <= 0) {
        out += "???";
        return;
    }
    char buf[32];
    const double share = static_cast<double>(folderSize) / static_cast<double>(diskSize) * 100.0;
    // to_chars writes a point in any locale, so the text is split there and joined with the
    // locale's separator: 1 byte of 8 gives "12.50", then "12,50" where a comma is used.
    const auto res = std::to_chars(buf, buf + sizeof buf, share, std::chars_format::fixed, 2);
    const std::string_view num(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t dot = num.find('.');
    out.append(num.substr(0, dot));
    out += plat::decimalSeparator();
    out.append(num.substr(dot + 1));
}

}  // namespace


namespace {

// A root is listed when its plain search finds anything: an entry that is
// neither hidden nor a system entry (a link, FIFO, socket or device).
bool holdsPlainEntry(const plat::WalkFolder& f) {
    for (const plat::WalkEntry& e : f)
        if (!e.hidden() && (e.kind == plat::EntryKind::File || e.kind == plat::EntryKind::Folder)) return true;
    return false;
}

}  // namespace

std::string FormatFolderSizeK(std::int64_t bytes) {
    std::string s;
    appendFolderSizeK(s, bytes);
    return s;
}

std::string FormatPercent(std::int64_t diskSize, std::int64_t folderSize) {
    std::string s;
    appendPercent(s, diskSize, folderSize);
    return s;
}

void SetDriveSizeHook(std::function<std::int64_t(char)> hook) { g_driveSizeHook = std::move(hook); }

std::int64_t DriveSizeBytes(char letter) {
    // The hook gets the letter as passed, before it is made upper case.
    if (g_driveSizeHook) return g_driveSizeHook(letter);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') return -1;
    // DiskSize takes drive numbers from 1, so 'C' asks for 3.
    return DiskSize(letter - 'A' + 1);
}

// --- the scan ------------------------------------------------------------------

DirHogScanner::DirHogScanner(Mode mode, bool& scanAborted, dupscan::SortedResultList& lb2, Hooks hooks)
    : mode_(mode), aborted_(scanAborted), lb2_(lb2), hooks_(std::move(hooks)), times_(std::make_unique<plat::LocalTimes>()) {}

DirHogScanner::~DirHogScanner() = default;

plat::WalkOptions DirHogScanner::walkOptions(int threads) {
    plat::WalkOptions o;
    o.enterHidden = false;
    o.fields = plat::MetaSize | plat::MetaTimes;
    o.stat = plat::WalkOptions::Stat::All;
    o.threads = threads;
    return o;
}

bool DirHogScanner::pollAborted(plat::Walk& walk) {
    if (hooks_.poll) hooks_.poll();
    if (!aborted_) return false;
    stopAborted(walk);
    return true;
}

void DirHogScanner::stopAborted(plat::Walk& walk) {
    // The main folder being measured is listed with what was counted.
    if (inMain_) {
        // Cleared before the line is added, so that a second call during the same stop does not
        // list the folder twice.
        inMain_ = false;
        addLine(walk, mainFolder_, main_);
    }
    walk.stop();
}

void DirHogScanner::enter(plat::Walk& walk, const plat::WalkFolder& f) {
    if (aborted_) return stopAborted(walk);
    ++foldersWalked_;
    const std::string_view path = f.winPath();
    if (f.depth() == 0) diskSize_ = DriveSizeBytes(path.empty() ? '\0' : path[0]);
    if (hooks_.status) hooks_.status(std::string(path));
    if (mode_ != Mode::MainFolders) return;
    if (f.depth() == 1) {
        inMain_ = true;
        mainFolder_.assign(path);
        main_ = FolderTotals();
    } else if (f.depth() > 1) {
        // Only folders that could be entered count, with what lies under them.
        ++main_.subFolders;
    }
}

bool DirHogScanner::subFolder(plat::Walk& walk, const plat::WalkFolder&, std::size_t) {
    return !pollAborted(walk);
}

void DirHogScanner::waiting(plat::Walk& walk) { pollAborted(walk); }

bool DirHogScanner::countEntries(plat::Walk& walk, const plat::WalkFolder& f, FolderTotals& t, bool countSubFolders) {
    plat::LocalTimes& times = *times_;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i > 0) {
            if (hooks_.poll) hooks_.poll();
            if (aborted_) return false;
        }
        const plat::WalkEntry& e = f[i];
        if (e.kind == plat::EntryKind::Folder) {
            // Counts direct sub-folders, hidden ones included although they are not entered. For
            // main folders the caller passes false, because enter has counted them already.
            if (countSubFolders) ++t.subFolders;
            continue;
        }
        if (!e.hasMeta && !walk.stat(f, i)) continue;  // gone meanwhile
        ++t.files;
        // Links, FIFOs, sockets and devices hold no bytes of their own here.
        if (e.kind == plat::EntryKind::File && e.size > 0) t.bytes += e.size;
        // Kept unsigned because DOS dates from 2044 on set the top bit and would compare as
        // negative numbers.
        const std::uint32_t accessed = static_cast<std::uint32_t>(times.dosDateTime(e.lastAccess));
        if (accessed > t.latest) t.latest = accessed;
    }
    return true;
}

void DirHogScanner::leave(plat::Walk& walk, const plat::WalkFolder& f) {
    if (aborted_) return stopAborted(walk);
    if (mode_ == Mode::AllFolders) {
        FolderTotals t;
        const bool complete = countEntries(walk, f, t, true);
        filesCounted_ += t.files;
        // A drive's root whose plain search finds nothing gets no line.
        if (f.depth() > 0 || holdsPlainEntry(f)) addLine(walk, std::string(f.winPath()), t);
        if (!complete) stopAborted(walk);
    } else if (f.depth() > 0) {
        // main_ runs on over the whole tree, so only the growth is booked: from 40 files to 55
        // adds 15.
        const std::int64_t before = main_.files;
        const bool complete = countEntries(walk, f, main_, false);
        filesCounted_ += main_.files - before;
        if (!complete) {
            stopAborted(walk);
        } else if (f.depth() == 1) {
            // The deeper folders have been added to main_ by now; clearing the flag first keeps a
            // later stop from listing this folder again.
            inMain_ = false;
            addLine(walk, mainFolder_, main_);
        }
    }
}

void DirHogScanner::addLine(plat::Walk& walk, const std::string& folder, const FolderTotals& t) {
    if (!lb2_.add(makeLine(folder, t, diskSize_))) {
        aborted_ = true;
        if (hooks_.listFull) hooks_.listFull();
        walk.stop();
    }
}

const std::string& DirHogScanner::dateText(std::uint32_t dosDateTime) {
    // The date alone is shown: one text per day.
    const std::uint32_t day = dosDateTime & 0xFFFF0000u;
    auto it = dates_.find(day);
    // The reference handed back stays valid when later days are added, since unordered_map does
    // not move its elements.
    if (it == dates_.end()) it = dates_.emplace(day, DosDateToText(static_cast<std::int32_t>(day))).first;
    return it->second;
}

ResultLine DirHogScanner::makeLine(const std::string& folder, const FolderTotals& t, std::int64_t diskSize) {
    std::string& line = buffer_;
    line.clear();
    appendFolderSizeK(line, t.bytes);
    line += " K\t";
    appendPercent(line, diskSize, t.bytes);
    line += '\t';
    appendNumber(line, t.files);
    line += '\t';
    appendNumber(line, t.subFolders);
    line += '\t';
    // Without a recorded access the field stays empty but keeps its TAB, so the path is still the
    // sixth field.
    if (t.latest != 0) line += dateText(t.latest);
    line += '\t';
    dupscan::AppendShown(line, folder, true);

    ResultLine result;
    result.text = plat::SharedText(line);
    // The object keeps the path as given, apart from the form AppendShown puts into the text.
    result.object.folder = plat::SharedText(folder);
    result.object.size = t.bytes;
    return result;
}

void copylb2tolb(dupscan::SortedResultList& lb2, dupscan::GridTarget& target) { dupscan::reSort(lb2, target); }

}  // namespace dirhogscan
