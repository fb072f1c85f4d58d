#ifndef QUARNEL_ISERVICESINK_H
#define QUARNEL_ISERVICESINK_H

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cache/timespans.h"
#include "dvb/iepgdata.h"

// What a guide says of one service's time beside the programmes it hands
// over: what the cache must keep, and what the guide's channels cover.
struct tServiceTimes {
    // Programmes refused with a known start, to the next start (or as far
    // as they said): the guide still has something there.
    std::vector<tTimeSpan> refused;
    // Programmes on air when the run began: never stored, but they keep
    // their time from the programmes of channels or guides of lower priority.
    std::vector<tTimeSpan> onAir;
    // For a service several channels feed, each channel's programmes from
    // now on, those the merge dropped included, in the order of priority:
    // a short gap between the programmes stored counts as covered only
    // where every feed covers it. Empty for a service of one channel.
    std::vector<std::vector<tTimeSpan>> feeds;
};

// The times of every service a reader has reached, by service key.
typedef std::map<std::string, tServiceTimes> tGuideTimes;

// Where a reader hands the services it has finished reading, so that a run
// holds one service's programmes at a time instead of the whole guide.
class iServiceSink {
  public:
    virtual ~iServiceSink() = default;
    // Takes every service of `records` whole, and the records with them
    // (`records` is left empty): no later call brings more of them.
    // `times` holds what the guide says of their time (and perhaps of
    // services not handed over yet); `expected` the services the load knows
    // it will hand over, so that the cache is read once for all of them.
    // False stops the load.
    virtual bool store(std::list<iEpgData*>& records, const tGuideTimes& times,
                       const std::set<std::string>& expected) = 0;
    // Takes the next records, in the order read, of a service the load has
    // not finished (the rest comes through store), and the records with them.
    virtual bool storePart(std::list<iEpgData*>& records,
                           const std::set<std::string>& expected) = 0;
    // Forgets everything stored in this load, which starts again.
    virtual void startAgain() = 0;
    // Whether only the programmes' times are wanted now, not what they are:
    // a reader may then leave their details unread.
    virtual bool timesOnly() const { return false; }
};

#endif
