/*
 * Scores the names a guide gives a channel against a receiver's service names and suggests which
 * service fits. The constructor reads the service names under both rule sets; noteGuideNames adds
 * the guide's names to shared sets, which suggest reads but does not change. The whole guide
 * should be noted first, since names noted later can alter a suggestion. Channel and service pairs
 * go through scoreService, then copiesOfOneChannel and regionalNamesake settle services that share
 * the best name.
 */
#include "map/cchannelmatcher.h"

#include <algorithm>

#include "map/namerules.h"

cChannelMatcher::cChannelMatcher(std::vector<tBoxService> services)
    : _services(std::move(services)) {
    // Index i means the same service in _services, _names, _plainNames and _keys, and suggestions
    // hand out that index, so the vectors must grow together and keep their order.
    for (size_t i = 0; i < _services.size(); ++i) {
        _names.push_back(readChannelName(_services[i].name, SERVICE_NAME));
        _plainNames.push_back(readChannelName(_services[i].name, SERVICE_NAME, PLAIN_NAME_RULES));
        _keys.push_back(strictNameKey(_services[i].name));
        _boxForms.insert(qualityForm(_names.back()));
        _boxNamesHd = _boxNamesHd || _names.back().quality == "hd";
        noteVariant(_services[i].name, SERVICE_NAME);
    }
    for (const char* regional : kRegionalChannels)
        _withVariants.insert(readChannelName(regional, SERVICE_NAME).base);
    for (const auto& other : kOtherNames) {
        _otherNames.emplace_back(readChannelName(other[0]),
                                 readChannelName(other[1], SERVICE_NAME));
    }
}

void cChannelMatcher::noteGuideNames(const std::vector<std::string>& displayNames) {
    for (const std::string& shown : displayNames) {
        noteVariant(shown, GUIDE_NAME);
        const tChannelName read = readChannelName(shown);
        _guideForms.insert(qualityForm(read));
        _guideBases.insert(read.base);
        // scoreService looks up the base of whichever reading the rules call for, so the plain
        // reading is noted beside the other one.
        _guideBases.insert(readChannelName(shown, GUIDE_NAME, PLAIN_NAME_RULES).base);
    }
}

std::string cChannelMatcher::qualityForm(const tChannelName& name) {
    // The bars keep empty fields in place: base "x" in quality "hd" with no region or timeshift
    // gives "x|||hd".
    return name.base + "|" + name.region + "|" + name.timeshift + "|" + name.quality;
}

bool cChannelMatcher::onlyInOtherQuality(const tChannelName& channel,
                                         const tChannelName& service) const {
    if (channel.quality != "" || service.quality != "hd") return false;
    // Each side is looked up in the other's quality, the rest of its own name unchanged. Whether
    // the two names match at all is left to nameScore.
    tChannelName boxForm = service;
    boxForm.quality = channel.quality;
    tChannelName guideForm = channel;
    guideForm.quality = service.quality;
    return _boxForms.count(qualityForm(boxForm)) == 0 &&
           _guideForms.count(qualityForm(guideForm)) == 0;
}

bool cChannelMatcher::hdUnsaid(const tChannelName& channel, const tChannelName& service) const {
    return !_boxNamesHd && channel.quality == "hd" && service.quality.empty();
}

void cChannelMatcher::noteVariant(const std::string& name, tNameSide side) {
    const tChannelName read = readChannelName(name, side);
    if (!read.region.empty()) _withVariants.insert(read.base);
    const std::string qualified = qualifiedName(name, side);
    if (!qualified.empty()) _withVariants.insert(readChannelName(qualified, side).base);
}

bool cChannelMatcher::copiesOfOneChannel(size_t service) const {
    const tChannelName& name = _names[service];
    return !name.region.empty() || _withVariants.count(name.base) == 0;
}

