/*
 * Checks the encoders for DVB event descriptors, start times and durations against exact expected
 * bytes. The descriptor tests read their results through bytesOf, which turns a pointer and a
 * length into a vector that can be compared; a descriptor that yields no data becomes an empty
 * vector, and the invalid cases expect just that. The time tests call the conversion functions
 * without an object and hand them buffers of five bytes for a start time and three for a duration.
 * Most cases sit in tables run by one loop, with the case's name or input printed on failure.
 */
#include "dvb/iepgdata.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

typedef std::vector<U8> Bytes;

// The bytes are copied out while desc still exists, so callers may pass a temporary. Pointer and
// length start as null and 0, which leaves an empty result if getData sets nothing.
Bytes bytesOf(const AbstractDesc& desc) {
    U8* data = nullptr;
    int len = 0;
    desc.getData(data, len);
    return data ? Bytes(data, data + len) : Bytes();
}

// The text goes in first, then the last number, then the bytes are read. Both numbers share one
// byte, the descriptor's own in the upper half and the last in the lower: index 1 with last 1
// gives 0x11.
Bytes longDesc(int index, const std::string& text, int last) {
    LongDesc desc(index);
    desc.addDescription(text);
    desc.setIndexNumbers(static_cast<U8>(last));
    return bytesOf(desc);
}

TEST(DescriptorBuilders, ExactBytes) {
    // The second byte of each result counts what follows it. For "Ab" and "c" that is three
    // language letters, a length and two letters of name, a length and one letter of text: 8, in
    // 10 bytes altogether. The strings with a final zero are built with an explicit length, since
    // a plain literal would end before the zero.
    const struct {
        const char* what;
        std::function<Bytes()> build;
        Bytes expected;
    } cases[] = {
        {"empty short event",
         [] { return bytesOf(ShortDesc("", "", "eng")); },
         {0x4D, 0x05, 0x65, 0x6E, 0x67, 0x00, 0x00}},
        {"short event",
         [] { return bytesOf(ShortDesc("Ab", "c", "deu")); },
         {0x4D, 0x08, 0x64, 0x65, 0x75, 0x02, 0x41, 0x62, 0x01, 0x63}},
        {"two-letter language", [] { return bytesOf(ShortDesc("Ab", "c", "en")); }, {}},
        {"extended event",
         [] { return longDesc(1, "abc", 1); },
         {0x4E, 0x09, 0x11, 0x65, 0x6E, 0x67, 0x00, 0x03, 0x61, 0x62, 0x63}},
        {"extended event drops a final zero",
         [] { return longDesc(0, std::string("ab\0", 3), 0); },
         {0x4E, 0x08, 0x00, 0x65, 0x6E, 0x67, 0x00, 0x02, 0x61, 0x62}},
        {"extended event of a lone zero",
         [] { return longDesc(0, std::string(1, '\0'), 0); },
         {0x4E, 0x06, 0x00, 0x65, 0x6E, 0x67, 0x00, 0x00}},
        {"parental 18",
         [] { return bytesOf(ParentalDesc(18, "GBR")); },
         {0x55, 0x04, 0x47, 0x42, 0x52, 0x0F}},
        {"parental, two-letter country", [] { return bytesOf(ParentalDesc(18, "GB")); }, {}},
        {"content", [] { return bytesOf(ContentDesc(0x10, 0)); }, {0x54, 0x02, 0x10, 0x00}},
        {"content with user byte",
         [] { return bytesOf(ContentDesc(0xA5, 0x7F)); },
         {0x54, 0x02, 0xA5, 0x7F}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.build(), c.expected) << c.what;
}

TEST(DescriptorBuilders, ParentalRatingOfAges) {
    // Above 18 the rating stays 0x0F: 0x10 to 0xFF belong to the broadcaster.
    const std::pair<int, U8> cases[] = {{17, 0x0E},  {18, 0x0F}, {19, 0x0F}, {21, 0x0F},
                                        {259, 0x0F}, {12, 0x09}, {4, 0x01},  {3, 0x01},
                                        {2, 0x00},   {1, 0x00},  {0, 0x00},  {-7, 0x00}};
    // Byte 5 follows the tag, the length and three country letters. The rating is the age less 3,
    // so 17 gives 0x0E, but age 3 still gives 1 and younger ages give 0. Age 259 guards against
    // wrapping: 259 - 3 is 256, which would be 0 in one byte.
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(ParentalDesc(c.first, "GBR"))[5], c.second) << c.first;
}

