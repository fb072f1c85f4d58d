#include "sync/csyncconfig.h"

#include <ini.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "base/asciitext.h"
#include "guide/zonetime.h"
#include "sync/cgrabber.h"

namespace {

const char kSourcePrefix[] = "source ";

// A section heading, as the file writes it.
struct tHeading {
    std::string name;
    int line;
};

// A line longer than this is no line of a configuration; inih reads up to
// twice as much, so that a longer one is never split into two.
const size_t kMostLine = 4096;

// What reading the file keeps between inih's calls: it reads through
// nextLine, which counts lines, so that a key's line is known when inih
// hands it over.
struct tParse {
    FILE* file = nullptr;
    int line = 0;
    bool atLineStart = true;
    size_t lineLength = 0;
    std::vector<tHeading> headings;
    std::set<std::string> keysSeen;
    tSyncConfig* config = nullptr;
    std::map<std::string, size_t> sourceIndex;
    std::string path;
    std::string error;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `path` as the configuration `file` means it: a relative path is relative
// to the configuration's own folder, not to where the sync runs (/ under
// systemd).
std::string inFolderOf(const std::string& file, const std::string& path) {
    const size_t slash = file.rfind('/');
    if (path.empty() || path[0] == '/' || slash == std::string::npos) return path;
    return file.substr(0, slash + 1) + path;
}

bool isLetterOrDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `text` without its line end and blanks at either end.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return trimBlanks(text);
}

bool fail(tParse& parse, const std::string& what);

// fgets for inih, noting the number of the line being read and where
// sections begin; a line too long ends the reading there.
char* nextLine(char* text, int size, void* stream) {
    tParse& parse = *static_cast<tParse*>(stream);
    if (!parse.error.empty() || fgets(text, size, parse.file) == nullptr) return nullptr;
    if (parse.atLineStart) {
        ++parse.line;
        parse.lineLength = 0;
        const std::string line = trimmed(text);
        const size_t close = line.find(']');
        if (!line.empty() && line[0] == '[' && close != std::string::npos)
            parse.headings.push_back({trimmed(line.substr(1, close - 1)), parse.line});
    }
    const size_t length = strlen(text);
    parse.atLineStart = length > 0 && text[length - 1] == '\n';
    parse.lineLength += length;
    if (parse.lineLength > kMostLine) {
        fail(parse, "a line longer than " + std::to_string(kMostLine) + " bytes");
        return nullptr;
    }
    return text;
}

bool fail(tParse& parse, const std::string& what) {
    if (parse.error.empty())
        parse.error = parse.path + ":" + std::to_string(parse.line) + ": " + what;
    return false;
}

// A whole number of at most 12 digits, with a sign when `signedValue`.
bool readNumber(const std::string& text, bool signedValue, long long& value) {
    size_t i = signedValue && !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size() || text.size() - i > 12) return false;
    long long number = 0;
    for (size_t j = i; j < text.size(); ++j) {
        if (!isDigit(text[j])) return false;
        number = number * 10 + (text[j] - '0');
    }
    value = i == 1 && text[0] == '-' ? -number : number;
    return true;
}

bool readInRange(tParse& parse, const std::string& key, const std::string& value, bool signedValue,
                 long long low, long long high, long long& result) {
    if (readNumber(value, signedValue, result) && result >= low && result <= high) return true;
    return fail(parse, "'" + key + "' must be a whole number from " + std::to_string(low) + " to " +
                           std::to_string(high) + ", not '" + value + "'");
}

bool setCacheKey(tParse& parse, const std::string& key, const std::string& value) {
    tSyncConfig& config = *parse.config;
    if (key == "database") {
        config.database = inFolderOf(parse.path, value);
        config.databaseLine = parse.line;
    } else if (key == "state") {
        config.state = inFolderOf(parse.path, value);
    } else if (key == "window") {
        long long hours = 0;
        if (!readInRange(parse, key, value, false, 24, 744, hours)) return false;
        config.window = hours * 3600;
    } else {
        return fail(parse, "unknown key '" + key + "' in [cache]");
    }
    return true;
}

