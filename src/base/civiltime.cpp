/*
 * Converts between calendar fields and seconds since 1970 with integer arithmetic alone. Both
 * directions go through a day count in 400-year eras of 146097 days, with years that begin in
 * March so that the leap day comes last.
 */
#include "base/civiltime.h"

#include <limits>

namespace {

// Rounds down where C++ division rounds towards zero: second -1 belongs to day -1, not day 0.
long long floorDiv(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days from 1970-01-01 to the given date (month 1-12; a day beyond the month
// counts on into the next).
long long daysFromCivil(long long year, long long month, long long day) {
    year -= month <= 2;
    const long long era = floorDiv(year, 400);
    const long long yearOfEra = year - era * 400;
    // Month lengths from March on come from the 153/5 slope: March starts at day 0, April at 31,
    // May at 61.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool secondsFromCivil(const struct tm& utc, time_t& seconds) {
    // Months first, so that the day can count on from a real month.
    const long long year = 1900LL + utc.tm_year + floorDiv(utc.tm_mon, 12);
    // A tm_mon of -1 becomes December of the year before.
    const long long month = utc.tm_mon - floorDiv(utc.tm_mon, 12) * 12 + 1;
    const long long days = daysFromCivil(year, month, 1) + utc.tm_mday - 1;
    const long long total = days * 86400 + utc.tm_hour * 3600LL + utc.tm_min * 60LL + utc.tm_sec;
    if (total < std::numeric_limits<time_t>::min() || total > std::numeric_limits<time_t>::max())
        return false;
    seconds = static_cast<time_t>(total);
    return true;
}

tCivil civilFromSeconds(long long t) {
    const long long days = floorDiv(t, 86400);
    const long long secondOfDay = t - days * 86400;
    const long long z = days + 719468;
    const long long era = floorDiv(z, 146097);
    const long long dayOfEra = z - era * 146097;
    // The corrections take out the leap days, so that the era's last day, 146096, still falls in
    // year 399 and not 400.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
    tCivil civil;
    civil.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    civil.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February end the March-based year, so they belong to the next calendar year.
    civil.year = yearOfEra + era * 400 + (civil.month <= 2);
    civil.hour = static_cast<int>(secondOfDay / 3600);
    civil.minute = static_cast<int>(secondOfDay / 60 % 60);
    civil.second = static_cast<int>(secondOfDay % 60);
    return civil;
}
