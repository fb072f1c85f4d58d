/*
 * Brings the importer's rows in the EPG cache into line with a run's programmes, service by
 * service, by updating, inserting, deleting or leaving rows. Services that arrive in pieces go
 * through applyPart, which writes at once where the importer has no upcoming rows to match and
 * otherwise holds the records back. apply ends those services and plans the rest whole: read,
 * match, mark removals, write, then adjust the rows on air. finish comes last, prunes ended rows
 * and adds the comparison with the receiver's events. The index filled by readCache is used up by
 * writing, so a service that comes again is read again.
 */
#include "cache/creconciler.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <unordered_set>

#include "cache/cdbiface.h"
#include "cache/cidpool.h"
#include "cache/crowmatcher.h"

namespace {

// The bytes of two events are the same apart from their ids (bytes 0 and 1).
bool sameApartFromId(const U8* a, int aLen, const U8* b, int bLen) {
    // Refusing lengths under 2 keeps aLen - 2 from going negative, which as a size_t would be a
    // huge count.
    if (aLen != bLen || aLen < 2) return false;
    return memcmp(a + 2, b + 2, static_cast<size_t>(aLen - 2)) == 0;
}

// The high byte goes first: id 0x1234 is stored as 0x12, 0x34.
void writeId(U8* data, int id) {
    data[0] = static_cast<U8>(id >> 8);
    data[1] = static_cast<U8>(id & 0xFF);
}

// Zero is not an id here, in step with cIdPool, which wraps from 65,535 to 1.
bool isEitId(long long id) { return id >= 1 && id <= cReconciler::kMaxEventId; }

// An event's header, and where its duration's three BCD bytes lie in it.
const int kEventHeaderBytes = 12;
// Two bytes of id and five of start time come before the duration; two more bytes after it
// complete the 12 of the header.
const int kDurationAt = 7;

// Rows of one service this close in rowid are read with one range lookup;
// the rows of other services between them are passed over.
const long long kRowidGap = 64;

}  // namespace

cReconciler::cReconciler(cDbIface& db, time_t now) : _db(db), _now(now) {}

cReconciler::~cReconciler() = default;

bool cReconciler::applyPart(std::list<std::unique_ptr<iEpgData>>& records, bool& allStored) {
    for (auto& record : records) {
        const std::string key = record->getKey();
        // A service new to the index costs a pass over the whole cache, so one already indexed is
        // not read again here.
        if (_index.count(key) == 0 && !readCache({key})) return false;
        tServiceIndex& index = _index.at(key);
        auto found = _partial.find(key);
        if (found == _partial.end()) {
            found = _partial.emplace(key, std::unique_ptr<tServicePart>(new tServicePart)).first;
            tServicePart& part = *found->second;
            // beginPart runs only when no upcoming importer row exists. If it fails, the service
            // is not lost: its records are held back and apply plans it whole.
            part.appending = index.ranges.empty() && _db.beginPart();
            if (part.appending) {
                // The pool gets a copy of the flags, so the index is still intact if this part is
                // undone and the service is planned afresh.
                part.ids.reset(new cIdPool(index.idsInUse, index.highestId));
                part.receiverEvents.reset(new cSpanSet(index.receiverEvents));
            }
        }
        tServicePart& part = *found->second;
        // The record is kept below even after it has been written, because undoing the part means
        // that apply needs all of the service's records again.
        if (part.appending && !appendOne(key, part, *record, allStored)) return false;
        part.records.push_back(std::move(record));
    }
    records.clear();
    return true;
}

