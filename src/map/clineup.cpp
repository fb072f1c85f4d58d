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
    std::map<std::string, int> families, channels;
    for (size_t s = 0; s < _services.size(); ++s) {
        const tChannelName& name = _names[s];
        if (name.words.empty()) {
            _families.familyOf.push_back(-1);
            _families.channelOf.push_back(-1);
            continue;
        }
        std::vector<std::string> head = {name.words[0]};
        if (name.words.size() > 1 &&
            (isNumberWord(name.words[1]) || !digitsOfNumberWord(name.words[1]).empty()))
            head.push_back(name.words[1]);
        const std::string channel = wordsKey(name.words) + "|" + name.region + "|" + name.timeshift;
        _families.familyOf.push_back(
            families
                .emplace(wordsKey(head) + "|" + name.timeshift, static_cast<int>(families.size()))
                .first->second);
        _families.channelOf.push_back(
            channels.emplace(channel, static_cast<int>(channels.size())).first->second);
    }
    _families.members.resize(families.size());
    for (size_t s = 0; s < _services.size(); ++s)
        if (_families.familyOf[s] >= 0)
            _families.members[static_cast<size_t>(_families.familyOf[s])].push_back(s);
    std::map<int, std::vector<size_t>> byChannel;
    for (size_t s = 0; s < _services.size(); ++s)
        if (_families.channelOf[s] >= 0) byChannel[_families.channelOf[s]].push_back(s);
    _families.twins.resize(_services.size());
    for (size_t s = 0; s < _services.size(); ++s) {
        if (_families.channelOf[s] < 0) continue;
        const std::vector<size_t>& same = byChannel[_families.channelOf[s]];
        // Twins are few: a channel's SD and HD services, not a local channel's
        // namesakes in every town.
        if (same.size() > kMostCopies + 1) continue;
        for (const size_t other : same)
            if (other != s) _families.twins[s].push_back(other);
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

bool cLineUp::copies(size_t a, size_t b) const {
    if (_keys[a] != _keys[b]) return false;
    if (_streams[a] == _streams[b] || !_names[a].region.empty()) return true;
    // Many namesakes are a channel's variants (a local channel in every
    // town, a network's regions), and so are those a guide names apart.
    return _byKey.at(_keys[a]).size() <= kMostCopies &&
           _withVariants.count(wordsKey(_names[a].words)) == 0;
}
