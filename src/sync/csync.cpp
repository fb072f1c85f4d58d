#include "sync/csync.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "base/toolcmdline.h"
#include "cache/cdbiface.h"
#include "cache/creceivercheck.h"
#include "cache/crunstore.h"
#include "dvb/eventencoding.h"
#include "guide/cchannelmap.h"
#include "guide/cguideparser.h"
#include "guide/creaderfactory.h"
#include "sync/cgrabber.h"
#include "sync/clinecapture.h"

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
    uLong crc = crc32(0L, Z_NULL, 0);
    long long size = 0;
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        crc = crc32(crc, buffer, static_cast<uInt>(got));
        size += static_cast<long long>(got);
    }
    char text[64];
    snprintf(text, sizeof text, "%lld:%08lx", size, static_cast<unsigned long>(crc));
    return text;
}

// A new copy is on the disk before it replaces the last good one.
bool syncToDisk(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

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

std::set<std::string> keysOf(const std::string& text) {
    std::set<std::string> keys;
    std::istringstream words(text);
    std::string key;
    while (words >> key) keys.insert(key);
    return keys;
}

// `text` with every `from` in it as `to`: messages name a file as it is
// after the run.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What the cache says when it fails, not what a reader says.
bool isCacheLine(const std::string& line) {
    return line.compare(0, 10, "SQL error:") == 0 ||
           line.compare(0, 20, "Message from sqlite:") == 0 ||
           line.compare(0, 18, "Unable to read the") == 0;
}

// Takes every record and keeps none: reading a guide through it tells
// whether the guide can be read whole, without the cache.
class cDiscardSink : public iServiceSink {
  public:
    bool store(std::list<iEpgData*>& records, const tGuideTimes&,
               const std::set<std::string>&) override {
        return discard(records);
    }
    bool storePart(std::list<iEpgData*>& records, const std::set<std::string>&) override {
        return discard(records);
    }
    void startAgain() override {}

  private:
    static bool discard(std::list<iEpgData*>& records) {
        for (iEpgData* record : records) delete record;
        records.clear();
        return true;
    }
};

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
    if (type != "xmltv") return exists(file);
    cNothingKept nothing;
    cGuideParser parser(nothing);
    parser.setMaxBytes(maxBytes);
    return parser.parse(file);
}

// Whether `file` ends with a line end: a Radio Times listing that does not
// was cut short on its way.
bool endsWithLineEnd(const std::string& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(file.c_str(), "rb"), fclose);
    if (!in || fseek(in.get(), -1, SEEK_END) != 0) return false;
    return fgetc(in.get()) == '\n';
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
          "      --fetch-only     fetch the guides and keep them in the state folder, for\n"
          "                       quarnel-map, without storing anything\n"
          "      --jitter SECONDS wait a random time up to SECONDS first (for cron)\n"
          "      --status         say how the last runs went, and stop (exit status as a\n"
          "                       run's: 0 all stored, 1 some failed, 3 nothing stored or\n"
          "                       the guide ends within a day)\n"
          "  -h, -?, --help       show this help\n"
          "  -V, --version        show the version\n"
          "\n"
          "Exit status: 0 every guide fetched or unchanged; 1 some failed, the rest stored\n"
          "(those that failed from their last good copies); 2 usage or configuration;\n"
          "3 nothing could be stored; 4 another sync is running.\n";
}

