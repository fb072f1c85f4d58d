#ifndef QUARNEL_CNAMECHECKS_H
#define QUARNEL_CNAMECHECKS_H

#include <vector>

#include "map/cchannelmatcher.h"
#include "map/guidechannel.h"

// The checks of names that only hold for matches the names alone made
// confident: a site's id that says another quality, rival channels that
// claim one service, and feeds of Ireland of UK channels.
class cNameChecks {
  public:
    // `suggestions`: what the names made of each channel, in the guide's order.
    cNameChecks(const cChannelMatcher& names, const std::vector<tSuggestion>& suggestions)
        : _names(names), _suggestions(suggestions) {}

    // Takes the confidence from the matches that fail a check, saying why.
    void settle(const std::vector<tGuideChannel>& channels,
                std::vector<tChannelMatch>& matches) const;

  private:
    void settleIdsQuality(const std::vector<tGuideChannel>& channels,
                          std::vector<tChannelMatch>& matches) const;
    void settleClaims(const std::vector<tGuideChannel>& channels,
                      std::vector<tChannelMatch>& matches) const;
    void settleForeignFeeds(const std::vector<tGuideChannel>& channels,
                            std::vector<tChannelMatch>& matches) const;
    void settleIrishFeeds(const std::vector<tGuideChannel>& channels,
                          std::vector<tChannelMatch>& matches) const;

    const cChannelMatcher& _names;
    const std::vector<tSuggestion>& _suggestions;
};

#endif
