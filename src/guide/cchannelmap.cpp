/*
 * Reads the file that maps guide channels to receiver services, and matches the two by name where
 * no map decides. readMapFile strips comments, splits each line into channel and service and
 * records a possible trailing shift beside the unsplit service, leaving the choice to the caller.
 * For matching, cServiceNames indexes the services by strictNameKey, and strictMatch passes the
 * guide's names through the same function, so a change to that key affects both sides alike.
 */
#include "guide/cchannelmap.h"

#include <fstream>

#include "base/asciitext.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where a map line's comment starts: a '#' first on the line or after a blank.
size_t commentStart(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
    }
    return std::string::npos;
}

// The shift in seconds that `word` gives ("+60", "-30": minutes, a
// multiple of 5 up to a week), or 0 when it is none.
long long shiftOf(const std::string& word) {
    // A sign and at most five digits: enough for a week, 10080 minutes, and too few to overflow
    // the sum.
    if (word.size() < 2 || word.size() > 6 || (word[0] != '+' && word[0] != '-')) return 0;
    long long minutes = 0;
    for (size_t i = 1; i < word.size(); ++i) {
        if (!isDigit(word[i])) return 0;
        minutes = minutes * 10 + (word[i] - '0');
    }
    // "+60" gives 3600 and "-30" gives -1800, while the "+1" of a channel name fails the
    // multiple-of-5 test.
    if (minutes == 0 || minutes % 5 != 0 || minutes * 60 > kMostMapShift) return 0;
    return word[0] == '-' ? -minutes * 60 : minutes * 60;
}

}  // namespace

std::string transportStreamOf(const std::string& key) {
    const size_t colon = key.find(':');
    return colon == std::string::npos ? std::string() : key.substr(colon + 1);
}

bool readMapFile(const std::string& file, std::vector<tMapLine>& lines) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    // Counts in the loop header so that skipped lines count too and lineNumber matches what an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = trimBlanks(line.substr(0, commentStart(line)));
        if (line.empty()) continue;
        const size_t blank = line.find_first_of(" \t");
        tMapLine mapped;
        mapped.channel = line.substr(0, blank);
        if (blank != std::string::npos) mapped.service = trimBlanks(line.substr(blank));
        // A one-word service has no blank, so a word such as "+60" standing alone is kept as the
        // service.
        const size_t last = mapped.service.find_last_of(" \t");
        if (last != std::string::npos) {
            mapped.shift = shiftOf(mapped.service.substr(last + 1));
            if (mapped.shift != 0) mapped.unshifted = trimBlanks(mapped.service.substr(0, last));
        }
        mapped.lineNumber = number;
        lines.push_back(mapped);
    }
    // Reaching the end also sets the stream's fail state, so only bad() tells a read error apart.
    return !in.bad();
}

// Two passes: the first turns punctuation into blanks, the second decides which blanks survive.
// "Channel 4" becomes "channel4", while "BBC One" keeps its blank.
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
        // The loop's own increment then lands on the first character after the blanks.
        i = next - 1;
    }
    return key;
}

cServiceNames::cServiceNames(std::vector<tBoxService> services) : _services(std::move(services)) {
    // emplace leaves an existing entry alone, so the first of several services with equal keys is
    // the one found.
    for (size_t i = 0; i < _services.size(); ++i)
        if (!_services[i].key.empty()) _strict.emplace(strictNameKey(_services[i].name), i);
}

int cServiceNames::strictMatch(const std::vector<std::string>& displayNames) const {
    for (const std::string& shown : displayNames) {
        const auto found = _strict.find(strictNameKey(shown));
        if (found != _strict.end()) return static_cast<int>(found->second);
    }
    return -1;
}
