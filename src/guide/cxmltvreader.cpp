/*
 * Imports one guide: loadFile maps channels to services, lets cGuideParser read the file and hands
 * the programmes over service by service. The parser calls back cCollector, which sorts out
 * programmes by channel and time and passes the rest to keepCandidate. A guide channel leads
 * through feedsOf to its feeds (the channel with a time shift), and a feed through `channels` to
 * indexes into `services`. When the guide moves to another channel, the feeds of the one before
 * are closed. If programmes turn up for a feed already finished, startAgain is set, the reading
 * stops and a second one holds everything to the end. Options must be set before loadFile.
 */
#include "guide/cxmltvreader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "base/asciitext.h"
#include "cache/cdbiface.h"
#include "cache/timespans.h"
#include "dvb/cencodedevent.h"
#include "guide/cguideparser.h"
#include "guide/cxmltvoptions.h"
#include "guide/cxmltvprogramme.h"

// Takes what the guide parser finds: the channels (to map them by display
// name and to know which the guide holds) and the programmes of mapped
// channels that start within the window. With -c or -m a channel's element
// may come anywhere, also after its programmes.
class cXmltvReader::cCollector : public iGuideHandler {
  public:
    // loadFile makes one collector for both readings, so they judge the programmes against the
    // same time.
    explicit cCollector(cXmltvReader& owner) : _owner(owner), _now(owner._now) {}

    bool wantsChannels() const override { return true; }

    // The first element of an id decides: for a known id insert() reports false, and its display
    // names are not matched a second time.
    void onChannel(const std::string& id, const std::vector<std::string>& displayNames) override {
        // Read again, the guide's channels are known (and said) already.
        if (!_owner.guideChannels.insert(id).second) return;
        // The matcher exists only when channels are mapped by display name; with -c or -m the id
        // alone counts.
        if (_owner.matcher) _owner.mapByDisplayName(id, displayNames);
    }

    // False tells the parser to go no further; a programme that is merely of no use returns true.
    bool onProgramme(cGuideParser& parser, const tProgrammeHead& head) override {
        // A guide usually groups programmes by channel, so a change of id is taken as the end of
        // the channel before. currentChannel starts out empty, and for an id without feeds
        // closeFeeds has nothing to do.
        if (head.channel != _owner.currentChannel) {
            if (!_owner.closeFeeds(_owner.currentChannel)) return false;
            _owner.currentChannel = head.channel;
        }
        // Programmes of an unmapped channel are passed over. Those that may yet be matched are
        // counted, so that mapByDisplayName can report them; at the limit new ids are no longer
        // added, while ids already there go on counting.
        const auto feeds = _owner.feedsOf.find(head.channel);
        if (feeds == _owner.feedsOf.end()) {
            // Matched by display name, a channel is known only from its
            // element on; of as many channels as a guide may have.
            if (_owner.matcher && _owner.guideChannels.count(head.channel) == 0 &&
                (_owner.beforeTheirChannel.size() < kMostGuideChannels ||
                 _owner.beforeTheirChannel.count(head.channel) != 0))
                ++_owner.beforeTheirChannel[head.channel];
            return true;
        }
        // A mapped channel counts as present in the guide even if it has programmes but no
        // <channel> element; checkMappedChannels relies on this.
        _owner.guideChannels.insert(head.channel);
        // With shifts of 0 and 3600 the same programme is taken twice, the second time an hour
        // later, and its details are read for each feed.
        for (const auto& feed : feeds->second)
            if (!onFeedProgramme(parser, head, feed.first, feed.second)) return false;
        return true;
    }

