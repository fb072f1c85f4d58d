/*
 * Turns the raw texts of an XMLTV guide into the values a DVB event needs, and encodes a finished
 * programme as such an event. The free functions keep no state: each takes a text and gives a
 * plain result, with a fallback such as false, -1, an empty string or a default for what it cannot
 * read. All times go through readXmltvTime, and the two forms of parseXmltvTime differ in how they
 * get from its wall clock to UTC. cXmltvData holds the chosen values in public fields; they and
 * setTimes must be filled in before getEventStruct, which gathers them with shortText and passes
 * them to encodeEvent.
 */
#include "guide/cxmltvdata.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/asciitext.h"
#include "base/civiltime.h"
#include "dvb/eventencoding.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(const std::string& text) {
    std::string result = text;
    for (char& c : result) c = asciiUpper(c);
    return result;
}

// Checks nothing: the caller must have made sure that count digits stand at pos, and must keep
// count small enough for an int (four at most here). On "200007281733", pos 4 and count 2 give 7.
int digitsAt(const std::string& text, size_t pos, size_t count) {
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Zone names that guides write after a time (xmltv.dtd's own example is
// "200007281733 BST"), with their offsets east of UTC in minutes. Where a
// name is used for two zones, the one of the guides that use it wins: IST
// is Irish Standard Time, CST the US Central zone.
const struct {
    // Compared with upper-cased text, so a name added here must be in upper case to match.
    const char* name;
    int minutes;
} kZoneNames[] = {
    {"UTC", 0},    {"GMT", 0},    {"UT", 0},     {"Z", 0},       {"WET", 0},     {"BST", 60},
    {"IST", 60},   {"WEST", 60},  {"CET", 60},   {"CEST", 120},  {"EET", 120},   {"EEST", 180},
    {"MSK", 180},  {"EST", -300}, {"EDT", -240}, {"CST", -360},  {"CDT", -300},  {"MST", -420},
    {"MDT", -360}, {"PST", -480}, {"PDT", -420}, {"AKST", -540}, {"AKDT", -480}, {"HST", -600},
    {"AWST", 480}, {"ACST", 570}, {"ACDT", 630}, {"AEST", 600},  {"AEDT", 660},  {"NZST", 720},
    {"NZDT", 780},
};

// Seconds east of UTC of an offset text or zone name; false when it is
// neither.
bool parseOffset(const std::string& text, long& seconds) {
    // An empty text counts as UTC, and a false result leaves seconds as it was. "+0530" and
    // "+05:30" both come down to the digits "0530".
    const std::string zone = upper(text);
    if (zone.empty()) {
        seconds = 0;
        return true;
    }
    if (zone[0] != '+' && zone[0] != '-') {
        for (const auto& named : kZoneNames) {
            if (zone == named.name) {
                seconds = named.minutes * 60L;
                return true;
            }
        }
        return false;
    }
    std::string digits;
    if (zone.size() == 5) digits = zone.substr(1);
    if (zone.size() == 6 && zone[3] == ':') digits = zone.substr(1, 2) + zone.substr(4);
    if (digits.size() != 4 || (zone[0] != '+' && zone[0] != '-')) return false;
    for (const char c : digits) {
        if (!isDigit(c)) return false;
    }
    const int hours = digitsAt(digits, 0, 2), minutes = digitsAt(digits, 2, 2);
    if (hours > 14 || minutes > 59) return false;
    // The sign covers hours and minutes together: "-0330" gives -(10800 + 1800) = -12600.
    seconds = (hours * 3600L + minutes * 60L) * (zone[0] == '-' ? -1 : 1);
    return true;
}

}  // namespace

cXmltvData::cXmltvData(std::string key) : iEpgData(std::move(key)) {}

cXmltvData::~cXmltvData() = default;

// Sets all three fields at once so that they agree; getEventStruct encodes the start and the
// duration, not the stop.
void cXmltvData::setTimes(time_t start, time_t stop) {
    _startTime = start;
    _stopTime = stop;
    _duration = static_cast<int32_t>(stop - start);
}

std::string cXmltvData::shortText() const {
    // The marker needs both numbers. With a season alone the result falls back to the sub-title
    // or, without one, to the readable episode, which may be empty too.
    if (season > 0 && episodeNumber > 0) {
        const std::string marker =
            "S" + std::to_string(season) + " Ep" + std::to_string(episodeNumber);
        return subTitle.empty() ? marker : subTitle + " (" + marker + ")";
    }
    return subTitle.empty() ? episode : subTitle;
}

void cXmltvData::getEventStruct(U8*& data, int& length) const {
    const std::string text = shortText();
    // texts borrows pointers to this object's strings and vectors, so they must stay unchanged
    // until encodeEvent has returned.
    tEventTexts texts = {
        title, text, description, language.c_str(), minimumAge, ratingCountry.c_str(), -1};
    if (!descriptionLanguage.empty()) texts.descriptionLanguage = descriptionLanguage.c_str();
    texts.sentences = &sentences;
    texts.contents = &contents;
    texts.components = &components;
    texts.crids = &crids;
    texts.encoding = encoding;
    encodeEvent(texts, _eventId, _startTime, _duration, data, length);
}

time_t parseXmltvTime(const std::string& text) {
    struct tm wall;
    long offset = 0;
    time_t t;
    if (!readXmltvTime(text, wall, offset) || !secondsFromCivil(wall, t)) return -1;
    // The wall clock was counted as if it were UTC, so the offset east of UTC has to come off:
    // 17:33 with "BST" (3600 seconds) is 16:33 UTC.
    return t - offset;
}

time_t parseXmltvTime(const std::string& text, const cZoneClock& zone, time_t previousEnd) {
    struct tm wall;
    long offset = 0;
    // The offset is read but not used. It still has to be valid: an unknown zone name gives -1
    // here too.
    if (!readXmltvTime(text, wall, offset)) return -1;
    return zone.toUtc(wall, previousEnd);
}

bool readXmltvTime(const std::string& text, struct tm& wall, long& offset) {
    size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits])) ++digits;
    // The year takes four digits and each further field two, so an odd count would cut a field in
    // half, and beyond 14 no field is left. The check also guarantees digitsAt the digits it reads
    // below.
    if (digits < 4 || digits > 14 || digits % 2 != 0) return false;
    size_t rest = digits;
    while (rest < text.size() && text[rest] == ' ') ++rest;
    if (!parseOffset(text.substr(rest), offset)) return false;

    // Parts not given are the first of their kind: the first month, day,
    // hour, minute and second.
    const int fields[6] = {digitsAt(text, 0, 4),
                           digits >= 6 ? digitsAt(text, 4, 2) : 1,
                           digits >= 8 ? digitsAt(text, 6, 2) : 1,
                           digits >= 10 ? digitsAt(text, 8, 2) : 0,
                           digits >= 12 ? digitsAt(text, 10, 2) : 0,
                           digits >= 14 ? digitsAt(text, 12, 2) : 0};
    // Clears the members not set below, such as tm_isdst; the callers pass an uninitialised
    // struct.
    memset(&wall, 0, sizeof wall);
    wall.tm_year = fields[0] - 1900;
    wall.tm_mon = fields[1] - 1;
    wall.tm_mday = fields[2];
    wall.tm_hour = fields[3];
    wall.tm_min = fields[4];
    wall.tm_sec = fields[5];
    time_t t;
    // Past what time_t holds on the target (2038 where it has 32 bits).
    if (!secondsFromCivil(wall, t)) return false;
    // A field out of its range would be carried into the next one: not a time.
    const tCivil back = civilFromSeconds(t);
    // For example "20010230" is carried over to 2 March, no longer equals its own fields and is
    // refused.
    return back.year == fields[0] && back.month == fields[1] && back.day == fields[2] &&
           back.hour == fields[3] && back.minute == fields[4] && back.second == fields[5];
}

