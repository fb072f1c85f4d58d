#ifndef QUARNEL_CMAPTOOL_H
#define QUARNEL_CMAPTOOL_H

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cchannelmap.h"

// quarnel-map: suggests the map file that maps a guide's channels to the
// receiver's services, confident lines for clear matches and commented ones
// for the owner to review; with -u, adds to an existing map without touching
// a line of it.
class cMapTool {
  public:
    cMapTool(std::ostream& out, std::ostream& err) : _out(out), _err(err) {}
    // Runs the whole program; returns its exit status.
    int run(int argc, char* argv[]);

    static const int kExitOk = 0;
    static const int kExitError = 2;

    // A guide's channel: its id and display names.
    struct tChannel {
        std::string id;
        std::vector<std::string> names;
    };

  private:
    static const int kContinue = -1;

    int parseOptions(int argc, char* argv[]);
    void showUsage(std::ostream& to) const;
    bool readServices(std::vector<tBoxService>& services);
    bool readChannels(std::vector<tChannel>& channels);
    // The existing map's text and the channels it mentions, in lines or comments.
    bool readExistingMap(std::string& text, std::set<std::string>& mentioned);
    // The map lines for `channels`, the counting comment first.
    void writeSuggestions(const cChannelMatcher& matcher, const std::vector<tChannel>& channels);
    // Where several channels of different names are confident of one
    // service, only the clearly best keeps it; the others become uncertain. For each channel, the
    // one that kept the service it lost (-1 for none, or when no channel did).
    static std::vector<int> settleClaims(std::vector<tSuggestion>& suggestions);
    // What the matching makes of `channel`: by its display names, else by
    // the name its id gives, when that is confident.
    static tSuggestion suggestionFor(const cChannelMatcher& matcher, const tChannel& channel);
    // The channel's display names, told the region its id's feed names where
    // they name none (guides whose ids read "BBCOne.uk@London").
    static std::vector<std::string> namesWithFeed(const tChannel& channel);
    // Whether the channels `rivals` matched by the same name apart from a platform.
    static bool samePlatformless(const std::vector<tSuggestion>& suggestions,
                                 const std::vector<size_t>& rivals);
    // A feed of another country (an Irish site's "Channel 4 HD") is not the
    // UK service when the guide also lists the channel's UK feed: it becomes
    // uncertain. For each channel, that UK feed (-1 for none).
    static std::vector<int> settleForeignFeeds(const std::vector<tChannel>& channels,
                                               std::vector<tSuggestion>& suggestions);
    // A site's id that spells the channel's name with another picture
    // quality than the display name ("tv24.co.uk:bbc-one-south-east" shown
    // as "BBC One S East HD") leaves its quality in doubt: the channel becomes
    // uncertain. For each channel, whether it did.
    static std::vector<bool> settleIdsQuality(const std::vector<tChannel>& channels,
                                              std::vector<tSuggestion>& suggestions);
    // An Irish guide's channel is not the UK service when the channel has an
    // Irish feed of its own ("Dave" on an Irish site is UKTV's Irish Dave,
    // not the UK's "U&Dave"): it becomes uncertain. For each channel, whether it did.
    static std::vector<bool> settleIrishFeeds(const std::vector<tChannel>& channels,
                                              std::vector<tSuggestion>& suggestions,
                                              const std::vector<tBoxService>& services);
    // How a confident line names a service: its name, or its key when the
    // name would not find it again (shared, blank-edged or with a '#').
    static std::string serviceText(const std::vector<tBoxService>& services, size_t index);

    std::ostream& _out;
    std::ostream& _err;
    std::string _dbFile;
    std::string _guideFile;
    std::string _updateFile;
};

#endif
