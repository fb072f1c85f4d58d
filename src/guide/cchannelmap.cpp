#include "guide/cchannelmap.h"

#include <algorithm>
#include <fstream>

#include "base/asciitext.h"

namespace {

// ---- The rules, as data ----

// Number words that channel names spell out or write as digits.
const char* const kNumberWords[][2] = {
    {"one", "1"}, {"two", "2"},   {"three", "3"}, {"four", "4"}, {"five", "5"},
    {"six", "6"}, {"seven", "7"}, {"eight", "8"}, {"nine", "9"}, {"ten", "10"},
};

// Quality markers: what a word says of the picture ("" is standard definition).
const char* const kQualityWords[][2] = {
    {"hd", "hd"},  {"uhd", "uhd"},
    {"4k", "uhd"}, {"hdr", "uhd"},  // high dynamic range, which only UHD channels carry
    {"sd", ""},
};

// Regions that broadcasters add to a channel's name, each with the ways guides
// and broadcasts write it, ITV's names for its regions among them ("Granada"
// is the North West, "Tyne Tees" the North East). A word of three letters or more also matches a
// region word of which it is the start ("Lon" for "London").
struct tRegion {
    const char* name;
    std::vector<std::vector<std::string>> forms;
    // The regions whose services a channel of this region may be: ITV's
    // West Country is the BBC's West and South West.
    std::vector<std::string> covers = {};
};
const tRegion kRegions[] = {
    {"london", {{"london"}, {"lon"}}},
    // The BBC's North East is North East & Cumbria, whichever way it is written.
    {"north east and cumbria",
     {{"north", "east", "and", "cumbria"},
      {"ne", "and", "c"},
      {"ne", "and", "cumbria"},
      {"nec"},
      {"north", "east"},
      {"n", "east"},
      {"ne"},
      {"tyne", "tees"}}},
    {"north west", {{"north", "west"}, {"n", "west"}, {"nwst"}, {"nw"}, {"granada"}}},
    {"south east", {{"south", "east"}, {"s", "east"}, {"se"}}},
    {"south west", {{"south", "west"}, {"s", "west"}, {"sw"}}},
    {"west country", {{"westcountry"}, {"west", "country"}}, {"west", "south west"}},
    {"east midlands", {{"east", "midlands"}, {"e", "mid"}, {"e", "midlands"}, {"emid"}}},
    {"west midlands",
     {{"west", "midlands"}, {"w", "mid"}, {"w", "midlands"}, {"wmid"}, {"central"}}},
    {"yorkshire and lincolnshire",
     {{"yorkshire", "and", "lincolnshire"},
      {"yorks", "and", "lincs"},
      {"yk", "and", "li"},
      {"yk", "and", "l"},
      {"y", "and", "l"}}},
    {"yorkshire", {{"yorkshire"}, {"yorks"}, {"yrks"}, {"yks"}}},
    // ITV's Border region is two, each with a service of its own.
    {"border scotland", {{"border", "scotland"}}},
    {"border england", {{"border", "england"}}},
    {"scotland", {{"scotland"}, {"scot"}}},
    {"wales", {{"wales"}, {"wal"}, {"cymru"}}},
    {"northern ireland", {{"northern", "ireland"}, {"n", "ireland"}, {"ni"}}},
    {"channel islands", {{"channel", "islands"}, {"ci"}, {"channel", "television"}}},
    {"oxford", {{"oxford"}, {"oxf"}}},
    {"cambridge", {{"cambridge"}, {"cambs"}, {"cambridgeshire"}}},
    {"south", {{"south"}, {"sth"}, {"meridian"}}},
    {"east", {{"east"}, {"anglia"}}},
    {"west", {{"west"}}},
    {"north", {{"north"}}},
};

// Words that broadcasters shorten in their services' names, and the
// shortening: "BBC RB 1" is "BBC Red Button 1".
const char* const kShortenedWords[][3] = {
    {"red", "button", "rb"},
    {"ulster", "tv", "utv"},
    {"ulster", "television", "utv"},
};

// Channels that guides name without their number: "ITV Granada" is ITV1.
const char* const kUnnumberedNames[][2] = {
    {"itv", "1"},
};

// Brands that a broadcaster puts before its channels' names and that guides
// leave out: UKTV's "U&Yesterday" is the guides' "Yesterday".
const char* const kBrandPrefixes[][2] = {
    {"u", "and"},
};

// Words that name the platform a guide lists the channel for, not the
// channel: "Blaze (Freeview)", "Talk [VM]", "ITV1 London HD (VM Custom)".
const char* const kPlatformForms[][3] = {
    {"vm", "custom", "vm"},
    {"freeview", "", "freeview"},
    {"vm", "", "vm"},
    // The English feed of a channel that has national ones is its main feed.
    {"national", "england", ""},
    {"england", "", ""},
};

// The language a UK line-up's channel speaks unless its name says another:
// "France 24 English" may be the box's "FRANCE 24", and "Al Jazeera English"
// is its "Al Jazeera English".
const char kLineUpsLanguage[] = "english";

// Names that guides give a channel besides the one the box shows: a name the
// channel had before it was renamed ("Gems TV" is now "Gemporia"), or its full
// name ("NHK World-Japan" is "NHK WORLD"). Where a rename passed a name on to
// another channel (the Great! channels swapped "Movies" and "Mystery"), a
// guide's name may mean either, and no line is confident.
const char* const kOtherNames[][2] = {
    {"Gems TV", "Gemporia"},
    {"London Live", "London TV"},
    {"ITVBe", "ITV Quiz"},
    {"Great! Movies", "Great! Mystery"},
    {"Great! Mystery", "Great! Movies"},
    {"NHK World-Japan", "NHK WORLD"},
    {"SonLife Broadcasting Network", "Sonlife"},
};

// UK channels that also broadcast a feed of their own in Ireland, with
// Irish advertising or programmes (UKTV's Irish "Dave" goes without the
// "U&"): on an Irish guide, such a channel is not the UK service unless its
// id says it is the UK feed.
const char* const kChannelsWithIrishFeeds[] = {
    "Channel 4", "E4",  "Film4", "More4", "BBC Four", "Sky News",
    "Really",    "TLC", "Dave",  "W",     "Drama",
};

// Channels that broadcasters split into regional variants of one name, on
// any line-up: two services of such a name are two regions, never copies.
const char* const kRegionalChannels[] = {"BBC One", "BBC Two",   "ITV1",     "STV",
                                         "UTV",     "Channel 4", "That's TV"};

// Radio stations that share their name with a television channel of their
// brand ("Heart" and Heart TV): a service of such a name is the station, and
// a guide's channel of that name is only taken for it when its name says radio.
const char* const kRadioWithTvNamesakes[] = {"heart", "kiss", "magic", "kerrang", "capital"};

// Words by which a name says it is radio ("Smooth Radio", "Classic FM").
const char* const kRadioWords[] = {"radio", "fm"};

// What one side's name may add to the other's: "Together" is "Together TV".
const char kTrailingTv[] = "tv";
const int kWithoutTrailingTv = 90;

// The word that precedes a channel's number and adds nothing ("Channel 5" is "5").
const char kChannelWord[] = "channel";

// Scores: the same words, or each word the start of the other's; what a region
// on one side only, or two regions that differ, take off; a marker that differs.
const int kSameWords = 100;
const int kWordPrefixes = 75;
const int kAbbreviation = 72;
const int kBeginning = 71;
// What must follow a service's name in a channel's for the beginning to
// count: fewer letters are more often a sister channel's own word.
const size_t kFollowingLetters = 5;
const int kOneSidedRegion = 15;
const int kOtherRegion = 60;
const int kOtherMarker = 50;
// What the other picture quality of one channel takes off where it is the
// only form of the channel on the box and in the guide.
const int kOnlyOtherQuality = 10;

// ---- Reading names ----

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isDigit(c) || isLetter(c); }

