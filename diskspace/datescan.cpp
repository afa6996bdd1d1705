#include "diskspace/datescan.h"

#include <QDate>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <new>

#include "diskspace/helpers.h"

namespace datescan {

namespace {

constexpr std::size_t kNameWidth = 14;  // "%-14s"
// How often at most the grid's view hears of new rows.
constexpr std::int64_t kFlushMs = 20;

std::atomic<std::size_t> g_capacityLimit{0};

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A pattern is matched against names: one naming a folder ("sub\*.txt",
// "C:*.txt") matches no name.
bool namesAPath(std::string_view pattern) { return pattern.find_first_of("\\/:") != std::string_view::npos; }

}  // namespace

std::int64_t StampTime(const TWin32FindData& findData, Stamp stamp) {
    switch (stamp) {
    case Stamp::Accessed: return findData.ftLastAccessTime;
    case Stamp::Created: return findData.ftCreationTime;
    case Stamp::Modified: break;
    }
    return findData.ftLastWriteTime;
}

std::int32_t StampOf(const TWin32FindData& findData, Stamp stamp) {
    return plat::fileTimeToDosDateTime(StampTime(findData, stamp));
}

std::int32_t DateTest::dayKey(double dateValue) {
    static const qint64 kZeroDay = QDate(1899, 12, 30).toJulianDay();
    const QDate d = QDate::fromJulianDay(kZeroDay + static_cast<qint64>(std::floor(dateValue)));
    if (!d.isValid() || d.year() < 1980) return -1;
    if (d.year() > 2107) return 0x10000;
    return ((d.year() - 1980) << 9) | (d.month() << 5) | d.day();
}

DateTest::DateTest(const DateRange& range) {
    if (range.start) start_ = dayKey(*range.start);
    if (range.end) end_ = dayKey(*range.end);
}

bool DateTest::passes(std::int32_t dosDateTime, Rule rule) const {
    if (!start_ || (rule == Rule::Between && !end_)) return false;
    if (dosDateTime == 0) return rule == Rule::OnOrBefore;
    const std::int32_t day = static_cast<std::int32_t>((static_cast<std::uint32_t>(dosDateTime) >> 16) & 0xFFFF);
    switch (rule) {
    case Rule::OnOrBefore: return day <= *start_;
    case Rule::Between: return *start_ <= day && day <= *end_;
    case Rule::OnOrAfter: break;
    }
    return day >= *start_;
}

bool QinDateRange(std::int32_t dosDateTime, Rule rule, const DateRange& range) {
    return DateTest(range).passes(dosDateTime, rule);
}

// --- the walk ----------------------------------------------------------------

// The scan's side of the walk: each folder shown as it is entered, window
// messages let run there and between a folder's files, and the folder's own
// files taken when it is left.
class DateScanner::Visitor final : public plat::WalkVisitor {
public:
    explicit Visitor(DateScanner& s) : s_(s) {}

