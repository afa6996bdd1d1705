#pragma once
// FILETIMEs (100 ns since 1601, UTC) to local time for a scan's million
// stamps, as plat::fileTimeToDosDateTime gives them, without a time-zone
// lookup for each: the UTC offset is looked up once per UTC day; a day whose
// two ends differ (a change of offset) is looked up per quarter hour (zones
// change their offset only at such instants since 1980), and a quarter hour
// whose two ends differ is converted the slow way. One per thread.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace plat {

class LocalTimes {
public:
    // Seconds of local time since 1970-01-01 of a stamp of the DOS years
    // (1980 to 2107, a day either side); false for other stamps and where the
    // offset changes within the quarter hour.
    bool localSeconds(std::int64_t fileTime, std::int64_t& local);
    // The packed DOS date-time of local time, exactly fileTimeToDosDateTime's.
    std::int32_t dosDateTime(std::int64_t fileTime);

private:
    std::vector<std::int32_t> days_;  // by UTC day from the first one covered
    std::unordered_map<std::int64_t, std::int32_t> quarters_;
};

// Seconds of local time since 1970 to the packed DOS fields; 0 outside the
// years 1980 to 2107.
std::int32_t dosDateTimeOfLocal(std::int64_t local);

}  // namespace plat