// Whether `text` at `at` reads "4K" as a word of its own: a picture
// quality, never a timeshift ("Canal+ 4K").
bool startsFourK(const std::string& text, size_t at) {
    return text.compare(at, 2, "4k") == 0 && (at + 2 == text.size() || !isLetter(text[at + 2]));
}

// The words of a folded name: letters and digits apart, "&" as "and", "+N"
// as one word; everything else separates.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&]() {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            if (j < text.size() && isDigit(text[j]) && !startsFourK(text, j)) {
                flush();
                word = "+";
                while (j < text.size() && isDigit(text[j])) word += text[j++];
                flush();
                i = j - 1;
                continue;
            }
            // Otherwise "+" is part of the name: "Sport 1+" is not "Sport 1".
            flush();
            words.push_back("plus");
            continue;
        }
        if (c == '&') {
            flush();
            words.push_back("and");
            continue;
        }
        // "5*" is "5 Star", never "5".
        if (c == '*') {
            flush();
            words.push_back("star");
            continue;
        }
        if (!isAlnum(c)) {
            flush();
            continue;
        }
        // Letters and digits are words of their own: "ITV1" reads as "ITV 1".
        if (!word.empty() && isDigit(word.back()) != isDigit(c)) flush();
        word += c;
    }
    flush();
    return words;
}

