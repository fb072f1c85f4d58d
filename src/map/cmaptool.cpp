/*
 * Turns a guide and a receiver's database into a channel map on the output stream, with the
 * doubtful lines commented out. The run reads the services and the box's own events first, since
 * the span of those events decides which of the guide's programmes are worth collecting. The
 * matcher then judges all the channels together, and the channels the old map does not mention are
 * written along with timeshifted services derived from confident matches. Services and channels
 * are passed around as positions in their lists, so those lists must keep their order from reading
 * to writing.
 */
#include "map/cmaptool.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "base/asciitext.h"
#include "base/toolcmdline.h"
#include "cache/cdbiface.h"
#include "dvb/ceventview.h"
#include "guide/cguideparser.h"
#include "guide/cxmltvdata.h"
#include "guide/cxmltvprogramme.h"
#include "map/channelname.h"

namespace {

const char kVersion[] = "quarnel-map 0.1";

// Collects a guide's channels and, where the box holds events of its own,
// their programmes in the time those cover; without such events it stops at
// the first programme (a guide lists its channels first).
class cChannelCollector : public iGuideHandler {
  public:
    // Both references are kept, so the evidence and the list must outlive the collector; the
    // evidence must also be finished, as onProgramme() asks for its span.
    cChannelCollector(const cAirEvidence& air, std::vector<tGuideChannel>& channels)
        : _air(air), _channels(channels) {}
    bool wantsChannels() const override { return true; }
    // An id met again keeps its first place and its programmes, and the later names replace the
    // earlier ones. The place is taken before the push, so a new id's index is that of the entry
    // about to be added.
    void onChannel(const std::string& id, const std::vector<std::string>& names) override {
        const auto known = _index.emplace(id, _channels.size());
        if (known.second) _channels.push_back({id, {}, {}});
        _channels[known.first->second].names = names;
    }
    bool onProgramme(cGuideParser& parser, const tProgrammeHead& head) override {
        if (_air.from() > _air.to()) return false;
        const time_t start = parseXmltvTime(head.start);
        // A programme that is skipped still returns true, because false ends the reading of the
        // guide. A start of -1 is a time that could not be parsed.
        if (start == -1 || start < _air.from() - kMargin || start > _air.to() + kMargin ||
            _kept >= kMostProgrammes)
            return true;
        // A channel its programmes name without its element counts
        // against as many as a guide may have.
        auto known = _index.find(head.channel);
        // Such a channel gets an entry without names, filled in if its element follows later. If
        // none does, run() leaves it out of the lines for new channels by those empty names.
        if (known == _index.end()) {
            if (_channels.size() >= kMostGuideChannels) return true;
            known = _index.emplace(head.channel, _channels.size()).first;
            _channels.push_back({head.channel, {}, {}});
        }
        // Taken after the push above, which may move the channels and would leave an earlier
        // reference dangling.
        std::vector<tAiredProgramme>& programmes = _channels[known->second].programmes;
        if (programmes.size() >= kMostPerChannel) return true;
        programmes.push_back({start, comparableTitle(readProgrammeTitle(parser, ""))});
        ++_kept;
        return true;
    }

  private:
    // Programmes this close to the events' time may still meet one.
    static const time_t kMargin = 3600;
    // Enough for a month of the busiest channel, and what a box can hold.
    static const size_t kMostPerChannel = 5000;
    // The limit is for all channels together: 80 channels at their own limit of 5000 reach it, and
    // later programmes are then passed over.
    static const size_t kMostProgrammes = 400000;

