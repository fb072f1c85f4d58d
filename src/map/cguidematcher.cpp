#include "map/cguidematcher.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "map/channelid.h"
#include "map/namewords.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The first letters (a number's first digit) of a name's words: two names
// that share none have no word that stands for another.
std::string firstLetters(const std::vector<std::string>& words) {
    std::string letters;
    for (const std::string& word : words) {
        const std::string digits = digitsOfNumberWord(word);
        letters += digits.empty() ? word[0] : digits[0];
    }
    return letters;
}

bool shareALetter(const std::string& a, const std::string& b) {
    return a.find_first_of(b) != std::string::npos;
}

// An air weight's programmes agreeing and differing together, unscaled.
double net(const tAirWeight& air) { return air.agreeing + air.differing; }

// Evidence this strong says which channel the programmes are; an offset's
// must beat the guide's own times by this much to be taken for the times'.
constexpr double kStrongAir = 15;
constexpr double kClearlyBetterAir = 10;

std::string hoursText(time_t offset) {
    const time_t hours = (offset < 0 ? -offset : offset) / 3600;
    return (hours == 1 ? std::string("an hour") : std::to_string(hours) + " hours") +
           (offset > 0 ? " later" : " earlier");
}

}  // namespace

constexpr time_t cGuideMatcher::kOffsets[];

cGuideMatcher::cGuideMatcher(std::vector<tBoxService> services, const cAirEvidence& air)
    : _lineUp(std::move(services)), _air(air) {
    _context.boxNamesHd = _lineUp.namesHd();
    _context.serviceBrands = &_lineUp.brands();
    _context.serviceWords = &_lineUp.words();
    _context.guideBrands = &_guideBrands;
}

cAirEvidence::tAlike cGuideMatcher::alike(size_t a, size_t b) const {
    const std::vector<size_t>& twins = _lineUp.twins(a);
    if (std::find(twins.begin(), twins.end(), b) != twins.end())
        return cAirEvidence::AIR_ALWAYS_ALIKE;
    // A share of events in common this large is a network's national hours;
    // where the box holds too few events to show it, the names do.
    const double kAlike = 0.3;
    if (_air.hasEvents(a) && _air.hasEvents(b) &&
        (_air.sharedShare(a, b) >= kAlike || _air.sharedShare(b, a) >= kAlike))
        return cAirEvidence::AIR_IN_COMMON_HOURS;
    const bool family =
        _lineUp.familyOf(a) >= 0 && (_lineUp.familyOf(a) == _lineUp.familyOf(b) ||
                                     _lineUp.variantOf(a, b) || _lineUp.variantOf(b, a));
    return family ? cAirEvidence::AIR_IN_COMMON_HOURS : cAirEvidence::AIR_APART;
}

double cGuideMatcher::leadOf(const tChannel& channel, const tWeighed& a, const tWeighed& b,
                             const tEvidenceWeights& weights) const {
    const size_t x = channel.candidates[a.candidate].service;
    const size_t y = channel.candidates[b.candidate].service;
    const double air =
        channel.prepared.empty() ? 0 : _air.weighAgainst(channel.prepared, x, y, alike(x, y));
    return a.names - b.names + air * weights[W_AIR_SCALE];
}

std::vector<cGuideMatcher::tVariant> cGuideMatcher::variantsOf(const tGuideChannel& channel) const {
    std::vector<tVariant> variants;
    // A display name without a region takes the one its id's feed names
    // (guides whose ids read "BBCOne.uk@London").
    const std::string region = regionOfFeed(channel.id);
    for (const std::string& name : channel.names) {
        tChannelName read = readChannelName(name);
        if (read.words.empty()) continue;
        std::string text = name;
        if (!region.empty() && read.region.empty()) {
            text = name + " " + region;
            read = readChannelName(text);
        }
        variants.push_back({text, read, false});
    }
    // The name its id gives ("GREATromance.uk@UK"), with the id's country
    // where it is not the line-up's ("HGTV.it@SD" is HGTV's Italian feed).
    std::string byId = nameOfId(channel.id);
    const std::string country = countryOfChannel(channel.id);
    if (!byId.empty() && !country.empty() && !_context.homeCountry.empty() &&
        country != _context.homeCountry)
        byId += " " + country;
    if (!byId.empty()) {
        const tChannelName read = readChannelName(byId);
        if (!read.words.empty()) variants.push_back({byId, read, true});
    }
    return variants;
}

