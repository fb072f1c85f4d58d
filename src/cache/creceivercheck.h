#ifndef QUARNEL_CRECEIVERCHECK_H
#define QUARNEL_CRECEIVERCHECK_H

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "cache/cairevidence.h"

class cDbIface;
class iEpgData;

// What is said of channels whose programmes disagree with the receiver's
// own events of the service `key` they feed, one line for each channel
// (one line without a channel's name when `channels` is empty); `offBy` as
// the verdict has it.
std::vector<std::string> disagreementLines(const std::vector<std::string>& channels,
                                           const std::string& key, time_t offBy = 0);

// Compares the programmes a run leaves out where the receiver has events of
// its own with those events, service by service, so that a map line sending
// a service the wrong channel shows: the broadcast's events hold their time
// either way, but a channel whose programmes are not theirs is not the
// service's.
class cReceiverCheck {
  public:
    // Forgets the receiver's rows noted of service `key`, before a new read.
    void forgetRows(const std::string& key);
    // A row of the receiver's own of service `key`, found by the cache scan.
    void noteReceiverRow(const std::string& key, long long rowid, time_t start, time_t stop);
    // A programme of service `key` the run leaves out for the receiver's events.
    void noteLeftOut(const std::string& key, iEpgData& record);
    // Forgets the programmes noted of service `key`, which comes again whole.
    void forgetLeftOut(const std::string& key);

    // Reads the receiver's events the noted programmes fall in and compares
    // each service's; false when the cache cannot be read.
    bool compare(cDbIface& db);
    // The services compared, and how their programmes compare.
    const std::map<std::string, tAirVerdict>& verdicts() const { return _verdicts; }

    // A service's programmes beyond this many are not compared: enough tell.
    static const size_t kMostCompared = 400;

  private:
    struct tReceiverRow {
        long long rowid;
        time_t start, stop;
    };
    struct tService {
        std::vector<tReceiverRow> rows;
        std::vector<tAiredProgramme> leftOut;
    };

    std::map<std::string, tService> _services;
    std::map<std::string, tAirVerdict> _verdicts;
};

#endif