    const cAirEvidence& _air;
    std::vector<tGuideChannel>& _channels;
    // From a channel's id to its position in _channels. A position stays right when the vector
    // grows, where a pointer would not.
    std::map<std::string, size_t> _index;
    size_t _kept = 0;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void cMapTool::showUsage(std::ostream& to) const {
    to << "Usage: quarnel-map -d FILE -f GUIDE [-u MAP]\n"
          "Suggests a channel map for quarnel -t xmltv -m: each channel of the guide matched\n"
          "to a service of the receiver, uncertain matches and misses as comments to review.\n"
          "\n"
          "  -d, --db FILE      the receiver's database\n"
          "  -f, --file GUIDE   the XMLTV guide (gzip read as it is; - for standard input)\n"
          "  -u, --update MAP   keep this map as it is and add the channels it lacks\n"
          "  -h, -?, --help     show this help\n"
          "  -V, --version      show the version\n";
}

// Returns kContinue when the run should go on; anything else is the exit code run() hands back at
// once. Help that was asked for goes to the output stream, usage after an error to the error
// stream.
int cMapTool::parseOptions(int argc, char* argv[]) {
    static const struct option kOptions[] = {
        {"db", required_argument, nullptr, 'd'},     {"file", required_argument, nullptr, 'f'},
        {"update", required_argument, nullptr, 'u'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
    };
    // -? asks for help, as it does of the importer.
    if (asksForHelp(argc, argv)) {
        showUsage(_out);
        return kExitOk;
    }
    // getopt keeps its place in globals, so it is set back to the first argument for a process
    // that parses more than once. With opterr at 0 getopt prints nothing, and reportUsageError()
    // does the talking.
    optind = 1;
    opterr = 0;
    int opt;
    // The leading ':' makes getopt_long return ':' for an option without its argument and '?' for
    // an unknown one. Both end in the default case, which passes the difference on in `opt`.
    while ((opt = getopt_long(argc, argv, ":d:f:u:hV", kOptions, nullptr)) != -1) {
        switch (opt) {
            case 'd':
                _dbFile = optarg;
                break;
            case 'f':
                _guideFile = optarg;
                break;
            case 'u':
                _updateFile = optarg;
                break;
            case 'h':
                showUsage(_out);
                return kExitOk;
            case 'V':
                _out << kVersion << "\n";
                return kExitOk;
            default:
                reportUsageError(_err, "quarnel-map", opt, argv);
                showUsage(_err);
                return kExitError;
        }
    }
    // Whatever getopt leaves over is an operand, and the tool takes none.
    if (optind < argc) {
        reportUsageError(_err, "quarnel-map", 0, argv);
        return kExitError;
    }
    // This also catches an option given an empty argument, as in -d "".
    if (_dbFile.empty() || _guideFile.empty()) {
        _err << "quarnel-map: give the database (-d FILE) and the guide (-f GUIDE)\n";
        showUsage(_err);
        return kExitError;
    }
    return kContinue;
}

int cMapTool::run(int argc, char* argv[]) {
    const int parsed = parseOptions(argc, argv);
    if (parsed != kContinue) return parsed;
    std::vector<tBoxService> services;
    cAirEvidence air;
    std::vector<tGuideChannel> channels;
    std::string existing;
    std::set<std::string> mentioned;
    // Read once, so that the "now" and "next" of all candidate lines mean the same moment.
    _now = time(nullptr);
    std::string error;
    // The order matters: reading the guide needs the finished evidence, and the || skips the guide
    // when the database could not be read.
    if (!readBoxServices(_dbFile, services, air, error) ||
        !readGuideChannels(_guideFile, air, channels, error)) {
        _err << "quarnel-map: " << error << "\n";
        return kExitError;
    }
    // Done before anything is written, so a map that cannot be read leaves the output empty.
    if (!_updateFile.empty() && !readExistingMap(existing, mentioned)) return kExitError;
    // Points to a local of this call, for the line writers below; it must not be used once run()
    // has returned.
    _air = &air;
    _out << existing;
    // The services move into the matcher, so from here on they are read through
    // matcher.services().
    cGuideMatcher matcher(std::move(services), air);
    // Every channel counts for telling names apart, the new ones are written.
    const std::vector<tChannelMatch> matches = matcher.match(channels);
    // The two lists run in parallel: freshMatches[i] belongs to fresh[i], and writeSuggestions()
    // relies on it.
    std::vector<tGuideChannel> fresh;
    std::vector<tChannelMatch> freshMatches;
    for (size_t c = 0; c < channels.size(); ++c) {
        if (channels[c].names.empty() || mentioned.count(channels[c].id) != 0) continue;
        fresh.push_back(channels[c]);
        freshMatches.push_back(matches[c]);
    }
    // Which channel's confident line takes each service.
    std::vector<std::string> takenBy(matcher.services().size());
    // The first channel in the guide's order keeps a service that several match confidently.
    // Channels the old map already mentions count too, so a new channel's candidate line can say
    // that one of them takes the service.
    for (size_t c = 0; c < channels.size(); ++c)
        if (matches[c].confident >= 0 && takenBy[static_cast<size_t>(matches[c].confident)].empty())
            takenBy[static_cast<size_t>(matches[c].confident)] = channels[c].id;
    // Gets all the channels, not just the new ones: a "+1" service may be missing from the old map
    // although its base channel is in it.
    _shifted = shiftedLines(matcher, channels, matches, takenBy, existing);
    // An update that finds nothing to add gives back the old map without a new heading.
    if (_updateFile.empty() || !fresh.empty() || !_shifted.empty())
        writeSuggestions(matcher, fresh, freshMatches, takenBy);
    return kExitOk;
}

bool readBoxServices(const std::string& dbFile, std::vector<tBoxService>& services,
                     cAirEvidence& air, std::string& error) {
    cDbIface* db = cDbIface::getInstance();
    if (!db->openDb(dbFile, true)) {
        error = "cannot open database '" + dbFile + "': " + db->getLastErrorMsg();
        return false;
    }
    std::vector<std::vector<std::string>> rows;
    bool read = db->getServicesWithProviders(rows);
    if (!read) error = "cannot read the services: " + db->getLastErrorMsg();
    std::map<std::string, size_t> byKey;
    for (const auto& row : rows) {
        // The evidence knows a service by its position in `services`, so this index ties an
        // event's key to that position. Of two rows with one key, the first is the one that gets
        // the events.
        byKey.emplace(row[0], services.size());
        services.push_back({row[0], row[1], row[2]});
    }
    // The box's own events: every row the importer (source 1) did not write,
    // read as quarnel-show reads them.
    if (read && db->selectAllEpgCacheData()) {
        tEpgData row;
        while (db->getEpgCacheData(row)) {
            const auto service = byKey.find(row.serviceKey);
            // Events of a service that is not in the list have no position to be filed under and
            // are dropped.
            if (row.source == 1 || service == byKey.end()) continue;
            const cEventView event(row.eitData, row.eitLen);
            air.addEvent(service->second, row.startTime, row.stopTime, event.title());
        }
        // The loop ends in the same way after the last row and after a failed read; this call
        // tells them apart, so that a partial cache is not taken for the whole.
        if (!db->epgCacheDataReadToEnd()) {
            error = "cannot read the EPG cache: " + db->getLastErrorMsg();
            read = false;
        }
    }
    // Comes after the last addEvent() and before the callers ask for the span or a verdict. The
    // error texts above are put together before the database closes.
    air.finish();
    db->closeDb();
    return read;
}

// The parser calls the collector, which fills `channels` as the guide is read; on failure the list
// may already hold part of it.
bool readGuideChannels(const std::string& guideFile, const cAirEvidence& air,
                       std::vector<tGuideChannel>& channels, std::string& error) {
    cChannelCollector collector(air, channels);
    cGuideParser parser(collector);
    if (parser.parse(guideFile)) return true;
    error = parser.error();
    return false;
}

bool cMapTool::readExistingMap(std::string& text, std::set<std::string>& mentioned) {
    std::ifstream in(_updateFile);
    if (!in) {
        _err << "quarnel-map: cannot read '" << _updateFile << "'\n";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The newline is put back after each line, the last one included, so suggestions added
        // after the old map start on a line of their own.
        text += line + "\n";
        // A channel counts as mentioned by a line that maps it and by a
        // commented one that names it first, as this program writes them.
        std::string rest = trimBlanks(line);
        if (!rest.empty() && rest[0] == '#') rest = trimBlanks(rest.substr(1));
        // From '# France3.fr  "France 3": no candidate' this takes "France3.fr", so a channel once
        // reported as a miss is not suggested again. Without a blank, the whole line is the word.
        const std::string first = rest.substr(0, rest.find_first_of(" \t\r"));
        if (!first.empty()) mentioned.insert(first);
    }
    return !in.bad();
}

// Gives the name where it points to one service alone, and the key otherwise. A '#' in a name
// would look like the start of the line's comment, and blanks at its ends would be lost among
// those that part the fields. Names are compared exactly: "ITV1" and "ITV1 HD" do not count as
// shared.
std::string cMapTool::serviceText(const std::vector<tBoxService>& services, size_t index) {
    const tBoxService& service = services[index];
    bool shared = false;
    for (size_t i = 0; i < services.size() && !shared; ++i)
        shared = i != index && services[i].name == service.name;
    if (shared || service.name.empty() || service.name.find('#') != std::string::npos ||
        trimBlanks(service.name) != service.name)
        return service.key;
    return service.name;
}

std::string cMapTool::candidateLine(const std::vector<tBoxService>& services,
                                    const std::string& channel, size_t candidate,
                                    const std::vector<size_t>& candidates,
                                    const std::string& takenBy) const {
    const tBoxService& service = services[candidate];
    // Uses the key even where the name would do, since candidates often share one. The '#' stands
    // right before the id, so that deleting it leaves a whole map line.
    std::string line = "#" + channel + "  " + service.key + "   # " + service.name;
    // What tells the candidates apart, where their names do not: the
    // provider, a service of a region's name beside it in its transport
    // stream ("ITV1, with BBC ONE Lon in its stream").
    bool sameName = false, sameProvider = true;
    for (const size_t other : candidates) {
        sameName = sameName || (other != candidate && services[other].name == service.name);
        sameProvider = sameProvider && services[other].provider == service.provider;
    }
    // The provider is shown as soon as one candidate's differs from this one's; if all have the
    // same, it would tell nothing apart.
    if (!sameProvider && !service.provider.empty()) line += " (" + service.provider + ")";
    const std::string stream = transportStreamOf(service.key);
    // Looks for the first service in the candidate's stream whose name says a region; without a
    // namesake among the candidates, no hint is added.
    for (const tBoxService& other : services) {
        if (!sameName || stream.empty() || transportStreamOf(other.key) != stream ||
            readChannelName(other.name).region.empty())
            continue;
        line += ", with " + other.name + " in its stream";
        break;
    }
    // Warns that accepting this line would give the service to a second channel.
    if (!takenBy.empty()) line += "; line '" + takenBy + "' takes it";
    // What it broadcasts now and next, by its own events.
    const std::pair<std::string, std::string> onAir = _air->nowAndNext(candidate, _now);
    if (!onAir.first.empty() || !onAir.second.empty())
        line += "; now: " + (onAir.first.empty() ? "-" : onAir.first) +
                ", next: " + (onAir.second.empty() ? "-" : onAir.second);
    return line + "\n";
}

// Needs m.confident to be 0 or more: a -1 would turn into a huge index in the cast.
std::string cMapTool::confidentLine(const std::vector<tBoxService>& services,
                                    const tGuideChannel& channel, const tChannelMatch& m) {
    const size_t index = static_cast<size_t>(m.confident);
    const tBoxService& service = services[index];
    // The comment names the service by name and key, whichever the line uses.
    std::string line = channel.id + "  " + serviceText(services, index) + "  # " + service.name +
                       " (" + service.key + ")";
    if (m.shownName != service.name) line += ", as " + quoted(m.shownName);
    // Where the box holds no events at all, every line is by name: the
    // first line says so once.
    if (!m.evidence.empty() && _air->from() <= _air->to()) line += "; " + m.evidence;
    return line + "\n";
}

// `channels` and `matches` run in parallel, while `takenBy` is indexed by service. _shifted must
// be filled before the call, as its lines go into both the text and the counts.
void cMapTool::writeSuggestions(const cGuideMatcher& matcher,
                                const std::vector<tGuideChannel>& channels,
                                const std::vector<tChannelMatch>& matches,
                                const std::vector<std::string>& takenBy) {
    const std::vector<tBoxService>& services = matcher.services();
    // The groups are gathered first because the heading with their counts is written above them.
    std::ostringstream confident, uncertain, none;
    int confidentCount = 0, uncertainCount = 0, noneCount = 0;
    for (size_t c = 0; c < channels.size(); ++c) {
        const tGuideChannel& channel = channels[c];
        const tChannelMatch& m = matches[c];
        if (m.confident >= 0) {
            confident << confidentLine(services, channel, m);
            ++confidentCount;
        } else if (!m.candidates.empty()) {
            uncertain << "# " << channel.id << "  " << quoted(m.shownName) << ": uncertain"
                      << m.doubt << "\n";
            // Each candidate as a whole line: accepting one is deleting its '#'.
            for (const size_t candidate : m.candidates)
                uncertain << candidateLine(services, channel.id, candidate, m.candidates,
                                           takenBy[candidate]);
            ++uncertainCount;
        } else {
            none << "# " << channel.id << "  " << quoted(m.shownName) << ": no candidate" << m.doubt
                 << "\n";
            ++noneCount;
        }
    }
    // A shifted line comes before its channel's own: a tool that takes one
    // line per channel keeps the channel's own service.
    std::ostringstream shifted;
    // Shifted lines count with their group: 10 confident channels and 2 confirmed shifted lines
    // are reported as 12 confident. Unconfirmed ones follow the uncertain channels.
    for (const tShiftedLine& line : _shifted) {
        (line.confident ? shifted : uncertain) << line.text;
        ++(line.confident ? confidentCount : uncertainCount);
    }
    _out << "# quarnel-map" << (_updateFile.empty() ? "" : ", channels added") << ": "
         << confidentCount << " confident, " << uncertainCount << " uncertain, " << noneCount
         << " without a candidate"
         << (_air->from() > _air->to() ? "; by names: the box holds no events of its own" : "")
         << "\n";
    if (matcher.guideOffset() != 0)
        _out << "# the guide's times look " << offsetText(matcher.guideOffset())
             << " against the box's own events: is its time zone right? Imported as they are, "
                "its programmes would be stored "
             << offsetText(matcher.guideOffset()) << "\n";
    _out << shifted.str() << confident.str() << uncertain.str() << none.str();
}

namespace {

// "an hour later", "2 hours later", "a day later".
std::string laterText(int hours) {
    if (hours == 24) return "a day later";
    return (hours == 1 ? std::string("an hour") : std::to_string(hours) + " hours") + " later";
}

// Whether `base` is `shifted`'s service without the timeshift: the same
// words, region, quality and kind.
bool isBaseOf(const tChannelName& base, const tChannelName& shifted) {
    // For "ITV2 +1", "ITV2" is a base, with the words "itv" and "2" and no timeshift; "ITV2 HD" is
    // not, as its quality differs.
    return base.timeshift.empty() && base.words == shifted.words && base.region == shifted.region &&
           base.quality == shifted.quality && base.radio == shifted.radio;
}

}  // namespace

// Finds timeshifted services that no channel of the guide claims and gives each the channel of its
// base service, with the shift in minutes. Just a base that a confident line takes will do, as an
// uncertain one would pass its doubt on.
std::vector<cMapTool::tShiftedLine> cMapTool::shiftedLines(
    const cGuideMatcher& matcher, const std::vector<tGuideChannel>& channels,
    const std::vector<tChannelMatch>& matches, const std::vector<std::string>& takenBy,
    const std::string& existing) const {
    const std::vector<tBoxService>& services = matcher.services();
    // The services some channel is, or may be.
    std::vector<bool> claimed(services.size(), false);
    for (const tChannelMatch& m : matches) {
        if (m.confident >= 0) claimed[static_cast<size_t>(m.confident)] = true;
        // A service that is merely a candidate is left out too, since its own channel may yet be
        // accepted for it.
        for (const size_t candidate : m.candidates) claimed[candidate] = true;
    }
    std::map<std::string, size_t> channelIndex;
    for (size_t c = 0; c < channels.size(); ++c) channelIndex.emplace(channels[c].id, c);
    std::vector<tShiftedLine> lines;
    for (size_t s = 0; s < services.size(); ++s) {
        const tChannelName name = readChannelName(services[s].name);
        if (claimed[s] || name.timeshift.size() < 2) continue;
        // atoi() reads past the '+', so "+1" gives 1. The range check drops numbers that belong to
        // the name: "Canal+ 360" is read as the timeshift "+360".
        const int hours = atoi(name.timeshift.c_str() + 1);
        if (hours < 1 || hours > 24) continue;
        // The base service a confident line takes: one in the same stream first.
        size_t base = services.size();
        // services.size() stands for "none yet". The first base found is held until one in the
        // shifted service's own stream replaces it; of several in that stream, the last one stays.
        for (size_t b = 0; b < services.size(); ++b) {
            if (takenBy[b].empty() || !isBaseOf(readChannelName(services[b].name), name)) continue;
            if (base == services.size() ||
                transportStreamOf(services[b].key) == transportStreamOf(services[s].key))
                base = b;
        }
        if (base == services.size()) continue;
        const auto found = channelIndex.find(takenBy[base]);
        if (found == channelIndex.end()) continue;
        const tGuideChannel& channel = channels[found->second];
        const std::string shown = matches[found->second].shownName;
        // The shift is written in minutes: "+1" becomes "+60" and "+24" becomes "+1440".
        const std::string line =
            channel.id + "  " + serviceText(services, s) + "  +" + std::to_string(hours * 60);
        // The search covers commented lines as well, so a suggestion still standing behind its '#'
        // is not made twice. It depends on the line being built just as in earlier runs.
        if (existing.find(line) != std::string::npos) continue;
        // Compares the base channel's programmes, moved later by the shift in seconds (3600 for
        // "+1"), with the events of the shifted service itself.
        const tAirVerdict verdict =
            _air->verdict(channel.programmes, s, static_cast<time_t>(hours) * 3600);
        if (verdict.agrees()) {
            lines.push_back({line + "  # " + services[s].name + " (" + services[s].key +
                                 "): no channel of its own, " + shown + "'s " + laterText(hours) +
                                 "; " + std::to_string(verdict.agree) + " of " +
                                 std::to_string(verdict.compared) +
                                 " programmes agree with the box's own events then\n",
                             true});
        } else {
            // Without that agreement the line rests on the names alone, so it is written behind a
            // '#' and counted as uncertain.
            lines.push_back({"#" + line + "  # no channel of its own: " + shown + "'s " +
                                 laterText(hours) + "\n",
                             false});
        }
    }
    return lines;
}

// Drops the sign before dividing and puts it into the word: 7200 gives "2 hours early", -3600 "an
// hour late". Parts of an hour are cut off, and the caller leaves out an offset of 0.
std::string cMapTool::offsetText(time_t offset) {
    const time_t hours = (offset < 0 ? -offset : offset) / 3600;
    return (hours == 1 ? std::string("an hour") : std::to_string(hours) + " hours") +
           (offset > 0 ? " early" : " late");
}
