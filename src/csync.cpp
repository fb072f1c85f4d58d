/*
 * Runs one sync from command line to exit status. run() parses the options, reads the
 * configuration, takes the lock and calls sync(), which obtains the guides one after another,
 * takes the time, and then either finds nothing changed or lets store() read, merge and write
 * them. Each source's tSourceRun carries its flags and texts from step to step, and report() turns
 * them into log lines and into the saved state that the next run compares with. The state has to
 * be loaded before the first source is obtained, and is saved after store() has settled what was
 * kept.
 */
#include "csync.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "cdbiface.h"
#include "cgrabber.h"
#include "creaderfactory.h"
#include "crunstore.h"
#include "eventencoding.h"
#include "toolcmdline.h"

namespace {

const char kVersion[] = "quarnel-sync 0.1";

bool exists(const std::string& file) {
    struct stat info;
    return stat(file.c_str(), &info) == 0;
}

// A fetched copy's size and CRC-32: a guide served or grabbed again the
// same is known as unchanged.
std::string contentFingerprint(const std::string& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(file.c_str(), "rb"), fclose);
    if (!in) return "";
    // zlib's starting value. Feeding each block the CRC of the blocks before it gives the same
    // result as one pass over the whole file, so a guide need not fit in memory.
    uLong crc = crc32(0L, Z_NULL, 0);
    long long size = 0;
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        crc = crc32(crc, buffer, static_cast<uInt>(got));
        size += static_cast<long long>(got);
    }
    char text[64];
    // Nine bytes "123456789" give "9:cbf43926", and an empty file gives "0:00000000". The text is
    // only compared for equality with the one in the state, so a change to this format makes each
    // kept guide look changed once.
    snprintf(text, sizeof text, "%lld:%08lx", size, static_cast<unsigned long>(crc));
    return text;
}

// A new copy is on the disk before it replaces the last good one.
bool syncToDisk(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when fsync() failed; the file
    // counts as synced only if both succeed.
    return close(fd) == 0 && synced;
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The day in local time. The text stays empty for a time of zero or less and for one that
// localtime_r cannot convert, so a guide without a last stop shows no date.
std::string dateOf(time_t when) {
    struct tm local;
    char text[16] = "";
    if (when > 0 && localtime_r(&when, &local) != nullptr)
        strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string joined(const std::set<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : " ") + key;
    return text;
}

// The inverse of joined(): splits at white space, so a key must not contain any. Duplicates
// collapse, and an empty text gives an empty set.
std::set<std::string> keysOf(const std::string& text) {
    std::set<std::string> keys;
    std::istringstream words(text);
    std::string key;
    while (words >> key) keys.insert(key);
    return keys;
}

}  // namespace

void cSync::showUsage(std::ostream& to) const {
    to << "Usage: quarnel-sync [-c FILE] [-v|-q] [--force] [--jitter SECONDS] [--status]\n"
          "Fetches every guide the configuration lists, merges them by priority and stores\n"
          "them in the receiver's EPG cache in one run; a guide that cannot be had leaves its\n"
          "services' programmes as they are.\n"
          "\n"
          "  -c, --config FILE    the configuration (default /etc/quarnel/sync.conf)\n"
          "  -v, --verbose        say what each guide gave to each service\n"
          "  -q, --quiet          say nothing but failures\n"
          "      --force          read and store the guides even if none changed\n"
          "      --jitter SECONDS wait a random time up to SECONDS first (for cron)\n"
          "      --status         say when each guide last succeeded, and stop\n"
          "  -h, -?, --help       show this help\n"
          "  -V, --version        show the version\n"
          "\n"
          "Exit status: 0 every guide fetched or unchanged; 1 some failed, the rest stored;\n"
          "2 usage or configuration; 3 every guide failed or the cache could not be written;\n"
          "4 another sync is running.\n";
}

