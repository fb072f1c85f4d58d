/*
 * Holds what the sync remembers between runs and moves it to and from its files. load() parses an
 * INI file, with onStateKey() sending each key to the run, a service or a source by its section;
 * callers then change the maps through the accessors, keepOnly() prunes them, and save() writes
 * everything anew. iniText() and the key setters are two halves of one format, so a key added to
 * one needs its match in the other. jsonText() and print() only give the state out, to programs
 * and to people.
 */
#include "sync/csyncstate.h"

#include <fcntl.h>
#include <ini.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "sync/cstatefolder.h"

namespace {

// One line of the state file holds one value.
std::string oneLine(const std::string& text) {
    // A line break inside a value would let the rest of it be read as a key or section of its own.
    // Each one becomes a blank, so the length stays the same.
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// The section of the run's own state, and the prefix of a service's: a
// source's name never starts with a dot.
const char kRunSection[] = ".run";
// The closing blank is part of the prefix. Both the writer and onStateKey() use this constant, so
// that what follows it is exactly the service's key.
const char kServicePrefix[] = ".service ";

std::string jsonString(const std::string& text) {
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

// Returns a whole JSON value: a bare null for 0, otherwise a quoted time in UTC. Callers must not
// put quotes round it.
std::string isoTime(time_t when) {
    if (when == 0) return "null";
    struct tm utc;
    char text[32] = "";
    if (gmtime_r(&when, &utc) != nullptr) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return jsonString(text);
}

// The whole text must be a number: "12" gives 12, while "12x" and an empty text give 0, which the
// state's times take as never or none.
long long numberOf(const char* text) {
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    return end != text && *end == '\0' ? value : 0;
}

// What reading state.ini fills.
struct tLoad {
    // These point into the cSyncState being loaded and own nothing; load() keeps the struct on its
    // stack just for the parse.
    std::map<std::string, tSourceState>* sources;
    std::map<std::string, tServiceState>* services;
    tRunState* run;
};

// A key that is not known here is passed over, and one missing from the file leaves the field's
// default, so a file with more or fewer keys still loads.
void setServiceKey(tServiceState& service, const std::string& key, const char* value) {
    if (key == "name") service.name = value;
    if (key == "sources") service.sources = value;
    if (key == "ahead") service.ahead = numberOf(value);
    if (key == "last_stop") service.lastStop = static_cast<time_t>(numberOf(value));
}

void setRunKey(tRunState& run, const std::string& key, const char* value) {
    if (key == "at") run.at = static_cast<time_t>(numberOf(value));
    // Only the exact text "1", as iniText() writes it, counts as true.
    if (key == "stored") run.stored = strcmp(value, "1") == 0;
    if (key == "failed") run.failed = static_cast<int>(numberOf(value));
    if (key == "last_stop") run.lastStop = static_cast<time_t>(numberOf(value));
    if (key == "services") run.servicesFingerprint = value;
    if (key == "setup_error") run.setupError = value;
}

// Called by the INI parser once for each key, with the section it stands in. Returning 1 tells the
// parser that the key was accepted; 0 would make load() report an error.
int onStateKey(void* user, const char* section, const char* name, const char* value) {
    const tLoad& load = *static_cast<tLoad*>(user);
    const std::string key = name;
    if (strcmp(section, kRunSection) == 0) {
        setRunKey(*load.run, key, value);
        return 1;
    }
    // sizeof counts the closing zero byte, hence the 1 taken off: 9 characters are compared, and
    // ".service X" leaves "X" as the key.
    if (strncmp(section, kServicePrefix, sizeof kServicePrefix - 1) == 0) {
        setServiceKey((*load.services)[section + sizeof kServicePrefix - 1], key, value);
        return 1;
    }
    // Any other section is a source's name, and its first key creates the entry. The run's and the
    // services' sections have to be ruled out before this.
    tSourceState& source = (*load.sources)[section];
    if (key == "etag") source.validators.etag = value;
    if (key == "last_modified") source.validators.lastModified = value;
    if (key == "fingerprint") source.fingerprint = value;
    if (key == "settings") source.settings = value;
    if (key == "services") source.services = value;
    if (key == "imported") source.imported = strcmp(value, "1") == 0;
    if (key == "last_attempt") source.lastAttempt = static_cast<time_t>(numberOf(value));
    if (key == "last_success") source.lastSuccess = static_cast<time_t>(numberOf(value));
    if (key == "result") source.result = value;
    if (key == "summary") source.summary = value;
    if (key == "last_day") source.lastDay = value;
    if (key == "missing") source.missing = value;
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

}  // namespace

// The header's extern declaration gives this constant external linkage, so other code can name the
// same file that save() writes.
const char kPublicState[] = "status.ini";

// Empties the state first, so nothing from an earlier load mixes in. After a parse error the keys
// that were accepted stay in the maps, and the return value alone tells that the state is not
// complete.
bool cSyncState::load(const std::string& file) {
    _sources.clear();
    _services.clear();
    _run = tRunState();
    FILE* in = fopen(file.c_str(), "r");
    // Only a file that does not exist counts as a first run; one that may not be opened, say for
    // lack of permission, gives false.
    if (in == nullptr) return errno == ENOENT;
    // Values are kept as they were written: a ';' in an ETag is no comment.
    ini_allow_inline_comments = false;
    tLoad load = {&_sources, &_services, &_run};
    const int result = ini_parse_file(in, onStateKey, &load);
    // The switch is global to the INI library, so it is turned on again for other files, whether
    // or not the parse succeeded.
    ini_allow_inline_comments = true;
    fclose(in);
    return result == 0;
}

void cSyncState::keepOnly(const std::vector<std::string>& names) {
    for (auto source = _sources.begin(); source != _sources.end();) {
        if (std::find(names.begin(), names.end(), source->first) == names.end()) {
            // erase() returns the next entry; stepping on from the erased one would use an
            // iterator that is no longer valid.
            source = _sources.erase(source);
        } else {
            ++source;
        }
    }
    for (auto service = _services.begin(); service != _services.end();) {
        std::istringstream fed(service->second.sources);
        std::string name;
        bool configured = false;
        while (fed >> name)
            configured = configured || std::find(names.begin(), names.end(), name) != names.end();
        // One configured feeder is enough. With "a b" as its sources and only b in `names`, the
        // service stays and its text still says "a b"; a service with no sources listed is
        // dropped.
        service = configured ? std::next(service) : _services.erase(service);
    }
}

std::string cSyncState::iniText(bool forOthers) const {
    std::ostringstream text;
    text << "; What quarnel-sync knows of its sources; each run writes it anew.\n";
    text << "\n[" << kRunSection << "]\n"
         << "at = " << static_cast<long long>(_run.at) << "\n"
         << "stored = " << (_run.stored ? 1 : 0) << "\n"
         << "failed = " << _run.failed << "\n"
         << "last_stop = " << static_cast<long long>(_run.lastStop) << "\n"
         << "services = " << oneLine(_run.servicesFingerprint) << "\n"
         << "setup_error = " << oneLine(_run.setupError) << "\n";
    for (const auto& keyed : _services) {
        const tServiceState& service = keyed.second;
        // A key that would end its section is not one a receiver gives.
        if (keyed.first.find(']') != std::string::npos) continue;
        text << "\n[" << kServicePrefix << oneLine(keyed.first) << "]\n"
             << "name = " << oneLine(service.name) << "\n"
             << "sources = " << oneLine(service.sources) << "\n"
             << "ahead = " << service.ahead << "\n"
             << "last_stop = " << static_cast<long long>(service.lastStop) << "\n";
    }
    for (const auto& named : _sources) {
        const tSourceState& source = named.second;
        // The name is written as it stands, so it must hold neither a line break nor a closing
        // bracket, or the section would not be read back under the same name.
        text << "\n[" << named.first << "]\n"
             << "etag = " << oneLine(source.validators.etag) << "\n"
             << "last_modified = " << oneLine(source.validators.lastModified) << "\n"
             << "fingerprint = " << oneLine(source.fingerprint) << "\n"
             << "settings = " << oneLine(source.settings) << "\n"
             << "services = " << oneLine(source.services) << "\n"
             << "imported = " << (source.imported ? 1 : 0) << "\n"
             << "last_attempt = " << static_cast<long long>(source.lastAttempt) << "\n"
             << "last_success = " << static_cast<long long>(source.lastSuccess) << "\n"
             << "result = " << oneLine(forOthers ? source.summary : source.result) << "\n"
             << "summary = " << oneLine(source.summary) << "\n"
             << "last_day = " << oneLine(source.lastDay) << "\n"
             << "missing = " << oneLine(source.missing) << "\n";
    }
    return text.str();
}

std::string cSyncState::jsonText() const {
    std::ostringstream json;
    json << "{\n  \"last_run\": " << isoTime(_run.at)
         << ",\n  \"stored\": " << (_run.stored ? "true" : "false")
         << ",\n  \"failed\": " << _run.failed << ",\n  \"sources\": [";
    // Written before each entry: a plain line break first, a comma and a line break from then on.
    // So no comma follows the last entry, and an empty list is still valid JSON.
    const char* separator = "\n";
    for (const auto& named : _sources) {
        const tSourceState& source = named.second;
        json << separator << "    {\"name\": " << jsonString(named.first)
             << ", \"last_attempt\": " << isoTime(source.lastAttempt)
             << ", \"last_success\": " << isoTime(source.lastSuccess)
             << ", \"result\": " << jsonString(source.summary)
             << ", \"last_day\": " << (source.lastDay.empty() ? "null" : jsonString(source.lastDay))
             << "}";
        separator = ",\n";
    }
    // What the last run that stored left of each service a source feeds.
    json << "\n  ],\n  \"services\": [";
    // Starts afresh for the second list; otherwise its first service would follow a comma.
    separator = "\n";
    for (const auto& keyed : _services) {
        json << separator << "    {\"key\": " << jsonString(keyed.first)
             << ", \"name\": " << jsonString(keyed.second.name)
             << ", \"last_stop\": " << isoTime(keyed.second.lastStop) << "}";
        separator = ",\n";
    }
    json << "\n  ]\n}\n";
    return json.str();
}

// Stops at the first file that fails: when state.ini cannot be replaced, the two public files keep
// the earlier run's verdict. A false return can therefore come with some files new and others old.
bool cSyncState::save(cStateFolder& folder) const {
    // The state is the job's own: a reader's or a grabber's words may hold
    // what they should not. Its copy without them, and status.json, are
    // the night's verdict for monitors that run as other users.
    return folder.replace("state.ini", iniText(false), 0600) &&
           folder.replace(kPublicState, iniText(true), 0644) &&
           folder.replace("status.json", jsonText(), 0644);
}

// Works on a state loaded from either INI file; in the public one `result` already holds the
// summary's words.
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
        // Days written as year, month and day compare as text in the order of time: "2027-01-09"
        // is less than "2027-01-10". An empty day is less than any other and so does not replace
        // one.
        if (source.lastDay > furthest) furthest = source.lastDay;
    }
    // `any` is needed beside `furthest`: a source may have been tried without its guide's last day
    // being known, and then neither closing line is printed.
    if (!any)
        out << "No sync has run yet.\n";
    else if (!furthest.empty())
        out << "The guide runs to " << furthest << ".\n";
}
