/*
 * Turns the outcome of a run into words for people and into the state the next run starts from.
 * report() drives it: for each source it says the source's lines, builds its verdict with
 * sourceLine() and updates its entry in the shared cSyncState; then come the cache's failure, the
 * cache's lines and the summary. After a run that stored guides and read the cache back,
 * rememberServices() records what the cache holds of each service. Last, sources no longer
 * configured are dropped and the state is saved, so changes to the state belong before that point.
 */
#include "sync/csyncreport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "cache/creceivercheck.h"

namespace {

// Gives the local day, or an empty text for a time of 0 or less. An empty day means not known to
// the readers of the state: status.json shows null for it and --status leaves the guide's end out.
std::string dateOf(time_t when) {
    struct tm local;
    char text[16] = "";
    if (when > 0 && localtime_r(&when, &local) != nullptr)
        strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// How old the copy in `file` is: "of 2027-01-01 04:30, 2 days old"; ""
// when it cannot be told.
std::string ageOfCopy(const std::string& file, time_t now) {
    struct stat info;
    if (stat(file.c_str(), &info) != 0 || info.st_mtime <= 0) return "";
    struct tm local;
    char text[32] = "";
    if (localtime_r(&info.st_mtime, &local) != nullptr)
        strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    // A file time ahead of the clock counts as 0 hours instead of a negative age. Division rounds
    // down: 47 hours are said as hours, 48 as 2 days, and 71 still as 2 days.
    const long long hours = now > info.st_mtime ? (now - info.st_mtime) / 3600 : 0;
    const std::string age = hours < 1    ? std::string("less than an hour")
                            : hours < 48 ? plural(hours, "hour", "hours")
                                         : plural(hours / 24, "day", "days");
    // The leading blank and the closing comma let sourceLine() put this straight between "last
    // good copy" and " instead"; the empty text of a failed stat() fits there too.
    return std::string(" of ") + text + ", " + age + " old,";
}

// The set gives the keys in sorted order, so equal sets make equal texts. keysOf() splits such a
// text again, which works only while no key holds a blank.
std::string joined(const std::set<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : " ") + key;
    return text;
}

// Keeps the order of the parts, unlike joined(): the state has them with "|" between, the source's
// line with a comma and a blank.
std::string joinedWith(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
    return text;
}

// Undoes joined(). Runs of blanks and repeated keys do no harm, and an empty text gives an empty
// set.
std::set<std::string> keysOf(const std::string& text) {
    std::set<std::string> keys;
    std::istringstream words(text);
    std::string key;
    while (words >> key) keys.insert(key);
    return keys;
}

}  // namespace

