/*
 * Keeps one event as its own copy of the encoded bytes, beside the times and source in the base
 * record. setStop changes the times and the bytes together, so that both tell the same duration.
 */
#include "dvb/cencodedevent.h"

#include <cstring>

cEncodedEvent::cEncodedEvent(const iEpgData& record) : iEpgData(record) {
    U8* bytes = nullptr;
    record.getEventStruct(bytes, _length);
    // Takes ownership of the array the call handed out; it is released with delete[].
    _bytes.reset(bytes);
}

cEncodedEvent::cEncodedEvent(const std::string& key, const U8* bytes, int length, time_t start,
                             time_t stop, int source)
    : iEpgData(key), _bytes(new U8[static_cast<size_t>(length)]), _length(length) {
    memcpy(_bytes.get(), bytes, static_cast<size_t>(length));
    _startTime = start;
    _stopTime = stop;
    _duration = static_cast<int32_t>(stop - start);
    _source = source;
}

cEncodedEvent::cEncodedEvent(const cEncodedEvent& other)
    : iEpgData(other), _bytes(new U8[static_cast<size_t>(other._length)]), _length(other._length) {
    memcpy(_bytes.get(), other._bytes.get(), static_cast<size_t>(_length));
}

cEncodedEvent::~cEncodedEvent() = default;

void cEncodedEvent::getEventStruct(U8*& data, int& len) const {
    data = new U8[static_cast<size_t>(_length)];
    memcpy(data, _bytes.get(), static_cast<size_t>(_length));
    len = _length;
}

void cEncodedEvent::setStop(time_t stop) {
    _stopTime = stop;
    _duration = static_cast<int32_t>(stop - _startTime);
    // The header's duration: hh mm ss in BCD, after the id and the start.
    if (_length >= 10) toBCDTime(_bytes.get() + 7, _duration);
}
