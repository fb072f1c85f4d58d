#include "map/cguidematcher.h"

#include <algorithm>

#include "base/asciitext.h"
#include "map/channelid.h"
#include "map/cnamechecks.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string agreementText(const tAirVerdict& verdict) {
    return std::to_string(verdict.agree) + " of " + std::to_string(verdict.compared) +
           (verdict.compared == 1 ? " programme" : " programmes") +
           (verdict.agree == 1 && verdict.compared == 1 ? " agrees" : " agree") +
           " with the box's own events";
}

}  // namespace

std::vector<std::string> cGuideMatcher::namesWithFeed(const tGuideChannel& channel) {
    const std::string region = regionOfFeed(channel.id);
    if (region.empty()) return channel.names;
    std::vector<std::string> names;
    for (const std::string& name : channel.names)
        names.push_back(readChannelName(name).region.empty() ? name + " " + region : name);
    return names;
}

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
    // The box has the channel in the quality the name says too, whose
    // events did not say (now and next only): the programmes are that
    // form's as well, unless its own events disagree.
    if (!sameMarkers(shown, service)) {
        std::vector<size_t> forms;
        for (size_t s = 0; s < services.size(); ++s) {
            const tChannelName form = readChannelName(services[s].name, SERVICE_NAME);
            if (form.base == service.base && form.region == service.region &&
                sameMarkers(shown, form))
                forms.push_back(s);
        }
        if (forms.size() == 1 && _air.verdict(channel.programmes, forms[0]).misses() == 0) {
            match.confident = static_cast<int>(forms[0]);
            match.candidates = forms;
            match.evidence = agreementText(verdictOf(agreeing, chosen)) + " of " +
                             quoted(services[chosen].name) + ", its " +
                             (service.quality.empty() ? "SD" : "HD") + " form";
            return match.confident;
        }
        if (!forms.empty()) {
            match.doubt = ", its programmes agree with the box's own events of " +
                          quoted(services[chosen].name) + ", and the box has it in " +
                          (shown.quality.empty() ? "SD" : "HD") + " too";
            return -1;
        }
    }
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
    match.confident = chosen;
    return chosen;
}

int cGuideMatcher::borneOutCandidate(const tGuideChannel& channel, const tSuggestion& names) const {
    int agreeing = -1;
    bool ruledOut = false;
    for (const size_t candidate : names.candidates) {
        const tAirVerdict verdict = _air.verdict(channel.programmes, candidate);
        // What it compares agrees, two programmes at least, or one (now and
        // next may leave one to compare) that few other services air then:
        // enough where every other candidate's events disagree.
        if (verdict.agree > 0 && verdict.misses() == 0 &&
            (verdict.bearsOut() || _air.distinctAgreements(channel.programmes, candidate) > 0)) {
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
        if (chosen >= 0 && match.evidence.empty())
            match.evidence = agreementText(verdictOf(agreeing, chosen));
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