int cSync::parseOptions(int argc, char* argv[]) {
    // The options without a short letter start at 256, above every character value, so their codes
    // cannot collide with a letter or with the ':' and '?' that getopt_long returns for errors.
    enum { FORCE = 256, JITTER, STATUS };
    static const struct option kOptions[] = {
        {"config", required_argument, nullptr, 'c'},
        {"verbose", no_argument, nullptr, 'v'},
        {"quiet", no_argument, nullptr, 'q'},
        {"force", no_argument, nullptr, FORCE},
        {"jitter", required_argument, nullptr, JITTER},
        {"status", no_argument, nullptr, STATUS},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // Help is looked for before getopt_long runs, because getopt_long returns '?' for an unknown
    // option as well, and -? could not be told from a mistake.
    if (asksForHelp(argc, argv)) {
        showUsage(_out);
        return kExitOk;
    }
    // getopt keeps its position in a global, so it is set back to the first argument here. With
    // opterr at 0 and the leading ':' in the option string it prints nothing itself and returns
    // ':' for a missing value, leaving the wording to reportUsageError.
    optind = 1;
    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, ":c:vqhV", kOptions, nullptr)) != -1) {
        switch (opt) {
            case 'c':
                _configFile = optarg;
                break;
            case 'v':
                _verbose = true;
                break;
            case 'q':
                _quiet = true;
                break;
            case FORCE:
                _force = true;
                break;
            case JITTER: {
                char* end = nullptr;
                const long seconds = strtol(optarg, &end, 10);
                // The whole value must be a number: "90s" stops at the 's' and is refused, and so
                // is an empty value, where strtol moves nowhere. A number too large for a long
                // comes back as the largest long and fails the upper limit.
                if (end == optarg || *end != '\0' || seconds < 0 || seconds > 86400) {
                    _err << "quarnel-sync: --jitter takes 0 to 86400 seconds, not '" << optarg
                         << "'\n";
                    return kExitUsage;
                }
                _jitter = seconds;
                break;
            }
            case STATUS:
                _showStatus = true;
                break;
            case 'h':
                showUsage(_out);
                return kExitOk;
            case 'V':
                _out << kVersion << "\n";
                return kExitOk;
            default:
                reportUsageError(_err, "quarnel-sync", opt, argv);
                showUsage(_err);
                return kExitUsage;
        }
    }
    // The program takes no plain arguments, so whatever getopt_long left over is a usage error.
    if (optind < argc) {
        reportUsageError(_err, "quarnel-sync", 0, argv);
        showUsage(_err);
        return kExitUsage;
    }
    if (_verbose && _quiet) {
        _err << "quarnel-sync: -v and -q do not go together\n";
        return kExitUsage;
    }
    return kContinue;
}

// Only INFO lines are dropped by -q; warnings and errors still go to the error stream. With the
// journal on, a warning starts with "<4>", the prefix from which the journal takes the line's
// priority.
void cSync::say(tLevel level, const std::string& text) {
    if (_quiet && level == INFO) return;
    std::ostream& to = level == INFO ? _out : _err;
    if (_journal) to << "<" << static_cast<int>(level) << ">";
    to << text << std::endl;
}

