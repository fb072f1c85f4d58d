#ifndef QUARNEL_EVENTENCODING_H
#define QUARNEL_EVENTENCODING_H

#include <ctime>
#include <string>
#include <vector>

#include "dvb/iepgdata.h"

// How event texts are written. TEXT_RAW stores their bytes as they are;
// TEXT_UTF8 marks a text that holds any byte at or above 0x80 with the
// character-table selector 0x15 (UTF-8), converts a text that is not UTF-8
// from ISO-8859-1, and never cuts a character in two.
enum tTextEncoding { TEXT_RAW, TEXT_UTF8 };

// A video, audio or subtitle component of an event (EN 300 468 table 26).
struct tComponent {
    U8 streamContent;
    U8 componentType;
};

// What one event says besides its id and times. The members after `content`
// are for readers that know more than a title and a description.
struct tEventTexts {
    const std::string& name;
    const std::string& shortText;
    const std::string& description;
    const char* language;  // ISO 639-2, three letters
    int minimumAge;        // above 0: a parental rating descriptor
    const char* country;   // the rating's country, three letters
    int content;           // the content byte, or -1 for no content descriptor
    // The description's own language, when it is not `language`.
    const char* descriptionLanguage = nullptr;
    // Short sentences shown after the description; dropped whole, the last
    // first, where the event has no room for them.
    const std::vector<std::string>* sentences = nullptr;
    // Content bytes, up to four, in place of `content` when given.
    const std::vector<U8>* contents = nullptr;
    const std::vector<tComponent>* components = nullptr;
    const std::vector<tCrid>* crids = nullptr;
    // The run's choice (quarnel -e; UTF-8 for an XMLTV guide).
    tTextEncoding encoding = TEXT_RAW;
};

// One EIT event (12-byte header and descriptor loop) in a new array of
// `length` bytes (array new; the caller owns it): the short event, the
// description in numbered extended event pieces, the components, the rating,
// the content and the CRIDs. The loop never exceeds what one EIT section can
// carry; description text that does not fit is dropped.
void encodeEvent(const tEventTexts& texts, int eventId, time_t start, int duration, U8*& data,
                 int& length);

#endif
