#ifndef QUARNEL_CSYNCSTATE_H
#define QUARNEL_CSYNCSTATE_H

#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "sync/cdownload.h"

// What quarnel-sync remembers of one source between runs.
struct tSourceState {
    // Identify the last good copy: a server's validators, a file's size and
    // time of change, a grabber's output by its size and checksum.
    tValidators validators;
    std::string fingerprint;
    // The settings the copy was read with: another map, shift or window
    // means the cache must be brought up to date even if the guide is not.
    std::string settings;
    // The last good copy is in the cache whole: the last run stored it and
    // it had no programme beyond that run's window.
    bool imported = false;
    // The services its last good copy fed, blank-separated keys: those that
    // stay as they are while it cannot be read.
    std::string services;
    time_t lastAttempt = 0;
    time_t lastSuccess = 0;
    std::string result;  // of the last attempt, as the run said it
    // The same without what a grabber wrote, for status.json, which others read.
    std::string summary;
    std::string lastDay;  // "YYYY-MM-DD", the last day its programmes reach
    // Its map's lines whose channel its guide lacked when last read, "|"
    // between them: a night that finds the guide unchanged says them again.
    std::string missing;
};

// What the cache held of a service a source feeds, after the last run that
// stored it: what tells the next run whether the cache still holds it.
struct tServiceState {
    std::string name;     // as the receiver names it
    std::string sources;  // the sources that feed it, blank-separated
    long long ahead = 0;  // the importer's rows that had not ended then
    time_t lastStop = 0;  // the last of their stops; 0 for none
};

// What the last run as a whole came to.
struct tRunState {
    time_t at = 0;        // when it ran; 0: never
    bool stored = false;  // it stored guides, or found them stored already
    int failed = 0;       // sources that failed
    time_t lastStop = 0;  // the end of the newest programme stored
    // The receiver's services (their keys and names) when the guides were
    // stored: a rescan that changes them means storing them again.
    std::string servicesFingerprint;
    // Why the last run could not start (its configuration), "" if it could.
    std::string setupError;
};

class cStateFolder;

// The state as --status reads it for a user who may not read state.ini.
extern const char kPublicState[];

// Every source's state by name, and the last run's, kept in the state
// folder: state.ini for the sync (its owner's alone), status.json for others.
class cSyncState {
  public:
    // Reads `file`; a missing file is an empty state. False when it cannot be read.
    bool load(const std::string& file);
    // Writes state.ini and status.json anew, each replaced whole, so that a
    // box that loses power keeps the old or the new; false when either fails.
    bool save(cStateFolder& folder) const;
    // For people: when each source of `names` last succeeded and how far
    // the guide runs, in the order of `names`.
    void print(std::ostream& out, const std::vector<std::string>& names) const;
    // Forgets the sources not in `names`, and the services only they fed:
    // they are no longer configured.
    void keepOnly(const std::vector<std::string>& names);

    std::map<std::string, tSourceState>& sources() { return _sources; }
    const std::map<std::string, tSourceState>& sources() const { return _sources; }
    // By service key.
    std::map<std::string, tServiceState>& services() { return _services; }
    const std::map<std::string, tServiceState>& services() const { return _services; }
    tRunState& run() { return _run; }
    const tRunState& run() const { return _run; }

  private:
    // With `forOthers`, each source's result without what its reader or
    // grabber said, as status.json has it.
    std::string iniText(bool forOthers) const;
    std::string jsonText() const;

    std::map<std::string, tSourceState> _sources;
    std::map<std::string, tServiceState> _services;
    tRunState _run;
};

#endif
