#ifndef QUARNEL_GUIDECHANNEL_H
#define QUARNEL_GUIDECHANNEL_H

#include <ctime>
#include <string>
#include <vector>

#include "cache/cairevidence.h"

// A guide's channel as the matching knows it: its id, its display names, and
// its programmes in the time the box's own events cover.
struct tGuideChannel {
    std::string id;
    std::vector<std::string> names;
    std::vector<tAiredProgramme> programmes;
};

// What the matching makes of one guide channel, and why.
struct tChannelMatch {
    // The service matched, or -1; the candidates to offer otherwise, best first.
    int confident = -1;
    std::vector<size_t> candidates;
    // The name the channel matched by (its first display name when none did).
    std::string shownName;
    // What a confident line rests on ("23 of 25 programmes agree with the
    // box's own events", "by name"), or why an uncertain one is uncertain
    // (", 3 services named \"ITV1\"", ...); "" for none.
    std::string evidence;
    std::string doubt;
    // Where the programmes agree with the best candidate's events only at
    // another time than the guide's: how much later (or earlier) they air.
    time_t offset = 0;
};

#endif