void cGuideMatcher::findHomeCountry(const std::vector<tGuideChannel>& channels) {
    // Each channel the importer would take for a service by its very name
    // votes for its id's country; the services' own names vote too
    // ("Eurosport 1 Deutschland", "TBN UK").
    std::map<std::string, int> votes = _lineUp.countriesNamed();
    const cServiceNames strict(_lineUp.services());
    for (const tGuideChannel& channel : channels) {
        const std::string country = countryOfChannel(channel.id);
        if (!country.empty() && strict.strictMatch(channel.names) >= 0)
            votes[country] += isSitesId(channel.id) ? 1 : 2;
    }
    int best = 0;
    for (const auto& vote : votes) {
        if (vote.second > best) {
            best = vote.second;
            _context.homeCountry = vote.first;
        }
    }
    _context.homeLanguages.clear();
    for (const tCountryNames& country : kCountries) {
        if (_context.homeCountry != country.code) continue;
        for (const char* language : country.languages)
            if (language != nullptr) _context.homeLanguages.push_back(language);
    }
}

void cGuideMatcher::gatherChannel(const tGuideChannel& channel, tChannel& gathered) const {
    gathered.variants = variantsOf(channel);
    gathered.idCountry = countryOfChannel(channel.id);
    // A site's id that spells the display name in another picture quality
    // ("tv24.co.uk:bbc-one-south-east" shown as "BBC One S East HD") leaves
    // the quality in doubt.
    const std::string slug = nameOfSlug(channel.id);
    if (!slug.empty() && !gathered.variants.empty()) {
        const tChannelName byId = readChannelName(slug);
        const tChannelName& shown = gathered.variants.front().read;
        gathered.idOtherQuality = wordsKey(byId.words) == wordsKey(shown.words) &&
                                  byId.region == shown.region && byId.quality != shown.quality;
    }
    gathered.sitesId = isSitesId(channel.id);
    for (const std::string& name : channel.names) {
        for (const std::string& word : nameWords(name))
            if (isPlatformWord(word) && gathered.platform.empty()) gathered.platform = word;
    }
    std::vector<std::string> letters;
    for (const tVariant& variant : gathered.variants)
        letters.push_back(firstLetters(variant.read.words));
    // The services its names or its programmes may stand for: at each
    // offset, those some programme agrees with then.
    std::vector<std::vector<bool>> agreesAt(kOffsetCount, std::vector<bool>(_lineUp.size(), false));
    std::vector<bool> byAir(_lineUp.size(), false);
    std::vector<tPreparedProgramme> prepared[kOffsetCount];
    for (size_t o = 0; o < kOffsetCount && !channel.programmes.empty(); ++o) {
        const std::vector<size_t> agreeing = _air.agreeingServices(channel.programmes, kOffsets[o]);
        for (const size_t s : agreeing) {
            if (s >= byAir.size()) continue;
            agreesAt[o][s] = true;
            byAir[s] = true;
        }
        if (o == 0 || !agreeing.empty())
            prepared[o] = _air.prepare(channel.programmes, kOffsets[o]);
    }
    for (size_t s = 0; s < _lineUp.size(); ++s) {
        if (_lineUp.services()[s].key.empty()) continue;
        const tChannelName& service = _lineUp.name(s);
        const std::string serviceLetters = firstLetters(service.words);
        bool named = false;
        for (const std::string& l : letters) named = named || shareALetter(l, serviceLetters);
        if (!named && !byAir[s]) continue;
        tCandidate candidate;
        candidate.service = s;
        bool linked = false;
        candidate.names.reserve(gathered.variants.size());
        for (const tVariant& variant : gathered.variants) {
            candidate.names.push_back(
                compareNames(variant.read, service, _lineUp.streamRegions(s), _context));
            linked = linked || worthWeighing(candidate.names.back());
        }
        // A service only a "TV" or a letter links to the channel, whose
        // events agree with none of its programmes, is no candidate.
        if (!linked && !byAir[s]) continue;
        // The programmes at the guide's own times, and at each offset where
        // some agree (at the guide's offset, once it is known, too).
        for (size_t o = 0; o < kOffsetCount && !channel.programmes.empty(); ++o) {
            if (o != 0 && !agreesAt[o][s]) continue;
            candidate.air[o] = _air.weigh(prepared[o], s);
            candidate.weighed[o] = true;
        }
        gathered.candidates.push_back(std::move(candidate));
    }
    // Kept until every channel is decided: no room to spare.
    gathered.candidates.shrink_to_fit();
}

