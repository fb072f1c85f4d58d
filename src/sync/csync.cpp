/*
 * Carries out one call of the sync: options and configuration are read, then the call answers the
 * status or, under an exclusive lock, removes imported rows, fetches only, or does a whole sync. A
 * whole sync obtains each source's guide and compares it with what the state and the cache hold;
 * if anything differs, the guides are read in configured order through a merge into one run on the
 * cache, which is finished or abandoned as a whole. New copies then get their lasting names, and
 * the report and the exit status follow. A tSourceRun carries a source's result from step to step,
 * _state from run to run. Copies are settled after reading, since how a copy was read decides its
 * name.
 */
#include "sync/csync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "cache/cdbiface.h"
#include "cache/creceivercheck.h"
#include "cache/crunstore.h"
#include "dvb/eventencoding.h"
#include "guide/cchannelmap.h"
#include "guide/cguideparser.h"
#include "guide/creaderfactory.h"
#include "sync/cgrabber.h"
#include "sync/clinecapture.h"
#include "sync/csourcefetcher.h"
#include "sync/csyncreport.h"

namespace {

// A new copy is on the disk before it replaces the last good one.
bool syncToDisk(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    // close() stands first in the condition, so the descriptor is closed whatever fsync() said,
    // and a failure of either counts.
    return close(fd) == 0 && synced;
}

// `text` with every `from` in it as `to`: messages name a file as it is
// after the run.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the text put in, so a `to` that contains `from` is not replaced
    // again: "a" as "aa" turns "aba" into "aabaa" and ends. `from` must not be empty, as an empty
    // text is found at each place.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "YYYY-MM-DD HH:MM" in local time.
std::string localTime(time_t when) {
    struct tm local;
    char text[32] = "";
    // A time that cannot be converted gives "", since the buffer starts out empty.
    if (localtime_r(&when, &local) != nullptr)
        strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Reads through a guide, keeping nothing.
class cNothingKept : public iGuideHandler {
  public:
    bool wantsChannels() const override { return false; }
    void onChannel(const std::string&, const std::vector<std::string>&) override {}
    bool onProgramme(cGuideParser&, const tProgrammeHead&) override { return true; }
};

// Whether a new copy can be read whole as a guide of `type`, the cache
// aside (it failed): an XMLTV guide parses, a Radio Times file is there.
bool guideParses(const std::string& file, const std::string& type, long long maxBytes) {
    if (type != "xmltv") return fileExists(file);
    cNothingKept nothing;
    cGuideParser parser(nothing);
    // The same limit makeReader() gives the real reader, so that both judge a copy by one size.
    parser.setMaxBytes(maxBytes);
    return parser.parse(file);
}

}  // namespace

int cSync::run(int argc, char* argv[]) {
    const tOptionsRead read = readSyncOptions(argc, argv, _out, _err, _options);
    if (read != OPTIONS_GO_ON) return read == OPTIONS_DONE ? kExitOk : kExitUsage;
    _output.setQuiet(_options.quiet);
    // systemd sets JOURNAL_STREAM for a service whose output goes to the journal; that it is set
    // is enough here, its value is not looked at.
    _output.setJournal(getenv("JOURNAL_STREAM") != nullptr);
    std::string error;
    if (!readSyncConfig(_options.configFile, _config, error)) {
        _output.say(cSyncOutput::ERROR, error);
        return kExitUsage;
    }
    _folder.reset(new cStateFolder(_config.state));
    // Answered before prepare() and the lock, so that a monitor that does not own the folder can
    // ask, even while a sync is running.
    if (_options.showStatus) return showStatus();
    if (_config.sources.empty()) {
        // The configuration as installed: every source still commented out.
        _output.say(cSyncOutput::WARNING,
                    "No source is configured in '" + _options.configFile + "': nothing to do");
        return kExitOk;
    }
    // The wait is drawn evenly from 0 to the jitter, both included: 300 gives anything from 0 to
    // 300 seconds. It comes before the lock, so a waiting run keeps no other out.
    if (_options.jitter > 0) {
        std::random_device seed;
        std::uniform_int_distribution<long> pick(0, _options.jitter);
        std::this_thread::sleep_for(std::chrono::seconds(pick(seed)));
    }
    // Must come before openLock(): the lock lies in this folder, which has to exist and have
    // passed its checks by then.
    if (!_folder->prepare()) {
        _output.say(cSyncOutput::ERROR, _folder->error());
        return kExitUsage;
    }
    const int lock = _folder->openLock();
    if (lock < 0) {
        _output.say(cSyncOutput::ERROR,
                    "Unable to open the lock '" + _folder->file("lock") + "': " + strerror(errno));
        return kExitAllFailed;
    }
    // LOCK_NB makes a second run give up at once instead of queueing behind the first. The kernel
    // drops the lock when its holder ends, so the file left behind by a killed run blocks nobody.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        _output.say(cSyncOutput::ERROR, "Another sync is running");
        return kExitBusy;
    }
    // Removing goes before fetching only where both options are set. The lock is held until the
    // chosen task has returned, so its saving of the state is covered too.
    const int result = _options.removeImported ? removeImported()
                       : _options.fetchOnly    ? fetchOnly()
                                               : sync();
    close(lock);
    return result;
}