int cSync::parseOptions(int argc, char* argv[]) {
    enum { FORCE = 256, JITTER, STATUS, FETCH_ONLY };
    static const struct option kOptions[] = {
        {"config", required_argument, nullptr, 'c'},
        {"verbose", no_argument, nullptr, 'v'},
        {"quiet", no_argument, nullptr, 'q'},
        {"force", no_argument, nullptr, FORCE},
        {"jitter", required_argument, nullptr, JITTER},
        {"status", no_argument, nullptr, STATUS},
        {"fetch-only", no_argument, nullptr, FETCH_ONLY},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    if (asksForHelp(argc, argv)) {
        showUsage(_out);
        return kExitOk;
    }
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
            case FETCH_ONLY:
                _fetchOnly = true;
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

void cSync::say(tLevel level, const std::string& text) {
    if (_quiet && level == INFO) return;
    std::ostream& to = level == INFO ? _out : _err;
    if (_journal) to << "<" << static_cast<int>(level) << ">";
    to << text << std::endl;
}

void cSync::sayLines(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines) say(isCacheLine(line) ? ERROR : WARNING, prefix + line);
}

int cSync::run(int argc, char* argv[]) {
    const int parsed = parseOptions(argc, argv);
    if (parsed != kContinue) return parsed;
    _journal = getenv("JOURNAL_STREAM") != nullptr;
    std::string error;
    if (!readSyncConfig(_configFile, _config, error)) {
        say(ERROR, error);
        return kExitUsage;
    }
    _folder.reset(new cStateFolder(_config.state));
    if (_showStatus) return showStatus();
    if (_config.sources.empty()) {
        // The configuration as installed: every source still commented out.
        say(WARNING, "No source is configured in '" + _configFile + "': nothing to do");
        return kExitOk;
    }
    if (_jitter > 0) {
        std::random_device seed;
        std::uniform_int_distribution<long> pick(0, _jitter);
        std::this_thread::sleep_for(std::chrono::seconds(pick(seed)));
    }
    if (!_folder->prepare()) {
        say(ERROR, _folder->error());
        return kExitUsage;
    }
    const int lock = _folder->openLock();
    if (lock < 0) {
        say(ERROR, "Unable to open the lock '" + _folder->file("lock") + "': " + strerror(errno));
        return kExitAllFailed;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        say(ERROR, "Another sync is running");
        return kExitBusy;
    }
    const int result = _fetchOnly ? fetchOnly() : sync();
    close(lock);
    return result;
}

int cSync::showStatus() {
    const std::string stateFile = _folder->file("state.ini");
    if (!_state.load(stateFile)) {
        say(ERROR, "Unable to read '" + stateFile + "'");
        return kExitAllFailed;
    }
    std::vector<std::string> names;
    for (const tSyncSource& source : _config.sources) names.push_back(source.name);
    _state.print(_out, names);
    // A monitor runs this: the answer is in the exit status.
    const tRunState& last = _state.run();
    if (last.at == 0 || !last.stored) return kExitAllFailed;
    if (last.lastStop <= _clock() + 86400) {
        _out << "The newest programme stored ends within a day." << std::endl;
        return kExitAllFailed;
    }
    return last.failed > 0 ? kExitSomeFailed : kExitOk;
}

std::string cSync::settingsOf(const tSyncSource& source) const {
    struct stat map;
    const long long mapChanged =
        !source.map.empty() && stat(source.map.c_str(), &map) == 0 ? map.st_mtime : 0;
    std::ostringstream text;
    text << _config.database << "|" << _config.window << "|" << source.type << "|" << source.map
         << "@" << mapChanged << "|" << source.service << "|" << source.shift;
    return text.str();
}

bool cSync::checkSetup() {
    cDbIface* db = cDbIface::getInstance();
    const bool opened = db->openDb(_config.database);
    // A writer holding the cache is tonight's trouble, not the setup's.
    const bool usable = opened && (db->hasTables() || db->lastFailureCode() == SQLITE_BUSY ||
                                   db->lastFailureCode() == SQLITE_LOCKED);
    if (!usable) {
        say(ERROR, "Unable to open database '" + _config.database +
                       "': " + (opened ? db->lastFailure() : db->getLastErrorMsg()));
    }
    db->closeDb();
    if (!usable) return false;
    for (const tSyncSource& source : _config.sources) {
        std::vector<tMapLine> lines;
        if (!source.map.empty() && !readMapFile(source.map, lines)) {
            say(ERROR, _configFile + ":" + std::to_string(source.mapLine) +
                           ": cannot open the map '" + source.map + "'");
            return false;
        }
    }
    return true;
}

int cSync::fetchOnly() {
    const std::string stateFile = _folder->file("state.ini");
    if (!_state.load(stateFile))
        say(WARNING, "Unable to read '" + stateFile + "'; starting afresh");
    int failed = 0;
    for (const tSyncSource& config : _config.sources) {
        tSourceRun source;
        source.config = &config;
        obtain(source);
        tSourceState& state = _state.sources()[config.name];
        const bool readable =
            source.fresh && guideParses(source.guide, config.type, config.maxBytes);
        if (source.fresh) {
            const std::string kept = _folder->file(config.name + (readable ? ".guide" : ".bad"));
            if (readable) syncToDisk(source.guide);
            rename(source.guide.c_str(), kept.c_str());
            source.guide = kept;
            if (!readable) {
                source.fetchFailed = true;
                source.reason = "its guide cannot be read (kept as " + config.name + ".bad)";
            }
        }
        if (source.fetchFailed) {
            ++failed;
            say(WARNING, config.name + ": failed: " + source.reason);
            continue;
        }
        if (readable) {
            // The next run reads it, and stores it.
            state.validators = source.validators;
            state.fingerprint = source.fingerprint;
            state.imported = false;
        }
        say(INFO, config.name + ": " + source.fetchText + "; its guide is '" + source.guide + "'");
    }
    if (!_state.save(*_folder)) {
        say(ERROR, "Unable to write '" + stateFile + "' or its status.json: " + strerror(errno));
        return kExitSomeFailed;
    }
    if (failed == static_cast<int>(_config.sources.size())) return kExitAllFailed;
    return failed > 0 ? kExitSomeFailed : kExitOk;
}

void cSync::refuseFresh(tSourceRun& source, const std::string& reason) {
    unlink(source.guide.c_str());
    source.guide.clear();
    source.fresh = false;
    source.unchanged = false;
    source.fetchFailed = true;
    source.reason = reason;
    const std::string good = _folder->file(source.config->name + ".guide");
    if (exists(good)) {
        source.guide = good;
        source.fromGoodCopy = true;
    }
}

void cSync::fetchUrl(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    const std::string good = _folder->file(config.name + ".guide");
    const bool haveCopy = exists(good);
    tDownloadLimits limits;
    limits.budget = config.budget;
    limits.maxBytes = config.maxBytes;
    limits.caFile = config.caFile;
    limits.stallTimeout = config.stallTimeout;
    const tSourceState& known = _state.sources()[config.name];
    const tDownloadResult got =
        download(config.location, haveCopy ? known.validators : tValidators(), *_folder,
                 config.name + ".new", limits);
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f", got.seconds);
    if (got.outcome == tDownloadResult::FETCHED) {
        source.guide = _folder->file(config.name + ".new");
        source.fresh = true;
        source.validators = got.validators;
        source.fingerprint = contentFingerprint(source.guide);
        source.unchanged = haveCopy && source.fingerprint == known.fingerprint;
        source.fetchText = "fetched " + plural(got.bytes, "byte", "bytes") + " in " + seconds +
                           " s (HTTP " + std::to_string(got.status) + ")";
        if (config.type == "uk_rt" && !endsWithLineEnd(source.guide))
            refuseFresh(source, "its last line has no line end: the download was cut short");
        return;
    }
    unlink(_folder->file(config.name + ".new").c_str());
    if (got.outcome == tDownloadResult::NOT_MODIFIED && haveCopy) {
        source.guide = good;
        source.unchanged = true;
        source.validators = known.validators;
        source.fingerprint = known.fingerprint;
        source.fetchText = "not modified";
        return;
    }
    source.fetchFailed = true;
    source.reason = got.reason;
    if (got.attempts > 1) source.reason += " (" + std::to_string(got.attempts) + " attempts)";
    if (haveCopy) {
        source.guide = good;
        source.fromGoodCopy = true;
    }
}

void cSync::runSourceGrabber(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    const std::string good = _folder->file(config.name + ".guide");
    const bool haveCopy = exists(good);
    const int days = static_cast<int>((_config.window + 86399) / 86400);
    tGrabberLimits limits;
    limits.budget = config.budget;
    limits.maxBytes = config.maxBytes;
    const tGrabberResult got = runGrabber(config.location, days, *_folder, config.name + ".new",
                                          config.name + ".log", limits);
    if (got.succeeded) {
        const tSourceState& known = _state.sources()[config.name];
        source.guide = _folder->file(config.name + ".new");
        source.fresh = true;
        source.fingerprint = contentFingerprint(source.guide);
        source.unchanged = haveCopy && source.fingerprint == known.fingerprint;
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.1f", got.seconds);
        source.fetchText = std::string("grabbed in ") + seconds + " s" +
                           (source.unchanged ? ", the same as before" : "");
        if (config.type == "uk_rt" && !endsWithLineEnd(source.guide))
            refuseFresh(source,
                        "its last line has no line end: the grabber's output was cut short");
        return;
    }
    unlink(_folder->file(config.name + ".new").c_str());
    source.fetchFailed = true;
    source.reason = "the grabber " + got.reason;
    source.said = got.said;
    if (haveCopy) {
        source.guide = good;
        source.fromGoodCopy = true;
    }
}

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

cSync::tSourceRun::tRead cSync::readSource(tSourceRun& source, cGuideMerge& merge, time_t now,
                                           iServiceSink* sink) {
    const tSyncSource& config = *source.config;
    std::unique_ptr<iEpgReader> reader(cReaderFactory::createReader(config.type));
    std::vector<std::string> words = {"quarnel-sync"};
    if (!config.map.empty()) words.insert(words.end(), {"-m", config.map});
    if (!config.service.empty())
        words.insert(words.end(),
                     {isServiceReference(config.service) ? "-r" : "-n", config.service});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    if (!reader || !reader->parseCmdLine(static_cast<int>(words.size()), argv.data())) {
        source.reason = "its settings cannot be read";
        return tSourceRun::GUIDE_FAILED;
    }
    // An XMLTV guide's texts are UTF-8; Radio Times listings are stored as they are.
    setTextEncoding(config.type == "xmltv" ? TEXT_UTF8 : TEXT_RAW);
    reader->setWindow(_config.window);
    reader->setNow(now);
    reader->setShift(config.shift);
    // The guide as read counts against max_size, after gzip or xz.
    reader->setMaxBytes(config.maxBytes);
    reader->setSpoolFolder(_config.state);
    reader->setSkipUnknownServices(true);
    reader->setSink(sink);
    const bool merged = sink == &merge;
    if (merged) merge.beginSource();
    cDbIface* db = cDbIface::getInstance();
    const int failures = db->failureCount();
    const bool loaded = reader->loadFile(source.guide) && reader->handOver();
    for (const tServiceReport& report : reader->getReports())
        source.feeds[report.key] = report.feeds;
    if (!merged) return loaded ? tSourceRun::READ : tSourceRun::GUIDE_FAILED;
    for (const tServiceReport& report : reader->getReports()) {
        source.services.insert(report.key);
        _serviceNames.emplace(report.key, report.service);
    }
    merge.noteServices(source.services);
    source.unknownServices = reader->unknownServices();
    source.afterWindow = reader->programmesAfterWindow();
    if (merge.passFailed() || db->failureCount() != failures) {
        source.reason = "the cache failed: " + db->lastFailure();
        return tSourceRun::CACHE_FAILED;
    }
    if (loaded && merge.counts().back().programmes > 0) return tSourceRun::READ;
    merge.dropSource();
    source.reason = loaded ? "no programme in the window" : "its guide cannot be read";
    return tSourceRun::GUIDE_FAILED;
}

void cSync::readSourceOrGoodCopy(tSourceRun& source, cGuideMerge& merge, time_t now,
                                 cLineCapture& capture) {
    source.read = readSource(source, merge, now, &merge);
    const std::vector<std::string> said = capture.take();
    source.lines.insert(source.lines.end(), said.begin(), said.end());
    // Why the guide failed, in its reader's words where it gave some.
    if (source.read == tSourceRun::GUIDE_FAILED) {
        for (auto line = said.rbegin(); line != said.rend(); ++line) {
            if (*line == "error setting data" || isCacheLine(*line)) continue;
            source.reason = *line;
            break;
        }
    }
    if (source.read != tSourceRun::GUIDE_FAILED || !source.fresh) return;
    // Kept apart for a look, never over the last good copy, which is read instead.
    const std::string bad = _folder->file(source.config->name + ".bad");
    rename(source.guide.c_str(), bad.c_str());
    for (std::string& line : source.lines) line = renamed(line, source.guide, bad);
    source.reason = renamed(source.reason, source.guide, bad);
    source.badCopy = true;
    source.fresh = false;
    source.guide = bad;
    const std::string good = _folder->file(source.config->name + ".guide");
    if (!exists(good)) return;
    const std::string reason = source.reason;
    source.guide = good;
    source.fromGoodCopy = true;
    source.read = readSource(source, merge, now, &merge);
    const std::vector<std::string> again = capture.take();
    source.lines.insert(source.lines.end(), again.begin(), again.end());
    source.reason = reason;
}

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
    cRunStore run(*db, now);
    int guides = 0;
    for (const tSourceRun& source : sources) guides += source.guide.empty() ? 0 : 1;
    if (guides == 1) merge.passTo(&run);
    bool cacheHeld = true;
    for (tSourceRun& source : sources) {
        if (source.guide.empty()) continue;
        readSourceOrGoodCopy(source, merge, now, capture);
        if (source.read == tSourceRun::READ)
            source.rank = static_cast<int>(merge.counts().size()) - 1;
        if (source.read == tSourceRun::CACHE_FAILED) {
            cacheHeld = false;
            outcome.cacheFailure = db->lastFailure();
            break;
        }
    }
    std::set<std::string> leaveOut;
    bool anyRead = false;
    for (const tSourceRun& source : sources) {
        if (source.read != tSourceRun::READ)
            leaveOut.insert(source.services.begin(), source.services.end());
        anyRead = anyRead || source.read == tSourceRun::READ;
    }
    if (cacheHeld && anyRead) {
        const int failures = db->failureCount();
        outcome.stored = !merge.passFailed() && merge.handTo(run, leaveOut) && run.finish();
        if (!outcome.stored && db->failureCount() != failures) {
            outcome.cacheFailure = db->lastFailure();
        } else if (!outcome.stored) {
            outcome.cacheFailure =
                merge.failure().empty() ? "a row could not be stored" : merge.failure();
        }
    }
    if (!outcome.stored) run.abandon();
    outcome.counts = run.counts();
    outcome.pruned = run.pruned();
    outcome.lines = capture.take();
    db->closeDb();
}

