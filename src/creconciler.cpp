/*
 * Brings the importer's epgcache rows in line with a new run and writes only what differs, so
 * programmes already stored can keep their rows and event ids. apply() groups the records by
 * service, then one scan in readCache() collects the ids in use, the receiver's latest start and
 * the rows that may be matched. For each service planService() decides what becomes of its
 * programmes and writeService() carries that out. Both work on the same tService, whose programmes
 * point into its rows. A false result ends the run at once, while a single refused row only clears
 * `allStored`.
 */
#include "creconciler.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <unordered_set>

#include "asciitext.h"
#include "cdbiface.h"

namespace {

const int kHeaderSize = 12;
const U8 kShortEventTag = 0x4D;

// The bytes of two events are the same apart from their ids (bytes 0 and 1).
bool sameApartFromId(const U8* a, int aLen, const U8* b, int bLen) {
    // The test for two bytes also keeps aLen - 2 from going negative and turning into a huge size.
    if (aLen != bLen || aLen < 2) return false;
    return memcmp(a + 2, b + 2, static_cast<size_t>(aLen - 2)) == 0;
}

// High byte first: id 300 is written as 1 and 44.
void writeId(U8* data, int id) {
    data[0] = static_cast<U8>(id >> 8);
    data[1] = static_cast<U8>(id & 0xFF);
}

bool isEitId(long long id) { return id >= 1 && id <= cReconciler::kMaxEventId; }

// A title as titles are compared: ASCII case and surrounding blanks dropped.
std::string foldedTitle(const std::string& title) { return asciiLowerText(trimBlanks(title)); }

}  // namespace

// Walks the descriptors, each a tag byte, a length byte and that many bytes of content, up to the
// first short event descriptor. Null, too short or cut-off data gives an empty string.
std::string encodedEventName(const U8* data, int len) {
    if (data == nullptr || len < kHeaderSize) return std::string();
    int pos = kHeaderSize;
    while (pos + 2 <= len) {
        const int size = data[pos + 1];
        if (pos + 2 + size > len) break;
        if (data[pos] == kShortEventTag && size >= 4) {
            // The descriptor's length counts from pos + 2 and covers three bytes of language, one
            // of name length and then the name. So at most size - 4 bytes are name: with size 10,
            // a stated length of 20 is cut to 6.
            const int nameLen = std::min(static_cast<int>(data[pos + 5]), size - 4);
            const char* name = reinterpret_cast<const char*>(data + pos + 6);
            // A character table selector says how the name is written, not what.
            if (nameLen > 0 && static_cast<unsigned char>(name[0]) < 0x20)
                return std::string(name + 1, static_cast<size_t>(nameLen - 1));
            return std::string(name, static_cast<size_t>(nameLen));
        }
        pos += 2 + size;
    }
    return std::string();
}

// One of the importer's own rows that the run may keep, change or delete.
struct cReconciler::tStoredRow {
    long long rowid;
    int eventId;
    time_t start, stop;
    std::vector<U8> bytes;
    std::string title;
    // Set when a programme takes the row; writeService() deletes the rows left unmatched.
    bool matched = false;
};

// One programme of the run and what becomes of it.
struct cReconciler::tProgramme {
    // NEW inserts a row under a fresh id, UNCHANGED writes nothing, UPDATE rewrites `row` and
    // keeps its id.
    enum tAction { NEW, UNCHANGED, UPDATE };
    iEpgData* record;
    std::unique_ptr<U8[]> bytes;
    int length = 0;
    std::string title;
    tAction action = NEW;
    // Points into tService::rows, so that vector must not be sorted, shrunk or extended once
    // matching has begun. Stays null for NEW.
    const tStoredRow* row = nullptr;
};

