#ifndef QUARNEL_ZONETIME_H
#define QUARNEL_ZONETIME_H

#include <ctime>
#include <string>
#include <utility>
#include <vector>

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

// Whether `name` is a zone of the system's zone data ("Europe/London").
bool isKnownTimeZone(const std::string& name);

// The wall clock of a named zone over a stretch of time, read from the
// system's zone data once: a guide's wall-clock times of that zone read as
// instants by the rules of localToUtc, whatever zone the process has.
class cZoneClock {
  public:
    // The zone `name` from `from` to `to`; outside them its offsets at
    // either end. False when the zone is unknown. Sets TZ for a moment:
    // made before any thread of the process reads the time.
    bool load(const std::string& name, time_t from, time_t to);
    time_t toUtc(const struct tm& wall, time_t previousEnd) const;
    // The zone's offset from UTC, in seconds, at instant `t`.
    long offsetAt(time_t t) const;

  private:
    // From each instant on, the offset: in time order, the first from the start.
    std::vector<std::pair<time_t, long>> _offsets;
};

#endif
