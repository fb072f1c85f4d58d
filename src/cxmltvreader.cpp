/*
 * Reads an XMLTV guide and turns it into programme records for the receiver's services. After
 * parseCmdLine has stored the options, loadFile runs the steps in order: mapChannels prepares the
 * mapping, the parser feeds cCollector, and keepCandidates settles stop times, hands records to
 * services and fills epgEntries. The mapping is fixed beforehand with -c or -m, but grows during
 * parsing when display names decide. Services are referred to by their index in `services`, so
 * that list may grow but must not be reordered. Counters gathered on the way decide which message
 * explains an empty result.
 */
#include "cxmltvreader.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "cdbiface.h"
#include "cguideparser.h"
#include "timespans.h"

namespace {

// Programmes may last up to 99:59:59, the most a DVB duration holds.
const time_t kMaxDuration = 99 * 3600 + 59 * 60 + 59;

}  // namespace

// Takes what the guide parser finds: the channels (to map them by display
// name and to know which the guide holds) and the programmes of mapped
// channels that start within the window. With -c or -m a channel's element
// may come anywhere, also after its programmes.
class cXmltvReader::cCollector : public iGuideHandler {
  public:
    // Holds references to the reader and the candidate list, so both must outlive it, as they do
    // in loadFile.
    cCollector(cXmltvReader& owner, std::vector<tCandidate>& candidates)
        : _owner(owner), _candidates(candidates), _now(owner._now) {}

    bool wantsChannels() const override { return true; }

    void onChannel(const std::string& id, const std::vector<std::string>& displayNames) override {
        // Recorded even when no service matches, so that onProgramme can tell a channel without a
        // service from one whose element has not come yet.
        _owner.guideChannels.insert(id);
        if (_owner.matcher) _owner.mapByDisplayName(id, displayNames);
    }

    // A programme of a mapped channel is refused, skipped or made a candidate. The reports count
    // it once for each service the channel feeds, the reader's own totals once.
    bool onProgramme(cGuideParser& parser, const tProgrammeHead& head) override {
        const auto mapped = _owner.channels.find(head.channel);
        // Programmes that come too early are not kept, only counted. If the channel's element
        // turns up later and matches, mapByDisplayName adds the count to the service's refusals:
        // five early programmes become five refused.
        if (mapped == _owner.channels.end()) {
            // Matched by display name, a channel is known only from its element on.
            if (_owner.matcher && _owner.guideChannels.count(head.channel) == 0)
                ++_owner.beforeTheirChannel[head.channel];
            return true;
        }
        // With -c or -m a programme is proof enough that the guide holds the channel, so
        // checkMappedChannels also finds one that has no <channel> element.
        _owner.guideChannels.insert(head.channel);
        const std::vector<size_t>& fed = mapped->second;
        const time_t start = parseXmltvTime(head.start);
        // Here -1 means either no stop or an unreadable one; the check below tells them apart by
        // whether the text is empty.
        const time_t stop = head.stop.empty() ? -1 : parseXmltvTime(head.stop);
        if (start == -1 || (!head.stop.empty() && stop == -1)) {
            for (const size_t i : fed) ++_owner.services[i].report.refused;
            _owner.noteRefusal("unreadable time '" + (start == -1 ? head.start : head.stop) + "'");
            return true;
        }
        ++_owner.mappedProgrammes;
        // At 20:30 a programme from 20:00 to 21:00 counts as current; without a stop its end is
        // not known yet, and only a start still to come counts.
        if (head.stop.empty() ? start > _now : stop > _now) ++_owner.currentProgrammes;
        // This must come before the window check: a programme outside the window can still give
        // the stop time of the last one inside it.
        _owner.channelStarts[head.channel].push_back(start);
        if (!inImportWindow(start, _now, _owner._window)) {
            for (const size_t i : fed) ++_owner.services[i].report.skipped;
            if (start > _now) ++_owner.afterWindow;
            return true;
        }
        // The first service's key is only a start; keepForServices sets the right key on each
        // record it hands out.
        std::unique_ptr<cXmltvData> record(new cXmltvData(_owner.services[fed.front()].key));
        parser.readProgrammeDetails(*record, _owner.language, authority(parser));
        // Without a stop, the next start on the channel gives it, once all are read.
        record->setTimes(start, head.stop.empty() ? start : stop);
        _candidates.push_back({std::move(record), head.channel, !head.stop.empty()});
        return true;
    }

