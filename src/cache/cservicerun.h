#ifndef QUARNEL_CSERVICERUN_H
#define QUARNEL_CSERVICERUN_H

// What a run holds of each service while cReconciler reconciles it with
// the cache: the programmes and what becomes of them, what the cache scan
// found, the services handed over in parts, and what was done.

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cache/cairevidence.h"
#include "cache/cidpool.h"
#include "cache/crowmatcher.h"
#include "cache/iservicesink.h"
#include "cache/timespans.h"
#include "dvb/iepgdata.h"

// What one run did to the rows of one service.
struct tReconcileCounts {
    int added = 0;          // new rows, with new ids
    int updated = 0;        // rows that kept their id and took the new times and bytes
    int unchanged = 0;      // rows left as they were
    int removed = 0;        // rows of the time the run covers that the guide no longer has
    int duplicates = 0;     // programmes with the start and title of one before them
    int underReceiver = 0;  // programmes whose time the receiver's own events hold
    // How those programmes compare with the receiver's events: a channel
    // whose programmes disagree is not the service's.
    tAirVerdict receiver;
};

// One programme of the run and what becomes of it.
struct tRunProgramme {
    enum tAction { NEW, UNCHANGED, UPDATE };
    iEpgData* record;
    // The encoded event: the record's own, or `owned` when it encodes on demand.
    U8* data = nullptr;
    std::unique_ptr<U8[]> owned;
    int length = 0;
    // Its folded title, and episode, where they are compared.
    tEventIdentity identity;
    tAction action = NEW;
    // The row it keeps, for UNCHANGED and UPDATE.
    const tStoredRow* row = nullptr;

    time_t start() const { return record->getStartTime(); }
    time_t stop() const { return record->getStopTime(); }

    // Takes the record's own encoded event, or encodes it.
    void encode() {
        data = record->heldEvent(length);
        if (data != nullptr) return;
        record->getEventStruct(data, length);
        owned.reset(data);
    }
};

// What the one scan of the cache found of a service of the run, without
// any row's bytes: those are read by rowid when the service's turn comes.
struct tServiceIndex {
    int highestId = 0;
    // A flag for every id a row of the service holds, from 0 to 65,535.
    std::vector<bool> idsInUse = std::vector<bool>(cIdPool::kMaxId + 1, false);
    // The receiver's own events that end after now: their time is theirs.
    std::vector<tTimeSpan> receiverEvents;
    // Rowid ranges that hold the service's own rows that start after now.
    std::vector<std::pair<long long, long long>> ranges;
    // The service's own rows on air now: never matched, but a guide that
    // ends their programme at another time gives them its stop.
    struct tStartedRow {
        long long rowid;
        time_t start, stop;
    };
    std::vector<tStartedRow> started;
    // Reconciled in this run already: a second turn reads the cache afresh.
    bool reconciled = false;
};

// A service of the run: its programmes, and what the cache holds of it.
struct tRunService {
    std::vector<tRunProgramme> programmes;
    // What the guide says of the service's time beside its programmes.
    tServiceTimes times;
    // The programmes' first start and last stop, as read.
    time_t firstStart = 0, lastStop = 0;
    // The importer's rows that start after now, near enough to the run's
    // programmes to be matched, in start order once planned.
    std::vector<tStoredRow> rows;
};

// A service handed over in parts, in the order read, and not complete yet.
// While the cache holds nothing of the service's to match and the parts come
// in start order, each programme is written as it comes (inside a savepoint):
// what the whole service would make of it is known already. Otherwise the
// savepoint is undone and the parts are kept to the end.
struct tServicePart {
    std::vector<std::unique_ptr<iEpgData>> records;
    bool appending = false;
    time_t firstStart = 0, lastStart = 0;
    bool anyKept = false;
    // The folded titles kept at `lastStart`.
    std::vector<std::string> titlesAtStart;
    std::unique_ptr<cIdPool> ids;
    std::unique_ptr<cSpanSet> receiverEvents;
    tReconcileCounts counts;
};

#endif