// Writes one programme straight away, without matching, which is sound only because the service
// has no upcoming importer rows. It relies on programmes coming in start order and gives that up
// at the first one that does not.
bool cReconciler::appendOne(const std::string& key, tServicePart& part, iEpgData& record,
                            bool& allStored) {
    const time_t start = record.getStartTime();
    // Only programmes that got past the receiver and duplicate checks set lastStart. With 100 and
    // 200 written, one starting at 150 undoes both. That record is not dropped: applyPart adds it
    // to part.records, or apply still has it among the last records.
    if (part.anyKept && start < part.lastStart) {
        // Out of order: the whole service decides, once it is complete.
        part.appending = false;
        // The counts and the programmes noted for comparison start again from nothing, since apply
        // goes through the whole service once more and would otherwise count them twice.
        part.counts = tReconcileCounts();
        _check.forgetLeftOut(key);
        return _db.undoPart();
    }
    if (part.receiverEvents->overlaps(start, record.getStopTime())) {
        ++part.counts.underReceiver;
        _check.noteLeftOut(key, record);
        return true;
    }
    tRunProgramme p;
    p.record = &record;
    p.encode();
    const std::string title = foldedTitle(encodedEventName(p.data, p.length));
    // Starts never go back while appending, so titles of an earlier start can be forgotten as soon
    // as a later one comes.
    if (!part.anyKept || start != part.lastStart) part.titlesAtStart.clear();
    if (std::find(part.titlesAtStart.begin(), part.titlesAtStart.end(), title) !=
        part.titlesAtStart.end()) {
        ++part.counts.duplicates;
        return true;
    }
    part.titlesAtStart.push_back(title);
    if (!part.anyKept) part.firstStart = start;
    part.lastStart = start;
    part.anyKept = true;
    if (!part.ids->has(1)) {
        std::cout << "Event ids exhausted for service '" << key << "'" << std::endl;
        return false;
    }
    return writeProgramme(key, p, part.ids->next(), part.counts, allStored);
}

// Finishes the services begun in parts first, then treats the others, and the parts that could not
// be appended, as whole services. False means the run must stop; a single refused row only clears
// allStored.
bool cReconciler::apply(const std::list<iEpgData*>& records, const tGuideTimes& times,
                        bool& allStored) {
    // The last records of services handed over in parts end them.
    std::list<iEpgData*> whole;
    std::map<std::string, std::vector<iEpgData*>> lastRecords;
    for (iEpgData* record : records) {
        if (_partial.count(record->getKey()) != 0) {
            lastRecords[record->getKey()].push_back(record);
        } else {
            whole.push_back(record);
        }
    }
    for (const auto& entry : _partial) {
        tServicePart& part = *entry.second;
        // A service with no last records gets an empty list here and is still brought to its end.
        const std::vector<iEpgData*>& last = lastRecords[entry.first];
        for (iEpgData* record : last) {
            // appendOne can switch appending off in the middle of this loop. The remaining records
            // are then skipped here and join the whole service below.
            if (part.appending && !appendOne(entry.first, part, *record, allStored)) return false;
        }
        if (part.appending) {
            const auto said = times.find(entry.first);
            // The rows on air are settled before keepPart, so these changes belong to the same
            // part as the new programmes.
            if (!settleStartedRows(_index.at(entry.first), part.firstStart,
                                   said == times.end() ? tServiceTimes() : said->second,
                                   part.counts, allStored))
                return false;
            if (!_db.keepPart()) return false;
            _counts[entry.first] = part.counts;
            _index.at(entry.first).reconciled = true;
            continue;
        }
        // Earlier records go before the last ones. The later sort is stable, so of two programmes
        // with the same start and title the one handed over first is kept.
        for (const auto& record : part.records) whole.push_back(record.get());
        whole.insert(whole.end(), last.begin(), last.end());
    }
    std::map<std::string, tRunService> services = groupByService(whole, times);
    std::set<std::string> unread;
    for (const auto& entry : services) {
        const auto found = _index.find(entry.first);
        // A reconciled service has had its id flags moved out and its started rows taken, and its
        // rows may have changed, so its index entry cannot serve twice. An undone part was never
        // marked reconciled and keeps its entry.
        if (found == _index.end() || found->second.reconciled) unread.insert(entry.first);
    }
    // All services that need it are read in one pass over the cache, not one pass each.
    if (!unread.empty() && !readCache(unread)) return false;
    for (auto& entry : services) {
        tServiceIndex& index = _index.at(entry.first);
        tReconcileCounts& counts = _counts[entry.first];
        if (!planService(entry.first, index, entry.second, counts)) return false;
        if (!writeService(entry.first, index, entry.second, counts, allStored)) return false;
        // Zero stands for no programme left; newStopOfStarted ignores it because it does not lie
        // after now.
        const time_t firstStart =
            entry.second.programmes.empty() ? 0 : entry.second.programmes.front().start();
        if (!settleStartedRows(index, firstStart, entry.second.times, counts, allStored))
            return false;
        index.reconciled = true;
    }
    // The parts own records that `whole` points to, so they may be released only after every
    // service has been written.
    _partial.clear();
    return true;
}