// The entries of `sources` and the counts in `merge` belong together by each source's rank, and
// `outcome` is the same run's. False means only that the state was not saved; failed sources are
// counted in the run's state instead.
bool cSyncReport::report(std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                         const tRunOutcome& outcome, time_t now) {
    // Set before any line is built, since sourceLine() measures the age of a good copy against it.
    _now = now;
    int failures = 0;
    time_t lastStop = 0;
    std::vector<std::string> names;
    for (tSourceRun& source : sources) {
        const std::string& name = source.config->name;
        names.push_back(name);
        const bool failed = hasFailed(source, outcome.idle);
        failures += failed ? 1 : 0;
        // The reason its line gives is not said twice.
        std::vector<std::string> lines;
        for (const std::string& said : source.lines)
            if (said != source.reason) lines.push_back(said);
        _output.sayLines(lines, name + ": ");
        const std::string line = sourceLine(source, merge, outcome, true);
        // A disagreement with the box's own events makes the line a warning but not a failure: it
        // neither adds to `failures` nor holds back the time of last success.
        const bool loud = failed || !disagreements(source, outcome).empty();
        _output.say(loud ? cSyncOutput::WARNING : cSyncOutput::INFO, name + ": " + line);
        // Makes an empty entry for a source seen for the first time. The fields not set below keep
        // what earlier runs left in them.
        tSourceState& state = _state.sources()[name];
        // Only a source whose guide was read into the merge has a rank to index the counts with.
        // For the others the settings, services and last day of the last reading stay, and
        // sourceLine() needs those services to tell what the cache still keeps.
        if (source.rank >= 0) {
            const cGuideMerge::tSourceCounts& counts =
                merge.counts()[static_cast<size_t>(source.rank)];
            state.settings = source.settings;
            state.services = joined(counts.services);
            state.lastDay = dateOf(counts.lastStop);
            // Three things must hold: the cache took the guides, they came from tonight's copy and
            // not from the older good one, and no programme lay beyond the window. With 2
            // programmes after the window the copy counts as not wholly imported, even though the
            // rest was stored.
            state.imported = outcome.stored && !source.fromGoodCopy && source.afterWindow == 0;
            lastStop = std::max(lastStop, counts.lastStop);
        }
        // A new copy kept is the good copy now, stored or not.
        if (!source.fetchFailed && !source.badCopy && source.guide.size() > 6 &&
            source.guide.compare(source.guide.size() - 6, 6, ".guide") == 0) {
            // The size test keeps the subtraction from wrapping round: "a.guide", at 7 characters,
            // passes, a bare ".guide" does not. The copy's identity moves on even when storing
            // failed, so `imported` has to be cleared then; otherwise an unchanged guide would
            // pass for one that the cache already holds.
            state.validators = source.validators;
            state.fingerprint = source.fingerprint;
            // An idle night stored nothing, as nothing needed storing.
            if (!outcome.stored && !outcome.idle) state.imported = false;
        }
        // A guide given as a file path has its fingerprint kept here whatever its name ends in,
        // with the same clearing of `imported` when the cache did not take it.
        if (source.config->origin == tSyncSource::FILE_PATH && !source.fetchFailed) {
            state.fingerprint = source.fingerprint;
            if (!outcome.stored && !outcome.idle) state.imported = false;
        }
        // An idle night, or a guide not read, learns nothing new about channels, so the earlier
        // list stays for later runs to repeat.
        if (!outcome.idle && source.read != tSourceRun::NOT_READ)
            state.missing = joinedWith(source.missingChannels, "|");
        state.lastAttempt = now;
        state.result = line;
        // Built a second time without what the reader or grabber wrote. This is the wording that
        // status.ini and status.json show to other users, while `result` goes to the owner's
        // state.ini.
        state.summary = sourceLine(source, merge, outcome, false);
        if (!failed && (outcome.stored || outcome.idle)) state.lastSuccess = now;
    }
    if (!outcome.cacheFailure.empty())
        _output.say(cSyncOutput::ERROR,
                    "Unable to write the cache '" + _database + "': " + outcome.cacheFailure);
    _output.sayLines(outcome.lines, "");
    summarise(outcome);
    // Without a reading of the cache the numbers of rows ahead would all come out as 0, so the
    // services' earlier record is left as it is.
    if (outcome.stored && outcome.cacheRead) rememberServices(sources, merge, outcome);
    tRunState& run = _state.run();
    run.at = now;
    run.stored = outcome.stored || outcome.idle;
    run.failed = failures;
    // An idle or failed run stores nothing and so keeps the end that an earlier run recorded.
    if (outcome.stored) run.lastStop = lastStop;
    // Comes after rememberServices(), which carries over earlier feeders whether or not they are
    // still configured; this drops the services that have no configured feeder left.
    _state.keepOnly(names);
    if (_state.save(_folder)) return true;
    _output.say(cSyncOutput::ERROR,
                "Unable to write '" + _folder.file("state.ini") +
                    "' or its status.json: " + strerror(errno) +
                    "; the guides are stored, and the next run fetches them again");
    return false;
}

