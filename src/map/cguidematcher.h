#ifndef QUARNEL_CGUIDEMATCHER_H
#define QUARNEL_CGUIDEMATCHER_H

#include <ctime>
#include <string>
#include <vector>

#include "cache/cairevidence.h"
#include "map/clineup.h"
#include "map/evidence.h"
#include "map/guidechannel.h"

// Decides which of the box's services each channel of a guide is, by every
// kind of evidence weighed in one sum (evidence.h): its names against each
// service's, what its id says, and its programmes against the box's own
// events. A channel is confident for the service whose sum clears
// "none of these" and the next service by the fitted margins; two channels
// that claim one service are weighed against each other the same way.
class cGuideMatcher {
  public:
    cGuideMatcher(std::vector<tBoxService> services, const cAirEvidence& air);

    // Gathers what every channel's names and programmes say of each
    // service; then decides, as often as wanted, with the weights given.
    void gather(const std::vector<tGuideChannel>& channels);
    std::vector<tChannelMatch> decide(const tEvidenceWeights& weights = fittedWeights()) const;
    std::vector<tChannelMatch> match(const std::vector<tGuideChannel>& channels) {
        gather(channels);
        return decide();
    }

    const std::vector<tBoxService>& services() const { return _lineUp.services(); }
    // The line-up's country, as the guide's channels of its services' very
    // names tell it (their ids' countries); "" when they do not.
    const std::string& homeCountry() const { return _context.homeCountry; }
    // How much later than the guide says its programmes air by the box's
    // own events (a guide that writes local time as UTC is an hour late:
    // -3600); 0 where they agree or nothing shows otherwise.
    time_t guideOffset() const { return kOffsets[_guideOffset]; }

    // What the fitting of the weights reads of the evidence gathered: of
    // channel `c`, its candidates and names; of each candidate, its service,
    // what it weighs by the name `v` (tFeatures) and by its programmes.
    size_t channelCount() const { return _channels.size(); }
    size_t candidateCount(size_t c) const { return _channels[c].candidates.size(); }
    size_t variantCount(size_t c) const { return _channels[c].variants.size(); }
    size_t candidateService(size_t c, size_t i) const { return _channels[c].candidates[i].service; }
    tFeatures candidateFeatures(size_t c, size_t i, size_t v) const {
        return featuresOf(_channels[c], _channels[c].candidates[i], v);
    }
    const tAirWeight& candidateAir(size_t c, size_t i) const {
        return _channels[c].candidates[i].air[_guideOffset];
    }

    static constexpr size_t kNoCandidate = static_cast<size_t>(-1);
    // How many of a channel's best candidates are weighed against each
    // other, and how many with those related to the first.
    static const size_t kContenders = 6;
    static const size_t kMostContenders = 24;
    // The offsets at which the programmes are compared with the events.
    static constexpr time_t kOffsets[] = {0, -3600, 3600, -7200, 7200};
    static const size_t kOffsetCount = sizeof(kOffsets) / sizeof(kOffsets[0]);

  private:
    // A name the channel goes by: a display name, or the one its id gives.
    struct tVariant {
        std::string text;
        tChannelName read;
        bool fromId;
    };
    // A service the channel may be, and what says so.
    struct tCandidate {
        size_t service;
        std::vector<tNameEvidence> names;  // against each variant
        tAirWeight air[kOffsetCount];
        bool weighed[kOffsetCount] = {};  // whether air[] holds the offset's weight
    };
    struct tChannel {
        std::vector<tVariant> variants;
        std::vector<tCandidate> candidates;
        // Its programmes, and the same made ready to weigh at the guide's offset.
        std::vector<tAiredProgramme> programmes;
        std::vector<tPreparedProgramme> prepared;
        std::string idCountry;        // the country its id names
        bool sitesId = false;         // the id is the site's, its country the site's
        std::string platform;         // a platform its names are for
        bool idOtherQuality = false;  // its id spells its name in another picture quality
    };
    // A candidate as weighed.
    struct tWeighed {
        size_t candidate;
        double names, air, total;
        double feed;         // what the names say of its being another feed (feedWeight)
        double againstNone;  // what it weighs against "none of these"
        size_t variant;      // the name that weighed most
    };

    std::vector<tVariant> variantsOf(const tGuideChannel& channel) const;
    // Whether names link enough to make the service a candidate.
    static bool worthWeighing(const tNameEvidence& names);
    tFeatures featuresOf(const tChannel& channel, const tCandidate& candidate,
                         size_t variant) const;
    void findHomeCountry(const std::vector<tGuideChannel>& channels);
    void gatherChannel(const tGuideChannel& channel, tChannel& gathered) const;
    void findGuideOffset();
    std::vector<tWeighed> weigh(const tChannel& channel, const tEvidenceWeights& weights) const;
    // `byNameAlone` says whether its best candidate is offered only for
    // having its name, its events differing.
    tChannelMatch decideChannel(size_t c, const std::vector<tWeighed>& weighed,
                                const tEvidenceWeights& weights, bool& byNameAlone) const;
    // A namesake offered by name alone that another channel's line takes is
    // no candidate: that channel is the one it airs.
    void dropTakenNamesakes(std::vector<tChannelMatch>& matches,
                            const std::vector<bool>& byNameAlone) const;
    void settleClaims(std::vector<tChannelMatch>& matches,
                      const std::vector<std::vector<tWeighed>>& weighed,
                      const tEvidenceWeights& weights) const;
    // The indices in `weighed` of the candidates weighed against each other.
    std::vector<size_t> contendersOf(const tChannel& channel,
                                     const std::vector<tWeighed>& weighed) const;
    // Whether either of two candidates is as right as the other for the
    // channel: copies of one channel, namesakes of the region it names, or
    // the two qualities of a channel its names give both of.
    bool asGood(const tChannel& channel, const tWeighed& a, const tWeighed& b) const;
    // Whether two guide channels' names say two feeds of a channel: two
    // regions, qualities or timeshifts, or each a word of its own.
    bool namesConflict(const tChannel& a, const tChannel& b) const;
    // Whether two guide channels that claim `service` are one channel listed
    // twice (for the same platform, where `samePlatform`): both carry its
    // programmes by the box's own events, or their names are one.
    bool sameChannel(size_t a, size_t b, size_t service, bool samePlatform) const;
    // Why a candidate falls short, in words: what its names or programmes say against it.
    std::string shortfall(const tChannel& channel, const tWeighed& best,
                          const tEvidenceWeights& weights) const;
    std::string airText(const tAirWeight& air) const;

    // Whether two services air alike, so that where the box's events cover
    // only one of them, those events say nothing between them: their events
    // share much (a network's national hours), or where one has none, they
    // are one family.
    cAirEvidence::tAlike alike(size_t a, size_t b) const;
    // How much candidate `a` of a channel leads candidate `b`: their names'
    // weights apart, and what their programmes weigh for one against the
    // other (cAirEvidence::weighAgainst).
    double leadOf(const tChannel& channel, const tWeighed& a, const tWeighed& b,
                  const tEvidenceWeights& weights) const;

    cLineUp _lineUp;
    const cAirEvidence& _air;
    tNameContext _context;
    std::set<std::string> _guideBrands;
    std::vector<std::string> _ids;
    std::vector<tChannel> _channels;
    size_t _guideOffset = 0;
};

#endif
