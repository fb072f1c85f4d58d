/*
 * Merges the programmes of several guides, service by service, and feeds the result to a sink.
 * beginSource() opens a rank, store() and storePart() bring its records to take(), which drops,
 * spools or hands them on as the mode says, and finish() hands on what still waits. Each service
 * holds time spans by rank, and what earlier ranks kept is the filter for the next one. Guides
 * must come one after the other, with finish() last. After passTo() there is no merging: records
 * are counted and go straight through.
 */
#include "sync/cguidemerge.h"

namespace {

// Whether `byRank` holds anything of a rank before `rank`.
template <typename T>
bool anyBefore(const std::map<int, T>& byRank, int rank) {
    // The map is sorted by rank, so its first key decides. An entry of `rank` itself does not
    // count: with ranks 1 and 2 held, the answer is false for 1 and true for 2.
    return !byRank.empty() && byRank.begin()->first < rank;
}

}  // namespace

// A guide that was dropped or gave nothing has a count of 0 and is passed over: if rank 0 gave no
// programmes, rank 1 takes the part of the first guide.
bool cGuideMerge::firstWithProgrammes() const {
    for (int rank = 0; rank < currentRank(); ++rank)
        if (_counts[static_cast<size_t>(rank)].programmes > 0) return false;
    return true;
}

void cGuideMerge::beginSource(bool last) {
    _counts.emplace_back();
    _rankOfReading.push_back(currentRank());
    _last = last;
    if (_passTo != nullptr) return;
    if (firstWithProgrammes()) {
        // Read last, the first guide has nothing to fill: its services go
        // on as they come. Otherwise its time is what the others fill.
        _firstRank = currentRank();
        _mode = last ? FILTER : COVER;
        _firstCovered = !last;
    } else {
        _mode = FILTER;
    }
    for (auto& entry : _services) {
        tService& service = entry.second;
        // Rebuilt from what earlier ranks kept, not from all they offered, so a lost programme
        // blocks nothing. If rank 0 keeps 20:00 to 21:00 and rank 1 loses 20:30 to 22:00 to it,
        // rank 2 can still fill 21:15 to 21:45.
        service.covered = cSpanSet();
        for (const auto& kept : service.kept) service.covered.add(kept.second);
    }
}

// The rank stays in use with its counts emptied, and its traces in each service go. `covered` is
// left alone: it holds the time of earlier ranks only, so the guide can be read again under the
// same filter.
void cGuideMerge::dropSource() {
    if (_passTo != nullptr) _passTo->startAgain();
    if (_counts.empty()) return;
    const int rank = currentRank();
    // Its spooled programmes stay, passed over when read back; a reading
    // again is a reading of its own.
    _droppedReadings.insert(static_cast<int>(_rankOfReading.size()) - 1);
    // Records spooled from here on carry a new reading number under the same rank: after reading 0
    // is dropped they carry 1, and takeBack() leaves out those marked 0.
    _rankOfReading.push_back(rank);
    bool handedOn = false;
    for (auto& entry : _services) {
        tService& service = entry.second;
        service.times.erase(rank);
        service.spans.erase(rank);
        service.kept.erase(rank);
        service.offeredBy.erase(rank);
        if (service.handedBy == rank) {
            service.handedBy = -1;
            handedOn = true;
        }
    }
    // Nothing but this guide's services has gone on yet: the others wait
    // for the end, or for the first guide's second reading.
    if (handedOn && _sink != nullptr) _sink->startAgain();
    _counts.back() = tSourceCounts();
}

void cGuideMerge::startAgain() {
    if (_mode == LEAD) {
        // The first guide was read through once: read again, it must read the same.
        _leadFailed = true;
        // dropSource() must not run here: the current rank is still that of the last guide, whose
        // data is needed.
        return;
    }
    const bool covering = _mode == COVER;
    dropSource();
    // A guide its reader reads twice would be read twice again at the end:
    // its programmes are kept instead.
    if (covering) {
        _mode = HOLD;
        // With its programmes in the spool, finish() has no need to read this guide a second time.
        _firstCovered = false;
    }
}

void cGuideMerge::noteServices(const std::set<std::string>& keys) {
    if (_passTo != nullptr) return;
    if (_counts.empty()) beginSource(false);
    // The empty entry is enough: it keeps a later guide from streaming the service, and where
    // several guides have one, mergedTimes() gives this guide a feed of its own.
    for (const std::string& key : keys) _services[key].times[currentRank()];
}

void cGuideMerge::count(const std::list<iEpgData*>& records) {
    if (_counts.empty()) beginSource(false);
    tSourceCounts& counts = _counts.back();
    const std::string* last = nullptr;
    for (const iEpgData* record : records) {
        ++counts.programmes;
        // A service's programmes mostly come together: each run is looked up once.
        if (last == nullptr || *last != record->getKey())
            last = &*counts.services.insert(record->getKey()).first;
        if (record->getStopTime() > counts.lastStop) counts.lastStop = record->getStopTime();
    }
}

