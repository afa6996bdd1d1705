/*
 * Turns FILETIMEs into local seconds and packed DOS date-times while asking the C library for as
 * few UTC offsets as it can. localSeconds() looks in days_ first and in quarters_ only for a day
 * whose offset changes, and fills both tables as stamps come in. dosDateTime() packs its result
 * through dosDateTimeOfLocal(), or hands the stamp to fileTimeToDosDateTime() when localSeconds()
 * declines it.
 */
#include "platform/localtimes.h"

#include <climits>
#include <ctime>

#include "platform/findfile.h"

namespace plat {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kEpochDiffSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kQuarter = 900;
// 1979-12-31 and 2108-01-01 as days since 1970: the DOS years and a day either side.
constexpr std::int64_t kFirstDay = 3651;
constexpr std::int64_t kLastDay = 50403;
// Both markers lie far outside any real UTC offset, so one table entry can hold either an offset
// or a marker.
constexpr std::int32_t kUnknown = INT32_MIN;
constexpr std::int32_t kChanges = INT32_MIN + 1;

// Rounds toward minus infinity where "/" rounds toward zero: floorDiv(-1, 86400) is -1, so a
// second before 1970 falls in the day before it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The offset over [start, start + span), or kChanges when its two ends differ.
std::int32_t offsetOver(std::int64_t start, std::int64_t span) {
    const time_t first = static_cast<time_t>(start);
    const time_t last = static_cast<time_t>(start + span - 1);
    struct tm a, b;
    if (!localtime_r(&first, &a) || !localtime_r(&last, &b)) return kChanges;
    if (a.tm_gmtoff != b.tm_gmtoff) return kChanges;
    return static_cast<std::int32_t>(a.tm_gmtoff);
}

}  // namespace

bool LocalTimes::localSeconds(std::int64_t fileTime, std::int64_t& local) {
    if (fileTime == 0) return false;
    const std::int64_t sec = floorDiv(fileTime, kTicksPerSecond) - kEpochDiffSeconds;
    const std::int64_t day = floorDiv(sec, kDay);
    if (day < kFirstDay || day > kLastDay) return false;
    // The table of 46753 days is allocated by the first stamp within range; an object that meets
    // none stays small.
    if (days_.empty()) days_.assign(static_cast<std::size_t>(kLastDay - kFirstDay + 1), kUnknown);
    std::int32_t& offset = days_[static_cast<std::size_t>(day - kFirstDay)];
    if (offset == kUnknown) offset = offsetOver(day * kDay, kDay);
    std::int32_t o = offset;
    if (o == kChanges) {
        const std::int64_t quarter = floorDiv(sec, kQuarter);
        auto it = quarters_.find(quarter);
        // kChanges is stored as well, so further stamps of such a quarter hour are declined
        // without a new lookup.
        if (it == quarters_.end()) it = quarters_.emplace(quarter, offsetOver(quarter * kQuarter, kQuarter)).first;
        o = it->second;
        if (o == kChanges) return false;
    }
    local = sec + o;
    return true;
}

std::int32_t LocalTimes::dosDateTime(std::int64_t fileTime) {
    std::int64_t local;
    if (!localSeconds(fileTime, local)) return fileTimeToDosDateTime(fileTime);
    return dosDateTimeOfLocal(local);
}

std::int32_t dosDateTimeOfLocal(std::int64_t local) {
    const std::int64_t days = floorDiv(local, kDay);
    const std::int64_t rest = local - days * kDay;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    // Years are counted from 1 March, which puts the leap day last. Day 0 gives z 719468, era 4,
    // doe 135080, yoe 369, doy 306 and mp 10, hence 1 January 1970.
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
    // Seconds are stored halved, so odd ones round down. From 2044 on the year reaches the top bit
    // and the result is negative.
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(month) << 21) |
        (static_cast<std::uint32_t>(day) << 16) | (static_cast<std::uint32_t>(hour) << 11) |
        (static_cast<std::uint32_t>(minute) << 5) | static_cast<std::uint32_t>(second / 2));
}

}  // namespace plat
