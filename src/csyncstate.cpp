/*
 * Keeps each source's state in a map and moves it to and from disk: load reads an INI file into
 * the map, save writes it back, saveJson and print give it out for programs and people. save
 * writes exactly the keys that onStateKey understands, so a new field needs a line in both. Both
 * writers build their whole text in memory and leave the disk work to replaceFile. A time of 0
 * stands for "has not happened" throughout.
 */
#include "csyncstate.h"

#include <fcntl.h>
#include <ini.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// One line of the state file holds one value.
std::string oneLine(const std::string& text) {
    // A line break inside a value would start a line that the parser takes for another key or
    // section, so "a\nb" is written as "a b".
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// Returns the text with its quotes. Bytes from 0x80 up pass unchanged; without the cast to
// unsigned char they could be negative where char is signed, and would be escaped as control
// characters.
std::string jsonText(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// Gives a complete JSON value, not bare text: an unquoted null for 0, otherwise a quoted string,
// so 86400 becomes "1970-01-02T00:00:00Z". A time that gmtime_r cannot break down becomes an empty
// string.
std::string isoTime(time_t when) {
    if (when == 0) return "null";
    struct tm utc;
    char text[32] = "";
    if (gmtime_r(&when, &utc) != nullptr) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return jsonText(text);
}

// The whole text must be a number: "12x" and an empty value both give 0, which the times read as
// "never".
long long numberOf(const char* text) {
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    return end != text && *end == '\0' ? value : 0;
}

// Called by the parser for each key. Looking the section up with [] creates its source on first
// sight, even for a key that is not known here; unknown keys are otherwise ignored. Returning 1
// tells the parser that the line was accepted.
int onStateKey(void* user, const char* section, const char* name, const char* value) {
    tSourceState& source = (*static_cast<std::map<std::string, tSourceState>*>(user))[section];
    const std::string key = name;
    if (key == "etag") source.validators.etag = value;
    if (key == "last_modified") source.validators.lastModified = value;
    if (key == "fingerprint") source.fingerprint = value;
    if (key == "settings") source.settings = value;
    if (key == "services") source.services = value;
    if (key == "imported") source.imported = strcmp(value, "1") == 0;
    if (key == "last_attempt") source.lastAttempt = static_cast<time_t>(numberOf(value));
    if (key == "last_success") source.lastSuccess = static_cast<time_t>(numberOf(value));
    if (key == "result") source.result = value;
    if (key == "last_day") source.lastDay = value;
    return 1;
}

// "YYYY-MM-DD HH:MM" in local time; "never" for 0.
std::string localTimeText(time_t when) {
    if (when == 0) return "never";
    struct tm local;
    char text[32] = "";
    if (localtime_r(&when, &local) != nullptr)
        strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Writes `text` to `file` through a new file renamed over it once it is
// on the disk (a box that loses power keeps the old file or the new);
// false when that fails.
bool replaceFile(const std::string& file, const std::string& text) {
    // The new file lies beside the old one because rename replaces a file in one step only within
    // a file system.
    const std::string fresh = file + ".new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than it was given, so the loop goes on from where it stopped;
        // an error leaves `done` short, which counts as failure below.
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // an incomplete file.
    const bool written = done == text.size() && fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released on every path; the
    // rename is tried only when all before it succeeded.
    if (close(fd) != 0 || !written || rename(fresh.c_str(), file.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Starts from an empty map, so nothing of an earlier load survives. The parser fills the map
// directly: after a false result it may hold the part that was read.
bool cSyncState::load(const std::string& file) {
    _sources.clear();
    FILE* in = fopen(file.c_str(), "r");
    if (in == nullptr) return errno == ENOENT;
    // Values are kept as they were written: a ';' in an ETag is no comment.
    ini_allow_inline_comments = false;
    const int result = ini_parse_file(in, onStateKey, &_sources);
    // The switch outlasts this call, so it is set to true again for other INI files.
    ini_allow_inline_comments = true;
    fclose(in);
    return result == 0;
}

bool cSyncState::save(const std::string& file) const {
    std::ostringstream text;
    text << "; What quarnel-sync knows of its sources; each run writes it anew.\n";
    for (const auto& named : _sources) {
        const tSourceState& source = named.second;
        text << "\n[" << named.first << "]\n"
             << "etag = " << oneLine(source.validators.etag) << "\n"
             << "last_modified = " << oneLine(source.validators.lastModified) << "\n"
             << "fingerprint = " << oneLine(source.fingerprint) << "\n"
             << "settings = " << oneLine(source.settings) << "\n"
             << "services = " << oneLine(source.services) << "\n"
             << "imported = " << (source.imported ? 1 : 0) << "\n"
             << "last_attempt = " << static_cast<long long>(source.lastAttempt) << "\n"
             << "last_success = " << static_cast<long long>(source.lastSuccess) << "\n"
             << "result = " << oneLine(source.result) << "\n"
             << "last_day = " << oneLine(source.lastDay) << "\n";
    }
    return replaceFile(file, text.str());
}

bool cSyncState::saveJson(const std::string& file) const {
    std::ostringstream json;
    json << "{\n  \"sources\": [";
    // The separator goes before each entry and gains its comma after the first, so there is no
    // trailing comma and an empty map still gives a valid array.
    const char* separator = "\n";
    for (const auto& named : _sources) {
        const tSourceState& source = named.second;
        json << separator << "    {\"name\": " << jsonText(named.first)
             << ", \"last_attempt\": " << isoTime(source.lastAttempt)
             << ", \"last_success\": " << isoTime(source.lastSuccess)
             << ", \"result\": " << jsonText(source.result)
             << ", \"last_day\": " << (source.lastDay.empty() ? "null" : jsonText(source.lastDay))
             << "}";
        separator = ",\n";
    }
    json << "\n  ]\n}\n";
    return replaceFile(file, json.str());
}

void cSyncState::print(std::ostream& out, const std::vector<std::string>& names) const {
    std::string furthest;
    bool any = false;
    for (const std::string& name : names) {
        const auto found = _sources.find(name);
        if (found == _sources.end()) continue;
        any = true;
        const tSourceState& source = found->second;
        out << name << ": last succeeded " << localTimeText(source.lastSuccess);
        if (!source.lastDay.empty()) out << ", its guide runs to " << source.lastDay;
        out << "; last tried " << localTimeText(source.lastAttempt) << ": " << source.result
            << "\n";
        // Days written as "YYYY-MM-DD" sort as text in date order, and an empty day sorts before
        // them all.
        if (source.lastDay > furthest) furthest = source.lastDay;
    }
    if (!any)
        out << "No sync has run yet.\n";
    else if (!furthest.empty())
        out << "The guide runs to " << furthest << ".\n";
}
