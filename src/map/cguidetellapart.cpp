// How the guide matcher tells apart services that carry a channel's
// programmes alike: by their names, the region the channel names, and what
// their own events show of namesakes.
#include <algorithm>
#include <set>

#include "base/asciitext.h"
#include "map/cguidematcher.h"
#include "map/channelid.h"

namespace {

// The names that tell services apart: the display names, and the name the
// channel's id gives ("Thats60s.uk" shown as "That's Christmas").
std::vector<std::string> namesToTell(const tGuideChannel& channel) {
    std::vector<std::string> names = cGuideMatcher::namesWithFeed(channel);
    const std::string byId = nameOfId(channel.id);
    if (!byId.empty()) names.push_back(byId);
    return names;
}

// Those names, and each without its bracketed qualifier ("LatestTV" of
// "LatestTV (Brighton)"): among services whose events agree, a local
// station's qualifier need not be in the box's name.
std::vector<std::string> namesAndUnqualified(const tGuideChannel& channel) {
    std::vector<std::string> names = namesToTell(channel);
    for (const std::string& shown : channel.names) {
        const std::string outside = qualifiedName(shown, GUIDE_NAME);
        if (!outside.empty()) names.push_back(outside);
    }
    return names;
}

}  // namespace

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
    // Where some hold a long run of the channel's programmes without a
    // miss, those that hold only now and next cannot rival them.
    if (air == AIR_DECIDES) narrowToLongRuns(groups, agreeing);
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
    // The only service of its name, whose events agree without a miss: no
    // namesake to tell it from, and no slot of a variant of its own.
    const std::vector<size_t> namesakes = namesakesOf(group.key);
    if (namesakes.size() < 2 && verdictOf(agreeing, chosen).misses() == 0) return chosen;
    const bool told = eventsTellNamesakes(channel, agreeing, chosen, namesakes);
    // A channel whose name says a region or variant ("That's TV (Humber)")
    // is one of the regional services of its name; the events must have
    // told which.
    const bool saysVariant =
        std::any_of(channel.names.begin(), channel.names.end(), [&](const std::string& shown) {
            return !qualifiedName(shown, GUIDE_NAME).empty() ||
                   !readChannelName(shown, GUIDE_NAME, rules).region.empty();
        });
    if (saysVariant && !_names.copiesOfOneChannel(static_cast<size_t>(chosen)) && !told) return -1;
    if (group.services.size() == 1 || group.allAgree || told) return chosen;
    // A long run of programmes that all agree with the first is proof
    // enough where the rest hold too few events to say.
    const tAirVerdict& first = verdictOf(agreeing, chosen);
    return air == AIR_DECIDES && first.agrees() && first.compared >= kLongRun ? chosen : -1;
}

int cGuideMatcher::byRegion(const tGuideChannel& channel, const tNameGroup& group,
                            tNameRules rules) const {
    // Every service of the box of that name, whether its events spoke or not.
    const std::vector<size_t> namesakes = namesakesOf(group.key);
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

std::vector<size_t> cGuideMatcher::namesakesOf(const std::string& key) const {
    const std::vector<tBoxService>& services = _names.services();
    std::vector<size_t> namesakes;
    for (size_t s = 0; s < services.size(); ++s)
        if (strictNameKey(services[s].name) == key) namesakes.push_back(s);
    return namesakes;
}

void cGuideMatcher::narrowToLongRuns(std::vector<tNameGroup>& groups,
                                     const tAgreeing& agreeing) const {
    const auto longRun = [&agreeing](const tNameGroup& group) {
        return std::any_of(group.services.begin(), group.services.end(), [&](size_t s) {
            const tAirVerdict verdict = verdictOf(agreeing, static_cast<int>(s));
            return verdict.misses() == 0 && verdict.compared >= kLongRun;
        });
    };
    // A channel apart from its picture quality: its SD and HD services carry
    // the same programmes, though one may hold only now and next.
    const auto channelOf = [this](const tNameGroup& group) {
        const tChannelName name =
            readChannelName(_names.services()[group.services[0]].name, SERVICE_NAME);
        return name.base + "|" + name.region + "|" + name.timeshift;
    };
    std::set<std::string> proven;
    for (const tNameGroup& group : groups)
        if (longRun(group)) proven.insert(channelOf(group));
    if (proven.empty()) return;
    groups.erase(std::remove_if(
                     groups.begin(), groups.end(),
                     [&](const tNameGroup& group) { return proven.count(channelOf(group)) == 0; }),
                 groups.end());
}

bool cGuideMatcher::eventsTellNamesakes(const tGuideChannel& channel, const tAgreeing& agreeing,
                                        int chosen, const std::vector<size_t>& namesakes) const {
    const tAirVerdict mine = verdictOf(agreeing, chosen);
    if (mine.misses() != 0 || mine.agree < tAirVerdict::kFew) return false;
    const bool longRun = mine.compared >= kLongRun;
    bool shownApart = false;
    for (const size_t other : namesakes) {
        if (static_cast<int>(other) == chosen) continue;
        const tAirVerdict theirs = _air.verdict(channel.programmes, other);
        if (theirs.misses() > 0) {
            // Where the chosen one's events agree, theirs differ: a variant.
            shownApart = true;
        } else if (theirs.compared >= kLongRun) {
            // Their run agrees as long: a copy of the same feed.
        } else if (!longRun || theirs.compared >= tAirVerdict::kSeveral) {
            // Theirs agree as far as they go, and the chosen one's are too
            // few to outweigh them, or theirs enough to be the channel's.
            return false;
        }
    }
    return shownApart;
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
        for (const std::string& shown : namesAndUnqualified(channel)) {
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
