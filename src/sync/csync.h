#ifndef QUARNEL_CSYNC_H
#define QUARNEL_CSYNC_H

#include <ctime>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "guide/iepgreader.h"
#include "sync/cguidemerge.h"
#include "sync/clinecapture.h"
#include "sync/csourcerun.h"
#include "sync/cstatefolder.h"
#include "sync/csyncconfig.h"
#include "sync/csyncoptions.h"
#include "sync/csyncoutput.h"
#include "sync/csyncstate.h"

// quarnel-sync: keeps the receiver's guide by itself. Each run fetches every
// configured guide that changed, reads them (a guide that cannot be had from
// its last good copy), merges them per service in the order listed and
// stores the result in one transaction, as quarnel does.
class cSync {
  public:
    cSync(std::ostream& out, std::ostream& err) : _out(out), _err(err), _output(out, err) {}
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
    // --status: says how the runs went, and which services a source feeds
    // have a guide that ends within a day (3); 2 where the last run could
    // not read its configuration or none is configured.
    int showStatus();
    // The lines of the services of `sources` whose guide ends within a day
    // of `now`, by the cache (else by the state, saying so).
    std::vector<std::string> servicesRunningOut(const std::vector<std::string>& sources,
                                                time_t now) const;
    // The run once the configuration is read and the lock is held.
    int sync();
    // --fetch-only: fetches every guide into the state folder, where a
    // guide that can be read becomes its last good copy (for quarnel-map,
    // and for the next run to store), and stops.
    int fetchOnly();
    // --remove-imported: every row of the importer's out of the cache.
    int removeImported();
    // Whether the database and every map can be read, before fetching
    // anything; `error` says why not.
    bool checkSetup(std::string& error);
    // Whether the cache still holds what the last run stored of each
    // service (its own rows ahead, their last stop) for the same services
    // of the receiver: a receiver that cleared its cache or rescanned wants
    // the guides stored again. `why` says why not.
    bool cacheHoldsTheGuides(time_t now, std::string& why) const;
    // Fetches the source, or finds that it is unchanged.
    void obtain(tSourceRun& source);
    // Whether no guide changed since the last run stored them all.
    bool nothingChanged(const std::vector<tSourceRun>& sources) const;
    // Reads one source's guide, and its last good copy when this run's
    // fails; what the reader says is its source's to say.
    // `last` when no source is read after it.
    void readSourceOrGoodCopy(tSourceRun& source, cGuideMerge& merge, time_t now,
                              cLineCapture& capture, bool last);
    tSourceRun::tRead readSource(tSourceRun& source, cGuideMerge& merge, time_t now, bool last);
    // The reader of a source, configured, handing its services to `sink`;
    // null when its settings cannot be read.
    std::unique_ptr<iEpgReader> makeReader(const tSyncSource& config, time_t now,
                                           iServiceSink* sink) const;
    // Reads the first source read again, for the merge to hand its services on.
    bool readFirstAgain(const tSourceRun& source, cGuideMerge& merge, time_t now,
                        cLineCapture& capture) const;
    // Reads the sources and stores them merged, in one transaction.
    void store(std::vector<tSourceRun>& sources, cGuideMerge& merge, time_t now,
               tRunOutcome& outcome);
    // Makes each new copy that was read whole its source's last good copy,
    // and keeps one that could not be read as .bad.
    void settleCopies(std::vector<tSourceRun>& sources);
    std::string settingsOf(const tSyncSource& source) const;
    // Whether the database and its folder (for SQLite's journal) can be
    // written; `error` says why not, and what to do under systemd.
    bool databaseWritable(std::string& error) const;
    // The exit status of a run with these outcomes.
    int exitStatus(const std::vector<tSourceRun>& sources, const tRunOutcome& outcome,
                   bool stateKept) const;

    std::ostream& _out;
    std::ostream& _err;
    cSyncOutput _output;
    tClock _clock = systemClock;
    tSyncOptions _options;
    tSyncConfig _config;
    cSyncState _state;
    std::unique_ptr<cStateFolder> _folder;
    // The services' names by key, as the first reader to reach each named it.
    std::map<std::string, std::string> _serviceNames;
    // The zone of each source that names one, by source name.
    std::map<std::string, std::shared_ptr<const cZoneClock>> _zones;
};

#endif