bool isAllLetters(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), isLetter);
}

const char* const kCompassPoints[] = {"north", "south", "east", "west"};

bool isCompassPoint(const std::string& word) {
    return std::find(std::begin(kCompassPoints), std::end(kCompassPoints), word) !=
           std::end(kCompassPoints);
}

// Whether `word` is `whole` or, three letters or more, its start; a compass
// point is a word of its own ("West" is not "Westcountry").
bool startsWord(const std::string& word, const std::string& whole) {
    if (word == whole) return true;
    return word.size() >= 3 && whole.size() >= 4 && word.size() < whole.size() &&
           !isCompassPoint(word) && whole.compare(0, word.size(), word) == 0;
}

// Finds a region's form at `at` in `words`; its length in words, or 0.
size_t regionFormAt(const std::vector<std::string>& words, size_t at, const tRegion& region) {
    for (const std::vector<std::string>& form : region.forms) {
        if (at + form.size() > words.size()) continue;
        bool matches = true;
        for (size_t k = 0; k < form.size() && matches; ++k)
            matches = startsWord(words[at + k], form[k]);
        if (matches) return form.size();
    }
    return 0;
}

// Takes the first region named after the first word out of `words`;
// `compass` tells whether a bare compass point named it.
std::string takeRegion(std::vector<std::string>& words, bool& compass) {
    for (size_t at = 1; at < words.size(); ++at) {
        for (const tRegion& region : kRegions) {
            const size_t length = regionFormAt(words, at, region);
            // A number after it makes the region part of a name: "BBC Radio Cymru 2".
            const bool numbered = at + length < words.size() && isDigit(words[at + length][0]);
            if (length == 0 || numbered) continue;
            compass = length == 1 && isCompassPoint(words[at]);
            const std::vector<std::string> form(words.begin() + static_cast<long>(at),
                                                words.begin() + static_cast<long>(at + length));
            words.erase(words.begin() + static_cast<long>(at),
                        words.begin() + static_cast<long>(at + length));
            // A guide may say the region twice: "BBC Scotland HD (Scotland)". (Another
            // form after it names a part of the region: "Anglia East".)
            const auto again = std::search(words.begin() + static_cast<long>(at), words.end(),
                                           form.begin(), form.end());
            if (again != words.end()) words.erase(again, again + static_cast<long>(length));
            return region.name;
        }
    }
    return std::string();
}

// Whether each word of `a` is the corresponding word of `b` or one is the
// start of the other (letters only: "Sp" for "Sports", never "ITV" for "ITV2").
bool wordsArePrefixes(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const std::string& shorter = a[i].size() < b[i].size() ? a[i] : b[i];
        const std::string& longer = a[i].size() < b[i].size() ? b[i] : a[i];
        if (shorter.size() < 2 || !isAllLetters(longer) ||
            longer.compare(0, shorter.size(), shorter) != 0)
            return false;
    }
    return true;
}

// Whether `word` from `at` on is spelled by the beginnings of `full` from
// `first` on, each in turn, and the rest of `shortWords` by the words after.
// With `wholeName`, the last of `shortWords` must take up the last of `full`.
bool spells(const std::vector<std::string>& shortWords, size_t word, size_t at,
            const std::vector<std::string>& full, size_t first, bool wholeName) {
    if (word == shortWords.size()) return first == full.size() || !wholeName;
    if (first == full.size()) return false;
    const std::string& text = shortWords[word];
    const std::string& next = full[first];
    for (size_t n = std::min(next.size(), text.size() - at); n > 0; --n) {
        if (text.compare(at, n, next, 0, n) != 0) continue;
        const bool wordDone = at + n == text.size();
        if (wordDone && spells(shortWords, word + 1, 0, full, first + 1, wholeName)) return true;
        if (!wordDone && spells(shortWords, word, at + n, full, first + 1, wholeName)) return true;
    }
    return false;
}

// Whether some word of `shortWords` begins as a word of `full` does, for
// three letters at least: bare initials ("W" for "Watch", "E4" for
// "Eurosport 4") are not taken for a name.
bool keepsABeginning(const std::vector<std::string>& shortWords,
                     const std::vector<std::string>& full) {
    return std::any_of(shortWords.begin(), shortWords.end(), [&full](const std::string& w) {
        return w.size() >= 3 && std::any_of(full.begin(), full.end(), [&w](const std::string& f) {
                   return f.compare(0, 3, w, 0, 3) == 0;
               });
    });
}

