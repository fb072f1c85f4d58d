#ifndef QUARNEL_CXMLTVDATA_H
#define QUARNEL_CXMLTVDATA_H

#include <ctime>
#include <string>

#include "iepgdata.h"

// One programme of an XMLTV guide, with the texts already chosen and
// cleaned, and its encoding as a DVB EIT event.
class cXmltvData : public iEpgData {
  public:
    explicit cXmltvData(std::string key);
    ~cXmltvData() override;

    void getEventStruct(U8*& data, int& length) const override;

    // Sets start and stop; the duration follows.
    void setTimes(time_t start, time_t stop);

    std::string title;
    std::string subTitle;
    // The episode number as people read it, for the short text when there is
    // no sub-title.
    std::string episode;
    std::string description;
    std::string language = "eng";  // ISO 639-2 of the title
    int minimumAge = 0;
    std::string ratingCountry = "GBR";
    int content = -1;  // content byte, -1 for none
};

// An XMLTV time: "YYYYMMDDhhmmss" or an initial part of it (at least the
// year), optionally followed by a blank and a UTC offset "+hhmm"/"-hhmm" (or
// "+hh:mm", "Z", "UTC", "GMT"); without one, UTC. -1 when not a valid time.
time_t parseXmltvTime(const std::string& text);

// The episode of an "xmltv_ns" episode number "s.e/t.p" (zero-based):
// "Episode e+1 of t", "Episode e+1" without a total, empty without an episode.
std::string xmltvNsEpisode(const std::string& text);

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

// A text as it is stored: leading and trailing white space trimmed, a line
// break with the blanks around it turned into one blank, other control
// characters into blanks.
std::string cleanText(const std::string& text);

#endif
