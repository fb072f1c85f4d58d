/*
 * Gathers the programmes of several guides and hands a sink what remains of each service after
 * merging by priority. Guides are read one after another, and their records and times are kept per
 * service under the rank of the guide being read. Handing over works out the merged times, drops
 * programmes that overlap those of an earlier rank, and counts the losses per guide. When there is
 * a sink to pass to, records are counted and go straight on instead of being held.
 */
#include "cguidemerge.h"

#include "timespans.h"

void cGuideMerge::beginSource() { _counts.emplace_back(); }

void cGuideMerge::dropSource() {
    if (_passTo != nullptr) _passTo->startAgain();
    if (_counts.empty()) return;
    const int rank = currentRank();
    for (auto& entry : _services) {
        // Guides are read in order of rank, so the current one's records form the tail and can be
        // popped until another rank shows.
        std::vector<tOffered>& offered = entry.second.offered;
        while (!offered.empty() && offered.back().rank == rank) offered.pop_back();
        entry.second.times.erase(rank);
    }
    // Cleared, not removed: the guide keeps its rank when it is read again.
    _counts.back() = tSourceCounts();
}

void cGuideMerge::noteServices(const std::set<std::string>& keys) {
    if (_passTo != nullptr) return;
    if (_counts.empty()) beginSource();
    // The bare index creates empty times where there are none yet, so the guide takes part in the
    // merged times even if it brings no programme of the service.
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

void cGuideMerge::take(std::list<iEpgData*>& records) {
    count(records);
    const int rank = currentRank();
    for (iEpgData* record : records)
        _services[record->getKey()].offered.push_back({std::unique_ptr<iEpgData>(record), rank});
    records.clear();
}

bool cGuideMerge::store(std::list<iEpgData*>& records, const tGuideTimes& times,
                        const std::set<std::string>& expected) {
    if (_passTo != nullptr) {
        count(records);
        // After one refusal the sink is not called again, and later calls return false at once.
        _passFailed = _passFailed || !_passTo->store(records, times, expected);
        return !_passFailed;
    }
    // Collected first, because take empties `records`.
    std::set<std::string> keys;
    for (const iEpgData* record : records) keys.insert(record->getKey());
    take(records);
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
    take(records);
    return true;
}

std::list<iEpgData*> cGuideMerge::keptByPriority(tService& service) {
    std::vector<tOffered>& offered = service.offered;
    std::vector<tRankedSpan> spans;
    for (const tOffered& one : offered)
        spans.push_back({{one.record->getStartTime(), one.record->getStopTime()}, one.rank});
    // A programme on air is not stored, but an earlier guide's still holds its time.
    for (const auto& said : service.times)
        for (const tTimeSpan& span : said.second.onAir) spans.push_back({span, said.first});
    // The programmes come first in `spans`, in the order of `offered`, so keep[i] is the verdict
    // on offered[i]. Those on the on-air spans behind them are not used.
    const std::vector<bool> keep = keepByPriority(spans);
    std::list<iEpgData*> kept;
    for (size_t i = 0; i < offered.size(); ++i) {
        if (keep[i])
            kept.push_back(offered[i].record.release());
        else
            ++_counts[static_cast<size_t>(offered[i].rank)].lost;
    }
    offered.clear();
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
        // A guide without feeds counts as one feed, made of its programmes on air and all it
        // offered, those the merge will drop included.
        std::vector<tTimeSpan> feed = times.onAir;
        for (const tOffered& one : service.offered)
            if (one.rank == said.first)
                feed.push_back({one.record->getStartTime(), one.record->getStopTime()});
        merged.feeds.push_back(std::move(feed));
    }
    return merged;
}

bool cGuideMerge::handTo(iServiceSink& sink, const std::set<std::string>& leaveOut) {
    // Settled before the loop, which empties `offered` as it goes: the sink gets the same full set
    // with each service.
    std::set<std::string> expected;
    for (const auto& service : _services)
        if (leaveOut.count(service.first) == 0 && !service.second.offered.empty())
            expected.insert(service.first);
    for (auto& entry : _services) {
        if (expected.count(entry.first) == 0) continue;
        tGuideTimes times;
        // Must come before keptByPriority, which releases the records and clears `offered`; the
        // feeds are built from both.
        times[entry.first] = mergedTimes(entry.second);
        std::list<iEpgData*> kept = keptByPriority(entry.second);
        if (!sink.store(kept, times, expected)) {
            // The list holds bare pointers, so records still in it after a refusal have to be
            // deleted here.
            for (iEpgData* record : kept) delete record;
            return false;
        }
    }
    return true;
}