    void enter(plat::Walk& walk, const plat::WalkFolder& folder) override {
        if (s_.aborted_) return walk.stop();
        s_.status(std::string(folder.winPath()));
        s_.poll();
        if (s_.aborted_) walk.stop();
    }
    bool subFolder(plat::Walk& walk, const plat::WalkFolder&, std::size_t) override {
        if (!s_.aborted_) return true;
        walk.stop();
        return false;
    }
    void leave(plat::Walk& walk, const plat::WalkFolder& folder) override { s_.scanfiles(walk, folder); }
    void waiting(plat::Walk& walk) override {
        s_.poll();
        if (s_.aborted_) walk.stop();
    }

private:
    DateScanner& s_;
};

DateScanner::DateScanner(const LiveOptions& live, const DateRange& range, bool& scanAborted,
                         dupscan::GridTarget target, dupscan::WalkHooks hooks)
    : live_(live),
      test_(range),
      aborted_(scanAborted),
      target_(target),
      hooks_(std::move(hooks)),
      visitor_(std::make_unique<Visitor>(*this)),
      maskPattern_(live.pattern),
      mask_(live.pattern),
      maskNone_(namesAPath(live.pattern)),
      lastFlush_(nowMs()) {}

DateScanner::~DateScanner() { finish(); }

void DateScanner::setCapacityLimit(std::size_t n) { g_capacityLimit = n; }

plat::WalkOptions DateScanner::walkOptions() const {
    plat::WalkOptions o;
    o.fields = plat::MetaSize | plat::MetaTimes;
    // The workers read the metadata of the files the pattern in force at the
    // start takes; a file a later pattern takes is read when it comes.
    o.stat = plat::WalkOptions::Stat::Picked;
    const bool none = maskNone_;
    o.pick = [mask = mask_, none](std::string_view name, plat::EntryKind kind) {
        return kind == plat::EntryKind::File && name[0] != '.' && !none && dupscan::MaskPasses(mask, name);
    };
    return o;
}

plat::WalkVisitor& DateScanner::visitor() { return *visitor_; }

void DateScanner::finish() {
    if (!updating_) return;
    updating_ = false;
    target_.grid.EndUpdate();
}

void DateScanner::poll() {
    // A view hearing of the rows lays out all of them again: with many rows
    // that costs more, so it hears of them less often, at most a tenth of
    // the scan's time going to it.
    if (updating_ && nowMs() - lastFlush_ >= std::max(kFlushMs, 10 * flushCost_)) {
        const std::int64_t start = nowMs();
        finish();
        lastFlush_ = nowMs();
        flushCost_ = lastFlush_ - start;
    }
    if (hooks_.poll) hooks_.poll();
}

void DateScanner::status(const std::string& text) {
    if (hooks_.status) hooks_.status(text);
}

// A folder's own files, as the search for the pattern with the attributes
// read-only and archive returns them: regular files that are not hidden.
void DateScanner::scanfiles(plat::Walk& walk, const plat::WalkFolder& folder) {
    if (aborted_) {
        status(std::string());
        return walk.stop();
    }
    const std::string D(folder.winPath());
    status(D);
    // The pattern is read once for each folder.
    if (live_.pattern != maskPattern_) {
        maskPattern_ = live_.pattern;
        mask_ = WinMask(maskPattern_);
        maskNone_ = namesAPath(maskPattern_);
    }
    if (maskNone_) return;
    bool first = true;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const plat::WalkEntry& e = folder[i];
        if (e.kind != plat::EntryKind::File || e.hidden() || !dupscan::MaskPasses(mask_, e.hostName())) continue;
        if (!first) poll();
        first = false;
        if (aborted_) break;
        if (!e.hasMeta && !walk.stat(folder, i)) continue;  // gone meanwhile
        ++filesScanned_;
        TWin32FindData findData;
        findData.ftCreationTime = e.creation;
        findData.ftLastAccessTime = e.lastAccess;
        findData.ftLastWriteTime = e.lastWrite;
        if (!test_.passes(times_.dosDateTime(StampTime(findData, live_.stamp)), live_.rule)) continue;
        if (!addHit(makeHit(D, dupscan::WinName(e.hostName()), e.size, findData))) break;
    }
    if (aborted_) walk.stop();
}

bool DateScanner::addHit(Hit hit) {
    if (!updating_) {
        target_.grid.BeginUpdate();
        updating_ = true;
    }
    dupscan::addToGrid(target_, std::move(hit.row));
    const std::size_t limit = g_capacityLimit;
    bool added = false;
    if (limit == 0 || target_.lbFiles.size() < limit) {
        try {
            target_.lbFiles.push_back(std::move(hit.line));
            added = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (added) return true;
    // The hit stays in the grid; the scan ends here.
    aborted_ = true;
    finish();
    if (hooks_.listFull) hooks_.listFull();
    return false;
}

const std::string& DateScanner::dateText(std::int32_t dosDateTime) {
    const auto day = static_cast<std::uint16_t>((static_cast<std::uint32_t>(dosDateTime) >> 16) & 0xFFFF);
    if (dates_.empty()) dates_.resize(0x10000);
    std::unique_ptr<std::string>& text = dates_[day];
    if (!text) text = std::make_unique<std::string>(dosDateTime == 0 ? std::string() : DosDateToText(dosDateTime));
    return *text;
}

const DateScanner::FolderTexts& DateScanner::folderTexts(const std::string& D) {
    if (!folder_ || folder_->folder != D) {
        auto f = std::make_unique<FolderTexts>();
        f->folder = D;
        f->exact = plat::SharedText(D);
        std::string text;
        dupscan::AppendShown(text, D, false);
        f->shown = plat::SharedText(text);
        text.clear();
        dupscan::AppendShown(text, D, true);
        f->shownLower = plat::SharedText(text);
        folder_ = std::move(f);
    }
    return *folder_;
}

Hit DateScanner::makeHit(const std::string& D, const std::string& name, std::int64_t size,
                         const TWin32FindData& findData) {
    // A date of 0 shares the table's entry of day 0 with no real day: DOS
    // dates start at 1 January 1980, whose date half is not 0.
    const std::string& accessed = dateText(times_.dosDateTime(findData.ftLastAccessTime));
    const std::string& created = dateText(times_.dosDateTime(findData.ftCreationTime));
    const std::string& modified = dateText(times_.dosDateTime(findData.ftLastWriteTime));
    const std::string& type = types_.of(name);
    const FolderTexts& folder = folderTexts(D);

    Hit hit;
    std::string& b = buffer_;
    b.clear();
    dupscan::AppendShown(b, name, false);
    b += '\t';
    b += accessed;
    b += '\t';
    b += created;
    b += '\t';
    b += modified;
    b += '\t';
    // The folder is the shared piece of the row's text and of its line:
    // a deep tree's hits would otherwise hold their whole path twice each.
    std::size_t at = b.size();
    b += '\t';
    b += type;
    hit.row.text = plat::RowText(b, folder.shown, static_cast<std::uint32_t>(at), true);
    hit.row.object.folder = folder.exact;
    hit.row.object.name = plat::SharedText::pooled(name);
    hit.row.object.size = size;

    b.clear();
    dupscan::AppendShown(b, name, true);
    const std::size_t chars = dupscan::CharCount(name);
    if (chars < kNameWidth) b.append(kNameWidth - chars, ' ');
    b += '\t';
    b += created;
    b += '\t';
    b += accessed;
    b += '\t';
    b += modified;
    b += '\t';
    at = b.size();
    b += '\t';
    b += type;
    hit.line = plat::RowText(b, folder.shownLower, static_cast<std::uint32_t>(at), true);
    return hit;
}

}  // namespace datescan