int cSync::run(int argc, char* argv[]) {
    const int parsed = parseOptions(argc, argv);
    if (parsed != kContinue) return parsed;
    // systemd sets this variable for services whose output goes to the journal; elsewhere the
    // priority prefixes would only be noise in the text.
    _journal = getenv("JOURNAL_STREAM") != nullptr;
    std::string error;
    if (!readSyncConfig(_configFile, _config, error)) {
        say(ERROR, error);
        return kExitUsage;
    }
    const std::string stateFile = _config.state + "/state.ini";
    // Status is answered before the state folder is made and the lock is taken, so it neither
    // creates anything nor waits for or disturbs a running sync. It prints past say(), so -q does
    // not silence it.
    if (_showStatus) {
        if (!_state.load(stateFile)) {
            say(ERROR, "Unable to read '" + stateFile + "'");
            return kExitAllFailed;
        }
        std::vector<std::string> names;
        for (const tSyncSource& source : _config.sources) names.push_back(source.name);
        _state.print(_out, names);
        return kExitOk;
    }
    // The wait comes before the lock, so a sleeping run does not make another one fail as busy.
    // Both ends are possible: with 60 the wait is 0 to 60 whole seconds.
    if (_jitter > 0) {
        std::random_device seed;
        std::uniform_int_distribution<long> pick(0, _jitter);
        std::this_thread::sleep_for(std::chrono::seconds(pick(seed)));
    }
    // A folder left by an earlier run is the usual case, hence EEXIST is accepted. mkdir makes
    // only the last part of the path; its parent has to exist.
    if (mkdir(_config.state.c_str(), 0755) != 0 && errno != EEXIST) {
        say(ERROR, "Unable to make the state folder '" + _config.state + "'");
        return kExitAllFailed;
    }
    const std::string lockFile = _config.state + "/lock";
    // O_CLOEXEC keeps the lock from programs this run starts: a flock belongs to the open file, so
    // a child that inherited it could hold the lock after this process has gone.
    const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) {
        say(ERROR, "Unable to open the lock '" + lockFile + "'");
        return kExitAllFailed;
    }
    // LOCK_NB makes a second run give up at once instead of queueing. The file itself stays in
    // place; what counts is the lock on it, which ends with the close after sync() or with the
    // process.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        say(ERROR, "Another sync is running");
        return kExitBusy;
    }
    const int result = sync();
    close(lock);
    return result;
}

std::string cSync::path(const tSyncSource& source, const char* suffix) const {
    return _config.state + "/" + source.name + suffix;
}

// Everything put in this text decides how a guide is read or where it goes, so nothingChanged()
// can compare it with the text saved at the last import and have an unchanged guide read again.
// The map's modification time is part of it because an edited map keeps its path; no map, or one
// that cannot be examined, counts as 0.
std::string cSync::settingsOf(const tSyncSource& source) const {
    struct stat map;
    const long long mapChanged =
        !source.map.empty() && stat(source.map.c_str(), &map) == 0 ? map.st_mtime : 0;
    std::ostringstream text;
    text << _config.database << "|" << _config.window << "|" << source.type << "|" << source.map
         << "@" << mapChanged << "|" << source.service << "|" << source.shift;
    return text.str();
}

void cSync::fetchUrl(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    // The download goes to a name of its own, so the last good copy stays whole while it runs and
    // is still there if it fails.
    const std::string good = path(config, ".guide"), fresh = path(config, ".new");
    const bool haveCopy = exists(good);
    tDownloadLimits limits;
    limits.budget = config.budget;
    limits.maxBytes = config.maxBytes;
    limits.caFile = config.caFile;
    limits.stallTimeout = config.stallTimeout;
    const tSourceState& known = _state.sources()[config.name];
    // The saved validators are sent only if the copy they belong to exists. Without it, an answer
    // of "not modified" would leave the run with no guide to read.
    const tDownloadResult got =
        download(config.location, haveCopy ? known.validators : tValidators(), fresh, limits);
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f", got.seconds);
    if (got.outcome == tDownloadResult::FETCHED) {
        source.guide = fresh;
        source.fresh = true;
        source.validators = got.validators;
        source.fingerprint = contentFingerprint(fresh);
        // A server may send the whole guide again although it is the same; the fingerprint catches
        // that, where the validators did not.
        source.unchanged = haveCopy && source.fingerprint == known.fingerprint;
        source.fetchText = "fetched " + plural(got.bytes, "byte", "bytes") + " in " + seconds +
                           " s (HTTP " + std::to_string(got.status) + ")";
        return;
    }
    // Whatever the download left behind is of no use from here on: either nothing new came or it
    // failed.
    unlink(fresh.c_str());
    if (got.outcome == tDownloadResult::NOT_MODIFIED && haveCopy) {
        source.guide = good;
        source.unchanged = true;
        // The old validators and fingerprint are carried over because report() writes the source's
        // values into the state, and empty ones would make the next run fetch everything again.
        source.validators = known.validators;
        source.fingerprint = known.fingerprint;
        source.fetchText = "not modified";
        return;
    }
    source.fetchFailed = true;
    source.reason = got.reason;
    if (got.attempts > 1) source.reason += " (" + std::to_string(got.attempts) + " attempts)";
    // The fetch counts as failed, yet the older copy is still read if another source was fetched.
    // So fetchFailed and a rank in the merge can occur together, which report() words as a case of
    // its own.
    if (haveCopy) source.guide = good;
}

