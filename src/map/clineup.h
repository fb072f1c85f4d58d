#ifndef QUARNEL_CLINEUP_H
#define QUARNEL_CLINEUP_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "guide/cchannelmap.h"
#include "map/channelname.h"

// The box's services as the matching knows them: each one's name read, the
// region its transport stream's names say, the brands that begin many of
// its names, and which services share a name and how.
class cLineUp {
  public:
    explicit cLineUp(std::vector<tBoxService> services);

    const std::vector<tBoxService>& services() const { return _services; }
    size_t size() const { return _services.size(); }
    const tChannelName& name(size_t s) const { return _names[s]; }
    const std::string& key(size_t s) const { return _keys[s]; }
    // The UK regions the services of its transport stream are named after
    // ("ITV1" beside "BBC ONE Lon" is London's).
    const std::set<std::string>& streamRegions(size_t s) const { return _streamRegions[s]; }
    // Words that begin the names of several services ("U&" of "U&Dave",
    // "U&Drama", "U&W"): a brand that guides may leave out.
    const std::set<std::string>& brands() const { return _brands; }
    // The words of the services' names, of three letters or more.
    const std::set<std::string>& words() const { return _words; }
    // Whether some service's name says HD: where none does, the box's names
    // say nothing of quality.
    bool namesHd() const { return _namesHd; }
    // The other services of the same name (strictNameKey).
    std::vector<size_t> namesakes(size_t s) const;
    // Tells the line-up a name the guide gives a channel: a name with a
    // region or a bracketed qualifier ("STV North", "That's TV (Humber)")
    // shows services of the rest of it to be a channel's variants.
    void noteGuideName(const std::string& name);
    // Whether two services of one name carry one channel (copies on two
    // multiplexes, a region's service twice) rather than a channel's
    // variants: one stream, a name that says its region, or a name no guide
    // name shows variants of and that few services share.
    bool copies(size_t a, size_t b) const;
    // The family of a service: the services of its name but for the region
    // their names or streams say ("BBC ONE Lon" and "BBC ONE Scot"; the
    // "ITV1" beside "BBC ONE Lon" and the one beside "BBC ONE Scot"), which
    // air alike in their national hours; -1 for a name of no words.
    int familyOf(size_t s) const { return _familyOf[s]; }
    // Whether service `b`'s name is `a`'s with more words of its own, as a
    // region's variant's is ("F3 LIMOUSIN" of "FRANCE 3").
    bool variantOf(size_t a, size_t b) const;
    // Of a service, the others of its channel in other picture qualities
    // (its region's, in a family), which air what it does; namesakes are
    // not twins, but copies or variants (copies()).
    const std::vector<size_t>& twins(size_t s) const { return _twins[s]; }
    // The countries the services' names say (ISO codes), with how many say each.
    const std::map<std::string, int>& countriesNamed() const { return _countriesNamed; }

    // The first words of many names of a list of names: its brands.
    static std::set<std::string> brandsOf(const std::vector<std::vector<std::string>>& names);

  private:
    // A channel has at most this many copies in a line-up.
    static const size_t kMostCopies = 3;

    std::vector<tBoxService> _services;
    std::vector<tChannelName> _names;
    std::vector<std::string> _keys;  // strictNameKey of each name
    std::vector<std::string> _streams;
    std::vector<std::set<std::string>> _streamRegions;
    std::map<std::string, std::vector<size_t>> _byKey;
    std::set<std::string> _brands;
    std::set<std::string> _words;
    // wordsKey of the names that guides give variants of.
    std::set<std::string> _withVariants;
    bool _namesHd = false;
    std::map<std::string, int> _countriesNamed;
    std::vector<int> _familyOf;
    std::vector<std::vector<size_t>> _twins;
};

#endif