// Whether `shortWords` abbreviate `full`, every word of it in order: each
// word the beginnings of one or more words in a row ("F3 Champ Ardenne" for
// "France 3 Champagne Ardennes", "Paris IDF" for "Paris Ile de France"),
// keeping a beginning (keepsABeginning).
bool abbreviates(const std::vector<std::string>& shortWords, const std::vector<std::string>& full) {
    if (shortWords.empty() || shortWords.size() > full.size() || shortWords == full) return false;
    return keepsABeginning(shortWords, full) && spells(shortWords, 0, 0, full, 0, true);
}

// Whether `shortWords` are, or abbreviate, the first words of the longer
// `full` ("CNN" of "CNN International", "F3 Nord" of "France 3 Nord Pas de
// Calais"), and what follows them is more than a sister channel's short
// word or number ("Quest Red", "RTL TVI", "High Street TV 2").
bool beginsName(const std::vector<std::string>& shortWords, const std::vector<std::string>& full) {
    if (shortWords.empty() || shortWords.size() >= full.size()) return false;
    if (isDigit(full.back()[0])) return false;
    // Letters of the words past as many as the short name has.
    size_t followingLetters = 0;
    for (size_t i = shortWords.size(); i < full.size(); ++i) followingLetters += full[i].size();
    return followingLetters >= kFollowingLetters && keepsABeginning(shortWords, full) &&
           spells(shortWords, 0, 0, full, 0, false);
}

// Writes the words broadcasters shorten as their shortening.
void shortenWords(std::vector<std::string>& words) {
    for (size_t at = 0; at + 1 < words.size(); ++at) {
        for (const auto& shortened : kShortenedWords) {
            if (words[at] != shortened[0] || words[at + 1] != shortened[1]) continue;
            words[at] = shortened[2];
            words.erase(words.begin() + static_cast<long>(at + 1));
        }
    }
}

// Takes a brand's words before the channel's own out of `words`.
void takeBrand(std::vector<std::string>& words) {
    for (const auto& brand : kBrandPrefixes) {
        if (words.size() > 2 && words[0] == brand[0] && words[1] == brand[1])
            words.erase(words.begin(), words.begin() + 2);
    }
}

// Gives a channel named without its number the number, where nothing but
// markers and a region follow the name ("ITV Granada HD"; "ITV Be" is another channel).
void numberUnnumbered(std::vector<std::string>& words) {
    for (const auto& unnumbered : kUnnumberedNames) {
        if (words.size() == 1 && words[0] == unnumbered[0]) words.push_back(unnumbered[1]);
    }
}

bool isRadioWord(const std::string& word) {
    return std::find(std::begin(kRadioWords), std::end(kRadioWords), word) != std::end(kRadioWords);
}

// Whether a name is a radio station's: by its words, or, for a service, by a
// station's name that a television channel shares.
bool namesRadio(const std::vector<std::string>& words, const std::string& base, tNameSide side) {
    if (std::any_of(words.begin(), words.end(), isRadioWord)) return true;
    return side == SERVICE_NAME &&
           std::find(std::begin(kRadioWithTvNamesakes), std::end(kRadioWithTvNamesakes), base) !=
               std::end(kRadioWithTvNamesakes);
}

// Takes a platform's words after the first word out of `words`.
void takePlatform(std::vector<std::string>& words, std::string& platform) {
    for (size_t at = 1; at < words.size();) {
        bool taken = false;
        for (const auto& form : kPlatformForms) {
            const size_t length = form[1][0] == '\0' ? 1 : 2;
            if (at + length > words.size() || words[at] != form[0] ||
                (length == 2 && words[at + 1] != form[1]))
                continue;
            if (form[2][0] != '\0') platform = form[2];
            words.erase(words.begin() + static_cast<long>(at),
                        words.begin() + static_cast<long>(at + length));
            taken = true;
            break;
        }
        if (!taken) ++at;
    }
}

// The words that may follow a timeshift's hours: "+1 hour", "+1hr".
const char* const kHourWords[] = {"hour", "hours", "hr", "hrs"};

bool isHourWord(const std::string& word) {
    return std::find(std::begin(kHourWords), std::end(kHourWords), word) != std::end(kHourWords);
}

