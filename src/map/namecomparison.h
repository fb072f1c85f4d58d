#ifndef QUARNEL_NAMECOMPARISON_H
#define QUARNEL_NAMECOMPARISON_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "map/channelname.h"

// What comparing a guide's channel name with a service's name finds, word
// by word: which words stand for which, what the words left over are, and
// how the markers compare. Each finding is a piece of evidence the matching
// weighs (cevidence.h); the comparison itself decides nothing.

// How a word of one name stands for a word or words of the other.
enum tWordLink {
    LINK_SAME,          // the same word
    LINK_NUMBER,        // a number spelt out or in digits ("One", "1"; "Zwei", "2")
    LINK_JOINED,        // one word is the other's words written together ("ProSieben", "Pro 7")
    LINK_SPELLING,      // another spelling ("Oesterreich", "Österreich"; a letter off)
    LINK_PREFIX,        // one word begins the other ("Lon", "London")
    LINK_ABBREVIATION,  // letters of the other in order ("NDS", "Niedersachsen")
    LINK_INITIALS,      // the beginnings of the other's words ("IDF", "Ile de France"),
                        // or a letter for a word ("S-Anhalt", "F3")
    kWordLinks
};

// What a word is that the other name has nothing for.
enum tLoneWord {
    LONE_CHANNEL,       // says "channel" ("TV", "Fernsehen")
    LONE_LINK,          // joins two words, or an article
    LONE_PLATFORM,      // a platform the guide lists the channel for ("Freeview", "VM")
    LONE_HOME,          // the line-up's own country or language ("Deutschland", "English")
    LONE_FOREIGN,       // another country or language ("UK", "Italy", "Englisch")
    LONE_FEED,          // a part of the world a feed is for ("Europe", "International")
    LONE_TEMPORARY,     // new, or of a season ("NEU", "Christmas")
    LONE_BRAND,         // a brand that begins many names of its side ("U&", "ARD")
    LONE_ONE,           // the number 1 ("ITV" for "ITV1")
    LONE_NUMBER,        // any other number of one digit
    LONE_LARGE_NUMBER,  // a number of two digits or more ("HSE24")
    LONE_TRAILING,  // a word of the guide's after all of the service's name ("CNN International")
    LONE_NAMING,    // a word of the guide's that another service's name has ("Normandie")
    LONE_OTHER,     // a word of a name
    kLoneWords
};

// How the picture qualities compare.
enum tQualityRelation {
    QUALITY_SAME,
    QUALITY_UNSAID,        // the guide's is HD, the box names no service HD
    QUALITY_GUIDE_HIGHER,  // the guide's channel HD, the service SD
    QUALITY_GUIDE_LOWER,   // the guide's channel SD, the service HD
};

// How the UK regions the names say compare; a service whose name says
// none may be of the region its transport stream's services are named after.
enum tRegionRelation {
    REGION_NONE,          // neither says one
    REGION_SAME,          // the same, or one the guide's covers
    REGION_STREAM,        // the guide's, by the service's stream
    REGION_GUIDE_ONLY,    // only the guide's name says one
    REGION_SERVICE_ONLY,  // only the service's name says one
    REGION_OTHER,         // they differ (by name or by stream)
};

// What the comparing of two names found.
// A count of words in a name: small, as a matcher keeps one for every pair
// of names it weighs (names longer than this count saturate).
using tWordCount = uint16_t;

struct tNameEvidence {
    bool sameKey = false;  // the same name to the importer (strictNameKey)
    tWordCount links[kWordLinks] = {};
    // Of the shortenings (prefix, abbreviation, initials), those whose short
    // word is the guide's: broadcasters shorten their services' names,
    // guides seldom ("VOX" is not "VOXup").
    tWordCount guideShortens = 0;
    // Letters of the guide's words linked in full (the same word, a number,
    // words written together, another spelling), but for words that only
    // say "channel".
    int wholeLetters = 0;
    // Whether every word of the service's name but words that say "channel"
    // is linked in full.
    bool serviceInFull = false;
    static const int kWholeLetters = 2;
    tWordCount guideLone[kLoneWords] = {};
    tWordCount serviceLone[kLoneWords] = {};
    bool firstLinked = false;  // the first words (past words that add nothing) stand for each other
    tQualityRelation quality = QUALITY_SAME;
    bool otherTimeshift = false;
    bool otherRadio = false;  // one says radio, the other does not
    tRegionRelation region = REGION_NONE;

    int linked() const;
    // Whether every word of each that names the channel is linked to the
    // other's: what is left over only says "channel", joins words, names a
    // platform, a brand or the line-up's own country, or is the number 1.
    bool wordsAgree() const;
};

// What the comparison knows of where the names come from.
struct tNameContext {
    std::string homeCountry;                 // the line-up's (kCountries' code), "" if unknown
    std::vector<std::string> homeLanguages;  // its languages (ISO 639-1)
    bool boxNamesHd = true;                  // some service's name says HD
    const std::set<std::string>* guideBrands = nullptr;
    const std::set<std::string>* serviceBrands = nullptr;
    // The words of the services' names: a guide's word among them that a
    // service lacks names another of the box's channels.
    const std::set<std::string>* serviceWords = nullptr;
    // Whether a letter may stand for a word without a longer word linked
    // beside it ("F3" for "France 3", as between a line-up's own names).
    bool lettersAlone = false;
};

// The words of a name of its own (kinds LONE_OTHER to LONE_FOREIGN) that
// one name has and the other lacks, as a person would read them.
struct tNameDifference {
    std::vector<std::string> guideOnly, serviceOnly;
};

// Compares a guide's channel name with a service's; `streamRegions` are the
// regions its transport stream's services are named after. Where
// `difference` is given it receives the words that tell the names apart.
tNameEvidence compareNames(const tChannelName& guide, const tChannelName& service,
                           const std::set<std::string>& streamRegions, const tNameContext& context,
                           tNameDifference* difference = nullptr);

// Whether a word only names a platform ("Freeview"), or says "channel" ("TV").
bool isPlatformWord(const std::string& word);
bool isChannelWord(const std::string& word);

// The country a word names (a country's name, or a code that ends a name),
// "" for none.
std::string countryOfWord(const std::string& word, bool lastWord);
// The language a word names, "" for none.
std::string languageOfWord(const std::string& word, bool lastWord);

#endif
