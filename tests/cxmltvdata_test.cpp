/*
 * Checks the conversions from an XMLTV guide's texts to the fields of an event record, and then
 * the record's encoding. The free functions for times, episode numbers, ratings, languages,
 * aspects and URLs run over tables of input and expected result, mostly with the input printed on
 * failure. cXmltvData is filled by hand, encoded with getEventStruct() and read back through
 * decodeEvent(). None of these tests opens a database or a guide file.
 */
#include "guide/cxmltvdata.h"

#include <gtest/gtest.h>

#include "dvbdecode.h"

namespace {

TEST(XmltvTime, FormsTheGuideFormatAllows) {
    const time_t t = 1824942600;  // 2027-10-31 00:30:00 UTC
    // Missing lower digits mean the earliest moment: 20271031 is midnight, t - 1800, and 2027 is 1
    // January. After the year digits count in pairs, so 2027103 is refused, as is 30 February. An
    // offset is taken off the local time: 11:30 AEDT is eleven hours ahead, hence 00:30 UTC. -1
    // stands for a refusal.
    const std::pair<const char*, time_t> cases[] = {
        {"20271031003000 +0000", t},
        {"20271031013000 +0100", t},  // BST, just before the clocks go back
        {"20271031003000 -0000", t},
        {"20271030193000 -0500", t},
        {"20271031013000 +01:00", t},
        {"20271031003000", t},  // no offset: UTC
        {"20271031003000 UTC", t},
        {"20271031003000 GMT", t},
        {"20271031003000Z", t},
        // Zone names, as xmltv.dtd's own example "200007281733 BST" writes them.
        {"20271031013000 BST", t},
        {"20271031013000 ist", t},
        {"20271031003000 UT", t},
        {"20271031003000 WET", t},
        {"20271031023000 CEST", t},
        {"20271031033000 MSK", t},
        {"20271030203000 EDT", t},
        {"20271030183000 CST", t},
        {"20271030173000 PDT", t},
        {"20271031113000 AEDT", t},
        {"202710310030 +0000", t},
        {"2027103100", t - 1800},
        {"20271031", t - 1800},
        {"202710", 1822348800},  // 2027-10-01
        {"2027", 1798761600},    // 2027-01-01
        {"20271031003000  +0000", t},
        // Not times.
        {"", -1},
        {"202", -1},
        {"2027103", -1},
        {"20271331000000", -1},
        {"20270230000000", -1},
        {"20271031250000", -1},
        {"20271031003000 +2", -1},
        {"20271031003000 XYZ", -1},
        {"20271031003000 BSTX", -1},
        {"20271031003000 +0100x", -1},
        {"2027103100300000", -1},
        {"x20271031003000", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(parseXmltvTime(c.first), c.second) << c.first;
}

TEST(XmltvEpisode, XmltvNsNumbersCountFromZero) {
    // The dotted parts are season, episode and part. The total after the slash is taken as
    // written: 1.4/8. is episode 4 + 1 = 5 of 8. A total of 0 is left out, and a missing or
    // unreadable episode gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"1.4/8.", "Episode 5 of 8"},
        {"0.0.0/1", "Episode 1"},
        {". 11 .", "Episode 12"},
        {"2 . 4 / 10 . 0/1", "Episode 5 of 10"},
        {"1..", ""},
        {"", ""},
        {"1.x.", ""},
        {"3", ""},
        {".4/0.", "Episode 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(xmltvNsEpisode(c.first), c.second) << c.first;
}

TEST(XmltvRating, MinimumAgeOfCommonSystems) {
    // A named rating goes before the number in it, so NC-17 gives 18. Text that is not understood,
    // such as '12 years' or '100', gives 0, the same as U.
    const std::pair<const char*, int> cases[] = {
        {"15", 15},      {" 18 ", 18},
        {"U", 0},        {"PG", 8},
        {"12A", 12},     {"12", 12},
        {"R18", 18},     {"FSK 16", 16},
        {"FSK16", 16},   {"ab 12", 12},
        {"G", 0},        {"PG-13", 13},
        {"pg-13", 13},   {"R", 17},
        {"NC-17", 18},   {"TV-Y", 0},
        {"TV-Y7", 7},    {"TV-14", 14},
        {"TV-MA", 17},   {"M15", 15},
        {"18+", 18},     {"X", 0},
        {"", 0},         {"100", 0},
        {"12 years", 0}, {"Parental guidance", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(minimumAgeOfRating(c.first), c.second) << c.first;
    EXPECT_EQ(countryOfRatingSystem("FSK"), "DEU");
    EXPECT_EQ(countryOfRatingSystem("bbfc"), "GBR");
    EXPECT_EQ(countryOfRatingSystem("MPAA"), "USA");
    // Without a system the rating is taken as a British one.
    EXPECT_EQ(countryOfRatingSystem(""), "GBR");
}

TEST(XmltvText, LanguagesAndCleaning) {
    // The results are the bibliographic codes, ger and fre, whichever form comes in, and a region
    // after '-' or '_' is dropped. An unknown pair of letters becomes und, while tlh, with three
    // letters, passes as it is.
    const std::pair<const char*, const char*> languages[] = {
        {"en", "eng"},  {"EN-gb", "eng"}, {"de", "ger"}, {"deu", "ger"}, {"fr_FR", "fre"},
        {"cym", "wel"}, {"", "eng"},      {"xx", "und"}, {"tlh", "tlh"}, {"e1", "und"},
    };
    for (const auto& c : languages) EXPECT_EQ(iso639Part2(c.first), c.second) << c.first;
    // The control byte becomes a space that is not joined with the real one behind it, hence two
    // spaces.
    EXPECT_EQ(cleanText("  Two\r\nlines\tand\x01 more \n"), "Two lines and  more");
    EXPECT_EQ(cleanText(" \n\t "), "");
    EXPECT_EQ(cleanText("Wrapped \n      line\n\nagain"), "Wrapped line again");
    EXPECT_EQ(cleanText("Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST(cXmltvData, EncodesLikeEveryRecord) {
    cXmltvData record("1:2:3");
    record.title = "News";
    record.episode = "Episode 2";
    record.description = "Headlines.";
    record.language = "ger";
    record.minimumAge = 16;
    record.ratingCountry = "DEU";
    record.contents = {0x20};
    record.setTimes(1137329100, 1137329100 + 5400);
    // 258 is 0x0102, two different bytes, so a wrong byte order would show.
    record.setEventId(258);
    U8* data = nullptr;
    int len = 0;
    record.getEventStruct(data, len);
    const DecodedEvent event = decodeEvent(std::vector<U8>(data, data + len));
    delete[] data;
    EXPECT_EQ(event.eventId, 258);
    // 1137329100 is day 53750 (0xD1F6) of the Modified Julian Date at 12:45 UTC, with the time in
    // BCD.
    EXPECT_EQ(event.startTime, std::vector<U8>({0xD1, 0xF6, 0x12, 0x45, 0x00}));
    EXPECT_EQ(event.duration, std::vector<U8>({0x01, 0x30, 0x00}));
    EXPECT_EQ(event.language, "ger");
    EXPECT_EQ(event.name, "News");
    EXPECT_EQ(event.shortText, "Episode 2");
    EXPECT_EQ(event.description, "Headlines.");
    ASSERT_EQ(event.extended.size(), 1u);
    EXPECT_EQ(event.extended[0].language, "ger");
    // The rating byte holds the age less three: 16 - 3 = 13.
    EXPECT_EQ(event.ratings, std::vector<int>({13}));
    EXPECT_EQ(event.ratingCountry, "DEU");
    EXPECT_EQ(event.contents, std::vector<int>({0x20}));
    // A sub-title wins over the episode number.
    record.subTitle = "Evening";
    // Each call allocates a new buffer that the caller must delete[], so the first one is freed
    // before `data` is used again.
    record.getEventStruct(data, len);
    EXPECT_EQ(decodeEvent(std::vector<U8>(data, data + len)).shortText, "Evening");
    delete[] data;
}

TEST(cXmltvData, SeasonAndEpisodeInTheShortText) {
    const struct {
        std::string xmltvNs, onscreen, subTitle, shortText;
    } cases[] = {
        {"0.7/12.", "", "", "S1 Ep8"},
        {" 2 . 0 /6 . 0/1", "", "Pilot", "Pilot (S3 Ep1)"},
        {"", "S1E8", "", "S1 Ep8"},
        {"", "S01E08", "Home", "Home (S1 Ep8)"},
        {"", "s2 e10", "", "S2 Ep10"},
        {"", "1x08", "", "S1 Ep8"},
        {"", "Series 1, Episode 8", "", "S1 Ep8"},
        {"", "Season 4 Ep. 2/10", "", "S4 Ep2"},
        {"0.2/6.", "S1 E3", "", "S1 Ep3"},
        // Without a season: the episode as it read before.
        {".2/6.", "", "", "Episode 3 of 6"},
        {".2/6.", "", "Pilot", "Pilot"},
        {"", "Episode 8", "", "Episode 8"},
        {"", "S0E1", "", "S0E1"},
        {"x.y", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xmltvNs + "|" + c.onscreen);
        cXmltvData record("1:2:3");
        record.subTitle = c.subTitle;
        record.episode = !c.onscreen.empty() ? c.onscreen : xmltvNsEpisode(c.xmltvNs);
        // The on-screen text comes first for the wording and the numbers; xmltv_ns numbers are
        // asked for only when it yields none. S0E1 gives no numbers and so stays as text.
        if (!onscreenSeasonEpisode(c.onscreen, record.season, record.episodeNumber))
            xmltvNsSeasonEpisode(c.xmltvNs, record.season, record.episodeNumber);
        EXPECT_EQ(record.shortText(), c.shortText);
    }
}

TEST(cXmltvData, VideoQualitiesUrlsAndProgrammeIds) {
    for (const char* wide : {"16:9", "2.35:1", "1.78:1", "21:9"}) EXPECT_TRUE(isWideAspect(wide));
    for (const char* narrow : {"4:3", "1.33:1", "16", ":9", ""}) EXPECT_FALSE(isWideAspect(narrow));
    for (const char* hd : {"HDTV", "hd", "720p", "1080i", "UHD"}) EXPECT_TRUE(isHighDefinition(hd));
    for (const char* sd : {"SDTV", "576i", ""}) EXPECT_FALSE(isHighDefinition(sd));
    // The host comes out in lower case, without user, port or query; a text without a scheme has
    // no host.
    EXPECT_EQ(hostOfUrl("http://www.Example.org/guide"), "www.example.org");
    EXPECT_EQ(hostOfUrl("https://user@guide.example:8080?x"), "guide.example");
    EXPECT_EQ(hostOfUrl("guide.example"), "");

    // Type 1 names the single programme and type 2 its series, which is the id up to the dot. An
    // SH id gives a series alone, an MV id nothing, and without an authority no crid can be
    // formed.
    const struct {
        std::string id, authority;
        std::vector<std::pair<int, std::string>> crids;
    } cases[] = {
        {"EP01234567.0089",
         "g.example",
         {{1, "crid://g.example/EP01234567.0089"}, {2, "crid://g.example/EP01234567"}}},
        {"SH00998877.0000", "g.example", {{2, "crid://g.example/SH00998877"}}},
        {"MV00112233.0000", "g.example", {}},
        {"EP01234567.0089", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, std::string>> got;
        for (const tCrid& crid : cridsOfProgrammeId(c.id, c.authority))
            got.emplace_back(crid.type, crid.crid);
        EXPECT_EQ(got, c.crids) << c.id;
    }
}

}  // namespace
