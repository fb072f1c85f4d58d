#ifndef QUARNEL_EVENTENCODING_H
#define QUARNEL_EVENTENCODING_H

#include <ctime>
#include <string>

#include "iepgdata.h"

// How event texts are written. TEXT_RAW stores their bytes as they are;
// TEXT_UTF8 marks a text that holds any byte at or above 0x80 with the
// character-table selector 0x15 (UTF-8), converts a text that is not UTF-8
// from ISO-8859-1, and never cuts a character in two.
enum tTextEncoding { TEXT_RAW, TEXT_UTF8 };

// The choice of -e for the whole run; the driver sets it before any record
// is encoded.
void setTextEncoding(tTextEncoding encoding);
tTextEncoding getTextEncoding();

// What one event says besides its id and times.
struct tEventTexts {
    const std::string& name;
    const std::string& shortText;
    const std::string& description;
    const char* language;  // ISO 639-2, three letters
    int minimumAge;        // above 0: a parental rating descriptor
    const char* country;   // the rating's country, three letters
    int content;           // the content byte, or -1 for no content descriptor
};

// One EIT event (12-byte header and descriptor loop) in a new array of
// `length` bytes (array new; the caller owns it): the short event, the
// description in numbered extended event pieces, the rating and the content.
// The loop never exceeds what one EIT section can carry; description text
// that does not fit is dropped.
void encodeEvent(const tEventTexts& texts, int eventId, time_t start, int duration, U8*& data,
                 int& length);

#endif