TEST(DescriptorBuilders, ShortEventLimitsGiveTheNamePriority) {
    const std::string text300(300, 't');
    // The length byte allows 253 here; three language letters and two length bytes leave 248 for
    // name and text together. The name takes all of it, so the text length at index 254 is 0.
    const Bytes longName = bytesOf(ShortDesc(std::string(300, 'n'), text300, "eng"));
    ASSERT_EQ(longName.size(), 255u);
    EXPECT_EQ(longName[1], 253);
    EXPECT_EQ(longName[5], 248);
    EXPECT_EQ(longName[254], 0) << "no room left for text";

    // A name of 100 leaves 248 - 100 = 148 bytes for the text, whose length stands at index 6 +
    // 100 = 106.
    const Bytes shared = bytesOf(ShortDesc(std::string(100, 'n'), std::string(200, 't'), "eng"));
    ASSERT_EQ(shared.size(), 255u);
    EXPECT_EQ(shared[106], 148);
    EXPECT_EQ(shared[254], 't');

    ShortDesc invalid("x", "y", "en");
    // Starts at -1 to show that getLen writes 0 even when it returns false.
    int len = -1;
    EXPECT_FALSE(invalid.isValid());
    EXPECT_FALSE(invalid.getLen(len));
    EXPECT_EQ(len, 0);
}

TEST(DescriptorBuilders, ExtendedEventTakesAtMost246Bytes) {
    LongDesc desc(0);
    // The return value is the number of bytes taken, so a caller can go on from there in the next
    // descriptor. With six bytes of header, 246 of text make the length 252.
    EXPECT_EQ(desc.addDescription(std::string(500, 'x')), 246);
    Bytes bytes = bytesOf(desc);
    ASSERT_EQ(bytes.size(), 254u);
    EXPECT_EQ(bytes[1], 252);
    EXPECT_EQ(bytes[2], 0x0F) << "last number is 15 until set";
    EXPECT_EQ(bytes[7], 246);
    desc.setIndexNumbers(2);
    EXPECT_EQ(bytesOf(desc)[2], 0x02);

    LongDesc zeroEnded(0);
    // A final zero is left out of the count too: 4 of 5 bytes.
    EXPECT_EQ(zeroEnded.addDescription(std::string("abcd\0", 5)), 4);
}

TEST(TimeEncoding, BcdValues) {
    // Each decimal digit fills half a byte, so 45 becomes 0x45. Two digits are the limit, and
    // anything outside 0 to 99 gives -1.
    const std::pair<int, int> cases[] = {{0, 0x00}, {9, 0x09}, {45, 0x45}, {99, 0x99},
                                         {100, -1}, {-1, -1},  {-99, -1}};
    for (const auto& c : cases) EXPECT_EQ(iEpgData::toBCD(c.first), c.second) << c.first;
}

TEST(TimeEncoding, DvbStartTimes) {
    // Two bytes of Modified Julian Date, then hour, minute and second in BCD. Day 0 of Unix time
    // is 40587, or 0x9E8B; the last case, day 24855, gives 65442, or 0xFFA2, close to the end of
    // 16 bits.
    const struct {
        time_t t;
        Bytes expected;
    } cases[] = {
        {750516300, {0xC0, 0x79, 0x12, 0x45, 0x00}},   // 1993-10-13 12:45:00
        {1137329100, {0xD1, 0xF6, 0x12, 0x45, 0x00}},  // 2006-01-15 12:45:00
        {0, {0x9E, 0x8B, 0x00, 0x00, 0x00}},           // MJD 40587
        {951868799, {0xC9, 0x93, 0x23, 0x59, 0x59}},   // 2000-02-29 23:59:59
        {2147483647, {0xFF, 0xA2, 0x03, 0x14, 0x07}},  // 2038-01-19 03:14:07
    };
    for (const auto& c : cases) {
        Bytes d(5);
        iEpgData::toDVBTime(d.data(), c.t);
        EXPECT_EQ(d, c.expected) << c.t;
    }
}

TEST(TimeEncoding, BcdDurations) {
    // 359999 seconds are 99:59:59, the longest that two digits of hours can hold. In 360000 the
    // hour is 100, and its refused value -1 appears as 0xFF while minutes and seconds stay valid.
    // For -5400 both hour and minute are negative and give 0xFF.
    const struct {
        int seconds;
        Bytes expected;
    } cases[] = {
        {5400, {0x01, 0x30, 0x00}},   {0, {0x00, 0x00, 0x00}},      {86399, {0x23, 0x59, 0x59}},
        {359999, {0x99, 0x59, 0x59}}, {360000, {0xFF, 0x00, 0x00}}, {-5400, {0xFF, 0xFF, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes d(3);
        iEpgData::toBCDTime(d.data(), c.seconds);
        EXPECT_EQ(d, c.expected) << c.seconds;
    }
}

}  // namespace