// A service of the run: its programmes, and what the cache holds of it.
struct cReconciler::tService {
    std::vector<tProgramme> programmes;
    // The programmes' first start and last stop.
    time_t spanStart = 0, spanEnd = 0;
    // Can lie above kMaxEventId; writeService() then counts from 1 again.
    int highestId = 0;
    std::vector<int> idsInUse;
    bool hasReceiverRows = false;
    // Has a meaning only when hasReceiverRows is set.
    time_t latestReceiverStart = 0;
    std::vector<tStoredRow> rows;
};

bool cReconciler::apply(const std::list<iEpgData*>& records, bool& allStored) {
    std::map<std::string, tService> services;
    // Readers keep a service's records together: look each run up once.
    tService* current = nullptr;
    std::string currentKey;
    for (iEpgData* record : records) {
        std::string key = record->getKey();
        if (current == nullptr || key != currentKey) {
            // Elements of a std::map stay where they are when others are inserted, so the pointer
            // can be kept across records.
            current = &services[key];
            currentKey = std::move(key);
        }
        tProgramme programme;
        programme.record = record;
        current->programmes.push_back(std::move(programme));
    }
    const auto byStart = [](const tProgramme& a, const tProgramme& b) {
        return a.record->getStartTime() < b.record->getStartTime();
    };
    for (auto& entry : services) {
        tService& service = entry.second;
        // Listings mostly come in time order already.
        if (!std::is_sorted(service.programmes.begin(), service.programmes.end(), byStart))
            std::stable_sort(service.programmes.begin(), service.programmes.end(), byStart);
        // front() exists because a service enters the map together with a programme. The span must
        // be known before readCache(), which selects rows by it.
        service.spanStart = service.programmes.front().record->getStartTime();
        for (const tProgramme& p : service.programmes)
            service.spanEnd = std::max(service.spanEnd, p.record->getStopTime());
    }
    if (!readCache(services)) return false;
    for (auto& entry : services) {
        planService(entry.first, entry.second);
        // `allStored` is only ever cleared, so the caller has to set it to true beforehand.
        if (!writeService(entry.first, entry.second, allStored)) return false;
    }
    return true;
}

bool cReconciler::readCache(std::map<std::string, tService>& services) {
    const bool read = _db.scanEpgCache(_now, [&](const tEpgData& row, long long rowid) {
        const auto found = services.find(row.serviceKey);
        if (found == services.end()) return;
        tService& service = found->second;
        // Ids are collected before the tests below, so those of receiver rows and of rows outside
        // the span are reserved too.
        service.highestId = std::max(service.highestId, row.eventId);
        if (row.eventId > 0) {
            service.idsInUse.push_back(row.eventId);
            // An id past 16 bits (stored before ids wrapped) is seen by the
            // receiver as its low 16 bits.
            if (row.eventId > kMaxEventId) service.idsInUse.push_back(row.eventId & kMaxEventId);
        }
        // A source other than 1 counts as the receiver's own. Such a row is not matched or
        // deleted; it only moves the time up to which the receiver's listings stand.
        if (row.source != 1) {
            if (!service.hasReceiverRows || row.startTime > service.latestReceiverStart)
                service.latestReceiverStart = row.startTime;
            service.hasReceiverRows = true;
            return;
        }
        // A row that starts outside the span is not collected and so stays in the cache. The end
        // is exclusive: with a span from 18:00 to 23:00, a row at 23:00 stays.
        if (row.eitData == nullptr || row.startTime < service.spanStart ||
            row.startTime >= service.spanEnd)
            return;
        tStoredRow stored;
        stored.rowid = rowid;
        stored.eventId = row.eventId;
        stored.start = row.startTime;
        stored.stop = row.stopTime;
        stored.bytes.assign(row.eitData, row.eitData + row.eitLen);
        stored.title = encodedEventName(row.eitData, row.eitLen);
        service.rows.push_back(std::move(stored));
    });
    if (!read) {
        std::cout << "Unable to read the EPG cache" << std::endl;
        std::cout << "Message from sqlite: " << _db.getLastErrorMsg() << std::endl;
    }
    return read;
}

