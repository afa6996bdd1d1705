#include <gtest/gtest.h>

#include <ctime>

#include "common/fixture.h"
#include "platform/findfile.h"
#include "platform/localtimes.h"

// The cached conversion gives what the platform's gives for every stamp:
// random ones over the DOS years, the ends of those years, the instants
// around changes of daylight-saving time (Lord Howe's is half an hour,
// St John's offset is not a whole hour, Kiritimati skipped a day), and 0.
TEST(LocalTimes, PackedDateTimesAsThePlatformGivesThem) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        ScopedEnv tz("TZ", zone);
        tzset();
        plat::LocalTimes times;
        std::vector<std::int64_t> secs = {315532800 - 86400 * 2, 315532800 - 1, 315532800, 4354819199LL,
                                          4354819199LL + 86400, 1711846800, 1711846799, 1729990800, 1729990799,
                                          1617462000, 1617461999, 1617463800, 1633190400, 1633192200};
        std::uint64_t x = 88172645463325252ULL;
        for (int i = 0; i < 20000; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            secs.push_back(315000000 + static_cast<std::int64_t>(x % 4100000000ULL));
        }
        for (std::int64_t s : secs)
            for (std::int64_t ns : {0, 999999900}) {
                const std::int64_t ft = plat::unixToFileTime(s, ns);
                ASSERT_EQ(times.dosDateTime(ft), plat::fileTimeToDosDateTime(ft)) << s;
            }
        EXPECT_EQ(times.dosDateTime(0), 0);
    }
    tzset();
}
