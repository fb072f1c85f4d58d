/*
 * Writes the byte forms that make up a DVB event: BCD and date fields, and descriptors with a tag,
 * a length byte and a body. A descriptor builder works out totalLen first, then calls allocate,
 * which picks the storage by that length, and then fills the bytes. Input it cannot encode makes
 * it return before that, so totalLen stays 0 and isValid is false; encodeEvent counts such a
 * descriptor as zero bytes and copies nothing.
 */
#include "dvb/iepgdata.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/civiltime.h"

// -1 marks times, duration and id as not yet set.
iEpgData::iEpgData(std::string key)
    : _key(std::move(key)),
      _startTime(-1),
      _stopTime(-1),
      _duration(-1),
      _source(1),
      _eventId(-1) {}

iEpgData::~iEpgData() = default;

// Puts the tens in the high nibble: 59 gives 5 * 16 + 9 = 0x59.
int iEpgData::toBCD(int dec) {
    if (dec < 0 || dec > 99) return -1;
    return (dec / 10) * 16 + dec % 10;
}

void iEpgData::toDVBTime(U8* d, time_t t) {
    // Beyond the years 0 to 9999 gmtime_r may fail, and the date means
    // nothing to a receiver anyway: write the all-ones value that DVB uses
    // for an undefined start time.
    const long long seconds = t;
    if (seconds < -62167219200LL || seconds > 253402300799LL) {
        memset(d, 0xFF, 5);
        return;
    }
    const tCivil utc = civilFromSeconds(t);
    const int year = static_cast<int>(utc.year - 1900);
    const int month = utc.month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 1 January 1970 the sum is 14956 + 1 + 25202 + 428 =
    // 40587, written as 0x9E 0x8B.
    const int leap = (month == 1 || month == 2) ? 1 : 0;
    const int mjd = 14956 + utc.day + static_cast<int>((year - leap) * 365.25) +
                    static_cast<int>((month + 1 + leap * 12) * 30.6001);
    const unsigned umjd = static_cast<unsigned>(mjd);
    d[0] = static_cast<U8>(umjd >> 8);
    d[1] = static_cast<U8>(umjd);
    d[2] = static_cast<U8>(toBCD(utc.hour));
    d[3] = static_cast<U8>(toBCD(utc.minute));
    d[4] = static_cast<U8>(toBCD(utc.second));
}

// 5400 seconds give 0x01 0x30 0x00. From 100 hours on, the hour byte is 0xFF.
void iEpgData::toBCDTime(U8* d, int time) {
    d[0] = static_cast<U8>(toBCD(time / 3600));
    d[1] = static_cast<U8>(toBCD((time % 3600) / 60));
    d[2] = static_cast<U8>(toBCD(time % 60));
}

AbstractDesc::AbstractDesc() : _data(nullptr), totalLen(0) {}

// The inline array is part of the object and must not go to delete[].
AbstractDesc::~AbstractDesc() {
    if (_data != _bytes) delete[] _data;
}

bool AbstractDesc::isValid() const { return totalLen > 0 && _data != nullptr; }

bool AbstractDesc::getLen(int& len) const {
    len = totalLen;
    return isValid();
}

void AbstractDesc::getData(U8*& data, int& len) const {
    data = _data;
    len = totalLen;
}

// Set totalLen before calling this. The bytes are not cleared, so the caller has to write each
// one.
U8* AbstractDesc::allocate() {
    if (_data != _bytes) delete[] _data;
    _data = totalLen <= static_cast<int32_t>(sizeof _bytes) ? _bytes : new U8[totalLen];
    return _data;
}

ShortDesc::ShortDesc(const std::string& name, const std::string& desc,
                     const std::string& langCode) {
    fillDataFields(name, desc, langCode);
}

// The name has first claim on the 248 shared bytes: a name of 200 leaves 48 for the text, and 200
// + 48 + 7 = 255 is the largest total.
void ShortDesc::fillDataFields(const std::string& name, const std::string& desc,
                               const std::string& langCode) {
    const int nameLen = static_cast<int>(std::min<size_t>(name.size(), 248));
    const int descLen = static_cast<int>(std::min<size_t>(desc.size(), 248 - nameLen));
    if (langCode.size() != 3) return;
    totalLen = nameLen + descLen + 7;
    assert(totalLen < 256);
    U8* p = allocate();
    p[0] = 0x4D;
    p[1] = static_cast<U8>(totalLen - 2);
    memcpy(p + 2, langCode.data(), 3);
    p[5] = static_cast<U8>(nameLen);
    memcpy(p + 6, name.data(), nameLen);
    p[6 + nameLen] = static_cast<U8>(descLen);
    memcpy(p + 7 + nameLen, desc.data(), descLen);
}

LongDesc::LongDesc(int index, const std::string& langCode)
    : _index(index), _langCode{'e', 'n', 'g'} {
    if (langCode.size() == 3) memcpy(_langCode, langCode.data(), 3);
}

