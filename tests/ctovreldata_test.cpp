/*
 * Feeds single listing lines to a record, then checks either the times and refusals it keeps or
 * the DVB event bytes it produces. The bytes are compared directly, walked descriptor by
 * descriptor, or decoded again into fields, so that layout and meaning are tested apart. A record
 * must take its line first, under the time zone the test has set, and is given its event id before
 * it is encoded. Most encoding tests share one path that fixes the zone at UTC and the id at 258,
 * which leaves the listing fields as the only thing that varies.
 */
#include "guide/ctovreldata.h"

#include <gtest/gtest.h>

#include <vector>

#include "dvbdecode.h"
#include "testutil.h"

namespace {

typedef std::vector<U8> Bytes;

// Field numbers of a listing line.
enum { NAME = 0, SUBTITLE = 1, EPISODE = 2, CERTIFICATE = 15, GENRE = 16, DESCRIPTION = 17 };

Bytes encode(const cTovrelData& record) {
    U8* data = nullptr;
    int len = 0;
    // The record allocates the array and the caller owns it, so it is copied into a vector and
    // released with delete[] here.
    record.getEventStruct(data, len);
    Bytes bytes(data, data + len);
    delete[] data;
    return bytes;
}

// A record filled from `line` under UTC with event id 258.
Bytes encodeLine(const std::string& line) {
    ScopedTimeZone utc("UTC");
    cTovrelData record("1:2:3");
    EXPECT_TRUE(record.setEventData(line, 0)) << line.substr(0, 80);
    // 258 is 0x0102: its two bytes differ, so a swapped byte order would show in the encoded
    // event.
    record.setEventId(258);
    return encode(record);
}

TEST(cTovrelDataSetEventData, AcceptsOnlyLinesItCanRead) {
    ScopedTimeZone utc("UTC");
    // Twenty nines exceed even an unsigned 64-bit integer. As a duration that refuses the line,
    // while in fields 3 and 14 or, negated, as a certificate it must not.
    const std::string big(20, '9');
    const struct {
        std::string line;
        bool accepted;
    } cases[] = {
        {listingLine({}), true},
        {"a~b", false},
        {"", false},
        {listingLine({}) + "~", false},
        {listingLine({{NAME, "a~b"}}), false},
        // A date is DD/MM/YYYY of a real day, a time HH:MM of a day.
        {listingLine({}, "1/2/7"), false},
        {listingLine({}, "1/2/07"), false},
        {listingLine({}, "11/15/2024"), false},
        {listingLine({}, "31/02/2025"), false},
        {listingLine({}, "29/02/2025"), false},
        {listingLine({}, "29/02/2024"), true},
        {listingLine({}, "31/12/2024"), true},
        {listingLine({}, "00/01/2024"), false},
        {listingLine({}, "15-01-2006"), false},
        {listingLine({}, "15/01/2006 "), false},
        {listingLine({}, "15/01/2006", "9"), false},
        {listingLine({}, "15/01/2006", "9:3"), false},
        {listingLine({}, "15/01/2006", "9:30"), false},
        {listingLine({}, "15/01/2006", "ab:cd"), false},
        {listingLine({}, "15/01/2006", "24:00"), false},
        {listingLine({}, "15/01/2006", "12:60"), false},
        {listingLine({}, "15/01/2006", "23:59"), true},
        {listingLine({}, "15/01/2006", "00:00"), true},
        // A duration of at most 99:59, and a stop time that fits the 32-bit column.
        {listingLine({}, "15/01/2006", "12:45", "5999"), true},
        {listingLine({}, "15/01/2006", "12:45", "6000"), false},
        {listingLine({}, "19/01/2038", "02:14", "60"), true},  // ends 03:14:00
        {listingLine({}, "19/01/2038", "02:15", "60"), false},
        {listingLine({}, "15/01/2006", "12:45", "35791395"), false},
        {listingLine({}, "15/01/2006", "12:45", "0"), true},
        {listingLine({}, "15/01/2006", "12:45", "-30"), false},
        {listingLine({}, "15/01/2006", "12:45", "-35791394"), false},
        {listingLine({}, "15/01/2006", "12:45", big), false},
        {listingLine({{3, big}, {14, big}, {CERTIFICATE, "-" + big}}), true},
        {listingLine({{NAME, std::string("a\0b", 3)}}), true},
    };
    cTovrelData tooLong("k");
    EXPECT_FALSE(tooLong.setEventData(listingLine({}, "15/01/2006", "12:45", "6000"), 0));
    // The refused line still leaves its times behind: the stop lies the full 6000 minutes, 360,000
    // seconds, after the start.
    EXPECT_EQ(tooLong.getStopTime() - tooLong.getStartTime(), 6000 * 60);
    for (const auto& c : cases) {
        cTovrelData record("k");
        EXPECT_EQ(record.setEventData(c.line, 0), c.accepted) << c.line;
        // A start of -1 marks a line refused before its slot was known, and then the stop has to
        // be -1 as well. A record with one of the two set would pass for a real slot.
        if (!c.accepted && record.getStartTime() == -1) {
            EXPECT_EQ(record.getStopTime(), -1);
        } else if (!c.accepted) {
            // A wrong duration keeps the slot its line names: its start, and
            // as far as a duration too long says.
            EXPECT_EQ(record.getRefusal(), cTovrelData::DURATION);
            EXPECT_GE(record.getStopTime(), record.getStartTime());
        }
        // Filling a record, whether the line is accepted or refused, leaves its key alone and
        // gives it no event id; -1 stays until setEventId is called.
        EXPECT_EQ(record.getKey(), "k");
        EXPECT_EQ(record.getSource(), 1);
        EXPECT_EQ(record.getEventId(), -1);
    }
}

TEST(cTovrelDataSetEventData, TimesFollowTheLocalZone) {
    const struct {
        const char* tz;
        std::string date, time, minutes;
        // Seconds added to both ends of the slot. With 3600, 12:45 UTC moves from 1137329100 to
        // 1137332700, and the stop is still 90 minutes later.
        int offset;
        time_t start, stop;
    } cases[] = {
        {"Europe/London", "01/07/2007", "20:00", "60", 0, 1183316400, 1183320000},  // BST
        {"Europe/London", "01/01/2007", "20:00", "60", 0, 1167681600, 1167685200},  // GMT
        {"UTC", "01/07/2007", "20:00", "60", 0, 1183320000, 1183323600},
        {"Europe/London", "31/12/2006", "23:00", "90", 0, 1167606000, 1167611400},
        {"Europe/London", "31/12/2006", "23:00", "90\r", 0, 1167606000, 1167611400},
        {"UTC", "28/02/2007", "00:00", "0", 0, 1172620800, 1172620800},
        {"UTC", "15/01/2006", "12:45", "90", 3600, 1137332700, 1137338100},
    };
    for (const auto& c : cases) {
        // The zone has to be in force before the line is read, because the conversion to UTC
        // happens in setEventData. 20:00 on 1 July 2007 is 1183316400 in London but 1183320000 in
        // UTC, one hour of summer time apart.
        ScopedTimeZone zone(c.tz);
        cTovrelData record("k");
        ASSERT_TRUE(record.setEventData(listingLine({}, c.date, c.time, c.minutes), c.offset));
        EXPECT_EQ(record.getStartTime(), c.start) << c.tz << " " << c.date << " " << c.time;
        EXPECT_EQ(record.getStopTime(), c.stop) << c.tz << " " << c.date << " " << c.time;
    }
}

TEST(cTovrelDataGetEventStruct, ExactBytes) {
    // Id 0x0102, then the date as Modified Julian Day 0xD1F6 (53750, 15 January 2006), the start
    // 12:45:00 and the duration 01:30:00 in BCD. 0x20 0x0B holds running status 1, no scrambling
    // and a loop of 11 bytes. The loop is one short event descriptor, tag 0x4D with 9 bytes:
    // "eng", a name of 4 bytes and an empty text.
    const Bytes news = {0x01, 0x02, 0xD1, 0xF6, 0x12, 0x45, 0x00, 0x01, 0x30, 0x00, 0x20, 0x0B,
                        0x4D, 0x09, 0x65, 0x6E, 0x67, 0x04, 0x4E, 0x65, 0x77, 0x73, 0x00};
    EXPECT_EQ(encodeLine(listingLine({{NAME, "News"}})), news);

    Bytes rated = news;
    // The low byte of the loop length grows from 11 to 21: 6 bytes of rating descriptor (0x55) and
    // 4 of content descriptor (0x54). Certificate 15 is stored as 0x0C, the age less three.
    rated[11] = 0x15;
    rated.insert(rated.end(), {0x55, 0x04, 0x47, 0x42, 0x52, 0x0C, 0x54, 0x02, 0x10, 0x00});
    EXPECT_EQ(encodeLine(listingLine({{NAME, "News"}, {CERTIFICATE, "15"}, {GENRE, "Film"}})),
              rated);
}

TEST(cTovrelDataGetEventStruct, EventIdKeepsItsLow16Bits) {
    // 65536 + 255 is 0x100FF, so only 0x00FF remains; the unset id -1 comes out as 0xFFFF.
    const std::pair<int, Bytes> cases[] = {
        {65536, {0x00, 0x00}}, {65536 + 255, {0x00, 0xFF}}, {-1, {0xFF, 0xFF}}};
    cTovrelData tooLong("k");
    EXPECT_FALSE(tooLong.setEventData(listingLine({}, "15/01/2006", "12:45", "6000"), 0));
    EXPECT_EQ(tooLong.getStopTime() - tooLong.getStartTime(), 6000 * 60);
    for (const auto& c : cases) {
        cTovrelData record("k");
        ASSERT_TRUE(record.setEventData(listingLine({}), 0));
        record.setEventId(c.first);
        const Bytes bytes = encode(record);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), c.second) << c.first;
    }
}