bool cReconciler::finish() {
    // A range may also span rows that are not to go. pruneEndedRows picks by source and end time,
    // with the same limit the scan used.
    for (const auto& range : _endedRows) {
        const int pruned = _db.pruneEndedRows(range.first, range.second, endOfKeeping());
        if (pruned < 0) return false;
        _pruned += pruned;
    }
    _endedRows.clear();
    // The comparison only informs: a cache that cannot be read for it has
    // already stored the run.
    if (_check.compare(_db))
        for (const auto& verdict : _check.verdicts())
            _counts[verdict.first].receiver = verdict.second;
    return true;
}

std::map<std::string, tRunService> cReconciler::groupByService(const std::list<iEpgData*>& records,
                                                               const tGuideTimes& times) {
    std::map<std::string, tRunService> services;
    // Readers keep a service's records together: look each run up once.
    tRunService* current = nullptr;
    std::string currentKey;
    for (iEpgData* record : records) {
        std::string key = record->getKey();
        if (current == nullptr || key != currentKey) {
            // The pointer stays valid while further services are added, as std::map does not move
            // its elements.
            current = &services[key];
            currentKey = std::move(key);
        }
        tRunProgramme programme;
        programme.record = record;
        current->programmes.push_back(std::move(programme));
    }
    for (auto& entry : services) {
        const auto said = times.find(entry.first);
        if (said != times.end()) entry.second.times = said->second;
    }
    const auto byStart = [](const tRunProgramme& a, const tRunProgramme& b) {
        return a.start() < b.start();
    };
    for (auto& entry : services) {
        tRunService& service = entry.second;
        // Listings mostly come in time order already.
        if (!std::is_sorted(service.programmes.begin(), service.programmes.end(), byStart))
            std::stable_sort(service.programmes.begin(), service.programmes.end(), byStart);
        // front() is there to take because a service is only created together with its first
        // programme. Both bounds are set before programmes are dropped or refused, so stored rows
        // around those are read and judged too.
        service.firstStart = service.programmes.front().start();
        // The last programme need not end last: with 10:00 to 14:00 and 11:00 to 12:00, lastStop
        // is 14:00.
        for (const tRunProgramme& p : service.programmes)
            service.lastStop = std::max(service.lastStop, p.stop());
    }
    return services;
}