void cSync::settleCopies(std::vector<tSourceRun>& sources) {
    for (tSourceRun& source : sources) {
        if (!source.fresh) continue;
        const tSyncSource& config = *source.config;
        // Read whole, or readable whole where the cache stopped the reading.
        const bool good = source.read == tSourceRun::READ ||
                          guideParses(source.guide, config.type, config.maxBytes);
        const std::string kept = _folder->file(config.name + (good ? ".guide" : ".bad"));
        if (good && !syncToDisk(source.guide)) {
            say(WARNING, config.name + ": unable to keep its new copy as '" + kept + "'");
            continue;
        }
        if (rename(source.guide.c_str(), kept.c_str()) != 0) {
            say(WARNING, config.name + ": unable to keep its new copy as '" + kept + "'");
            continue;
        }
        for (std::string& line : source.lines) line = renamed(line, source.guide, kept);
        source.reason = renamed(source.reason, source.guide, kept);
        source.guide = kept;
        source.fresh = false;
        source.badCopy = !good;
    }
}

int cSync::sync() {
    const std::string stateFile = _folder->file("state.ini");
    if (!_state.load(stateFile))
        say(WARNING, "Unable to read '" + stateFile + "'; starting afresh");
    if (!checkSetup()) return kExitUsage;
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
    cGuideMerge merge;
    merge.setSpoolFolder(_config.state);
    if (outcome.idle) {
        if (_verbose) say(INFO, "Every guide is unchanged and stored: nothing to do");
        // A copy made again the same is the one kept already.
        for (tSourceRun& source : sources)
            if (source.fresh) unlink(source.guide.c_str());
    } else {
        store(sources, merge, now, outcome);
        settleCopies(sources);
    }
    const bool stateKept = report(sources, merge, outcome, now);
    return exitStatus(sources, outcome, stateKept);
}

