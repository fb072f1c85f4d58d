#include "map/cguidematcher.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/asciitext.h"
#include "map/channelid.h"
#include "map/cnamechecks.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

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

// The names that tell services apart: the display names, and the name the
// channel's id gives ("Thats60s.uk" shown as "That's Christmas").
std::vector<std::string> namesToTell(const tGuideChannel& channel) {
    std::vector<std::string> names = namesWithFeed(channel);
    const std::string byId = nameOfId(channel.id);
    if (!byId.empty()) names.push_back(byId);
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

tSuggestion cGuideMatcher::byNames(const tGuideChannel& channel, tNameRules rules) const {
    const tSuggestion names = _names.suggest(namesWithFeed(channel), rules);
    if (names.confident >= 0) return names;
    const std::string byId = nameOfId(channel.id);
    if (byId.empty()) return names;
    const tSuggestion byIdName = _names.suggest({byId}, rules);
    return byIdName.confident >= 0 ? byIdName : names;
}

tNameRules cGuideMatcher::rulesOfGuide(const std::vector<tGuideChannel>& channels) {
    size_t uk = 0, elsewhere = 0;
    for (const tGuideChannel& channel : channels) {
        const std::string country = countryOfChannel(channel.id);
        if (!country.empty()) ++(namesOfTheUk(country) ? uk : elsewhere);
    }
    return elsewhere > uk ? PLAIN_NAME_RULES : UK_NAME_RULES;
}

tNameRules cGuideMatcher::rulesOfChannel(const std::string& id, tNameRules guideRules) {
    const std::string country = countryOfChannel(id);
    if (country.empty()) return guideRules;
    return namesOfTheUk(country) ? UK_NAME_RULES : PLAIN_NAME_RULES;
}

int cGuideMatcher::tellApart(const tGuideChannel& channel, const tAgreeing& agreeing,
                             tAirStrength air, tNameRules rules) const {
    const std::vector<tBoxService>& services = _names.services();
    // Copies of one channel under one name: one is as good as another, so
    // each name counts once. A name is in doubt where several services carry
    // it and not all of them have events enough to show they are copies.
    std::vector<tNameGroup> groups;
    for (const auto& a : agreeing) {
        const std::string key = strictNameKey(services[a.second].name);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&key](const tNameGroup& g) { return g.key == key; });
        if (group == groups.end()) group = groups.insert(groups.end(), tNameGroup{key, {}, true});
        group->services.push_back(a.second);
        group->allAgree = group->allAgree && a.first.agrees();
    }
    int chosen = -1;
    if (groups.size() == 1 && air == AIR_DECIDES) {
        chosen = static_cast<int>(groups[0].services[0]);
    } else {
        int bestScore = 0;
        chosen = bestByNames(channel, groups, air, rules, bestScore);
        if (chosen < 0 && air == AIR_DECIDES && bestScore < cChannelMatcher::kCandidateScore)
            chosen = onlyOneFullyAgrees(agreeing);
        if (chosen < 0) return -1;
    }
    // Services of one name may be regional variants: the region the channel
    // names tells which, else the events must show them all to be copies.
    const tNameGroup& group = *std::find_if(groups.begin(), groups.end(), [&](const tNameGroup& g) {
        return g.services[0] == static_cast<size_t>(chosen);
    });
    const int regional = byRegion(channel, group, rules);
    if (regional != kNoRegion) return regional;
    // A channel whose name says a region or variant ("That's TV (Humber)")
    // is one of the regional services of its name; the events must have
    // told which.
    const bool saysVariant =
        std::any_of(channel.names.begin(), channel.names.end(), [&](const std::string& shown) {
            return !qualifiedName(shown, GUIDE_NAME).empty() ||
                   !readChannelName(shown, GUIDE_NAME, rules).region.empty();
        });
    if (saysVariant && !_names.copiesOfOneChannel(static_cast<size_t>(chosen))) return -1;
    if (group.services.size() == 1 || group.allAgree) return chosen;
    // A long run of programmes that all agree with the first is proof
    // enough where the rest hold too few events to say.
    const tAirVerdict& first = verdictOf(agreeing, chosen);
    return air == AIR_DECIDES && first.agrees() && first.compared >= kLongRun ? chosen : -1;
}