void cSync::runSourceGrabber(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    const std::string good = path(config, ".guide"), fresh = path(config, ".new");
    const bool haveCopy = exists(good);
    // Rounded up to whole days, so that the grabber covers the end of the window: 259200 seconds
    // give 3 days, 90000 seconds give 2.
    const int days = static_cast<int>((_config.window + 86399) / 86400);
    const tGrabberResult got =
        runGrabber(config.location, days, fresh, path(config, ".log"), config.budget);
    if (got.succeeded) {
        const tSourceState& known = _state.sources()[config.name];
        source.guide = fresh;
        source.fresh = true;
        source.fingerprint = contentFingerprint(fresh);
        // A grabber has no validators to ask with, so it runs in full each time and only the
        // comparison of contents shows that nothing is new.
        source.unchanged = haveCopy && source.fingerprint == known.fingerprint;
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.1f", got.seconds);
        source.fetchText = std::string("grabbed in ") + seconds + " s" +
                           (source.unchanged ? ", the same as before" : "");
        return;
    }
    unlink(fresh.c_str());
    source.fetchFailed = true;
    source.reason = "the grabber " + got.reason;
    if (haveCopy) source.guide = good;
}

// The file is read where it lies. It is not marked fresh, so no later step renames or deletes it,
// and no copy is kept to fall back on: if it is missing or not a regular file, the source has no
// guide in this run.
void cSync::checkFile(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    struct stat info;
    if (stat(config.location.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        source.fetchFailed = true;
        source.reason = "no file '" + config.location + "'";
        return;
    }
    source.guide = config.location;
    // To the nanosecond: a file rewritten within a second is a changed file.
    source.fingerprint = std::to_string(info.st_size) + ":" +
                         std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." +
                         std::to_string(info.st_mtim.tv_nsec);
    source.unchanged = source.fingerprint == _state.sources()[config.name].fingerprint;
    source.fetchText = source.unchanged ? "file unchanged" : "file changed";
}

void cSync::obtain(tSourceRun& source) {
    source.settings = settingsOf(*source.config);
    switch (source.config->origin) {
        case tSyncSource::URL:
            fetchUrl(source);
            break;
        case tSyncSource::GRABBER:
            runSourceGrabber(source);
            break;
        case tSyncSource::FILE_PATH:
            checkFile(source);
            break;
    }
}

// A single source is enough to have all of them read, since the merge needs every guide to decide
// which one a service's programmes come from. A source must be unchanged, fetched without failure,
// known to the state, marked as imported and saved with the same settings; a new source fails
// already because its name is not found.
bool cSync::nothingChanged(const std::vector<tSourceRun>& sources) const {
    if (_force) return false;
    for (const tSourceRun& source : sources) {
        const auto known = _state.sources().find(source.config->name);
        if (!source.unchanged || source.fetchFailed || known == _state.sources().end() ||
            !known->second.imported || known->second.settings != source.settings)
            return false;
    }
    return true;
}

bool cSync::readSource(tSourceRun& source, cGuideMerge& merge, time_t now) {
    const tSyncSource& config = *source.config;
    std::unique_ptr<iEpgReader> reader(cReaderFactory::createReader(config.type));
    // The reader takes its settings as a command line, so one is built, with a program name in
    // front as in a real argv.
    std::vector<std::string> words = {"quarnel-sync"};
    if (!config.map.empty()) words.insert(words.end(), {"-m", config.map});
    if (!config.service.empty())
        words.insert(words.end(),
                     {isServiceReference(config.service) ? "-r" : "-n", config.service});
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so nothing may be added to it from here until
    // parseCmdLine has returned. The closing null is left out of the count, as in main's argv.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    if (!reader || !reader->parseCmdLine(static_cast<int>(words.size()), argv.data())) {
        source.reason = "its settings cannot be read";
        return false;
    }
    // An XMLTV guide's texts are UTF-8; Radio Times listings are stored as they are.
    setTextEncoding(config.type == "xmltv" ? TEXT_UTF8 : TEXT_RAW);
    reader->setWindow(_config.window);
    reader->setNow(now);
    reader->setShift(config.shift);
    // The guide as read counts against max_size, after gzip or xz.
    reader->setMaxBytes(config.maxBytes);
    reader->setSpoolFolder(_config.state);
    reader->setSink(&merge);
    // Must come before loading: it opens the entry in the merge's counts that the check on
    // programmes below reads with back().
    merge.beginSource();
    const bool loaded = reader->loadFile(source.guide) && reader->handOver();
    // Done for a failed read too, because the services named before the failure are needed to
    // leave them alone in the cache. emplace keeps the first name given to a key.
    for (const tServiceReport& report : reader->getReports()) {
        source.services.insert(report.key);
        _serviceNames.emplace(report.key, report.service);
    }
    merge.noteServices(source.services);
    source.afterWindow = reader->programmesAfterWindow();
    // The cache, not the guide, failed: the store says so.
    if (merge.passFailed()) return true;
    if (loaded && merge.counts().back().programmes > 0) return true;
    merge.dropSource();
    source.reason = loaded ? "no programme in the window" : "its guide cannot be read";
    return false;
}

