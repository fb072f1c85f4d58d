/*
 * Stores events so that equal descriptors take memory once. The constructor cuts the loop into
 * descriptors, enters each in a static table under its CRC or raises the count there, and keeps
 * only the header and the keys. get joins the bytes again in key order, and the destructor gives
 * the counts back. The table and the rebuild buffer are shared by all entries without a lock, so
 * use from several threads needs one outside.
 */
#include "dvb/epgcache.h"

#include <cstring>

namespace {

const int kHeaderSize = 12;

// One byte of a table-driven CRC, most significant bits first; the constructor starts it at 0.
__u32 crcStep(__u32 crc, __u8 byte) {
    return (crc << 8) ^ crc32_table[((crc >> 24) ^ byte) & 0xFF];
}

}  // namespace

std::map<__u32, eventData::tDescriptor> eventData::descriptors;
std::unique_ptr<__u8[]> eventData::rebuilt;

eventData::eventData(const eit_event_struct* e, int size, int type)
    : type(type), EITdata(nullptr), ByteSize(0) {
    (void)size;
    // ByteSize stays 0, so descriptorCount is negative and the loops over the keys do not run.
    if (e == nullptr) return;
    const __u8* header = reinterpret_cast<const __u8*>(e);
    int remaining = (header[10] & 0x0F) << 8 | header[11];
    const __u8* pos = header + kHeaderSize;
    std::vector<__u32> keys;
    while (remaining > 0) {
        // A descriptor is tag, length and body, but never more than the loop
        // still holds: the loop may end after the tag or inside the body.
        const int wanted = remaining >= 2 ? pos[1] + 2 : remaining;
        // With 10 bytes remaining and a length byte of 20, 22 are wanted and 10 taken.
        const int taken = wanted < remaining ? wanted : remaining;
        std::unique_ptr<__u8[]> bytes(new __u8[taken]);
        __u32 crc = 0;
        for (int i = 0; i < taken; ++i) {
            bytes[i] = pos[i];
            crc = crcStep(crc, pos[i]);
        }
        pos += taken;
        remaining -= taken;
        auto found = descriptors.find(crc);
        if (found != descriptors.end()) {
            // The count goes up for each slot, even twice within one event, because the destructor
            // lowers it once per slot. The copy in `bytes` is freed at the end of this pass.
            ++found->second.refCount;
        } else {
            descriptors.emplace(crc, tDescriptor{1, std::move(bytes), taken});
        }
        keys.push_back(crc);
    }
    // Three descriptors take 12 + 4 * 3 = 24 bytes here, whatever their own sizes.
    ByteSize = kHeaderSize + 4 * static_cast<int>(keys.size());
    EITdata = new __u8[ByteSize];
    memcpy(EITdata, header, kHeaderSize);
    if (!keys.empty()) memcpy(EITdata + kHeaderSize, keys.data(), 4 * keys.size());
}

eventData::~eventData() {
    for (int i = 0; i < descriptorCount(); ++i) {
        auto found = descriptors.find(keyAt(i));
        if (found != descriptors.end() && --found->second.refCount == 0) descriptors.erase(found);
    }
    delete[] EITdata;
}

__u32 eventData::keyAt(int index) const {
    __u32 key;
    // Copied rather than read through a cast pointer, since the byte array promises no alignment
    // for a __u32.
    memcpy(&key, EITdata + kHeaderSize + 4 * index, 4);
    return key;
}

const eit_event_struct* eventData::get() const {
    // Done before the test for an empty entry, so a pointer from an earlier get ends here in
    // either case.
    rebuilt.reset();
    if (EITdata == nullptr) return nullptr;
    std::vector<const tDescriptor*> parts;
    size_t size = kHeaderSize;
    for (int i = 0; i < descriptorCount(); ++i) {
        auto found = descriptors.find(keyAt(i));
        if (found == descriptors.end()) continue;
        parts.push_back(&found->second);
        size += static_cast<size_t>(found->second.size);
    }
    rebuilt.reset(new __u8[size]);
    memcpy(rebuilt.get(), EITdata, kHeaderSize);
    size_t pos = kHeaderSize;
    for (const tDescriptor* part : parts) {
        memcpy(rebuilt.get() + pos, part->bytes.get(), static_cast<size_t>(part->size));
        pos += static_cast<size_t>(part->size);
    }
    return reinterpret_cast<const eit_event_struct*>(rebuilt.get());
}

int eventData::getEventID() const {
    if (EITdata == nullptr) return -1;
    return EITdata[0] << 8 | EITdata[1];
}

time_t eventData::getStartTime() const {
    if (EITdata == nullptr) return -1;
    return parseDVBtime(EITdata[2], EITdata[3], EITdata[4], EITdata[5], EITdata[6]);
}

int eventData::getDuration() const {
    if (EITdata == nullptr) return -1;
    // The times are read straight from the kept header, so the buffer of get is left untouched.
    return fromBCD(EITdata[7]) * 3600 + fromBCD(EITdata[8]) * 60 + fromBCD(EITdata[9]);
}