std::vector<tChannelName> cChannelMatcher::namesOnTheBox(const tChannelName& channel,
                                                         tNameRules rules) const {
    std::vector<tChannelName> names = {channel};
    if (rules != UK_NAME_RULES) return names;
    // The search starts at the second word, so a name that begins with the language word keeps it
    // there; an empty list has no second word to step to.
    const auto language = std::find(channel.words.begin() + (channel.words.empty() ? 0 : 1),
                                    channel.words.end(), std::string(kLineUpsLanguage));
    if (language != channel.words.end()) {
        tChannelName unsaid = channel;
        unsaid.words.erase(unsaid.words.begin() + (language - channel.words.begin()));
        // The base is the words run together, so it is rebuilt once a word goes; left alone it
        // would still hold the language.
        unsaid.base.clear();
        for (const std::string& word : unsaid.words) unsaid.base += word;
        names.push_back(unsaid);
    }
    for (const auto& other : _otherNames) {
        // Compared with the name as given, not the form without the language word. Region,
        // timeshift and quality stay the guide's.
        if (other.first.base != channel.base) continue;
        tChannelName renamed = channel;
        renamed.words = other.second.words;
        renamed.base = other.second.base;
        names.push_back(renamed);
    }
    return names;
}

int cChannelMatcher::scoreService(const tChannelName& channel, size_t service, tNameRules rules,
                                  bool& agree) const {
    const tChannelName& name = rules == UK_NAME_RULES ? _names[service] : _plainNames[service];
    // The channel in the service's picture quality, where the service is the
    // only form of it.
    tChannelName asService = channel;
    if (onlyInOtherQuality(channel, name) || hdUnsaid(channel, name))
        asService.quality = name.quality;
    agree = markersAgree(asService, name);
    int score = nameScore(asService, name);
    // A service named as the channel's name begins, where the guide has no
    // channel of the service's name ("CNN" for "CNN International"; with a
    // "Quest" in the guide, "Quest Red" is a channel of its own).
    if (score == 0 && agree && asService.region == name.region &&
        _guideBases.count(name.base) == 0 && beginsName(name.words, asService.words))
        score = kBeginning;
    // A pair that had to borrow the service's quality is marked down, so it ranks below an equal
    // match in the right quality and may drop out of suggest's candidates.
    return asService.quality == channel.quality ? score : score - kOnlyOtherQuality;
}

int cChannelMatcher::regionalNamesake(const std::vector<size_t>& namesakes,
                                      const tChannelName& channel) const {
    // A bare compass point names no one region: ITV's West is not the BBC's.
    if (channel.region.empty() || channel.compassRegion) return -1;
    // The transport streams of the line-up's services named after that region.
    std::set<std::string> streams;
    // The namesakes may carry no region themselves, so the streams are gathered from the whole
    // line-up.
    for (size_t i = 0; i < _services.size(); ++i) {
        if (regionCovers(channel.region, _names[i].region))
            streams.insert(streamOf(_services[i].key));
    }
    // Namesakes in streams of one region are that region's channel, each
    // as good as another ("ITV1" in the West and in the South West are ITV's
    // West Country).
    for (const size_t i : namesakes) {
        if (streams.count(streamOf(_services[i].key)) != 0) return static_cast<int>(i);
    }
    return -1;
}

std::string cChannelMatcher::streamOf(const std::string& key) {
    // "12:34:56" gives "34": the colons are at 2 and 5, so two characters are taken from position
    // 3. A key with fewer than two colons gives an empty string.
    const size_t first = key.find(':');
    const size_t second = first == std::string::npos ? first : key.find(':', first + 1);
    return second == std::string::npos ? std::string() : key.substr(first + 1, second - first - 1);
}

