#include "map/channelname.h"

#include <algorithm>
#include <unordered_map>

#include "base/asciitext.h"
#include "guide/cchannelmap.h"
#include "map/namewords.h"
#include "map/ukregions.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isDigit(c) || isLetter(c); }

// Whether `text` at `at` reads "4K" as a word of its own: a picture
// quality, never a timeshift ("Canal+ 4K").
bool startsFourK(const std::string& text, size_t at) {
    return text.compare(at, 2, "4k") == 0 && (at + 2 == text.size() || !isLetter(text[at + 2]));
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

bool isHourWord(const std::string& word) {
    for (const char* hour : {"hour", "hours", "hr", "hrs", "h"})
        if (word == hour) return true;
    return false;
}

// "Plus 1 hour" and "+1 hour" are the timeshift "+1".
void readSpelledTimeshift(std::vector<std::string>& words) {
    for (size_t at = 1; at + 1 < words.size(); ++at) {
        const std::string& next = words[at + 1];
        if (words[at] != "plus" || !isNumberWord(next)) continue;
        words[at] = "+" + next;
        words.erase(words.begin() + static_cast<long>(at + 1));
    }
    for (size_t at = 1; at < words.size(); ++at) {
        if (words[at - 1][0] == '+' && isHourWord(words[at])) {
            words.erase(words.begin() + static_cast<long>(at));
            --at;
        }
    }
}

// "NE&CHD", "EMidHD": a quality glued to the last word.
void unglueQuality(std::vector<std::string>& words) {
    std::string& last = words.back();
    if (words.size() > 1 && last.size() > 2 && isAllLetters(last) && last != "uhd" &&
        last.compare(last.size() - 2, 2, "hd") == 0) {
        last.resize(last.size() - 2);
        words.push_back("hd");
    }
}

bool isRadioWord(const std::string& word) {
    return std::find(std::begin(kRadioWords), std::end(kRadioWords), word) != std::end(kRadioWords);
}

}  // namespace

std::vector<std::string> nameWords(const std::string& name) {
    std::string text = foldedLetters(name);
    // The typographic apostrophes are apostrophes.
    for (const char* apostrophe : {"\xE2\x80\x99", "\xE2\x80\x98"}) {
        for (size_t at = text.find(apostrophe); at != std::string::npos; at = text.find(apostrophe))
            text.replace(at, 3, "'");
    }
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
        // "That's" is one word, as the possessive it is.
        if (c == '\'' && !word.empty() && i + 1 < text.size() && text[i + 1] == 's' &&
            (i + 2 == text.size() || !isAlnum(text[i + 2]))) {
            word += 's';
            ++i;
            continue;
        }
        // Bytes of letters beyond Latin are letters: a word of them is a word.
        if (!isAlnum(c) && static_cast<unsigned char>(c) < 0x80) {
            flush();
            continue;
        }
        // Letters and digits are words of their own: "ITV1" reads as "ITV 1".
        if (!word.empty() && isDigit(word.back()) != isDigit(c)) flush();
        word += c;
    }
    flush();
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "4" && words[i + 1] == "k") {
            words[i] = "4k";
            words.erase(words.begin() + static_cast<long>(i + 1));
        }
    }
    return words;
}

std::string digitsOfNumberWord(const std::string& word) {
    static const std::unordered_map<std::string, std::string> digits = [] {
        std::unordered_map<std::string, std::string> d;
        for (const auto& number : kNumberWords) d[number[0]] = number[1];
        return d;
    }();
    const auto found = digits.find(word);
    return found == digits.end() ? std::string() : found->second;
}

bool isNumberWord(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), isDigit);
}

std::string wordsKey(const std::vector<std::string>& words) {
    std::string key;
    for (const std::string& word : words) {
        const std::string digits = digitsOfNumberWord(word);
        key += digits.empty() ? word : digits;
    }
    return key;
}

tChannelName readChannelName(const std::string& name) {
    tChannelName read;
    read.key = strictNameKey(name);
    std::vector<std::string> words = nameWords(name);
    if (words.empty()) return read;
    unglueQuality(words);
    readSpelledTimeshift(words);
    std::vector<std::string> kept;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word[0] == '+') {
            read.timeshift = word;
            continue;
        }
        // A quality word that begins a name is its name ("HD1").
        bool marker = false;
        for (const auto& quality : kQualityWords) {
            if (i > 0 && word == quality[0]) {
                if (read.quality.empty() || std::string(quality[1]) == "uhd")
                    read.quality = quality[1];
                marker = true;
            }
        }
        if (!marker) kept.push_back(word);
    }
    read.region = takeRegion(kept, read.compassRegion);
    read.radio = std::any_of(kept.begin(), kept.end(), isRadioWord);
    read.words = kept;
    return read;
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