void cGuideMerge::noteTimes(const std::set<std::string>& keys, const tGuideTimes& times) {
    const int rank = currentRank();
    for (const std::string& key : keys) {
        tService& service = _services[key];
        // The entry is made even when the reader said nothing of the service, so that this guide
        // counts among those feeding it.
        tServiceTimes& kept = service.times[rank];
        // The reader hands the times of every service it has not handed
        // yet: those of the services handed now are theirs.
        const auto said = times.find(key);
        if (said == times.end()) continue;
        kept = said->second;
        // A programme on air is not stored, but it holds its time.
        for (const tTimeSpan& span : kept.onAir) {
            service.spans[rank].add(span);
            if (_mode != FILTER || !service.covered.overlaps(span.start, span.stop))
                service.kept[rank].add(span);
        }
    }
}

// A service may stream only when nothing can still be merged into it: no guide follows, and no
// earlier one named it or gave it programmes. take() has already made entries for the current
// rank, which is why only lower ranks are looked at.
bool cGuideMerge::streams(const std::string& key) const {
    if (!_last || _sink == nullptr) return false;
    const auto found = _services.find(key);
    if (found == _services.end()) return true;
    const tService& service = found->second;
    return !anyBefore(service.times, currentRank()) && !anyBefore(service.spans, currentRank());
}

// `more` brings the services the reader still expects; the others are those to which some rank,
// not dropped since, gave programmes. _leaveOut stays empty until finish() sets it.
std::set<std::string> cGuideMerge::toHand(const std::set<std::string>& more) const {
    std::set<std::string> keys;
    for (const std::string& key : more)
        if (_leaveOut.count(key) == 0) keys.insert(key);
    for (const auto& entry : _services)
        if (!entry.second.offeredBy.empty() && _leaveOut.count(entry.first) == 0)
            keys.insert(entry.first);
    return keys;
}

// Takes ownership: the record is freed on return, added or not. After one failure nothing more is
// added, and _spoolFailed stays set for finish() to see.
bool cGuideMerge::spool(iEpgData* record) {
    const std::unique_ptr<iEpgData> owned(record);
    if (!_spool)
        _spool.reset(new cEventSpool(_spoolFolder.empty() ? defaultSpoolFolder() : _spoolFolder,
                                     _waitingInMemory));
    const std::string key = record->getKey();
    _services[key].spooled = true;
    const int reading = static_cast<int>(_rankOfReading.size()) - 1;
    _spoolFailed = _spoolFailed || !_spool->add(key, *record, reading);
    return !_spoolFailed;
}

bool cGuideMerge::take(std::list<iEpgData*>& records, const tGuideTimes* times,
                       const std::set<std::string>& expected) {
    // The second reading turns off before count(), or the first guide's programmes would be added
    // to the current rank's counts.
    if (_mode == LEAD) return lead(records, times != nullptr);
    count(records);
    const int rank = currentRank();
    std::set<std::string> keys;
    for (const iEpgData* record : records) keys.insert(record->getKey());
    if (times != nullptr) noteTimes(keys, *times);
    std::list<iEpgData*> handed;
    bool spooled = true;
    // A service's programmes mostly come together: each run is looked up once.
    std::string key;
    tService* service = nullptr;
    cSpanSet* spans = nullptr;
    cSpanSet* kept = nullptr;
    bool streamed = false;
    while (!records.empty()) {
        iEpgData* record = records.front();
        records.pop_front();
        if (service == nullptr || key != record->getKey()) {
            key = record->getKey();
            service = &_services[key];
            service->offeredBy.insert(rank);
            spans = &service->spans[rank];
            kept = &service->kept[rank];
            streamed = _mode == FILTER && streams(key);
        }
        const tTimeSpan span = {record->getStartTime(), record->getStopTime()};
        // Noted before the filter, since mergedTimes() needs the time of lost programmes too.
        spans->add(span);
        // Only earlier guides are compared, so two overlapping programmes of one guide are both
        // kept. With 20:00 to 21:00 covered, 20:30 to 21:30 is lost and 22:00 to 23:00 is kept.
        if (_mode == FILTER && service->covered.overlaps(span.start, span.stop)) {
            ++_counts.back().lost;
            delete record;
            continue;
        }
        kept->add(span);
        if (_mode == COVER) {
            delete record;
        } else if (streamed) {
            service->handedBy = rank;
            handed.push_back(record);
        } else {
            // spool() stands first so that it runs even after a failure; the other way round, a
            // record would be neither kept nor freed.
            spooled = spool(record) && spooled;
        }
    }
    if (handed.empty() || _passFailed) return spooled && !_passFailed;
    const std::set<std::string> toCome = toHand(expected);
    if (times != nullptr) {
        tGuideTimes own;
        for (const iEpgData* record : handed) {
            const std::string key = record->getKey();
            const auto said = times->find(key);
            own[key] = said != times->end() ? said->second : tServiceTimes();
        }
        _passFailed = !_sink->store(handed, own, toCome);
    } else {
        _passFailed = !_sink->storePart(handed, toCome);
    }
    for (iEpgData* record : handed) delete record;
    return spooled && !_passFailed;
}

