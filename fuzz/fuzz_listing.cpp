// One listing line through the record and its encoding, in both text
// encodings: any line must give either a refusal or an event whose
// descriptors tile a loop that fits one EIT section, and in UTF-8 mode every
// marked text must be UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "dvb/eventencoding.h"
#include "guide/ctovreldata.h"

namespace {

// Whether a text field of `len` bytes at `p` is fine: marked texts are UTF-8.
bool textIsSound(const U8* p, int len) {
    if (len == 0 || p[0] != 0x15) return true;
    return isValidUtf8(std::string(reinterpret_cast<const char*>(p + 1), len - 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/London", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const bool utf8 = size % 2 == 1;
    cTovrelData record("1:2:3");
    record.setTextEncoding(utf8 ? TEXT_UTF8 : TEXT_RAW);
    if (!record.setEventData(line, static_cast<int>(size % 7200) - 3600)) return 0;
    record.setEventId(static_cast<int>(size * 2654435761u));
    U8* bytes = nullptr;
    int len = 0;
    record.getEventStruct(bytes, len);
    const int loop = (bytes[10] & 0x0F) << 8 | bytes[11];
    if (len < 19 || loop != len - 12 || loop > 4066 || (bytes[10] & 0xF0) != 0x20) __builtin_trap();
    int pos = 12, extended = 0;
    while (pos < len) {
        if (pos + 2 > len || pos + 2 + bytes[pos + 1] > len) __builtin_trap();
        if (bytes[pos] == 0x4E && (bytes[pos + 2] >> 4) != extended++) __builtin_trap();
        if (utf8 && bytes[pos] == 0x4E && !textIsSound(bytes + pos + 8, bytes[pos + 7]))
            __builtin_trap();
        if (utf8 && bytes[pos] == 0x4D) {
            const int nameLen = bytes[pos + 5];
            if (!textIsSound(bytes + pos + 6, nameLen) ||
                !textIsSound(bytes + pos + 7 + nameLen, bytes[pos + 6 + nameLen]))
                __builtin_trap();
        }
        pos += 2 + bytes[pos + 1];
    }
    if (extended > 16) __builtin_trap();
    delete[] bytes;
    return 0;
}
