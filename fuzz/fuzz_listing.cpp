// One listing line through the record and its encoding: any line must give
// either a refusal or an event whose descriptors tile its loop exactly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ctovreldata.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/London", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    cTovrelData record("1:2:3");
    if (!record.setEventData(line, static_cast<int>(size % 7200) - 3600)) return 0;
    record.setEventId(static_cast<int>(size * 2654435761u));
    U8* bytes = nullptr;
    int len = 0;
    record.getEventStruct(bytes, len);
    const int loop = (bytes[10] & 0x0F) << 8 | bytes[11];
    if (len < 19 || loop != len - 12 || (bytes[10] & 0xF0) != 0x20) __builtin_trap();
    int pos = 12, extended = 0;
    while (pos < len) {
        if (pos + 2 > len || pos + 2 + bytes[pos + 1] > len) __builtin_trap();
        if (bytes[pos] == 0x4E && (bytes[pos + 2] >> 4) != extended++) __builtin_trap();
        pos += 2 + bytes[pos + 1];
    }
    if (extended > 16) __builtin_trap();
    delete[] bytes;
    return 0;
}