  private:
    // Whose CRIDs the guide's programme ids are: its source's host, else -a.
    // The <tv> element that names the source comes before any programme.
    const std::string& authority(const cGuideParser& parser) {
        // A flag marks the lookup as done, since the text itself may stay empty when neither the
        // guide nor -a names an authority.
        if (!_authorityKnown) {
            _authority = hostOfUrl(parser.sourceInfoUrl());
            if (_authority.empty()) _authority = _owner.authority;
            _authorityKnown = true;
        }
        return _authority;
    }

    cXmltvReader& _owner;
    std::vector<tCandidate>& _candidates;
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

// `state` says which value is awaited: an option sets it and the value that follows returns it to
// IDLE. The loop stops at the first error.
bool cXmltvReader::parseCmdLine(int argc, char* argv[]) {
    state = IDLE;
    for (int i = 1; i < argc && state != ERROR; ++i) {
        if (argv[i][0] == '-') {
            handleOption(argv[i] + 1);
        } else {
            handleOptionValue(argv[i]);
        }
    }
    // Anything but IDLE here is an error or an option still waiting for its value, as in a line
    // that ends with "-n".
    if (state != IDLE) return false;
    // -c needs a service from -n or -r and excludes -m: "-c x -n y" passes, "-c x" alone does not.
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
            // Options meant for the driver, such as -f, end here. UNKNOWN makes handleOptionValue
            // swallow their value instead of rejecting it as a stray one.
            state = UNKNOWN;
            break;
    }
    // The value may follow its letter directly: "-cabc" is handled like "-c abc".
    if (hasAttachedValue(argv)) handleOptionValue(argv + 1);
}