// Works on the part between the first two dots, or up to the end when there is only one. "0.7/12."
// has the part "7/12" and gives "Episode 8 of 12": the episode counts from zero, the total is a
// plain count.
std::string xmltvNsEpisode(const std::string& text) {
    const size_t firstDot = text.find('.');
    if (firstDot == std::string::npos) return "";
    const size_t secondDot = text.find('.', firstDot + 1);
    const std::string part =
        text.substr(firstDot + 1,
                    secondDot == std::string::npos ? std::string::npos : secondDot - firstDot - 1);
    // "e" or "e/t", blanks allowed around the numbers.
    long numbers[2] = {-1, -1};
    size_t index = 0;
    for (size_t i = 0; i < part.size() && index < 2; ++i) {
        const char c = part[i];
        if (isDigit(c)) {
            // The first digit turns "not given" (-1) into 0, so that episode 0 can be told from a
            // missing one.
            if (numbers[index] < 0) numbers[index] = 0;
            numbers[index] = numbers[index] * 10 + (c - '0');
            // Tested after each digit, so the value stays below a million and cannot overflow,
            // however many digits the guide sends.
            if (numbers[index] > 99999) return "";
        } else if (c == '/') {
            ++index;
        } else if (c != ' ') {
            return "";
        }
    }
    if (numbers[0] < 0) return "";
    std::string episode = "Episode " + std::to_string(numbers[0] + 1);
    if (numbers[1] > 0) episode += " of " + std::to_string(numbers[1]);
    return episode;
}