// The subtitle wins unless it is empty, or reads as an episode number while the episode field
// holds a real title. With "1/6" and "2/6" both are numbers, so the subtitle stays. Only an
// episode field standing alone is spelt out as "Episode 1 of 6", and only when both numbers are
// above zero; "0/6" and "3/" pass through unchanged. A number too large is held at 2147483647.
TEST(cTovrelDataGetEventStruct, ShortTextFromSubtitleOrEpisode) {
    const struct {
        std::string subtitle, episode, expected;
    } cases[] = {
        {"Pilot", "1/6", "Pilot"},
        {"", "1/6", "Episode 1 of 6"},
        {"", "01/06", "Episode 1 of 6"},
        {"", "1/6/7", "Episode 1 of 6"},
        {"", " 2/ 9x", "Episode 2 of 9"},
        {"", "0/6", "0/6"},
        {"", "3/", "3/"},
        {"", "3", "3"},
        {"", "Part one", "Part one"},
        {"", "99999999999/2", "Episode 2147483647 of 2"},
        {"", "", ""},
        // The feed's episode number with the episode title after it.
        {"20/30, series 1", "The Silent Enemy", "The Silent Enemy"},
        {"14/20, series 4", "", "14/20, series 4"},
        {"Series 2", "Bristol", "Bristol"},
        {"3&4", "Double Bill", "Double Bill"},
        {"12", "Finale", "Finale"},
        {"1/6", "2/6", "1/6"},
        {"Part 1/6", "Pilot", "Part 1/6"},
        {"Pilot", "Part 2", "Pilot"},
    };
    for (const auto& c : cases) {
        const DecodedEvent event =
            decodeEvent(encodeLine(listingLine({{SUBTITLE, c.subtitle}, {EPISODE, c.episode}})));
        EXPECT_EQ(event.shortText, c.expected) << c.subtitle << "|" << c.episode;
    }
}