// Tells how the guide stands by lines on the output and by the exit status, gravest first: a setup
// error gives kExitUsage, nothing stored or a service running out kExitAllFailed, and only after
// those do single failed sources count, as kExitSomeFailed. The state is read here, not saved.
int cSync::showStatus() {
    // A box whose guide was never set up is no healthy box.
    if (_config.sources.empty()) {
        _out << "Nothing is configured: '" << _options.configFile << "' names no source."
             << std::endl;
        return kExitUsage;
    }
    // A monitor of another user reads the state's copy for others.
    std::string stateFile = _folder->file("state.ini");
    // Only a refusal turns to the public copy. A state that is missing keeps its own name, so that
    // the message below names the file a sync would write.
    if (access(stateFile.c_str(), R_OK) != 0 && errno == EACCES)
        stateFile = _folder->file(kPublicState);
    if (!_state.load(stateFile)) {
        _output.say(cSyncOutput::ERROR,
                    "Unable to read '" + stateFile + "'" +
                        (errno == EACCES ? ": " + std::string(strerror(errno)) +
                                               " (the state folder is the sync's own: is it "
                                               "0711, its status.ini 0644?)"
                                         : ""));
        return kExitAllFailed;
    }
    std::vector<std::string> names;
    for (const tSyncSource& source : _config.sources) names.push_back(source.name);
    _state.print(_out, names);
    // A monitor runs this: the answer is in the exit status.
    const tRunState& last = _state.run();
    if (!last.setupError.empty()) {
        _out << "The last run could not start: " << last.setupError << std::endl;
        return kExitUsage;
    }
    if (last.at == 0 || !last.stored) return kExitAllFailed;
    // One reading of the clock serves both tests below, so they agree on where the day ends.
    const time_t now = _clock();
    const std::vector<std::string> short_ = servicesRunningOut(names, now);
    for (const std::string& line : short_) _out << line << std::endl;
    if (!short_.empty()) return kExitAllFailed;
    // A state from before services were remembered: the newest stop tells.
    if (_state.services().empty() && last.lastStop <= now + 86400) {
        _out << "The newest programme stored ends within a day." << std::endl;
        return kExitAllFailed;
    }
    return last.failed > 0 ? kExitSomeFailed : kExitOk;
}

// Gives a line for each service whose guide ends within a day, judged by the cache where it can be
// read and by the remembered state otherwise. An empty list means that no such service was found.
std::vector<std::string> cSync::servicesRunningOut(const std::vector<std::string>& sources,
                                                   time_t now) const {
    cDbIface* db = cDbIface::getInstance();
    std::map<std::string, cDbIface::tRowsAhead> rows;
    const bool read = db->openDb(_config.database, true) && db->getRowsAhead(now, rows);
    // Taken before closeDb(), while it still tells of the opening or reading above; the opening's
    // message serves where no failure was noted.
    const std::string failure =
        db->lastFailure().empty() ? db->getLastErrorMsg() : db->lastFailure();
    db->closeDb();
    std::vector<std::string> lines;
    for (const auto& keyed : _state.services()) {
        // The names are separated by blanks, and one that is still configured is enough: "a b"
        // counts when only b is left. A service whose sources have all gone is passed over, as no
        // run would fill it again.
        std::istringstream fed(keyed.second.sources);
        std::string name;
        bool configured = false;
        while (fed >> name)
            configured =
                configured || std::find(sources.begin(), sources.end(), name) != sources.end();
        if (!configured) continue;
        // Where the cache cannot be read, as the last run left it.
        const auto held = rows.find(keyed.first);
        // A service without rows in a cache that was read has nothing ahead: it gets 0, which lies
        // before `now` and so is told as "no programme ahead".
        const time_t lastStop = !read                ? keyed.second.lastStop
                                : held == rows.end() ? 0
                                                     : held->second.lastStop;
        // 86400 seconds are a day. With `now` at 1000000, a guide ending at 1086400 is still
        // reported and one ending at 1086401 is not; one ending at 1000000 or earlier has no
        // programme ahead.
        if (lastStop > now + 86400) continue;
        const std::string service = "Service '" +
                                    (keyed.second.name.empty() ? keyed.first : keyed.second.name) +
                                    "' (" + keyed.first + ")";
        lines.push_back(service + (lastStop <= now ? ": no programme ahead"
                                                   : ": its guide ends " + localTime(lastStop) +
                                                         ", within a day"));
    }
    // The note qualifies the lines above it. With no service running out there is nothing to
    // qualify, and the list stays empty.
    if (!read && !lines.empty())
        lines.push_back("(as the last run left the cache, which cannot be read: " + failure + ")");
    return lines;
}

