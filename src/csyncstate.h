#ifndef QUARNEL_CSYNCSTATE_H
#define QUARNEL_CSYNCSTATE_H

#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cdownload.h"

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
    std::string result;   // of the last attempt, as the run said it
    std::string lastDay;  // "YYYY-MM-DD", the last day its programmes reach
};

// Every source's state by name, kept in a file of the state folder.
class cSyncState {
  public:
    // Reads `file`; a missing file is an empty state. False when it cannot be read.
    bool load(const std::string& file);
    // Writes the state to `file` anew (replaced whole, so that a box that
    // loses power keeps the old state or the new).
    bool save(const std::string& file) const;
    // The same, as JSON for other programs: `status.json`.
    bool saveJson(const std::string& file) const;
    // For people: when each source of `names` last succeeded and how far
    // the guide runs, in the order of `names`.
    void print(std::ostream& out, const std::vector<std::string>& names) const;

    std::map<std::string, tSourceState>& sources() { return _sources; }
    const std::map<std::string, tSourceState>& sources() const { return _sources; }

  private:
    std::map<std::string, tSourceState> _sources;
};

#endif
