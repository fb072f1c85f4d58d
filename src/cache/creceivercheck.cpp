/*
 * Collects, for each service, the receiver's own rows and the programmes left out because of them,
 * and judges whether the two describe the same broadcasts. Rows and programmes are noted first;
 * compare then reads titles from the cache only for rows near those programmes and keeps one
 * verdict per service. The two forget methods each clear one half of a service's notes, so that a
 * repeated read or hand-over is not counted twice.
 */
#include "cache/creceivercheck.h"

#include <algorithm>
#include <memory>

#include "cache/cdbiface.h"
#include "cache/crowmatcher.h"
#include "dvb/ceventview.h"
#include "dvb/iepgdata.h"

std::vector<std::string> disagreementLines(const std::vector<std::string>& channels,
                                           const std::string& key, time_t offBy) {
    // A negative offBy is worded as a guide running late, a positive one as early; zero questions
    // the map line instead of the time zone.
    const std::string rest =
        " with the box's own events of service '" + key + "'" +
        (offBy == 0 ? " (is its map line right?)"
                    : std::string(" but agrees an hour off: the guide's times look an hour ") +
                          (offBy < 0 ? "late" : "early") + ": is its time zone right?");
    if (channels.empty()) return {"the guide disagrees" + rest};
    std::vector<std::string> lines;
    for (const std::string& channel : channels)
        lines.push_back("channel '" + channel + "' disagrees" + rest);
    return lines;
}

void cReceiverCheck::forgetRows(const std::string& key) {
    const auto found = _services.find(key);
    if (found != _services.end()) found->second.rows.clear();
}

void cReceiverCheck::noteReceiverRow(const std::string& key, long long rowid, time_t start,
                                     time_t stop) {
    _services[key].rows.push_back({rowid, start, stop});
}

void cReceiverCheck::noteLeftOut(const std::string& key, iEpgData& record) {
    std::vector<tAiredProgramme>& leftOut = _services[key].leftOut;
    if (leftOut.size() >= kMostCompared) return;
    int length = 0;
    const U8* data = record.heldEvent(length);
    // Only bytes made by getEventStruct are owned and freed here; those from heldEvent are merely
    // looked at.
    std::unique_ptr<U8[]> owned;
    if (data == nullptr) {
        U8* encoded = nullptr;
        record.getEventStruct(encoded, length);
        owned.reset(encoded);
        data = encoded;
    }
    leftOut.push_back({record.getStartTime(), comparableTitle(encodedEventName(data, length))});
}

void cReceiverCheck::forgetLeftOut(const std::string& key) {
    const auto found = _services.find(key);
    if (found != _services.end()) found->second.leftOut.clear();
}

bool cReceiverCheck::compare(cDbIface& db) {
    for (auto& named : _services) {
        tService& service = named.second;
        if (service.leftOut.empty()) continue;
        std::stable_sort(
            service.leftOut.begin(), service.leftOut.end(),
            [](const tAiredProgramme& a, const tAiredProgramme& b) { return a.start < b.start; });
        // The receiver's events from just before the first programme left
        // out to just after the last, and an hour more each way, to see a
        // guide an hour off.
        const time_t from = service.leftOut.front().start - cAirEvidence::kStartTolerance - 3600;
        const time_t to = service.leftOut.back().start + cAirEvidence::kStartTolerance + 3600;
        std::vector<long long> rowids;
        // A row counts if it ends after the window opens and starts no later than it closes, so an
        // event running across either edge is still read.
        for (const tReceiverRow& row : service.rows)
            if (row.stop > from && row.start <= to) rowids.push_back(row.rowid);
        cAirEvidence air;
        const bool read = db.readRowsById(rowids, [&air](const tEpgData& row) {
            air.addEvent(0, row.startTime, row.stopTime,
                         cEventView(row.eitData, row.eitLen).title());
        });
        // Verdicts of services compared before a failed read stay in _verdicts.
        if (!read) return false;
        air.finish();
        _verdicts[named.first] = air.verdictWithZoneHint(service.leftOut, 0);
    }
    return true;
}