void cSync::readSources(std::vector<tSourceRun>& sources, cGuideMerge& merge, time_t now) {
    for (tSourceRun& source : sources) {
        if (!source.guide.empty() && readSource(source, merge, now)) {
            // The place of this source's counts in the merge. It has to be taken at once, while
            // the entry is still the last one.
            source.rank = static_cast<int>(merge.counts().size()) - 1;
            continue;
        }
        source.readFailed = true;
        // A source that could not be fetched and has no copy also lands here; its reason from the
        // fetch is kept.
        if (source.reason.empty()) source.reason = "its guide cannot be read";
        if (source.fresh) {
            // Kept apart for a look, never over the last good copy.
            rename(source.guide.c_str(), path(*source.config, ".bad").c_str());
            // No longer fresh, so keepNewCopies() does not make it the good copy and sync() does
            // not delete it.
            source.fresh = false;
        }
        // A broken guide may fail before it names its services, so those it fed at its last import
        // are added from the state.
        const std::set<std::string> fed = keysOf(_state.sources()[source.config->name].services);
        source.services.insert(fed.begin(), fed.end());
    }
}

void cSync::keepNewCopies(std::vector<tSourceRun>& sources) {
    for (tSourceRun& source : sources) {
        if (!source.fresh) continue;
        const std::string good = path(*source.config, ".guide");
        // Synced first, then renamed: a rename that reached the disk before the contents could
        // leave a damaged file under the good name after a power cut. If either step fails, the
        // source stays fresh, the old copy remains and sync() deletes the new one.
        if (!syncToDisk(source.guide) || rename(source.guide.c_str(), good.c_str()) != 0) {
            say(WARNING, source.config->name + ": unable to keep its new copy as '" + good + "'");
            continue;
        }
        source.guide = good;
        source.fresh = false;
    }
}