bool cGuideMatcher::worthWeighing(const tNameEvidence& names) {
    return names.sameKey || names.wordsAgree() ||
           names.wholeLetters >= tNameEvidence::kWholeLetters ||
           names.links[LINK_PREFIX] + names.links[LINK_ABBREVIATION] + names.links[LINK_INITIALS] >
               0;
}

void cGuideMatcher::findGuideOffset() {
    // A guide whose times are off (local time written as UTC) agrees with
    // the box's events only at another time, channel after channel; a +1
    // service agrees an hour later with its channel's guide as well, but
    // there the channel's own service agrees at the guide's times too.
    size_t votes[kOffsetCount] = {};
    for (const tChannel& channel : _channels) {
        double best[kOffsetCount];
        std::fill(std::begin(best), std::end(best), -1e9);
        for (const tCandidate& candidate : channel.candidates)
            for (size_t o = 0; o < kOffsetCount; ++o)
                best[o] = std::max(best[o], net(candidate.air[o]));
        size_t top = 0;
        for (size_t o = 1; o < kOffsetCount; ++o)
            if (best[o] > best[top]) top = o;
        if (best[top] < kStrongAir) continue;
        if (top != 0 && best[top] < best[0] + kClearlyBetterAir) top = 0;
        ++votes[top];
    }
    _guideOffset = 0;
    for (size_t o = 1; o < kOffsetCount; ++o)
        if (votes[o] >= 3 && votes[o] > votes[0] && votes[o] > votes[_guideOffset])
            _guideOffset = o;
}

void cGuideMatcher::gather(const std::vector<tGuideChannel>& channels) {
    std::vector<std::vector<std::string>> guideWords;
    for (const tGuideChannel& channel : channels) {
        for (const std::string& name : channel.names) {
            _lineUp.noteGuideName(name);
            guideWords.push_back(readChannelName(name).words);
        }
    }
    _guideBrands = cLineUp::brandsOf(guideWords);
    findHomeCountry(channels);
    _ids.clear();
    _channels.assign(channels.size(), tChannel());
    for (size_t c = 0; c < channels.size(); ++c) {
        _ids.push_back(channels[c].id);
        gatherChannel(channels[c], _channels[c]);
    }
    findGuideOffset();
    for (size_t c = 0; c < channels.size(); ++c) {
        tChannel& channel = _channels[c];
        if (channels[c].programmes.empty()) continue;
        channel.programmes = channels[c].programmes;
        channel.prepared = _air.prepare(channel.programmes, kOffsets[_guideOffset]);
        for (tCandidate& candidate : channel.candidates) {
            if (candidate.weighed[_guideOffset]) continue;
            candidate.air[_guideOffset] = _air.weigh(channel.prepared, candidate.service);
            candidate.weighed[_guideOffset] = true;
        }
    }
}

tFeatures cGuideMatcher::featuresOf(const tChannel& channel, const tCandidate& candidate,
                                    size_t variant) const {
    tFeatures features;
    addNameFeatures(candidate.names[variant], features);
    if (channel.variants[variant].fromId) features.count[W_ID_NAME] += 1;
    // An id of another country than the line-up's names another feed,
    // unless the service's own name says that country.
    if (!channel.idCountry.empty() && !_context.homeCountry.empty() &&
        channel.idCountry != _context.homeCountry) {
        bool named = false;
        const std::vector<std::string>& words = _lineUp.name(candidate.service).words;
        for (size_t k = 0; k < words.size(); ++k)
            named = named || countryOfWord(words[k], k + 1 == words.size()) == channel.idCountry;
        if (!named) features.count[channel.sitesId ? W_FOREIGN_SITE : W_FOREIGN_ID] += 1;
    }
    if (channel.idOtherQuality) features.count[W_ID_OTHER_QUALITY] += 1;
    // A feed for a part of the world of a channel of the line-up's own
    // country is not the home service ("BBC News (Global)", BBCNews.uk@Europe,
    // on a UK box); of a channel from abroad it may well be the box's.
    if (!channel.sitesId && !channel.idCountry.empty() &&
        channel.idCountry == _context.homeCountry) {
        features.count[W_GUIDE_LONE + LONE_FOREIGN] += features.count[W_GUIDE_LONE + LONE_FEED];
        features.count[W_GUIDE_LONE + LONE_FEED] = 0;
    }
    return features;
}

