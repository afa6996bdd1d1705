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
    if (tenths == 0 && bytes > 0) tenths = 1;
    out += "      0.";
    appendNumber(out, tenths);
}

void appendPercent(std::string& out, std::int64_t diskSize, std::int64_t folderSize) {
    if (!(folderSize < diskSize) || diskSize <= 0) {
        out += "???";
        return;
    }
    char buf[32];
    const double share = static_cast<double>(folderSize) / static_cast<double>(diskSize) * 100.0;
    const auto res = std::to_chars(buf, buf + sizeof buf, share, std::chars_format::fixed, 2);
    const std::string_view num(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t dot = num.find('.');
    out.append(num.substr(0, dot));
    out += plat::decimalSeparator();
    out.append(num.substr(dot + 1));
}

}  // namespace

// FILETIME (100 ns since 1601) to a packed DOS date-time of local time, as
// plat::fileTimeToDosDateTime gives it, without a time-zone lookup for every
// file: the UTC offset is looked up once per UTC day; a day whose two ends
// differ (a change of offset) is looked up per quarter hour (zones change
// their offset only at such instants since 1980), and a quarter hour whose
// two ends differ is converted the slow way. A few thousand days fit in the
// cache, so the lookup costs next to nothing per file.
class DirHogScanner::AccessTimes {
public:
    std::uint32_t dos(std::int64_t fileTime) {
        if (fileTime == 0) return 0;
        constexpr std::int64_t kTicks = 10000000;
        constexpr std::int64_t kEpochDiff = 11644473600LL;  // 1601-01-01 to 1970-01-01, seconds
        std::int64_t sec = fileTime / kTicks;
        if (fileTime % kTicks < 0) --sec;
        sec -= kEpochDiff;
        std::int64_t offset = lookup(days_, sec, kDay);
        if (offset == kChanges) offset = lookup(quarters_, sec, kQuarter);
        if (offset == kChanges) return static_cast<std::uint32_t>(plat::fileTimeToDosDateTime(fileTime));
        return fromLocal(sec + offset);
    }

private:
    static constexpr std::int64_t kDay = 86400;
    static constexpr std::int64_t kQuarter = 900;
    static constexpr std::int64_t kChanges = INT64_MIN;

    static std::int64_t lookup(std::unordered_map<std::int64_t, std::int64_t>& cache, std::int64_t sec,
                               std::int64_t span) {
        std::int64_t slot = sec / span;
        if (sec % span < 0) --slot;
        auto it = cache.find(slot);
        if (it == cache.end()) it = cache.emplace(slot, offsetOf(slot * span, span)).first;
        return it->second;
    }

    static std::int64_t offsetOf(std::int64_t start, std::int64_t span) {
        const time_t first = static_cast<time_t>(start);
        const time_t last = static_cast<time_t>(start + span - 1);
        struct tm a, b;
        if (!localtime_r(&first, &a) || !localtime_r(&last, &b)) return kChanges;
        if (a.tm_gmtoff != b.tm_gmtoff) return kChanges;
        return a.tm_gmtoff;
    }

    // Seconds of local time since 1970 to the packed fields; 0 outside 1980..2107.
    static std::uint32_t fromLocal(std::int64_t local) {
        std::int64_t days = local / 86400;
        std::int64_t rest = local % 86400;
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        // Civil date from days since 1970-01-01 (proleptic Gregorian).
        const std::int64_t z = days + 719468;
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
        const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
        const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        if (year < 1980 || year > 2107) return 0;
        const std::int64_t hour = rest / 3600, minute = rest / 60 % 60, second = rest % 60;
        return (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(month) << 21) |
               (static_cast<std::uint32_t>(day) << 16) | (static_cast<std::uint32_t>(hour) << 11) |
               (static_cast<std::uint32_t>(minute) << 5) | static_cast<std::uint32_t>(second / 2);
    }

    std::unordered_map<std::int64_t, std::int64_t> days_, quarters_;
};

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
    if (g_driveSizeHook) return g_driveSizeHook(letter);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') return -1;
    return DiskSize(letter - 'A' + 1);
}

// --- the scan ------------------------------------------------------------------

DirHogScanner::DirHogScanner(Mode mode, bool& scanAborted, dupscan::SortedResultList& lb2, Hooks hooks)
    : mode_(mode), aborted_(scanAborted), lb2_(lb2), hooks_(std::move(hooks)), times_(std::make_unique<AccessTimes>()) {}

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
    AccessTimes& times = *times_;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i > 0) {
            if (hooks_.poll) hooks_.poll();
            if (aborted_) return false;
        }
        const plat::WalkEntry& e = f[i];
        if (e.kind == plat::EntryKind::Folder) {
            if (countSubFolders) ++t.subFolders;
            continue;
        }
        if (!e.hasMeta && !walk.stat(f, i)) continue;  // gone meanwhile
        ++t.files;
        // Links, FIFOs, sockets and devices hold no bytes of their own here.
        if (e.kind == plat::EntryKind::File && e.size > 0) t.bytes += e.size;
        const std::uint32_t accessed = times.dos(e.lastAccess);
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
        const std::int64_t before = main_.files;
        const bool complete = countEntries(walk, f, main_, false);
        filesCounted_ += main_.files - before;
        if (!complete) {
            stopAborted(walk);
        } else if (f.depth() == 1) {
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
    if (t.latest != 0) line += dateText(t.latest);
    line += '\t';
    dupscan::AppendShown(line, folder, true);

    ResultLine result;
    result.text = plat::SharedText(line);
    result.object.folder = plat::SharedText(folder);
    result.object.size = t.bytes;
    return result;
}

void copylb2tolb(dupscan::SortedResultList& lb2, dupscan::GridTarget& target) { dupscan::reSort(lb2, target); }

}  // namespace dirhogscan
