#ifndef QUARNEL_CRECONCILER_H
#define QUARNEL_CRECONCILER_H

#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cache/creceivercheck.h"
#include "cache/cservicerun.h"
#include "cache/iservicesink.h"
#include "cache/timespans.h"
#include "dvb/iepgdata.h"

class cDbIface;
struct tEpgData;

// Brings the importer's rows of each service in line with a run's records,
// numbering what is new, so that the cache follows a changing guide: a
// programme that is unchanged is not written, one that moved or changed keeps
// its id (recording timers follow it), a new one gets an id no row of the
// service holds, and a row the guide dropped is deleted where the run covers
// its time. Rows the receiver wrote itself, and programmes that have
// started, are never touched: where the receiver has an event of its own,
// the broadcast's event holds the slot, and the importer's rows there go.
class cReconciler {
  public:
    cReconciler(cDbIface& db, time_t now);
    ~cReconciler();
    cReconciler(const cReconciler&) = delete;
    cReconciler& operator=(const cReconciler&) = delete;

    // Reads the cache once, without the rows' bytes, for the services
    // `keys`; apply does so by itself for services it has not read. False
    // (said on standard output) when the cache cannot be read.
    bool readCache(const std::set<std::string>& keys);

    // Reconciles and writes every service of `records` (in the caller's open
    // transaction), reading each service's own rows by rowid; `times` says
    // what the guide holds beside them (see tServiceTimes). A run may hand its services over in
    // several calls, as its reader finishes them. False when nothing of the
    // run may be kept: the cache cannot be read or written, or a service has
    // no id left (each said on standard output). `allStored` turns false when
    // the database refused a row, which stops nothing else.
    bool apply(const std::list<iEpgData*>& records, const tGuideTimes& times, bool& allStored);
    bool apply(const std::list<iEpgData*>& records, bool& allStored) {
        return apply(records, tGuideTimes(), allStored);
    }

    // Takes the next records, in the order read, of services that are not
    // complete yet, with their ownership (`records` is left empty); the
    // services' last records come through apply. While the cache holds
    // nothing of a service's to match and its records come in start order,
    // each is written at once, as the whole service would write it.
    bool applyPart(std::list<std::unique_ptr<iEpgData>>& records, bool& allStored);

    // Ends the run's writes: removes the importer's rows whose programme
    // ended more than a day ago, of every service, so that the cache does not
    // grow without end, and compares what the receiver's events held with
    // them (tReconcileCounts::receiver). False when the removing fails.
    bool finish();

    const std::map<std::string, tReconcileCounts>& counts() const { return _counts; }
    // The rows finish removed.
    int pruned() const { return _pruned; }

    // Programmes are matched by title within this distance of their old start.
    static constexpr time_t kMoveWindowSeconds = 3 * 3600;
    // A row in a gap of the guide this short was dropped by it; in a longer
    // one (a day a grabber missed) it stays.
    static constexpr time_t kCoveredGapSeconds = 2 * 3600;
    static constexpr int kMaxEventId = cIdPool::kMaxId;
    // The importer's rows are kept this long after their programme ended.
    static constexpr time_t kPruneAfterSeconds = 24 * 3600;

  private:
    std::map<std::string, tRunService> groupByService(const std::list<iEpgData*>& records,
                                                      const tGuideTimes& times);
    // The service's own rows near its programmes, by the index's rowid
    // ranges, each told whether a programme has its times and bytes.
    bool readRows(const std::string& key, const tServiceIndex& index, tRunService& service);
    // The index of the programme with the row's start, stop and bytes (apart
    // from the id), or -1.
    static int programmeLike(const tRunService& service, const tEpgData& row);
    bool planService(const std::string& key, const tServiceIndex& index, tRunService& service,
                     tReconcileCounts& counts);
    bool writeService(const std::string& key, tServiceIndex& index, tRunService& service,
                      tReconcileCounts& counts, bool& allStored);

    // The steps of planning, in order.
    void dropUnderReceiver(const std::string& key, const tServiceIndex& index, tRunService& service,
                           tReconcileCounts& counts);
    void encodeAndRefuseRepeats(tRunService& service, bool matching, tReconcileCounts& counts);
    void matchRows(tRunService& service);
    void markRemovals(const tServiceIndex& index, tRunService& service);
    // The refused programmes' spans, each cut at the next programme's start.
    static std::vector<tTimeSpan> refusedUpToNextStart(const tRunService& service);

    // The steps of writing.
    bool removeRows(tRunService& service, tReconcileCounts& counts, bool& allStored);
    bool writeProgramme(const std::string& key, tRunProgramme& programme, int id,
                        tReconcileCounts& counts, bool& allStored);
    // The stop of an own row on air now: the guide's programme on air that
    // began with it gives its stop, and the first programme stored after now
    // (`firstStart`, 0 for none) cuts it short.
    time_t newStopOfStarted(const tServiceIndex::tStartedRow& row, time_t firstStart,
                            const tServiceTimes& times) const;
    // Gives the service's own rows on air their new stops, times and bytes.
    bool settleStartedRows(tServiceIndex& index, time_t firstStart, const tServiceTimes& times,
                           tReconcileCounts& counts, bool& allStored);
    // Whether a failed write leaves the run able to go on.
    bool onlyThatRowRefused();
    // Writes one record of a service handed over in parts; false when the
    // run must stop.
    bool appendOne(const std::string& key, tServicePart& part, iEpgData& record, bool& allStored);

    // Rows of the importer that ended before this are removed.
    time_t endOfKeeping() const { return _now - kPruneAfterSeconds; }

    cDbIface& _db;
    const time_t _now;
    bool _scanned = false;
    // Rowid ranges that hold the importer's rows ended before endOfKeeping().
    std::vector<std::pair<long long, long long>> _endedRows;
    std::map<std::string, tServiceIndex> _index;
    std::map<std::string, std::unique_ptr<tServicePart>> _partial;
    std::map<std::string, tReconcileCounts> _counts;
    int _pruned = 0;
    cReceiverCheck _check;
};

#endif
