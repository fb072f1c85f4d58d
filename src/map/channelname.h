#ifndef QUARNEL_CHANNELNAME_H
#define QUARNEL_CHANNELNAME_H

#include <cstddef>
#include <string>
#include <vector>

// Channel names as the matching reads and compares them: the words, and the
// markers of quality, timeshift, region and platform set apart.

// A channel name in the parts the matching rules compare.
struct tChannelName {
    std::string base;                // the name's words run together
    std::vector<std::string> words;  // the same, word by word
    std::string region;              // a region's full name, "" for none
    bool compassRegion = false;      // the region named by a bare North, South, East or West
    std::string quality;             // "hd", "uhd", or "" (SD counts as none)
    std::string timeshift;           // "+1", "+24", …, "" for none
    std::string platform;            // "freeview", "vm", … as a guide marks it, "" for none
    bool radio = false;              // the name is a radio station's
};

// The digits a number word of channel names stands for ("two" is "2"), or
// `word` itself; `word` in lower case.
std::string digitsOfNumberWord(const std::string& word);

// Where a name comes from: a guide's display name, or a service's name.
enum tNameSide { GUIDE_NAME, SERVICE_NAME };

// Which rules read a name: the UK's too (its regions, platforms, brands and
// broadcasters' shortenings), or only those that hold for any country.
enum tNameRules { UK_NAME_RULES, PLAIN_NAME_RULES };

// A name read with the loose rules as well: number words as digits ("One"
// is "1"), "Channel" before a number dropped, quality and timeshift markers
// and region words (with their broadcast abbreviations and prefixes, "Lon"
// for "London") set apart, and in a guide's names the platform and feed
// ("(Freeview)", "(National England)") too.
tChannelName readChannelName(const std::string& name, tNameSide side = GUIDE_NAME,
                             tNameRules rules = UK_NAME_RULES);

// How well a guide's channel name and a service name agree, 0 (not at all)
// to 100 (the same).
int nameScore(const tChannelName& channel, const tChannelName& service);

// Whether two of a guide's names name one channel: the same words and
// markers for the same platform, "TV" at the end of one only ("Talking
// Pictures" and "Talking Pictures TV").
bool namesOneChannel(const std::string& a, const std::string& b);

// Whether the channel a service carries, in any quality or timeshift,
// also has an Irish feed ("U&Dave", "Channel 4 HD").
bool hasIrishFeed(const std::string& serviceName);

// Whether a channel of `channelRegion` may be a service of `serviceRegion`:
// the same region, or one that the channel's region covers.
bool regionCovers(const std::string& channelRegion, const std::string& serviceRegion);

// Whether the quality and timeshift markers agree, no two regions differ,
// and the channel names no region its service lacks ("Channel 4 (North)" is
// a regional variant, not "Channel 4"): a pair that fails this is never a
// confident match.
bool markersAgree(const tChannelName& channel, const tChannelName& service);

// Whether `shortWords` are, or abbreviate, the first words of the longer
// `full` ("CNN" of "CNN International", "F3 Nord" of "France 3 Nord Pas de
// Calais"), and what follows them is more than a sister channel's short
// word or number ("Quest Red", "RTL TVI", "High Street TV 2").
bool beginsName(const std::vector<std::string>& shortWords, const std::vector<std::string>& full);

// The name a variant's name qualifies in brackets, "" when it has no such
// qualifier: "That's TV (Humber)" is a variant of "That's TV"; "Blaze
// (Freeview)" and "ITV1 (HD)" only mark a platform or a quality.
std::string qualifiedName(const std::string& name, tNameSide side);
// The words of a name, case and accents folded, split at whatever is not a
// letter or digit ("Côte d'Azur" is "cote", "d", "azur"), number words as
// digits.
std::vector<std::string> foldedWords(const std::string& name);

// How many of a guide name's words a service's word stands for: the words
// whose beginnings, in a row, spell it ("Champ" for "Champagne", "B" for
// "Basse", "NOA" for "Nouvelle Aquitaine", "Languedocrous" for "Languedoc
// Roussillon"); 0 when it stands for none.
size_t wordsStoodFor(const std::string& word, const std::vector<std::string>& shown);

#endif