void cXmltvReader::handleOptionValue(const char* argv) {
    if (!hasAcceptedLength(argv)) return;
    switch (state) {
        case ERROR:
            break;
        case IDLE:
            // A value that no option asked for.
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

// Finds the service with this key or adds it, so each key has one entry and keeps the name it was
// first shown as. An index is returned because it stays valid while the list grows, where a
// reference might not.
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
    // The report's `feeds` stays empty here, as it does when display names decide; only a map file
    // fills it, so only there can mergeFeeds have work.
    channels[channelId].push_back(serviceFor(key, shownAs));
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
    // The lines "a X", "b X" and "a Y" make channel a feed X and Y, and give X the feeds a and b.
    // The first line whose service cannot be resolved ends the import.
    for (const tMapLine& line : lines) {
        const std::string where = mapFile + ":" + std::to_string(line.lineNumber) + ": ";
        std::string key;
        if (!mapLineService(line, where, key)) return false;
        const size_t index = serviceFor(key, line.service);
        // A channel may feed several services, and a service take several
        // channels, each once, in the map's order.
        std::vector<size_t>& fed = channels[line.channel];
        if (std::find(fed.begin(), fed.end(), index) == fed.end()) fed.push_back(index);
        // The order of this list is the priority between channels: keepForServices turns a
        // channel's place in it into the rank that mergeFeeds compares.
        std::vector<std::string>& feeds = services[index].report.feeds;
        if (std::find(feeds.begin(), feeds.end(), line.channel) == feeds.end())
            feeds.push_back(line.channel);
        if (std::find(mappedChannels.begin(), mappedChannels.end(), line.channel) ==
            mappedChannels.end())
            mappedChannels.push_back(line.channel);
    }
    return true;
}

bool cXmltvReader::mapLineService(const tMapLine& line, const std::string& where,
                                  std::string& key) {
    cDbIface* db = cDbIface::getInstance();
    // A false result is a database failure; a name that is merely not found leaves `key` empty,
    // and the text is then tried as a reference. A service name therefore wins over a reference
    // that reads the same.
    if (!line.service.empty() && !db->findServiceIgnoringCase(line.service, key)) {
        std::cout << "Unable to read the services" << std::endl;
        std::cout << "Message from sqlite: " << db->getLastErrorMsg() << std::endl;
        return false;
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
        std::cout << "Unable to read the services" << std::endl;
        std::cout << "Message from sqlite: " << db->getLastErrorMsg() << std::endl;
        return false;
    }
    std::vector<tBoxService> boxServices;
    for (const auto& service : named) boxServices.push_back({service.first, service.second});
    // `matcher` is set in this mode only, and the other methods test it to learn that display
    // names decide. No channel is mapped yet; that happens as their elements are parsed.
    matcher.reset(new cChannelMatcher(std::move(boxServices)));
    return true;
}

void cXmltvReader::mapByDisplayName(const std::string& id, const std::vector<std::string>& names) {
    // A second element for a channel already mapped changes nothing.
    if (channels.count(id) != 0) return;
    const int found = matcher->strictMatch(names);
    if (found < 0) return;
    const tBoxService& service = matcher->services()[static_cast<size_t>(found)];
    const size_t index = serviceFor(service.key, service.name);
    // emplace does not overwrite, so the first channel in the guide keeps the service and later
    // ones that match it are reported and left unmapped.
    const auto taken = channelOfService.emplace(index, id);
    if (!taken.second) {
        std::cout << "Channel '" << id << "' also matches service '" << service.name
                  << "', which channel '" << taken.first->second << "' goes into; skipped"
                  << std::endl;
        return;
    }
    channels[id] = {index};
    const auto early = beforeTheirChannel.find(id);
    if (early != beforeTheirChannel.end()) {
        services[index].report.refused += early->second;
        noteRefusal("programmes before their channel's <channel> element");
    }
}

void cXmltvReader::noteRefusal(const std::string& reason) {
    // Only the first reason is kept, as an example for the message when nothing could be stored.
    if (firstRefusal.empty()) firstRefusal = reason;
}

bool cXmltvReader::checkMappedChannels(const std::string& filename) const {
    if (matcher) {
        // In this mode channels are mapped only when the guide shows them, so a non-empty map is
        // proof of a match.
        if (!channels.empty()) return true;
        std::cout << "No channel of '" << filename << "' matches a service" << std::endl;
        return false;
    }
    if (channelFound) {
        if (guideChannels.count(channelId) != 0) return true;
        std::cout << "Channel '" << channelId << "' is not in '" << filename << "'" << std::endl;
        return false;
    }
    // Each mapped channel missing from the guide is named, but a single one present is enough to
    // go on.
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

void cXmltvReader::keepCandidates(std::vector<tCandidate>& candidates) {
    // Needs the starts of the whole guide, hence after parsing, and sorted, because
    // keepForServices searches them with upper_bound.
    for (auto& starts : channelStarts) std::sort(starts.second.begin(), starts.second.end());
    for (tCandidate& candidate : candidates) keepForServices(candidate);
    candidates.clear();
    for (tService& service : services) {
        // Merging waits until all candidates are handed out, since it weighs a service's
        // programmes against each other. With a single channel there is nothing to weigh.
        if (service.report.feeds.size() > 1) mergeFeeds(service);
        // Ownership passes to epgEntries as a plain pointer; `kept` is left with empty ones.
        for (auto& kept : service.kept) epgEntries.push_back(kept.first.release());
        service.kept.clear();
    }
}

void cXmltvReader::keepForServices(tCandidate& candidate) {
    cXmltvData& record = *candidate.record;
    const std::vector<size_t>& fed = channels[candidate.channel];
    const time_t start = record.getStartTime();
    time_t stop = record.getStopTime();
    if (!candidate.hasStop) {
        // The next programme's start on the same channel.
        const std::vector<time_t>& starts = channelStarts[candidate.channel];
        // upper_bound finds a strictly later start, so a listing repeated at the same time does
        // not end itself: with starts 20:00, 20:00 and 21:00, both first ones stop at 21:00.
        const auto next = std::upper_bound(starts.begin(), starts.end(), start);
        stop = next == starts.end() ? -1 : *next;
    }
    // The limit is inclusive: 359999 seconds, or 99:59:59, is accepted and 360000 refused. The
    // stop must also fit in 32 bits.
    if (stop == -1 || stop <= start || stop - start > kMaxDuration || stop > INT32_MAX) {
        noteRefusal(stop == -1      ? "no stop time and no programme after it"
                    : stop <= start ? "a stop time not after the start"
                                    : "a programme longer than 99:59:59");
        // A missing or reversed stop gives no span to mark, so refuseSlot is called only when the
        // stop lies too far ahead.
        for (const size_t i : fed) {
            ++services[i].report.refused;
            // The guide has something there, though not a programme to store.
            if (stop > start) refuseSlot(services[i].key, start, std::min<time_t>(stop, INT32_MAX));
        }
        return;
    }
    // Set before the copies are made, so that each carries the stop found above.
    record.setTimes(start, stop);
    for (size_t n = 0; n < fed.size(); ++n) {
        tService& service = services[fed[n]];
        const std::vector<std::string>& feeds = service.report.feeds;
        // Place 0 is the highest priority. With an empty `feeds` the search ends where it begins,
        // which gives rank 0 as well.
        const auto rank = std::find(feeds.begin(), feeds.end(), candidate.channel) - feeds.begin();
        // Every service but the last takes a copy.
        std::unique_ptr<cXmltvData> kept(n + 1 < fed.size() ? new cXmltvData(record)
                                                            : candidate.record.release());
        // The last service takes the original, so with three services two copies are made; each
        // record then gets its own service's key.
        kept->setKey(service.key);
        service.kept.emplace_back(std::move(kept), static_cast<int>(rank));
    }
}

void cXmltvReader::mergeFeeds(tService& service) {
    std::vector<tRankedSpan> offered;
    offered.reserve(service.kept.size());
    for (const auto& kept : service.kept)
        offered.push_back({{kept.first->getStartTime(), kept.first->getStopTime()}, kept.second});
    // The answers come in the order of `offered`, which is that of `service.kept`; the loop below
    // relies on the shared index.
    const std::vector<bool> keep = keepByPriority(offered);
    size_t n = 0;
    for (size_t i = 0; i < service.kept.size(); ++i) {
        // Closes the gaps in place: for keep, drop, keep, the third record moves to the second
        // slot and the list is cut to two. The order is kept and dropped records are freed.
        if (keep[i]) service.kept[n++] = std::move(service.kept[i]);
    }
    service.kept.resize(n);
}

bool cXmltvReader::loadFile(const std::string& filename) {
    // Must come before parsing, because the collector looks up each channel as it meets it.
    if (!mapChannels()) return false;
    std::vector<tCandidate> candidates;
    cCollector collector(*this, candidates);
    cGuideParser parser(collector);
    // A guide that fails midway is given up whole: its candidates are dropped and no reports are
    // added.
    if (!parser.parse(filename)) {
        std::cout << parser.error() << std::endl;
        return false;
    }
    // Taken now because keepCandidates empties the list.
    const size_t inWindow = candidates.size();
    bool importable = checkMappedChannels(filename);
    if (importable) {
        keepCandidates(candidates);
        importable = saysWhyNothingIsStored(filename, inWindow);
    }
    // Reports are added even when nothing can be imported, so that the refused and skipped counts
    // still reach the caller.
    for (const tService& service : services) reports.push_back(service.report);
    return importable;
}

// Returns true when the import may go on, which includes an empty result that needs no
// explanation; false once a reason has been printed.
bool cXmltvReader::saysWhyNothingIsStored(const std::string& filename, size_t inWindow) const {
    if (!epgEntries.empty()) return true;
    // The mapped channels listed nothing and nothing was refused: an empty guide for them is no
    // error.
    if (mappedProgrammes == 0 && firstRefusal.empty()) return true;
    const std::string guide = "'" + filename + "'";
    // The tests run from the broadest reason to the narrowest: ten mapped programmes with none
    // current are reported as past, even if some were also refused.
    if (mappedProgrammes > 0 && currentProgrammes == 0) {
        std::cout << "Every programme of " << guide << " is in the past" << std::endl;
    } else if (inWindow == 0 && afterWindow > 0) {
        std::cout << "Every programme of " << guide << " starts after the window ("
                  << lastDayOfWindow(_now, _window) << ")" << std::endl;
    } else if (!firstRefusal.empty()) {
        std::cout << "No programme of " << guide << " could be read: " << firstRefusal << std::endl;
    } else {
        // No single reason covers the case, so it passes as an import that stores nothing.
        return true;
    }
    return false;
}
