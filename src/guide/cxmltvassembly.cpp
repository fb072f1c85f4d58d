// The XMLTV reader's programme assembly: what the SAX handling reads of a
// channel's programmes is kept (in memory, or on disk), given its stops,
// refused or noted on air, and handed to the services the channel feeds,
// their feeds merged.
#include <algorithm>
#include <cstdint>
#include <iostream>

#include "base/asciitext.h"
#include "cache/cdbiface.h"
#include "cache/timespans.h"
#include "dvb/cencodedevent.h"
#include "guide/cguideparser.h"
#include "guide/cxmltvoptions.h"
#include "guide/cxmltvprogramme.h"
#include "guide/cxmltvreader.h"

namespace {

// Programmes may last up to 99:59:59, the most a DVB duration holds.
const time_t kMaxDuration = 99 * 3600 + 59 * 60 + 59;
// A programme without a stop lasts until the next start on its channel, if
// that comes within this time: a later one means the guide lacks what lies
// between (a day a grabber missed), not a programme that long.
const time_t kMaxDurationFromNextStart = 6 * 3600;
// Programmes waiting for their services are held in memory up to this;
// beyond it, and when the guide is held to its end, on disk.
const size_t kMostHeldBytes = 12 * 1024 * 1024;
// What a held programme costs beside its event's bytes.
const size_t kHeldOverhead = 160;

size_t sizeOfHeld(iEpgData& record) {
    int length = 0;
    record.heldEvent(length);
    return static_cast<size_t>(length) + kHeldOverhead;
}

// A copy of a record as the reader holds it, whole or encoded.
iEpgData* copyOf(const iEpgData& record) {
    if (const auto* encoded = dynamic_cast<const cEncodedEvent*>(&record))
        return new cEncodedEvent(*encoded);
    return new cXmltvData(static_cast<const cXmltvData&>(record));
}

}  // namespace

bool cXmltvReader::closeChannel(const std::string& id) {
    const auto found = guideProgrammes.find(id);
    if (found == guideProgrammes.end() || found->second.closed) return true;
    found->second.closed = true;
    if (holdAll) return true;
    for (const size_t index : channels[id]) {
        tService& service = services[index];
        bool complete = !service.handedOver;
        for (const std::string& feed : service.report.feeds) {
            const auto fed = guideProgrammes.find(feed);
            complete = complete && fed != guideProgrammes.end() && fed->second.closed;
        }
        if (complete && !handOverService(service)) return false;
    }
    return true;
}

bool cXmltvReader::finishChannel(const std::string& id, tChannel& channel) {
    if (channel.finished) return true;
    channel.finished = true;
    if (!takeFromSpool(id, channel)) return false;
    std::sort(channel.starts.begin(), channel.starts.end());
    noteOnAir(id, channel);
    for (tCandidate& candidate : channel.pending) {
        heldBytes -= std::min(heldBytes, sizeOfHeld(*candidate.record));
        keepForServices(id, channel.starts, candidate);
    }
    std::vector<tCandidate>().swap(channel.pending);
    std::vector<time_t>().swap(channel.starts);
    return true;
}

bool cXmltvReader::handOverService(tService& service) {
    for (const std::string& feed : service.report.feeds) {
        const auto fed = guideProgrammes.find(feed);
        if (fed != guideProgrammes.end() && !finishChannel(feed, fed->second)) return false;
    }
    service.handedOver = true;
    if (service.report.feeds.size() > 1) mergeFeeds(service);
    if (service.kept.empty()) {
        // Nothing to store: nothing of its time to say either.
        times.erase(service.key);
    } else {
        tServiceTimes& said = times[service.key];
        for (const tRankedSpan& onAir : service.onAir) said.onAir.push_back(onAir.span);
        if (service.feedSpans.size() > 1) said.feeds = std::move(service.feedSpans);
    }
    std::vector<std::vector<tTimeSpan>>().swap(service.feedSpans);
    std::vector<tRankedSpan>().swap(service.onAir);
    for (auto& record : service.kept) {
        heldBytes -= std::min(heldBytes, sizeOfHeld(*record.first));
        epgEntries.push_back(record.first.release());
    }
    kept += static_cast<int>(service.kept.size());
    std::vector<std::pair<std::unique_ptr<iEpgData>, int>>().swap(service.kept);
    return handOver();
}

bool cXmltvReader::handOverTheRest() {
    for (tService& service : services) {
        if (!service.handedOver && !handOverService(service)) return false;
    }
    return true;
}

std::unique_ptr<iEpgData> cXmltvReader::held(std::unique_ptr<cXmltvData> record) const {
    // What is stored needs only the bytes; what a test inspects, the texts.
    if (_sink == nullptr) return std::unique_ptr<iEpgData>(std::move(record));
    return std::unique_ptr<iEpgData>(new cEncodedEvent(*record));
}

void cXmltvReader::noteStart(tChannel& channel, time_t start) {
    std::vector<time_t>& starts = channel.starts;
    starts.push_back(start);
    // Only distinct starts count: a guide that repeats one is held small.
    if (starts.size() >= 4096 && (starts.size() & (starts.size() - 1)) == 0) {
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    }
}