namespace {

// Reads a number of at most five digits at `pos`; false when none is there.
bool readNumber(const std::string& text, size_t& pos, int& number) {
    // pos and number change even on failure, so callers pass variables of their own. A sixth digit
    // gives false instead of a split number: "123456" stops after 12345 with a digit still ahead.
    const size_t begin = pos;
    number = 0;
    while (pos < text.size() && isDigit(text[pos]) && pos - begin < 5)
        number = number * 10 + (text[pos++] - '0');
    return pos > begin && (pos == text.size() || !isDigit(text[pos]));
}

void skipSeparators(const std::string& text, size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ',' || text[pos] == '.' ||
                                 text[pos] == '-' || text[pos] == ':'))
        ++pos;
}

// Skips one of `words` (lower case) at `pos`, the longest that matches.
bool skipWord(const std::string& lower, size_t& pos, std::initializer_list<const char*> words) {
    // Taking the longest match keeps "season 1" from being read as "s" followed by "eason 1",
    // whatever the order of the words. pos must not lie beyond the end of the text, where compare
    // throws.
    size_t best = 0;
    for (const char* word : words) {
        const size_t n = strlen(word);
        if (n > best && lower.compare(pos, n, word) == 0) best = n;
    }
    pos += best;
    return best > 0;
}

}  // namespace

// Reads the season, passes over anything up to the first dot, such as a season total, then reads
// the episode: "0/3.7/12." gives season 1, episode 8. Both results are written on success alone.
bool xmltvNsSeasonEpisode(const std::string& text, int& season, int& episode) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    int s = 0, e = 0;
    if (!readNumber(text, pos, s)) return false;
    while (pos < text.size() && text[pos] != '.') ++pos;
    if (pos == text.size()) return false;
    ++pos;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (!readNumber(text, pos, e)) return false;
    season = s + 1;
    episode = e + 1;
    return true;
}

bool onscreenSeasonEpisode(const std::string& text, int& season, int& episode) {
    const std::string lower = asciiLowerText(text);
    size_t pos = 0;
    skipSeparators(lower, pos);
    int s = 0, e = 0;
    // At the end of the text lower[pos] is the terminating null, so an empty text takes the other
    // branch and fails there for lack of a season word.
    if (isDigit(lower[pos])) {
        // "1x08"
        if (!readNumber(lower, pos, s) || pos >= lower.size() || lower[pos] != 'x') return false;
        ++pos;
        if (!readNumber(lower, pos, e)) return false;
    } else {
        if (!skipWord(lower, pos, {"s", "series", "season"})) return false;
        while (pos < lower.size() && lower[pos] == ' ') ++pos;
        if (!readNumber(lower, pos, s)) return false;
        skipSeparators(lower, pos);
        if (!skipWord(lower, pos, {"e", "ep", "episode"})) return false;
        skipSeparators(lower, pos);
        if (!readNumber(lower, pos, e)) return false;
    }
    // Whatever follows, "/12" or "of 12", says no more about the two.
    if (s < 1 || e < 1) return false;
    // These numbers count from 1 already, so nothing is added, unlike in xmltvNsSeasonEpisode. A
    // false result leaves the caller's values untouched.
    season = s;
    episode = e;
    return true;
}

std::vector<tCrid> cridsOfProgrammeId(const std::string& id, const std::string& authority) {
    std::vector<tCrid> crids;
    if (authority.empty() || id.size() < 3) return crids;
    const std::string kind = upper(id.substr(0, 2));
    // Without a dot find gives npos and the series is the whole id. The CRIDs keep the id's own
    // letter case; only the kind is upper-cased.
    const std::string series = id.substr(0, id.find('.'));
    const std::string base = "crid://" + authority + "/";
    if (kind == "EP") {
        crids.push_back({0x01, base + id});
        crids.push_back({0x02, base + series});
    } else if (kind == "SH") {
        crids.push_back({0x02, base + series});
    }
    return crids;
}

std::string hostOfUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    const size_t begin = scheme + 3;
    const size_t end = url.find_first_of(":/?#", begin);
    std::string host =
        url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const size_t at = host.rfind('@');
    if (at != std::string::npos) host = host.substr(at + 1);
    return asciiLowerText(host);
}

