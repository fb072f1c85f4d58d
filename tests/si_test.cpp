/*
 * Checks the decoding of DVB service information at its lowest level: BCD digits, five-byte times,
 * the CRC table and the bit fields of the 12-byte event header. Expected values are written out or
 * worked out independently here, except that times are also sent through the encoder and back, so
 * encoder and decoder must agree. The tests share no state.
 */
#include "dvb/si.h"

#include <gtest/gtest.h>

#include "dvb/eit.h"
#include "dvb/iepgdata.h"

namespace {

TEST(SiDecoding, FromBcd) {
    // A digit above 9 in either half gives -1. Only the low eight bits count, so 0x145 reads as
    // 45.
    const std::pair<int, int> cases[] = {{0x45, 45}, {0x99, 99}, {0x00, 0},  {0x09, 9},
                                         {0x9A, -1}, {0xA0, -1}, {0xFF, -1}, {0x145, 45}};
    for (const auto& c : cases) EXPECT_EQ(fromBCD(c.first), c.second) << std::hex << c.first;
}

TEST(SiDecoding, ParseDvbTime) {
    // 2038-04-22: past what a 32-bit time_t holds, where timegm gives -1.
    const long long mjd65535 = (65535 - 40587) * 86400LL - 3600 - 60 - 1;
    const time_t lastDate = sizeof(time_t) >= 8 ? static_cast<time_t>(mjd65535) : -1;
    const struct {
        __u8 b[5];
        time_t expected;
    } cases[] = {
        {{0xC0, 0x79, 0x12, 0x45, 0x00}, 750516300},  // 1993-10-13 12:45:00
        {{0xC0, 0x79, 0x12, 0x45, 0x5A}, 750516299},  // a seconds byte that is not BCD
        {{0x9E, 0x8B, 0x00, 0x00, 0x00}, 0},
        {{0xC0, 0x79, 0x24, 0x00, 0x00}, 750556800},  // 24:00 is the next midnight
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, lastDate},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDVBtime(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4]), c.expected)
            << std::hex << int(c.b[0]) << int(c.b[1]) << " " << int(c.b[2]) << int(c.b[4]);
    }
}

TEST(SiDecoding, EveryDayRoundTripsThroughTheEncoder) {
    const time_t lastDay = 2145830400;  // 2037-12-31
    for (time_t day = 0; day <= lastDay; day += 86400) {
        // The first two seconds, 12:34:56 and the last second of each day.
        for (const time_t secondOfDay : {0, 1, 45296, 86399}) {
            const time_t t = day + secondOfDay;
            U8 d[5];
            iEpgData::toDVBTime(d, t);
            ASSERT_EQ(parseDVBtime(d[0], d[1], d[2], d[3], d[4]), t) << t;
        }
    }
}

TEST(SiCrc, TableFollowsThePolynomialAndKeysTheCheckString) {
    EXPECT_EQ(crc32_table[0], 0u);
    EXPECT_EQ(crc32_table[1], 0x04C11DB7u);
    EXPECT_EQ(crc32_table[255], 0xB1F740B4u);
    for (__u32 i = 0; i < 256; ++i) {
        // Puts the index in the top byte and shifts out eight bits, applying the polynomial
        // whenever a 1 leaves.
        __u32 reg = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
        ASSERT_EQ(crc32_table[i], reg) << i;
    }
    // The register starts at 0, not at all ones, and the check value depends on that.
    __u32 crc = 0;
    for (const char c : std::string("123456789")) {
        crc = (crc << 8) ^ crc32_table[((crc >> 24) ^ static_cast<__u8>(c)) & 0xFF];
    }
    EXPECT_EQ(crc, 0x89A1897Fu);
}

TEST(EitHeader, BitFieldsSitWhereTheStandardPutsThem) {
    // Byte 10, 0x3A, is 001 1 1010 in bits: running status 1, CA mode 1, upper length bits 0xA.
    const unsigned char bytes[12] = {0x01, 0x02, 0xD1, 0xF6, 0x12, 0x45,
                                     0x00, 0x01, 0x30, 0x00, 0x3A, 0xBC};
    eit_event_struct header;
    memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.event_id_hi, 0x01);
    EXPECT_EQ(header.duration_3, 0x00);
    EXPECT_EQ(header.running_status, 1);
    EXPECT_EQ(header.free_CA_mode, 1);
    EXPECT_EQ(header.descriptors_loop_length_hi, 0xA);
    EXPECT_EQ(header.descriptors_loop_length_lo, 0xBC);

    header.running_status = 4;
    header.free_CA_mode = 0;
    header.descriptors_loop_length_hi = 0x3;
    unsigned char out[12];
    memcpy(out, &header, sizeof out);
    // 100 0 0011 in bits is 0x83.
    EXPECT_EQ(out[10], 0x83);
}

}  // namespace
