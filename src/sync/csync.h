#ifndef QUARNEL_CSYNC_H
#define QUARNEL_CSYNC_H

#include <ctime>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cache/creconciler.h"
#include "guide/iepgreader.h"
#include "sync/cdownload.h"
#include "sync/cguidemerge.h"
#include "sync/clinecapture.h"
#include "sync/cstatefolder.h"
#include "sync/csyncconfig.h"
#include "sync/csyncstate.h"

// quarnel-sync: keeps the receiver's guide by itself. Each run fetches every
// configured guide that changed, reads them (a guide that cannot be had from
// its last good copy), merges them per service in the order listed and
// stores the result in one transaction, as quarnel does.
class cSync {
  public:
    cSync(std::ostream& out, std::ostream& err) : _out(out), _err(err) {}
    // Runs the whole program; returns its exit status.
    int run(int argc, char* argv[]);
    // The clock the run reads once for its value of now.
    void setClock(tClock clock) { _clock = clock; }

    static const int kExitOk = 0;
    static const int kExitSomeFailed = 1;
    static const int kExitUsage = 2;
    static const int kExitAllFailed = 3;
    static const int kExitBusy = 4;

  private:
    static const int kContinue = -1;
    // How loud a line is: the journal's priorities.
    enum tLevel { ERROR = 3, WARNING = 4, INFO = 6 };

    // One source during the run.
    struct tSourceRun {
        const tSyncSource* config = nullptr;
        std::string guide;   // the file read: this run's copy or the last good one
        bool fresh = false;  // `guide` is this run's new copy, not yet the good one
        bool unchanged = false;
        bool fetchFailed = false;
        std::string fetchText;  // what fetching it did, for its line
        std::string reason;     // why it failed
        std::string said;       // what its grabber said last (never in status.json)
        tValidators validators;
        std::string fingerprint;
        std::string settings;
        // How reading it went: the guide or the cache may fail it.
        enum tRead { NOT_READ, READ, GUIDE_FAILED, CACHE_FAILED };
        tRead read = NOT_READ;
        bool badCopy = false;       // its new copy could not be read: kept as .bad
        bool fromGoodCopy = false;  // read from its last good copy, this run's having failed
        int unknownServices = 0;    // its map's lines of services the box lacks
        long afterWindow = 0;
        std::set<std::string> services;  // that it feeds as far as the run knows
        // The channels it sends into each service it read, by service key.
        std::map<std::string, std::vector<std::string>> feeds;
        int rank = -1;                   // in the merge, once read
        std::vector<std::string> lines;  // what its reader and the cache said
    };

    // What the run did to the cache.
    struct tRunOutcome {
        bool idle = false;         // nothing changed, so nothing was read
        bool stored = false;       // committed
        std::string cacheFailure;  // why the cache could not be read or written
        std::map<std::string, tReconcileCounts> counts;
        int pruned = 0;
        std::vector<std::string> lines;  // what the cache said while storing
    };

    // What is said of the source's channels whose programmes disagree with
    // the box's own events of their services.
    static std::vector<std::string> disagreements(const tSourceRun& source,
                                                  const tRunOutcome& outcome);
    int parseOptions(int argc, char* argv[]);
    void showUsage(std::ostream& to) const;
    void say(tLevel level, const std::string& text);
    // --status: says how the runs went; its exit status is the last run's.
    int showStatus();
    // The run once the configuration is read and the lock is held.
    int sync();
    // --fetch-only: fetches every guide into the state folder, where a
    // guide that can be read becomes its last good copy (for quarnel-map,
    // and for the next run to store), and stops.
    int fetchOnly();
    // Whether the database and every map can be read, before fetching
    // anything; says why not.
    bool checkSetup();
    // Fetches the source, or finds that it is unchanged.
    void obtain(tSourceRun& source);
    void fetchUrl(tSourceRun& source);
    void runSourceGrabber(tSourceRun& source);
    void checkFile(tSourceRun& source);
    // A fresh copy that cannot be the guide: removed, the fetch failed.
    void refuseFresh(tSourceRun& source, const std::string& reason);
    // Whether no guide changed since the last run stored them all.
    bool nothingChanged(const std::vector<tSourceRun>& sources) const;
    // Reads one source's guide, and its last good copy when this run's
    // fails; what the reader says is its source's to say.
    void readSourceOrGoodCopy(tSourceRun& source, cGuideMerge& merge, time_t now,
                              cLineCapture& capture);
    tSourceRun::tRead readSource(tSourceRun& source, cGuideMerge& merge, time_t now,
                                 iServiceSink* sink);
    // Reads the sources and stores them merged, in one transaction.
    void store(std::vector<tSourceRun>& sources, cGuideMerge& merge, time_t now,
               tRunOutcome& outcome);
    // Makes each new copy that was read whole its source's last good copy,
    // and keeps one that could not be read as .bad.
    void settleCopies(std::vector<tSourceRun>& sources);
    // Says how each source went and remembers it; false when the state
    // cannot be written.
    bool report(std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                const tRunOutcome& outcome, time_t now);
    std::string sourceLine(const tSourceRun& source, const cGuideMerge& merge,
                           const tRunOutcome& outcome, bool withSaid) const;
    void sayLines(const std::vector<std::string>& lines, const std::string& prefix);
    // The run's last line, and with -v what each service got.
    void summarise(const tRunOutcome& outcome);
    // A service as the guides' readers named it, else its key.
    std::string serviceName(const std::string& key) const;
    std::string settingsOf(const tSyncSource& source) const;
    // Whether a source failed tonight, in any way that a monitor should see.
    static bool hasFailed(const tSourceRun& source, bool idle);
    // The exit status of a run with these outcomes.
    int exitStatus(const std::vector<tSourceRun>& sources, const tRunOutcome& outcome,
                   bool stateKept) const;

    std::ostream& _out;
    std::ostream& _err;
    tClock _clock = systemClock;
    std::string _configFile = "/etc/quarnel/sync.conf";
    bool _verbose = false;
    bool _quiet = false;
    bool _force = false;
    bool _showStatus = false;
    bool _fetchOnly = false;
    long _jitter = 0;
    bool _journal = false;
    tSyncConfig _config;
    cSyncState _state;
    std::unique_ptr<cStateFolder> _folder;
    // The services' names by key, as the first reader to reach each named it.
    std::map<std::string, std::string> _serviceNames;
};

#endif
