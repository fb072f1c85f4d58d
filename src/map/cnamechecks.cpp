#include "map/cnamechecks.h"

#include <map>

#include "map/channelid.h"

namespace {

// Whether the match rests on names alone (the box's own events did not
// decide it), so that the checks of names apply.
bool byNamesAlone(const tChannelMatch& match) {
    return match.evidence.compare(0, 8, "by name;") == 0;
}

}  // namespace

void cNameChecks::settle(const std::vector<tGuideChannel>& channels,
                         std::vector<tChannelMatch>& matches) const {
    settleIdsQuality(channels, matches);
    settleClaims(channels, matches);
    settleForeignFeeds(channels, matches);
    settleIrishFeeds(channels, matches);
}

void cNameChecks::settleForeignFeeds(const std::vector<tGuideChannel>& channels,
                                     std::vector<tChannelMatch>& matches) const {
    // The UK feeds by the words of their names, markers set apart.
    std::map<std::string, size_t> ukChannels;
    for (size_t c = 0; c < channels.size(); ++c) {
        if (countryOfChannel(channels[c].id) != "uk") continue;
        for (const std::string& name : channels[c].names)
            ukChannels.emplace(readChannelName(name).base, c);
    }
    // Ireland's feed (an Irish site's "Channel 4 HD") is not the UK service
    // when the guide also lists the channel's UK feed.
    for (size_t c = 0; c < channels.size(); ++c) {
        tChannelMatch& match = matches[c];
        if (countryOfChannel(channels[c].id) != "ie" || match.confident < 0 || !byNamesAlone(match))
            continue;
        const auto uk = ukChannels.find(readChannelName(match.shownName).base);
        if (uk == ukChannels.end()) continue;
        match.confident = -1;
        match.doubt = ", the guide also has the UK feed '" + channels[uk->second].id + "'";
    }
}

void cNameChecks::settleIdsQuality(const std::vector<tGuideChannel>& channels,
                                   std::vector<tChannelMatch>& matches) const {
    // A site's id that spells the channel's name with another picture
    // quality than the display name ("tv24.co.uk:bbc-one-south-east" shown
    // as "BBC One S East HD") leaves its quality in doubt.
    for (size_t c = 0; c < channels.size(); ++c) {
        tChannelMatch& match = matches[c];
        const std::string slug = nameOfSlug(channels[c].id);
        if (match.confident < 0 || !byNamesAlone(match) || slug.empty()) continue;
        const tChannelName byId = readChannelName(slug);
        const tChannelName shown = readChannelName(match.shownName);
        if (byId.base != shown.base || byId.region != shown.region || byId.quality == shown.quality)
            continue;
        match.confident = -1;
        match.doubt = ", its id says another picture quality";
    }
}

void cNameChecks::settleIrishFeeds(const std::vector<tGuideChannel>& channels,
                                   std::vector<tChannelMatch>& matches) const {
    // An Irish guide's channel is not the UK service when the channel has an
    // Irish feed of its own ("Dave" on an Irish site is UKTV's Irish Dave,
    // not the UK's "U&Dave").
    const std::vector<tBoxService>& services = _names.services();
    for (size_t c = 0; c < channels.size(); ++c) {
        tChannelMatch& match = matches[c];
        if (match.confident < 0 || !byNamesAlone(match) ||
            countryOfChannel(channels[c].id) != "ie" ||
            !hasIrishFeed(services[static_cast<size_t>(match.confident)].name))
            continue;
        match.confident = -1;
        match.doubt = ", the channel has an Irish feed of its own";
    }
}

void cNameChecks::settleClaims(const std::vector<tGuideChannel>& channels,
                               std::vector<tChannelMatch>& matches) const {
    std::map<int, std::vector<size_t>> claims;
    for (size_t c = 0; c < matches.size(); ++c) {
        // Channels the box's own events name carry one service's programmes:
        // copies, which the importer merges.
        if (matches[c].confident >= 0 && byNamesAlone(matches[c]))
            claims[matches[c].confident].push_back(c);
    }
    const auto shown = [&](size_t c) { return _suggestions[c].shownName; };
    for (const auto& claim : claims) {
        const std::vector<size_t>& rivals = claim.second;
        // Channels of one name are copies of one channel: the importer merges
        // them in the map's order, so they keep the service together.
        bool copies = true;
        for (const size_t c : rivals)
            copies = copies && namesOneChannel(shown(c), shown(rivals[0]));
        if (rivals.size() < 2 || copies) continue;
        // The highest score wins, then a channel the guide lists for
        // Freeview, the platform of the box; a tie leaves none confident.
        const auto rank = [&](size_t c) {
            return _suggestions[c].score * 2 + (_suggestions[c].platform == "freeview" ? 1 : 0);
        };
        int winner = -1;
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
            const auto form = [&](size_t c) {
                const tChannelName name = readChannelName(shown(c));
                return name.base + "|" + name.quality + "|" + name.timeshift + "|" + name.region;
            };
            bool samePlatformless = true;
            for (const size_t c : rivals)
                samePlatformless = samePlatformless && form(c) == form(rivals[0]);
            if (samePlatformless) continue;
            winner = -1;
        }
        for (const size_t c : rivals) {
            if (static_cast<int>(c) == winner) continue;
            matches[c].confident = -1;
            if (winner >= 0)
                matches[c].doubt = ", its service goes to channel '" +
                                   channels[static_cast<size_t>(winner)].id + "'";
        }
    }
}
