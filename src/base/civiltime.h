#ifndef QUARNEL_CIVILTIME_H
#define QUARNEL_CIVILTIME_H

#include <ctime>

// Calendar arithmetic in the proleptic Gregorian calendar, UTC, without the C
// library's time zone machinery (and its locks) that timegm and gmtime_r go
// through for every call.

// What timegm gives for `utc`, out-of-range fields carried into the next
// larger ones; false when the result does not fit time_t.
bool secondsFromCivil(const struct tm& utc, time_t& seconds);

// Year, month (1-12), day, hour, minute and second of `t`, as gmtime_r gives them.
struct tCivil {
    long long year;
    int month, day, hour, minute, second;
};
tCivil civilFromSeconds(long long t);

#endif
