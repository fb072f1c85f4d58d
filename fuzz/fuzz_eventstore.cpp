// Arbitrary bytes through the compact event store: whatever the loop holds
// comes back byte for byte, unless two different descriptors share a key.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "dvb/epgcache.h"

namespace {

// Walks the descriptors after the 12-byte header and computes a CRC over each one whole, tag and
// length bytes included. Repeated identical descriptors are no collision, only different bytes
// under one CRC are.
bool keysCollide(const std::vector<uint8_t>& e) {
    std::map<__u32, std::vector<uint8_t>> seen;
    size_t pos = 12;
    while (pos < e.size()) {
        // A lone last byte has no length byte and counts as a descriptor of one byte. A length
        // that runs past the end is cut there.
        const size_t len = pos + 1 < e.size() ? e[pos + 1] + 2u : 1u;
        const size_t end = pos + len < e.size() ? pos + len : e.size();
        std::vector<uint8_t> d(e.begin() + static_cast<long>(pos),
                               e.begin() + static_cast<long>(end));
        __u32 crc = 0;
        for (uint8_t b : d) crc = (crc << 8) ^ crc32_table[((crc >> 24) ^ b) & 0xFF];
        auto found = seen.find(crc);
        if (found != seen.end() && found->second != d) return true;
        seen.emplace(crc, d);
        pos = end;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    // The loop length says how much follows; keep it within the input.
    std::vector<uint8_t> e(data, data + size);
    // The loop length field has 12 bits, hence the cap of 4095.
    const size_t available = size - 12 > 4095 ? 4095 : size - 12;
    size_t loop = static_cast<size_t>((e[10] & 0x0F) << 8 | e[11]);
    if (loop > available) loop = available;
    // The upper four bits stay as the input had them. With 20 input bytes and a length field of
    // 0xF105, loop drops from 261 to 8 and the field becomes 0xF008.
    e[10] = static_cast<uint8_t>((e[10] & 0xF0) | (loop >> 8));
    e[11] = static_cast<uint8_t>(loop);
    e.resize(12 + loop);
    {
        eventData first(reinterpret_cast<const eit_event_struct*>(e.data()), 0, 1);
        eventData second(reinterpret_cast<const eit_event_struct*>(e.data()), 0, 2);
        const uint8_t* rebuilt = reinterpret_cast<const uint8_t*>(first.get());
        // The header must survive even when keys collide; only the descriptors are excused.
        if (memcmp(rebuilt, e.data(), 12) != 0) __builtin_trap();
        if (!keysCollide(e) && memcmp(rebuilt, e.data(), e.size()) != 0) __builtin_trap();
        second.get();
    }
    eventData empty(nullptr);
    if (empty.get() != nullptr) __builtin_trap();
    return 0;
}
