/*
 * Counts the files of one drive into sums and classes, then turns the type table into grid rows.
 * ScanAllDrives runs a platform walk whose visitor hands each entry that is not a folder to
 * Collector::countFile, which feeds the attribute sums, the type table, and the age, size and
 * slack figures. Dates are reduced to day numbers first, so an age is a plain subtraction from the
 * collector's today. The caller's aborted flag is shared with the visitor and may be set by the
 * poll hook, so it is tested again after each poll. doFileTypes only reads a filled table and
 * ranks its counts and bytes separately.
 */
#include "diskspace/statscan.h"

#include <QDate>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "diskspace/dupscan.h"
#include "diskspace/helpers.h"
#include "platform/grid.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace statscan {

namespace {

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
constexpr std::int32_t daysFromCivil(int y, unsigned m, unsigned d) {
    // Counts years from March, which puts the leap day at the end of the year; January and
    // February belong to the year before. For 1 January 1980: y 1979, era 4, yoe 379, doy 306, doe
    // 138732, giving 584388 + 138732 - 719468 = 3652.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Adding -3 to an unsigned month wraps around and comes out right: March gives 0, February 11.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int32_t>(doe) - 719468;
}

constexpr std::int32_t kFirstDosDay = daysFromCivil(1980, 1, 1);
// The seven year bits of a DOS date reach from 1980 to 1980 + 127 = 2107.
constexpr std::int32_t kLastDosDay = daysFromCivil(2107, 12, 31);

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division cuts toward zero, so -1 / 86400 would be 0. Stepping down gives -1, the last
    // day of 1969.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Bytes that the Windows view of a name shows otherwise, or that are not
// plain ASCII: such an extension goes the slow way.
bool plainByte(unsigned char c) {
    if (c < 0x20 || c >= 0x80) return false;
    switch (c) {
    case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return false;
    default: return true;
    }
}

void upperAZ(char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 'a' + 'A');
}

}  // namespace

// --- type table ----------------------------------------------------------------

void TypeTable::clear() {
    entries_.clear();
    index_.clear();
}

bool TypeTable::insertType(std::string_view ext, std::int64_t size) {
    if (dupscan::CharCount(ext) > static_cast<std::size_t>(kMaxExtChars)) return false;
    // The transparent hash and equality find a string_view without building a string; one is made
    // only for a new extension.
    auto it = index_.find(ext);
    if (it == index_.end()) {
        if (entries_.size() >= kMaxTypes) return false;
        // The index stores the position the entry is about to get, so it must be taken before
        // push_back. Entries are only appended until clear() empties both containers, so stored
        // positions stay valid.
        it = index_.emplace(std::string(ext), entries_.size()).first;
        entries_.push_back({std::string(ext), 0, 0});
    }
    TypeEntry& e = entries_[it->second];
    ++e.count;
    e.bytes += size;
    return true;
}

std::string_view FileExt(std::string_view name) {
    // Only the last dot counts: "a.tar.gz" gives ".gz", "name." gives ".", and ".profile" is all
    // extension.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// --- days ----------------------------------------------------------------------

std::int32_t DosDay(std::int32_t dosDateTime) {
    // Must come before the validity test: zero has month 0 and would otherwise become 1 January
    // 1980 instead of kNoDay.
    if (dosDateTime == 0) return kNoDay;
    const auto v = static_cast<std::uint32_t>(dosDateTime);
    const int year = 1980 + static_cast<int>((v >> 25) & 0x7F);
    const int month = static_cast<int>((v >> 21) & 0x0F);
    const int day = static_cast<int>((v >> 16) & 0x1F);
    const int hour = static_cast<int>((v >> 11) & 0x1F);
    const int minute = static_cast<int>((v >> 5) & 0x3F);
    const int sec2 = static_cast<int>(v & 0x1F);
    // The month is checked before daysInMonth uses it as a table index. Seconds are stored in
    // steps of two, hence the limit of 29. A bad time part rejects the date as well: 0x5A210000 is
    // 1 January 2025, but with minute 60 it becomes 1 January 1980.
    const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour <= 23 &&
                       minute <= 59 && sec2 <= 29;
    return valid ? daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) : kFirstDosDay;
}

