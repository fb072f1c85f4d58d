#ifndef QUARNEL_CXMLTVDATA_H
#define QUARNEL_CXMLTVDATA_H

#include <ctime>
#include <string>
#include <vector>

#include "dvb/eventencoding.h"
#include "dvb/iepgdata.h"
#include "guide/zonetime.h"

// One programme of an XMLTV guide, with the texts already chosen and
// cleaned, and its encoding as a DVB EIT event.
class cXmltvData : public iEpgData {
  public:
    explicit cXmltvData(std::string key);
    ~cXmltvData() override;

    void getEventStruct(U8*& data, int& length) const override;

    // Sets start and stop; the duration follows.
    void setTimes(time_t start, time_t stop);

    // The short text: the sub-title and the season and episode ("Pilot (S1
    // Ep8)", "S1 Ep8"), else the sub-title, else the episode as people read it.
    std::string shortText() const;

    std::string title;
    std::string subTitle;
    // The episode number as people read it, for the short text when there is
    // no sub-title and no season.
    std::string episode;
    int season = 0;         // from 1; 0 when the guide does not say
    int episodeNumber = 0;  // from 1; 0 when the guide does not say
    std::string description;
    std::string language = "eng";        // ISO 639-2 of the title
    std::string descriptionLanguage;     // ISO 639-2 of the description; "" for the title's
    tTextEncoding encoding = TEXT_UTF8;  // how its texts are written
    // Year, country, credits, stars and repeat as short sentences after the description.
    std::vector<std::string> sentences;
    int minimumAge = 0;
    std::string ratingCountry = "GBR";
    std::vector<U8> contents;  // content bytes in guide order, at most four
    std::vector<tComponent> components;
    std::vector<tCrid> crids;
};

// An XMLTV time: "YYYYMMDDhhmmss" or an initial part of it (at least the
// year), optionally followed by a blank and a UTC offset "+hhmm"/"-hhmm" (or
// "+hh:mm") or a zone name guides use ("Z", "UTC", "BST", "CET", "EST", …);
// without one, UTC. -1 when not a valid time or the zone is not known.
time_t parseXmltvTime(const std::string& text);
// The same read as a wall-clock time of `zone`, whatever offset it gives
// (guides that label local time +0000); `previousEnd` as localToUtc takes it.
time_t parseXmltvTime(const std::string& text, const cZoneClock& zone, time_t previousEnd);
// Its fields as a wall-clock time, and the offset it gives; false when it
// is no time.
bool readXmltvTime(const std::string& text, struct tm& wall, long& offset);

// The episode of an "xmltv_ns" episode number "s.e/t.p" (zero-based):
// "Episode e+1 of t", "Episode e+1" without a total, empty without an episode.
std::string xmltvNsEpisode(const std::string& text);

// Season and episode (from 1) of an "xmltv_ns" episode number "s.e/t.p"
// (from 0); false unless it gives both.
bool xmltvNsSeasonEpisode(const std::string& text, int& season, int& episode);

// Season and episode of an "onscreen" episode number as guides write them:
// "S1E8", "S01E08", "S1 E8", "1x08", "Series 1, Episode 8", "Season 1 Ep. 8".
bool onscreenSeasonEpisode(const std::string& text, int& season, int& episode);

// The CRIDs of a "dd_progid" id under `authority`: "EP01234567.0089" gives the
// programme's and its series' (EP01234567), "SH…" the series' alone; none
// without an authority or for another id.
std::vector<tCrid> cridsOfProgrammeId(const std::string& id, const std::string& authority);

// The host of a URL ("http://host:80/path" gives "host"); "" when none.
std::string hostOfUrl(const std::string& url);

// Whether a video aspect ("16:9", "2.35:1") is 16:9 or wider, and whether a
// video quality names high definition ("HDTV", "720p", "1080i").
bool isWideAspect(const std::string& aspect);
bool isHighDefinition(const std::string& quality);

// The minimum age a rating value stands for, 0 when it sets none or is not
// understood: a number, BBFC, FSK, MPAA and US TV ratings, letters followed by
// a number.
int minimumAgeOfRating(const std::string& value);
// The country a rating system belongs to, ISO 3166 alpha-3; "GBR" when the
// system does not tell.
std::string countryOfRatingSystem(const std::string& system);

// The ISO 639-2 code of an ISO 639-1 or 639-2 code (region subtags such as
// "-GB" ignored); "und" for a code it does not know, "eng" for none.
std::string iso639Part2(const std::string& code);
// The ISO 639-1 code of an ISO 639-2 code, or the code itself where it has none.
std::string iso639Part1(const std::string& part2);

// A text as it is stored: leading and trailing white space trimmed, a line
// break with the blanks around it turned into one blank, other control
// characters (C0, DEL and C1) and the line and paragraph separators (U+2028,
// U+2029) into blanks.
std::string cleanText(std::string text);

// The elements a channel or programme is read for (a display name, and what
// a record is made of); the text of any other goes to the known element
// around it.
bool isKnownElement(const char* name);

#endif
