#ifndef QUARNEL_CRUNSTORE_H
#define QUARNEL_CRUNSTORE_H

#include <condition_variable>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cache/creconciler.h"
#include "cache/iservicesink.h"

class cDbIface;

// Stores a run's services as its reader finishes them, reconciled with the
// cache service by service, in one transaction from the first service to
// the end. The database work runs on a thread of its own, so that a box's
// second core stores one service while the reader reads the next, and no
// more than that is held. What is not committed is rolled back.
class cRunStore : public iServiceSink {
  public:
    cRunStore(cDbIface& db, time_t now) : _db(db), _now(now) {}
    ~cRunStore() override { abandon(); }
    cRunStore(const cRunStore&) = delete;
    cRunStore& operator=(const cRunStore&) = delete;

    bool store(std::list<iEpgData*>& records, const tGuideTimes& times,
               const std::set<std::string>& expected) override;
    bool storePart(std::list<iEpgData*>& records, const std::set<std::string>& expected) override;
    void startAgain() override { abandon(); }
    // Waits for every service to be stored, prunes ended rows and commits;
    // false when anything of the run is missing.
    bool finish();
    // Stops the storing and rolls back whatever is not committed.
    void abandon();

    const std::map<std::string, tReconcileCounts>& counts() const { return _counts; }
    int pruned() const { return _pruned; }

  private:
    // Services handed over together, owned until they are stored.
    struct tJob {
        std::list<std::unique_ptr<iEpgData>> records;
        tGuideTimes times;
        std::set<std::string> expected;
        // Records of a service that is not complete yet.
        bool part = false;
    };

    // Queues `job` with `records`, which it takes, for the storing thread;
    // false when storing failed.
    bool queue(std::list<iEpgData*>& records, const std::set<std::string>& expected, tJob job);

    // Starts the storing thread, or, where none can start, stores alone.
    void startWorker();
    // The storing thread: takes jobs until the last, or a failure.
    void work();
    // Stores one job; false when the run cannot go on.
    bool storeJob(tJob& job);
    // Waits for the storing thread to have stored everything and ended.
    void stopWorking(bool discard);

    cDbIface& _db;
    const time_t _now;
    // From the first service stored until the commit or the rollback.
    std::unique_ptr<cReconciler> _reconciler;
    std::thread _worker;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<tJob> _jobs;
    bool _noMoreJobs = false;
    bool _alone = false;  // no thread could start: the caller's thread stores
    bool _storing = false;
    bool _failed = false;
    bool _allStored = true;
    std::map<std::string, tReconcileCounts> _counts;
    int _pruned = 0;
};

#endif
