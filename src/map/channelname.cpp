#include "map/channelname.h"

#include <algorithm>
#include <cctype>

#include "base/asciitext.h"
#include "map/namerules.h"

namespace {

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

// Whether `word` from `at` on is spelled by the beginnings of the guide
// name's words from `first` on, each in turn; how many it takes, or 0.
size_t spelledFrom(const std::string& word, size_t at, const std::vector<std::string>& shown,
                   size_t first) {
    if (at == word.size()) return 0;
    if (first == shown.size()) return 0;
    const std::string& next = shown[first];
    for (size_t n = std::min(next.size(), word.size() - at); n > 0; --n) {
        if (word.compare(at, n, next, 0, n) != 0) continue;
        if (at + n == word.size()) return 1;
        const size_t rest = spelledFrom(word, at + n, shown, first + 1);
        if (rest > 0) return 1 + rest;
        // A whole word of some length may begin a longer one whose end the
        // name leaves out ("Languedoc" for "Languedocrous").
        if (n == next.size() && n >= kWholeWordLetters) return 1;
    }
    return 0;
}

}  // namespace

bool beginsName(const std::vector<std::string>& shortWords, const std::vector<std::string>& full) {
    if (shortWords.empty() || shortWords.size() >= full.size()) return false;
    if (isDigit(full.back()[0])) return false;
    // Letters of the words past as many as the short name has.
    size_t followingLetters = 0;
    for (size_t i = shortWords.size(); i < full.size(); ++i) followingLetters += full[i].size();
    return followingLetters >= kFollowingLetters && keepsABeginning(shortWords, full) &&
           spells(shortWords, 0, 0, full, 0, false);
}

std::string qualifiedName(const std::string& name, tNameSide side) {
    const size_t open = name.find('(');
    const size_t close = name.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || open == 0 || close == std::string::npos) return "";
    const std::string outside = name.substr(0, open) + name.substr(close + 1);
    const tChannelName whole = readChannelName(name, side);
    const tChannelName without = readChannelName(outside, side);
    return whole.base == without.base && whole.region == without.region ? "" : outside;
}

std::string digitsOfNumberWord(const std::string& word) {
    for (const auto& number : kNumberWords)
        if (word == number[0]) return number[1];
    return word;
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

std::vector<std::string> foldedWords(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : foldedLetters(name) + " ") {
        if (isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(digitsOfNumberWord(word));
            word.clear();
        }
    }
    return words;
}

size_t wordsStoodFor(const std::string& word, const std::vector<std::string>& shown) {
    size_t most = 0;
    for (size_t first = 0; first < shown.size(); ++first)
        most = std::max(most, spelledFrom(word, 0, shown, first));
    return most;
}