bool cXmltvReader::keepCandidate(const std::string& id, tChannel& channel, tCandidate candidate) {
    const size_t size = sizeOfHeld(*candidate.record);
    const std::vector<size_t>& fed = channels[id];
    for (const size_t i : fed) {
        const tService& service = services[i];
        if (service.heldCount >= kMostProgrammesPerService ||
            service.heldBytes + size > kMostBytesPerService) {
            refuseProgramme(id, kTooManyProgrammes, candidate.record->getStartTime(), -1);
            return true;
        }
    }
    for (const size_t i : fed) {
        ++services[i].heldCount;
        services[i].heldBytes += size;
    }
    noteStart(channel, candidate.record->getStartTime());
    // Without a sink the records are the load's result: they stay in memory.
    const bool toDisk = _sink != nullptr && (holdAll || heldBytes + size > kMostHeldBytes);
    if (!toDisk) {
        heldBytes += size;
        channel.pending.push_back(std::move(candidate));
        return true;
    }
    if (!spool)
        spool.reset(new cEventSpool(_spoolFolder.empty() ? defaultSpoolFolder() : _spoolFolder));
    if (spool->add(id, *candidate.record, candidate.hasStop ? 1 : 0)) return true;
    spoolFailure = spool->error();
    return false;
}

bool cXmltvReader::takeFromSpool(const std::string& id, tChannel& channel) {
    if (!spool || !spool->holds(id)) return true;
    std::vector<std::pair<std::unique_ptr<iEpgData>, int>> records;
    if (!spool->take(id, "", records)) {
        spoolFailure = spool->error();
        return false;
    }
    for (auto& record : records) {
        heldBytes += sizeOfHeld(*record.first);
        channel.pending.push_back({std::move(record.first), record.second != 0});
    }
    return true;
}

time_t cXmltvReader::stopFromNextStart(const std::vector<time_t>& starts, time_t start) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    if (next == starts.end() || *next - start > kMaxDurationFromNextStart) return -1;
    return *next;
}

void cXmltvReader::refuseProgramme(const std::string& id, const std::string& reason, time_t start,
                                   time_t stop) {
    noteRefusal(reason);
    for (const size_t i : channels[id]) {
        ++services[i].report.refused;
        // The guide has something there, though not a programme to store.
        if (start != -1) refuseSlot(services[i].key, start, std::min<time_t>(stop, INT32_MAX));
    }
}

void cXmltvReader::noteOnAir(const std::string& id, tChannel& channel) {
    if (channel.lastStartWithoutStop != -1) {
        const time_t stop = stopFromNextStart(channel.starts, channel.lastStartWithoutStop);
        if (stop > _now) channel.onAir.push_back({channel.lastStartWithoutStop, stop});
    }
    for (const size_t i : channels[id]) {
        tService& service = services[i];
        const std::vector<std::string>& feeds = service.report.feeds;
        const int rank =
            static_cast<int>(std::find(feeds.begin(), feeds.end(), id) - feeds.begin());
        for (const tTimeSpan& span : channel.onAir) service.onAir.push_back({span, rank});
    }
    for (const tTimeSpan& span : channel.onAir) noteFeedSpan(id, span.start, span.stop);
    std::vector<tTimeSpan>().swap(channel.onAir);
}

void cXmltvReader::noteFeedSpan(const std::string& id, time_t start, time_t stop) {
    for (const size_t i : channels[id]) {
        tService& service = services[i];
        const std::vector<std::string>& feeds = service.report.feeds;
        if (feeds.size() < 2) continue;
        service.feedSpans.resize(feeds.size());
        const auto rank = std::find(feeds.begin(), feeds.end(), id) - feeds.begin();
        service.feedSpans[static_cast<size_t>(rank)].push_back({start, stop});
    }
}

void cXmltvReader::keepForServices(const std::string& id, const std::vector<time_t>& starts,
                                   tCandidate& candidate) {
    iEpgData& record = *candidate.record;
    const std::vector<size_t>& fed = channels[id];
    const time_t start = record.getStartTime();
    const time_t stop = candidate.hasStop ? record.getStopTime() : stopFromNextStart(starts, start);
    if (stop == -1 || stop <= start || stop - start > kMaxDuration || stop > INT32_MAX) {
        refuseProgramme(id,
                        stop == -1      ? "no stop time and no programme within 6 hours after it"
                        : stop <= start ? "a stop time not after the start"
                                        : "a programme longer than 99:59:59",
                        start, stop);
        return;
    }
    noteFeedSpan(id, start, stop);
    if (!candidate.hasStop) {
        if (auto* encoded = dynamic_cast<cEncodedEvent*>(candidate.record.get())) {
            encoded->setStop(stop);
        } else {
            static_cast<cXmltvData&>(record).setTimes(start, stop);
        }
    }
    for (size_t n = 0; n < fed.size(); ++n) {
        tService& service = services[fed[n]];
        const std::vector<std::string>& feeds = service.report.feeds;
        const auto rank = std::find(feeds.begin(), feeds.end(), id) - feeds.begin();
        // Every service but the last takes a copy.
        std::unique_ptr<iEpgData> copy(n + 1 < fed.size() ? copyOf(*candidate.record)
                                                          : candidate.record.release());
        copy->setKey(service.key);
        heldBytes += sizeOfHeld(*copy);
        service.kept.emplace_back(std::move(copy), static_cast<int>(rank));
    }
}

void cXmltvReader::mergeFeeds(tService& service) {
    std::vector<tRankedSpan> offered;
    offered.reserve(service.kept.size() + service.onAir.size());
    for (const auto& kept : service.kept)
        offered.push_back({{kept.first->getStartTime(), kept.first->getStopTime()}, kept.second});
    // Programmes on air are not stored, but keep their time from later feeds.
    offered.insert(offered.end(), service.onAir.begin(), service.onAir.end());
    const std::vector<bool> keep = keepByPriority(offered);
    size_t n = 0;
    for (size_t i = 0; i < service.kept.size(); ++i) {
        if (keep[i]) {
            service.kept[n++] = std::move(service.kept[i]);
        } else {
            heldBytes -= std::min(heldBytes, sizeOfHeld(*service.kept[i].first));
        }
    }
    service.kept.resize(n);
}
