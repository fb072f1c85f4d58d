#ifndef QUARNEL_CENCODEDEVENT_H
#define QUARNEL_CENCODEDEVENT_H

#include <memory>
#include <string>

#include "dvb/iepgdata.h"

// A programme held as its encoded event alone, the most compact form a
// reader can keep it in until the run stores it (a few hundred bytes where
// its texts took a kilobyte and more). Its start is final; its stop may
// still come (setStop), when the guide gives it by the next start.
class cEncodedEvent : public iEpgData {
  public:
    // Encodes `record` as it is now.
    explicit cEncodedEvent(const iEpgData& record);
    // The `length` bytes at `bytes`, an event of service `key` with these
    // times and source.
    cEncodedEvent(const std::string& key, const U8* bytes, int length, time_t start, time_t stop,
                  int source);
    cEncodedEvent(const cEncodedEvent& other);
    cEncodedEvent& operator=(const cEncodedEvent&) = delete;
    ~cEncodedEvent() override;

    void getEventStruct(U8*& data, int& len) const override;
    U8* heldEvent(int& len) override {
        len = _length;
        return _bytes.get();
    }
    // Sets the stop, and the duration the event's bytes carry with it.
    void setStop(time_t stop);

  private:
    std::unique_ptr<U8[]> _bytes;
    int _length = 0;
};

#endif
