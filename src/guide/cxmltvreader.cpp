#include "guide/cxmltvreader.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "base/asciitext.h"
#include "cache/cdbiface.h"
#include "cache/timespans.h"
#include "dvb/cencodedevent.h"
#include "guide/cguideparser.h"
#include "guide/cxmltvprogramme.h"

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

// Takes what the guide parser finds: the channels (to map them by display
// name and to know which the guide holds) and the programmes of mapped
// channels that start within the window. With -c or -m a channel's element
// may come anywhere, also after its programmes.
class cXmltvReader::cCollector : public iGuideHandler {
  public:
    explicit cCollector(cXmltvReader& owner) : _owner(owner), _now(owner._now) {}

    bool wantsChannels() const override { return true; }

    void onChannel(const std::string& id, const std::vector<std::string>& displayNames) override {
        // Read again, the guide's channels are known (and said) already.
        if (!_owner.guideChannels.insert(id).second) return;
        if (_owner.matcher) _owner.mapByDisplayName(id, displayNames);
    }

    bool onProgramme(cGuideParser& parser, const tProgrammeHead& head) override {
        if (head.channel != _owner.currentChannel) {
            if (!_owner.closeChannel(_owner.currentChannel)) return false;
            _owner.currentChannel = head.channel;
        }
        const auto mapped = _owner.channels.find(head.channel);
        if (mapped == _owner.channels.end()) {
            // Matched by display name, a channel is known only from its element on.
            if (_owner.matcher && _owner.guideChannels.count(head.channel) == 0)
                ++_owner.beforeTheirChannel[head.channel];
            return true;
        }
        _owner.guideChannels.insert(head.channel);
        tChannel& channel = _owner.guideProgrammes[head.channel];
        if (channel.finished) {
            // Its services are stored: read the guide again, holding all.
            _owner.startAgain = true;
            return false;
        }
        channel.closed = false;
        const std::vector<size_t>& fed = mapped->second;
        const time_t start = _owner.shifted(parseXmltvTime(head.start));
        const time_t stop = head.stop.empty() ? -1 : _owner.shifted(parseXmltvTime(head.stop));
        if (start == -1 || (!head.stop.empty() && stop == -1)) {
            const std::string& unreadable = start == -1 ? head.start : head.stop;
            // A known start still ends the programme before it.
            if (start != -1) _owner.noteStart(channel, start);
            _owner.refuseProgramme(head.channel, "unreadable time '" + unreadable + "'",
                                   inImportWindow(start, _now, _owner._window) ? start : -1, -1);
            return true;
        }
        ++_owner.mappedProgrammes;
        if (head.stop.empty() ? start > _now : stop > _now) ++_owner.currentProgrammes;
        if (!inImportWindow(start, _now, _owner._window)) {
            _owner.noteStart(channel, start);
            for (const size_t i : fed) ++_owner.services[i].report.skipped;
            if (start > _now) ++_owner.afterWindow;
            if (start <= _now && head.stop.empty())
                channel.lastStartWithoutStop = std::max(channel.lastStartWithoutStop, start);
            if (start <= _now && stop > _now && channel.onAir.size() < kMostOnAir)
                channel.onAir.push_back({start, stop});
            return true;
        }
        ++_owner.inWindow;
        std::unique_ptr<cXmltvData> record(new cXmltvData(_owner.services[fed.front()].key));
        readProgrammeDetails(parser, *record, _owner.language, authority(parser));
        // Without a stop, the next start on the channel gives it, once all are read.
        record->setTimes(start, head.stop.empty() ? start : stop);
        return _owner.keepCandidate(head.channel, channel,
                                    {_owner.held(std::move(record)), !head.stop.empty()});
    }

    void onRefusedProgramme(const std::string& channel, const std::string& reason) override {
        if (_owner.channels.count(channel) != 0) _owner.refuseProgramme(channel, reason, -1, -1);
    }

  private:
    // Whose CRIDs the guide's programme ids are: its source's host, else -a.
    // The <tv> element that names the source comes before any programme.
    const std::string& authority(const cGuideParser& parser) {
        if (!_authorityKnown) {
            _authority = hostOfUrl(parser.sourceInfoUrl());
            if (_authority.empty()) _authority = _owner.authority;
            _authorityKnown = true;
        }
        return _authority;
    }