int cSync::sync() {
    const std::string stateFile = _config.state + "/state.ini";
    if (!_state.load(stateFile))
        say(WARNING, "Unable to read '" + stateFile + "'; starting afresh");
    std::vector<tSourceRun> sources(_config.sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        // Points into the configuration's own list, which must therefore not change during the
        // run.
        sources[i].config = &_config.sources[i];
        obtain(sources[i]);
    }
    // Taken once the guides are here, however long fetching took: the
    // guides are read and stored as of one time.
    const time_t now = _clock();
    bool anyFetched = false;
    for (const tSourceRun& source : sources) anyFetched = anyFetched || !source.fetchFailed;
    tRunOutcome outcome;
    // The idle check comes before the database is opened, so a run with nothing new does not touch
    // the cache.
    outcome.idle = nothingChanged(sources);
    cGuideMerge merge;
    if (outcome.idle) {
        // If no source was fetched, nothing is read or stored, even where older copies exist: they
        // have nothing new to add.
        if (_verbose) say(INFO, "Every guide is unchanged and stored: nothing to do");
    } else if (anyFetched) {
        store(sources, merge, now, outcome);
    }
    // Removes the new copies that found no place, because the database did not open or the copy
    // could not be kept.
    for (tSourceRun& source : sources)
        if (source.fresh) unlink(source.guide.c_str());
    report(sources, merge, outcome, now);
    int failed = 0;
    // A source that failed both ways counts once. With three sources of which one fell back on its
    // old copy, a stored run ends in 1; if all three failed, or nothing was stored though
    // something had changed, it ends in 3.
    for (const tSourceRun& source : sources)
        failed += source.fetchFailed || source.readFailed ? 1 : 0;
    if (!(outcome.stored || outcome.idle) || failed == static_cast<int>(sources.size()))
        return kExitAllFailed;
    return failed > 0 ? kExitSomeFailed : kExitOk;
}

void cSync::store(std::vector<tSourceRun>& sources, cGuideMerge& merge, time_t now,
                  tRunOutcome& outcome) {
    cDbIface* db = cDbIface::getInstance();
    if (!db->openDb(_config.database)) {
        say(ERROR, "Unable to open database '" + _config.database + "': " + db->getLastErrorMsg());
        // The sources stay unread, with rank -1, so report() calls the fetched ones "not stored"
        // and leaves their saved fingerprints alone; the next run sees them as changed again.
        db->closeDb();
        return;
    }
    cRunStore run(*db, now);
    int guides = 0;
    for (const tSourceRun& source : sources) guides += source.guide.empty() ? 0 : 1;
    // With a single guide there is nothing to merge, so its records go straight on to the store. A
    // write can then fail while the guide is still being read, which is what passFailed() tells.
    if (guides == 1) merge.passTo(&run);
    readSources(sources, merge, now);
    // One failed guide holds back each service it feeds, even if another guide has it too. If A
    // feeds s1 and s2 and fails, and B feeds s2 and s3, then s1 and s2 are left out.
    std::set<std::string> leaveOut;
    bool anyRead = false;
    for (const tSourceRun& source : sources) {
        if (source.readFailed) leaveOut.insert(source.services.begin(), source.services.end());
        anyRead = anyRead || !source.readFailed;
    }
    if (anyRead) {
        // The order matters: finish() is reached only if reading and handing over both went well,
        // and in every other case the run is abandoned.
        outcome.stored = !merge.passFailed() && merge.handTo(run, leaveOut) && run.finish();
        if (!outcome.stored) {
            run.abandon();
            say(ERROR,
                "Unable to write the cache '" + _config.database + "': " + db->getLastErrorMsg());
        }
        outcome.counts = run.counts();
        outcome.pruned = run.pruned();
    } else {
        run.abandon();
    }
    // Comes after the reading, so only guides that could be read replace the good copies. It
    // happens after a failed write as well: report() then marks them as not imported, and the next
    // run reads them again even if they are unchanged.
    keepNewCopies(sources);
    db->closeDb();
}