// Turns the sources' lists of services round into a list of sources for each service, adds the
// feeders remembered from before, and then refreshes each remembered service from the cache's
// rows.
void cSyncReport::rememberServices(const std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                                   const tRunOutcome& outcome) {
    _state.run().servicesFingerprint = outcome.servicesFingerprint;
    // The services a source feeds: those its map names, and those it gave
    // programmes (a guide matched by names lists many channels it has no
    // programme for); once fed, a service is watched while its source is
    // configured, so that a channel gone from the guide is seen to run out.
    std::map<std::string, std::set<std::string>> feeding;
    for (const tSourceRun& source : sources) {
        std::set<std::string> fed;
        if (!source.config->map.empty()) fed = source.services;
        if (source.rank >= 0) {
            const std::set<std::string>& given =
                merge.counts()[static_cast<size_t>(source.rank)].services;
            fed.insert(given.begin(), given.end());
        }
        // When sources a and b both feed one key, its set becomes {a, b} and is kept below as "a
        // b".
        for (const std::string& key : fed) feeding[key].insert(source.config->name);
    }
    // The names are split at blanks, so a source's name must not hold one. The sets drop a feeder
    // that is both remembered and found again tonight.
    for (const auto& keyed : _state.services()) {
        std::istringstream before(keyed.second.sources);
        for (std::string name; before >> name;) feeding[keyed.first].insert(name);
    }
    for (const auto& fed : feeding) {
        tServiceState& service = _state.services()[fed.first];
        service.sources = joined(fed.second);
        // A service that tonight's readers did not name keeps the name it had.
        const auto named = _serviceNames.find(fed.first);
        if (named != _serviceNames.end()) service.name = named->second;
    }
    // What the cache holds of every service remembered, as it is now.
    for (auto& keyed : _state.services()) {
        // A service without rows in the cache is set to 0 rows and no stop, not left with its old
        // numbers; that is how one that ran out shows.
        const auto held = outcome.rowsAhead.find(keyed.first);
        keyed.second.ahead = held == outcome.rowsAhead.end() ? 0 : held->second.own;
        keyed.second.lastStop = held == outcome.rowsAhead.end() ? 0 : held->second.ownLastStop;
    }
}

// On an idle night a guide that was not read is no failure, but a failed fetch, a bad copy,
// unknown services and missing channels still are.
bool cSyncReport::hasFailed(const tSourceRun& source, bool idle) {
    return source.fetchFailed || source.badCopy || source.unknownServices > 0 ||
           !source.missingChannels.empty() || (!idle && source.read != tSourceRun::READ);
}