// "Plus 1 hour" and "+1 hour" are the timeshift "+1".
void readSpelledTimeshift(std::vector<std::string>& words) {
    for (size_t at = 1; at + 1 < words.size(); ++at) {
        const std::string& next = words[at + 1];
        if (words[at] != "plus" || !std::all_of(next.begin(), next.end(), isDigit)) continue;
        words[at] = "+" + words[at + 1];
        words.erase(words.begin() + static_cast<long>(at + 1));
    }
    for (size_t at = 1; at + 1 < words.size(); ++at) {
        if (words[at][0] == '+' && isHourWord(words[at + 1]))
            words.erase(words.begin() + static_cast<long>(at + 1));
    }
}

// Whether one base is the other with a trailing "tv".
bool differByTrailingTv(const std::string& a, const std::string& b) {
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    return shorter.size() >= 3 && longer == shorter + kTrailingTv;
}

// Words that join two others in a name, in the languages of Europe's
// line-ups: "Chasse et Pêche" is "Chasse Pêche".
const char* const kJoiningWords[] = {"and", "et", "und", "y", "e", "en"};

// Whether two names differ only by joining words between their others.
bool differByJoiningWords(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const auto withoutJoins = [](const std::vector<std::string>& words) {
        std::vector<std::string> kept;
        for (size_t i = 0; i < words.size(); ++i) {
            const bool between = i > 0 && i + 1 < words.size();
            const bool joining = std::find(std::begin(kJoiningWords), std::end(kJoiningWords),
                                           words[i]) != std::end(kJoiningWords);
            if (!(between && joining)) kept.push_back(words[i]);
        }
        return kept;
    };
    return a != b && a.size() != b.size() && withoutJoins(a) == withoutJoins(b);
}

// The name a variant's name qualifies in brackets, "" when it has no such
// qualifier: "That's TV (Humber)" is a variant of "That's TV"; "Blaze
// (Freeview)" and "ITV1 (HD)" only mark a platform or a quality.
std::string qualifiedName(const std::string& name, tNameSide side) {
    const size_t open = name.find('(');
    const size_t close = name.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || open == 0 || close == std::string::npos) return "";
    const std::string outside = name.substr(0, open) + name.substr(close + 1);
    const tChannelName whole = readChannelName(name, side);
    const tChannelName without = readChannelName(outside, side);
    return whole.base == without.base && whole.region == without.region ? "" : outside;
}

// Where a map line's comment starts: a '#' first on the line or after a blank.
size_t commentStart(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
    }
    return std::string::npos;
}

}  // namespace

std::string digitsOfNumberWord(const std::string& word) {
    for (const auto& number : kNumberWords)
        if (word == number[0]) return number[1];
    return word;
}

std::string transportStreamOf(const std::string& key) {
    const size_t colon = key.find(':');
    return colon == std::string::npos ? std::string() : key.substr(colon + 1);
}

bool readMapFile(const std::string& file, std::vector<tMapLine>& lines) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = trimBlanks(line.substr(0, commentStart(line)));
        if (line.empty()) continue;
        const size_t blank = line.find_first_of(" \t");
        tMapLine mapped;
        mapped.channel = line.substr(0, blank);
        if (blank != std::string::npos) mapped.service = trimBlanks(line.substr(blank));
        mapped.lineNumber = number;
        lines.push_back(mapped);
    }
    return !in.bad();
}

std::string strictNameKey(const std::string& name) {
    const std::string text = foldedLetters(name);
    std::string spaced;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "+1" marks a timeshift: "ITV +1" is not "ITV1".
        size_t next = i + 1;
        while (next < text.size() && text[next] == ' ') ++next;
        const bool timeshift = c == '+' && next < text.size() && isDigit(text[next]);
        if (c == '&') {
            spaced += " and ";
        } else {
            spaced += isAlnum(c) || timeshift || static_cast<unsigned char>(c) >= 0x80 ? c : ' ';
        }
    }
    std::string key;
    for (size_t i = 0; i < spaced.size(); ++i) {
        if (spaced[i] != ' ') {
            key += spaced[i];
            continue;
        }
        if (key.empty() || key.back() == ' ') continue;
        size_t next = i;
        while (next < spaced.size() && spaced[next] == ' ') ++next;
        if (next == spaced.size()) break;
        // Kept only between two letters or two digits.
        if (spaced[next] != '+' && isDigit(key.back()) == isDigit(spaced[next])) key += ' ';
        i = next - 1;
    }
    return key;
}

