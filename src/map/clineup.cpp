#include "map/clineup.h"

#include "map/namecomparison.h"

cLineUp::cLineUp(std::vector<tBoxService> services) : _services(std::move(services)) {
    std::map<std::string, std::set<std::string>> regionsOfStream;
    std::vector<std::vector<std::string>> words;
    for (size_t s = 0; s < _services.size(); ++s) {
        _names.push_back(readChannelName(_services[s].name));
        _keys.push_back(strictNameKey(_services[s].name));
        _streams.push_back(transportStreamOf(_services[s].key));
        _byKey[_keys.back()].push_back(s);
        _namesHd = _namesHd || !_names.back().quality.empty();
        if (!_names.back().region.empty())
            regionsOfStream[_streams.back()].insert(_names.back().region);
        words.push_back(_names.back().words);
        for (const std::string& word : _names.back().words)
            if (word.size() >= 3) _words.insert(word);
        const std::vector<std::string>& w = _names.back().words;
        for (size_t i = 1; i < w.size(); ++i) {
            const std::string country = countryOfWord(w[i], i + 1 == w.size());
            if (!country.empty()) ++_countriesNamed[country];
        }
    }
    for (size_t s = 0; s < _services.size(); ++s) {
        const auto regions = regionsOfStream.find(_streams[s]);
        const bool any = regions != regionsOfStream.end() && !_streams[s].empty();
        _streamRegions.push_back(any ? regions->second : std::set<std::string>());
    }
    _brands = brandsOf(words);
    std::map<std::string, int> families;
    std::set<std::string> regional;  // families some member of which says a region
    std::vector<std::string> familyKeys, regions;
    for (size_t s = 0; s < _services.size(); ++s) {
        const tChannelName& name = _names[s];
        const std::string family = wordsKey(name.words) + "|" + name.timeshift;
        std::string region = name.region;
        if (region.empty())
            for (const std::string& r : _streamRegions[s]) region += r + ",";
        if (!region.empty()) regional.insert(family);
        familyKeys.push_back(family);
        regions.push_back(region);
        _familyOf.push_back(
            name.words.empty()
                ? -1
                : families.emplace(family, static_cast<int>(families.size())).first->second);
    }
    // A region's channel is one in any quality; in a family of regions, a
    // service whose region nothing says is its stream's.
    std::map<std::string, std::vector<size_t>> byChannel;
    for (size_t s = 0; s < _services.size(); ++s) {
        if (_familyOf[s] < 0) continue;
        std::string region = regions[s];
        if (region.empty() && regional.count(familyKeys[s]) != 0) region = "stream " + _streams[s];
        byChannel[familyKeys[s] + "|" + region].push_back(s);
    }
    _twins.resize(_services.size());
    for (const auto& channel : byChannel) {
        // Twins are few: a channel's SD and HD services, not a local
        // channel's namesakes in every town.
        if (channel.second.size() > kMostCopies + 1) continue;
        // Namesakes are copies or variants (copies()), not twins.
        for (const size_t s : channel.second)
            for (const size_t other : channel.second)
                if (other != s && _keys[other] != _keys[s]) _twins[s].push_back(other);
    }
}

std::set<std::string> cLineUp::brandsOf(const std::vector<std::vector<std::string>>& names) {
    // A brand begins three names at least, each going on with words of its own.
    std::map<std::string, std::set<std::string>> followers;
    for (const std::vector<std::string>& words : names) {
        if (words.size() < 2) continue;
        std::string rest;
        for (size_t i = 1; i < words.size(); ++i) rest += words[i] + " ";
        followers[words[0]].insert(rest);
    }
    std::set<std::string> brands;
    for (const auto& first : followers)
        if (first.second.size() >= 3) brands.insert(first.first);
    return brands;
}

std::vector<size_t> cLineUp::namesakes(size_t s) const {
    std::vector<size_t> others;
    for (const size_t o : _byKey.at(_keys[s]))
        if (o != s) others.push_back(o);
    return others;
}

void cLineUp::noteGuideName(const std::string& name) {
    const tChannelName read = readChannelName(name);
    if (!read.region.empty()) _withVariants.insert(wordsKey(read.words));
    const size_t open = name.find('(');
    const size_t close = open == std::string::npos ? open : name.find(')', open);
    if (open == std::string::npos || open == 0 || close == std::string::npos) return;
    // What the brackets hold, unless it only marks a platform or a quality.
    const tChannelName inside = readChannelName("x " + name.substr(open + 1, close - open - 1));
    bool qualifies = false;
    for (size_t i = 1; i < inside.words.size(); ++i)
        qualifies =
            qualifies || !(isPlatformWord(inside.words[i]) || isChannelWord(inside.words[i]));
    if (qualifies || !inside.region.empty())
        _withVariants.insert(wordsKey(readChannelName(name.substr(0, open)).words));
}

bool cLineUp::variantOf(size_t a, size_t b) const {
    tNameContext context;
    context.lettersAlone = true;
    const tNameEvidence e = compareNames(_names[b], _names[a], _streamRegions[a], context);
    // Every word of a's name stands for b's; b has words of its own.
    if (e.linked() < 2 && e.wholeLetters < 3) return false;
    for (int kind = 0; kind < kLoneWords; ++kind)
        if (kind != LONE_CHANNEL && kind != LONE_LINK && e.serviceLone[kind] != 0) return false;
    return !e.otherTimeshift;
}

bool cLineUp::copies(size_t a, size_t b) const {
    if (_keys[a] != _keys[b]) return false;
    if (_streams[a] == _streams[b] || !_names[a].region.empty()) return true;
    // Many namesakes are a channel's variants (a local channel in every
    // town, a network's regions), and so are those a guide names apart.
    return _byKey.at(_keys[a]).size() <= kMostCopies &&
           _withVariants.count(wordsKey(_names[a].words)) == 0;
}
