/*
 * Reads the services from a receiver's database and the channels from an XMLTV guide, then prints
 * a channel map in which doubtful matches are commented out. Control runs straight through run():
 * options, services, channels and, with -u, the old map are read before any map text is written,
 * so a failed read leaves no partial map. writeSuggestions() gets a suggestion for one channel at
 * a time, then lets the settle passes compare the channels with each other. Those passes share one
 * vector of suggestions and demote a channel by setting its `confident` to -1, which later passes
 * skip, so their order matters.
 */
#include "cmaptool.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "asciitext.h"
#include "cdbiface.h"
#include "cguideparser.h"
#include "toolcmdline.h"

namespace {

const char kVersion[] = "quarnel-map 0.1";

// Collects a guide's channels and stops at its first programme: the guide's
// order puts every channel first.
class cChannelCollector : public iGuideHandler {
  public:
    // Keeps a reference, so the vector must outlive the collector.
    explicit cChannelCollector(std::vector<cMapTool::tChannel>& channels) : _channels(channels) {}
    bool wantsChannels() const override { return true; }
    void onChannel(const std::string& id, const std::vector<std::string>& names) override {
        _channels.push_back({id, names});
    }
    bool onProgramme(cGuideParser&, const tProgrammeHead&) override { return false; }

  private:
    std::vector<cMapTool::tChannel>& _channels;
};

// Quote marks inside the text are not escaped; the result is used only in lines that begin with
// '#'.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Takes the stream because help that was asked for is output, while the same text after a wrong
// call belongs with the errors.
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

// Fills the file names and returns kContinue when the program should go on; another value is the
// exit status. An option given twice keeps its last value, and an empty file name counts as not
// given.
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
    // getopt keeps its position in a global, so it is set back in case the process has parsed
    // options before.
    optind = 1;
    // With opterr at 0 and the leading ':' in the option string, getopt prints nothing itself and
    // returns ':' for a missing argument and '?' for an unknown option, which leaves the message
    // to reportUsageError().
    opterr = 0;
    int opt;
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
    // Words left after the options are refused, so a file name without its -d or -f is not
    // silently dropped.
    if (optind < argc) {
        reportUsageError(_err, "quarnel-map", 0, argv);
        return kExitError;
    }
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
    std::vector<tChannel> channels;
    std::string existing;
    std::set<std::string> mentioned;
    if (!readServices(services) || !readChannels(channels)) return kExitError;
    if (!_updateFile.empty() && !readExistingMap(existing, mentioned)) return kExitError;
    // Without -u `mentioned` is empty and all channels are fresh. With it, a channel is fresh only
    // if the old map names it neither in a line nor in a comment.
    std::vector<tChannel> fresh;
    for (const tChannel& channel : channels) {
        if (mentioned.count(channel.id) == 0) fresh.push_back(channel);
    }
    _out << existing;
    // With -u and nothing new, the output is the old map alone, without a counting comment.
    if (_updateFile.empty() || !fresh.empty()) {
        // The vector is given up here; the indexes in a suggestion refer to matcher.services().
        cChannelMatcher matcher(std::move(services));
        // The matcher is told the names of the whole guide, channels already in the map included,
        // before the first suggestion is asked for.
        for (const tChannel& channel : channels) matcher.noteGuideNames(channel.names);
        writeSuggestions(matcher, fresh);
    }
    return kExitOk;
}

bool cMapTool::readServices(std::vector<tBoxService>& services) {
    cDbIface* db = cDbIface::getInstance();
    if (!db->openDb(_dbFile, true)) {
        _err << "quarnel-map: cannot open database '" << _dbFile << "': " << db->getLastErrorMsg()
             << "\n";
        return false;
    }
    std::vector<std::pair<std::string, std::string>> named;
    // The database is closed whether or not this succeeds, and the error text is fetched before
    // closing.
    const bool read = db->getServices(named);
    if (!read) _err << "quarnel-map: cannot read the services: " << db->getLastErrorMsg() << "\n";
    db->closeDb();
    for (const auto& service : named) services.push_back({service.first, service.second});
    return read;
}

