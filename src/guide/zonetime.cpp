#include "guide/zonetime.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "base/civiltime.h"

namespace {

// The process's zone's offset from UTC, in seconds, at instant `t`.
long processOffsetAt(time_t t) {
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

// The start of the day of `asUtc`.
time_t dayOf(time_t asUtc) { return asUtc - ((asUtc % 86400) + 86400) % 86400; }

const tDayOffsets& offsetsAround(time_t asUtc) {
    static tDayOffsets cached;
    const time_t day = dayOf(asUtc);
    if (!cached.isFor(day)) {
        cached.day = day;
        cached.before = processOffsetAt(day - 86400);  // localtime_r runs tzset
        cached.after = processOffsetAt(day + 2 * 86400);
        cached.names[0] = tzname[0];
        cached.names[1] = tzname[1];
        cached.seconds = timezone;
    }
    return cached;
}

// The instant the clock shows `asUtc` (its wall-clock fields counted as if
// they were UTC) in a zone whose offsets are `before` a day before its day
// and `after` a day after, and at any instant `offsetAt`.
template <typename tOffsetAt>
time_t wallToUtc(time_t asUtc, long before, long after, time_t previousEnd, tOffsetAt offsetAt) {
    // Any transition that matters lies within 14 hours of the wall-clock
    // time, so the offsets a day before its day and a day after are the
    // only candidates; the same offset on both sides means no transition (a
    // zone does not change twice in three days).
    if (before == after) return asUtc - before;
    const time_t byBefore = asUtc - before, byAfter = asUtc - after;
    const bool beforeShows = offsetAt(byBefore) == before;
    const bool afterShows = offsetAt(byAfter) == after;
    if (beforeShows && !afterShows) return byBefore;
    if (afterShows && !beforeShows) return byAfter;
    // Skipped when the clocks went forward.
    if (!beforeShows) return byBefore;
    // Shown twice when they went back.
    const time_t first = byBefore < byAfter ? byBefore : byAfter;
    const time_t second = byBefore < byAfter ? byAfter : byBefore;
    return previousEnd != -1 && first < previousEnd ? second : first;
}

}  // namespace

time_t localToUtc(const struct tm& wall, time_t previousEnd) {
    time_t asUtc;
    if (!secondsFromCivil(wall, asUtc)) return -1;
    const tDayOffsets& around = offsetsAround(asUtc);
    return wallToUtc(asUtc, around.before, around.after, previousEnd, processOffsetAt);
}

bool isKnownTimeZone(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '+';
        if (!allowed) return false;
    }
    const char* folder = getenv("TZDIR");
    const std::string path =
        std::string(folder != nullptr && folder[0] != '\0' ? folder : "/usr/share/zoneinfo") + "/" +
        name;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool cZoneClock::load(const std::string& name, time_t from, time_t to) {
    if (!isKnownTimeZone(name)) return false;
    const char* was = getenv("TZ");
    const std::string before = was != nullptr ? was : "";
    setenv("TZ", name.c_str(), 1);
    tzset();
    _offsets.clear();
    _offsets.emplace_back(from, processOffsetAt(from));
    // Offsets change at most every few months: an hour's step finds each
    // change, and halving finds its second.
    for (time_t t = from + 3600; t <= to + 3600; t += 3600) {
        const long now = processOffsetAt(t);
        if (now == _offsets.back().second) continue;
        time_t low = t - 3600, high = t;
        while (high - low > 1) {
            const time_t middle = low + (high - low) / 2;
            (processOffsetAt(middle) == now ? high : low) = middle;
        }
        _offsets.emplace_back(high, now);
    }
    if (was != nullptr) {
        setenv("TZ", before.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    return true;
}

long cZoneClock::offsetAt(time_t t) const {
    if (_offsets.empty()) return 0;
    // The last change at or before `t`.
    const auto after =
        std::upper_bound(_offsets.begin(), _offsets.end(), t,
                         [](time_t at, const std::pair<time_t, long>& o) { return at < o.first; });
    return after == _offsets.begin() ? _offsets.front().second : std::prev(after)->second;
}

time_t cZoneClock::toUtc(const struct tm& wall, time_t previousEnd) const {
    time_t asUtc;
    if (!secondsFromCivil(wall, asUtc)) return -1;
    const time_t day = dayOf(asUtc);
    return wallToUtc(asUtc, offsetAt(day - 86400), offsetAt(day + 2 * 86400), previousEnd,
                     [this](time_t t) { return offsetAt(t); });
}