bool cSync::hasFailed(const tSourceRun& source, bool idle) {
    return source.fetchFailed || source.badCopy || source.unknownServices > 0 ||
           (!idle && source.read != tSourceRun::READ);
}

int cSync::exitStatus(const std::vector<tSourceRun>& sources, const tRunOutcome& outcome,
                      bool stateKept) const {
    if (!outcome.idle && !outcome.stored) return kExitAllFailed;
    for (const tSourceRun& source : sources)
        if (hasFailed(source, outcome.idle)) return kExitSomeFailed;
    return stateKept ? kExitOk : kExitSomeFailed;
}

std::string cSync::sourceLine(const tSourceRun& source, const cGuideMerge& merge,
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
        line = failure + "; read its last good copy instead";
    } else if (source.read == tSourceRun::CACHE_FAILED ||
               (!outcome.cacheFailure.empty() && !source.fetchFailed && !source.badCopy &&
                source.read != tSourceRun::GUIDE_FAILED)) {
        line = source.fetchText + "; not stored: the cache failed: " + outcome.cacheFailure;
    } else {
        std::set<std::string> fed = source.services;
        const auto known = _state.sources().find(source.config->name);
        if (known != _state.sources().end()) {
            const std::set<std::string> before = keysOf(known->second.services);
            fed.insert(before.begin(), before.end());
        }
        line = failure;
        if (!fed.empty())
            line +=
                "; kept the cache's programmes of its " + plural(fed.size(), "service", "services");
    }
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
    for (const std::string& said : disagreements(source, outcome)) line += "; " + said;
    return line;
}

