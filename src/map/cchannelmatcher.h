#ifndef QUARNEL_CCHANNELMATCHER_H
#define QUARNEL_CCHANNELMATCHER_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "guide/cchannelmap.h"
#include "map/channelname.h"

// What the matching makes of one guide channel.
struct tSuggestion {
    // Index of the service confidently matched, or -1.
    int confident = -1;
    // Its score, and the platform the matching display name names.
    int score = 0;
    std::string platform;
    // The best candidates, best first (the confident one included).
    std::vector<size_t> candidates;
    // The display name that matched best (the first when none did).
    std::string shownName;
    // Why a channel with a best candidate is not confident: how many
    // services share that candidate's name (0 when that is not why).
    int sharedName = 0;
    // The best candidate is a radio station, and the channel's name does not
    // say radio; or the channel is an HD one the best candidate carries in SD.
    bool radioStation = false;
    bool onlySd = false;
};

// Matches guide channels to a receiver's services.
class cChannelMatcher {
  public:
    explicit cChannelMatcher(std::vector<tBoxService> services);

    const std::vector<tBoxService>& services() const { return _services; }
    // Whether some service's name says HD: where none does, the box's
    // names say nothing of quality.
    bool namesHd() const { return _boxNamesHd; }

    // Tells the matcher a guide channel's names. A guide that names a channel
    // with regions ("ITV1 London") shows the services that share its name
    // ("ITV1") to be regional variants; otherwise they are copies of one
    // channel ("E4+1" on two multiplexes), and one of them is as good as another.
    void noteGuideNames(const std::vector<std::string>& displayNames);

    // The loose rules, for a suggested map: confident only for a clear best
    // score with agreeing markers; ties and weak scores stay candidates.
    tSuggestion suggest(const std::vector<std::string>& displayNames,
                        tNameRules rules = UK_NAME_RULES) const;

    // A confident score is at least this, and clear of the next by this.
    static const int kConfidentScore = 70;
    static const int kCandidateScore = 25;
    static const size_t kMostCandidates = 3;

    // Of services that share a name, the first in a transport stream of the
    // line-up's services named after the channel's region ("ITV1 London" is
    // the "ITV1" beside "BBC ONE Lon"); -1 when no such stream has one.
    int regionalNamesake(const std::vector<size_t>& namesakes, const tChannelName& channel) const;

    // Whether services of one name (by strictNameKey) carry one channel: a
    // regional service's copies ("BBC ONE South" twice), or a channel that no
    // name of the line-up or the guide gives regions.
    bool copiesOfOneChannel(size_t service) const;

  private:
    // How well `channel` and the service agree (nameScore), and in `agree`
    // whether their markers do (markersAgree); the other picture quality
    // counts as the service's where the service is the only form of it.
    int scoreService(const tChannelName& channel, size_t service, tNameRules rules,
                     bool& agree) const;
    // The middle number of a service key, which groups a region's services.
    static std::string streamOf(const std::string& key);
    // The names `channel` may go by on the box: its own, and those it had
    // or has besides.
    std::vector<tChannelName> namesOnTheBox(const tChannelName& channel, tNameRules rules) const;
    // A name's words, region, timeshift and quality, as one key.
    static std::string qualityForm(const tChannelName& name);
    // Whether `service` is the box's only form, in HD, of the SD `channel`:
    // HD and SD of one channel carry the same programmes ("GB News" is the
    // box's only "GB News HD"). Where the box has the SD form too, or the
    // guide lists the HD one, each goes with its own. A guide's HD channel
    // never takes an SD service this way: a platform's HD feed is often a
    // channel of its own.
    bool onlyInOtherQuality(const tChannelName& channel, const tChannelName& service) const;
    // Whether the box names none of its services HD, so that an SD name
    // says nothing of an HD `channel`: a line-up that leaves quality out
    // carries its HD channels under their plain names.
    bool hdUnsaid(const tChannelName& channel, const tChannelName& service) const;
    // Notes the channel a name is a variant of: its name without the
    // region ("ITV1 London") or the bracketed qualifier ("That's TV (Humber)").
    void noteVariant(const std::string& name, tNameSide side);

    std::vector<tBoxService> _services;
    std::vector<tChannelName> _names;
    // The same, read with the rules for any country.
    std::vector<tChannelName> _plainNames;
    // strictNameKey of each service's name.
    std::vector<std::string> _keys;
    // The names (tChannelName::base) of channels that some name shows to
    // have regional or other variants.
    std::set<std::string> _withVariants;
    // The qualityForm of each service's name and of each name the guide gives.
    std::set<std::string> _boxForms;
    std::set<std::string> _guideForms;
    // The base of each name the guide gives.
    std::set<std::string> _guideBases;
    // Whether some service's name says HD.
    bool _boxNamesHd = false;
    // kOtherNames, read: what a guide says, and the box's name for it.
    std::vector<std::pair<tChannelName, tChannelName>> _otherNames;
};

#endif
