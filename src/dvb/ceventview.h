#ifndef QUARNEL_CEVENTVIEW_H
#define QUARNEL_CEVENTVIEW_H

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "dvb/iepgdata.h"

// One stored EIT event decoded for people and scripts: header times, texts
// and codes from its descriptors, and every way in which the bytes are
// malformed. Never reads outside the bytes it is given.
class cEventView {
  public:
    cEventView(const U8* data, int len);

    bool hasHeader() const { return _hasHeader; }
    int eventId() const { return _eventId; }
    // -1 when the header is missing or its time fields are not valid BCD.
    time_t start() const { return _start; }
    int duration() const { return _duration; }
    const std::string& language() const { return _language; }
    const std::string& title() const { return _title; }
    const std::string& shortText() const { return _shortText; }
    // The texts of the extended event descriptors, joined in number order.
    const std::string& description() const { return _description; }
    // Minimum age of the first parental rating, 0 when there is none.
    int minimumAge() const { return _minimumAge; }
    // Content byte of the first content entry, -1 when there is none.
    int content() const { return _content; }
    // What the component descriptors say, as box EPGs mark it: "HD", "16:9",
    // "S" (subtitles), "SL" (signed), "AD" (audio description).
    const std::vector<std::string>& marks() const { return _marks; }
    // The CRIDs carried inline, as "<crid> (programme)" or "<crid> (series)".
    const std::vector<std::string>& crids() const { return _crids; }
    // The programme CRID carried inline ("" for none).
    const std::string& programmeCrid() const { return _programmeCrid; }
    // The language of the first extended event descriptor ("" for none).
    const std::string& descriptionLanguage() const { return _descriptionLanguage; }
    // Every content byte, in order.
    const std::vector<int>& contents() const { return _contents; }
    // The country of the first parental rating ("" for none).
    const std::string& ratingCountry() const { return _ratingCountry; }
    // Each component as its stream content (low nibble) and type.
    const std::vector<std::pair<int, int>>& components() const { return _components; }
    const std::vector<std::string>& problems() const { return _problems; }

    // The content byte's meaning, in words.
    static std::string genreName(int content);

  private:
    void decodeHeader(const U8* data, int len);
    void decodeLoop(const U8* loop, int len);
    void decodeDescriptor(int offset, const U8* d, int len);
    void decodeShortEvent(int offset, const U8* body, int len);
    void decodeExtendedEvent(int offset, const U8* body, int len);
    void decodeComponent(int offset, const U8* body, int len);
    void decodeContentIdentifier(int offset, const U8* body, int len);
    void mark(const char* text);
    void problem(const std::string& text) { _problems.push_back(text); }

    bool _hasHeader = false;
    int _eventId = -1;
    time_t _start = -1;
    int _duration = -1;
    std::string _language;
    std::string _title;
    std::string _shortText;
    std::string _description;
    int _minimumAge = 0;
    int _content = -1;
    int _extendedSeen = 0;
    std::vector<std::string> _marks;
    std::vector<std::string> _crids;
    std::string _programmeCrid;
    std::string _descriptionLanguage;
    std::vector<int> _contents;
    std::string _ratingCountry;
    std::vector<std::pair<int, int>> _components;
    std::vector<std::string> _problems;
};

#endif