std::vector<cGuideMatcher::tWeighed> cGuideMatcher::weigh(const tChannel& channel,
                                                          const tEvidenceWeights& weights) const {
    std::vector<tWeighed> weighed;
    for (size_t i = 0; i < channel.candidates.size(); ++i) {
        const tCandidate& candidate = channel.candidates[i];
        tWeighed w{i, -1e9, 0, 0, 0, 0, 0};
        for (size_t v = 0; v < candidate.names.size(); ++v) {
            const tFeatures features = featuresOf(channel, candidate, v);
            const double byName = weighFeatures(features, weights);
            if (byName > w.names) {
                w.names = byName;
                w.feed = feedWeight(features, weights);
                w.variant = v;
            }
        }
        weighed.push_back(w);
    }
    for (tWeighed& w : weighed) {
        const tAirWeight& air = channel.candidates[w.candidate].air[_guideOffset];
        w.air = airWeight(air, weights);
        w.total = w.names + w.air;
        // Against an unknown channel, all it weighs; where the names say
        // another feed of its channel (HD, another country's), against that
        // feed, which airs what it does: the names' word of the feed, and
        // the cap.
        w.againstNone = w.feed < 0 ? std::min(w.total, w.feed + weights[W_AIR_CAP]) : w.total;
    }
    std::stable_sort(weighed.begin(), weighed.end(),
                     [](const tWeighed& a, const tWeighed& b) { return a.total > b.total; });
    return weighed;
}

std::string cGuideMatcher::airText(const tAirWeight& air) const {
    return std::to_string(air.agree) + " of " + std::to_string(air.compared) +
           (air.compared == 1 ? " programme" : " programmes") +
           (air.agree == 1 && air.compared == 1 ? " agrees" : " agree") +
           " with the box's own events";
}

std::string cGuideMatcher::shortfall(const tChannel& channel, const tWeighed& best,
                                     const tEvidenceWeights& weights) const {
    const tCandidate& candidate = channel.candidates[best.candidate];
    const tNameEvidence& names = candidate.names[best.variant];
    const tChannelName& service = _lineUp.name(candidate.service);
    tNameDifference difference;
    compareNames(channel.variants[best.variant].read, service,
                 _lineUp.streamRegions(candidate.service), _context, &difference);
    std::vector<std::string> said;
    const auto join = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
        return text;
    };
    if (!difference.guideOnly.empty())
        said.push_back("only the guide's name says " + quoted(join(difference.guideOnly)));
    if (!difference.serviceOnly.empty())
        said.push_back("only the service's name says " + quoted(join(difference.serviceOnly)));
    if (names.quality == QUALITY_GUIDE_HIGHER) said.push_back("the box has it in SD only");
    if (names.quality == QUALITY_GUIDE_LOWER) said.push_back("the service is its HD form");
    if (names.otherTimeshift)
        said.push_back(service.timeshift.empty() ? "the service has no timeshift"
                                                 : "the service is its " + service.timeshift);
    if (names.otherRadio)
        said.push_back(service.radio ? "the service is a radio station"
                                     : "the guide's channel is radio");
    if (names.region == REGION_OTHER) said.push_back("the service is another region's");
    if (names.region == REGION_SERVICE_ONLY) said.push_back("the service is a region's variant");
    if (names.region == REGION_GUIDE_ONLY)
        said.push_back("no service of its name says that region");
    if (!channel.idCountry.empty() && !_context.homeCountry.empty() &&
        channel.idCountry != _context.homeCountry && !channel.sitesId)
        said.push_back("its id names another country's feed");
    if (!channel.idCountry.empty() && !_context.homeCountry.empty() &&
        channel.idCountry != _context.homeCountry && channel.sitesId)
        said.push_back("the guide's site is of another country, whose feed it may be");
    if (channel.idOtherQuality) said.push_back("its id says another picture quality");
    if (names.guideShortens > 0) said.push_back("the guide's name shortens the service's words");
    if (candidate.air[_guideOffset].compared > 0 &&
        airWeight(candidate.air[_guideOffset], weights) < 0)
        said.push_back("its programmes differ from the service's (" +
                       airText(candidate.air[_guideOffset]) + ")");
    std::string text;
    for (const std::string& s : said) text += (text.empty() ? "" : "; ") + s;
    return text.empty() ? "its names are too far apart" : text;
}

