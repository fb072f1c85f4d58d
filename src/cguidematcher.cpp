#include "cguidematcher.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "asciitext.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The region an id's feed names ("BBCOne.uk@London"), as a word to add to a
// display name; "" when the id names none.
std::string regionOfFeed(const std::string& id) {
    const size_t at = id.rfind('@');
    if (at == std::string::npos || at + 1 == id.size()) return "";
    const std::string feed = id.substr(at + 1);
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
    const std::string country = id.substr(dot + 1, at == std::string::npos ? at : at - dot - 1);
    const auto alnum = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; });
    };
    // A UK channel's main feed, or one whose feed the names can say.
    if (!alnum(name) || country != "uk") return "";
    const std::string feed = at == std::string::npos ? "UK" : id.substr(at + 1);
    if (feed == "UK" || feed == "SD") return name;
    if (feed == "HD") return name + " HD";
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
    if (!lowerWords || slug.find('-') == std::string::npos) return "";
    std::replace(slug.begin(), slug.end(), '-', ' ');
    return slug;
}

// The country a channel id names by its domain: "uk", "ie", or "".
std::string countryOfId(const std::string& id) {
    const std::string lower = asciiLowerText(id);
    for (const char* country : {"uk", "ie"}) {
        const std::string domain = std::string(".") + country;
        for (size_t at = lower.find(domain); at != std::string::npos;
             at = lower.find(domain, at + 1)) {
            const size_t end = at + domain.size();
            if (end == lower.size() || !isalnum(static_cast<unsigned char>(lower[end])))
                return country;
        }
    }
    return "";
}

// The channel's display names, told the region its id's feed names where
// they name none (guides whose ids read "BBCOne.uk@London").
std::vector<std::string> namesWithFeed(const tGuideChannel& channel) {
    const std::string region = regionOfFeed(channel.id);
    if (region.empty()) return channel.names;
    std::vector<std::string> names;
    for (const std::string& name : channel.names)
        names.push_back(readChannelName(name).region.empty() ? name + " " + region : name);
    return names;
}

std::string agreementText(const tAirVerdict& verdict) {
    return std::to_string(verdict.agree) + " of " + std::to_string(verdict.compared) +
           (verdict.compared == 1 ? " programme" : " programmes") +
           (verdict.agree == 1 && verdict.compared == 1 ? " agrees" : " agree") +
           " with the box's own events";
}

}  // namespace

cGuideMatcher::cGuideMatcher(std::vector<tBoxService> services, const cAirEvidence& air)
    : _names(std::move(services)), _air(air) {}

tSuggestion cGuideMatcher::byNames(const tGuideChannel& channel) const {
    const tSuggestion names = _names.suggest(namesWithFeed(channel));
    if (names.confident >= 0) return names;
    const std::string byId = nameOfId(channel.id);
    if (byId.empty()) return names;
    const tSuggestion byIdName = _names.suggest({byId});
    return byIdName.confident >= 0 ? byIdName : names;
}

bool cGuideMatcher::byNamesAlone(const tChannelMatch& match) {
    return match.evidence.compare(0, 8, "by name;") == 0;
}

int cGuideMatcher::tellApart(const tGuideChannel& channel, const std::vector<size_t>& alike) const {
    const std::vector<tBoxService>& services = _names.services();
    // Copies of one channel under one name: one is as good as another.
    bool oneName = true;
    for (const size_t s : alike)
        oneName = oneName && strictNameKey(services[s].name) == strictNameKey(services[alike[0]].name);
    if (oneName) return static_cast<int>(alike[0]);
    // The names' best of them, clearly.
    int best = -1, bestScore = -1, secondScore = -1;
    for (const size_t s : alike) {
        int score = 0;
        for (const std::string& shown : namesWithFeed(channel)) {
            const tChannelName name = readChannelName(shown);
            const tChannelName service = readChannelName(services[s].name, SERVICE_NAME);
            score = std::max(score, nameScore(name, service) + (markersAgree(name, service) ? 1 : 0));
        }
        if (score > bestScore) {
            secondScore = bestScore;
            bestScore = score;
            best = static_cast<int>(s);
        } else if (score > secondScore) {
            secondScore = score;
        }
    }
    return bestScore > secondScore && bestScore >= cChannelMatcher::kCandidateScore ? best : -1;
}

