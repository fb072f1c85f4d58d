#ifndef QUARNEL_CSOURCERUN_H
#define QUARNEL_CSOURCERUN_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cache/cdbiface.h"
#include "cache/creconciler.h"
#include "sync/cdownload.h"
#include "sync/csyncconfig.h"

// One source during a run of quarnel-sync.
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
    // Its map's lines whose channel the guide lacks ("uk.map:3 'c1'").
    std::vector<std::string> missingChannels;
    // Of the services it feeds, those another source filled tonight while
    // it could not be read.
    std::set<std::string> filledByOthers;
    long afterWindow = 0;
    std::set<std::string> services;  // that it feeds as far as the run knows
    // The channels it sends into each service it read, by service key.
    std::map<std::string, std::vector<std::string>> feeds;
    int rank = -1;                   // in the merge, once read
    std::vector<std::string> lines;  // what its reader and the cache said
};

// What a run of quarnel-sync did to the cache.
struct tRunOutcome {
    bool idle = false;         // nothing changed, so nothing was read
    bool stored = false;       // committed
    std::string cacheFailure;  // why the cache could not be read or written
    std::map<std::string, tReconcileCounts> counts;
    int pruned = 0;
    // What the cache holds ahead once stored, and the receiver's services
    // then (see tRunState); read only where the run stored.
    bool cacheRead = false;
    std::map<std::string, cDbIface::tRowsAhead> rowsAhead;
    std::string servicesFingerprint;
    std::vector<std::string> lines;  // what the cache said while storing
};

// "1 service", "2 services".
std::string plural(long long count, const char* one, const char* many);

// Whether `file` is there.
bool fileExists(const std::string& file);

// What the receiver's services are, their keys and names, in a short text:
// another text means a rescan changed them; "" when they cannot be read.
std::string servicesFingerprint(cDbIface& db);

#endif
