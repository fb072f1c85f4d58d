#ifndef QUARNEL_CRECONCILER_H
#define QUARNEL_CRECONCILER_H

#include <ctime>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "iepgdata.h"

class cDbIface;

// What one run did to the rows of one service.
struct tReconcileCounts {
    int added = 0;           // new rows, with new ids
    int updated = 0;         // rows that kept their id and took the new times and bytes
    int unchanged = 0;       // rows left as they were
    int removed = 0;         // rows of the run's span that the guide no longer has
    int duplicates = 0;      // programmes with the start and title of one before them
    int beforeReceiver = 0;  // programmes at or before the receiver's own latest start
};

// Brings the importer's rows of each service in line with a run's records,
// numbering what is new, so that the cache follows a changing guide: a
// programme that is unchanged is not written, one that moved or changed keeps
// its id (recording timers follow it), a new one gets an id no row of the
// service holds, and a programme that the guide dropped from the span it
// covers is deleted. Rows the receiver wrote itself, and programmes that have
// started, are never touched.
class cReconciler {
  public:
    cReconciler(cDbIface& db, time_t now) : _db(db), _now(now) {}

    // Reconciles and writes every service of `records` (in the caller's open
    // transaction), reading the cache once. False when nothing of the run may
    // be kept: the cache cannot be read or written, or a service has no id
    // left (each said on standard output). `allStored` turns false when the
    // database refused a row, which stops nothing else.
    bool apply(const std::list<iEpgData*>& records, bool& allStored);

    const std::map<std::string, tReconcileCounts>& counts() const { return _counts; }

    // Programmes are matched by title within this distance of their old start.
    static const time_t kMoveWindowSeconds = 3 * 3600;
    static const int kMaxEventId = 0xFFFF;

  private:
    struct tService;
    struct tStoredRow;
    struct tProgramme;

    bool readCache(std::map<std::string, tService>& services);
    void planService(const std::string& key, tService& service);
    bool writeService(const std::string& key, tService& service, bool& allStored);
    // Whether a failed write leaves the run able to go on.
    bool onlyThatRowRefused();

    cDbIface& _db;
    const time_t _now;
    std::map<std::string, tReconcileCounts> _counts;
};

// The event name of an encoded event (its short event descriptor), without a
// leading character table selector; empty when it has none.
std::string encodedEventName(const U8* data, int len);

#endif
