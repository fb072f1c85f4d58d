#ifndef QUARNEL_ZONETIME_H
#define QUARNEL_ZONETIME_H

#include <ctime>

// Wall-clock times of the process's time zone read as instants, on the
// nights the clocks change as well.

// The instant at which the local clock shows `wall` (its date and time
// fields; the rest is not read), or -1 when time_t cannot hold it. A time
// the clock shows twice is its first occurrence, unless that lies before
// `previousEnd` (the end of the programme read just before; -1 for none):
// then its second, so that listings in time order never overlap. A time the clock skips is read
// with the offset in force before the gap. The rule goes by the order of the instants alone, not by
// which side the zone calls daylight time (Europe/Dublin's winter is).
time_t localToUtc(const struct tm& wall, time_t previousEnd);

#endif