tChannelMatch cGuideMatcher::decideChannel(size_t c, const std::vector<tWeighed>& weighed,
                                           const tEvidenceWeights& weights,
                                           bool& byNameAlone) const {
    byNameAlone = false;
    const tChannel& channel = _channels[c];
    tChannelMatch match;
    if (!channel.variants.empty()) match.shownName = channel.variants.front().text;
    const std::string nothingNear =
        channel.programmes.empty() || _air.from() > _air.to()
            ? ", no service of the box has a name like it"
            : ", no service of the box has a name like it or airs its programmes";
    if (weighed.empty()) {
        match.doubt = nothingNear;
        return match;
    }
    // The best of the leading candidates, each weighed against the others
    // on what tells them apart: the box's few events of a region do not
    // lose to a day of its neighbour's in the hours they air alike.
    std::vector<size_t> contenders = contendersOf(channel, weighed);
    size_t bestAt = 0;
    for (const size_t i : contenders) {
        if (i != bestAt && !asGood(channel, weighed[bestAt], weighed[i]) &&
            leadOf(channel, weighed[i], weighed[bestAt], weights) > 0)
            bestAt = i;
    }
    const tWeighed& best = weighed[bestAt];
    // Its lead over the nearest other (but for those as good), or, where
    // there is none, what it must lead "none of these" by.
    const tWeighed* runner = nullptr;
    double lead = weights[W_MARGIN];
    for (const size_t i : contenders) {
        if (i == bestAt || asGood(channel, best, weighed[i])) continue;
        const double l = leadOf(channel, best, weighed[i], weights);
        if (runner == nullptr || l < lead) {
            runner = &weighed[i];
            lead = l;
        }
    }
    // Candidates worth offering: the best, and those near it, none far
    // below nothing.
    const double floor = weights[W_CONFIDENT] - 2 * weights[W_MARGIN] - 6;
    // A service of the very same name (no other quality, timeshift, region
    // or radio) is worth a look whatever its events say.
    // Where the box's own events agree with the channel's programmes, the
    // service is worth a look however far apart the names, if a word links
    // them in full or the events alone would make it sure: a programme that
    // agrees by chance ("News" at nine) with a service of another name is
    // not.
    const auto sameName = [&](const tWeighed& w) {
        const tNameEvidence& names = channel.candidates[w.candidate].names[w.variant];
        return names.sameKey && names.quality == QUALITY_SAME && !names.otherTimeshift &&
               !names.otherRadio && (names.region == REGION_NONE || names.region == REGION_SAME);
    };
    const auto agreeing = [&](const tWeighed& w) {
        const tCandidate& candidate = channel.candidates[w.candidate];
        const tNameEvidence& names = candidate.names[w.variant];
        return w.air >= weights[W_CONFIDENT] ||
               (w.air > 0 && candidate.air[_guideOffset].agree > 0 &&
                (names.sameKey || names.wordsAgree() ||
                 names.wholeLetters >= tNameEvidence::kWholeLetters));
    };
    if (best.total >= floor || best.againstNone >= floor || agreeing(best))
        match.candidates.push_back(channel.candidates[best.candidate].service);
    for (const tWeighed& w : weighed) {
        if (match.candidates.size() == 3) break;
        if (&w == &best) continue;
        if ((w.total < floor || w.total < best.total - 8) && !agreeing(w)) continue;
        match.candidates.push_back(channel.candidates[w.candidate].service);
    }
    for (const tWeighed& w : weighed) {
        if (!match.candidates.empty()) break;
        if (!sameName(w)) continue;
        match.candidates.push_back(channel.candidates[w.candidate].service);
        byNameAlone = true;
    }
    const tCandidate& top = channel.candidates[best.candidate];
    // Another feed of a channel the box has (its other region, an HD feed
    // it lacks): none of the box's services, and no block of candidates to
    // review, but the line says which it is a feed of.
    const double withoutFeed =
        best.names - best.feed + std::min(std::max(best.air, 0.0), weights[W_AIR_CAP]);
    if (best.againstNone < weights[W_CONFIDENT] && best.feed < 0 &&
        withoutFeed >= weights[W_CONFIDENT]) {
        match.candidates.clear();
        match.shownName = channel.variants[best.variant].text;
        match.doubt =
            "; another feed of the box's " + quoted(_lineUp.services()[top.service].name) + " (" +
            _lineUp.services()[top.service].key + "), " + shortfall(channel, best, weights);
        return match;
    }
    if (match.candidates.empty()) {
        match.doubt = nothingNear;
        return match;
    }
    match.shownName = channel.variants[best.variant].text;
    // Where the programmes agree best at another time than the guide's.
    for (size_t o = 0; o < kOffsetCount; ++o) {
        if (o != _guideOffset && net(top.air[o]) >= kStrongAir &&
            net(top.air[o]) > net(top.air[_guideOffset]) + kClearlyBetterAir)
            match.offset = kOffsets[o] - kOffsets[_guideOffset];
    }
    if (best.againstNone >= weights[W_CONFIDENT] && lead >= weights[W_MARGIN] &&
        match.offset == 0) {
        match.confident = static_cast<int>(top.service);
        const tAirWeight& air = top.air[_guideOffset];
        if (air.compared > 0 && best.air > 0) {
            match.evidence = airText(air);
            return match;
        }
        // Its other picture quality's events, which air what it does.
        for (const tCandidate& twin : channel.candidates) {
            const std::vector<size_t>& twins = _lineUp.twins(top.service);
            const tAirWeight& theirs = twin.air[_guideOffset];
            if (std::find(twins.begin(), twins.end(), twin.service) == twins.end() ||
                theirs.compared == 0 || airWeight(theirs, weights) <= 0)
                continue;
            const tChannelName& name = _lineUp.name(twin.service);
            match.evidence = "by name; " + airText(theirs) + " of " +
                             quoted(_lineUp.services()[twin.service].name) + ", its " +
                             (name.quality.empty()   ? "SD"
                              : name.quality == "hd" ? "HD"
                                                     : "UHD") +
                             " form";
            return match;
        }
        match.evidence = "by name";
        if (_air.from() <= _air.to() && !_air.hasEvents(top.service))
            match.evidence += "; the box holds no events of its own for this service";
        return match;
    }
    const std::vector<tBoxService>& services = _lineUp.services();
    if (match.offset != 0) {
        match.doubt = ", its programmes agree with the box's own events of " +
                      quoted(services[top.service].name) + " " + hoursText(match.offset) +
                      " than the guide says";
        const tChannelName& read = channel.variants[best.variant].read;
        const tChannelName& service = _lineUp.name(top.service);
        if (read.timeshift.empty() && !service.timeshift.empty())
            match.doubt += ": the service is its " + service.timeshift;
        else
            match.doubt += ": are the guide's times right?";
        return match;
    }
    if (best.againstNone < weights[W_CONFIDENT]) {
        match.doubt = ", " + shortfall(channel, best, weights);
        return match;
    }
    // As likely as another: namesakes a name cannot tell apart, or two
    // services the evidence weighs alike.
    const size_t second = channel.candidates[runner->candidate].service;
    if (_lineUp.key(second) == _lineUp.key(top.service)) {
        size_t namesakes = 1 + _lineUp.namesakes(top.service).size();
        match.doubt = ", " + std::to_string(namesakes) + " services named " +
                      quoted(services[top.service].name);
        match.candidates.clear();
        match.candidates.push_back(top.service);
        for (const size_t other : _lineUp.namesakes(top.service)) match.candidates.push_back(other);
        if (match.candidates.size() > 8) match.candidates.resize(8);
    } else {
        match.doubt = ", " + quoted(services[second].name) + " is as likely";
    }
    return match;
}

