/*
 * Checks the conversions between seconds and UTC calendar fields against gmtime_r and timegm. One
 * test walks through time and converts each sample there and back; the other feeds in fields
 * outside their ranges and expects the same carrying as timegm. The bool from secondsFromCivil
 * tells whether the result fits time_t.
 */
#include "base/civiltime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The C library is the reference: the same answers without its locks.
TEST(CivilTime, AgreesWithGmtimeAndTimegm) {
    // The extra 3607 seconds move the time of day at each step; whole weeks alone would test one
    // time of day only. Negative values cover dates before 1970.
    for (long long t = -2208988800LL; t < 4102444800LL; t += 86400 * 7 + 3607) {
        if (static_cast<long long>(static_cast<time_t>(t)) != t) continue;  // 32-bit time_t
        const time_t tt = static_cast<time_t>(t);
        struct tm ref;
        ASSERT_NE(gmtime_r(&tt, &ref), nullptr);
        const tCivil c = civilFromSeconds(t);
        // struct tm counts years from 1900 and months from 0, tCivil holds the full year and
        // months from 1.
        ASSERT_EQ(c.year, ref.tm_year + 1900LL) << t;
        ASSERT_EQ(c.month, ref.tm_mon + 1) << t;
        ASSERT_EQ(c.day, ref.tm_mday) << t;
        ASSERT_EQ(c.hour * 3600 + c.minute * 60 + c.second,
                  ref.tm_hour * 3600 + ref.tm_min * 60 + ref.tm_sec)
            << t;
        time_t back = 0;
        ASSERT_TRUE(secondsFromCivil(ref, back));
        ASSERT_EQ(back, tt);
    }
}

TEST(CivilTime, CarriesFieldsOutOfRangeAsTimegmDoes) {
    // Months count from 0 here. Month -1 of 2027 is December 2026, whose day 0 is 30 November;
    // month 14 is March 2028, and minute -1 leads back to 29 February 23:59.
    const int cases[][6] = {
        {2007, 1, 31, 0, 0, 0},     // 31 February: 3 March
        {2006, 11, 31, 23, 0, 90},  // into the next year
        {2024, 1, 29, 24, 0, 0},    // leap day, hour 24
        {2027, -1, 0, 0, 0, 0},     // month -1, day 0
        {2027, 14, 1, 0, -1, 0},    // month 14, minute -1
        {7, 0, 15, 12, 45, 0},      // the year 7
    };
    for (const auto& c : cases) {
        struct tm fields;
        memset(&fields, 0, sizeof fields);
        fields.tm_year = c[0] - 1900;
        fields.tm_mon = c[1];
        fields.tm_mday = c[2];
        fields.tm_hour = c[3];
        fields.tm_min = c[4];
        fields.tm_sec = c[5];
        // timegm normalises its argument in place, so it works on a copy and secondsFromCivil
        // still gets the raw fields.
        struct tm copy = fields;
        const time_t expected = timegm(&copy);
        time_t seconds = 0;
        const bool fits = secondsFromCivil(fields, seconds);
        if (expected == -1) {
            EXPECT_FALSE(fits) << c[0];  // beyond a 32-bit time_t
        } else {
            EXPECT_TRUE(fits);
            EXPECT_EQ(seconds, expected) << c[0] << "-" << c[1] << "-" << c[2];
        }
    }
}

}  // namespace