bool cReconciler::readCache(const std::set<std::string>& keys) {
    for (const std::string& key : keys) {
        // A key without any row still gets an entry, which the callers' _index.at() depends on.
        _index[key] = tServiceIndex();
        _check.forgetRows(key);
    }
    // The first scan also notes where the importer's ended rows lie, of
    // every service, for finish to remove them.
    const bool noteEnded = !_scanned;
    _scanned = true;
    const bool read = _db.scanEpgCache([&](const tEpgData& row, long long rowid) {
        if (noteEnded && row.source == 1 && row.stopTime < endOfKeeping()) {
            // This needs the scan's rowid order. Rows 10, 50 and 200 give the ranges 10 to 50 and
            // 200 to 200, since a step of 40 is within kRowidGap and one of 150 is not.
            if (!_endedRows.empty() && rowid - _endedRows.back().second <= kRowidGap) {
                _endedRows.back().second = rowid;
            } else {
                _endedRows.emplace_back(rowid, rowid);
            }
        }
        const auto found = _index.find(row.serviceKey);
        // The index may hold services from an earlier read; adding their rows a second time would
        // double their spans and ranges.
        if (found == _index.end() || keys.count(row.serviceKey) == 0) return;
        tServiceIndex& service = found->second;
        service.highestId = std::max(service.highestId, row.eventId);
        // An id past 16 bits (stored before ids wrapped) is seen by the
        // receiver as its low 16 bits.
        const int id = row.eventId > kMaxEventId ? row.eventId & kMaxEventId : row.eventId;
        // Id 65,541 marks 5. Id 65,536 comes out as 0 and marks nothing, and a negative id is
        // refused too, so the index stays within range. This happens before the source is looked
        // at, so the receiver's ids are barred as well.
        if (isEitId(id)) service.idsInUse[static_cast<size_t>(id)] = true;
        if (row.source != 1) {
            if (row.stopTime > _now) {
                service.receiverEvents.push_back({row.startTime, row.stopTime});
                _check.noteReceiverRow(row.serviceKey, rowid, row.startTime, row.stopTime);
            }
            return;
        }
        // Rows that have started are never matched; one on air may take
        // the guide's new stop.
        if (row.startTime <= _now) {
            if (row.stopTime > _now)
                service.started.push_back({rowid, row.startTime, row.stopTime});
            return;
        }
        // Only the importer's rows that start after now get this far, so empty ranges mean there
        // is nothing to match, which applyPart and planService build on.
        if (!service.ranges.empty() && rowid - service.ranges.back().second <= kRowidGap) {
            service.ranges.back().second = rowid;
        } else {
            service.ranges.emplace_back(rowid, rowid);
        }
    });
    if (!read) reportUnreadable("EPG cache");
    return read;
}

// Loads the stored rows the run could continue or replace. Everything needed from a row's bytes is
// worked out inside the callback, because SQLite's memory does not outlast it.
bool cReconciler::readRows(const std::string& key, const tServiceIndex& index,
                           tRunService& service) {
    const time_t from = service.firstStart - kMoveWindowSeconds;
    const time_t to = service.lastStop + kMoveWindowSeconds;
    const auto keep = [&](const tEpgData& row, long long rowid) {
        if (row.startTime < from || row.startTime > to) return;
        tStoredRow stored;
        stored.rowid = rowid;
        stored.eventId = row.eventId;
        stored.usable = isEitId(row.eventId);
        stored.start = row.startTime;
        stored.stop = row.stopTime;
        stored.identity = readEventIdentity(row.eitData, row.eitLen);
        // This is a position in service.programmes, so that list must already be encoded and must
        // not change again before matchRows.
        stored.sameAs = programmeLike(service, row);
        service.rows.push_back(std::move(stored));
    };
    for (const auto& range : index.ranges) {
        if (!_db.readServiceRows(key, range.first, range.second, _now, keep)) {
            reportUnreadable("EPG cache");
            return false;
        }
    }
    return true;
}

int cReconciler::programmeLike(const tRunService& service, const tEpgData& row) {
    const std::vector<tRunProgramme>& programmes = service.programmes;
    // Needs programmes in start order. With starts 100, 200, 200 and 300, a row at 200 is compared
    // with the second and third only.
    auto p = std::lower_bound(
        programmes.begin(), programmes.end(), static_cast<time_t>(row.startTime),
        [](const tRunProgramme& programme, time_t t) { return programme.start() < t; });
    for (; p != programmes.end() && p->start() == row.startTime; ++p) {
        if (p->stop() == row.stopTime &&
            sameApartFromId(row.eitData, row.eitLen, p->data, p->length))
            return static_cast<int>(p - programmes.begin());
    }
    return -1;
}

bool cReconciler::planService(const std::string& key, const tServiceIndex& index,
                              tRunService& service, tReconcileCounts& counts) {
    // The order matters: programmes under the receiver's events go before any encoding is spent on
    // them, readRows compares against encoded bytes, and removals can be marked only once it is
    // known which rows were matched.
    dropUnderReceiver(key, index, service, counts);
    encodeAndRefuseRepeats(service, !index.ranges.empty(), counts);
    if (!readRows(key, index, service)) return false;
    std::stable_sort(service.rows.begin(), service.rows.end(),
                     [](const tStoredRow& a, const tStoredRow& b) { return a.start < b.start; });
    matchRows(service);
    markRemovals(index, service);
    return true;
}