std::vector<size_t> cGuideMatcher::contendersOf(const tChannel& channel,
                                                const std::vector<tWeighed>& weighed) const {
    // The leaders; then whoever shares a channel (its other quality), a
    // name or a family with the first, whatever their own events made of
    // them, in that order.
    std::vector<size_t> contenders;
    const size_t first = channel.candidates[weighed.front().candidate].service;
    const std::vector<size_t>& twins = _lineUp.twins(first);
    const auto relation = [&](size_t s) {
        if (std::find(twins.begin(), twins.end(), s) != twins.end()) return 1;
        if (_lineUp.key(s) == _lineUp.key(first)) return 2;
        if (_lineUp.familyOf(s) >= 0 && _lineUp.familyOf(s) == _lineUp.familyOf(first)) return 3;
        return 0;
    };
    for (size_t i = 0; i < weighed.size() && i < kContenders; ++i) contenders.push_back(i);
    for (int wanted = 1; wanted <= 3; ++wanted) {
        for (size_t i = kContenders; i < weighed.size() && contenders.size() < kMostContenders; ++i)
            if (relation(channel.candidates[weighed[i].candidate].service) == wanted)
                contenders.push_back(i);
    }
    return contenders;
}

bool cGuideMatcher::asGood(const tChannel& channel, const tWeighed& a, const tWeighed& b) const {
    const tCandidate& x = channel.candidates[a.candidate];
    const tCandidate& y = channel.candidates[b.candidate];
    if (_lineUp.copies(x.service, y.service)) return true;
    const tNameEvidence& ex = x.names[a.variant];
    const tNameEvidence& ey = y.names[b.variant];
    // Namesakes in the streams of the region the channel names ("ITV1
    // Westcountry" is ITV's in the West and in the South West).
    if (_lineUp.key(x.service) == _lineUp.key(y.service) && ex.region == REGION_STREAM &&
        ey.region == REGION_STREAM)
        return true;
    // The channel's names give both picture qualities of one channel
    // ("1-2-3.tv", "1-2-3.tv HD").
    const std::vector<size_t>& twins = _lineUp.twins(x.service);
    if (std::find(twins.begin(), twins.end(), y.service) == twins.end()) return false;
    const auto sameQuality = [](const tCandidate& candidate) {
        for (const tNameEvidence& names : candidate.names)
            if (names.quality == QUALITY_SAME && names.wordsAgree()) return true;
        return false;
    };
    return sameQuality(x) && sameQuality(y);
}

