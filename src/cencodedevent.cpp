/*
 * Keeps an event's encoded bytes beside its record: they are taken once at construction, and later
 * requests copy them.
 */
#include "cencodedevent.h"

#include <cstring>

cEncodedEvent::cEncodedEvent(const iEpgData& record) : iEpgData(record) {
    U8* bytes = nullptr;
    record.getEventStruct(bytes, _length);
    _bytes.reset(bytes);
}

cEncodedEvent::cEncodedEvent(const cEncodedEvent& other)
    : iEpgData(other), _bytes(new U8[static_cast<size_t>(other._length)]), _length(other._length) {
    memcpy(_bytes.get(), other._bytes.get(), static_cast<size_t>(_length));
}

cEncodedEvent::~cEncodedEvent() = default;

void cEncodedEvent::getEventStruct(U8*& data, int& len) const {
    // The caller gets an array of its own and must free it with delete[].
    data = new U8[static_cast<size_t>(_length)];
    memcpy(data, _bytes.get(), static_cast<size_t>(_length));
    len = _length;
}