tChannelMatch cGuideMatcher::weigh(const tGuideChannel& channel, const tSuggestion& names) const {
    const std::vector<tBoxService>& services = _names.services();
    tChannelMatch match;
    match.shownName = names.shownName;
    // The services whose events the channel's programmes are, best first.
    std::vector<std::pair<tAirVerdict, size_t>> agreeing;
    for (const size_t s : _air.agreeingServices(channel.programmes)) {
        const tAirVerdict verdict = _air.verdict(channel.programmes, s);
        if (verdict.consistent()) agreeing.emplace_back(verdict, s);
    }
    std::stable_sort(agreeing.begin(), agreeing.end(), [](const auto& a, const auto& b) {
        return a.first.agree > b.first.agree;
    });
    if (!agreeing.empty() && agreeing[0].first.agrees()) {
        // Every service the programmes are consistent with carries them:
        // the copies of one channel, its SD and HD services (which may hold
        // fewer events of their own, now and next only).
        std::vector<size_t> alike;
        for (const auto& a : agreeing) alike.push_back(a.second);
        const int chosen = tellApart(channel, alike);
        const tAirVerdict& verdict = agreeing[0].first;
        if (chosen < 0) {
            match.candidates = alike;
            match.doubt = ", its programmes agree with the box's own events of " +
                          std::to_string(alike.size()) + " services";
            return match;
        }
        const tChannelName shown = readChannelName(names.shownName);
        const tChannelName service = readChannelName(services[chosen].name, SERVICE_NAME);
        if (alike.size() == 1 && shown.quality == "hd" && service.quality.empty() &&
            shown.base == service.base) {
            // A platform's HD feed is often a channel of its own.
            match.candidates = {static_cast<size_t>(chosen)};
            match.doubt = ", its programmes agree with the box's own events of " +
                          quoted(services[chosen].name) + ", which the box has in SD only";
            return match;
        }
        match.confident = chosen;
        match.candidates = {static_cast<size_t>(chosen)};
        match.evidence = agreementText(verdict);
        return match;
    }
    match.candidates = names.candidates;
    if (names.confident < 0) return match;
    const size_t service = static_cast<size_t>(names.confident);
    const tAirVerdict verdict = _air.verdict(channel.programmes, service);
    if (verdict.disagrees()) {
        match.doubt = ", its programmes disagree with the box's own events of " +
                      quoted(services[service].name) + " (" + agreementText(verdict) + ")";
        return match;
    }
    match.confident = names.confident;
    if (!_air.hasEvents(service)) {
        match.evidence = "by name; the box holds no events of its own for this service";
    } else if (verdict.compared == 0) {
        match.evidence = "by name; no programme of the channel's is in the time of the box's "
                         "own events of this service";
    } else {
        match.evidence = "by name; " + agreementText(verdict);
    }
    return match;
}

std::vector<tChannelMatch> cGuideMatcher::match(const std::vector<tGuideChannel>& channels) {
    for (const tGuideChannel& channel : channels) _names.noteGuideNames(channel.names);
    std::vector<tChannelMatch> matches;
    _suggestions.clear();
    for (const tGuideChannel& channel : channels) {
        const tSuggestion names = byNames(channel);
        _suggestions.push_back(names);
        tChannelMatch match = weigh(channel, names);
        if (match.confident < 0 && match.doubt.empty() && names.confident < 0) {
            const std::vector<tBoxService>& services = _names.services();
            if (names.sharedName > 0) {
                match.doubt = ", " + std::to_string(names.sharedName) + " services named " +
                              quoted(services[names.candidates.front()].name);
            } else if (names.radioStation) {
                match.doubt = ", the service is a radio station of that name";
            } else if (names.onlySd) {
                match.doubt = ", the box has it in SD only";
            }
        }
        // A +1 channel is not offered a service without +1 as its only
        // candidate (accepting it would put the schedule an hour out), nor
        // the reverse.
        if (match.confident < 0 && match.candidates.size() == 1 &&
            readChannelName(match.shownName).timeshift !=
                readChannelName(_names.services()[match.candidates[0]].name, SERVICE_NAME).timeshift)
            match.candidates.clear();
        matches.push_back(match);
    }
    settleIdsQuality(channels, matches);
    settleClaims(channels, matches);
    settleForeignFeeds(channels, matches);
    settleIrishFeeds(channels, matches);
    return matches;
}

void cGuideMatcher::settleForeignFeeds(const std::vector<tGuideChannel>& channels,
                                       std::vector<tChannelMatch>& matches) const {
    // The UK feeds by the words of their names, markers set apart.
    std::map<std::string, size_t> ukChannels;
    for (size_t c = 0; c < channels.size(); ++c) {
        if (countryOfId(channels[c].id) != "uk") continue;
        for (const std::string& name : channels[c].names)
            ukChannels.emplace(readChannelName(name).base, c);
    }
    // A feed of another country (an Irish site's "Channel 4 HD") is not the
    // UK service when the guide also lists the channel's UK feed.
    for (size_t c = 0; c < channels.size(); ++c) {
        const std::string country = countryOfId(channels[c].id);
        tChannelMatch& match = matches[c];
        if (country.empty() || country == "uk" || match.confident < 0 || !byNamesAlone(match))
            continue;
        const auto uk = ukChannels.find(readChannelName(match.shownName).base);
        if (uk == ukChannels.end()) continue;
        match.confident = -1;
        match.doubt = ", the guide also has the UK feed '" + channels[uk->second].id + "'";
    }
}

void cGuideMatcher::settleIdsQuality(const std::vector<tGuideChannel>& channels,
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

void cGuideMatcher::settleIrishFeeds(const std::vector<tGuideChannel>& channels,
                                     std::vector<tChannelMatch>& matches) const {
    // An Irish guide's channel is not the UK service when the channel has an
    // Irish feed of its own ("Dave" on an Irish site is UKTV's Irish Dave,
    // not the UK's "U&Dave").
    const std::vector<tBoxService>& services = _names.services();
    for (size_t c = 0; c < channels.size(); ++c) {
        tChannelMatch& match = matches[c];
        if (match.confident < 0 || !byNamesAlone(match) || countryOfId(channels[c].id) != "ie" ||
            !hasIrishFeed(services[static_cast<size_t>(match.confident)].name))
            continue;
        match.confident = -1;
        match.doubt = ", the channel has an Irish feed of its own";
    }
}

void cGuideMatcher::settleClaims(const std::vector<tGuideChannel>& channels,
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
        for (const size_t c : rivals) copies = copies && namesOneChannel(shown(c), shown(rivals[0]));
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
            for (const size_t c : rivals) samePlatformless = samePlatformless && form(c) == form(rivals[0]);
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