    // The programme as feed `id` takes it, `shift` seconds later.
    bool onFeedProgramme(cGuideParser& parser, const tProgrammeHead& head, const std::string& id,
                         long long shift) {
        // The first programme of a feed creates its entry here.
        tChannel& channel = _owner.guideProgrammes[id];
        if (channel.finished) {
            // Its services are stored: read the guide again, holding all.
            _owner.startAgain = true;
            return false;
        }
        // The feed was closed but not finished, so it can still take programmes and is open again.
        channel.closed = false;
        // Not empty, since addFeed gives every feed it makes a service; fed.front() below depends
        // on that.
        const std::vector<size_t>& fed = _owner.channels[id];
        // lastStop is kept without the feed's shift, as it is compared with times of the guide.
        const time_t start = lineShifted(_owner.guideTime(head.start, channel.lastStop), shift);
        // Here -1 stands for both a missing and an unreadable stop; head.stop tells them apart
        // below. With a shift of 3600 and a guide start of 20:00, `start` is 21:00, and taking the
        // shift off again passes 20:00 as the time before the stop.
        const time_t stop =
            head.stop.empty() ? -1 : lineShifted(_owner.guideTime(head.stop, start - shift), shift);
        // Updated before any refusal, so that a programme with one readable time still helps to
        // read the next one's.
        if (stop != -1 || start != -1) channel.lastStop = stop != -1 ? stop - shift : start - shift;
        if (start == -1 || (!head.stop.empty() && stop == -1)) {
            const std::string& unreadable = start == -1 ? head.start : head.stop;
            // A known start still ends the programme before it.
            if (start != -1) _owner.noteStart(channel, start);
            // The start is passed on just when it lies in the window; -1 says there is none to go
            // by.
            _owner.refuseProgramme(id, "unreadable time '" + unreadable + "'",
                                   inImportWindow(start, _now, _owner._window) ? start : -1, -1);
            return true;
        }
        // Counted per feed, so a programme taken by two feeds counts twice; saysWhyNothingIsStored
        // cares for zero or not.
        ++_owner.mappedProgrammes;
        // Not over yet, as far as known. At 12:00 a programme from 11:00 to 13:00 counts, but one
        // from 11:00 without a stop does not, as its start has to decide.
        if (head.stop.empty() ? start > _now : stop > _now) ++_owner.currentProgrammes;
        // Outside the window nothing is imported, but the start may still end a programme before
        // it that has no stop.
        if (!inImportWindow(start, _now, _owner._window)) {
            _owner.noteStart(channel, start);
            // Each service the feed goes into reports the programme as skipped.
            for (const size_t i : fed) ++_owner.services[i].report.skipped;
            if (start > _now) ++_owner.afterWindow;
            // The latest start so far without a stop: that programme may still be running.
            if (start <= _now && head.stop.empty())
                channel.lastStartWithoutStop = std::max(channel.lastStartWithoutStop, start);
            // Begun already and still running: its span is kept although the programme is not, up
            // to kMostOnAir of them.
            if (start <= _now && stop > _now && channel.onAir.size() < kMostOnAir)
                channel.onAir.push_back({start, stop});
            return true;
        }
        ++_owner.inWindow;
        // Made under the key of the feed's first service, though the feed may go into more.
        std::unique_ptr<cXmltvData> record(new cXmltvData(_owner.services[fed.front()].key));
        record->encoding = _owner._encoding;
        // A sink that wants times alone spares the reading of all texts.
        if (_owner._sink == nullptr || !_owner._sink->timesOnly())
            readProgrammeDetails(parser, *record, _owner.options.language, authority(parser));
        // Without a stop, the next start on the channel gives it, once all are read.
        record->setTimes(start, head.stop.empty() ? start : stop);
        return _owner.keepCandidate(id, channel,
                                    {_owner.held(std::move(record)), !head.stop.empty()});
    }

    // Refused by the parser itself, so no time is known and both are -1. Each feed of the channel
    // takes note; for an unmapped channel nothing is said.
    void onRefusedProgramme(const std::string& channel, const std::string& reason) override {
        const auto feeds = _owner.feedsOf.find(channel);
        if (feeds == _owner.feedsOf.end()) return;
        for (const auto& feed : feeds->second) _owner.refuseProgramme(feed.first, reason, -1, -1);
    }

  private:
    // `time` `shift` seconds later; -1 (unreadable) stays.
    static time_t lineShifted(time_t time, long long shift) {
        // Without the test, -1 and a shift of 3600 would make 3599, which passes for a real time.
        return time == -1 ? -1 : time + static_cast<time_t>(shift);
    }

    // Whose CRIDs the guide's programme ids are: its source's host, else -a.
    // The <tv> element that names the source comes before any programme.
    const std::string& authority(const cGuideParser& parser) {
        // Found once, at the first record whose details are read, then kept. The flag is needed
        // because an empty authority is a valid outcome too.
        if (!_authorityKnown) {
            _authority = hostOfUrl(parser.sourceInfoUrl());
            if (_authority.empty()) _authority = _owner.options.authority;
            _authorityKnown = true;
        }
        return _authority;
    }

