#ifndef QUARNEL_CSYNC_H
#define QUARNEL_CSYNC_H

#include <ctime>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cdownload.h"
#include "cguidemerge.h"
#include "creconciler.h"
#include "csyncconfig.h"
#include "csyncstate.h"
#include "iepgreader.h"

// quarnel-sync: keeps the receiver's guide by itself. Each run fetches every
// configured guide that changed, reads them, merges them per service in the
// order listed and stores the result in one transaction, as quarnel does;
// a guide that cannot be had leaves its services' programmes as they are.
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
        bool readFailed = false;
        std::string fetchText;  // what fetching it did, for its line
        std::string reason;     // why it failed
        tValidators validators;
        std::string fingerprint;
        std::string settings;
        long afterWindow = 0;
        std::set<std::string> services;  // that it feeds as far as the run knows
        int rank = -1;                   // in the merge, once read
    };

    // What the run did to the cache.
    struct tRunOutcome {
        bool idle = false;    // nothing changed, so nothing was read
        bool stored = false;  // committed
        std::map<std::string, tReconcileCounts> counts;
        int pruned = 0;
    };

    int parseOptions(int argc, char* argv[]);
    void showUsage(std::ostream& to) const;
    void say(tLevel level, const std::string& text);
    // The run once the configuration is read and the lock is held.
    int sync();
    // Fetches the source, or finds that it is unchanged.
    void obtain(tSourceRun& source);
    void fetchUrl(tSourceRun& source);
    void runSourceGrabber(tSourceRun& source);
    void checkFile(tSourceRun& source);
    // Whether no guide changed since the last run stored them all.
    bool nothingChanged(const std::vector<tSourceRun>& sources) const;
    // Reads every source that has a guide into the merge.
    void readSources(std::vector<tSourceRun>& sources, cGuideMerge& merge, time_t now);
    bool readSource(tSourceRun& source, cGuideMerge& merge, time_t now);
    // Reads the sources and stores them merged, in one transaction.
    void store(std::vector<tSourceRun>& sources, cGuideMerge& merge, time_t now,
               tRunOutcome& outcome);
    // Makes each source's new copy its last good one.
    void keepNewCopies(std::vector<tSourceRun>& sources);
    // Says how each source went and remembers it.
    void report(std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                const tRunOutcome& outcome, time_t now);
    // The run's last line, and with -v what each service got.
    void summarise(const tRunOutcome& outcome);
    // A service as the guides' readers named it, else its key.
    std::string serviceName(const std::string& key) const;
    std::string path(const tSyncSource& source, const char* suffix) const;
    std::string settingsOf(const tSyncSource& source) const;

    std::ostream& _out;
    std::ostream& _err;
    tClock _clock = systemClock;
    std::string _configFile = "/etc/quarnel/sync.conf";
    bool _verbose = false;
    bool _quiet = false;
    bool _force = false;
    bool _showStatus = false;
    long _jitter = 0;
    bool _journal = false;
    tSyncConfig _config;
    cSyncState _state;
    // The services' names by key, as the first reader to reach each named it.
    std::map<std::string, std::string> _serviceNames;
};

#endif
