#ifndef QUARNEL_CGUIDEMERGE_H
#define QUARNEL_CGUIDEMERGE_H

#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cache/iservicesink.h"
#include "guide/ceventspool.h"

// Gathers the programmes of several guides, read one after the other in
// their order of priority, and hands each service on merged: a later guide's
// programme only where no earlier guide has one for that service. What the
// guides gave waits on disk, so that the run holds one service at a time.
class cGuideMerge : public iServiceSink {
  public:
    // What one guide gave.
    struct tSourceCounts {
        long programmes = 0;
        long lost = 0;  // to an earlier guide
        time_t lastStop = 0;
        std::set<std::string> services;
    };

    // With a single guide there is nothing to merge: its services go on to
    // `sink` as they come, so that the run holds one service at a time.
    void passTo(iServiceSink* sink) { _passTo = sink; }
    // Where the guides' programmes wait (by default $TMPDIR, else /tmp).
    void setSpoolFolder(const std::string& folder) { _spoolFolder = folder; }
    // Whether `sink` refused what was passed on.
    bool passFailed() const { return _passFailed; }

    // What follows is the next guide's.
    void beginSource();
    // Forgets what the current guide gave: it cannot be used.
    void dropSource();
    // The services the current guide feeds, those it had no programme for
    // included: its silence there covers no time.
    void noteServices(const std::set<std::string>& keys);

    bool store(std::list<iEpgData*>& records, const tGuideTimes& times,
               const std::set<std::string>& expected) override;
    bool storePart(std::list<iEpgData*>& records, const std::set<std::string>& expected) override;
    void startAgain() override { dropSource(); }

    // Hands every service but those of `leaveOut` to `sink`, merged; false
    // when the sink stops, or the programmes on disk cannot be read back.
    bool handTo(iServiceSink& sink, const std::set<std::string>& leaveOut);

    const std::vector<tSourceCounts>& counts() const { return _counts; }
    // Why the guides' programmes could not be held on disk, if they could not.
    std::string failure() const { return _spool ? _spool->error() : std::string(); }

  private:
    struct tOffered {
        std::unique_ptr<iEpgData> record;
        int rank;
    };
    // One service as the guides gave it: its programmes, on disk until it
    // is handed on.
    struct tService {
        bool offered = false;
        std::vector<tOffered> programmes;
        // What each guide said of its time, by rank.
        std::map<int, tServiceTimes> times;
    };

    int currentRank() const { return static_cast<int>(_counts.size()) - 1; }
    // Counts `records` for the current guide.
    void count(const std::list<iEpgData*>& records);
    // Keeps `records` on disk; false when they cannot be written.
    bool take(std::list<iEpgData*>& records);
    // The service's programmes back from the disk, those of guides dropped left out.
    bool takeBack(const std::string& key, tService& service);
    // The programmes of `service` kept by priority: an earlier guide's, and
    // its programmes on air, keep their time from a later guide's.
    std::list<iEpgData*> keptByPriority(tService& service);
    // What the guides say of the service's time together; before the merge.
    static tServiceTimes mergedTimes(const tService& service);

    std::map<std::string, tService> _services;
    std::unique_ptr<cEventSpool> _spool;
    std::string _spoolFolder;
    // Programmes on disk carry the reading of their guide they came from:
    // a guide read again (or dropped) leaves the first reading's behind.
    std::vector<int> _rankOfReading;
    std::set<int> _droppedReadings;
    bool _spoolFailed = false;
    std::vector<tSourceCounts> _counts;
    iServiceSink* _passTo = nullptr;
    bool _passFailed = false;
};

#endif