// Where the receiver has an event of its own, the broadcast's event holds
// the time: a programme of the guide there is not imported.
void cReconciler::dropUnderReceiver(const std::string& key, const tServiceIndex& index,
                                    tRunService& service, tReconcileCounts& counts) {
    if (index.receiverEvents.empty()) return;
    const cSpanSet receiver(index.receiverEvents);
    std::vector<tRunProgramme>& programmes = service.programmes;
    const auto under = std::remove_if(programmes.begin(), programmes.end(), [&](tRunProgramme& p) {
        if (!receiver.overlaps(p.start(), p.stop())) return false;
        _check.noteLeftOut(key, *p.record);
        return true;
    });
    counts.underReceiver += static_cast<int>(programmes.end() - under);
    programmes.erase(under, programmes.end());
}

// Encodes each programme, refusing one with the start and title of one
// before it. Titles are read only where they are compared: against stored
// rows (when `matching`, with the episode), and among programmes that share
// a start.
void cReconciler::encodeAndRefuseRepeats(tRunService& service, bool matching,
                                         tReconcileCounts& counts) {
    std::vector<tRunProgramme> kept;
    kept.reserve(service.programmes.size());
    const auto identify = [matching](tRunProgramme& p) {
        if (matching) {
            // Assigning the identity afresh keeps the other titles from piling up when the same
            // programme is identified twice.
            p.identity = readEventIdentity(p.data, p.length);
            for (const std::string& other : p.record->otherTitles)
                p.identity.otherTitles.push_back(foldedTitle(other));
        } else if (p.identity.title.empty()) {
            p.identity.title = foldedTitle(encodedEventName(p.data, p.length));
        }
    };
    std::unordered_set<std::string> titlesAtStart;
    for (tRunProgramme& p : service.programmes) {
        p.encode();
        const bool sharesStart = !kept.empty() && kept.back().start() == p.start();
        if (matching || sharesStart) identify(p);
        if (!sharesStart) {
            titlesAtStart.clear();
        } else {
            // The first programme at a start is identified only once a second one shares it. For
            // titles A, A, B at one start, the second A finds the set empty, A is entered from
            // kept.back(), and the second A is refused; B is then added and kept.
            if (titlesAtStart.empty()) {
                identify(kept.back());
                titlesAtStart.insert(kept.back().identity.title);
            }
            if (!titlesAtStart.insert(p.identity.title).second) {
                ++counts.duplicates;
                continue;
            }
        }
        kept.push_back(std::move(p));
    }
    service.programmes = std::move(kept);
}

// Gives each programme the row it continues, if any (see cRowMatcher).
void cReconciler::matchRows(tRunService& service) {
    if (service.rows.empty()) return;
    std::vector<tProgrammeSlot> slots(service.programmes.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        tRunProgramme& p = service.programmes[i];
        slots[i].start = p.start();
        // The identity is moved out, so a programme's titles are gone after this; nothing later in
        // the service's handling reads them.
        slots[i].identity = std::move(p.identity);
    }
    cRowMatcher::match(slots, service.rows, kMoveWindowSeconds);
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].row < 0) continue;
        tRunProgramme& p = service.programmes[i];
        // Programmes now point into service.rows, which must not be sorted or resized from here
        // on.
        p.row = &service.rows[static_cast<size_t>(slots[i].row)];
        p.action = slots[i].unchanged ? tRunProgramme::UNCHANGED : tRunProgramme::UPDATE;
    }
}

