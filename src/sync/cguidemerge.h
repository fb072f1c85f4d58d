#ifndef QUARNEL_CGUIDEMERGE_H
#define QUARNEL_CGUIDEMERGE_H

#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cache/iservicesink.h"
#include "cache/timespans.h"
#include "guide/ceventspool.h"

// Gathers the programmes of several guides, read one after the other in
// their order of priority, and hands each service on merged: a later guide's
// programme only where no earlier guide has one for that service.
// Nothing of a night's guides is written down that need not be: the first
// guide is read for the time it covers only, so that a later guide's
// programmes are kept as they come only where they fill it, and read again
// at the end, each of its services handed on with what fills it. The last
// guide's services that no earlier guide feeds go on as they come. What
// must wait (what fills, a middle guide's services of its own) is spooled,
// in memory up to a budget.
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
    // Where several guides' services go, merged.
    void mergeInto(iServiceSink* sink) { _sink = sink; }
    // Where what waits goes once past `inMemory` bytes of events (by
    // default $TMPDIR, else /tmp).
    void setSpoolFolder(const std::string& folder, size_t inMemory = kWaitingInMemory) {
        _spoolFolder = folder;
        _waitingInMemory = inMemory;
    }
    // What waits is held in memory up to this many bytes of events, and in
    // a file past them: a night whose guides agree writes nothing down, and
    // a guide that fills much of another holds no more than this.
    static const size_t kWaitingInMemory = 2 << 20;
    // Whether the sink refused what was handed on.
    bool passFailed() const { return _passFailed; }

    // What follows is the next guide's; `last` when no guide is read after it.
    void beginSource(bool last);
    // Forgets what the current guide gave: it cannot be used.
    void dropSource();
    // The services the current guide feeds, those it had no programme for
    // included: its silence there covers no time.
    void noteServices(const std::set<std::string>& keys);

    bool store(std::list<iEpgData*>& records, const tGuideTimes& times,
               const std::set<std::string>& expected) override;
    bool storePart(std::list<iEpgData*>& records, const std::set<std::string>& expected) override;
    void startAgain() override;
    bool timesOnly() const override { return _passTo == nullptr && _mode == COVER; }

    // Hands on every service not handed yet but those of `leaveOut`;
    // `readFirstAgain` reads the first guide into this merge again, where
    // its programmes were not kept. False when the sink stops, or what
    // waited cannot be read back.
    bool finish(const std::set<std::string>& leaveOut, const std::function<bool()>& readFirstAgain);

    const std::vector<tSourceCounts>& counts() const { return _counts; }
    // Why what waited could not be held, if it could not.
    std::string failure() const;
    // Whether anything waited in a file.
    bool spooledToFile() const { return _spool && _spool->usedFile(); }

  private:
    // How the current guide's programmes are taken.
    enum tMode {
        COVER,   // the first guide's, for their time only
        HOLD,    // the first guide's, kept (a guide read twice in one load)
        FILTER,  // a later guide's, kept where they fill
        LEAD,    // the first guide's again, handed on with what fills
    };
    // One service as the guides gave it.
    struct tService {
        // What each guide said of its time, by rank.
        std::map<int, tServiceTimes> times;
        // The time each guide's programmes take, by rank, those lost included.
        std::map<int, cSpanSet> spans;
        // The time each guide's programmes kept take, by rank.
        std::map<int, cSpanSet> kept;
        // What the guides before the current one keep.
        cSpanSet covered;
        // The ranks that gave it programmes.
        std::set<int> offeredBy;
        bool spooled = false;
        // The rank whose reading handed it on, or -1.
        int handedBy = -1;
    };

    int currentRank() const { return static_cast<int>(_counts.size()) - 1; }
    // Whether no guide before the current one gave a programme.
    bool firstWithProgrammes() const;
    // Counts `records` for the current guide, and notes their time.
    void count(const std::list<iEpgData*>& records);
    // Notes what the current guide says of the time of `records`' services.
    void noteTimes(const std::set<std::string>& keys, const tGuideTimes& times);
    // Takes `records` as the current mode does; with `times` when they end
    // their services.
    bool take(std::list<iEpgData*>& records, const tGuideTimes* times,
              const std::set<std::string>& expected);
    // Keeps `record` in the spool under the current reading.
    bool spool(iEpgData* record);
    // Whether the current guide hands the service on as it reads it.
    bool streams(const std::string& key) const;
    // The services to be handed on, for the sink to read the cache once.
    std::set<std::string> toHand(const std::set<std::string>& more) const;
    // Hands on `records` of the first guide read again, with what fills them.
    bool lead(std::list<iEpgData*>& records, bool whole);
    // What of the service waited, back from the spool, those of guides dropped left out.
    bool takeBack(const std::string& key, std::list<iEpgData*>& records);
    // What the guides say of the service's time together.
    static tServiceTimes mergedTimes(const tService& service);

    std::map<std::string, tService> _services;
    std::unique_ptr<cEventSpool> _spool;
    std::string _spoolFolder;
    size_t _waitingInMemory = kWaitingInMemory;
    // Programmes spooled carry the reading of the guide they came from: a
    // guide read again (or dropped) leaves the first reading's behind.
    std::vector<int> _rankOfReading;
    std::set<int> _droppedReadings;
    bool _spoolFailed = false;
    std::vector<tSourceCounts> _counts;
    tMode _mode = COVER;
    bool _last = false;
    int _firstRank = -1;
    // Whether the first guide was read for its time only, to be read again.
    bool _firstCovered = false;
    // Whether it did not read the same again.
    bool _leadFailed = false;
    std::set<std::string> _leaveOut;
    iServiceSink* _passTo = nullptr;
    iServiceSink* _sink = nullptr;
    bool _passFailed = false;
};

#endif