int LongDesc::addDescription(const std::string& desc) {
    return addDescription(desc.data(), desc.size());
}

// The caller continues its text at the returned count: 300 bytes yield 246 here and leave 54 for
// the next piece. Empty text still makes a valid descriptor of 8 bytes.
int LongDesc::addDescription(const char* desc, size_t length) {
    size_t available = length;
    // A terminating zero byte is never part of the text.
    if (available > 0 && desc[available - 1] == '\0') --available;
    const int descLen = static_cast<int>(std::min<size_t>(available, 246));
    totalLen = descLen + 8;
    assert(totalLen < 256);
    U8* p = allocate();
    p[0] = 0x4E;
    p[1] = static_cast<U8>(totalLen - 2);
    // The low nibble is the number of the last piece, unknown until the whole text is cut, so 0x0F
    // holds its place.
    p[2] = static_cast<U8>(((_index & 0x0F) << 4) | 0x0F);
    memcpy(p + 3, _langCode, 3);
    p[6] = 0;  // length_of_items: no item pairs
    p[7] = static_cast<U8>(descLen);
    memcpy(p + 8, desc, descLen);
    return descLen;
}

// Call it after addDescription, which creates the byte and would reset it. Piece 2 of five goes
// from 0x2F to 0x24.
void LongDesc::setIndexNumbers(U8 last) {
    if (_data == nullptr) return;
    _data[2] = static_cast<U8>(((_index & 0x0F) << 4) | (last & 0x0F));
}

ParentalDesc::ParentalDesc(int age, const std::string& countrycode) {
    if (countrycode.size() != 3) return;
    // DVB rating r stands for a minimum age of r + 3; 3 is raised to 4, the
    // lowest age the field can express, and below 3 means undefined. Ratings
    // above 0x0F belong to the broadcaster: an age above 18 is 18, the most
    // the field can express.
    const int rating = age > 18 ? 0x0F : age > 3 ? age - 3 : (age == 3 ? 1 : 0);
    totalLen = 6;
    U8* p = allocate();
    p[0] = 0x55;
    p[1] = 4;
    memcpy(p + 2, countrycode.data(), 3);
    p[5] = static_cast<U8>(rating & 0xFF);
}

ContentDesc::ContentDesc(U8 byte1, U8 byte2) {
    totalLen = 4;
    U8* p = allocate();
    p[0] = 0x54;
    p[1] = 2;
    p[2] = byte1;
    p[3] = byte2;
}

ContentDesc::ContentDesc(const std::vector<U8>& contents) {
    const size_t count = std::min<size_t>(contents.size(), 4);
    // An empty list leaves the descriptor invalid, so it adds nothing to an event.
    if (count == 0) return;
    totalLen = static_cast<int32_t>(2 + 2 * count);
    U8* p = allocate();
    p[0] = 0x54;
    p[1] = static_cast<U8>(totalLen - 2);
    for (size_t i = 0; i < count; ++i) {
        p[2 + 2 * i] = contents[i];
        p[3 + 2 * i] = 0;
    }
}

ComponentDesc::ComponentDesc(U8 streamContent, U8 componentType, const std::string& langCode) {
    if (langCode.size() != 3) return;
    totalLen = 8;
    U8* p = allocate();
    p[0] = 0x50;
    p[1] = 6;
    // stream_content_ext is reserved (all ones) for the stream contents 1 to 8.
    p[2] = static_cast<U8>(0xF0 | (streamContent & 0x0F));
    p[3] = componentType;
    p[4] = 0;  // component_tag: no elementary stream is named
    memcpy(p + 5, langCode.data(), 3);
}

// The first pass sizes the descriptor and the second writes it; both must pick the same CRIDs. One
// that does not fit is skipped, yet a later, shorter one may still go in: sizes 200, 100 and 20
// give 2 + 202 + 22 = 226.
ContentIdDesc::ContentIdDesc(const std::vector<tCrid>& crids) {
    int length = 2;
    for (const tCrid& c : crids) {
        // The size is tested before the cast, so a huge one cannot overflow the int sum.
        if (c.crid.size() <= 253 && length + 2 + static_cast<int>(c.crid.size()) <= 255)
            length += 2 + static_cast<int>(c.crid.size());
    }
    if (length == 2) return;
    totalLen = length;
    U8* p = allocate();
    p[0] = 0x76;
    p[1] = static_cast<U8>(totalLen - 2);
    int at = 2;
    for (const tCrid& c : crids) {
        const int size = static_cast<int>(c.crid.size());
        if (c.crid.size() > 253 || at + 2 + size > totalLen) continue;
        // The type fills the upper six bits: 0x01 becomes 0x04, and 0x02 becomes 0x08.
        p[at] = static_cast<U8>((c.type & 0x3F) << 2);  // crid_location 0: the CRID follows
        p[at + 1] = static_cast<U8>(size);
        memcpy(p + at + 2, c.crid.data(), static_cast<size_t>(size));
        at += 2 + size;
    }
}