    cXmltvReader& _owner;
    const time_t _now;
    std::string _authority;
    bool _authorityKnown = false;
};

cXmltvReader::cXmltvReader() = default;

cXmltvReader::~cXmltvReader() = default;

void cXmltvReader::showHelpMessage() { cXmltvOptions::showHelp(); }

bool cXmltvReader::parseCmdLine(int argc, char* argv[]) { return options.parse(argc, argv); }

// Copies the tReaderSettings part and leaves the option parser's own state alone. The settings are
// taken over before they are judged, so they are in place even when this returns false.
bool cXmltvReader::useSettings(const tReaderSettings& settings) {
    static_cast<tReaderSettings&>(options) = settings;
    return cXmltvOptions::consistent(settings);
}

// `previousEnd` matters only when options.zone is set; without a zone the text is read by itself.
time_t cXmltvReader::guideTime(const std::string& text, time_t previousEnd) const {
    return shifted(options.zone ? parseXmltvTime(text, *options.zone, previousEnd)
                                : parseXmltvTime(text));
}

// Gives an index and not a pointer, since adding a service may move the others in memory. A key
// already known keeps the name it was first shown as.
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

// For -c: one channel, one service, no shift. If the lookup fails, nothing has been mapped.
bool cXmltvReader::mapOneChannel() {
    std::string key, shownAs;
    if (!lookUpService(options.nameFound, options.serviceName, options.serviceRefFound,
                       options.serviceRef, key, shownAs))
        return false;
    addFeed(options.channelId, 0, serviceFor(key, shownAs));
    mappedChannels.push_back(options.channelId);
    return true;
}