// Puts what decides how a guide is read into one text, which nothingChanged() compares as a whole:
// any difference has an unchanged guide read again. Database /db, window 86400, type xmltv, map /m
// changed at 500, no service and shift 0 give "/db|86400|xmltv|/m@500||0".
std::string cSync::settingsOf(const tSyncSource& source) const {
    struct stat map;
    // The map's time of change is part of the text, so editing the map counts as a change. No map,
    // or one that cannot be examined, stands as 0.
    const long long mapChanged =
        !source.map.empty() && stat(source.map.c_str(), &map) == 0 ? map.st_mtime : 0;
    std::ostringstream text;
    text << _config.database << "|" << _config.window << "|" << source.type << "|" << source.map
         << "@" << mapChanged << "|" << source.service << "|" << source.shift;
    // Said only when set, so that what a source without them said stays the same.
    if (!source.language.empty()) text << "|language=" << source.language;
    if (!source.authority.empty()) text << "|authority=" << source.authority;
    if (!source.timezone.empty()) text << "|timezone=" << source.timezone;
    return text.str();
}

bool cSync::databaseWritable(std::string& error) const {
    // SQLite writes the database and a journal beside it: both must be
    // writable, or every night that changes something fails.
    const std::string& file = _config.database;
    // The folder by cases: "epg.db" gives ".", "/epg.db" gives "/", and "/var/cache/epg.db" gives
    // "/var/cache".
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : file.substr(0, slash);
    // The file is asked about before its folder, and the first to refuse is the one named.
    // access() refuses on a read-only mount as well as for missing permission, which is how a
    // unit's sandbox shows itself.
    const char* blocked = access(file.c_str(), W_OK) != 0     ? file.c_str()
                          : access(folder.c_str(), W_OK) != 0 ? folder.c_str()
                                                              : nullptr;
    if (blocked == nullptr) return true;
    error = _options.configFile + ":" + std::to_string(_config.databaseLine) + ": '" + blocked +
            "' is read-only to quarnel-sync (" + strerror(errno) + ")";
    // Under systemd the unit's sandbox is the likely cause.
    if (getenv("INVOCATION_ID") != nullptr)
        error +=
            ": the unit may write only its ReadWritePaths=; add '" + folder +
            "' with 'systemctl edit quarnel-sync.service' ([Service], ReadWritePaths=" + folder +
            ")";
    return false;
}

// Tests before any fetching what fetching cannot mend: the cache opens and has its tables, it can
// be written, and each map can be read. The first trouble ends the test and is named with its line
// in the configuration. The cache is closed again on each path; store() opens it anew.
bool cSync::checkSetup(std::string& error) {
    cDbIface* db = cDbIface::getInstance();
    const bool opened = db->openDb(_config.database);
    // A writer holding the cache is tonight's trouble, not the setup's.
    const bool usable = opened && (db->hasTables() || db->lastFailureCode() == SQLITE_BUSY ||
                                   db->lastFailureCode() == SQLITE_LOCKED);
    if (!usable) {
        error = _options.configFile + ":" + std::to_string(_config.databaseLine) +
                ": unable to open database '" + _config.database +
                "': " + (opened ? db->lastFailure() : db->getLastErrorMsg());
    }
    db->closeDb();
    if (!usable) return false;
    if (!databaseWritable(error)) return false;
    for (const tSyncSource& source : _config.sources) {
        std::vector<tMapLine> lines;
        // Cleared first: where reading the map fails without setting errno, an older value would
        // be shown as the reason.
        errno = 0;
        if (!source.map.empty() && !readMapFile(source.map, lines)) {
            error = _options.configFile + ":" + std::to_string(source.mapLine) +
                    ": cannot open the map '" + source.mapAsWritten + "'" +
                    (source.mapAsWritten != source.map ? " ('" + source.map + "')" : "") +
                    (errno != 0 ? std::string(": ") + strerror(errno) : std::string());
            return false;
        }
    }
    return true;
}