std::vector<tTimeSpan> cReconciler::refusedUpToNextStart(const tRunService& service) {
    std::vector<tTimeSpan> spans;
    const std::vector<tRunProgramme>& programmes = service.programmes;
    for (const tTimeSpan& refused : service.times.refused) {
        // Looks for the first programme starting strictly after the refused one. A slot of 100 to
        // 200 with the next programme at 150 becomes 100 to 150; a slot whose stop is not after
        // 100 becomes 100 to 101.
        const auto next = std::upper_bound(
            programmes.begin(), programmes.end(), refused.start,
            [](time_t t, const tRunProgramme& programme) { return t < programme.start(); });
        time_t stop = refused.stop;
        if (next != programmes.end()) stop = std::min(stop, next->start());
        // At the least, the rows on air at its start.
        spans.push_back({refused.start, std::max(stop, refused.start + 1)});
    }
    return spans;
}

// An unmatched row goes where the run's programmes cover its time: it
// overlaps one, or lies in a short gap that every channel feeding the
// service covers (a gap in a guide is not a cancellation, and a quiet
// channel keeps what it filled). A programme refused for its data still has
// its slot. Where the receiver has an event of its own, the row goes.
void cReconciler::markRemovals(const tServiceIndex& index, tRunService& service) {
    std::vector<tTimeSpan> spans;
    spans.reserve(service.programmes.size());
    for (const tRunProgramme& p : service.programmes) spans.push_back({p.start(), p.stop()});
    std::vector<cSpanSet> feeds;
    for (const std::vector<tTimeSpan>& feed : service.times.feeds)
        feeds.emplace_back(feed, kCoveredGapSeconds);
    // Without feeds the run's own programmes stand in for one. That must come before spans is
    // moved away below, and it keeps the list from being empty, for which all_of would be true and
    // nearly every unmatched row would go.
    if (feeds.empty()) feeds.emplace_back(spans, kCoveredGapSeconds);
    const cSpanSet stored(std::move(spans));
    const cSpanSet kept(refusedUpToNextStart(service));
    const cSpanSet receiver(index.receiverEvents);
    for (tStoredRow& row : service.rows) {
        if (row.matchedTo >= 0) continue;
        if (receiver.overlaps(row.start, row.stop)) {
            row.remove = true;
            continue;
        }
        const bool inGap = std::all_of(feeds.begin(), feeds.end(), [&](const cSpanSet& feed) {
            return feed.overlaps(row.start, row.stop);
        });
        // An unmatched row from 100 to 200 goes when a programme runs from 150 to 250, but stays
        // if a refused slot overlaps it. The receiver's events were tested first, so a refused
        // slot does not save a row from those.
        row.remove =
            (stored.overlaps(row.start, row.stop) || inGap) && !kept.overlaps(row.start, row.stop);
    }
}

time_t cReconciler::newStopOfStarted(const tServiceIndex::tStartedRow& row, time_t firstStart,
                                     const tServiceTimes& times) const {
    // For a row from 1000 to 2000 at now 1500, a guide entry from 1000 to 2300 moves the stop to
    // 2300, and a first programme at 2200 then cuts it to 2200. Each possible stop lies after now,
    // so the duration stays above zero.
    time_t stop = row.stop;
    // The guide's programme on air that began with it ends it.
    for (const tTimeSpan& onAir : times.onAir) {
        if (onAir.start == row.start && onAir.stop > _now) {
            stop = onAir.stop;
            break;
        }
    }
    // A programme stored to start before it ends cuts it short: the two
    // never overlap.
    if (firstStart > _now && firstStart < stop) stop = firstStart;
    return stop;
}

