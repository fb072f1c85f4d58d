#ifndef QUARNEL_CGUIDEMATCHER_H
#define QUARNEL_CGUIDEMATCHER_H

#include <string>
#include <vector>

#include "cache/cairevidence.h"
#include "map/cchannelmatcher.h"
#include "map/guidechannel.h"

// Decides which of the box's services each channel of a guide is, by every
// kind of evidence, in one place: the box's own events (a channel whose
// programmes are a service's, at its times, is that service, whatever either
// is called; one whose programmes disagree is never it), then the names and
// what the channel ids say, then the claims of rival channels.
class cGuideMatcher {
  public:
    cGuideMatcher(std::vector<tBoxService> services, const cAirEvidence& air);

    std::vector<tChannelMatch> match(const std::vector<tGuideChannel>& channels);

    const std::vector<tBoxService>& services() const { return _names.services(); }

    // The channel's display names, told the region its id's feed names where
    // they name none (guides whose ids read "BBCOne.uk@London").
    static std::vector<std::string> namesWithFeed(const tGuideChannel& channel);

  private:
    // The match by names (and the name the id gives) alone.
    tSuggestion byNames(const tGuideChannel& channel, tNameRules rules) const;
    // The match by the box's own events, where they decide; else the names'
    // with what the events say of it.
    tChannelMatch weigh(const tGuideChannel& channel, const tSuggestion& names,
                        tNameRules rules) const;
    // The services a channel's programmes are consistent with, and how.
    using tAgreeing = std::vector<std::pair<tAirVerdict, size_t>>;
    // How far the events decide among the services they agree with:
    // wholly; all but a programme here and there (which may be a region's
    // own, so namesakes are not taken for copies); or too few to decide, so
    // that the names must fit the service, its quality and timeshift too,
    // even when it is the only one.
    enum tAirStrength { AIR_DECIDES, AIR_SLIPS, AIR_FEW };
    // Of those services, the one the names tell, made the match's confident
    // service; -1, with the match's candidates and doubt, when none is.
    int chooseAmong(const tGuideChannel& channel, const tSuggestion& names,
                    const tAgreeing& agreeing, tAirStrength air, tNameRules rules,
                    tChannelMatch& match) const;
    // Of the names' candidates for a channel they are not sure of, the one
    // whose own events agree with its programmes where every other one's
    // disagree ("Great! Movies", renamed, is the box's "Great! Mystery" or
    // its "Great! Movies"); -1 when the events do not single one out.
    int borneOutCandidate(const tGuideChannel& channel, const tSuggestion& names) const;
    // Whether a channel's name and a service's say the same timeshift and
    // picture quality (an HD channel's quality is unsaid on a box that
    // names none of its services HD).
    bool sameMarkers(const tChannelName& shown, const tChannelName& service) const;
    static tAirVerdict verdictOf(const tAgreeing& agreeing, int service);
    // Of services that carry the channel's programmes alike, the one the
    // names tell; -1 when they cannot.
    int tellApart(const tGuideChannel& channel, const tAgreeing& agreeing, tAirStrength air,
                  tNameRules rules) const;
    // Services the events agree with, by name (strictNameKey), in the order
    // of their agreement.
    struct tNameGroup {
        std::string key;
        std::vector<size_t> services;
        bool allAgree;  // each of them agrees (tAirVerdict::agrees)
    };
    // Of the box's services of the group's name, the one the region the
    // channel names tells: that service where its events agree too, -1
    // where they did not; kNoRegion where no region tells.
    int byRegion(const tGuideChannel& channel, const tNameGroup& group, tNameRules rules) const;
    static const int kNoRegion = -2;
    // The box's services of a name (strictNameKey), whether their events
    // spoke or not.
    std::vector<size_t> namesakesOf(const std::string& key) const;
    // Keeps the groups of the channels (in any picture quality) holding a
    // service whose events agree with a long run of the channel's programmes
    // without a miss, where any does.
    void narrowToLongRuns(std::vector<tNameGroup>& groups, const tAgreeing& agreeing) const;
    // Whether the events tell the chosen service from its namesakes: its own
    // agree without a miss, each namesake's differ where they agree (a
    // variant, one of them at least), agree as long (a copy) or, against a
    // long run, are too few to say.
    bool eventsTellNamesakes(const tGuideChannel& channel, const tAgreeing& agreeing, int chosen,
                             const std::vector<size_t>& namesakes) const;
    // Of the groups, the first service of the one the names tell clearly
    // (by score and by the words that set it apart), or -1; `bestScore` is
    // the best name score.
    int bestByNames(const tGuideChannel& channel, const std::vector<tNameGroup>& groups,
                    tAirStrength air, tNameRules rules, int& bestScore) const;
    // The best agreeing service, where its events agree with a long run of
    // the channel's programmes without a miss and no service of another name
    // agrees with more than now and next; -1 otherwise.
    int onlyOneFullyAgrees(const tAgreeing& agreeing) const;
    static const int kLongRun = 10;
    // Of those services, the one whose own words (those not in every name)
    // the channel's names say, and say most of; -1 when none or a tie.
    int byOwnWords(const tGuideChannel& channel, const std::vector<size_t>& alike) const;

    // The rules a guide's names are read by: the UK's, unless more of its
    // ids name another country than name the UK or Ireland ("France3.fr").
    static tNameRules rulesOfGuide(const std::vector<tGuideChannel>& channels);
    // The rules for one channel: by the country its id names, else the guide's.
    static tNameRules rulesOfChannel(const std::string& id, tNameRules guideRules);
    cChannelMatcher _names;
    const cAirEvidence& _air;
    // The name scores of the confident matches, for settling rival claims.
    std::vector<tSuggestion> _suggestions;
};

#endif