// Takes the importer's rows out of the cache, then makes the state agree with that. The order
// matters: were the state changed first and the removal to fail, the state would deny rows that
// are still there.
int cSync::removeImported() {
    cDbIface* db = cDbIface::getInstance();
    long long removed = 0;
    const bool done = db->openDb(_config.database) && db->removeImportedRows(removed);
    const std::string failure = db->lastFailure();
    db->closeDb();
    if (!done) {
        _output.say(cSyncOutput::ERROR, "Unable to take the importer's rows out of '" +
                                            _config.database + "': " + failure);
        return kExitAllFailed;
    }
    // The next run, if any, finds the cache without them and stores afresh.
    const std::string stateFile = _folder->file("state.ini");
    if (_state.load(stateFile)) {
        // With `imported` false nothingChanged() cannot call the next run idle, so the guides are
        // read again even if their servers say they are the same.
        for (auto& source : _state.sources()) source.second.imported = false;
        // servicesRunningOut() walks this list too; left in place, it would report services
        // emptied on purpose as having no programme ahead.
        _state.services().clear();
        _state.save(*_folder);
    }
    _output.say(cSyncOutput::INFO, "Removed " + plural(removed, "row", "rows") +
                                       " the importer stored from '" + _config.database +
                                       "'; the receiver's own events stay");
    return kExitOk;
}

// Fetches each source and keeps its copy without storing anything in the cache. No reader runs
// here, so guideParses() judges a new copy: a good one becomes .guide, another becomes .bad and
// counts as a failure. One failure among three sources gives kExitSomeFailed, three give
// kExitAllFailed.
int cSync::fetchOnly() {
    const std::string stateFile = _folder->file("state.ini");
    if (!_state.load(stateFile))
        _output.say(cSyncOutput::WARNING, "Unable to read '" + stateFile + "'; starting afresh");
    int failed = 0;
    for (const tSyncSource& config : _config.sources) {
        tSourceRun source;
        source.config = &config;
        obtain(source);
        tSourceState& state = _state.sources()[config.name];
        // Only a fresh copy is parsed. A source that was unchanged is therefore not `readable`,
        // and its validators and `imported` mark stay as the state has them.
        const bool readable =
            source.fresh && guideParses(source.guide, config.type, config.maxBytes);
        if (source.fresh) {
            const std::string kept = _folder->file(config.name + (readable ? ".guide" : ".bad"));
            if (readable) syncToDisk(source.guide);
            rename(source.guide.c_str(), kept.c_str());
            // Comes before the state is saved at the end: validators that outlived their copy in a
            // power cut would have the server call a guide unchanged that is not here.
            _folder->syncEntries();
            source.guide = kept;
            if (!readable) {
                source.fetchFailed = true;
                source.reason = "its guide cannot be read (kept as " + config.name + ".bad)";
            }
        }
        if (source.fetchFailed) {
            ++failed;
            _output.say(cSyncOutput::WARNING, config.name + ": failed: " + source.reason);
            continue;
        }
        if (readable) {
            // The next run reads it, and stores it.
            state.validators = source.validators;
            state.fingerprint = source.fingerprint;
            // The new validators will have the server call this guide unchanged next time; this
            // mark is what makes sync() read it all the same.
            state.imported = false;
        }
        _output.say(cSyncOutput::INFO, config.name + ": " + source.fetchText + "; its guide is '" +
                                           source.guide + "'");
    }
    if (!_state.save(*_folder)) {
        _output.say(cSyncOutput::ERROR,
                    "Unable to write '" + stateFile + "' or its status.json: " + strerror(errno));
        return kExitSomeFailed;
    }
    if (failed == static_cast<int>(_config.sources.size())) return kExitAllFailed;
    return failed > 0 ? kExitSomeFailed : kExitOk;
}

// The settings are noted before the fetching, which may take long: a map edited meanwhile has a
// later time than this text holds, so the next comparison sees the edit.
void cSync::obtain(tSourceRun& source) {
    source.settings = settingsOf(*source.config);
    cSourceFetcher(*_folder, _state, _config.window).obtain(source);
}