bool isWideAspect(const std::string& aspect) {
    const size_t colon = aspect.find(':');
    if (colon == std::string::npos) return false;
    const double width = atof(aspect.substr(0, colon).c_str());
    const double height = atof(aspect.substr(colon + 1).c_str());
    // atof gives 0 for text that is no number, so the positive tests refuse it and also keep a
    // zero height from being a divisor. The 0.01 lets rounded ratios through: "1.77:1" is just
    // under 16:9 (1.778) but above the limit of about 1.768.
    return width > 0 && height > 0 && width / height >= 16.0 / 9.0 - 0.01;
}

bool isHighDefinition(const std::string& quality) {
    const std::string text = upper(quality);
    return text.find("HD") != std::string::npos || text.find("720") != std::string::npos ||
           text.find("1080") != std::string::npos;
}

int minimumAgeOfRating(const std::string& value) {
    static const struct {
        const char* text;
        int age;
    } kRatings[] = {
        // BBFC
        {"U", 0},
        {"PG", 8},
        {"12A", 12},
        {"R18", 18},
        // MPAA
        {"G", 0},
        {"PG-13", 13},
        {"R", 17},
        {"NC-17", 18},
        // US TV
        {"TV-Y", 0},
        {"TV-Y7", 7},
        {"TV-Y7-FV", 7},
        {"TV-G", 0},
        {"TV-PG", 8},
        {"TV-14", 14},
        {"TV-MA", 17},
    };
    std::string rating = upper(value);
    const size_t begin = rating.find_first_not_of(" \t");
    if (begin == std::string::npos) return 0;
    rating = rating.substr(begin, rating.find_last_not_of(" \t") + 1 - begin);
    // The table has to come before the number rule, which would read some names differently:
    // "NC-17" is 18 here but would become 17, and "12A" would give 0 because of its last letter.
    for (const auto& row : kRatings) {
        if (rating == row.text) return row.age;
    }
    // A number, or letters followed by one ("FSK 12", "FSK12", "M15", "18+").
    size_t pos = 0;
    while (pos < rating.size() && ((rating[pos] >= 'A' && rating[pos] <= 'Z') ||
                                   rating[pos] == ' ' || rating[pos] == '-')) {
        ++pos;
    }
    size_t end = pos;
    while (end < rating.size() && isDigit(rating[end]) && end - pos < 2) ++end;
    // At most two digits are taken, and a third ("100") makes the rating not understood. Directly
    // after the number only a plus sign is accepted: "18+" gives 18, "15 years" gives 0.
    if (end == pos || (end < rating.size() && isDigit(rating[end]))) return 0;
    if (end < rating.size() && rating[end] != '+') return 0;
    return digitsAt(rating, pos, end - pos);
}

std::string countryOfRatingSystem(const std::string& system) {
    static const struct {
        const char* system;
        const char* country;
    } kSystems[] = {{"BBFC", "GBR"},  {"FSK", "DEU"}, {"MPAA", "USA"},      {"VCHIP", "USA"},
                    {"US TV", "USA"}, {"CSA", "FRA"}, {"KIJKWIJZER", "NLD"}};
    // Letter case does not matter, but the name must match in full, and blanks around it are not
    // trimmed.
    const std::string name = upper(system);
    for (const auto& row : kSystems) {
        if (name == row.system) return row.country;
    }
    return "GBR";
}

namespace {

// A language's ISO 639-1 code, its bibliographic ISO 639-2 code, and its
// terminology code where it differs.
struct tLanguage {
    const char* part1;
    const char* part2;
    // Empty where it equals part2, so a lookup has to deal with an empty code before it scans the
    // rows.
    const char* terminology;
};

// The languages guides commonly carry.
const tLanguage kLanguages[] = {
    {"en", "eng", ""},    {"de", "ger", "deu"}, {"fr", "fre", "fra"}, {"es", "spa", ""},
    {"it", "ita", ""},    {"nl", "dut", "nld"}, {"pt", "por", ""},    {"sv", "swe", ""},
    {"no", "nor", ""},    {"nb", "nob", ""},    {"nn", "nno", ""},    {"da", "dan", ""},
    {"fi", "fin", ""},    {"is", "ice", "isl"}, {"pl", "pol", ""},    {"cs", "cze", "ces"},
    {"sk", "slo", "slk"}, {"hu", "hun", ""},    {"ro", "rum", "ron"}, {"bg", "bul", ""},
    {"el", "gre", "ell"}, {"tr", "tur", ""},    {"ru", "rus", ""},    {"uk", "ukr", ""},
    {"hr", "hrv", ""},    {"sr", "srp", ""},    {"sl", "slv", ""},    {"et", "est", ""},
    {"lv", "lav", ""},    {"lt", "lit", ""},    {"ga", "gle", ""},    {"gd", "gla", ""},
    {"cy", "wel", "cym"}, {"ca", "cat", ""},    {"eu", "baq", "eus"}, {"ar", "ara", ""},
    {"he", "heb", ""},    {"hi", "hin", ""},    {"ur", "urd", ""},    {"zh", "chi", "zho"},
    {"ja", "jpn", ""},    {"ko", "kor", ""},    {"th", "tha", ""},    {"vi", "vie", ""},
    {"mt", "mlt", ""},    {"sq", "alb", "sqi"}, {"mk", "mac", "mkd"}, {"lb", "ltz", ""},
};
}  // namespace

