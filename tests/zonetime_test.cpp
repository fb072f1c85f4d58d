#include "guide/zonetime.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testutil.h"

namespace {

time_t at(const char* tz, int year, int month, int day, int hour, int minute,
          time_t previousEnd = -1) {
    ScopedTimeZone zone(tz);
    struct tm wall;
    memset(&wall, 0, sizeof wall);
    wall.tm_year = year - 1900;
    wall.tm_mon = month - 1;
    wall.tm_mday = day;
    wall.tm_hour = hour;
    wall.tm_min = minute;
    return localToUtc(wall, previousEnd);
}

// Both nights of 2027 in a zone whose summer is daylight time (London), one
// whose winter is (Dublin: negative daylight saving) and one south of the
// equator (Sydney). A time shown twice is its first occurrence unless the
// line before already lies after it; a time skipped takes the offset before
// the gap.
TEST(LocalToUtc, ClockChangeNightsGoByOrder) {
    const time_t autumnFirst = 1824942600;   // 2027-10-31 00:30 UTC: 01:30 BST / IST
    const time_t autumnSecond = 1824946200;  // 01:30 UTC: 01:30 GMT
    const time_t springGap = 1806197400;     // 2027-03-28 01:30 UTC: 01:30 GMT, shown 02:30
    const time_t sydneyFirst = 1806766200;   // 2027-04-03 15:30 UTC: 02:30 AEDT
    const time_t sydneySecond = 1806769800;  // 16:30 UTC: 02:30 AEST
    const time_t sydneyGap = 1822494600;     // 2027-10-02 16:30 UTC: 02:30 AEST, shown 03:30
    const struct {
        const char* tz;
        int month, day, hour, minute;
        time_t previous, expected;
    } cases[] = {
        {"Europe/London", 10, 31, 1, 30, -1, autumnFirst},
        {"Europe/London", 10, 31, 1, 30, autumnFirst + 900, autumnSecond},
        {"Europe/London", 10, 31, 1, 30, autumnFirst, autumnFirst},
        {"Europe/London", 3, 28, 1, 30, -1, springGap},
        {"Europe/Dublin", 10, 31, 1, 30, -1, autumnFirst},
        {"Europe/Dublin", 10, 31, 1, 30, autumnFirst + 900, autumnSecond},
        {"Europe/Dublin", 3, 28, 1, 30, -1, springGap},
        {"Europe/Dublin", 7, 1, 12, 0, -1, 1814439600},  // IST, an ordinary day
        {"Australia/Sydney", 4, 4, 2, 30, -1, sydneyFirst},
        {"Australia/Sydney", 4, 4, 2, 30, sydneyFirst + 1, sydneySecond},
        {"Australia/Sydney", 10, 3, 2, 30, -1, sydneyGap},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at(c.tz, 2027, c.month, c.day, c.hour, c.minute, c.previous), c.expected)
            << c.tz << " " << c.day << "/" << c.month << " " << c.hour << ":" << c.minute;
    }
}

// The autumn night in feed order, in each zone: half-hourly programmes
// across the repeated hour come out half an hour apart, none twice.
TEST(LocalToUtc, ARepeatedHourInFeedOrderNeverGoesBack) {
    for (const char* tz : {"Europe/London", "Europe/Dublin", "Australia/Sydney"}) {
        const bool south = strcmp(tz, "Australia/Sydney") == 0;
        const int month = south ? 4 : 10, day = south ? 4 : 31, hour = south ? 2 : 1;
        const int wall[][2] = {{hour - 1, 30}, {hour, 0},  {hour, 30},
                               {hour, 0},      {hour, 30}, {hour + 1, 0}};
        time_t previous = -1, first = -1;
        for (size_t i = 0; i < 6; ++i) {
            const time_t t = at(tz, 2027, month, day, wall[i][0], wall[i][1], previous);
            if (i == 0) first = t;
            EXPECT_EQ(t - first, static_cast<time_t>(1800 * i)) << tz << " line " << i;
            previous = t + 1800;
        }
    }
}

}  // namespace