// Checks the cache against what the state says was stored, and stops at the first difference with
// `why` filled for the journal. Only a cache that can be read, with the same services and the
// expected rows, lets a run stay idle.
bool cSync::cacheHoldsTheGuides(time_t now, std::string& why) const {
    cDbIface* db = cDbIface::getInstance();
    std::map<std::string, cDbIface::tRowsAhead> rows;
    const bool opened = db->openDb(_config.database, true);
    // An empty text means that the services could not be read. It counts as an unreadable cache
    // below, and is not compared with the remembered one.
    const std::string services = opened ? servicesFingerprint(*db) : std::string();
    const bool read = !services.empty() && db->getRowsAhead(now, rows);
    db->closeDb();
    if (!read) {
        why = "The cache cannot be read to see whether it holds the guides";
        return false;
    }
    if (services != _state.run().servicesFingerprint) {
        why = "The receiver's services changed since the guides were stored";
        return false;
    }
    // What the last run stored for each service, less what has ended since.
    for (const auto& keyed : _state.services()) {
        const tServiceState& stored = keyed.second;
        // A service whose last stored programme has ended has nothing left to look for, and its
        // empty cache is no loss.
        if (stored.lastStop <= now) continue;
        const cDbIface::tRowsAhead& held = rows[keyed.first];
        // Time takes rows from the front, so fewer than were stored is normal while the end must
        // stay the same. With 40 stored up to 9000, 35 up to 9000 pass; none, 35 up to 8000, or 41
        // do not.
        if (held.own == 0 || held.ownLastStop != stored.lastStop || held.own > stored.ahead) {
            why = "The cache no longer holds what the guides gave service '" +
                  (stored.name.empty() ? keyed.first : stored.name) + "' (" + keyed.first + ")";
            return false;
        }
    }
    return true;
}

// A run is idle only if each source is unchanged, was fetched without failure, and was imported
// under the same settings. One miss has all guides read again, since the merge needs them side by
// side to settle which source fills a slot. An empty list would pass, but run() has returned
// before that.
bool cSync::nothingChanged(const std::vector<tSourceRun>& sources) const {
    if (_options.force) return false;
    for (const tSourceRun& source : sources) {
        const auto known = _state.sources().find(source.config->name);
        if (!source.unchanged || source.fetchFailed || known == _state.sources().end() ||
            !known->second.imported || known->second.settings != source.settings)
            return false;
    }
    return true;
}

// Builds a reader set up for one source. Null means that there is no reader for the type, that the
// time zone is missing, or that the settings were refused; the callers take it as a failed
// reading.
std::unique_ptr<iEpgReader> cSync::makeReader(const tSyncSource& config, time_t now,
                                              iServiceSink* sink) const {
    std::unique_ptr<iEpgReader> reader(cReaderFactory::createReader(config.type));
    tReaderSettings settings;
    settings.mapFile = config.map;
    settings.mapFound = !config.map.empty();
    // A service reference and a service name go into separate settings, at most one of them marked
    // as found; an empty value marks neither.
    if (isServiceReference(config.service)) {
        settings.serviceRef = config.service;
        settings.serviceRefFound = true;
    } else if (!config.service.empty()) {
        settings.serviceName = config.service;
        settings.nameFound = true;
    }
    settings.language = config.language;
    settings.authority = config.authority;
    const auto zone = _zones.find(config.name);
    if (zone != _zones.end()) settings.zone = zone->second;
    // store() loads the zones before any reading, so one that is missing here could not be loaded.
    // The source fails then, rather than have its times taken in another zone.
    if (!config.timezone.empty() && !settings.zone) return nullptr;
    if (!reader || !reader->useSettings(settings)) return nullptr;
    // An XMLTV guide's texts are UTF-8; Radio Times listings are stored as they are.
    reader->setTextEncoding(config.type == "xmltv" ? TEXT_UTF8 : TEXT_RAW);
    reader->setWindow(_config.window);
    reader->setNow(now);
    reader->setShift(config.shift);
    // The guide as read counts against max_size, after gzip or xz.
    reader->setMaxBytes(config.maxBytes);
    reader->setSpoolFolder(_config.state);
    reader->setSkipUnknownServices(true);
    reader->setSink(sink);
    return reader;
}

// Reads one guide into the merge and sorts the result: READ, GUIDE_FAILED, after which another
// source may fill in, or CACHE_FAILED, which ends the reading for all. What the reader learned
// about services is kept in `source` whichever it is, once there was a reader.
tSourceRun::tRead cSync::readSource(tSourceRun& source, cGuideMerge& merge, time_t now, bool last) {
    std::unique_ptr<iEpgReader> reader = makeReader(*source.config, now, &merge);
    if (!reader) {
        source.reason = "its settings cannot be read";
        return tSourceRun::GUIDE_FAILED;
    }
    merge.beginSource(last);
    cDbIface* db = cDbIface::getInstance();
    // loadFile() says only that it failed, not whose fault it was. A count that rises meanwhile,
    // say from 2 to 3, lays it on the cache.
    const int failures = db->failureCount();
    const bool loaded = reader->loadFile(source.guide) && reader->handOver();
    for (const tServiceReport& report : reader->getReports())
        source.feeds[report.key] = report.feeds;
    for (const tServiceReport& report : reader->getReports()) {
        // Noted even if the reading failed: store() needs the services of a failed source to tell
        // which of them others filled and which to leave as they are.
        source.services.insert(report.key);
        _serviceNames.emplace(report.key, report.service);
    }
    merge.noteServices(source.services);
    source.unknownServices = reader->unknownServices();
    source.missingChannels = reader->missingChannels();
    source.afterWindow = reader->programmesAfterWindow();
    // Asked before `loaded`, as a failing cache can also stop the loading. Taken for a failure of
    // the guide, it would have a good new copy put aside as .bad.
    if (merge.passFailed() || db->failureCount() != failures) {
        source.reason = "the cache failed: " + db->lastFailure();
        return tSourceRun::CACHE_FAILED;
    }
    if (loaded && merge.counts().back().programmes > 0) return tSourceRun::READ;
    // Takes back what a guide that failed midway had already handed over, so that it is not stored
    // along with the other sources' programmes.
    merge.dropSource();
    source.reason = loaded ? "no programme in the window" : "its guide cannot be read";
    return tSourceRun::GUIDE_FAILED;
}