std::vector<std::string> cSync::disagreements(const tSourceRun& source,
                                              const tRunOutcome& outcome) {
    std::vector<std::string> lines;
    for (const auto& fed : source.feeds) {
        const auto counts = outcome.counts.find(fed.first);
        if (counts == outcome.counts.end() || !counts->second.receiver.disagrees()) continue;
        for (const std::string& line : disagreementLines(fed.second, fed.first))
            lines.push_back(line);
    }
    return lines;
}

bool cSync::report(std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                   const tRunOutcome& outcome, time_t now) {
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
        sayLines(lines, name + ": ");
        const std::string line = sourceLine(source, merge, outcome, true);
        say(failed || !disagreements(source, outcome).empty() ? WARNING : INFO, name + ": " + line);
        tSourceState& state = _state.sources()[name];
        if (source.rank >= 0) {
            const cGuideMerge::tSourceCounts& counts =
                merge.counts()[static_cast<size_t>(source.rank)];
            state.settings = source.settings;
            state.services = joined(counts.services);
            state.lastDay = dateOf(counts.lastStop);
            state.imported = outcome.stored && !source.fromGoodCopy && source.afterWindow == 0;
            lastStop = std::max(lastStop, counts.lastStop);
        }
        // A new copy kept is the good copy now, stored or not.
        if (!source.fetchFailed && !source.badCopy && source.guide.size() > 6 &&
            source.guide.compare(source.guide.size() - 6, 6, ".guide") == 0) {
            state.validators = source.validators;
            state.fingerprint = source.fingerprint;
            if (!outcome.stored) state.imported = false;
        }
        if (source.config->origin == tSyncSource::FILE_PATH && !source.fetchFailed) {
            state.fingerprint = source.fingerprint;
            if (!outcome.stored && !outcome.idle) state.imported = false;
        }
        state.lastAttempt = now;
        state.result = line;
        state.summary = sourceLine(source, merge, outcome, false);
        if (!failed && (outcome.stored || outcome.idle)) state.lastSuccess = now;
    }
    if (!outcome.cacheFailure.empty())
        say(ERROR, "Unable to write the cache '" + _config.database + "': " + outcome.cacheFailure);
    sayLines(outcome.lines, "");
    summarise(outcome);
    tRunState& run = _state.run();
    run.at = now;
    run.stored = outcome.stored || outcome.idle;
    run.failed = failures;
    if (outcome.stored) run.lastStop = lastStop;
    _state.keepOnly(names);
    if (_state.save(*_folder)) return true;
    say(ERROR, "Unable to write '" + _folder->file("state.ini") +
                   "' or its status.json: " + strerror(errno) +
                   "; the guides are stored, and the next run fetches them again");
    return false;
}

std::string cSync::serviceName(const std::string& key) const {
    const auto found = _serviceNames.find(key);
    return found == _serviceNames.end() ? key : found->second;
}

void cSync::summarise(const tRunOutcome& outcome) {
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
    say(INFO, "Stored " + plural(outcome.counts.size(), "service", "services") + ": " +
                  std::to_string(total.added) + " new, " + std::to_string(total.updated) +
                  " updated, " + std::to_string(total.unchanged) + " unchanged, " +
                  std::to_string(total.removed) + " removed, " + std::to_string(outcome.pruned) +
                  " ended over a day ago pruned");
}