// The number must come first, or follow "series " or "Series ". After a leading number the
// accepted cases end or go on with a slash, an ampersand or a comma, so "14a" and "14 /20" count
// as titles. This decides when a subtitle gives way to the episode title.
TEST(cTovrelData, EpisodeNumberRule) {
    const std::pair<const char*, bool> cases[] = {
        {"14/20, series 4", true},
        {"14", true},
        {"3&4", true},
        {"7, part 2", true},
        {"series 4", true},
        {"Series 12", true},
        {"1/6", true},
        {"14a", false},
        {"14 /20", false},
        {"series", false},
        {"series x", false},
        {"seriesx 4", false},
        {" 14/20", false},
        {"Pilot", false},
        {"", false},
        {"The 39 Steps", false},
        {"Part 2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(readsAsEpisodeNumber(c.first), c.second) << c.first;
}

TEST(cTovrelDataGetEventStruct, ContentFromTheGenreVocabulary) {
    const std::pair<std::string, int> cases[] = {
        {"Film", 0x10}, {"news and current affairs", 0x20}, {"Drama", 0x10}, {"Unheard of", 0x00}};
    for (const auto& c : cases) {
        const DecodedEvent event = decodeEvent(encodeLine(listingLine({{GENRE, c.first}})));
        EXPECT_EQ(event.contents, std::vector<int>{c.second}) << c.first;
    }
    // An empty genre writes no content descriptor at all, whereas an unknown one writes a
    // descriptor with 0x00.
    EXPECT_TRUE(decodeEvent(encodeLine(listingLine({}))).contents.empty());
}

TEST(cTovrelDataGetEventStruct, CertificateGivesARating) {
    // The rating is the age less three, 18 giving 0x0F, but never below 1, so age 3 gives 0x01.
    // Zero, negative and non-numeric certificates write no descriptor.
    const std::pair<std::string, std::vector<int>> cases[] = {
        {"0", {}}, {"-4", {}}, {"3", {0x01}}, {"18", {0x0F}}, {"x", {}}};
    for (const auto& c : cases) {
        const DecodedEvent event = decodeEvent(encodeLine(listingLine({{CERTIFICATE, c.first}})));
        EXPECT_EQ(event.ratings, c.second) << c.first;
    }
}

TEST(cTovrelDataGetEventStruct, DescriptionInNumberedPieces) {
    const struct {
        std::string description;
        std::vector<int> textLengths;
        // The high four bits number the piece from 0 and the low four give the last number: 600
        // bytes split into 246, 246 and 108 are 0x02, 0x12 and 0x22. Exactly 246 bytes stay in one
        // piece, and one more opens a second.
        std::vector<int> numberBytes;
    } cases[] = {
        {std::string(600, 'd'), {246, 246, 108}, {0x02, 0x12, 0x22}},
        {std::string(246, 'd'), {246}, {0x00}},
        {std::string(247, 'd'), {246, 1}, {0x01, 0x11}},
        {std::string("abc\0", 4), {3, 0}, {0x01, 0x11}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        const Bytes bytes = encodeLine(listingLine({{DESCRIPTION, c.description}}));
        std::vector<int> lengths, numbers;
        // Descriptors start after the 12 fixed bytes of the event; each has a tag, a length byte
        // and that many bytes, hence the step of 2 plus the length.
        for (size_t pos = 12; pos < bytes.size(); pos += 2 + bytes[pos + 1]) {
            if (bytes[pos] != 0x4E) continue;
            numbers.push_back(bytes[pos + 2]);
            // The text length sits at offset 7 only because the item list before it is empty:
            // number byte, three bytes of language, then an item length of 0.
            lengths.push_back(bytes[pos + 7]);
        }
        EXPECT_EQ(lengths, c.textLengths) << c.description.size();
        EXPECT_EQ(numbers, c.numberBytes) << c.description.size();
    }
}

// An EIT section carries at most 4,066 bytes of one event's descriptor loop.
TEST(cTovrelDataGetEventStruct, LoopFitsOneSection) {
    // Beside the description: a 255-byte short event, a rating and a content
    // descriptor, 265 bytes; 3,681 bytes of text in 15 pieces make 4,066.
    const struct {
        size_t description;
        // Each piece costs 8 bytes besides its text, so 265 + 15 * 8 + 3681 is 4066. One byte more
        // of description is cut off and the loop stays the same size.
        size_t loop, kept;
    } cases[] = {{3680, 4065, 3680}, {3681, 4066, 3681}, {3682, 4066, 3681}, {5000, 4066, 3681}};
    for (const auto& c : cases) {
        const Bytes bytes =
            encodeLine(listingLine({{NAME, std::string(248, 'N')},
                                    {CERTIFICATE, "18"},
                                    {GENRE, "Sport"},
                                    {DESCRIPTION, std::string(c.description, 'd')}}));
        EXPECT_EQ(bytes.size() - 12, c.loop) << c.description;
        // The loop length has 12 bits, and the upper half of byte 10 belongs to running status and
        // scrambling, so it is masked out. For 4066 the two bytes contribute 15 * 256 + 226.
        EXPECT_EQ((bytes[10] & 0x0F) * 256 + bytes[11], static_cast<int>(c.loop));
        EXPECT_EQ(decodeEvent(bytes).description.size(), c.kept) << c.description;
    }
}

std::string patterned(size_t n) {
    std::string text;
    // A repeating alphabet shows lost or swapped pieces that a single letter would hide: 246 is 12
    // more than a multiple of 26, so neighbouring full pieces begin with different letters.
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(cTovrelDataGetEventStruct, LibdvbpsiReadsBackRichRecords) {
    const std::string longest = patterned(5000);
    const struct {
        std::vector<std::pair<int, std::string>> fields;
        std::string name, text, description;
        // The number of extended event descriptors. In the last case the empty short event takes 7
        // bytes and 16 pieces add 128, which leaves 3,931 bytes of text; 16 is also the most that
        // four-bit numbering can count.
        size_t extended;
        std::vector<int> ratings, contents;
    } cases[] = {
        {{{NAME, "Film Four"},
          {SUBTITLE, "The return"},
          {CERTIFICATE, "12"},
          {GENRE, "Film"},
          {DESCRIPTION, patterned(700)}},
         "Film Four",
         "The return",
         patterned(700),
         3,
         {9},
         {0x10}},
        {{{NAME, "Quiz"}, {EPISODE, "4/10"}, {GENRE, "Game show"}, {DESCRIPTION, "Teams \xC3\xA9"}},
         "Quiz",
         "Episode 4 of 10",
         "Teams \xC3\xA9",
         1,
         {},
         {0x30}},
        // The most a record can hold: the loop filled to the 4,066 bytes that
        // fit one EIT section.
        {{{NAME, std::string(300, 'N')},
          {CERTIFICATE, "18"},
          {GENRE, "Sport"},
          {DESCRIPTION, longest}},
         std::string(248, 'N'),
         "",
         longest.substr(0, 14 * 246 + 237),
         15,
         {15},
         {0x40}},
        {{{DESCRIPTION, longest}}, "", "", longest.substr(0, 15 * 246 + 241), 16, {}, {}},
    };
    for (const auto& c : cases) {
        const Bytes bytes = encodeLine(listingLine(c.fields));
        const DecodedEvent event = decodeEvent(bytes);
        SCOPED_TRACE(c.name.substr(0, 10));
        EXPECT_EQ(event.eventId, 258);
        // The start and duration are the same in each case because the tables never set them; they
        // are the defaults of a listing line.
        EXPECT_EQ(event.startTime, Bytes({0xD1, 0xF6, 0x12, 0x45, 0x00}));
        EXPECT_EQ(event.duration, Bytes({0x01, 0x30, 0x00}));
        EXPECT_EQ(event.runningStatus, 1);
        EXPECT_EQ(event.freeCaMode, 0);
        EXPECT_LE(bytes.size() - 12, 4066u);
        EXPECT_EQ(event.language, "eng");
        EXPECT_EQ(event.name, c.name);
        EXPECT_EQ(event.shortText, c.text);
        EXPECT_EQ(event.description.size(), c.description.size());
        // Compared as a plain truth value so that a mismatch does not print thousands of
        // characters; the sizes have already been reported.
        EXPECT_TRUE(event.description == c.description) << "description differs";
        ASSERT_EQ(event.extended.size(), c.extended);
        for (size_t i = 0; i < event.extended.size(); ++i) {
            EXPECT_EQ(event.extended[i].number, static_cast<int>(i));
            // Every piece repeats the number of the last one, which tells a receiver when the text
            // is complete.
            EXPECT_EQ(event.extended[i].last, static_cast<int>(c.extended - 1));
            EXPECT_EQ(event.extended[i].language, "eng");
            EXPECT_EQ(event.extended[i].items, 0);
        }
        EXPECT_EQ(event.ratings, c.ratings);
        // The country code is part of the rating descriptor, so there is none to check when no
        // rating is written.
        if (!c.ratings.empty()) {
            EXPECT_EQ(event.ratingCountry, "GBR");
        }
        EXPECT_EQ(event.contents, c.contents);
    }
}

}  // namespace