// Chooses the main part by the first case that fits: idle, read afresh, read from the last good
// copy, lost to the cache, or failed with nothing stored. Counts and complaints are then added
// behind it. It looks at the state but does not change it, so report() can call it twice.
std::string cSyncReport::sourceLine(const tSourceRun& source, const cGuideMerge& merge,
                                    const tRunOutcome& outcome, bool withSaid) const {
    const bool read = source.rank >= 0;
    const std::string failure =
        "failed: " + source.reason +
        (withSaid && !source.said.empty() ? ": " + source.said : std::string()) +
        (source.badCopy ? " (kept as " + source.config->name + ".bad)" : std::string());
    std::string line;
    if (outcome.idle) {
        line = source.fetchText;
    } else if (read && !source.fromGoodCopy) {
        line = source.fetchText;
    } else if (read) {
        line = failure + "; read its last good copy" + ageOfCopy(source.guide, _now) + " instead";
    } else if (source.read == tSourceRun::CACHE_FAILED ||
               (!outcome.cacheFailure.empty() && !source.fetchFailed && !source.badCopy &&
                source.read != tSourceRun::GUIDE_FAILED)) {
        line = source.fetchText + "; not stored: the cache failed: " + outcome.cacheFailure;
    } else {
        // What the cache keeps is estimated from tonight's services and the remembered ones, less
        // those another source fills. With a, b and c known and b filled by the next source, the
        // line tells of 1 service filled and 2 other services kept.
        std::set<std::string> fed = source.services;
        const auto known = _state.sources().find(source.config->name);
        if (known != _state.sources().end()) {
            const std::set<std::string> before = keysOf(known->second.services);
            fed.insert(before.begin(), before.end());
        }
        for (const std::string& key : source.filledByOthers) fed.erase(key);
        line = failure + "; nothing stored from it";
        if (!source.filledByOthers.empty())
            line += "; the next source fills its " +
                    plural(source.filledByOthers.size(), "service", "services");
        const bool others = !source.filledByOthers.empty();
        if (!fed.empty())
            line += "; kept the cache's programmes of its " +
                    (others ? plural(fed.size(), "other service", "other services")
                            : plural(fed.size(), "service", "services"));
    }
    // Holds for a good copy as well as for a fresh one, as both went through the merge.
    if (read) {
        const cGuideMerge::tSourceCounts& counts = merge.counts()[static_cast<size_t>(source.rank)];
        line += ", " + plural(counts.programmes, "programme", "programmes") + " for " +
                plural(counts.services.size(), "service", "services");
        if (_verbose)
            line += ", " + std::to_string(counts.lost) + " of them lost to an earlier guide";
        if (!outcome.stored) line += ", not stored: the cache failed: " + outcome.cacheFailure;
    }
    if (source.unknownServices > 0)
        line += "; " + plural(source.unknownServices, "map line", "map lines") +
                " of services the box lacks skipped";
    if (!source.missingChannels.empty())
        line += "; the guide lacks the channel of " +
                plural(source.missingChannels.size(), "map line", "map lines") + " (" +
                joinedWith(source.missingChannels, ", ") + ")";
    for (const std::string& said : disagreements(source, outcome)) line += "; " + said;
    return line;
}

// A service without counts in the outcome has nothing to compare and is passed over, so a run that
// counted no service gives no lines.
std::vector<std::string> cSyncReport::disagreements(const tSourceRun& source,
                                                    const tRunOutcome& outcome) {
    std::vector<std::string> lines;
    for (const auto& fed : source.feeds) {
        const auto counts = outcome.counts.find(fed.first);
        if (counts == outcome.counts.end() || !counts->second.receiver.disagrees()) continue;
        for (const std::string& line :
             disagreementLines(fed.second, fed.first, counts->second.receiver.offBy))
            lines.push_back(line);
    }
    return lines;
}

std::string cSyncReport::serviceName(const std::string& key) const {
    const auto found = _serviceNames.find(key);
    return found == _serviceNames.end() ? key : found->second;
}

// Says one line for an idle run and none for a run that failed to store, whose cache failure
// report() has already told. Otherwise it adds up the services: 3 new in one and 4 in another make
// 7 new.
void cSyncReport::summarise(const tRunOutcome& outcome) {
    if (outcome.idle) {
        _output.say(cSyncOutput::INFO, "Every guide is unchanged and stored: nothing to do");
        return;
    }
    if (!outcome.stored) return;
    tReconcileCounts total;
    for (const auto& counted : outcome.counts) {
        const tReconcileCounts& done = counted.second;
        if (_verbose)
            _output.say(cSyncOutput::INFO, serviceName(counted.first) + ": " +
                                               std::to_string(done.added) + " new, " +
                                               std::to_string(done.updated) + " updated, " +
                                               std::to_string(done.unchanged) + " unchanged, " +
                                               std::to_string(done.removed) + " removed");
        total.added += done.added;
        total.updated += done.updated;
        total.unchanged += done.unchanged;
        total.removed += done.removed;
    }
    _output.say(cSyncOutput::INFO,
                "Stored " + plural(outcome.counts.size(), "service", "services") + ": " +
                    std::to_string(total.added) + " new, " + std::to_string(total.updated) +
                    " updated, " + std::to_string(total.unchanged) + " unchanged, " +
                    std::to_string(total.removed) + " removed, " + std::to_string(outcome.pruned) +
                    " ended over a day ago pruned");
}
