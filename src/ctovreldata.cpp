#include "ctovreldata.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "eventencoding.h"
#include "genre.h"

namespace {

const int kFieldCount = 23;
// What atoi reads (white space, sign, digits), kept in range instead of
// overflowing: values beyond an int are clamped to its limits.
long long leadingNumber(const std::string& text) { return strtoll(text.c_str(), nullptr, 10); }

int clampedInt(const std::string& text) {
    const long long value = leadingNumber(text);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool isTrue(const std::string& field) { return field == "true"; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number atoi reads from at most `count` characters at `pos` (fewer
// where the text ends; 0 where it has ended already).
int numberAt(const std::string& text, size_t pos, size_t count) {
    char digits[8] = {0};
    if (pos < text.size()) text.copy(digits, std::min(count, sizeof digits - 1), pos);
    return static_cast<int>(strtol(digits, nullptr, 10));
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    fields.reserve(kFieldCount);
    size_t previous = 0;
    size_t index;
    while ((index = line.find('~', previous)) != std::string::npos) {
        fields.push_back(line.substr(previous, index - previous));
        previous = index + 1;
    }
    fields.push_back(line.substr(previous));
    return fields;
}

void readWallClock(const std::string& date, const std::string& time, struct tm& wall) {
    memset(&wall, 0, sizeof wall);
    wall.tm_mday = numberAt(date, 0, 2);
    wall.tm_mon = numberAt(date, 3, 2) - 1;
    wall.tm_year = numberAt(date, 6, 4) - 1900;
    wall.tm_hour = numberAt(time, 0, 2);
    wall.tm_min = numberAt(time, 3, 2);
    wall.tm_sec = 0;
}

// The local zone's offset from UTC at instant `t`, and whether it is
// daylight time.
struct tZoneOffset {
    long seconds;
    bool daylight;
};

tZoneOffset offsetAt(time_t t) {
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return {0, false};
    return {local.tm_gmtoff, local.tm_isdst > 0};
}

// The instant at which the local clock shows `wall`. Where the clock shows it
// twice, daylight time is meant unless that instant lies before
// `previousStart` (-1: no line before); where the clock skips it, standard
// time is meant.
time_t localToUtc(const struct tm& wall, time_t previousStart) {
    struct tm fields = wall;
    // The wall-clock fields counted as if they were UTC; subtracting the
    // zone's offset at the instant meant gives that instant.
    const time_t asUtc = timegm(&fields);
    if (asUtc == -1) return -1;
    // Any transition that matters lies within a day of the wall-clock time,
    // so the offsets a day before and after are the only candidates.
    const tZoneOffset before = offsetAt(asUtc - 86400), after = offsetAt(asUtc + 86400);
    const time_t first = asUtc - before.seconds, second = asUtc - after.seconds;
    const bool firstShown = offsetAt(first).seconds == before.seconds;
    const bool secondShown = offsetAt(second).seconds == after.seconds;
    if (firstShown && (!secondShown || first == second)) return first;
    if (secondShown && !firstShown) return second;
    if (!firstShown) {
        // Skipped by clocks going forward.
        return before.daylight && !after.daylight ? second : first;
    }
    // Repeated by clocks going back.
    const bool firstIsSummer = before.daylight != after.daylight ? before.daylight : first < second;
    const time_t summer = firstIsSummer ? first : second;
    const time_t winter = firstIsSummer ? second : first;
    return previousStart != -1 && summer < previousStart ? winter : summer;
}

}  // namespace

time_t parseDateTime(std::string date, std::string time) {
    struct tm wall;
    readWallClock(date, time, wall);
    return localToUtc(wall, -1);
}

cTovrelData::cTovrelData(std::string key) : iEpgData(std::move(key)) {}

cTovrelData::~cTovrelData() = default;

bool cTovrelData::setEventData(std::string data, int timeOffset, time_t previousStart) {
    std::vector<std::string> strings = splitFields(data);
    if (strings.size() != kFieldCount) {
        refusal = std::to_string(strings.size()) + " fields instead of 23";
        return false;
    }
    // The date must reach its year (position 6), the time its minutes (3).
    if (strings[19].size() < 6 || strings[20].size() < 3) {
        refusal = "unreadable date or time";
        return false;
    }
    const long long minutes = leadingNumber(strings[22]);
    if (minutes < 0 || minutes > INT_MAX / 60) {
        refusal = "duration out of range";
        return false;
    }

    name = std::move(strings[0]);
    subtitle = std::move(strings[1]);
    episode = std::move(strings[2]);
    year = clampedInt(strings[3]);
    director = std::move(strings[4]);
    cast = std::move(strings[5]);
    premiere = isTrue(strings[6]);
    film = isTrue(strings[7]);
    repeat = isTrue(strings[8]);
    subtitled = isTrue(strings[9]);
    widescreen = isTrue(strings[10]);
    new_series = isTrue(strings[11]);
    deaf_signed = isTrue(strings[12]);
    black_white = isTrue(strings[13]);
    starRating = clampedInt(strings[14]);
    certificate = clampedInt(strings[15]);
    genre = std::move(strings[16]);
    description = std::move(strings[17]);
    choice = isTrue(strings[18]);
    startdate = std::move(strings[19]);
    starttime = std::move(strings[20]);
    stoptime = std::move(strings[21]);
    duration = static_cast<int>(minutes);

    const long long start = static_cast<long long>(startOfListing(previousStart)) + timeOffset;
    const long long stop = start + duration * 60LL;
    // Times are stored in 32-bit columns.
    if (stop > INT32_MAX) {
        refusal = "duration out of range";
        return false;
    }
    _startTime = static_cast<time_t>(start);
    _duration = duration * 60;
    _stopTime = static_cast<time_t>(stop);
    return true;
}

time_t cTovrelData::startOfListing(time_t previousStart) {
    struct tm wall;
    readWallClock(startdate, starttime, wall);
    // On clock-change nights the feed marks titles with the offset meant.
    static const struct {
        const char* prefix;
        int offset;
    } kMarkers[] = {{"(GMT) ", 0}, {"(BST) ", 3600}};
    for (const auto& marker : kMarkers) {
        if (name.compare(0, strlen(marker.prefix), marker.prefix) == 0) {
            name.erase(0, strlen(marker.prefix));
            return timegm(&wall) - marker.offset;
        }
    }
    return localToUtc(wall, previousStart);
}

U8 cTovrelData::getGenre(const std::string& genre) const {
    U8 content = 0x00;
    return lookupGenre(genre, content) ? content : 0x00;
}

bool readsAsEpisodeNumber(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits])) ++digits;
    if (digits > 0) {
        return digits == text.size() || text[digits] == '/' || text[digits] == '&' ||
               text[digits] == ',';
    }
    static const char kSeries[] = "series ";
    const size_t length = sizeof kSeries - 1;
    if (text.size() <= length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (tolower(static_cast<unsigned char>(text[i])) != kSeries[i]) return false;
    }
    return isDigit(text[length]);
}

std::string cTovrelData::shortText() const {
    // The feed puts the episode number in the subtitle field and the episode
    // title after it; the title says more.
    if (!subtitle.empty() && !episode.empty() && readsAsEpisodeNumber(subtitle) &&
        !readsAsEpisodeNumber(episode)) {
        return episode;
    }
    if (!subtitle.empty() || episode.empty()) return subtitle;
    const size_t slash = episode.find('/');
    if (slash == std::string::npos) return episode;
    const int num = clampedInt(episode.substr(0, slash));
    const int max = clampedInt(episode.substr(slash + 1));
    if (num <= 0 || max <= 0) return episode;
    return "Episode " + std::to_string(num) + " of " + std::to_string(max);
}

void cTovrelData::getEventStruct(U8*& data, int& length) const {
    const std::string text = shortText();
    const tEventTexts texts = {
        name, text, description, "eng", certificate, "GBR", genre.empty() ? -1 : getGenre(genre)};
    encodeEvent(texts, _eventId, _startTime, _duration, data, length);
}