    cXmltvReader& _owner;
    const time_t _now;
    std::string _authority;
    bool _authorityKnown = false;
};

cXmltvReader::cXmltvReader()
    : state(IDLE), channelFound(false), nameFound(false), serviceRefFound(false), mapFound(false) {}

cXmltvReader::~cXmltvReader() = default;

void cXmltvReader::showHelpMessage() {
    std::cout << "XMLTV file format (type xmltv)\n"
                 "Options:\n"
                 " -c <channel id>           one channel, into the service of -n or -r\n"
                 " -n <service_name>         name of service\n"
                 " -r <service_reference>    format \"sid:onid:tsid\", without leading 0's or 0x\n"
                 " -m <map file>             lines \"<channel id> <service name or reference>\"\n"
                 " -l <language>             preferred language (ISO 639-1 or 639-2)\n"
                 " -a <authority>            CRID authority when the guide names no source\n"
                 "Without -c or -m, a channel goes into the service its display name names.\n"
                 "-f - reads standard input; a gzip-compressed guide is read as it is.\n"
              << std::endl;
}

bool cXmltvReader::parseCmdLine(int argc, char* argv[]) {
    state = IDLE;
    for (int i = 1; i < argc && state != ERROR; ++i) {
        if (argv[i][0] == '-') {
            handleOption(argv[i] + 1);
        } else {
            handleOptionValue(argv[i]);
        }
    }
    if (state != IDLE) return false;
    if (channelFound) return !mapFound && (nameFound || serviceRefFound);
    // -n and -r name the service of one channel only.
    return !nameFound && !serviceRefFound;
}

void cXmltvReader::handleOption(const char* argv) {
    if (argv[0] == '\0') {
        // "-f -": the lone "-" is the driver's value for standard input.
        if (state == UNKNOWN) state = IDLE;
        return;
    }
    switch (argv[0]) {
        case 'c':
            state = CHANNEL;
            break;
        case 'n':
            state = SERVICE_NAME;
            break;
        case 'r':
            state = SERVICE_REF;
            break;
        case 'm':
            state = MAP_FILE;
            break;
        case 'l':
            state = LANGUAGE;
            break;
        case 'a':
            state = AUTHORITY;
            break;
        case kVerboseOption:
        case kHelpOption:
            // Options without a value: the state stays as it was.
            return;
        default:
            state = UNKNOWN;
            break;
    }
    if (hasAttachedValue(argv)) handleOptionValue(argv + 1);
}

void cXmltvReader::handleOptionValue(const char* argv) {
    if (!hasAcceptedLength(argv)) return;
    switch (state) {
        case ERROR:
            break;
        case IDLE:
            error = "Invalid option";
            state = ERROR;
            break;
        case UNKNOWN:
            state = IDLE;
            break;
        case CHANNEL:
            channelId = argv;
            channelFound = true;
            state = IDLE;
            break;
        case SERVICE_NAME:
            serviceName = argv;
            nameFound = true;
            state = IDLE;
            break;
        case SERVICE_REF:
            serviceRef = argv;
            serviceRefFound = true;
            state = IDLE;
            break;
        case MAP_FILE:
            mapFile = argv;
            mapFound = true;
            state = IDLE;
            break;
        case LANGUAGE:
            language = argv;
            state = IDLE;
            break;
        case AUTHORITY:
            authority = argv;
            state = IDLE;
            break;
    }
}

size_t cXmltvReader::serviceFor(const std::string& key, const std::string& shownAs) {
    for (size_t i = 0; i < services.size(); ++i) {
        if (services[i].key == key) return i;
    }
    services.emplace_back();
    services.back().key = key;
    services.back().report.key = key;
    services.back().report.service = shownAs;
    return services.size() - 1;
}

bool cXmltvReader::mapOneChannel() {
    std::string key, shownAs;
    if (!lookUpService(nameFound, serviceName, serviceRefFound, serviceRef, key, shownAs))
        return false;
    const size_t index = serviceFor(key, shownAs);
    channels[channelId].push_back(index);
    services[index].report.feeds.push_back(channelId);
    mappedChannels.push_back(channelId);
    return true;
}