// Reads the first guide once more when merge.finish() asks for it. The same `now` gives the same
// window, and `source` is left as the first reading filled it.
bool cSync::readFirstAgain(const tSourceRun& source, cGuideMerge& merge, time_t now,
                           cLineCapture& capture) const {
    std::unique_ptr<iEpgReader> reader = makeReader(*source.config, now, &merge);
    const bool read = reader && reader->loadFile(source.guide) && reader->handOver();
    // What its reader says was said the first time.
    capture.take();
    return read;
}

// Reads a source and, where its new copy fails as a guide, puts that aside and reads the last good
// copy instead. Afterwards `read` tells how the copy read last went, while `reason` still tells
// why the new one failed.
void cSync::readSourceOrGoodCopy(tSourceRun& source, cGuideMerge& merge, time_t now,
                                 cLineCapture& capture, bool last) {
    source.read = readSource(source, merge, now, last);
    const std::vector<std::string> said = capture.take();
    source.lines.insert(source.lines.end(), said.begin(), said.end());
    // Why the guide failed, in its reader's words where it gave some.
    if (source.read == tSourceRun::GUIDE_FAILED) {
        // Searched from the end for the last line that says something of the guide itself: after
        // "bad tag" and "error setting data" the reason is "bad tag". Where no line qualifies, the
        // reason readSource() gave stays.
        for (auto line = said.rbegin(); line != said.rend(); ++line) {
            if (*line == "error setting data" || isCacheLine(*line)) continue;
            source.reason = *line;
            break;
        }
    }
    // After a cache failure the copy may well be good, so it keeps its name until settleCopies()
    // judges it. A guide that is not fresh has no older copy to fall back on.
    if (source.read != tSourceRun::GUIDE_FAILED || !source.fresh) return;
    // Kept apart for a look, never over the last good copy, which is read instead.
    const std::string bad = _folder->file(source.config->name + ".bad");
    rename(source.guide.c_str(), bad.c_str());
    for (std::string& line : source.lines) line = renamed(line, source.guide, bad);
    source.reason = renamed(source.reason, source.guide, bad);
    source.badCopy = true;
    // No longer fresh, so that settleCopies() passes it over: it has its lasting name already.
    source.fresh = false;
    source.guide = bad;
    const std::string good = _folder->file(source.config->name + ".guide");
    // Without a good copy the source stays GUIDE_FAILED, and its guide is the .bad file.
    if (!fileExists(good)) return;
    // Put aside because the second readSource() may set a reason of its own.
    const std::string reason = source.reason;
    source.guide = good;
    source.fromGoodCopy = true;
    source.read = readSource(source, merge, now, last);
    const std::vector<std::string> again = capture.take();
    source.lines.insert(source.lines.end(), again.begin(), again.end());
    source.reason = reason;
}