bool setOrigin(tParse& parse, tSyncSource& source, tSyncSource::tOrigin origin,
               const std::string& value) {
    if (!source.location.empty())
        return fail(parse, "[source " + source.name + "] has more than one of url, file, grabber");
    std::vector<std::string> words;
    if (origin == tSyncSource::GRABBER && !commandWords(value, words))
        return fail(parse, "a quote of the grabber's command line is not closed");
    source.origin = origin;
    source.location = value;
    return true;
}

// An ISO 639-1 or 639-2 code: two or three letters.
bool isLanguageCode(const std::string& value) {
    if (value.size() < 2 || value.size() > 3) return false;
    for (const char c : value)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// A CRID authority: a domain name, letters, digits, dots and hyphens.
bool isAuthority(const std::string& value) {
    if (value.empty() || value.size() > 253) return false;
    for (const char c : value)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return false;
    return true;
}

bool setSourceKey(tParse& parse, tSyncSource& source, const std::string& key,
                  const std::string& value) {
    long long number = 0;
    if (key == "url") return setOrigin(parse, source, tSyncSource::URL, value);
    if (key == "file")
        return setOrigin(parse, source, tSyncSource::FILE_PATH, inFolderOf(parse.path, value));
    if (key == "grabber") return setOrigin(parse, source, tSyncSource::GRABBER, value);
    if (key == "type") {
        if (value != "xmltv" && value != "uk_rt")
            return fail(parse, "'type' is xmltv or uk_rt, not '" + value + "'");
        source.type = value;
    } else if (key == "map") {
        // Whether it can be read is the run's to check: a map may be made
        // from a guide fetched first (quarnel-sync --fetch-only).
        source.map = inFolderOf(parse.path, value);
        source.mapAsWritten = value;
        source.mapLine = parse.line;
    } else if (key == "service") {
        source.service = value;
    } else if (key == "language") {
        if (!isLanguageCode(value))
            return fail(parse, "'language' is a code of two or three letters (de, fr, eng), not '" +
                                   value + "'");
        source.language = value;
    } else if (key == "authority") {
        if (!isAuthority(value))
            return fail(parse, "'authority' is a domain name (bbc.co.uk), not '" + value + "'");
        source.authority = value;
    } else if (key == "timezone") {
        if (!isKnownTimeZone(value))
            return fail(parse, "unknown time zone '" + value + "' (a name such as Europe/London)");
        source.timezone = value;
    } else if (key == "ca_file") {
        source.caFile = inFolderOf(parse.path, value);
        if (!std::ifstream(source.caFile))
            return fail(parse, "cannot open the ca_file '" + source.caFile + "'");
    } else if (key == "shift") {
        if (!readInRange(parse, key, value, true, -1440, 1440, number)) return false;
        source.shift = number * 60;
    } else if (key == "timeout") {
        if (!readInRange(parse, key, value, false, 1, 86400, number)) return false;
        source.budget = number;
    } else if (key == "stall_timeout") {
        if (!readInRange(parse, key, value, false, 1, 3600, number)) return false;
        source.stallTimeout = static_cast<long>(number);
    } else if (key == "max_size") {
        if (!readInRange(parse, key, value, false, 1, 4096, number)) return false;
        source.maxBytes = number * 1024 * 1024;
    } else {
        return fail(parse, "unknown key '" + key + "' in [source " + source.name + "]");
    }
    return true;
}

// A source's name names its files in the state folder: letters, digits,
// '-', '_' and '.', not first.
bool isSafeName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (const char c : name)
        if (!isLetterOrDigit(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

int onKey(void* user, const char* section, const char* name, const char* value) {
    tParse& parse = *static_cast<tParse*>(user);
    const std::string sectionName = section, key = name, text = value;
    if (!parse.keysSeen.insert(sectionName + "\n" + key).second)
        return fail(parse, "'" + key + "' is given twice in [" + sectionName + "]");
    if (sectionName == "cache") return setCacheKey(parse, key, text);
    const auto source = parse.sourceIndex.find(sectionName);
    if (source != parse.sourceIndex.end())
        return setSourceKey(parse, parse.config->sources[source->second], key, text);
    if (sectionName.empty()) return fail(parse, "'" + key + "' comes before any section");
    return fail(parse, "unknown section [" + sectionName + "]");
}

// The sources of the headings, in order; false when a name cannot be one,
// or a section is given twice.
bool addSources(tParse& parse) {
    bool cache = false;
    for (const tHeading& heading : parse.headings) {
        if (heading.name == "cache") {
            parse.line = heading.line;
            if (cache) return fail(parse, "[cache] is given twice");
            cache = true;
        }
        if (heading.name.compare(0, strlen(kSourcePrefix), kSourcePrefix) != 0) continue;
        const std::string name = trimmed(heading.name.substr(strlen(kSourcePrefix)));
        parse.line = heading.line;
        if (!isSafeName(name))
            return fail(parse,
                        "a source's name is letters, digits, '-', '_' and '.', not '" + name + "'");
        if (parse.sourceIndex.count(heading.name) != 0)
            return fail(parse, "[source " + name + "] is given twice");
        tSyncSource source;
        source.name = name;
        source.line = heading.line;
        parse.sourceIndex[heading.name] = parse.config->sources.size();
        parse.config->sources.push_back(source);
    }
    return true;
}

bool checkSources(tParse& parse) {
    for (const tSyncSource& source : parse.config->sources) {
        parse.line = source.line;
        const std::string section = "[source " + source.name + "]";
        if (source.location.empty())
            return fail(parse, section + " needs one of url, file, grabber");
        if (source.type == "uk_rt" && source.service.empty())
            return fail(parse, section + " of type uk_rt needs 'service'");
        if (source.type == "uk_rt" && !source.map.empty())
            return fail(parse, section + ": 'map' is for xmltv sources");
        if (source.type == "xmltv" && !source.service.empty())
            return fail(parse, section + ": 'service' is for uk_rt sources");
    }
    return true;
}

// The file is read twice: once for its headings, then for its keys.
int parseWith(tParse& parse, ini_handler handler) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(parse.path.c_str(), "r"), fclose);
    if (!file) return -1;
    parse.file = file.get();
    parse.line = 0;
    parse.atLineStart = true;
    parse.headings.clear();
    return ini_parse_stream(nextLine, &parse, handler, &parse);
}

int ignoreKey(void*, const char*, const char*, const char*) { return 1; }

}  // namespace

bool readSyncConfig(const std::string& path, tSyncConfig& config, std::string& error) {
    // Lines of any length, one error at a time, no continuation lines.
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = static_cast<int>(2 * kMostLine);
    ini_stop_on_first_error = true;
    ini_allow_multiline = false;
    ini_allow_inline_comments = true;
    tParse parse;
    parse.path = path;
    parse.config = &config;
    if (parseWith(parse, ignoreKey) == -1) {
        error = "Unable to read the configuration '" + path + "'";
        return false;
    }
    bool good = parse.error.empty() && addSources(parse);
    int result = 0;
    if (good) {
        parse.line = 0;
        result = parseWith(parse, onKey);
        // A line inih cannot read, such as a heading without its ']'.
        if (result > 0 && parse.error.empty()) {
            parse.line = result;
            fail(parse, "not a section, a key = value or a comment");
        }
        good = result == 0 && parse.error.empty() && checkSources(parse);
    }
    if (good && config.database.empty()) {
        parse.line = 0;
        for (const tHeading& heading : parse.headings)
            if (heading.name == "cache") parse.line = heading.line;
        good = fail(parse, "'database' is missing from [cache]");
    }
    error = parse.error;
    return good;
}