bool cXmltvReader::readChannelMap() {
    std::vector<tMapLine> lines;
    if (!readMapFile(mapFile, lines)) {
        std::cout << "Unable to open file '" << mapFile << "'" << std::endl;
        return false;
    }
    if (lines.empty()) {
        std::cout << "Map file '" << mapFile << "' maps no channel" << std::endl;
        return false;
    }
    // The services by name as it is, and ignoring ASCII case and blanks at
    // either end; the first of a name in the table's order.
    std::vector<std::pair<std::string, std::string>> named;
    cDbIface* db = cDbIface::getInstance();
    if (!db->getServices(named)) {
        reportUnreadable("services");
        return false;
    }
    tServiceNames names;
    for (const auto& service : named) {
        names.exact.emplace(service.second, service.first);
        names.folded.emplace(asciiLowerText(trimBlanks(service.second)), service.first);
    }
    for (const tMapLine& line : lines) {
        const std::string where = mapFile + ":" + std::to_string(line.lineNumber) + ": ";
        std::string key;
        const int failures = db->failureCount();
        if (!mapLineService(line, names, where, key)) {
            // The cache failing is no stale line.
            if (!skipUnknown || db->failureCount() != failures) return false;
            std::cout << where << "the line is skipped" << std::endl;
            ++unknownLines;
            continue;
        }
        const size_t index = serviceFor(key, line.service);
        // A channel may feed several services, and a service take several
        // channels, each once, in the map's order.
        std::vector<size_t>& fed = channels[line.channel];
        if (std::find(fed.begin(), fed.end(), index) == fed.end()) fed.push_back(index);
        std::vector<std::string>& feeds = services[index].report.feeds;
        if (std::find(feeds.begin(), feeds.end(), line.channel) == feeds.end())
            feeds.push_back(line.channel);
        if (std::find(mappedChannels.begin(), mappedChannels.end(), line.channel) ==
            mappedChannels.end())
            mappedChannels.push_back(line.channel);
    }
    if (mappedChannels.empty()) {
        std::cout << "No line of map file '" << mapFile << "' names a service of the receiver"
                  << std::endl;
        return false;
    }
    return true;
}

bool cXmltvReader::mapLineService(const tMapLine& line, const tServiceNames& names,
                                  const std::string& where, std::string& key) {
    if (!line.service.empty()) {
        const auto exact = names.exact.find(line.service);
        const auto folded = names.folded.find(asciiLowerText(trimBlanks(line.service)));
        if (exact != names.exact.end()) {
            key = exact->second;
        } else if (folded != names.folded.end()) {
            key = folded->second;
        }
    }
    if (!key.empty()) return true;
    if (isServiceReference(line.service)) {
        key = line.service;
        return isReceiverService(key, where);
    }
    std::cout << where << "Unable to find service '" << line.service << "' for channel '"
              << line.channel << "'" << std::endl;
    return false;
}

bool cXmltvReader::mapChannels() {
    if (channelFound) return mapOneChannel();
    if (mapFound) return readChannelMap();
    cDbIface* db = cDbIface::getInstance();
    std::vector<std::pair<std::string, std::string>> named;
    if (!db->getServices(named)) {
        reportUnreadable("services");
        return false;
    }
    std::vector<tBoxService> boxServices;
    for (const auto& service : named) boxServices.push_back({service.first, service.second});
    matcher.reset(new cServiceNames(std::move(boxServices)));
    return true;
}

void cXmltvReader::mapByDisplayName(const std::string& id, const std::vector<std::string>& names) {
    if (channels.count(id) != 0) return;
    const int found = matcher->strictMatch(names);
    if (found < 0) return;
    const tBoxService& service = matcher->services()[static_cast<size_t>(found)];
    const size_t index = serviceFor(service.key, service.name);
    const auto taken = channelOfService.emplace(index, id);
    if (!taken.second) {
        std::cout << "Channel '" << id << "' also matches service '" << service.name
                  << "', which channel '" << taken.first->second << "' goes into; skipped"
                  << std::endl;
        return;
    }
    channels[id] = {index};
    services[index].report.feeds.push_back(id);
    const auto early = beforeTheirChannel.find(id);
    if (early != beforeTheirChannel.end()) {
        services[index].report.refused += early->second;
        noteRefusal("programmes before their channel's <channel> element");
    }
}