tChannelName readChannelName(const std::string& name, tNameSide side, tNameRules rules) {
    const bool uk = rules == UK_NAME_RULES;
    tChannelName read;
    std::vector<std::string> words = wordsOf(foldedLetters(name));
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "4" && words[i + 1] == "k") {
            words[i] = "4k";
            words.erase(words.begin() + static_cast<long>(i + 1));
        }
    }
    // "NE&CHD": a quality glued to the last word.
    if (words.size() > 1 && words.back().size() > 2 && isAllLetters(words.back()) &&
        words.back() != "uhd" && words.back().compare(words.back().size() - 2, 2, "hd") == 0) {
        words.back().resize(words.back().size() - 2);
        words.push_back("hd");
    }
    // Platforms and feeds are how guides list a channel, never part of a
    // service's own name ("ITV1 Border England" is a service of its own).
    if (side == GUIDE_NAME && uk) takePlatform(words, read.platform);
    if (uk) takeBrand(words);
    if (uk) shortenWords(words);
    readSpelledTimeshift(words);
    std::vector<std::string> kept;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (word[0] == '+') {
            read.timeshift = word;
            continue;
        }
        bool marker = false;
        for (const auto& quality : kQualityWords) {
            if (i > 0 && word == quality[0]) {
                read.quality = quality[1];
                marker = true;
            }
        }
        if (marker) continue;
        kept.push_back(digitsOfNumberWord(word));
    }
    if (uk) read.region = takeRegion(kept, read.compassRegion);
    if (uk) numberUnnumbered(kept);
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        if (kept[i] == kChannelWord && isDigit(kept[i + 1][0])) {
            kept.erase(kept.begin() + static_cast<long>(i));
            break;
        }
    }
    read.words = kept;
    for (const std::string& word : kept) read.base += word;
    read.radio = namesRadio(kept, read.base, side);
    return read;
}

bool namesOneChannel(const std::string& a, const std::string& b) {
    const tChannelName x = readChannelName(a);
    const tChannelName y = readChannelName(b);
    return (x.base == y.base || differByTrailingTv(x.base, y.base)) && x.region == y.region &&
           x.quality == y.quality && x.timeshift == y.timeshift && x.platform == y.platform;
}

bool hasIrishFeed(const std::string& serviceName) {
    const std::string base = readChannelName(serviceName, SERVICE_NAME).base;
    return std::any_of(
        std::begin(kChannelsWithIrishFeeds), std::end(kChannelsWithIrishFeeds),
        [&](const char* channel) { return readChannelName(channel, SERVICE_NAME).base == base; });
}

bool regionCovers(const std::string& channelRegion, const std::string& serviceRegion) {
    if (channelRegion == serviceRegion) return true;
    for (const tRegion& region : kRegions) {
        if (channelRegion == region.name)
            return std::find(region.covers.begin(), region.covers.end(), serviceRegion) !=
                   region.covers.end();
    }
    return false;
}

bool markersAgree(const tChannelName& channel, const tChannelName& service) {
    return channel.quality == service.quality && channel.timeshift == service.timeshift &&
           (channel.region.empty() || regionCovers(channel.region, service.region)) &&
           channel.radio == service.radio;
}

int nameScore(const tChannelName& channel, const tChannelName& service) {
    int score = 0;
    if (!channel.base.empty() && channel.base == service.base) {
        score = kSameWords;
    } else if (differByTrailingTv(channel.base, service.base) ||
               differByJoiningWords(channel.words, service.words)) {
        score = kWithoutTrailingTv;
    } else if (wordsArePrefixes(channel.words, service.words)) {
        score = kWordPrefixes;
    } else if (abbreviates(service.words, channel.words)) {
        score = kAbbreviation;
    } else {
        return 0;
    }
    if (!regionCovers(channel.region, service.region)) {
        score -= channel.region.empty() || service.region.empty() ? kOneSidedRegion : kOtherRegion;
    }
    if (channel.quality != service.quality) score -= kOtherMarker;
    if (channel.timeshift != service.timeshift) score -= kOtherMarker;
    return std::max(score, 0);
}

cChannelMatcher::cChannelMatcher(std::vector<tBoxService> services)
    : _services(std::move(services)) {
    for (size_t i = 0; i < _services.size(); ++i) {
        _names.push_back(readChannelName(_services[i].name, SERVICE_NAME));
        _plainNames.push_back(readChannelName(_services[i].name, SERVICE_NAME, PLAIN_NAME_RULES));
        _keys.push_back(strictNameKey(_services[i].name));
        _boxForms.insert(qualityForm(_names.back()));
        _boxNamesHd = _boxNamesHd || _names.back().quality == "hd";
        noteVariant(_services[i].name, SERVICE_NAME);
        if (!_services[i].key.empty()) _strict.emplace(_keys.back(), i);
    }
    for (const char* regional : kRegionalChannels)
        _withVariants.insert(readChannelName(regional, SERVICE_NAME).base);
    for (const auto& other : kOtherNames) {
        _otherNames.emplace_back(readChannelName(other[0]),
                                 readChannelName(other[1], SERVICE_NAME));
    }
}