bool cGuideMatcher::namesConflict(const tChannel& a, const tChannel& b) const {
    if (a.variants.empty() || b.variants.empty()) return false;
    const tChannelName& x = a.variants.front().read;
    const tChannelName& y = b.variants.front().read;
    if ((!x.region.empty() && !y.region.empty() && x.region != y.region) ||
        x.quality != y.quality || x.timeshift != y.timeshift)
        return true;
    const tNameEvidence e = compareNames(x, y, {}, _context);
    for (const int kind : {LONE_OTHER, LONE_NAMING, LONE_NUMBER, LONE_FOREIGN})
        if (e.guideLone[kind] != 0 && e.serviceLone[kind] != 0) return true;
    return false;
}

bool cGuideMatcher::sameChannel(size_t a, size_t b, size_t service, bool samePlatform) const {
    if (samePlatform && _channels[a].platform != _channels[b].platform) return false;
    // Ids of two countries name two feeds ("VOX.at", "VOX.de").
    if (!_channels[a].idCountry.empty() && !_channels[b].idCountry.empty() &&
        _channels[a].idCountry != _channels[b].idCountry)
        return false;
    // Names that say two regions, qualities, timeshifts or variants name two
    // feeds, whatever they air in common hours.
    if (namesConflict(_channels[a], _channels[b])) return false;
    // Both carry the service's programmes, by the box's own events.
    const auto carries = [&](size_t c) {
        for (const tCandidate& candidate : _channels[c].candidates) {
            if (candidate.service != service) continue;
            const tAirWeight& air = candidate.air[_guideOffset];
            return air.agree >= tAirVerdict::kSeveral && air.agree * 10 >= air.compared * 7;
        }
        return false;
    };
    if (carries(a) && carries(b)) return true;
    // Or their names are one, but for words that add nothing.
    for (const tVariant& x : _channels[a].variants) {
        for (const tVariant& y : _channels[b].variants) {
            const tNameEvidence e = compareNames(x.read, y.read, {}, _context);
            if (e.wordsAgree() && e.quality == QUALITY_SAME && !e.otherTimeshift &&
                (e.region == REGION_NONE || e.region == REGION_SAME) &&
                x.read.region == y.read.region)
                return true;
        }
    }
    return false;
}

