#include "cguidemerge.h"

#include "timespans.h"

void cGuideMerge::beginSource() { _counts.emplace_back(); }

void cGuideMerge::dropSource() {
    if (_passTo != nullptr) _passTo->startAgain();
    if (_counts.empty()) return;
    const int rank = static_cast<int>(_counts.size()) - 1;
    for (auto& service : _services) {
        std::vector<tOffered>& offered = service.second;
        while (!offered.empty() && offered.back().rank == rank) offered.pop_back();
    }
    while (!_refusedRanks.empty() && _refusedRanks.back() == rank) {
        _refusedRanks.pop_back();
        _refused.pop_back();
    }
    _counts.back() = tSourceCounts();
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
    const int rank = static_cast<int>(_counts.size()) - 1;
    for (iEpgData* record : records)
        _services[record->getKey()].push_back({std::unique_ptr<iEpgData>(record), rank});
    records.clear();
}

bool cGuideMerge::store(std::list<iEpgData*>& records, const std::vector<tRefusedSlot>& refused,
                        const std::set<std::string>& expected) {
    if (_passTo != nullptr) {
        count(records);
        _passFailed = _passFailed || !_passTo->store(records, refused, expected);
        return !_passFailed;
    }
    std::set<std::string> keys;
    for (const iEpgData* record : records) keys.insert(record->getKey());
    take(records);
    // The reader hands the refused programmes of every service it has not
    // handed yet: those of the services handed now are theirs.
    const int rank = static_cast<int>(_counts.size()) - 1;
    for (const tRefusedSlot& slot : refused) {
        if (keys.count(slot.key) == 0) continue;
        _refused.push_back(slot);
        _refusedRanks.push_back(rank);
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

bool cGuideMerge::handTo(iServiceSink& sink, const std::set<std::string>& leaveOut) {
    std::set<std::string> expected;
    for (const auto& service : _services)
        if (leaveOut.count(service.first) == 0 && !service.second.empty())
            expected.insert(service.first);
    for (auto& service : _services) {
        if (expected.count(service.first) == 0) continue;
        std::vector<tOffered>& offered = service.second;
        std::vector<tRankedSpan> spans;
        for (const tOffered& one : offered)
            spans.push_back({{one.record->getStartTime(), one.record->getStopTime()}, one.rank});
        const std::vector<bool> keep = keepByPriority(spans);
        std::list<iEpgData*> kept;
        for (size_t i = 0; i < offered.size(); ++i) {
            if (keep[i])
                kept.push_back(offered[i].record.release());
            else
                ++_counts[static_cast<size_t>(offered[i].rank)].lost;
        }
        offered.clear();
        std::vector<tRefusedSlot> refused;
        for (const tRefusedSlot& slot : _refused)
            if (slot.key == service.first) refused.push_back(slot);
        if (!sink.store(kept, refused, expected)) {
            for (iEpgData* record : kept) delete record;
            return false;
        }
    }
    return true;
}