bool cReconciler::settleStartedRows(tServiceIndex& index, time_t firstStart,
                                    const tServiceTimes& times, tReconcileCounts& counts,
                                    bool& allStored) {
    std::vector<tServiceIndex::tStartedRow> started;
    // Taking the rows out of the index means they are settled only once.
    started.swap(index.started);
    for (const tServiceIndex::tStartedRow& row : started) {
        const time_t stop = newStopOfStarted(row, firstStart, times);
        // A duration the event's bytes can carry (99:59:59 at most).
        if (stop == row.stop || stop - row.start >= 100 * 3600) continue;
        std::vector<U8> bytes;
        // The bytes are copied because SQLite's own are valid only during the callback and the
        // duration has to be changed in them.
        if (!_db.readRowsById({row.rowid}, [&](const tEpgData& stored) {
                if (stored.eitData != nullptr && stored.eitLen >= kEventHeaderBytes)
                    bytes.assign(stored.eitData, stored.eitData + stored.eitLen);
            })) {
            reportUnreadable("EPG cache");
            return false;
        }
        // A row gone since the scan, or without an event's header, stays as it is.
        if (bytes.empty()) continue;
        // Only the duration is rewritten; id, start and descriptors stay as stored. In BCD, 5,400
        // seconds is 01 30 00.
        iEpgData::toBCDTime(bytes.data() + kDurationAt, static_cast<int>(stop - row.start));
        if (_db.updateEpgData(row.rowid, static_cast<int>(row.start), static_cast<int>(stop),
                              bytes.data(), static_cast<int>(bytes.size()))) {
            ++counts.updated;
        } else if (onlyThatRowRefused()) {
            allStored = false;
        } else {
            return false;
        }
    }
    return true;
}

// Both conditions are needed: if SQLite has rolled the transaction back, earlier rows are gone too
// and going on would write outside it. Callers clear allStored when this is true and stop the run
// otherwise.
bool cReconciler::onlyThatRowRefused() { return _db.inTransaction() && _db.lastErrorRefusedRow(); }

bool cReconciler::writeService(const std::string& key, tServiceIndex& index, tRunService& service,
                               tReconcileCounts& counts, bool& allStored) {
    cIdPool ids(std::move(index.idsInUse), index.highestId);
    int newCount = 0;
    // New programmes are counted before anything is written, so a shortage of ids shows before
    // this service's rows are touched.
    for (const tRunProgramme& p : service.programmes) newCount += p.action == tRunProgramme::NEW;
    if (!ids.has(newCount)) {
        std::cout << "Event ids exhausted for service '" << key << "'" << std::endl;
        return false;
    }
    // The ids of rows deleted here were flagged in the pool beforehand, so no new programme takes
    // one over.
    if (!removeRows(service, counts, allStored)) return false;
    for (tRunProgramme& p : service.programmes) {
        switch (p.action) {
            case tRunProgramme::UNCHANGED:
                // Nothing is written, but the record still learns its stored id, as it does in the
                // other two cases.
                p.record->setEventId(p.row->eventId);
                ++counts.unchanged;
                break;
            case tRunProgramme::UPDATE:
                if (!writeProgramme(key, p, p.row->eventId, counts, allStored)) return false;
                break;
            case tRunProgramme::NEW:
                if (!writeProgramme(key, p, ids.next(), counts, allStored)) return false;
                break;
        }
    }
    return true;
}

bool cReconciler::removeRows(tRunService& service, tReconcileCounts& counts, bool& allStored) {
    for (const tStoredRow& row : service.rows) {
        if (!row.remove) continue;
        if (_db.deleteEpgData(row.rowid)) {
            ++counts.removed;
        } else if (onlyThatRowRefused()) {
            allStored = false;
        } else {
            return false;
        }
    }
    return true;
}

// Writes a moved or new programme under `id`; false when the run must stop.
bool cReconciler::writeProgramme(const std::string& key, tRunProgramme& p, int id,
                                 tReconcileCounts& counts, bool& allStored) {
    p.record->setEventId(id);
    // The id goes into the bytes as well as the record, so that the event and its row name the
    // same one. It has to follow encoding, which fills p.data.
    writeId(p.data, id);
    const int start = static_cast<int>(p.start()), stop = static_cast<int>(p.stop());
    const bool update = p.action == tRunProgramme::UPDATE;
    const bool written =
        update ? _db.updateEpgData(p.row->rowid, start, stop, p.data, p.length)
               : _db.insertEpgData(key, id, start, stop, p.record->getSource(), p.data, p.length);
    if (written) {
        ++(update ? counts.updated : counts.added);
        return true;
    }
    // A refused programme is not counted as added or updated, and the id taken for it is not
    // handed out again.
    if (!onlyThatRowRefused()) return false;
    allStored = false;
    return true;
}