// Resolves each line of the map to a service. An unknown service ends the import unless
// skipUnknown is set; a map with no usable line fails in either case.
bool cXmltvReader::readChannelMap() {
    std::vector<tMapLine> lines;
    if (!readMapFile(options.mapFile, lines)) {
        std::cout << "Unable to open file '" << options.mapFile << "'" << std::endl;
        return false;
    }
    if (lines.empty()) {
        std::cout << "Map file '" << options.mapFile << "' maps no channel" << std::endl;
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
    // emplace does not replace an entry, so of several services with one name the first stays. "
    // Film4 " is filed under "film4" in `folded`.
    tServiceNames names;
    for (const auto& service : named) {
        names.exact.emplace(service.second, service.first);
        names.folded.emplace(asciiLowerText(trimBlanks(service.second)), service.first);
    }
    for (const tMapLine& line : lines) {
        const std::string where = options.mapFile + ":" + std::to_string(line.lineNumber) + ": ";
        std::string key;
        long long shift = 0;
        // Compared after the lookup: if the count has moved, the cache failed, and skipping the
        // line would drop a service that may well exist.
        const int failures = db->failureCount();
        if (!mapLineService(line, names, where, key, shift)) {
            // The cache failing is no stale line.
            if (!skipUnknown || db->failureCount() != failures) return false;
            std::cout << where << "the line is skipped" << std::endl;
            ++unknownLines;
            continue;
        }
        // With a shift the service is shown by its name without it: a line for "Film4 +60" that
        // means Film4 is shown as "Film4".
        addFeed(line.channel, shift, serviceFor(key, shift != 0 ? line.unshifted : line.service));
        // A channel may stand on several lines; it is listed once, with the number of its first
        // usable line.
        if (std::find(mappedChannels.begin(), mappedChannels.end(), line.channel) ==
            mappedChannels.end()) {
            mappedChannels.push_back(line.channel);
            mappedChannelLines[line.channel] = line.lineNumber;
        }
    }
    // Reached when skipUnknown let every line be skipped.
    if (mappedChannels.empty()) {
        std::cout << "No line of map file '" << options.mapFile
                  << "' names a service of the receiver" << std::endl;
        return false;
    }
    return true;
}

namespace {

// The key of the service named `name`, as it is or ignoring ASCII case and
// blanks at either end; "" for none.
template <typename tNames>
std::string serviceNamed(const std::string& name, const tNames& names) {
    // Otherwise an empty name could match a service whose own name is empty or blank.
    if (name.empty()) return "";
    const auto exact = names.exact.find(name);
    if (exact != names.exact.end()) return exact->second;
    const auto folded = names.folded.find(asciiLowerText(trimBlanks(name)));
    return folded != names.folded.end() ? folded->second : "";
}

}  // namespace

// Names the feed after channel and shift in minutes: "bbc" with 3600 becomes "bbc +60", with -1800
// "bbc -30", and with 0 it stays "bbc". Thus one channel at two shifts has separate programme
// lists.
std::string cXmltvReader::addFeed(const std::string& id, long long shift, size_t index) {
    std::string feed = id;
    if (shift != 0) feed += (shift > 0 ? " +" : " -") + std::to_string(std::llabs(shift) / 60);
    // A channel may feed several services, and a service take several
    // channels, each once, in the map's order.
    std::vector<std::pair<std::string, long long>>& feeds = feedsOf[id];
    if (std::find(feeds.begin(), feeds.end(), std::make_pair(feed, shift)) == feeds.end())
        feeds.emplace_back(feed, shift);
    // A line repeated in the map does not put the same service in twice.
    std::vector<size_t>& fed = channels[feed];
    if (std::find(fed.begin(), fed.end(), index) == fed.end()) fed.push_back(index);
    std::vector<std::string>& serviceFeeds = services[index].report.feeds;
    if (std::find(serviceFeeds.begin(), serviceFeeds.end(), feed) == serviceFeeds.end())
        serviceFeeds.push_back(feed);
    return feed;
}

// Stops at the first feed that cannot be closed; a channel without feeds is no failure.
bool cXmltvReader::closeFeeds(const std::string& id) {
    const auto feeds = feedsOf.find(id);
    if (feeds == feedsOf.end()) return true;
    for (const auto& feed : feeds->second)
        if (!closeChannel(feed.first)) return false;
    return true;
}

// Tries the whole text as a name, then the name without its shift, then the same two as service
// references. `shift` is non-zero only if the unshifted form was the one used. On false a message
// about an unknown name has been printed here, while references are left to isReceiverService.
bool cXmltvReader::mapLineService(const tMapLine& line, const tServiceNames& names,
                                  const std::string& where, std::string& key, long long& shift) {
    // A service named as the line has it comes before one named without
    // the shift: "Film4 +1" is a service, "Film4 +60" Film4 an hour later.
    shift = 0;
    key = serviceNamed(line.service, names);
    if (key.empty() && line.shift != 0) {
        key = serviceNamed(line.unshifted, names);
        if (!key.empty()) shift = line.shift;
    }
    if (!key.empty()) return true;
    if (isServiceReference(line.service)) {
        key = line.service;
        return isReceiverService(key, where);
    }
    if (line.shift != 0 && isServiceReference(line.unshifted)) {
        key = line.unshifted;
        shift = line.shift;
        return isReceiverService(key, where);
    }
    std::cout << where << "Unable to find service '" << line.service << "' for channel '"
              << line.channel << "'" << std::endl;
    return false;
}

// Decides the way of mapping for the whole run. With neither -c nor -m the matcher is made and no
// channel is mapped yet: that happens as the guide's <channel> elements come, and other methods
// test `matcher` to know this way.
bool cXmltvReader::mapChannels() {
    if (options.channelFound) return mapOneChannel();
    if (options.mapFound) return readChannelMap();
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
    // A channel that has a feed keeps it.
    if (channels.count(id) != 0) return;
    const int found = matcher->strictMatch(names);
    if (found < 0) return;
    const tBoxService& service = matcher->services()[static_cast<size_t>(found)];
    const size_t index = serviceFor(service.key, service.name);
    // The first channel to match a service takes it; emplace leaves that entry in place, so a
    // later one is named and skipped rather than mixed in.
    const auto taken = channelOfService.emplace(index, id);
    if (!taken.second) {
        std::cout << "Channel '" << id << "' also matches service '" << service.name
                  << "', which channel '" << taken.first->second << "' goes into; skipped"
                  << std::endl;
        return;
    }
    addFeed(id, 0, index);
    // Programmes that came too early are gone for this reading. If 12 of them were counted, the
    // service reports 12 refused.
    const auto early = beforeTheirChannel.find(id);
    if (early != beforeTheirChannel.end()) {
        services[index].report.refused += early->second;
        noteRefusal("programmes before their channel's <channel> element");
    }
}

// Keeps the first reason of a reading, for saysWhyNothingIsStored to print.
void cXmltvReader::noteRefusal(const std::string& reason) {
    if (firstRefusal.empty()) firstRefusal = reason;
}

// Applies to a map file alone; otherwise the list is empty. An entry looks like "channels.map:7
// 'bbc'".
std::vector<std::string> cXmltvReader::missingChannels() const {
    std::vector<std::string> missing;
    if (matcher || options.channelFound) return missing;
    for (const std::string& channel : mappedChannels) {
        if (guideChannels.count(channel) != 0) continue;
        const auto line = mappedChannelLines.find(channel);
        missing.push_back(options.mapFile + ":" +
                          std::to_string(line == mappedChannelLines.end() ? 0 : line->second) +
                          " '" + channel + "'");
    }
    return missing;
}

// By display name one match is enough, and with -c the channel itself must be there. With a map
// one channel present is enough, but each absent one is printed.
bool cXmltvReader::checkMappedChannels(const std::string& filename) const {
    if (matcher) {
        if (!channels.empty()) return true;
        std::cout << "No channel of '" << filename << "' matches a service" << std::endl;
        return false;
    }
    if (options.channelFound) {
        if (guideChannels.count(options.channelId) != 0) return true;
        std::cout << "Channel '" << options.channelId << "' is not in '" << filename << "'"
                  << std::endl;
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

// Every mapped service, whether or not the guide had programmes for it.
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
    // Tested before `read`, because stopping for a second reading makes the first one fail as
    // well.
    if (startAgain) {
        // A channel's programmes came back after its services were stored:
        // read again, holding every service to the end of the guide.
        if (_sink != nullptr) _sink->startAgain();
        prepareToReadAgain();
        read = readGuide(parser, filename);
    }
    if (!read) {
        // A spool failure is told first; the parser's own error is printed if there was none.
        if (!spoolFailure.empty()) {
            std::cout << spoolFailure << std::endl;
        } else if (!parser.error().empty()) {
            std::cout << parser.error() << std::endl;
        }
        return false;
    }
    // Checked before the rest is handed over, so that a guide without any mapped channel goes no
    // further.
    bool importable = checkMappedChannels(filename);
    if (importable) {
        // Service by service, each with its channels' programmes only.
        importable = handOverTheRest() && saysWhyNothingIsStored(filename);
        if (!spoolFailure.empty()) std::cout << spoolFailure << std::endl;
    }
    // Filled in also when the result is false, so the counts of refused and skipped programmes can
    // still be shown.
    for (const tService& service : services) reports.push_back(service.report);
    return importable;
}

bool cXmltvReader::readGuide(cGuideParser& parser, const std::string& filename) {
    // Otherwise a second reading would begin with the channel at which the first one stopped.
    currentChannel.clear();
    if (!parser.parse(filename)) return false;
    // The collector may have stopped the reading without the parser reporting an error.
    if (startAgain || !spoolFailure.empty()) return false;
    // The last channel of the guide: its services, if complete, go over
    // once the checks of the whole guide are done.
    holdAll = true;
    return closeFeeds(currentChannel);
}

// Clears what a reading has gathered and counted but keeps the mapping: services, feeds and known
// guide channels stay. A channel matched by name in the first reading therefore has its feeds from
// the start of the second.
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
    // With everything held, no service is finished midway, so the same channel coming back does
    // not ask for yet another reading. startAgain has to be cleared, or readGuide would fail at
    // once.
    holdAll = true;
    startAgain = false;
}

// True when there is nothing to complain of; false after printing why no programme was kept.
// Without mapped programmes or refusals the guide is simply empty for these channels, which is no
// error.
bool cXmltvReader::saysWhyNothingIsStored(const std::string& filename) const {
    if (kept > 0) return true;
    if (mappedProgrammes == 0 && firstRefusal.empty()) return true;
    const std::string guide = "'" + filename + "'";
    // The most telling reason comes first: 40 mapped programmes with none current are reported as
    // past, even if others were refused.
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
