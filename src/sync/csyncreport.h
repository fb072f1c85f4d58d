#ifndef QUARNEL_CSYNCREPORT_H
#define QUARNEL_CSYNCREPORT_H

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "sync/cguidemerge.h"
#include "sync/csourcerun.h"
#include "sync/cstatefolder.h"
#include "sync/csyncoutput.h"
#include "sync/csyncstate.h"

// Says how each source of a run went, a line each (with what its reader and
// the cache said), and the run's summary, and remembers it in the state
// folder for the next run and for monitors.
class cSyncReport {
  public:
    cSyncReport(cSyncOutput& output, cSyncState& state, cStateFolder& folder,
                const std::string& database, bool verbose)
        : _output(output), _state(state), _folder(folder), _database(database), _verbose(verbose) {}

    // The services' names by key, as the guides' readers named them.
    void setServiceNames(const std::map<std::string, std::string>& names) { _serviceNames = names; }

    // Says it all and keeps it; false when the state cannot be written.
    bool report(std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                const tRunOutcome& outcome, time_t now);

    // Whether a source failed tonight, in any way that a monitor should see.
    static bool hasFailed(const tSourceRun& source, bool idle);

  private:
    std::string sourceLine(const tSourceRun& source, const cGuideMerge& merge,
                           const tRunOutcome& outcome, bool withSaid) const;
    // What is said of the source's channels whose programmes disagree with
    // the box's own events of their services.
    static std::vector<std::string> disagreements(const tSourceRun& source,
                                                  const tRunOutcome& outcome);
    // What the cache holds of each service the sources feed, for the next
    // run to see whether it still does, and for --status.
    void rememberServices(const std::vector<tSourceRun>& sources, const cGuideMerge& merge,
                          const tRunOutcome& outcome);
    // The run's last line, and with -v what each service got.
    void summarise(const tRunOutcome& outcome);
    // A service as the guides' readers named it, else its key.
    std::string serviceName(const std::string& key) const;

    cSyncOutput& _output;
    cSyncState& _state;
    cStateFolder& _folder;
    const std::string _database;
    const bool _verbose;
    time_t _now = 0;  // the run's
    std::map<std::string, std::string> _serviceNames;
};

#endif
