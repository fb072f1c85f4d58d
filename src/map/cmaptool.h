#ifndef QUARNEL_CMAPTOOL_H
#define QUARNEL_CMAPTOOL_H

#include <ctime>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cache/cairevidence.h"
#include "guide/cchannelmap.h"
#include "map/cguidematcher.h"

// The box's services and its own events of them, from its database; false,
// with `error` saying why, when they cannot be read.
bool readBoxServices(const std::string& dbFile, std::vector<tBoxService>& services,
                     cAirEvidence& air, std::string& error);
// A guide's channels, each with its programmes in the time the box's own
// events cover; false, with `error`, when the guide cannot be read.
bool readGuideChannels(const std::string& guideFile, const cAirEvidence& air,
                       std::vector<tGuideChannel>& channels, std::string& error);

// quarnel-map: suggests the map file that maps a guide's channels to the
// receiver's services, confident lines for clear matches and commented ones
// for the owner to review; with -u, adds to an existing map without touching
// a line of it.
class cMapTool {
  public:
    cMapTool(std::ostream& out, std::ostream& err) : _out(out), _err(err) {}
    // How a confident line names a service: its name, or its key when the
    // name would not find it again (shared, blank-edged or with a '#').
    static std::string serviceText(const std::vector<tBoxService>& services, size_t index);
    // Runs the whole program; returns its exit status.
    int run(int argc, char* argv[]);

    static const int kExitOk = 0;
    static const int kExitError = 2;

  private:
    static const int kContinue = -1;

    int parseOptions(int argc, char* argv[]);
    void showUsage(std::ostream& to) const;
    // The existing map's text and the channels it mentions, in lines or comments.
    bool readExistingMap(std::string& text, std::set<std::string>& mentioned);
    // The map lines for `channels`, the counting comment first.
    // `takenBy`: of each service, the channel a confident line maps to it.
    void writeSuggestions(const cGuideMatcher& matcher, const std::vector<tGuideChannel>& channels,
                          const std::vector<tChannelMatch>& matches,
                          const std::vector<std::string>& takenBy);
    // A line that feeds a timeshifted service of the box ("Film4 +1") from
    // its base service's channel, shifted; confident where the service's
    // own events agree with the channel's programmes that much later.
    struct tShiftedLine {
        std::string text;
        bool confident;
    };
    // One for each timeshifted service no guide channel is or may be,
    // whose base service a confident line takes; none that `existing` has.
    std::vector<tShiftedLine> shiftedLines(const cGuideMatcher& matcher,
                                           const std::vector<tGuideChannel>& channels,
                                           const std::vector<tChannelMatch>& matches,
                                           const std::vector<std::string>& takenBy,
                                           const std::string& existing) const;
    // A confident line, with the service's name and key and what it rests on.
    std::string confidentLine(const std::vector<tBoxService>& services,
                              const tGuideChannel& channel, const tChannelMatch& match);
    // A candidate as a whole line to accept, with what tells it apart: its
    // provider, a service beside it in its transport stream, the line that
    // takes it already, its own events now and next.
    std::string candidateLine(const std::vector<tBoxService>& services, const std::string& channel,
                              size_t candidate, const std::vector<size_t>& candidates,
                              const std::string& takenBy) const;
    // "an hour early", "2 hours late".
    static std::string offsetText(time_t offset);

    std::ostream& _out;
    std::ostream& _err;
    std::string _dbFile;
    std::string _guideFile;
    std::string _updateFile;
    const cAirEvidence* _air = nullptr;
    std::vector<tShiftedLine> _shifted;
    time_t _now = 0;
};

#endif