std::string iso639Part1(const std::string& part2) {
    // Without this an empty code would match the empty terminology of the first row and come back
    // as "en".
    if (part2.empty()) return part2;
    for (const tLanguage& row : kLanguages)
        if (part2 == row.part2 || part2 == row.terminology) return row.part1;
    return part2;
}

std::string iso639Part2(const std::string& code) {
    std::string lang = code.substr(0, code.find_first_of("-_"));
    for (char& c : lang) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lang.empty()) return "eng";
    for (const tLanguage& row : kLanguages) {
        if (lang == row.part1 || lang == row.part2 || lang == row.terminology) return row.part2;
    }
    // A three-letter code outside the table is passed on in lower case, while an unknown
    // two-letter one such as "xx" becomes "und".
    if (lang.size() == 3 &&
        lang.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
        return lang;
    return "und";
}

namespace {

// The length of the control character (C0, DEL, C1 as UTF-8) or line or
// paragraph separator (U+2028, U+2029) at `i`, or 0 for none.
size_t controlAt(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return 1;
    // 0 stands in for a missing byte, so a sequence cut off at the end of the text matches nothing
    // below.
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return 2;
    if (c == 0xE2 && next == 0x80 && i + 2 < text.size() &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9))
        return 3;
    return 0;
}

}  // namespace

std::string cleanText(std::string text) {
    // Most texts are clean already: one look at each byte tells.
    bool alreadyClean = text.empty() || (text.front() != ' ' && text.back() != ' ');
    for (size_t i = 0; alreadyClean && i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // 0xC2 and 0xE2 may begin a C1 control or a separator, so a text with either takes the
        // slow path, even if the byte starts an ordinary character such as the pound sign (C2 A3).
        alreadyClean = c >= 0x20 && c != 0x7F && c != 0xC2 && c != 0xE2;
    }
    if (alreadyClean) return text;
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // A line break and the indentation around it read as one blank.
            while (!clean.empty() && clean.back() == ' ') clean.pop_back();
            // Swallows the rest of the break, so CR, LF and an indentation yield a single blank.
            // Blanks in a row without a line break are kept.
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n' ||
                                           text[i + 1] == ' ' || text[i + 1] == '\t')) {
                ++i;
            }
            clean += ' ';
        } else if (const size_t control = controlAt(text, i)) {
            clean += ' ';
            // The loop's own ++i covers one byte, so a two-byte control needs one more step and a
            // three-byte separator two.
            i += control - 1;
        } else {
            clean += static_cast<char>(c);
        }
    }
    const size_t begin = clean.find_first_not_of(' ');
    // Only blanks were left; substr would throw if given npos.
    if (begin == std::string::npos) return std::string();
    return clean.substr(begin, clean.find_last_not_of(' ') + 1 - begin);
}

bool isKnownElement(const char* name) {
    static const char* const kKnown[] = {"display-name", "title",           "sub-title",
                                         "desc",         "category",        "episode-num",
                                         "rating",       "value",           "credits",
                                         "director",     "actor",           "presenter",
                                         "writer",       "guest",           "date",
                                         "country",      "star-rating",     "previously-shown",
                                         "new",          "premiere",        "video",
                                         "aspect",       "quality",         "audio",
                                         "stereo",       "audio-described", "subtitles"};
    // The whole name must match, in the same letter case, and name must not be null, since strcmp
    // reads it unchecked.
    for (const char* known : kKnown) {
        if (strcmp(name, known) == 0) return true;
    }
    return false;
}