// Reads the guides in configured order into the merge, then finishes the run on the cache and
// fills `outcome`. A guide that fails is passed over, whereas a cache that fails ends the reading
// and has the run abandoned.
void cSync::store(std::vector<tSourceRun>& sources, cGuideMerge& merge, time_t now,
                  tRunOutcome& outcome) {
    cDbIface* db = cDbIface::getInstance();
    if (!db->openDb(_config.database)) {
        outcome.cacheFailure = db->getLastErrorMsg();
        db->closeDb();
        return;
    }
    // What the readers and the cache say is said again, each line with its
    // source and its journal priority.
    cLineCapture capture(std::cout);
    // Read before the run's storing thread starts: reading a zone sets TZ
    // for a moment.
    for (const tSourceRun& source : sources) {
        const tSyncSource& config = *source.config;
        if (config.timezone.empty() || _zones.count(config.name) != 0) continue;
        std::shared_ptr<cZoneClock> zone = std::make_shared<cZoneClock>();
        // Two days more at either end cover times just outside the window: with `now` on day 10
        // and a window of 7 days, the zone is loaded for days 8 to 19. A zone that fails to load
        // is not kept, and makeReader() then refuses its source.
        if (zone->load(config.timezone, now - 2 * 86400, now + _config.window + 2 * 86400))
            _zones[config.name] = zone;
    }
    cRunStore run(*db, now);
    int guides = 0;
    for (const tSourceRun& source : sources) guides += source.guide.empty() ? 0 : 1;
    if (guides == 1) merge.passTo(&run);
    merge.mergeInto(&run);
    bool cacheHeld = true;
    for (tSourceRun& source : sources) {
        if (source.guide.empty()) continue;
        // Counts the guides still to come: of three, the calls see 2, 1 and 0, so only the third
        // is told that it is the last.
        readSourceOrGoodCopy(source, merge, now, capture, --guides == 0);
        // Set at once, while the newest entry of the merge's counts is this source's; a source
        // that was not read keeps -1.
        if (source.read == tSourceRun::READ)
            source.rank = static_cast<int>(merge.counts().size()) - 1;
        // The sources still to come need the same cache, so they are not tried and stay NOT_READ.
        if (source.read == tSourceRun::CACHE_FAILED) {
            cacheHeld = false;
            outcome.cacheFailure = db->lastFailure();
            break;
        }
    }
    // Priority is per slot: where a source could not be read (it failed,
    // or its copy is stale), the next source's programmes fill its
    // services; a service no source could read stays as it is.
    std::set<std::string> read;
    for (const tSourceRun& source : sources)
        if (source.read == tSourceRun::READ)
            read.insert(source.services.begin(), source.services.end());
    std::set<std::string> leaveOut;
    // If a source that was read feeds s1, and a failed one s1 and s2, then s1 goes to the failed
    // one's filledByOthers and s2 to leaveOut. `read` has to be complete first, because a later
    // source may have filled an earlier one's service.
    for (tSourceRun& source : sources) {
        if (source.read == tSourceRun::READ) continue;
        for (const std::string& key : source.services)
            (read.count(key) != 0 ? source.filledByOthers : leaveOut).insert(key);
    }
    const bool anyRead = std::any_of(sources.begin(), sources.end(), [](const tSourceRun& source) {
        return source.read == tSourceRun::READ;
    });
    if (cacheHeld && anyRead) {
        const int failures = db->failureCount();
        // anyRead holds here, so a source is found and `first` can be followed.
        const auto first =
            std::find_if(sources.begin(), sources.end(),
                         [](const tSourceRun& source) { return source.read == tSourceRun::READ; });
        const auto readFirst = [&]() { return readFirstAgain(*first, merge, now, capture); };
        // Each step runs only if the one before it succeeded, so the run is not finished on a
        // merge that failed or stopped midway.
        outcome.stored = !merge.passFailed() && merge.finish(leaveOut, readFirst) && run.finish();
        // A failure noted by the database itself explains more than the merge can, so it is given
        // first.
        if (!outcome.stored && db->failureCount() != failures) {
            outcome.cacheFailure = db->lastFailure();
        } else if (!outcome.stored) {
            outcome.cacheFailure =
                merge.failure().empty() ? "a row could not be stored" : merge.failure();
        }
    }
    // Reached by each way of not storing: a cache that failed, no source read, or a finish that
    // went wrong.
    if (!outcome.stored) run.abandon();
    outcome.counts = run.counts();
    outcome.pruned = run.pruned();
    // What the next run finds the cache to hold, if it holds the guides still.
    if (outcome.stored) {
        // Read after the run is finished and before closeDb(), so that both tell of the cache with
        // the new rows in it. The rows are not asked for when the services cannot be read.
        outcome.servicesFingerprint = servicesFingerprint(*db);
        outcome.cacheRead =
            !outcome.servicesFingerprint.empty() && db->getRowsAhead(now, outcome.rowsAhead);
    }
    outcome.lines = capture.take();
    db->closeDb();
}