bool cMapTool::readChannels(std::vector<tChannel>& channels) {
    cChannelCollector collector(channels);
    cGuideParser parser(collector);
    if (parser.parse(_guideFile)) return true;
    _err << "quarnel-map: " << parser.error() << "\n";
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
        // getline drops the line end and it is put back, also after a last line that had none, so
        // the suggestions written next start on a line of their own.
        text += line + "\n";
        // A channel counts as mentioned by a line that maps it and by a
        // commented one that names it first, as this program writes them.
        std::string rest = trimBlanks(line);
        // One leading '#' is dropped, so '# bbc1.uk  "BBC One": uncertain' and '#bbc1.uk  key'
        // both give bbc1.uk. An ordinary comment adds its first word too, which matters only if a
        // channel has that word as its id.
        if (!rest.empty() && rest[0] == '#') rest = trimBlanks(rest.substr(1));
        const std::string first = rest.substr(0, rest.find_first_of(" \t\r"));
        if (!first.empty()) mentioned.insert(first);
    }
    // Running into the end of the file sets eofbit and failbit, which is normal here; badbit
    // stands for a read error.
    return !in.bad();
}

// Compares the name with those of the other services until an equal one turns up: two services
// both named 'BBC ONE' are each written by key. An empty name falls back to the key too, as it
// would leave the map line without a service.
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

void cMapTool::writeSuggestions(const cChannelMatcher& matcher,
                                const std::vector<tChannel>& channels) {
    const std::vector<tBoxService>& services = matcher.services();
    std::vector<tSuggestion> suggestions;
    // suggestions[c] belongs to channels[c], and the vectors returned by the settle passes are
    // indexed the same way.
    for (const tChannel& channel : channels) suggestions.push_back(suggestionFor(matcher, channel));
    // A channel whose id contradicts its quality is demoted first, so it makes no claim in
    // settleClaims() and cannot take a service from a channel without that doubt. The two feed
    // passes come after the claims and demote only channels still confident then.
    const std::vector<bool> otherQuality = settleIdsQuality(channels, suggestions);
    const std::vector<int> claimedBy = settleClaims(suggestions);
    const std::vector<int> ukFeed = settleForeignFeeds(channels, suggestions);
    const std::vector<bool> irish = settleIrishFeeds(channels, suggestions, services);
    // Buffers, because the counting comment is printed first but its numbers are known only after
    // the loop. Within each group the channels keep the guide's order.
    std::ostringstream confident, uncertain, none;
    int confidentCount = 0, uncertainCount = 0, noneCount = 0;
    for (size_t c = 0; c < channels.size(); ++c) {
        const tChannel& channel = channels[c];
        const tSuggestion& s = suggestions[c];
        // `confident` is an index into the services, so 0 is a match and a negative value is none.
        if (s.confident >= 0) {
            const size_t index = static_cast<size_t>(s.confident);
            confident << channel.id << "  " << serviceText(services, index);
            // The display name is noted only where it differs from the service's name; a service
            // written by key under an equal name gets no note.
            if (s.shownName != services[index].name) confident << "  # " << s.shownName;
            confident << "\n";
            ++confidentCount;
        } else if (!s.candidates.empty()) {
            // A demoted channel comes here through the candidates its suggestion lists; without
            // any it would be counted as having none. One reason at most is printed, the first
            // that applies in the order of the tests.
            uncertain << "# " << channel.id << "  " << quoted(s.shownName) << ": uncertain";
            if (s.sharedName > 0) {
                uncertain << ", " << s.sharedName << " services named "
                          << quoted(services[s.candidates.front()].name);
            } else if (ukFeed[c] >= 0) {
                uncertain << ", the guide also has the UK feed '"
                          << channels[static_cast<size_t>(ukFeed[c])].id << "'";
            } else if (irish[c]) {
                uncertain << ", the channel has an Irish feed of its own";
            } else if (otherQuality[c]) {
                uncertain << ", its id says another picture quality";
            } else if (s.radioStation) {
                uncertain << ", the service is a radio station of that name";
            } else if (s.onlySd) {
                uncertain << ", the box has it in SD only";
            } else if (claimedBy[c] >= 0) {
                uncertain << ", its service goes to channel '"
                          << channels[static_cast<size_t>(claimedBy[c])].id << "'";
            }
            uncertain << "\n";
            // Each candidate as a whole line: accepting one is deleting its '#'.
            for (const size_t candidate : s.candidates) {
                const tBoxService& service = services[candidate];
                uncertain << "#" << channel.id << "  " << service.key << "   # " << service.name
                          << "\n";
            }
            ++uncertainCount;
        } else {
            none << "# " << channel.id << "  " << quoted(s.shownName) << ": no candidate\n";
            ++noneCount;
        }
    }
    _out << "# quarnel-map" << (_updateFile.empty() ? "" : ", channels added") << ": "
         << confidentCount << " confident, " << uncertainCount << " uncertain, " << noneCount
         << " without a candidate\n"
         << confident.str() << uncertain.str() << none.str();
}