void cSync::report(std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                   const tRunOutcome& outcome, time_t now) {
    for (tSourceRun& source : sources) {
        tSourceState& state = _state.sources()[source.config->name];
        // A rank of 0 or more means that the merge holds counts for this source. After an idle
        // run, or if the database did not open, no source has one.
        const bool read = source.rank >= 0;
        std::string line;
        if (outcome.idle || (read && !source.fetchFailed)) {
            line = source.fetchText;
        } else if (read) {
            line = "failed: " + source.reason + "; read its last good copy instead";
        } else if (source.fetchFailed || source.readFailed) {
            // Joined with the state's services, because readSources() did not run if no guide
            // could be fetched, and the source's own set is then empty.
            std::set<std::string> fed = source.services;
            const std::set<std::string> before = keysOf(state.services);
            fed.insert(before.begin(), before.end());
            line = "failed: " + source.reason;
            if (!fed.empty())
                line += "; kept the cache's programmes of its " +
                        plural(fed.size(), "service", "services");
        } else {
            line = source.fetchText + "; not stored";
        }
        if (read) {
            const cGuideMerge::tSourceCounts& counts =
                merge.counts()[static_cast<size_t>(source.rank)];
            line += ", " + plural(counts.programmes, "programme", "programmes") + " for " +
                    plural(counts.services.size(), "service", "services");
            if (_verbose)
                line += ", " + std::to_string(counts.lost) + " of them lost to an earlier guide";
            // After a failed fetch the older copy was read, and the saved validators and
            // fingerprint still describe it; the source's own are empty and would wipe them out.
            if (!source.fetchFailed) {
                state.validators = source.validators;
                state.fingerprint = source.fingerprint;
            }
            state.settings = source.settings;
            state.services = joined(counts.services);
            state.lastDay = dateOf(counts.lastStop);
            // A guide with programmes beyond the window does not count as fully imported: the
            // window moves on with time, so it has to be read again later even if it has not
            // changed.
            state.imported = outcome.stored && source.afterWindow == 0;
        }
        const bool failed = source.fetchFailed || source.readFailed;
        say(failed ? WARNING : INFO, source.config->name + ": " + line);
        state.lastAttempt = now;
        state.result = line;
        // A guide that was fetched but did not reach the cache is no success, though its line is
        // not a warning. An idle run does count, since the guide is already stored.
        if (!failed && (outcome.stored || outcome.idle)) state.lastSuccess = now;
    }
    summarise(outcome);
    const std::string stateFile = _config.state + "/state.ini";
    if (!_state.save(stateFile) || !_state.saveJson(_config.state + "/status.json"))
        say(WARNING, "Unable to write '" + stateFile + "' or its status.json");
}

// Falls back on the key for a service that no reader named in this run.
std::string cSync::serviceName(const std::string& key) const {
    const auto found = _serviceNames.find(key);
    return found == _serviceNames.end() ? key : found->second;
}

void cSync::summarise(const tRunOutcome& outcome) {
    // Without a commit the counts describe changes that were not kept, so nothing is said of them;
    // store() or report() has already told what happened.
    if (!outcome.stored) return;
    tReconcileCounts total;
    for (const auto& counted : outcome.counts) {
        const tReconcileCounts& done = counted.second;
        if (_verbose)
            say(INFO, serviceName(counted.first) + ": " + std::to_string(done.added) + " new, " +
                          std::to_string(done.updated) + " updated, " +
                          std::to_string(done.unchanged) + " unchanged, " +
                          std::to_string(done.removed) + " removed");
        total.added += done.added;
        total.updated += done.updated;
        total.unchanged += done.unchanged;
        total.removed += done.removed;
    }
    // Said even when all the numbers are 0, so each stored run leaves one closing line unless -q
    // is given.
    say(INFO, "Stored " + plural(outcome.counts.size(), "service", "services") + ": " +
                  std::to_string(total.added) + " new, " + std::to_string(total.updated) +
                  " updated, " + std::to_string(total.unchanged) + " unchanged, " +
                  std::to_string(total.removed) + " removed, " + std::to_string(outcome.pruned) +
                  " ended over a day ago pruned");
}