int cGuideMatcher::byRegion(const tGuideChannel& channel, const tNameGroup& group,
                            tNameRules rules) const {
    // Every service of the box of that name, whether its events spoke or not.
    const std::vector<tBoxService>& services = _names.services();
    std::vector<size_t> namesakes;
    for (size_t s = 0; s < services.size(); ++s)
        if (strictNameKey(services[s].name) == group.key) namesakes.push_back(s);
    if (namesakes.size() < 2) return kNoRegion;
    for (const std::string& shown : namesToTell(channel)) {
        const int regional =
            _names.regionalNamesake(namesakes, readChannelName(shown, GUIDE_NAME, rules));
        if (regional < 0) continue;
        // The region's own service, if the events bear it out too.
        const bool spoke = std::find(group.services.begin(), group.services.end(),
                                     static_cast<size_t>(regional)) != group.services.end();
        return spoke ? regional : -1;
    }
    return kNoRegion;
}

int cGuideMatcher::bestByNames(const tGuideChannel& channel, const std::vector<tNameGroup>& groups,
                               tAirStrength air, tNameRules rules, int& bestScore) const {
    const std::vector<tBoxService>& services = _names.services();
    std::vector<size_t> named;
    for (const tNameGroup& group : groups) named.push_back(group.services[0]);
    // The names' best of them, clearly.
    int best = -1, secondScore = -1;
    bestScore = -1;
    for (const size_t s : named) {
        int score = 0;
        for (const std::string& shown : namesToTell(channel)) {
            const tChannelName name = readChannelName(shown, GUIDE_NAME, rules);
            const tChannelName service = readChannelName(services[s].name, SERVICE_NAME, rules);
            score =
                std::max(score, nameScore(name, service) + (markersAgree(name, service) ? 1 : 0));
        }
        if (score > bestScore) {
            secondScore = bestScore;
            bestScore = score;
            best = static_cast<int>(s);
        } else if (score > secondScore) {
            secondScore = score;
        }
    }
    // Where the events are too few to narrow the services much, only a
    // name that fits well will do.
    const int fitting =
        air == AIR_FEW ? cChannelMatcher::kConfidentScore : cChannelMatcher::kCandidateScore;
    const int byScore = bestScore > secondScore && bestScore >= fitting ? best : -1;
    // The two readings of the names must not differ.
    const int byWords = air == AIR_FEW ? -1 : byOwnWords(channel, named);
    if (byScore >= 0 && byWords >= 0 && byScore != byWords) return -1;
    return byScore >= 0 ? byScore : byWords;
}

int cGuideMatcher::onlyOneFullyAgrees(const tAgreeing& agreeing) const {
    // Where the names cannot tell, a long run of programmes that all agree
    // with one channel's services, where the rest hold too few events to
    // say (now and next), decides.
    const std::vector<tBoxService>& services = _names.services();
    const tAirVerdict& best = agreeing.front().first;
    if (best.misses() != 0 || best.compared < kLongRun) return -1;
    const std::string key = strictNameKey(services[agreeing.front().second].name);
    for (const auto& a : agreeing) {
        if (a.first.agrees() && strictNameKey(services[a.second].name) != key) return -1;
        if (!a.first.agrees() && a.first.agree > 2) return -1;
    }
    return static_cast<int>(agreeing.front().second);
}