void cReconciler::planService(const std::string& key, tService& service) {
    tReconcileCounts& counts = _counts[key];
    // Encode what the receiver's own rows leave to the run, without repeats.
    // Titles are read only where they are compared: against stored rows, and
    // among programmes that share a start (folded in `titlesAtStart` once
    // two do).
    const bool matching = !service.rows.empty();
    std::vector<tProgramme> kept;
    std::unordered_set<std::string> titlesAtStart;
    for (tProgramme& p : service.programmes) {
        const time_t start = p.record->getStartTime();
        // The receiver's listings win up to and including their last start: if that is 20:00, the
        // run's programme at 20:00 is dropped and one at 20:30 goes on.
        if (service.hasReceiverRows && start <= service.latestReceiverStart) {
            ++counts.beforeReceiver;
            continue;
        }
        U8* bytes = nullptr;
        p.record->getEventStruct(bytes, p.length);
        // The programme owns the buffer from here on and frees it with delete[].
        p.bytes.reset(bytes);
        // The last kept programme is enough to look at, because the programmes are sorted by
        // start.
        const bool sharesStart = !kept.empty() && kept.back().record->getStartTime() == start;
        if (matching || sharesStart) p.title = encodedEventName(bytes, p.length);
        if (!sharesStart) {
            titlesAtStart.clear();
        } else {
            if (titlesAtStart.empty()) {
                tProgramme& previous = kept.back();
                if (!matching)
                    previous.title = encodedEventName(previous.bytes.get(), previous.length);
                titlesAtStart.insert(foldedTitle(previous.title));
            }
            // Of 'News', 'NEWS ' and 'Film' at one start, the second is dropped and the third
            // kept. The stable sort in apply() makes the reader's first record the one that stays.
            if (!titlesAtStart.insert(foldedTitle(p.title)).second) {
                ++counts.duplicates;
                continue;
            }
        }
        kept.push_back(std::move(p));
    }
    service.programmes = std::move(kept);
    if (service.programmes.empty()) {
        // Otherwise writeService() would find these rows unmatched and delete them with nothing to
        // put in their place.
        service.rows.clear();
        return;
    }
    // Dropped programmes may have narrowed the span. Rows outside the new one are forgotten here,
    // not deleted, so they remain in the cache.
    service.spanStart = service.programmes.front().record->getStartTime();
    service.spanEnd = 0;
    for (const tProgramme& p : service.programmes)
        service.spanEnd = std::max(service.spanEnd, p.record->getStopTime());

    std::vector<tStoredRow>& rows = service.rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const tStoredRow& r) {
                                  return r.start < service.spanStart || r.start >= service.spanEnd;
                              }),
               rows.end());
    // The binary searches below need the rows in order of start.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const tStoredRow& a, const tStoredRow& b) { return a.start < b.start; });
    const auto byStart = [](const tStoredRow& r, time_t t) { return r.start < t; };

    // Unchanged first, so that a title match elsewhere cannot take its row.
    for (tProgramme& p : service.programmes) {
        const time_t start = p.record->getStartTime();
        for (auto r = std::lower_bound(rows.begin(), rows.end(), start, byStart);
             r != rows.end() && r->start == start; ++r) {
            // A row whose id is out of range is passed over in both passes and later deleted, so
            // its programme is stored anew under a valid id.
            if (r->matched || !isEitId(r->eventId) || r->stop != p.record->getStopTime() ||
                !sameApartFromId(r->bytes.data(), static_cast<int>(r->bytes.size()), p.bytes.get(),
                                 p.length))
                continue;
            r->matched = true;
            p.action = tProgramme::UNCHANGED;
            p.row = &*r;
            break;
        }
    }
    // Then moved or changed programmes: the nearest unmatched row of the same title.
    for (tProgramme& p : service.programmes) {
        if (p.action != tProgramme::NEW) continue;
        const time_t start = p.record->getStartTime();
        tStoredRow* nearest = nullptr;
        for (auto r =
                 std::lower_bound(rows.begin(), rows.end(), start - kMoveWindowSeconds, byStart);
             r != rows.end() && r->start <= start + kMoveWindowSeconds; ++r) {
            if (r->matched || !isEitId(r->eventId) || !sameIgnoringCaseAndBlanks(r->title, p.title))
                continue;
            const auto distance = [start](time_t t) { return t > start ? t - start : start - t; };
            // Only a strictly nearer row replaces the one found, so of two rows ten minutes before
            // and after, both in the window, the earlier is taken.
            if (nearest == nullptr || distance(r->start) < distance(nearest->start)) nearest = &*r;
        }
        if (nearest != nullptr) {
            nearest->matched = true;
            p.action = tProgramme::UPDATE;
            p.row = nearest;
        }
    }
}

