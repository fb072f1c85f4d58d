/*
 * Collects programmes guide by guide and merges them service by service at the end. A guide's rank
 * is its index in _counts, 0 being the first in priority; each reading of a guide has a number of
 * its own, which _rankOfReading turns into a rank. store and storePart count the records and move
 * them to the spool, while the times stay in memory. handTo then reads one service back, merges
 * its times, drops what an earlier guide covers and gives the rest to the sink. With passTo set,
 * records go straight to that sink and the spool is not used.
 */
#include "sync/cguidemerge.h"

#include "cache/timespans.h"

void cGuideMerge::beginSource() {
    _counts.emplace_back();
    _rankOfReading.push_back(currentRank());
}

// If the second guide is dropped, _rankOfReading goes from {0, 1} to {0, 1, 1} and reading 1 is
// marked. What comes next is spooled as reading 2, again with rank 1.
void cGuideMerge::dropSource() {
    if (_passTo != nullptr) _passTo->startAgain();
    if (_counts.empty()) return;
    const int rank = currentRank();
    // Its programmes stay on disk, passed over when read back; a reading
    // again is a reading of its own.
    _droppedReadings.insert(static_cast<int>(_rankOfReading.size()) - 1);
    _rankOfReading.push_back(rank);
    for (auto& entry : _services) entry.second.times.erase(rank);
    _counts.back() = tSourceCounts();
}

void cGuideMerge::noteServices(const std::set<std::string>& keys) {
    if (_passTo != nullptr) return;
    if (_counts.empty()) beginSource();
    // The lookup alone creates an empty entry, which makes mergedTimes count this guide among
    // those of the service.
    for (const std::string& key : keys) _services[key].times[currentRank()];
}

void cGuideMerge::count(const std::list<iEpgData*>& records) {
    if (_counts.empty()) beginSource();
    tSourceCounts& counts = _counts.back();
    for (const iEpgData* record : records) {
        ++counts.programmes;
        counts.services.insert(record->getKey());
        if (record->getStopTime() > counts.lastStop) counts.lastStop = record->getStopTime();
    }
}

// Takes over the records: they are deleted and the list emptied even when the spool fails. The
// failure sticks, so nothing more is written after it and handTo refuses to run.
bool cGuideMerge::take(std::list<iEpgData*>& records) {
    count(records);
    if (!_spool)
        _spool.reset(new cEventSpool(_spoolFolder.empty() ? defaultSpoolFolder() : _spoolFolder));
    const int reading = static_cast<int>(_rankOfReading.size()) - 1;
    for (iEpgData* record : records) {
        const std::string key = record->getKey();
        _services[key].offered = true;
        _spoolFailed = _spoolFailed || !_spool->add(key, *record, reading);
        delete record;
    }
    records.clear();
    return !_spoolFailed;
}

bool cGuideMerge::takeBack(const std::string& key, tService& service) {
    std::vector<std::pair<std::unique_ptr<iEpgData>, int>> records;
    if (!_spool || !_spool->take(key, key, records)) return false;
    for (auto& record : records) {
        const int reading = record.second;
        if (_droppedReadings.count(reading) == 0)
            service.programmes.push_back(
                {std::move(record.first), _rankOfReading[static_cast<size_t>(reading)]});
    }
    return true;
}

bool cGuideMerge::store(std::list<iEpgData*>& records, const tGuideTimes& times,
                        const std::set<std::string>& expected) {
    if (_passTo != nullptr) {
        // Counted before the call, since the sink may take the records out of the list.
        count(records);
        _passFailed = _passFailed || !_passTo->store(records, times, expected);
        return !_passFailed;
    }
    // The keys are gathered first because take() deletes the records.
    std::set<std::string> keys;
    for (const iEpgData* record : records) keys.insert(record->getKey());
    if (!take(records)) return false;
    // The reader hands the times of every service it has not handed yet:
    // those of the services handed now are theirs.
    for (const std::string& key : keys) {
        const auto said = times.find(key);
        tServiceTimes& kept = _services[key].times[currentRank()];
        if (said != times.end()) kept = said->second;
    }
    return true;
}

bool cGuideMerge::storePart(std::list<iEpgData*>& records, const std::set<std::string>& expected) {
    if (_passTo != nullptr) {
        count(records);
        _passFailed = _passFailed || !_passTo->storePart(records, expected);
        return !_passFailed;
    }
    return take(records);
}

std::list<iEpgData*> cGuideMerge::keptByPriority(tService& service) {
    std::vector<tOffered>& offered = service.programmes;
    std::vector<tRankedSpan> spans;
    // The programmes go in first, so that keep[i] belongs to offered[i]; the answers for the spans
    // on air, added behind them, are not looked at.
    for (const tOffered& one : offered)
        spans.push_back({{one.record->getStartTime(), one.record->getStopTime()}, one.rank});
    // A programme on air is not stored, but an earlier guide's still holds its time.
    for (const auto& said : service.times)
        for (const tTimeSpan& span : said.second.onAir) spans.push_back({span, said.first});
    const std::vector<bool> keep = keepByPriority(spans);
    std::list<iEpgData*> kept;
    for (size_t i = 0; i < offered.size(); ++i) {
        if (keep[i])
            kept.push_back(offered[i].record.release());
        else
            ++_counts[static_cast<size_t>(offered[i].rank)].lost;
    }
    // Swapping frees the records not kept and the vector's memory too, before the next service is
    // read.
    std::vector<tOffered>().swap(offered);
    return kept;
}

tServiceTimes cGuideMerge::mergedTimes(const tService& service) {
    tServiceTimes merged;
    for (const auto& said : service.times) {
        const tServiceTimes& times = said.second;
        merged.refused.insert(merged.refused.end(), times.refused.begin(), times.refused.end());
        merged.onAir.insert(merged.onAir.end(), times.onAir.begin(), times.onAir.end());
    }
    // With one guide, its own feeds say it all.
    if (service.times.size() == 1) {
        merged.feeds = service.times.begin()->second.feeds;
        return merged;
    }
    // Each guide covers what its channels do: several, or its programmes.
    for (const auto& said : service.times) {
        const tServiceTimes& times = said.second;
        if (!times.feeds.empty()) {
            merged.feeds.insert(merged.feeds.end(), times.feeds.begin(), times.feeds.end());
            continue;
        }
        std::vector<tTimeSpan> feed = times.onAir;
        for (const tOffered& one : service.programmes)
            if (one.rank == said.first)
                feed.push_back({one.record->getStartTime(), one.record->getStopTime()});
        merged.feeds.push_back(std::move(feed));
    }
    return merged;
}

bool cGuideMerge::handTo(iServiceSink& sink, const std::set<std::string>& leaveOut) {
    // Completed before the first store, as each call passes the whole set.
    std::set<std::string> expected;
    for (const auto& service : _services)
        if (leaveOut.count(service.first) == 0 && service.second.offered)
            expected.insert(service.first);
    if (_spoolFailed) return false;
    for (auto& entry : _services) {
        if (expected.count(entry.first) == 0) continue;
        if (!takeBack(entry.first, entry.second)) return false;
        // Possible when all the service's programmes came from dropped readings.
        if (entry.second.programmes.empty()) continue;
        tGuideTimes times;
        // The times must be merged first: keptByPriority empties the programmes they are made
        // from.
        times[entry.first] = mergedTimes(entry.second);
        std::list<iEpgData*> kept = keptByPriority(entry.second);
        if (!sink.store(kept, times, expected)) {
            // After a refusal, what is still in the list belongs to this method.
            for (iEpgData* record : kept) delete record;
            return false;
        }
    }
    return true;
}