int cGuideMatcher::byOwnWords(const tGuideChannel& channel,
                              const std::vector<size_t>& alike) const {
    const std::vector<tBoxService>& services = _names.services();
    std::vector<std::vector<std::string>> words;
    for (const size_t s : alike) words.push_back(foldedWords(services[s].name));
    const auto inEvery = [&words](const std::string& word) {
        return std::all_of(words.begin(), words.end(), [&word](const auto& other) {
            return std::find(other.begin(), other.end(), word) != other.end();
        });
    };
    int best = -1;
    size_t bestCover = 0, secondCover = 0;
    for (const std::string& shownName : namesToTell(channel)) {
        const std::vector<std::string> shown = foldedWords(shownName);
        const tChannelName markers = readChannelName(shownName);
        for (size_t i = 0; i < alike.size(); ++i) {
            const tChannelName service = readChannelName(services[alike[i]].name, SERVICE_NAME);
            if (!sameMarkers(markers, service)) continue;
            // Every word that sets the service apart from the others must
            // stand for words of the channel's name.
            // One of them of three letters at least: an initial alone ("A"
            // of "A+" for "A3") tells nothing.
            size_t cover = 0;
            bool all = true, telling = false;
            for (const std::string& word : words[i]) {
                if (inEvery(word)) continue;
                const size_t stoodFor = wordsStoodFor(word, shown);
                all = all && stoodFor > 0;
                telling = telling || (stoodFor > 0 && word.size() >= 3);
                cover += stoodFor;
            }
            // And the channel's name says nothing the service's does not
            // ("France 3 Bourgogne" is not "France 3").
            const size_t common =
                static_cast<size_t>(std::count_if(shown.begin(), shown.end(), inEvery));
            all = all && telling && cover + common >= shown.size();
            if (!all || cover == 0 || static_cast<int>(alike[i]) == best) continue;
            if (cover > bestCover) {
                secondCover = bestCover;
                bestCover = cover;
                best = static_cast<int>(alike[i]);
            } else if (cover > secondCover) {
                secondCover = cover;
            }
        }
    }
    return bestCover > secondCover ? best : -1;
}

int cGuideMatcher::chooseAmong(const tGuideChannel& channel, const tSuggestion& names,
                               const tAgreeing& agreeing, tAirStrength air, tNameRules rules,
                               tChannelMatch& match) const {
    const std::vector<tBoxService>& services = _names.services();
    std::vector<size_t> alike;
    for (const auto& a : agreeing) alike.push_back(a.second);
    const tChannelName shown = readChannelName(names.shownName);
    int chosen = tellApart(channel, agreeing, air, rules);
    if (chosen >= 0 && air == AIR_FEW &&
        (!verdictOf(agreeing, chosen).bearsOut() ||
         !sameMarkers(shown, readChannelName(services[chosen].name, SERVICE_NAME))))
        chosen = -1;
    if (chosen < 0) {
        match.candidates = alike;
        match.doubt = ", its programmes agree with the box's own events of " +
                      std::to_string(alike.size()) + " services";
        return -1;
    }
    const tChannelName service = readChannelName(services[chosen].name, SERVICE_NAME);
    match.candidates = {static_cast<size_t>(chosen)};
    // A picture quality the box has in none of the services the programmes
    // agree with: a platform's HD or UHD feed is often a channel of its own
    // (though not where the box names none of its services HD).
    const bool qualityAmongThem = std::any_of(alike.begin(), alike.end(), [&](size_t s) {
        return readChannelName(services[s].name, SERVICE_NAME).quality == shown.quality;
    });
    if (!shown.quality.empty() && !qualityAmongThem && !sameMarkers(shown, service)) {
        match.doubt = ", its programmes agree with the box's own events of " +
                      quoted(services[chosen].name) + ", which the box has in " +
                      (service.quality.empty() ? "SD" : "HD") + " only";
        return -1;
    }
    // The box has the channel in the quality the name says too, whose
    // events did not say (now and next only): which of the two is unsaid.
    const bool otherFormOnBox =
        !sameMarkers(shown, service) &&
        std::any_of(services.begin(), services.end(), [&](const tBoxService& other) {
            const tChannelName form = readChannelName(other.name, SERVICE_NAME);
            return form.base == service.base && form.region == service.region &&
                   sameMarkers(shown, form);
        });
    if (otherFormOnBox) {
        match.doubt = ", its programmes agree with the box's own events of " +
                      quoted(services[chosen].name) + ", and the box has it in " +
                      (shown.quality.empty() ? "SD" : "HD") + " too";
        return -1;
    }
    match.confident = chosen;
    return chosen;
}

int cGuideMatcher::borneOutCandidate(const tGuideChannel& channel, const tSuggestion& names) const {
    int agreeing = -1;
    bool ruledOut = false;
    for (const size_t candidate : names.candidates) {
        const tAirVerdict verdict = _air.verdict(channel.programmes, candidate);
        if (verdict.bearsOut()) {
            if (agreeing >= 0) return -1;
            agreeing = static_cast<int>(candidate);
        } else if (verdict.disagrees()) {
            ruledOut = true;
        } else {
            return -1;  // a candidate the events say nothing of
        }
    }
    if (agreeing < 0 || !ruledOut) return -1;
    const tChannelName shown = readChannelName(names.shownName);
    const tChannelName service =
        readChannelName(_names.services()[static_cast<size_t>(agreeing)].name, SERVICE_NAME);
    return sameMarkers(shown, service) ? agreeing : -1;
}

