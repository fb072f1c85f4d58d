#include "map/cguidematcher.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/asciitext.h"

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

// The words of a name, case and accents folded, split at whatever is not a
// letter or digit ("Côte d'Azur" is "cote", "d", "azur"), number words as
// digits.
std::vector<std::string> foldedWords(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : foldedLetters(name) + " ") {
        if (isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(digitsOfNumberWord(word));
            word.clear();
        }
    }
    return words;
}

// A guide's word at least this long may stand for a service's word it
// begins.
const size_t kWholeWordLetters = 4;

// Whether `word` from `at` on is spelled by the beginnings of the guide
// name's words from `first` on, each in turn; how many it takes, or 0.
size_t spelledFrom(const std::string& word, size_t at, const std::vector<std::string>& shown,
                   size_t first) {
    if (at == word.size()) return 0;
    if (first == shown.size()) return 0;
    const std::string& next = shown[first];
    for (size_t n = std::min(next.size(), word.size() - at); n > 0; --n) {
        if (word.compare(at, n, next, 0, n) != 0) continue;
        if (at + n == word.size()) return 1;
        const size_t rest = spelledFrom(word, at + n, shown, first + 1);
        if (rest > 0) return 1 + rest;
        // A whole word of some length may begin a longer one whose end the
        // name leaves out ("Languedoc" for "Languedocrous").
        if (n == next.size() && n >= kWholeWordLetters) return 1;
    }
    return 0;
}

// How many of a guide name's words a service's word stands for: the words
// whose beginnings, in a row, spell it ("Champ" for "Champagne", "B" for
// "Basse", "NOA" for "Nouvelle Aquitaine", "Languedocrous" for "Languedoc
// Roussillon"); 0 when it stands for none.
size_t wordsStoodFor(const std::string& word, const std::vector<std::string>& shown) {
    size_t most = 0;
    for (size_t first = 0; first < shown.size(); ++first)
        most = std::max(most, spelledFrom(word, 0, shown, first));
    return most;
}

// The names that tell services apart: the display names, and the name the
// channel's id gives ("Thats60s.uk" shown as "That's Christmas").
std::vector<std::string> namesToTell(const tGuideChannel& channel) {
    std::vector<std::string> names = namesWithFeed(channel);
    const std::string byId = nameOfId(channel.id);
    if (!byId.empty()) names.push_back(byId);
    return names;
}

// The countries' two-letter codes (ISO 3166), and the UK's domain "uk",
// each between blanks.
const char kCountryCodes[] =
    " ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq"
    " br bs bt bv bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm"
    " do dz ec ee eg eh er es et fi fj fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs"
    " gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn"
    " kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo mp mq"
    " mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm"
    " pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv"
    " sx sy sz tc td tf tg th tj tk tl tm tn to tr tt tv tw tz ua ug uk um us uy uz va vc ve vg"
    " vi vn vu wf ws ye yt za zm zw ";

// The country a channel id names: the "fr" of "France3.fr@Alpes" or of a
// site's "tv.sfr.fr:1934"; "" when it names none.
std::string countryOfChannel(const std::string& id) {
    const size_t colon = id.find(':');
    std::string country;
    if (colon != std::string::npos) {
        const size_t dot = id.rfind('.', colon);
        if (dot != std::string::npos) country = id.substr(dot + 1, colon - dot - 1);
    } else {
        const size_t dot = id.find('.');
        if (dot != std::string::npos) country = id.substr(dot + 1, id.find('@', dot) - dot - 1);
    }
    country = asciiLowerText(country);
    const bool known = country.size() == 2 &&
                       std::string(kCountryCodes).find(" " + country + " ") != std::string::npos;
    return known ? country : "";
}

bool namesOfTheUk(const std::string& country) { return country == "uk" || country == "ie"; }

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

bool cGuideMatcher::byNamesAlone(const tChannelMatch& match) {
    return match.evidence.compare(0, 8, "by name;") == 0;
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
            return onlyOneFullyAgrees(agreeing);
        if (chosen < 0) return -1;
    }
    // Services of one name may be regional variants: the region the channel
    // names tells which, else the events must show them all to be copies.
    const tNameGroup& group = *std::find_if(groups.begin(), groups.end(), [&](const tNameGroup& g) {
        return g.services[0] == static_cast<size_t>(chosen);
    });
    if (group.services.size() == 1) return chosen;
    for (const std::string& shown : namesToTell(channel)) {
        const int regional =
            _names.regionalNamesake(group.services, readChannelName(shown, GUIDE_NAME, rules));
        if (regional >= 0) return regional;
    }
    if (group.allAgree) return chosen;
    // A long run of programmes that all agree with the first is proof
    // enough where the rest hold too few events to say.
    const tAirVerdict& first = verdictOf(agreeing, chosen);
    return air == AIR_DECIDES && first.agrees() && first.compared >= kLongRun ? chosen : -1;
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
            size_t cover = 0;
            bool all = true;
            for (const std::string& word : words[i]) {
                if (inEvery(word)) continue;
                const size_t stoodFor = wordsStoodFor(word, shown);
                all = all && stoodFor > 0;
                cover += stoodFor;
            }
            // And the channel's name says nothing the service's does not
            // ("France 3 Bourgogne" is not "France 3").
            const size_t common =
                static_cast<size_t>(std::count_if(shown.begin(), shown.end(), inEvery));
            all = all && cover + common >= shown.size();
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
