// DVB time and BCD decoding: valid times from 1900-03-01 on encode back to
// the same five bytes; anything else decodes without undefined behaviour.
#include <cstdint>
#include <cstring>

#include "dvb/iepgdata.h"
#include "dvb/si.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int bcd = data[5] | (size > 6 ? data[6] << 8 : 0);
    const int high = (bcd >> 4) & 0x0F, low = bcd & 0x0F;
    if (fromBCD(bcd) != (high > 9 || low > 9 ? -1 : high * 10 + low)) __builtin_trap();

    const time_t t = parseDVBtime(data[0], data[1], data[2], data[3], data[4]);
    const int mjd = data[0] << 8 | data[1];
    const int h = fromBCD(data[2]), m = fromBCD(data[3]), s = fromBCD(data[4]);
    if (mjd >= 15079 && h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60) {
        U8 again[5];
        iEpgData::toDVBTime(again, t);
        if (memcmp(again, data, 5) != 0) __builtin_trap();
    }
    return 0;
}