// A part goes on as it is. What fills the service comes from the spool with the batch that ends
// it, together with the merged times.
bool cGuideMerge::lead(std::list<iEpgData*>& records, bool whole) {
    if (_leadFailed) {
        // Read otherwise than the first time: the load stops here.
        for (iEpgData* record : records) delete record;
        records.clear();
        return false;
    }
    const std::set<std::string> toCome = toHand({});
    std::set<std::string> keys;
    for (const iEpgData* record : records) keys.insert(record->getKey());
    tGuideTimes times;
    for (const std::string& key : keys) {
        tService& service = _services[key];
        // Marked for parts too, so that finish() does not hand the service on again.
        service.handedBy = _firstRank;
        if (!whole) continue;
        // What fills it follows the first guide's own programmes.
        if (!takeBack(key, records)) {
            for (iEpgData* record : records) delete record;
            records.clear();
            return false;
        }
        times[key] = mergedTimes(service);
    }
    _passFailed =
        !(whole ? _sink->store(records, times, toCome) : _sink->storePart(records, toCome));
    for (iEpgData* record : records) delete record;
    records.clear();
    return !_passFailed;
}

bool cGuideMerge::store(std::list<iEpgData*>& records, const tGuideTimes& times,
                        const std::set<std::string>& expected) {
    if (_passTo != nullptr) {
        // Counted first, because the sink gets the list by a reference it can change. Once it has
        // refused a batch it is not called again.
        count(records);
        _passFailed = _passFailed || !_passTo->store(records, times, expected);
        return !_passFailed;
    }
    return take(records, &times, expected);
}

bool cGuideMerge::storePart(std::list<iEpgData*>& records, const std::set<std::string>& expected) {
    if (_passTo != nullptr) {
        count(records);
        _passFailed = _passFailed || !_passTo->storePart(records, expected);
        return !_passFailed;
    }
    return take(records, nullptr, expected);
}

bool cGuideMerge::takeBack(const std::string& key, std::list<iEpgData*>& records) {
    tService& service = _services[key];
    if (!service.spooled) return true;
    // Cleared at once, so the spool is asked only once for what waits. A set flag also means that
    // _spool exists, as spool() creates it before setting the flag.
    service.spooled = false;
    std::vector<std::pair<std::unique_ptr<iEpgData>, int>> taken;
    if (!_spool->take(key, key, taken)) return false;
    // Records of dropped readings stay in `taken` and are freed with it.
    for (auto& record : taken)
        if (_droppedReadings.count(record.second) == 0) records.push_back(record.first.release());
    return true;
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
    // Each guide covers what its channels do: several, or its programmes
    // (those lost included) and those on air.
    for (const auto& said : service.times) {
        const tServiceTimes& times = said.second;
        // With two feeds from one guide and none from another, the result has three: those two,
        // and one made of the second guide's spans. A guide that only named the service adds an
        // empty feed.
        if (!times.feeds.empty()) {
            merged.feeds.insert(merged.feeds.end(), times.feeds.begin(), times.feeds.end());
            continue;
        }
        const auto spans = service.spans.find(said.first);
        merged.feeds.push_back(spans == service.spans.end() ? std::vector<tTimeSpan>()
                                                            : spans->second.spans());
    }
    return merged;
}

bool cGuideMerge::finish(const std::set<std::string>& leaveOut,
                         const std::function<bool()>& readFirstAgain) {
    if (_passTo != nullptr) return true;
    // Set before the second reading, because lead() asks toHand() what is to come.
    _leaveOut = leaveOut;
    if (_spoolFailed || _passFailed) return false;
    if (_firstCovered) {
        _mode = LEAD;
        if (!readFirstAgain() || _leadFailed || _passFailed || _spoolFailed) return false;
    }
    const std::set<std::string> toCome = toHand({});
    for (auto& entry : _services) {
        tService& service = entry.second;
        // Services handed on by the second reading or streamed from the last guide are done; what
        // is left can only come from the spool.
        if (service.handedBy >= 0 || toCome.count(entry.first) == 0) continue;
        std::list<iEpgData*> records;
        if (!takeBack(entry.first, records)) return false;
        // Empty when nothing of the service was spooled, or when all of it came from dropped
        // readings.
        if (records.empty()) continue;
        tGuideTimes times;
        times[entry.first] = mergedTimes(service);
        service.handedBy = currentRank();
        const bool stored = _sink->store(records, times, toCome);
        for (iEpgData* record : records) delete record;
        if (!stored) return false;
    }
    return true;
}

// A refusal by the sink is not told here but by passFailed().
std::string cGuideMerge::failure() const {
    if (_leadFailed) return "the first guide read otherwise the second time";
    return _spool ? _spool->error() : std::string();
}