std::int32_t TodayDay() {
    const QDate d = QDate::currentDate();
    return daysFromCivil(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

std::int32_t FileAgeInDays(std::int32_t day, std::int32_t today) {
    // kNoDay is INT32_MIN, so subtracting with it could overflow; it has to be caught here.
    if (day == kNoDay) return -1;
    return today >= day ? today - day : day - today;
}

int ageToIndex(std::int32_t days) {
    // Upper bounds are inclusive: 7 days is class 1, 8 days class 2, 1460 days class 8 and 1461
    // class 9. Class 0 is left for days not recorded.
    static constexpr std::int32_t kUpper[] = {7, 30, 60, 120, 365, 730, 1095, 1460};
    if (days < 0) return 0;
    for (int i = 0; i < 8; ++i)
        if (days <= kUpper[i]) return i + 1;
    return 9;
}

int sizeToIndex(std::int64_t size) {
    // Inclusive bounds again: an empty file and one of 16384 bytes are class 1, 16385 bytes is
    // class 2. Slot 0 of the size arrays stays unused.
    static constexpr std::int64_t kUpper[] = {16384, 32768, 131072, 1048576, 2097152, 4194304, 8388608, 16777216};
    for (int i = 0; i < 8; ++i)
        if (size <= kUpper[i]) return i + 1;
    return 9;
}

std::int32_t LocalDays::day(std::int64_t fileTime) {
    std::int64_t local;
    // Stamps the cache does not cover, and those in a quarter hour when the
    // offset changes: converted on their own.
    if (!times_.localSeconds(fileTime, local)) return fileTime == 0 ? kNoDay : DosDay(plat::fileTimeToDosDateTime(fileTime));
    // Local second 315532800 is day 3652, the first DOS day; one second earlier is day 3651 and
    // yields kNoDay.
    const auto day = static_cast<std::int32_t>(floorDiv(local, 86400));
    return day < kFirstDosDay || day > kLastDosDay ? kNoDay : day;
}

// --- counting ------------------------------------------------------------------

void Collector::clearVariables() {
    // The total is carried over the reset, and countRest adds to whatever it holds.
    const std::int64_t total = fig.FTotalBytes;
    fig = Figures{};
    fig.FTotalBytes = total;
    types.clear();
    // Fixed once, so files counted before and after midnight are aged against the same day.
    today_ = TodayDay();
}

void Collector::collectFileAttr(int attr, std::int64_t size) {
    // The four tests are independent: a hidden read-only file is counted under both, so these
    // counts need not add up to FFileCount.
    if (attr & faReadOnly) {
        ++fig.FReadOnlyCount;
        fig.FReadOnlyBytes += size;
    }
    if (attr & faHidden) {
        ++fig.FHiddenCount;
        fig.FHiddenBytes += size;
    }
    if (attr & faSysFile) {
        ++fig.FSystemCount;
        fig.FSystemBytes += size;
    }
    if (attr & faArchive) {
        ++fig.FArchiveCount;
        fig.FArchiveBytes += size;
    }
}

void Collector::countRest(std::int64_t size, std::int32_t accessDay, std::int32_t createDay, std::int32_t writeDay) {
    const int a = ageToIndex(FileAgeInDays(accessDay, today_));
    ++fig.FAccessCount[a];
    fig.FAccessBytes[a] += size;
    const int c = ageToIndex(FileAgeInDays(createDay, today_));
    ++fig.FCreateCount[c];
    fig.FCreateBytes[c] += size;
    const int w = ageToIndex(FileAgeInDays(writeDay, today_));
    ++fig.FWriteCount[w];
    fig.FWriteBytes[w] += size;
    const int k = sizeToIndex(size);
    ++fig.FSizeCount[k];
    fig.FSizeBytes[k] += size;
    fig.FTotalBytes += size;
    for (std::size_t i = 0; i < kClusterSizes.size(); ++i) {
        // The mask gives the remainder because each cluster size is a power of two. A file of 5000
        // bytes leaves 904 in its second 4K cluster, so 3192 bytes are slack. Exact multiples and
        // empty files add nothing.
        const std::int64_t over = size & (kClusterSizes[i] - 1);
        if (over) fig.FSlack[i] += kClusterSizes[i] - over;
    }
    ++fig.FFileCount;
}

void Collector::crunchNumbers(const TSearchRec& rec) {
    collectFileAttr(rec.Attr, rec.Size);
    std::string ext(FileExt(rec.Name));
    // Table keys are compared byte for byte, so without this ".txt" and ".TXT" would become two
    // types.
    upperAZ(ext.data(), ext.size());
    types.insertType(ext, rec.Size);
    countRest(rec.Size, DosDay(GetLastAccessDosTime(rec.FindData)), DosDay(GetCreationDosTime(rec.FindData)),
              DosDay(rec.Time));
}

void Collector::countExt(std::string_view hostName, std::int64_t size) {
    const std::string_view ext = FileExt(hostName);
    bool plain = true;
    for (unsigned char c : ext) plain = plain && plainByte(c);
    // The length test comes before the copy because buf holds exactly kMaxExtChars bytes;
    // insertType would refuse a longer extension too.
    if (plain) {
        // Plain ASCII: the Windows view is the name itself, one byte a character.
        if (ext.size() > static_cast<std::size_t>(kMaxExtChars)) return;
        char buf[kMaxExtChars];
        if (!ext.empty()) std::memcpy(buf, ext.data(), ext.size());  // a name without one: no bytes at all
        upperAZ(buf, ext.size());
        types.insertType(std::string_view(buf, ext.size()), size);
        return;
    }
    // The dot is its own character in both views, so the Windows view of the
    // extension is the extension of the Windows view.
    std::string win = plat::hostNameToWin(ext);
    upperAZ(win.data(), win.size());
    types.insertType(win, size);
}

void Collector::countFile(int attr, std::int64_t size, std::string_view hostName, std::int32_t accessDay,
                          std::int32_t createDay, std::int32_t writeDay) {
    collectFileAttr(attr, size);
    countExt(hostName, size);
    countRest(size, accessDay, createDay, writeDay);
}

// --- the walk ------------------------------------------------------------------

namespace {

// Counts a folder's files in leave. Each callback looks at the shared flag and stops the walk once
// it is set.
class StatsVisitor final : public plat::WalkVisitor {
public:
    StatsVisitor(Collector& c, bool& aborted, const WalkHooks& hooks) : c_(c), aborted_(aborted), hooks_(hooks) {}

    void enter(plat::Walk& walk, const plat::WalkFolder&) override {
        if (aborted_) walk.stop();
    }
    bool subFolder(plat::Walk& walk, const plat::WalkFolder&, std::size_t) override {
        if (!aborted_) return true;
        walk.stop();
        return false;
    }
    void leave(plat::Walk& walk, const plat::WalkFolder& f) override {
        if (aborted_) return walk.stop();
        for (std::size_t i = 0; i < f.size(); ++i) {
            const plat::WalkEntry& e = f[i];
            // Metadata is fetched only when the listing did not bring it. An entry whose stat
            // fails is left out of all figures, but is still followed by a poll.
            if (e.kind != plat::EntryKind::Folder && (e.hasMeta || walk.stat(f, i))) {
                // Links, FIFOs, sockets and devices count as system files of
                // size 0: never opened, never followed.
                const std::int64_t size = e.kind == plat::EntryKind::File ? e.size : 0;
                c_.countFile(plat::EntryAttr(e), size, e.hostName(), days_.day(e.lastAccess), days_.day(e.creation),
                             days_.day(e.lastWrite));
            }
            // Runs for sub-folder entries too, so a folder holding nothing else still lets
            // messages through.
            if (hooks_.poll) hooks_.poll();
            if (aborted_) return walk.stop();
        }
    }
    void waiting(plat::Walk& walk) override {
        if (hooks_.poll) hooks_.poll();
        if (aborted_) walk.stop();
    }

private:
    Collector& c_;
    // A reference to the caller's variable, not a copy; otherwise an abort set during a poll would
    // go unseen.
    bool& aborted_;
    const WalkHooks& hooks_;
    LocalDays days_;
};

}  // namespace

std::int64_t ScanAllDrives(const std::string& drive, Collector& collector, bool& aborted, const WalkHooks& hooks) {
    // The empty test must stand first, as drive[0] is read next.
    if (drive.empty() || !IsDriveReady(drive[0])) return 0;
    const std::string root = std::string(1, drive[0]) + ":\\";
    std::int64_t passedOver = 0;
    {
        plat::WalkOptions options;
        options.stat = plat::WalkOptions::Stat::All;
        options.fields = plat::MetaAll;
        plat::Walk walk(options);
        StatsVisitor visitor(collector, aborted, hooks);
        if (walk.run(root, visitor) != 0 && hooks.cantOpenDrive) hooks.cantOpenDrive(drive);
        // Read before the block ends, since walk is destroyed there.
        passedOver = walk.foldersPassedOver();
    }
    // The walk never moved the current folder; the next tool starts at the
    // root of the drive collected.
    if (DirectoryExists(root)) SetCurrentDir(root);
    return passedOver;
}

// --- the type grid -------------------------------------------------------------

std::vector<int> TopTenRanks(const std::vector<std::int64_t>& values) {
    std::vector<int> ranks(values.size(), 0);
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The ten largest values, largest first; each lands on the first index
    // holding it.
    const std::size_t n = std::min<std::size_t>(10, values.size());
    // partial_sort is not stable, so the index breaks ties; this makes the first of equal values
    // the lowest index.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                      [&](std::size_t a, std::size_t b) { return values[a] > values[b] || (values[a] == values[b] && a < b); });
    std::unordered_map<std::int64_t, std::size_t> first;
    for (std::size_t r = 0; r < n; ++r) {
        const std::int64_t v = values[order[r]];
        auto it = first.find(v);
        if (it == first.end()) it = first.emplace(v, order[r]).first;  // sorted by index among equals
        // Equal values overwrite one another's rank: {5, 9, 9, 2} gives {3, 2, 0, 4}, where the
        // first 9 gets rank 1, then 2.
        ranks[it->second] = static_cast<int>(r + 1);
    }
    return ranks;
}

void doFileTypes(const TypeTable& types, TStringGrid& grid) {
    const auto& entries = types.entries();
    std::vector<std::int64_t> counts, bytes;
    counts.reserve(entries.size());
    bytes.reserve(entries.size());
    for (const TypeEntry& e : entries) {
        counts.push_back(e.count);
        bytes.push_back(e.bytes);
    }
    const std::vector<int> rankN = TopTenRanks(counts);
    const std::vector<int> rankS = TopTenRanks(bytes);
    if (grid.ColCount() < 6) grid.setColCount(6);
    grid.BeginUpdate();
    // One row more for the header, so an empty table leaves just that row.
    grid.setRowCount(static_cast<std::int64_t>(entries.size()) + 1);
    std::string line;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TypeEntry& e = entries[i];
        line.clear();
        dupscan::AppendShown(line, e.ext, false);
        line += '\t';
        dupscan::AppendShown(line, GetFileTypeName(e.ext), false);
        line += '\t';
        line += FormatThousands(e.count);
        line += '\t';
        // An unranked type gets an empty cell; the tabs around it are still written, so later
        // columns keep their place.
        if (rankN[i]) line += std::to_string(rankN[i]);
        line += '\t';
        line += FormatThousands(e.bytes);
        line += '\t';
        if (rankS[i]) line += std::to_string(rankS[i]);
        grid.setRowLine(static_cast<std::int64_t>(i) + 1, plat::SharedText(line));
    }
    grid.EndUpdate();
}

}  // namespace statscan