void cXmltvReader::noteRefusal(const std::string& reason) {
    if (firstRefusal.empty()) firstRefusal = reason;
}

bool cXmltvReader::checkMappedChannels(const std::string& filename) const {
    if (matcher) {
        if (!channels.empty()) return true;
        std::cout << "No channel of '" << filename << "' matches a service" << std::endl;
        return false;
    }
    if (channelFound) {
        if (guideChannels.count(channelId) != 0) return true;
        std::cout << "Channel '" << channelId << "' is not in '" << filename << "'" << std::endl;
        return false;
    }
    bool anyInGuide = false;
    for (const std::string& channel : mappedChannels) {
        if (guideChannels.count(channel) != 0) {
            anyInGuide = true;
        } else {
            std::cout << "Channel '" << channel << "' of the map is not in '" << filename << "'"
                      << std::endl;
        }
    }
    return anyInGuide;
}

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

std::set<std::string> cXmltvReader::expectedServices() const {
    std::set<std::string> keys;
    for (const tService& service : services) keys.insert(service.key);
    return keys;
}

bool cXmltvReader::loadFile(const std::string& filename) {
    if (!mapChannels()) return false;
    // Standard input cannot be read twice.
    holdAll = filename == "-";
    cCollector collector(*this);
    cGuideParser parser(collector);
    parser.setMaxBytes(_maxBytes);
    bool read = readGuide(parser, filename);
    if (startAgain) {
        // A channel's programmes came back after its services were stored:
        // read again, holding every service to the end of the guide.
        if (_sink != nullptr) _sink->startAgain();
        prepareToReadAgain();
        read = readGuide(parser, filename);
    }
    if (!read) {
        if (!spoolFailure.empty()) {
            std::cout << spoolFailure << std::endl;
        } else if (!parser.error().empty()) {
            std::cout << parser.error() << std::endl;
        }
        return false;
    }
    bool importable = checkMappedChannels(filename);
    if (importable) {
        // Service by service, each with its channels' programmes only.
        importable = handOverTheRest() && saysWhyNothingIsStored(filename);
        if (!spoolFailure.empty()) std::cout << spoolFailure << std::endl;
    }
    for (const tService& service : services) reports.push_back(service.report);
    return importable;
}

bool cXmltvReader::readGuide(cGuideParser& parser, const std::string& filename) {
    currentChannel.clear();
    if (!parser.parse(filename)) return false;
    if (startAgain || !spoolFailure.empty()) return false;
    // The last channel of the guide: its services, if complete, go over
    // once the checks of the whole guide are done.
    holdAll = true;
    return closeChannel(currentChannel);
}

void cXmltvReader::prepareToReadAgain() {
    dropEntries();
    times.clear();
    guideProgrammes.clear();
    spool.reset();
    heldBytes = 0;
    for (tService& service : services) {
        service.kept.clear();
        service.feedSpans.clear();
        service.onAir.clear();
        service.heldCount = 0;
        service.heldBytes = 0;
        service.handedOver = false;
        service.report.skipped = service.report.refused = 0;
    }
    mappedProgrammes = currentProgrammes = afterWindow = inWindow = kept = 0;
    firstRefusal.clear();
    beforeTheirChannel.clear();
    holdAll = true;
    startAgain = false;
}

bool cXmltvReader::saysWhyNothingIsStored(const std::string& filename) const {
    if (kept > 0) return true;
    if (mappedProgrammes == 0 && firstRefusal.empty()) return true;
    const std::string guide = "'" + filename + "'";
    if (mappedProgrammes > 0 && currentProgrammes == 0) {
        std::cout << "Every programme of " << guide << " is in the past" << std::endl;
    } else if (inWindow == 0 && afterWindow > 0) {
        std::cout << "Every programme of " << guide << " starts after the window ("
                  << lastDayOfWindow(_now, _window) << ")" << std::endl;
    } else if (!firstRefusal.empty()) {
        std::cout << "No programme of " << guide << " could be read: " << firstRefusal << std::endl;
    } else {
        return true;
    }
    return false;
}