namespace {

// The region an id's feed names ("BBCOne.uk@London"), as a word to add to a
// display name; "" when the id names none.
std::string regionOfFeed(const std::string& id) {
    const size_t at = id.rfind('@');
    if (at == std::string::npos || at + 1 == id.size()) return "";
    const std::string feed = id.substr(at + 1);
    // The feed is read as part of a made-up name, 'Channel London' for '@London', so the rules for
    // display names decide what is a region. The feed is returned as the id spells it, not as the
    // region that was read.
    return readChannelName("Channel " + feed).region.empty() ? "" : feed;
}

// The channel's name in an id of the form "<Name>.uk[@<feed>]"
// ("GREATromance.uk@UK"), with what the feed says of quality, timeshift or
// region; "" for other ids and for feeds of another kind ("@Europe"). Guides give such ids the
// channel's lasting name while a display name may be a season's ("GREAT! Christmas").
std::string nameOfId(const std::string& id) {
    const size_t dot = id.find('.');
    if (dot == 0 || dot == std::string::npos) return "";
    const size_t at = id.find('@', dot);
    const std::string name = id.substr(0, dot);
    // In 'GREATromance.uk@UK' the dot is at 12 and the '@' at 15, so the country is the 15 - 12 -
    // 1 = 2 characters after the dot. Without an '@' the count is npos and the country runs to the
    // end, which turns down an id such as 'x.co.uk'.
    const std::string country = id.substr(dot + 1, at == std::string::npos ? at : at - dot - 1);
    const auto alnum = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; });
    };
    // A UK channel's main feed, or one whose feed the names can say.
    if (!alnum(name) || country != "uk") return "";
    // A missing feed counts as the main one: 'BBCOne.uk' and 'BBCOne.uk@UK' both give 'BBCOne'.
    const std::string feed = at == std::string::npos ? "UK" : id.substr(at + 1);
    if (feed == "UK" || feed == "SD") return name;
    if (feed == "HD") return name + " HD";
    // 'ITV1.uk@Plus1' becomes 'ITV1 +1'; 'Plus' without digits falls through to the region test.
    if (feed.compare(0, 4, "Plus") == 0 && feed.size() > 4 &&
        std::all_of(feed.begin() + 4, feed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return name + " +" + feed.substr(4);
    const std::string region = regionOfFeed(id);
    return region.empty() ? "" : name + " " + region;
}

// The name a site's id spells after its last ':' in words joined by '-'
// ("tv24.co.uk:bbc-one-south-east"), with blanks for the dashes; "" for ids
// of other forms.
std::string nameOfSlug(const std::string& id) {
    const size_t colon = id.rfind(':');
    if (colon == std::string::npos) return "";
    std::string slug = id.substr(colon + 1);
    const bool lowerWords = std::all_of(slug.begin(), slug.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    // A single word is turned down, and so is an empty slug, which passes all_of but has no dash.
    if (!lowerWords || slug.find('-') == std::string::npos) return "";
    std::replace(slug.begin(), slug.end(), '-', ' ');
    return slug;
}

// The country a channel id names by its domain: "uk", "ie", or "".
std::string countryOfId(const std::string& id) {
    const std::string lower = asciiLowerText(id);
    // 'uk' is tried first, so an id that holds both domains counts as British.
    for (const char* country : {"uk", "ie"}) {
        const std::string domain = std::string(".") + country;
        for (size_t at = lower.find(domain); at != std::string::npos;
             at = lower.find(domain, at + 1)) {
            // The domain has to end here: '.uk' counts in 'tv24.co.uk:bbc-one', but not in
            // 'x.ukraine', where the search goes on behind it.
            const size_t end = at + domain.size();
            if (end == lower.size() || !isalnum(static_cast<unsigned char>(lower[end])))
                return country;
        }
    }
    return "";
}

}  // namespace

tSuggestion cMapTool::suggestionFor(const cChannelMatcher& matcher, const tChannel& channel) {
    const tSuggestion byNames = matcher.suggest(namesWithFeed(channel));
    if (byNames.confident >= 0) return byNames;
    const std::string byId = nameOfId(channel.id);
    if (byId.empty()) return byNames;
    const tSuggestion byIdName = matcher.suggest({byId});
    // An uncertain match by id does not replace the one by names, so the reader of the map sees
    // candidates found for the display names.
    return byIdName.confident >= 0 ? byIdName : byNames;
}

std::vector<std::string> cMapTool::namesWithFeed(const tChannel& channel) {
    const std::string region = regionOfFeed(channel.id);
    if (region.empty()) return channel.names;
    // A display name without a region takes the one the id's feed names.
    std::vector<std::string> names;
    // With the id 'BBCOne.uk@London', a display name 'BBC One' is matched as 'BBC One London'.
    for (const std::string& name : channel.names)
        names.push_back(readChannelName(name).region.empty() ? name + " " + region : name);
    return names;
}

std::vector<int> cMapTool::settleForeignFeeds(const std::vector<tChannel>& channels,
                                              std::vector<tSuggestion>& suggestions) {
    std::vector<int> ukFeed(channels.size(), -1);
    // The UK feeds by the words of their names, markers set apart.
    std::map<std::string, size_t> ukChannels;
    for (size_t c = 0; c < channels.size(); ++c) {
        if (countryOfId(channels[c].id) != "uk") continue;
        // emplace keeps the first channel entered under a name, so where several UK feeds share
        // one, the earliest in the list is reported.
        for (const std::string& name : channels[c].names)
            ukChannels.emplace(readChannelName(name).base, c);
    }
    for (size_t c = 0; c < channels.size(); ++c) {
        const std::string country = countryOfId(channels[c].id);
        // countryOfId() knows only 'uk' and 'ie', so the channels demoted here are Irish ones; an
        // id that names no country is left alone.
        if (country.empty() || country == "uk" || suggestions[c].confident < 0) continue;
        const auto uk = ukChannels.find(readChannelName(suggestions[c].shownName).base);
        if (uk == ukChannels.end()) continue;
        suggestions[c].confident = -1;
        ukFeed[c] = static_cast<int>(uk->second);
    }
    return ukFeed;
}

std::vector<bool> cMapTool::settleIdsQuality(const std::vector<tChannel>& channels,
                                             std::vector<tSuggestion>& suggestions) {
    std::vector<bool> otherQuality(channels.size(), false);
    for (size_t c = 0; c < channels.size(); ++c) {
        const std::string slug = nameOfSlug(channels[c].id);
        if (suggestions[c].confident < 0 || slug.empty()) continue;
        const tChannelName byId = readChannelName(slug);
        const tChannelName shown = readChannelName(suggestions[c].shownName);
        // The id casts doubt on the quality only if it otherwise means the same channel, with
        // equal base and region. One that differs in more says nothing about the quality.
        if (byId.base != shown.base || byId.region != shown.region || byId.quality == shown.quality)
            continue;
        suggestions[c].confident = -1;
        otherQuality[c] = true;
    }
    return otherQuality;
}

std::vector<bool> cMapTool::settleIrishFeeds(const std::vector<tChannel>& channels,
                                             std::vector<tSuggestion>& suggestions,
                                             const std::vector<tBoxService>& services) {
    std::vector<bool> irish(channels.size(), false);
    for (size_t c = 0; c < channels.size(); ++c) {
        // The Irish feed is looked up by the name of the matched service, not by the name the
        // guide shows.
        const int service = suggestions[c].confident;
        if (service < 0 || countryOfId(channels[c].id) != "ie" ||
            !hasIrishFeed(services[static_cast<size_t>(service)].name))
            continue;
        suggestions[c].confident = -1;
        irish[c] = true;
    }
    return irish;
}

bool cMapTool::samePlatformless(const std::vector<tSuggestion>& suggestions,
                                const std::vector<size_t>& rivals) {
    // Joins the parts of a name other than its platform, with '|' between them so that the end of
    // one part cannot pass for the start of the next.
    const auto form = [&](size_t c) {
        const tChannelName name = readChannelName(suggestions[c].shownName);
        return name.base + "|" + name.quality + "|" + name.timeshift + "|" + name.region;
    };
    for (const size_t c : rivals) {
        if (form(c) != form(rivals[0])) return false;
    }
    return true;
}

std::vector<int> cMapTool::settleClaims(std::vector<tSuggestion>& suggestions) {
    std::vector<int> claimedBy(suggestions.size(), -1);
    // Confident channels grouped by service index; a channel demoted earlier makes no claim.
    std::map<int, std::vector<size_t>> claims;
    for (size_t c = 0; c < suggestions.size(); ++c) {
        if (suggestions[c].confident >= 0) claims[suggestions[c].confident].push_back(c);
    }
    for (const auto& claim : claims) {
        const std::vector<size_t>& rivals = claim.second;
        // Channels of one name are copies of one channel: the importer merges
        // them in the map's order, so they keep the service together.
        bool copies = true;
        for (const size_t c : rivals) {
            copies = copies &&
                     namesOneChannel(suggestions[c].shownName, suggestions[rivals[0]].shownName);
        }
        if (rivals.size() < 2 || copies) continue;
        // The highest score wins, then a channel the guide lists for
        // Freeview, the platform of the box; a tie leaves none confident.
        const auto rank = [&](size_t c) {
            // Doubling the score makes Freeview a mere tie-breaker: a score of 50 with Freeview
            // ranks 101, and 51 without it ranks 102 and still wins.
            return suggestions[c].score * 2 + (suggestions[c].platform == "freeview" ? 1 : 0);
        };
        int winner = -1;
        // `second` can equal `best`: ranks of 102, 101 and 102 end with both at 102, which is the
        // tie tested below.
        int best = -1, second = -1;
        for (const size_t c : rivals) {
            const int r = rank(c);
            if (r > best) {
                second = best;
                best = r;
                winner = static_cast<int>(c);
            } else if (r > second) {
                second = r;
            }
        }
        if (best == second) {
            // The same channel for other platforms ("GB News", "GB News VM"):
            // copies again; else nothing tells which is the box's.
            if (samePlatformless(suggestions, rivals)) continue;
            // With no winner, the loop below demotes all the rivals and leaves their claimedBy at
            // -1, so no channel is named as having got the service.
            winner = -1;
        }
        for (const size_t c : rivals) {
            if (static_cast<int>(c) == winner) continue;
            suggestions[c].confident = -1;
            claimedBy[c] = winner;
        }
    }
    return claimedBy;
}
