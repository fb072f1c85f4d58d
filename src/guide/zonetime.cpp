#include "guide/zonetime.h"

#include "base/civiltime.h"

namespace {

// The local zone's offset from UTC, in seconds, at instant `t`.
long offsetAt(time_t t) {
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

// The zone's offsets a day before one day and a day after it: listings come
// in time order, so consecutive lines mostly share them.
struct tDayOffsets {
    // The zone as tzset left it when they were read: a new TZ and tzset
    // change these.
    const char* names[2] = {nullptr, nullptr};
    long seconds = 0;
    time_t day = -1;
    long before = 0, after = 0;

    bool isFor(time_t otherDay) const {
        return otherDay == day && names[0] == tzname[0] && names[1] == tzname[1] &&
               seconds == timezone;
    }
};

const tDayOffsets& offsetsAround(time_t asUtc) {
    static tDayOffsets cached;
    const time_t day = asUtc - ((asUtc % 86400) + 86400) % 86400;
    if (!cached.isFor(day)) {
        cached.day = day;
        cached.before = offsetAt(day - 86400);  // localtime_r runs tzset
        cached.after = offsetAt(day + 2 * 86400);
        cached.names[0] = tzname[0];
        cached.names[1] = tzname[1];
        cached.seconds = timezone;
    }
    return cached;
}

}  // namespace

time_t localToUtc(const struct tm& wall, time_t previousEnd) {
    // The wall-clock fields counted as if they were UTC; subtracting the
    // zone's offset at the instant meant gives that instant.
    time_t asUtc;
    if (!secondsFromCivil(wall, asUtc)) return -1;
    // Any transition that matters lies within 14 hours of the wall-clock
    // time, so the offsets a day before its day and a day after are the
    // only candidates; the same offset on both sides means no transition (a
    // zone does not change twice in three days).
    const tDayOffsets& around = offsetsAround(asUtc);
    if (around.before == around.after) return asUtc - around.before;
    const time_t byBefore = asUtc - around.before, byAfter = asUtc - around.after;
    const bool beforeShows = offsetAt(byBefore) == around.before;
    const bool afterShows = offsetAt(byAfter) == around.after;
    if (beforeShows && !afterShows) return byBefore;
    if (afterShows && !beforeShows) return byAfter;
    // Skipped when the clocks went forward.
    if (!beforeShows) return byBefore;
    // Shown twice when they went back.
    const time_t first = byBefore < byAfter ? byBefore : byAfter;
    const time_t second = byBefore < byAfter ? byAfter : byBefore;
    return previousEnd != -1 && first < previousEnd ? second : first;
}