bool cGuideMatcher::sameMarkers(const tChannelName& shown, const tChannelName& service) const {
    const bool hdUnsaid = !_names.namesHd() && shown.quality == "hd" && service.quality.empty();
    return (shown.quality == service.quality || hdUnsaid) && shown.timeshift == service.timeshift;
}

tAirVerdict cGuideMatcher::verdictOf(const tAgreeing& agreeing, int service) {
    for (const auto& a : agreeing)
        if (static_cast<int>(a.second) == service) return a.first;
    return tAirVerdict();
}

tChannelMatch cGuideMatcher::weigh(const tGuideChannel& channel, const tSuggestion& names,
                                   tNameRules rules) const {
    const std::vector<tBoxService>& services = _names.services();
    tChannelMatch match;
    match.shownName = names.shownName;
    // The services whose events the channel's programmes are, best first.
    tAgreeing agreeing;
    for (const size_t s : _air.agreeingServices(channel.programmes)) {
        const tAirVerdict verdict = _air.verdict(channel.programmes, s);
        if (verdict.consistent()) agreeing.emplace_back(verdict, s);
    }
    std::stable_sort(agreeing.begin(), agreeing.end(),
                     [](const auto& a, const auto& b) { return a.first.agree > b.first.agree; });
    // Of the services that carry the programmes, one whose events differ
    // where another's do not is a regional variant: it is not one of them.
    int fewest = -1;
    for (const auto& a : agreeing)
        if (a.first.agrees() && (fewest < 0 || a.first.misses() < fewest))
            fewest = a.first.misses();
    agreeing.erase(std::remove_if(agreeing.begin(), agreeing.end(),
                                  [fewest](const auto& a) {
                                      return a.first.agrees() && a.first.misses() > fewest;
                                  }),
                   agreeing.end());
    if (!agreeing.empty() && agreeing[0].first.agrees()) {
        // Every service the programmes are consistent with carries them:
        // the copies of one channel, its SD and HD services (which may hold
        // fewer events of their own, now and next only).
        // A programme that is not the service's may be a region's own.
        const tAirStrength air = agreeing[0].first.misses() == 0 ? AIR_DECIDES : AIR_SLIPS;
        const int chosen = chooseAmong(channel, names, agreeing, air, rules, match);
        if (chosen >= 0) match.evidence = agreementText(verdictOf(agreeing, chosen));
        return match;
    }
    if (!agreeing.empty() && names.confident < 0) {
        // Only a few events to go by (services that hold now and next): the
        // names may still tell which of the services they fit the channel is.
        tChannelMatch few = match;
        const int chosen = chooseAmong(channel, names, agreeing, AIR_FEW, rules, few);
        if (chosen >= 0) {
            few.evidence = "by name among the services whose own events agree; " +
                           agreementText(verdictOf(agreeing, chosen));
            return few;
        }
    }
    match.candidates = names.candidates;
    if (names.confident < 0) {
        const int borneOut = borneOutCandidate(channel, names);
        if (borneOut >= 0) {
            match.confident = borneOut;
            match.candidates = {static_cast<size_t>(borneOut)};
            match.evidence = "by name among its candidates, the only one whose own events agree; " +
                             agreementText(_air.verdict(channel.programmes, borneOut));
        }
        return match;
    }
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
        match.evidence =
            "by name; no programme of the channel's is in the time of the box's "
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
    const tNameRules guideRules = rulesOfGuide(channels);
    for (const tGuideChannel& channel : channels) {
        const tNameRules rules = rulesOfChannel(channel.id, guideRules);
        const tSuggestion names = byNames(channel, rules);
        _suggestions.push_back(names);
        tChannelMatch match = weigh(channel, names, rules);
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
                readChannelName(_names.services()[match.candidates[0]].name, SERVICE_NAME)
                    .timeshift)
            match.candidates.clear();
        matches.push_back(match);
    }
    cNameChecks(_names, _suggestions).settle(channels, matches);
    return matches;
}