void cGuideMatcher::settleClaims(std::vector<tChannelMatch>& matches,
                                 const std::vector<std::vector<tWeighed>>& weighed,
                                 const tEvidenceWeights& weights) const {
    std::map<int, std::vector<size_t>> claims;
    for (size_t c = 0; c < matches.size(); ++c)
        if (matches[c].confident >= 0) claims[matches[c].confident].push_back(c);
    for (const auto& claim : claims) {
        const std::vector<size_t>& rivals = claim.second;
        const size_t service = static_cast<size_t>(claim.first);
        bool listedTwice = true;
        for (const size_t c : rivals)
            listedTwice = listedTwice && sameChannel(c, rivals[0], service, true);
        if (rivals.size() < 2 || listedTwice) continue;
        // The claim that weighs most keeps the service, by the margin; those
        // as close are the same channel for other platforms (which keep it
        // together, or go to the one for the box's own platform), or rivals
        // that no one keeps.
        const auto total = [&](size_t c) { return weighed[c].front().total; };
        size_t winner = rivals[0];
        for (const size_t c : rivals)
            if (total(c) > total(winner)) winner = c;
        // The same channel as the winner's keeps it too, for any platform,
        // unless one of them is for the box's own platform; a rival as
        // close leaves no one the service.
        bool ownPlatform = false, rivalClose = false;
        for (const size_t c : rivals) {
            const bool same = sameChannel(c, winner, service, false);
            ownPlatform = ownPlatform || (same && _channels[c].platform == kOwnPlatform);
            rivalClose = rivalClose || (!same && total(winner) - total(c) < weights[W_MARGIN] / 2);
        }
        std::vector<size_t> keep;
        for (const size_t c : rivals)
            if (!rivalClose && sameChannel(c, winner, service, false) &&
                (!ownPlatform || _channels[c].platform == kOwnPlatform))
                keep.push_back(c);
        for (const size_t c : rivals) {
            if (std::find(keep.begin(), keep.end(), c) != keep.end()) continue;
            matches[c].confident = -1;
            // A clear winner leaves the others no candidate but to say so.
            if (!keep.empty()) matches[c].candidates.clear();
            matches[c].doubt =
                keep.empty() ? ", its service is claimed as well by channel '" +
                                   _ids[c == winner ? (rivals[0] == winner ? rivals[1] : rivals[0])
                                                    : winner] +
                                   "'"
                             : "; its service goes to channel '" + _ids[keep.front()] + "'";
        }
    }
}

void cGuideMatcher::dropTakenNamesakes(std::vector<tChannelMatch>& matches,
                                       const std::vector<bool>& byNameAlone) const {
    std::map<size_t, size_t> takenBy;
    for (size_t c = 0; c < matches.size(); ++c)
        if (matches[c].confident >= 0) takenBy[static_cast<size_t>(matches[c].confident)] = c;
    for (size_t c = 0; c < matches.size(); ++c) {
        tChannelMatch& match = matches[c];
        if (!byNameAlone[c] || match.candidates.size() != 1) continue;
        const auto taken = takenBy.find(match.candidates.front());
        if (taken == takenBy.end()) continue;
        for (const tCandidate& candidate : _channels[c].candidates) {
            if (candidate.service != taken->first) continue;
            const tBoxService& service = _lineUp.services()[candidate.service];
            match.doubt = ", the box's " + quoted(service.name) + " (" + service.key +
                          ") airs other programmes (" + airText(candidate.air[_guideOffset]) +
                          ") and is channel '" + _ids[taken->second] + "'";
        }
        match.candidates.clear();
    }
}

std::vector<tChannelMatch> cGuideMatcher::decide(const tEvidenceWeights& weights) const {
    std::vector<std::vector<tWeighed>> weighed;
    std::vector<tChannelMatch> matches;
    std::vector<bool> byNameAlone(_channels.size(), false);
    for (size_t c = 0; c < _channels.size(); ++c) {
        weighed.push_back(weigh(_channels[c], weights));
        bool alone = false;
        matches.push_back(decideChannel(c, weighed.back(), weights, alone));
        byNameAlone[c] = alone;
    }
    settleClaims(matches, weighed, weights);
    dropTakenNamesakes(matches, byNameAlone);
    return matches;
}