// Gives the copies that are still fresh their lasting names, and corrects the messages and `guide`
// to match. A copy that cannot be moved stays fresh under the name it has, with a warning.
void cSync::settleCopies(std::vector<tSourceRun>& sources) {
    for (tSourceRun& source : sources) {
        if (!source.fresh) continue;
        const tSyncSource& config = *source.config;
        // Read whole, or readable whole where the cache stopped the reading.
        const bool good = source.read == tSourceRun::READ ||
                          guideParses(source.guide, config.type, config.maxBytes);
        const std::string kept = _folder->file(config.name + (good ? ".guide" : ".bad"));
        // A good copy that did not reach the disk must not take the place of the last good one, so
        // the rename is skipped.
        if (good && !syncToDisk(source.guide)) {
            _output.say(cSyncOutput::WARNING,
                        config.name + ": unable to keep its new copy as '" + kept + "'");
            continue;
        }
        // rename() puts the new file in the old one's place in one step, so .guide names a whole
        // copy at each moment.
        if (rename(source.guide.c_str(), kept.c_str()) != 0) {
            _output.say(cSyncOutput::WARNING,
                        config.name + ": unable to keep its new copy as '" + kept + "'");
            continue;
        }
        for (std::string& line : source.lines) line = renamed(line, source.guide, kept);
        source.reason = renamed(source.reason, source.guide, kept);
        source.guide = kept;
        source.fresh = false;
        source.badCopy = !good;
    }
    // Once after the loop, as one flush of the folder covers all the renames.
    if (!_folder->syncEntries())
        _output.say(cSyncOutput::WARNING, "Unable to make the state folder's new copies durable: " +
                                              std::string(strerror(errno)));
}

// Does a whole sync. The setup is checked before fetching, so that a run which could not store
// does not trouble the servers. The report comes last, when the copies have their names and the
// cache has been written or left alone.
int cSync::sync() {
    const std::string stateFile = _folder->file("state.ini");
    if (!_state.load(stateFile))
        _output.say(cSyncOutput::WARNING, "Unable to read '" + stateFile + "'; starting afresh");
    std::string setupError;
    if (!checkSetup(setupError)) {
        _output.say(cSyncOutput::ERROR, setupError);
        // --status answers with it until a run starts again.
        _state.run().at = _clock();
        _state.run().setupError = setupError;
        _state.save(*_folder);
        return kExitUsage;
    }
    _state.run().setupError.clear();
    // Sized once and not grown; each entry points at its source in _config, which must not change
    // while the run lasts.
    std::vector<tSourceRun> sources(_config.sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        sources[i].config = &_config.sources[i];
        obtain(sources[i]);
    }
    // Taken once the guides are here, however long fetching took: the
    // guides are read and stored as of one time.
    const time_t now = _clock();
    tRunOutcome outcome;
    outcome.idle = nothingChanged(sources);
    // Nothing changed in the guides, but the receiver may have emptied its
    // cache or rescanned: the cache, not the state, says what is stored.
    std::string why;
    // The cache is asked only if the guides alone gave no reason to read: otherwise they are
    // stored anyway.
    if (outcome.idle && !cacheHoldsTheGuides(now, why)) {
        outcome.idle = false;
        _output.say(cSyncOutput::INFO, why + ": storing them again");
    }
    // Made for an idle run too, because the report takes it; it has read nothing then.
    cGuideMerge merge;
    merge.setSpoolFolder(_config.state);
    if (outcome.idle) {
        // A copy made again the same is the one kept already.
        for (tSourceRun& source : sources)
            if (source.fresh) unlink(source.guide.c_str());
    } else {
        store(sources, merge, now, outcome);
        // Must follow store(), which may read the first guide a second time under the name it
        // still has here.
        settleCopies(sources);
    }
    // An unchanged guide lacks what it lacked when last read.
    if (outcome.idle) {
        for (tSourceRun& source : sources) {
            // The channels are kept as one text with '|' between them: "uk.map:3 'c1'|uk.map:7
            // 'c2'" gives two, and empty pieces are dropped.
            std::istringstream missing(_state.sources()[source.config->name].missing);
            for (std::string line; std::getline(missing, line, '|');)
                if (!line.empty()) source.missingChannels.push_back(line);
        }
    }
    cSyncReport reporter(_output, _state, *_folder, _config.database, _options.verbose);
    reporter.setServiceNames(_serviceNames);
    const bool stateKept = reporter.report(sources, merge, outcome, now);
    return exitStatus(sources, outcome, stateKept);
}

// An idle run stored nothing and is still no failure; a run that set out to store and did not is
// kExitAllFailed, whatever its sources did. One failed source, or a state that could not be kept,
// makes it kExitSomeFailed.
int cSync::exitStatus(const std::vector<tSourceRun>& sources, const tRunOutcome& outcome,
                      bool stateKept) const {
    if (!outcome.idle && !outcome.stored) return kExitAllFailed;
    for (const tSourceRun& source : sources)
        if (cSyncReport::hasFailed(source, outcome.idle)) return kExitSomeFailed;
    return stateKept ? kExitOk : kExitSomeFailed;
}
