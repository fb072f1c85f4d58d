#ifndef QUARNEL_IEPGDATA_H
#define QUARNEL_IEPGDATA_H

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

typedef unsigned char U8;

// One programme as the driver stores it: its place in the cache (service,
// id, times, source) and its encoding as the bytes of one DVB EIT event.
class iEpgData {
  public:
    explicit iEpgData(std::string key);

    // Sets `data` to a new array of `len` bytes (array new; the caller owns it).
    virtual void getEventStruct(U8*& data, int& len) const = 0;
    // The encoded event the record holds, which the caller may change in
    // place (its id) while the record lives; null for a record that encodes
    // itself on demand.
    virtual U8* heldEvent(int& len) {
        len = 0;
        return nullptr;
    }
    virtual ~iEpgData();

    void setKey(std::string key) { _key = std::move(key); }
    void setEventId(int eventId) { _eventId = eventId; }
    void setStartTime(time_t startTime) { _startTime = startTime; }
    void setStopTime(time_t stopTime) { _stopTime = stopTime; }
    void setSource(int source) { _source = source; }

    std::string getKey() const { return _key; }
    int getEventId() const { return _eventId; }
    time_t getStartTime() const { return _startTime; }
    time_t getStopTime() const { return _stopTime; }
    int getSource() const { return _source; }

    // Its titles in the guide's other languages, where it gives several: a
    // programme read in another language the next night is the same.
    std::vector<std::string> otherTitles;

    // Two BCD digits of 0..99; -1 (0xFF as a byte) for anything else.
    static int toBCD(int dec);
    // The five bytes of a DVB start_time: 16-bit MJD, then hh mm ss in BCD, UTC.
    static void toDVBTime(U8* d, time_t t);
    // The three BCD bytes hh mm ss of a duration in seconds.
    static void toBCDTime(U8* d, int time);

  protected:
    std::string _key;
    time_t _startTime;
    time_t _stopTime;
    int32_t _duration;
    int32_t _source;
    int32_t _eventId;
};

// Owns the bytes of one DVB descriptor (tag, length, body) once it is filled.
class AbstractDesc {
  public:
    AbstractDesc();
    virtual ~AbstractDesc();
    AbstractDesc(const AbstractDesc&) = delete;
    AbstractDesc& operator=(const AbstractDesc&) = delete;

    bool isValid() const;
    bool getLen(int& len) const;
    int getLen() const { return totalLen; }
    // The bytes stay owned by the builder and live as long as it does.
    void getData(U8*& data, int& len) const;

  protected:
    // The room for `totalLen` bytes of the descriptor, to fill.
    U8* allocate();

    U8* _data;
    int32_t totalLen;

  private:
    // A descriptor is at most 255 bytes: the builder keeps them inline, so
    // that building an event allocates nothing but the event.
    U8 _bytes[255];
};

// Short event descriptor (tag 0x4D): event name and short text.
class ShortDesc : public AbstractDesc {
  public:
    ShortDesc(const std::string& name, const std::string& desc, const std::string& langCode);

  private:
    void fillDataFields(const std::string& name, const std::string& desc,
                        const std::string& langCode);
};

// Extended event descriptor (tag 0x4E): one piece of at most 246 bytes of
// an event's description, numbered within the event.
class LongDesc : public AbstractDesc {
  public:
    explicit LongDesc(int index, const std::string& langCode = "eng");
    // Takes as much of the start of `desc` as fits; returns the bytes taken.
    int addDescription(const std::string& desc);
    // The same for the `length` bytes at `desc`.
    int addDescription(const char* desc, size_t length);
    void setIndexNumbers(U8 last);

  private:
    int32_t _index;
    // ISO 639-2 code of the text; an extended descriptor is only ever filled
    // with a three-letter code.
    char _langCode[3];
};

// Parental rating descriptor (tag 0x55) with one country entry.
class ParentalDesc : public AbstractDesc {
  public:
    ParentalDesc(int age, const std::string& countrycode);
};

// Content descriptor (tag 0x54) with one content entry, or up to four.
class ContentDesc : public AbstractDesc {
  public:
    ContentDesc(U8 byte1, U8 byte2);
    // One entry per content byte (user byte 0); the first four are written.
    explicit ContentDesc(const std::vector<U8>& contents);
};

// Component descriptor (tag 0x50): one video, audio or subtitle component.
class ComponentDesc : public AbstractDesc {
  public:
    ComponentDesc(U8 streamContent, U8 componentType, const std::string& langCode);
};

// One CRID carried inline in a content identifier descriptor.
struct tCrid {
    U8 type;  // TS 102 323: 0x01 the programme, 0x02 its series
    std::string crid;
};

// Content identifier descriptor (tag 0x76): CRIDs carried inline
// (crid_location 0), as many of `crids` as fit whole.
class ContentIdDesc : public AbstractDesc {
  public:
    explicit ContentIdDesc(const std::vector<tCrid>& crids);
};

#endif
