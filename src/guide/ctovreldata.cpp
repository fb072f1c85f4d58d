#include "guide/ctovreldata.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/asciitext.h"
#include "base/civiltime.h"
#include "dvb/eventencoding.h"
#include "dvb/genre.h"
#include "guide/zonetime.h"

namespace {

const int kFieldCount = 23;
const long long kMaxDurationMinutes = 99 * 60 + 59;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What atoi reads from [p, end): white space, a sign, digits. Stops growing
// far beyond the int range instead of overflowing, so clamping stays exact.
long long leadingNumber(const char* p, const char* end) {
    while (p < end && isSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long long value = 0;
    for (; p < end && isDigit(*p); ++p) {
        // Past 10^17 more digits only make it larger still: stop there.
        if (value < 100000000000000000LL) value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

int clamped(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Where the fields of a listing line begin and end.
struct tFields {
    size_t count = 0;
    const char* begin[kFieldCount];
    const char* end[kFieldCount];

    // Splits `line` at every '~'; false when it has other than 23 fields,
    // and `count` then holds how many it has.
    bool split(const char* line, size_t length) {
        const char* p = line;
        const char* const last = p + length;
        count = 0;
        while (true) {
            const char* tilde =
                static_cast<const char*>(memchr(p, '~', static_cast<size_t>(last - p)));
            const char* fieldEnd = tilde ? tilde : last;
            if (count < kFieldCount) {
                begin[count] = p;
                end[count] = fieldEnd;
            }
            ++count;
            if (!tilde) break;
            p = tilde + 1;
        }
        return count == kFieldCount;
    }

    size_t size(int i) const { return static_cast<size_t>(end[i] - begin[i]); }
    std::string text(int i) const { return std::string(begin[i], size(i)); }
    long long number(int i) const { return leadingNumber(begin[i], end[i]); }
    bool isTrue(int i) const { return size(i) == 4 && memcmp(begin[i], "true", 4) == 0; }
};

// Whether `text` is `pattern`'s shape: '9' a digit, any other character itself.
bool hasShape(const char* text, size_t length, const char* pattern) {
    if (length != strlen(pattern)) return false;
    for (size_t i = 0; i < length; ++i) {
        if (pattern[i] == '9' ? !isDigit(text[i]) : text[i] != pattern[i]) return false;
    }
    return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int twoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Reads a date, DD/MM/YYYY of a real calendar day, and a time, HH:MM of a
// day, into `wall`; false for anything else.
bool readDateAndTime(const char* date, size_t dateLength, const char* time, size_t timeLength,
                     struct tm& wall) {
    if (!hasShape(date, dateLength, "99/99/9999") || !hasShape(time, timeLength, "99:99"))
        return false;
    const int day = twoDigits(date), month = twoDigits(date + 3);
    const int year = twoDigits(date + 6) * 100 + twoDigits(date + 8);
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    if (day > kDays[month - 1] + (month == 2 && isLeapYear(year))) return false;
    const int hour = twoDigits(time), minute = twoDigits(time + 3);
    if (hour > 23 || minute > 59) return false;
    memset(&wall, 0, sizeof wall);
    wall.tm_mday = day;
    wall.tm_mon = month - 1;
    wall.tm_year = year - 1900;
    wall.tm_hour = hour;
    wall.tm_min = minute;
    return true;
}

}  // namespace

time_t parseDateTime(std::string date, std::string time) {
    struct tm wall;
    if (!readDateAndTime(date.data(), date.size(), time.data(), time.size(), wall)) return -1;
    return localToUtc(wall, -1);
}

cTovrelData::cTovrelData(std::string key) : iEpgData(std::move(key)) {}

cTovrelData::~cTovrelData() = default;

bool cTovrelData::setEventData(std::string data, int timeOffset, time_t previousEnd) {
    return setEventData(data.data(), data.size(), timeOffset, previousEnd);
}

bool cTovrelData::setEventData(const char* line, size_t length, int timeOffset,
                               time_t previousEnd) {
    tFields f;
    if (!f.split(line, length)) {
        refusal = FIELD_COUNT;
        return false;
    }
    // A programme is stored at no time that its line does not say.
    struct tm wall;
    if (!readDateAndTime(f.begin[19], f.size(19), f.begin[20], f.size(20), wall)) {
        refusal = UNREADABLE_TIME;
        return false;
    }
    // A DVB duration holds at most 99:59:59.
    const long long minutes = f.number(22);
    if (minutes < 0 || minutes > kMaxDurationMinutes) {
        refusal = DURATION;
        setRefusedSlot(f.text(0), wall, minutes, previousEnd);
        return false;
    }

    name = f.text(0);
    subtitle = f.text(1);
    episode = f.text(2);
    year = clamped(f.number(3));
    director = f.text(4);
    cast = f.text(5);
    premiere = f.isTrue(6);
    film = f.isTrue(7);
    repeat = f.isTrue(8);
    subtitled = f.isTrue(9);
    widescreen = f.isTrue(10);
    new_series = f.isTrue(11);
    deaf_signed = f.isTrue(12);
    black_white = f.isTrue(13);
    starRating = clamped(f.number(14));
    certificate = clamped(f.number(15));
    genre = f.text(16);
    description = f.text(17);
    choice = f.isTrue(18);
    startdate = f.text(19);
    starttime = f.text(20);
    stoptime = f.text(21);
    duration = static_cast<int>(minutes);

    const long long start = static_cast<long long>(startOfListing(wall, previousEnd)) + timeOffset;
    const long long stop = start + duration * 60LL;
    // Times are stored in 32-bit columns.
    if (stop > INT32_MAX) {
        refusal = DURATION;
        return false;
    }
    _startTime = static_cast<time_t>(start);
    _duration = duration * 60;
    _stopTime = static_cast<time_t>(stop);
    return true;
}

void cTovrelData::setRefusedSlot(std::string title, const struct tm& wall, long long minutes,
                                 time_t previousEnd) {
    name = std::move(title);
    const long long start = startOfListing(wall, previousEnd);
    if (start == -1) return;
    _startTime = static_cast<time_t>(start);
    // Cut where the 32-bit columns end, before the product can overflow; a
    // duration below zero names the start alone.
    const long long room = (INT32_MAX - std::min<long long>(start, INT32_MAX)) / 60;
    _stopTime = static_cast<time_t>(minutes <= 0     ? start
                                    : minutes > room ? INT32_MAX
                                                     : start + minutes * 60);
}

time_t cTovrelData::startOfListing(const struct tm& wall, time_t previousEnd) {
    // On clock-change nights the feed marks titles with the offset meant.
    static const struct {
        const char* prefix;
        int offset;
    } kMarkers[] = {{"(GMT) ", 0}, {"(BST) ", 3600}};
    for (const auto& marker : kMarkers) {
        if (name.compare(0, strlen(marker.prefix), marker.prefix) == 0) {
            name.erase(0, strlen(marker.prefix));
            time_t utc;
            return secondsFromCivil(wall, utc) ? utc - marker.offset : -1;
        }
    }
    return localToUtc(wall, previousEnd);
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
    static const std::string kSeries = "series ";
    return text.size() > kSeries.size() &&
           equalsLowerIgnoringCase(text.data(), kSeries.size(), kSeries) &&
           isDigit(text[kSeries.size()]);
}

const std::string& cTovrelData::shortText(std::string& scratch) const {
    // The feed puts the episode number in the subtitle field and the episode
    // title after it; the title says more.
    if (!subtitle.empty() && !episode.empty() && readsAsEpisodeNumber(subtitle) &&
        !readsAsEpisodeNumber(episode)) {
        return episode;
    }
    if (!subtitle.empty() || episode.empty()) return subtitle;
    const size_t slash = episode.find('/');
    if (slash == std::string::npos) return episode;
    const int num = clamped(leadingNumber(episode.data(), episode.data() + slash));
    const int max =
        clamped(leadingNumber(episode.data() + slash + 1, episode.data() + episode.size()));
    if (num <= 0 || max <= 0) return episode;
    scratch = "Episode " + std::to_string(num) + " of " + std::to_string(max);
    return scratch;
}

void cTovrelData::getEventStruct(U8*& data, int& length) const {
    std::string scratch;
    const std::string& text = shortText(scratch);
    tEventTexts texts = {
        name, text, description, "eng", certificate, "GBR", genre.empty() ? -1 : getGenre(genre)};
    texts.encoding = _encoding;
    encodeEvent(texts, _eventId, _startTime, _duration, data, length);
}
