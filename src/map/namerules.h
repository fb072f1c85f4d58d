#ifndef QUARNEL_NAMERULES_H
#define QUARNEL_NAMERULES_H

#include <cstddef>
#include <string>
#include <vector>

// The rules channel names are read and compared by, as data: the words and
// forms broadcasters and guides use, and what each kind of agreement scores.
// The UK's rules (its regions, platforms, brands, channels) say so.

// Number words that channel names spell out or write as digits.
inline const char* const kNumberWords[][2] = {
    {"one", "1"}, {"two", "2"},   {"three", "3"}, {"four", "4"}, {"five", "5"},
    {"six", "6"}, {"seven", "7"}, {"eight", "8"}, {"nine", "9"}, {"ten", "10"},
};

// Quality markers: what a word says of the picture ("" is standard definition).
inline const char* const kQualityWords[][2] = {
    {"hd", "hd"},  {"uhd", "uhd"},
    {"4k", "uhd"}, {"hdr", "uhd"},  // high dynamic range, which only UHD channels carry
    {"sd", ""},
};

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

// Words that broadcasters shorten in their services' names, and the
// shortening: "BBC RB 1" is "BBC Red Button 1".
inline const char* const kShortenedWords[][3] = {
    {"red", "button", "rb"},
    {"ulster", "tv", "utv"},
    {"ulster", "television", "utv"},
};

// Channels that guides name without their number: "ITV Granada" is ITV1.
inline const char* const kUnnumberedNames[][2] = {
    {"itv", "1"},
};

// Brands that a broadcaster puts before its channels' names and that guides
// leave out: UKTV's "U&Yesterday" is the guides' "Yesterday".
inline const char* const kBrandPrefixes[][2] = {
    {"u", "and"},
};

// Words that name the platform a guide lists the channel for, not the
// channel: "Blaze (Freeview)", "Talk [VM]", "ITV1 London HD (VM Custom)".
inline const char* const kPlatformForms[][3] = {
    {"vm", "custom", "vm"},
    {"freeview", "", "freeview"},
    {"vm", "", "vm"},
    // The English feed of a channel that has national ones is its main feed.
    {"national", "england", ""},
    {"england", "", ""},
};

// The language a UK line-up's channel speaks unless its name says another:
// "France 24 English" may be the box's "FRANCE 24", and "Al Jazeera English"
// is its "Al Jazeera English".
inline constexpr char kLineUpsLanguage[] = "english";

// Names that guides give a channel besides the one the box shows: a name the
// channel had before it was renamed ("Gems TV" is now "Gemporia"), or its full
// name ("NHK World-Japan" is "NHK WORLD"). Where a rename passed a name on to
// another channel (the Great! channels swapped "Movies" and "Mystery"), a
// guide's name may mean either, and no line is confident.
inline const char* const kOtherNames[][2] = {
    {"Gems TV", "Gemporia"},
    {"London Live", "London TV"},
    {"ITVBe", "ITV Quiz"},
    {"Great! Movies", "Great! Mystery"},
    {"Great! Mystery", "Great! Movies"},
    {"NHK World-Japan", "NHK WORLD"},
    {"SonLife Broadcasting Network", "Sonlife"},
};

// UK channels that also broadcast a feed of their own in Ireland, with
// Irish advertising or programmes (UKTV's Irish "Dave" goes without the
// "U&"): on an Irish guide, such a channel is not the UK service unless its
// id says it is the UK feed.
inline const char* const kChannelsWithIrishFeeds[] = {
    "Channel 4", "E4",  "Film4", "More4", "BBC Four", "Sky News",
    "Really",    "TLC", "Dave",  "W",     "Drama",
};

// Channels that broadcasters split into regional variants of one name, on
// any line-up: two services of such a name are two regions, never copies.
inline const char* const kRegionalChannels[] = {"BBC One", "BBC Two",   "ITV1",     "STV",
                                                "UTV",     "Channel 4", "That's TV"};

// Radio stations that share their name with a television channel of their
// brand ("Heart" and Heart TV): a service of such a name is the station, and
// a guide's channel of that name is only taken for it when its name says radio.
inline const char* const kRadioWithTvNamesakes[] = {"heart", "kiss", "magic", "kerrang", "capital"};

// Words by which a name says it is radio ("Smooth Radio", "Classic FM").
inline const char* const kRadioWords[] = {"radio", "fm"};

// What one side's name may add to the other's: "Together" is "Together TV".
inline constexpr char kTrailingTv[] = "tv";
inline constexpr int kWithoutTrailingTv = 90;

// The word that precedes a channel's number and adds nothing ("Channel 5" is "5").
inline constexpr char kChannelWord[] = "channel";

// Scores: the same words, or each word the start of the other's; what a region
// on one side only, or two regions that differ, take off; a marker that differs.
inline constexpr int kSameWords = 100;
inline constexpr int kWordPrefixes = 75;
inline constexpr int kAbbreviation = 72;
inline constexpr int kBeginning = 71;
// What must follow a service's name in a channel's for the beginning to
// count: fewer letters are more often a sister channel's own word.
inline constexpr size_t kFollowingLetters = 5;
inline constexpr int kOneSidedRegion = 15;
inline constexpr int kOtherRegion = 60;
inline constexpr int kOtherMarker = 50;
// What the other picture quality of one channel takes off where it is the
// only form of the channel on the box and in the guide.
inline constexpr int kOnlyOtherQuality = 10;

// The compass points, which name a region only as words of their own.
inline const char* const kCompassPoints[] = {"north", "south", "east", "west"};
// The words that may follow a timeshift's hours: "+1 hour", "+1hr".
inline const char* const kHourWords[] = {"hour", "hours", "hr", "hrs"};
// Words that join two others in a name, in the languages of Europe's
// line-ups: "Chasse et Pêche" is "Chasse Pêche".
inline const char* const kJoiningWords[] = {"and", "et", "und", "y", "e", "en"};
// A guide's word at least this long may stand for a service's word it
// begins ("Languedoc" for "Languedocrous").
inline constexpr size_t kWholeWordLetters = 4;

#endif
