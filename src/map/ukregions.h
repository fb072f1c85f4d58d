#ifndef QUARNEL_UKREGIONS_H
#define QUARNEL_UKREGIONS_H

#include <string>
#include <vector>

// The regions of the UK's broadcasters, as data: the BBC's and ITV's
// regions with the ways guides and broadcasts write them.

// Regions that broadcasters add to a channel's name, each with the ways guides
// and broadcasts write it, ITV's names for its regions among them ("Granada"
// is the North West, "Tyne Tees" the North East). A word of three letters or more also matches a
// region word of which it is the start ("Lon" for "London").
struct tRegion {
    const char* name;
    std::vector<std::vector<std::string>> forms;
    // The regions whose services a channel of this region may be: ITV's
    // West Country is the BBC's West and South West.
    std::vector<std::string> covers = {};
};
inline const tRegion kRegions[] = {
    {"london", {{"london"}, {"lon"}}},
    // The BBC's North East is North East & Cumbria, whichever way it is written.
    {"north east and cumbria",
     {{"north", "east", "and", "cumbria"},
      {"ne", "and", "c"},
      {"ne", "and", "cumbria"},
      {"nec"},
      {"north", "east"},
      {"n", "east"},
      {"ne"},
      {"tyne", "tees"}}},
    {"north west", {{"north", "west"}, {"n", "west"}, {"nwst"}, {"nw"}, {"granada"}}},
    {"south east", {{"south", "east"}, {"s", "east"}, {"se"}}},
    {"south west", {{"south", "west"}, {"s", "west"}, {"sw"}}},
    {"west country", {{"westcountry"}, {"west", "country"}}, {"west", "south west"}},
    {"east midlands", {{"east", "midlands"}, {"e", "mid"}, {"e", "midlands"}, {"emid"}}},
    {"west midlands",
     {{"west", "midlands"}, {"w", "mid"}, {"w", "midlands"}, {"wmid"}, {"central"}}},
    {"yorkshire and lincolnshire",
     {{"yorkshire", "and", "lincolnshire"},
      {"yorks", "and", "lincs"},
      {"yk", "and", "li"},
      {"yk", "and", "l"},
      {"y", "and", "l"}}},
    {"yorkshire", {{"yorkshire"}, {"yorks"}, {"yrks"}, {"yks"}}},
    // ITV's Border region is two, each with a service of its own.
    {"border scotland", {{"border", "scotland"}}},
    {"border england", {{"border", "england"}}},
    {"scotland", {{"scotland"}, {"scot"}}},
    {"wales", {{"wales"}, {"wal"}, {"cymru"}}},
    {"northern ireland", {{"northern", "ireland"}, {"n", "ireland"}, {"ni"}}},
    {"channel islands", {{"channel", "islands"}, {"ci"}, {"channel", "television"}}},
    {"oxford", {{"oxford"}, {"oxf"}}},
    {"cambridge", {{"cambridge"}, {"cambs"}, {"cambridgeshire"}}},
    {"south", {{"south"}, {"sth"}, {"meridian"}}},
    {"east", {{"east"}, {"anglia"}}},
    {"west", {{"west"}}},
    {"north", {{"north"}}},
};

// The compass points, which name a region only as words of their own.
inline const char* const kCompassPoints[] = {"north", "south", "east", "west"};

#endif
