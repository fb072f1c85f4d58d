#include "cache/crunstore.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <system_error>

#include "cache/cdbiface.h"

namespace {

// The storing thread allocates from the reader's arena: glibc gives each
// thread an arena of its own, which on 64-bit boxes reserves 64 MB of
// address space, too much for a box's limit (and slow where it is denied).
void shareOneArena() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    static const bool once = mallopt(M_ARENA_MAX, 1) == 1;
    (void)once;
#endif
}

}  // namespace

bool cRunStore::store(std::list<iEpgData*>& records, const tGuideTimes& times,
                      const std::set<std::string>& expected) {
    tJob job;
    // Only what the job's own services need.
    if (!times.empty()) {
        for (const iEpgData* record : records) {
            const auto said = times.find(record->getKey());
            if (said != times.end() && job.times.count(said->first) == 0) job.times.insert(*said);
        }
    }
    return queue(records, expected, std::move(job));
}

bool cRunStore::storePart(std::list<iEpgData*>& records, const std::set<std::string>& expected) {
    tJob job;
    job.part = true;
    return queue(records, expected, std::move(job));
}

bool cRunStore::queue(std::list<iEpgData*>& records, const std::set<std::string>& expected,
                      tJob job) {
    for (iEpgData* record : records) job.records.emplace_back(record);
    records.clear();
    if (job.records.empty()) return true;
    job.expected = expected;
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_worker.joinable() && !_alone) startWorker();
    // Without a thread of its own, storing is the reader's: one service at a time.
    if (_alone) {
        lock.unlock();
        if (_failed) return false;
        const bool stored = storeJob(job);
        job.records.clear();
        _failed = !stored;
        return stored;
    }
    // One service is stored while the reader reads the next: no more waits.
    _changed.wait(lock, [&] { return _failed || (_jobs.empty() && !_storing); });
    if (_failed) return false;
    _jobs.push_back(std::move(job));
    _changed.notify_all();
    return true;
}

void cRunStore::startWorker() {
    shareOneArena();
    _noMoreJobs = false;
    try {
        _worker = std::thread(&cRunStore::work, this);
    } catch (const std::system_error&) {
        // No room for a thread (a small address-space limit): the run goes
        // on without one, never aborts.
        _alone = true;
    }
}

void cRunStore::work() {
    while (true) {
        tJob job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _changed.wait(lock, [&] { return _failed || !_jobs.empty() || _noMoreJobs; });
            // The end flag alone does not stop the thread: a job still queued is stored first.
            if (_failed || _jobs.empty()) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
            // Set under the same lock as the pop, or queue could see an empty queue and take the
            // worker for idle.
            _storing = true;
        }
        const bool stored = storeJob(job);
        // The records go here, on this thread, as they were stored.
        job.records.clear();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _storing = false;
            _changed.notify_all();
        }
        if (!stored) {
            std::lock_guard<std::mutex> lock(_mutex);
            _failed = true;
            // A job queued since _storing fell is dropped here; its caller learns of the failure
            // from the next call or from finish.
            _jobs.clear();
            _changed.notify_all();
            return;
        }
    }
}

bool cRunStore::storeJob(tJob& job) {
    if (!_reconciler) {
        // The write lock is held from reading the cache until the run's rows
        // are committed, so that a second import reconciles with what this
        // one wrote.
        if (!_db.beginTransaction()) return false;
        // From here a set _reconciler also means an open transaction, which is how abandon knows
        // whether to roll back.
        _reconciler.reset(new cReconciler(_db, _now));
        if (!job.expected.empty() && !_reconciler->readCache(job.expected)) return false;
    }
    if (job.part) return _reconciler->applyPart(job.records, _allStored);
    std::list<iEpgData*> records;
    for (const auto& record : job.records) records.push_back(record.get());
    return _reconciler->apply(records, job.times, _allStored);
}

void cRunStore::stopWorking(bool discard) {
    if (!_worker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _noMoreJobs = true;
        if (discard) {
            _failed = true;
            _jobs.clear();
        }
        _changed.notify_all();
    }
    _worker.join();
}

bool cRunStore::finish() {
    stopWorking(false);
    if (_failed) {
        abandon();
        return false;
    }
    if (!_reconciler) return true;
    if (!_reconciler->finish()) {
        abandon();
        return false;
    }
    if (!_db.commitTransaction()) {
        _reconciler.reset();
        return false;
    }
    _counts = _reconciler->counts();
    _pruned = _reconciler->pruned();
    _reconciler.reset();
    // False here still means committed: the database refused some row, and the others stay.
    return _allStored;
}

void cRunStore::abandon() {
    stopWorking(true);
    _failed = false;
    _alone = false;
    _allStored = true;
    if (!_reconciler) return;
    _db.rollbackTransaction();
    _reconciler.reset();
}
