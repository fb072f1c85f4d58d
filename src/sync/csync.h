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
    std::string settingsOf(const tSyncSource& source) const;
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
};

#endif
