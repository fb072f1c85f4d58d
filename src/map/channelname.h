#ifndef QUARNEL_CHANNELNAME_H
#define QUARNEL_CHANNELNAME_H

#include <string>
#include <vector>

// Channel names as the matching reads them: the words that name the
// channel, and the markers of picture quality, timeshift, radio and region
// set apart. Reading is the same for a guide's names and a service's; what
// a word is worth is the comparison's to say.

// A channel name in the parts the matching compares.
struct tChannelName {
    std::vector<std::string> words;  // folded, markers and region taken out
    std::string region;              // a UK broadcast region (ukregions.h), "" for none
    bool compassRegion = false;      // the region named by a bare North, South, East or West
    std::string quality;             // "hd", "uhd", or "" (SD counts as none)
    std::string timeshift;           // "+1", "+24", …, "" for none
    bool radio = false;              // a word says radio
    std::string key;                 // the whole name's strictNameKey (the importer's)
};

tChannelName readChannelName(const std::string& name);

// The words of a name as reading splits them: case and accents folded,
// letters and digits apart ("ITV1" is "itv", "1"), "&" as "and", "*" as
// "star", "+N" as one word and any other "+" as "plus".
std::vector<std::string> nameWords(const std::string& name);

// The digits a number word stands for ("zwei" is "2"), or "" for a word
// that is none.
std::string digitsOfNumberWord(const std::string& word);

// Whether a word is all digits.
bool isNumberWord(const std::string& word);

// Whether a channel of `channelRegion` may be a service of `serviceRegion`:
// the same region, or one that the channel's region covers.
bool regionCovers(const std::string& channelRegion, const std::string& serviceRegion);

// The name's words run together, number words as digits: two names of one
// key are the same name written apart or together ("Pro 7", "ProSieben").
std::string wordsKey(const std::vector<std::string>& words);

#endif