void cChannelMatcher::noteGuideNames(const std::vector<std::string>& displayNames) {
    for (const std::string& shown : displayNames) {
        noteVariant(shown, GUIDE_NAME);
        const tChannelName read = readChannelName(shown);
        _guideForms.insert(qualityForm(read));
        _guideBases.insert(read.base);
        _guideBases.insert(readChannelName(shown, GUIDE_NAME, PLAIN_NAME_RULES).base);
    }
}

std::string cChannelMatcher::qualityForm(const tChannelName& name) {
    return name.base + "|" + name.region + "|" + name.timeshift + "|" + name.quality;
}

bool cChannelMatcher::onlyInOtherQuality(const tChannelName& channel,
                                         const tChannelName& service) const {
    if (channel.quality != "" || service.quality != "hd") return false;
    tChannelName boxForm = service;
    boxForm.quality = channel.quality;
    tChannelName guideForm = channel;
    guideForm.quality = service.quality;
    return _boxForms.count(qualityForm(boxForm)) == 0 &&
           _guideForms.count(qualityForm(guideForm)) == 0;
}

bool cChannelMatcher::hdUnsaid(const tChannelName& channel, const tChannelName& service) const {
    return !_boxNamesHd && channel.quality == "hd" && service.quality.empty();
}

void cChannelMatcher::noteVariant(const std::string& name, tNameSide side) {
    const tChannelName read = readChannelName(name, side);
    if (!read.region.empty()) _withVariants.insert(read.base);
    const std::string qualified = qualifiedName(name, side);
    if (!qualified.empty()) _withVariants.insert(readChannelName(qualified, side).base);
}

bool cChannelMatcher::copiesOfOneChannel(size_t service) const {
    const tChannelName& name = _names[service];
    return !name.region.empty() || _withVariants.count(name.base) == 0;
}

std::vector<tChannelName> cChannelMatcher::namesOnTheBox(const tChannelName& channel,
                                                         tNameRules rules) const {
    std::vector<tChannelName> names = {channel};
    if (rules != UK_NAME_RULES) return names;
    const auto language = std::find(channel.words.begin() + (channel.words.empty() ? 0 : 1),
                                    channel.words.end(), std::string(kLineUpsLanguage));
    if (language != channel.words.end()) {
        tChannelName unsaid = channel;
        unsaid.words.erase(unsaid.words.begin() + (language - channel.words.begin()));
        unsaid.base.clear();
        for (const std::string& word : unsaid.words) unsaid.base += word;
        names.push_back(unsaid);
    }
    for (const auto& other : _otherNames) {
        if (other.first.base != channel.base) continue;
        tChannelName renamed = channel;
        renamed.words = other.second.words;
        renamed.base = other.second.base;
        names.push_back(renamed);
    }
    return names;
}

int cChannelMatcher::scoreService(const tChannelName& channel, size_t service, tNameRules rules,
                                  bool& agree) const {
    const tChannelName& name = rules == UK_NAME_RULES ? _names[service] : _plainNames[service];
    // The channel in the service's picture quality, where the service is the
    // only form of it.
    tChannelName asService = channel;
    if (onlyInOtherQuality(channel, name) || hdUnsaid(channel, name))
        asService.quality = name.quality;
    agree = markersAgree(asService, name);
    int score = nameScore(asService, name);
    // A service named as the channel's name begins, where the guide has no
    // channel of the service's name ("CNN" for "CNN International"; with a
    // "Quest" in the guide, "Quest Red" is a channel of its own).
    if (score == 0 && agree && asService.region == name.region &&
        _guideBases.count(name.base) == 0 && beginsName(name.words, asService.words))
        score = kBeginning;
    return asService.quality == channel.quality ? score : score - kOnlyOtherQuality;
}