// Tells a single refused row, after which the run goes on, from a failure of the whole write. It
// asks about the last error, so it has to follow the failed call directly.
bool cReconciler::onlyThatRowRefused() { return _db.inTransaction() && _db.lastErrorRefusedRow(); }

bool cReconciler::writeService(const std::string& key, tService& service, bool& allStored) {
    tReconcileCounts& counts = _counts[key];
    // Ids a new programme may not take: every id of the service's rows, those
    // this run deletes included, since a timer may still name them.
    std::vector<bool> taken(kMaxEventId + 1, false);
    int free = kMaxEventId;
    for (const int id : service.idsInUse) {
        // An id listed twice lowers `free` once, and ids out of range are ignored.
        if (isEitId(id) && !taken[static_cast<size_t>(id)]) {
            taken[static_cast<size_t>(id)] = true;
            --free;
        }
    }
    int newCount = 0;
    for (const tProgramme& p : service.programmes) newCount += p.action == tProgramme::NEW;
    // Tested before this service's rows are touched; it also guarantees that the search for a free
    // id below comes to an end.
    if (newCount > free) {
        std::cout << "Event ids exhausted for service '" << key << "'" << std::endl;
        return false;
    }

    for (const tStoredRow& row : service.rows) {
        if (row.matched) continue;
        if (_db.deleteEpgData(row.rowid)) {
            ++counts.removed;
        } else if (onlyThatRowRefused()) {
            allStored = false;
        } else {
            return false;
        }
    }
    int nextId = service.highestId;
    for (tProgramme& p : service.programmes) {
        if (p.action == tProgramme::UNCHANGED) {
            // Nothing is written, but the record learns the id of its stored row.
            p.record->setEventId(p.row->eventId);
            ++counts.unchanged;
            continue;
        }
        int id;
        if (p.action == tProgramme::UPDATE) {
            id = p.row->eventId;
        } else {
            do {
                // Counts on from the highest id and wraps: 120 gives 121, while 0, kMaxEventId or
                // a larger number gives 1.
                nextId = nextId >= kMaxEventId || nextId < 1 ? 1 : nextId + 1;
            } while (taken[static_cast<size_t>(nextId)]);
            taken[static_cast<size_t>(nextId)] = true;
            id = nextId;
        }
        p.record->setEventId(id);
        // An update passes no id of its own to the database, so the newly encoded bytes must carry
        // the row's id.
        writeId(p.bytes.get(), id);
        const iEpgData& r = *p.record;
        const bool written =
            p.action == tProgramme::UPDATE
                ? _db.updateEpgData(p.row->rowid, static_cast<int>(r.getStartTime()),
                                    static_cast<int>(r.getStopTime()), p.bytes.get(), p.length)
                : _db.insertEpgData(key, id, static_cast<int>(r.getStartTime()),
                                    static_cast<int>(r.getStopTime()), r.getSource(), p.bytes.get(),
                                    p.length);
        if (written) {
            ++(p.action == tProgramme::UPDATE ? counts.updated : counts.added);
        } else if (onlyThatRowRefused()) {
            allStored = false;
        } else {
            return false;
        }
    }
    return true;
}