tSuggestion cChannelMatcher::suggest(const std::vector<std::string>& displayNames,
                                     tNameRules rules) const {
    tSuggestion suggestion;
    if (!displayNames.empty()) suggestion.shownName = displayNames.front();
    // The best score of each service name over the display names; services
    // that share a name count once, by the first of them.
    struct tBest {
        int score;
        size_t service;
        bool agree;
    };
    // Keyed by strictNameKey: "Sonlife" and "SonLife" are one name.
    std::map<std::string, tBest> byName;
    int best = 0;
    for (const std::string& shown : displayNames) {
        const tChannelName read = readChannelName(shown, GUIDE_NAME, rules);
        for (const tChannelName& channel : namesOnTheBox(read, rules)) {
            for (size_t i = 0; i < _services.size(); ++i) {
                // A service without a key gets no score here and is left out of the namesakes
                // below, so it can never be suggested.
                if (_services[i].key.empty()) continue;
                bool agree = false;
                const int score = scoreService(channel, i, rules, agree);
                if (score < kCandidateScore) continue;
                const tBest found = {score, i, agree};
                auto entry = byName.emplace(_keys[i], found);
                // Only a higher score replaces an entry, so on a tie the service found first
                // stands; likewise shownName stays with the earliest display name to reach the
                // best score.
                if (!entry.second && score > entry.first->second.score) entry.first->second = found;
                if (score > best) {
                    best = score;
                    suggestion.shownName = shown;
                }
            }
        }
    }
    std::vector<tBest> ranked;
    for (const auto& entry : byName) ranked.push_back(entry.second);
    // byName is in key order; ranking by score and then by service index puts equal scores in
    // line-up order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const tBest& a, const tBest& b) {
        return a.score > b.score || (a.score == b.score && a.service < b.service);
    });
    if (ranked.empty()) return suggestion;
    // Regional variants that share the best one's name are told apart by
    // their keys alone: every one of them is a candidate, none is confident.
    const std::string& bestKey = _keys[ranked[0].service];
    std::vector<size_t> namesakes;
    for (size_t i = 0; i < _services.size(); ++i) {
        if (!_services[i].key.empty() && _keys[i] == bestKey) namesakes.push_back(i);
    }
    if (namesakes.size() > 1 && !copiesOfOneChannel(ranked[0].service)) {
        const int regional =
            regionalNamesake(namesakes, readChannelName(suggestion.shownName, GUIDE_NAME, rules));
        // The region tells which namesake is meant, not how well the name fits, so the score must
        // still reach 70.
        if (regional >= 0 && ranked[0].score >= kConfidentScore) {
            suggestion.confident = regional;
            suggestion.candidates = {static_cast<size_t>(regional)};
            suggestion.score = ranked[0].score;
            suggestion.platform = readChannelName(suggestion.shownName).platform;
            return suggestion;
        }
        // This list is not cut to kMostCandidates, and confident stays -1 and score 0.
        suggestion.candidates = namesakes;
        suggestion.sharedName = static_cast<int>(namesakes.size());
        return suggestion;
    }
    for (size_t i = 0; i < ranked.size() && i < kMostCandidates; ++i)
        suggestion.candidates.push_back(ranked[i].service);
    const tChannelName shown = readChannelName(suggestion.shownName, GUIDE_NAME, rules);
    const tChannelName& top = (rules == UK_NAME_RULES ? _names : _plainNames)[ranked[0].service];
    // Scores of 80 and 75 make the first confident if its markers agree; 80 and 80 make neither,
    // and 65 alone falls short of 70.
    if (ranked[0].score >= kConfidentScore && ranked[0].agree &&
        (ranked.size() == 1 || ranked[1].score < ranked[0].score)) {
        suggestion.confident = static_cast<int>(ranked[0].service);
        suggestion.score = ranked[0].score;
        suggestion.platform = shown.platform;
    } else {
        // Reasons are sought in the best candidate alone, and both flags may stay false, so a
        // caller cannot count on one being set.
        suggestion.radioStation = top.radio && !shown.radio;
        suggestion.onlySd = shown.quality == "hd" && top.quality.empty() && shown.base == top.base;
    }
    return suggestion;
}
