// Which service a guide's channel is, by its names and by the box's own
// events weighed together: none of them decides alone.
#include "map/cguidematcher.h"

#include <gtest/gtest.h>

namespace {

const time_t kDay = 1893456000;  // 2030-01-01 00:00 UTC

// Half-hour programmes of titles "<prefix> <n>" from `from` on; the
// titles listed in `own` replace those at their places (a region's news).
std::vector<tAiredProgramme> halfHours(time_t from, int count, const std::string& prefix,
                                       const std::map<int, std::string>& own = {}) {
    std::vector<tAiredProgramme> programmes;
    for (int i = 0; i < count; ++i) {
        const auto replaced = own.find(i);
        const std::string title =
            replaced != own.end() ? replaced->second : prefix + " " + std::to_string(i);
        programmes.push_back({from + i * 1800, comparableTitle(title)});
    }
    return programmes;
}

void air(cAirEvidence& box, size_t service, const std::vector<tAiredProgramme>& programmes) {
    for (const tAiredProgramme& p : programmes)
        box.addEvent(service, p.start, p.start + 1800, p.title);
}

struct tMatched {
    std::vector<tBoxService> services;
    std::vector<tChannelMatch> matches;
    time_t offset;
    std::string service(size_t c) const {
        const int s = matches[c].confident;
        return s < 0 ? "" : services[static_cast<size_t>(s)].key;
    }
};

tMatched matched(const std::vector<tBoxService>& services, const cAirEvidence& box,
                 const std::vector<tGuideChannel>& channels) {
    cGuideMatcher matcher(services, box);
    tMatched m;
    m.services = services;
    m.matches = matcher.match(channels);
    m.offset = matcher.guideOffset();
    return m;
}

// By names alone: the exact name, the region its stream names, the words a
// service lacks or another's name has.
TEST(GuideMatcher, NamesWhereTheBoxHoldsNoEvents) {
    const std::vector<tBoxService> box = {
        {"4164:10:1", "BBC ONE Lon"},
        {"8261:10:1", "ITV1"},
        {"4163:20:1", "BBC ONE South"},
        {"8270:20:1", "ITV1"},
        {"8260:30:1", "ITV1 Border England"},
        {"8259:40:1", "ITV1 Border Scotland"},
        {"6000:50:1", "BBC Cambridge"},
        {"6001:50:1", "BBC Norfolk"},
        {"4173:50:1", "BBC ONE East"},
        {"22208:10:1", "Sky Mix"},
        {"25792:10:1", "U&Yesterday"},
        {"22272:10:1", "U&Dave"},
        {"12298:10:1", "U&W"},
        {"14384:10:1", "Blaze"},
        {"16278:10:1", "Al Jazeera English"},
        {"16284:10:1", "Al Jazeera Arabic"},
    };
    const cAirEvidence none;
    const std::vector<tGuideChannel> guide = {
        {"ITV1.uk@BorderEngland", {"ITV1 Border England"}, {}},
        {"ITV1.uk@London", {"ITV1 London"}, {}},
        {"ITV1.uk@Meridian", {"ITV1 South"}, {}},
        {"cambs", {"BBCOne Cambridgeshire"}, {}},
        {"SkySportsMix.uk@SD", {"Sky Sports Mix"}, {}},
        {"Yesterday.uk@SD", {"Yesterday"}, {}},
        {"site.uk:blaze", {"Blaze"}, {}},
        {"site.uk:blaze-freeview", {"Blaze (Freeview)"}, {}},
        {"AlJazeera.qa@English", {"Al Jazeera English"}, {}},
        {"bbc1", {"BBC One"}, {}},
    };
    const tMatched m = matched(box, none, guide);
    EXPECT_EQ(m.service(0), "8260:30:1") << "an exact name, its region a service of its own";
    EXPECT_EQ(m.service(1), "8261:10:1") << "the ITV1 beside BBC ONE Lon";
    EXPECT_EQ(m.service(2), "8270:20:1") << "the ITV1 beside BBC ONE South";
    EXPECT_EQ(m.service(3), "") << "\"One\" says another channel than BBC Cambridge";
    EXPECT_EQ(m.service(4), "") << "Sky Mix lacks \"Sports\"";
    EXPECT_EQ(m.service(5), "25792:10:1") << "the brand left out";
    EXPECT_EQ(m.service(6), "") << "the same channel, listed for the box's platform too";
    EXPECT_EQ(m.service(7), "14384:10:1");
    EXPECT_NE(m.matches[6].doubt.find("goes to channel 'site.uk:blaze-freeview'"),
              std::string::npos)
        << m.matches[6].doubt;
    EXPECT_EQ(m.service(8), "16278:10:1");
    EXPECT_EQ(m.service(9), "") << "two regions named alike";
    EXPECT_GE(m.matches[9].candidates.size(), 2u);
    EXPECT_NE(m.matches[9].doubt, "");
}

// A channel of another country's feed on a German box: its name's country
// word, or its id's country where the guide lists the home feed too.
TEST(GuideMatcher, AnotherCountrysFeed) {
    const std::vector<tBoxService> box = {{"63:133:33", "DMAX"},
                                          {"17501:1:1107", "ProSieben"},
                                          {"12060:1:1089", "VOX"},
                                          {"38:133:15", "HGTV"},
                                          {"31200:1:1091", "Eurosport 1 Deutschland"}};
    const cAirEvidence none;
    const std::vector<tGuideChannel> guide = {
        {"DMAX.de@SD", {"DMAX"}, {}},
        {"DMAX.uk@UK", {"DMAX UK"}, {}},
        {"ProSiebenSchweiz.ch@SD", {"ProSieben Schweiz"}, {}},
        {"VOX.de@SD", {"VOX"}, {}},
        {"VOX.at@SD", {"VOX"}, {}},
        {"HGTV.it@SD", {"HGTV Italy"}, {}},
        {"Eurosport1.de@SD", {"Eurosport 1"}, {}},
    };
    const tMatched m = matched(box, none, guide);
    EXPECT_EQ(m.service(0), "63:133:33");
    EXPECT_EQ(m.service(1), "");
    EXPECT_EQ(m.service(2), "");
    EXPECT_EQ(m.service(3), "12060:1:1089");
    EXPECT_EQ(m.service(4), "") << "the Austrian feed gives way to the German";
    EXPECT_EQ(m.service(5), "");
    EXPECT_EQ(m.service(6), "31200:1:1091") << "the line-up's own country left out";
}

// The box's own events decide what names cannot: a channel renamed, the HD
// feed of a channel the box has in SD only, a region whose service holds no
// events of its own beside its neighbour's that do, a news channel that a
// general one airs overnight, and a box of one region's services.
TEST(GuideMatcher, TheBoxsOwnEventsWeighed) {
    const time_t from = kDay + 6 * 3600;
    const std::vector<tBoxService> box = {
        {"24448:10:1", "Gemporia"},      {"8448:10:1", "E4"},
        {"17597:20:1", "BBC ONE NI HD"}, {"17549:30:1", "BBC ONE EastHD"},
        {"4352:10:1", "BBC NEWS"},       {"4164:10:1", "BBC ONE Lon"},
        {"4165:30:1", "BBC ONE East"},
    };
    cAirEvidence events;
    air(events, 0, halfHours(from, 40, "Gem Shop"));
    air(events, 1, halfHours(from, 40, "E4 Show"));
    // BBC One's national hours, and its regions' own news at two slots; the
    // NI service holds no events of its own.
    const std::map<int, std::string> east = {{10, "Look East"}, {20, "Look East Late"}};
    const std::map<int, std::string> ni = {{10, "Newsline"}, {20, "Newsline Late"}};
    air(events, 3, halfHours(from, 40, "BBC One Show", east));
    air(events, 6, halfHours(from, 40, "BBC One Show", east));
    // BBC ONE Lon airs BBC News overnight; the box holds BBC NEWS's now and next.
    std::vector<tAiredProgramme> lon = halfHours(kDay, 12, "BBC News Hour");
    for (const tAiredProgramme& p : halfHours(from, 40, "BBC One Show", {{10, "London News"}}))
        lon.push_back(p);
    air(events, 5, lon);
    air(events, 4, halfHours(kDay, 2, "BBC News Hour"));
    events.finish();
    std::vector<tAiredProgramme> news = halfHours(kDay, 12, "BBC News Hour");
    for (const tAiredProgramme& p : halfHours(from, 40, "World Report")) news.push_back(p);
    const std::vector<tGuideChannel> guide = {
        {"GemsTV.uk@SD", {"Gems TV"}, halfHours(from, 40, "Gem Shop")},
        {"E4.uk@HD", {"E4 HD"}, halfHours(from, 40, "E4 Show")},
        {"BBCOne.uk@NorthernIrelandHD",
         {"BBC One Northern Ireland HD"},
         halfHours(from, 40, "BBC One Show", ni)},
        {"BBCNews.uk", {"BBC News"}, news},
    };
    const tMatched m = matched(box, events, guide);
    EXPECT_EQ(m.service(0), "24448:10:1") << "renamed: its programmes are Gemporia's";
    EXPECT_NE(m.matches[0].evidence.find("programmes agree with the box's own events"),
              std::string::npos);
    EXPECT_EQ(m.service(1), "") << "a feed the box lacks airs what its SD service does";
    EXPECT_TRUE(m.matches[1].candidates.empty());
    EXPECT_NE(m.matches[1].doubt.find("another feed of the box's \"E4\""), std::string::npos)
        << m.matches[1].doubt;
    EXPECT_EQ(m.service(2), "17597:20:1")
        << "the East's events do not outweigh NI's name in the hours they air alike";
    EXPECT_EQ(m.service(3), "4352:10:1") << "BBC ONE Lon airs the news overnight only";

    // A box of one region: another region's BBC One is no service of it.
    const std::vector<tBoxService> london = {{"4164:10:1", "BBC ONE Lon"}};
    cAirEvidence londonEvents;
    air(londonEvents, 0, halfHours(from, 40, "BBC One Show", {{10, "London News"}}));
    londonEvents.finish();
    const tMatched one =
        matched(london, londonEvents,
                {{"BBCOne.uk@London",
                  {"BBC One London"},
                  halfHours(from, 40, "BBC One Show", {{10, "London News"}})},
                 {"BBCOne.uk@Scotland",
                  {"BBC One Scotland"},
                  halfHours(from, 40, "BBC One Show", {{10, "Reporting Scotland"}})}});
    EXPECT_EQ(one.service(0), "4164:10:1");
    EXPECT_EQ(one.service(1), "");
}

// A guide whose times are an hour late (local time written as UTC): its
// channels agree with the box's events an hour earlier, and its "Channel 4"
// is not the box's "Channel 4+1", which airs an hour later.
TEST(GuideMatcher, AGuideAnHourLate) {
    const time_t from = kDay + 6 * 3600;
    const std::vector<tBoxService> box = {{"8384:10:1", "Channel 4"},
                                          {"8452:10:1", "Channel 4+1"},
                                          {"8385:10:1", "Film4"},
                                          {"8442:10:1", "More 4"},
                                          {"8448:10:1", "E4"}};
    cAirEvidence events;
    air(events, 0, halfHours(from, 40, "C4 Show"));
    air(events, 1, halfHours(from + 3600, 40, "C4 Show"));
    air(events, 2, halfHours(from, 40, "Film Night"));
    air(events, 3, halfHours(from, 40, "More Show"));
    air(events, 4, halfHours(from, 40, "E4 Show"));
    events.finish();
    const auto late = [&](const std::string& prefix) { return halfHours(from + 3600, 40, prefix); };
    const tMatched m = matched(box, events,
                               {{"c4", {"Channel 4"}, late("C4 Show")},
                                {"film4", {"Film4"}, late("Film Night")},
                                {"more4", {"More4"}, late("More Show")},
                                {"e4", {"E4"}, late("E4 Show")}});
    EXPECT_EQ(m.offset, -3600);
    EXPECT_EQ(m.service(0), "8384:10:1");
    EXPECT_EQ(m.service(1), "8385:10:1");
}

}  // namespace