int cChannelMatcher::regionalNamesake(const std::vector<size_t>& namesakes,
                                      const tChannelName& channel) const {
    // A bare compass point names no one region: ITV's West is not the BBC's.
    if (channel.region.empty() || channel.compassRegion) return -1;
    // The transport streams of the line-up's services named after that region.
    std::set<std::string> streams;
    for (size_t i = 0; i < _services.size(); ++i) {
        if (regionCovers(channel.region, _names[i].region))
            streams.insert(streamOf(_services[i].key));
    }
    // Namesakes in streams of one region are that region's channel, each
    // as good as another ("ITV1" in the West and in the South West are ITV's
    // West Country).
    for (const size_t i : namesakes) {
        if (streams.count(streamOf(_services[i].key)) != 0) return static_cast<int>(i);
    }
    return -1;
}

std::string cChannelMatcher::streamOf(const std::string& key) {
    const size_t first = key.find(':');
    const size_t second = first == std::string::npos ? first : key.find(':', first + 1);
    return second == std::string::npos ? std::string() : key.substr(first + 1, second - first - 1);
}

int cChannelMatcher::strictMatch(const std::vector<std::string>& displayNames) const {
    for (const std::string& shown : displayNames) {
        const auto found = _strict.find(strictNameKey(shown));
        if (found != _strict.end()) return static_cast<int>(found->second);
    }
    return -1;
}

tSuggestion cChannelMatcher::suggest(const std::vector<std::string>& displayNames,
                                     tNameRules rules) const {
    tSuggestion suggestion;
    if (!displayNames.empty()) suggestion.shownName = displayNames.front();
    // The best score of each service name over the display names; services
    // that share a name count once, by the first of them.
    struct tBest {
        int score;
        size_t service;
        bool agree;
    };
    // Keyed by strictNameKey: "Sonlife" and "SonLife" are one name.
    std::map<std::string, tBest> byName;
    int best = 0;
    for (const std::string& shown : displayNames) {
        const tChannelName read = readChannelName(shown, GUIDE_NAME, rules);
        for (const tChannelName& channel : namesOnTheBox(read, rules)) {
            for (size_t i = 0; i < _services.size(); ++i) {
                if (_services[i].key.empty()) continue;
                bool agree = false;
                const int score = scoreService(channel, i, rules, agree);
                if (score < kCandidateScore) continue;
                const tBest found = {score, i, agree};
                auto entry = byName.emplace(_keys[i], found);
                if (!entry.second && score > entry.first->second.score) entry.first->second = found;
                if (score > best) {
                    best = score;
                    suggestion.shownName = shown;
                }
            }
        }
    }
    std::vector<tBest> ranked;
    for (const auto& entry : byName) ranked.push_back(entry.second);
    std::stable_sort(ranked.begin(), ranked.end(), [](const tBest& a, const tBest& b) {
        return a.score > b.score || (a.score == b.score && a.service < b.service);
    });
    if (ranked.empty()) return suggestion;
    // Regional variants that share the best one's name are told apart by
    // their keys alone: every one of them is a candidate, none is confident.
    const std::string& bestKey = _keys[ranked[0].service];
    std::vector<size_t> namesakes;
    for (size_t i = 0; i < _services.size(); ++i) {
        if (!_services[i].key.empty() && _keys[i] == bestKey) namesakes.push_back(i);
    }
    if (namesakes.size() > 1 && !copiesOfOneChannel(ranked[0].service)) {
        const int regional =
            regionalNamesake(namesakes, readChannelName(suggestion.shownName, GUIDE_NAME, rules));
        if (regional >= 0 && ranked[0].score >= kConfidentScore) {
            suggestion.confident = regional;
            suggestion.candidates = {static_cast<size_t>(regional)};
            suggestion.score = ranked[0].score;
            suggestion.platform = readChannelName(suggestion.shownName).platform;
            return suggestion;
        }
        suggestion.candidates = namesakes;
        suggestion.sharedName = static_cast<int>(namesakes.size());
        return suggestion;
    }
    for (size_t i = 0; i < ranked.size() && i < kMostCandidates; ++i)
        suggestion.candidates.push_back(ranked[i].service);
    const tChannelName shown = readChannelName(suggestion.shownName, GUIDE_NAME, rules);
    const tChannelName& top = (rules == UK_NAME_RULES ? _names : _plainNames)[ranked[0].service];
    if (ranked[0].score >= kConfidentScore && ranked[0].agree &&
        (ranked.size() == 1 || ranked[1].score < ranked[0].score)) {
        suggestion.confident = static_cast<int>(ranked[0].service);
        suggestion.score = ranked[0].score;
        suggestion.platform = shown.platform;
    } else {
        suggestion.radioStation = top.radio && !shown.radio;
        suggestion.onlySd = shown.quality == "hd" && top.quality.empty() && shown.base == top.base;
    }
    return suggestion;
}
