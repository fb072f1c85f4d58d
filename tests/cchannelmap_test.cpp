#include <gtest/gtest.h>

#include "map/cchannelmatcher.h"

namespace {

TEST(StrictNameKey, FoldsCaseAccentsAmpersandsAndPunctuation) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"ITV1 +1", "ITV1+1", true},
        {"ITV +1", "ITV1", false},
        {"ITV +1", "itv+1", true},
        {"Film4 + 1", "Film4+1", true},
        {" Caf\xC3\xA9  Society ", "CAFE SOCIETY", true},
        {"Tom & Jerry", "tom and jerry", true},
        {"S\xC3\xB8ren's TV", "Sorens TV", false},  // the apostrophe separates words
        {"S\xC3\xB8ren TV!", "soren tv", true},
        {"Sky Sports 1", "Sky Sports1", true},
        {"BBC One", "BBC1", false},
        {"Channel 4", "Channel 5", false},
        {"\xC5\xBD"
         "ena TV",
         "Zena TV", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strictNameKey(c.a) == strictNameKey(c.b), c.same) << c.a << " | " << c.b;
    }
}

// A receiver's services in the broadcast's own names, as a box lists them.
const std::vector<tBoxService> kBox = {
    {"1:1:1", "BBC ONE Lon"},  {"2:1:1", "BBC ONE NE&CHD"},
    {"3:1:1", "BBC TWO"},      {"4:1:1", "5"},
    {"5:1:1", "ITV1+1"},       {"6:1:1", "ITV1"},
    {"7:1:1", "Channel 4"},    {"8:1:1", "Film4"},
    {"9:1:1", "Film4+1"},      {"10:1:1", "BBC ONE Scot"},
    {"11:1:1", "E4"},          {"12:1:1", "Caf\xC3\xA9 TV"},
    {"13:1:1", "Sky Sp News"}, {"14:1:1", "Yesterday"},
    {"15:1:1", "Yesterday"},   {"16:1:1", "Sky Arts HD"},
    {"17:1:1", "ITV2"},        {"18:1:1", "5STAR"},
    {"19:1:1", "Blaze"},
};

TEST(ChannelMatcher, TableOfGuideNames) {
    const cChannelMatcher matcher(kBox);
    enum tExpect { CONFIDENT, UNCERTAIN, NONE };
    const struct {
        const char* guide;
        tExpect expect;
        const char* service;  // the confident one, or the best candidate
    } cases[] = {
        {"BBC One London", CONFIDENT, "1:1:1"},
        {"BBC One North East & Cumbria HD", CONFIDENT, "2:1:1"},
        {"BBC Two", CONFIDENT, "3:1:1"},
        {"Channel 5", CONFIDENT, "4:1:1"},
        // A region the service lacks: a regional variant, not the service.
        {"ITV1 +1 London", UNCERTAIN, "5:1:1"},
        {"Channel 4 (North)", UNCERTAIN, "7:1:1"},
        {"ITV 1", CONFIDENT, "6:1:1"},
        {"Channel 4", CONFIDENT, "7:1:1"},
        {"Film 4 +1", CONFIDENT, "9:1:1"},
        {"BBC One Scotland", CONFIDENT, "10:1:1"},
        {"Cafe TV", CONFIDENT, "12:1:1"},
        {"Sky Sports News", CONFIDENT, "13:1:1"},
        // Two services of one name that no name gives regions: copies.
        {"Yesterday", CONFIDENT, "14:1:1"},
        // "5*" is 5STAR, not 5; a platform's name is not the channel's.
        {"5*", CONFIDENT, "18:1:1"},
        {"Blaze (Freeview)", CONFIDENT, "19:1:1"},
        {"Blaze [VM]", CONFIDENT, "19:1:1"},
        {"Sky Arts HD (VM Custom)", CONFIDENT, "16:1:1"},
        {"Sky Arts HD", CONFIDENT, "16:1:1"},
        // The box's only form of a channel the guide lists in SD is its HD
        // one; a guide's HD feed may be a platform's own, and another
        // timeshift or region is another channel: candidates only.
        {"BBC One North East & Cumbria", CONFIDENT, "2:1:1"},
        {"Sky Arts", CONFIDENT, "16:1:1"},
        {"ITV2 HD", UNCERTAIN, "17:1:1"},
        {"E4 +1", UNCERTAIN, "11:1:1"},
        {"BBC One Wales", UNCERTAIN, "1:1:1"},
        // A tie between two regions.
        {"BBC One", UNCERTAIN, "1:1:1"},
        // Another number, another name.
        {"BBC Three", NONE, ""},
        {"ITV3", NONE, ""},
        {"Quest", NONE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guide);
        const tSuggestion s = matcher.suggest({c.guide});
        const tExpect got = s.confident >= 0 ? CONFIDENT : s.candidates.empty() ? NONE : UNCERTAIN;
        EXPECT_EQ(got, c.expect);
        if (c.expect != NONE && !s.candidates.empty()) {
            EXPECT_EQ(kBox[s.candidates.front()].key, c.service);
        }
    }
}

// A line-up of another country, which names no service HD, against a
// guide's names read by the rules for any country.
TEST(ChannelMatcher, AnotherCountrysNames) {
    const std::vector<tBoxService> box = {
        {"1:1:1", "F3 CHAMP ARDENNE"},
        {"2:1:1", "F3 NORD"},
        {"3:1:1", "FRANCE 3"},
        {"4:1:1", "CNN"},
        {"5:1:1", "CHASSE ET PECHE"},
        {"6:1:1", "EUROSPORT 1"},
        {"7:1:1", "SPORT1"},
        {"8:1:1", "CANAL+ UHD HDR"},
        {"9:1:1", "RTL"},
        {"10:1:1", "W"},
        {"11:1:1", "DMAX"},
    };
    cChannelMatcher matcher(box);
    matcher.noteGuideNames({"France 3"});
    const struct {
        const char* guide;
        const char* confident;  // "" for none
    } cases[] = {
        {"France 3 Champagne-Ardennes", "1:1:1"},  // an abbreviation, word by word
        {"France 3 Nord Pas-de-Calais", "2:1:1"},  // the service's name begins it
        {"France 3", "3:1:1"},
        {"CNN International", "4:1:1"},
        {"Chasse P\xC3\xAA"
         "che",
         "5:1:1"},                    // a joining word left out
        {"Eurosport 1 HD", "6:1:1"},  // no service is named HD
        {"Canal+ 4K", "8:1:1"},
        {"Sport 1+", ""},  // "+" is part of the name
        {"RTL TVI", ""},   // a sister channel's short word
        {"Watch", ""},     // a bare initial is no name
        {"DMAX UK", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guide);
        const tSuggestion s = matcher.suggest({c.guide}, PLAIN_NAME_RULES);
        EXPECT_EQ(s.confident >= 0 ? box[static_cast<size_t>(s.confident)].key : "", c.confident);
    }
}

// How guides and broadcasters shorten the same region or words, each as a
// real line-up writes it: the guide's name reads as the service's.
TEST(ChannelMatcher, BroadcastersAbbreviations) {
    const struct {
        const char* guide;
        const char* service;
    } cases[] = {
        {"BBC One N East", "BBC ONE NE&C"},
        {"BBC One North East", "BBC ONE NE&C"},
        {"BBC One North West HD", "BBC ONE NWstHD"},
        {"BBC One N West", "BBC ONE NW"},
        {"BBC One S East", "BBC ONE SE"},
        {"BBC One South West HD", "BBC ONE SW HD"},
        {"BBC One West Midlands", "BBC ONE W Mid"},
        {"BBC One Yorkshire HD", "BBC ONE Yks HD"},
        {"BBC One Yorks & Lincs", "BBC ONE Yk&Li"},
        {"BBC One Yorkshire & Lincolnshire HD", "BBC ONE Yk&LHD"},
        {"BBC One N Ireland", "BBC ONE NI"},
        {"BBC One London", "BBC ONE Lon"},
        {"BBC One Scotland", "BBC ONE Scot"},
        {"BBC Red Button 1", "BBC RB 1"},
        {"BBC2", "BBC Two"},
        // The English feed is the main one; "TV" may end one name only;
        // "plus 1 hour" is "+1".
        {"BBC Two HD (National England)", "BBC TWO HD"},
        {"BBC2 (England)", "BBC TWO"},
        {"Together", "Together TV"},
        {"Talking Pictures", "TalkingPictures TV"},
        {"ITV1 (plus 1 hour)", "ITV1+1"},
        {"ITV2 +1 hour", "ITV2+1"},
        {"Film4 +1hr", "Film4+1"},
        {"France 24 English", "FRANCE 24"},
        {"Al Jazeera English", "Al Jazeera English"},
        // Brands and broadcasters' short names that guides write out or leave out.
        {"Yesterday", "U&Yesterday"},
        {"Dave ja vu", "U&DaveJaVu"},
        {"Ulster TV", "UTV"},
        // Former and full names.
        {"Gems TV", "Gemporia"},
        {"London Live", "London TV"},
        {"ITVBe", "ITV Quiz"},
        {"ITV BE", "ITV Quiz"},
        {"NHK World-Japan", "NHK WORLD"},
        {"NHK World Japan", "NHK WORLD"},
        {"SonLife Broadcasting Network", "Sonlife"},
        // "ITV" is ITV1; a region said twice is one region.
        {"ITV Granada HD", "ITV1 NW HD"},
        {"ITV +1 (West Country)", "ITV1+1 SW"},
        {"BBC Scotland HD (Scotland)", "BBC Scotland HD"},
        // ITV's names for its regions are the regions, told by the BBC's.
        {"BBC One Granada", "BBC ONE N West"},
        {"BBC One Tyne Tees", "BBC ONE NE&C"},
        {"BBC One Westcountry", "BBC ONE SW"},
        {"BBC One West Country", "BBC ONE West"},
        {"ITV1 Border (Scotland)", "ITV1 Border Scotland"},
        {"BBC One Anglia", "BBC ONE East"},
        {"BBC One Central", "BBC ONE W Mid"},
        {"BBC One Meridian", "BBC ONE South"},
        {"ITV1 Channel Television", "ITV1 CI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guide);
        // The service among others of its kind, so that only the rule can tell.
        const cChannelMatcher matcher({{"1:1:1", c.service},
                                       {"2:1:1", "BBC ONE Other"},
                                       {"3:1:1", "BBC THREE"},
                                       {"4:1:1", "BBC RB 2"}});
        const tSuggestion s = matcher.suggest({c.guide});
        EXPECT_EQ(s.confident, 0);
    }
}

// Services that share a name are told apart by the line-up itself where
// it can: "ITV1 London" is the "ITV1" in the transport stream of the
// services named after London. ITV's West Country is the BBC's West and
// South West: either's ITV1 is its.
TEST(ChannelMatcher, RegionalNamesakesByTheirTransportStream) {
    const cChannelMatcher matcher({{"1:100:1", "BBC ONE Lon"},
                                   {"2:200:1", "BBC ONE Scot"},
                                   {"6:300:1", "BBC ONE West"},
                                   {"3:100:1", "ITV1"},
                                   {"4:200:1", "ITV1"},
                                   {"5:300:1", "ITV1"},
                                   {"7:400:1", "BBC ONE S West"},
                                   {"8:400:1", "ITV1"},
                                   {"9:100:1", "ITV1 HD"},
                                   {"10:400:1", "ITV1 HD"},
                                   {"11:500:1", "ITV1 Border Scotland"},
                                   {"12:500:1", "ITV1 HD"}});
    const struct {
        const char* guide;
        int confident;
    } cases[] = {
        {"ITV1 London", 3},
        {"ITV1 (Scotland)", 4},
        {"ITV1 Wales", -1},  // no service names Wales
        {"ITV1 West", -1},   // a compass point names no one region
        {"ITV1 Westcountry", 5},
        {"ITV West Country HD", 9},
        {"ITV1 Border (Scotland) HD", 11},
        {"ITV1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guide);
        EXPECT_EQ(matcher.suggest({c.guide}).confident, c.confident);
    }
}

// Services of one name are copies of one channel (E4+1 on two multiplexes,
// a region's service twice) unless a name shows the channel to have
// variants: a region ("ITV1 London"), a bracketed qualifier ("Al Jazeera
// (Arabic)"), or a broadcaster known to split it by region (STV).
TEST(ChannelMatcher, NamesakesAreCopiesUnlessANameShowsVariants) {
    cChannelMatcher matcher({{"1:1:1", "E4+1"},
                             {"2:2:1", "E4+1"},
                             {"3:1:1", "BBC ONE South"},
                             {"4:3:1", "BBC ONE South"},
                             {"5:1:1", "Sonlife"},
                             {"6:1:1", "SonLife"},
                             {"7:1:1", "STV"},
                             {"8:2:1", "STV"},
                             {"9:1:1", "That's TV"},
                             {"10:2:1", "That's TV"},
                             {"11:3:1", "That's TV (UK)"},
                             {"12:1:1", "Al Jazeera"},
                             {"13:2:1", "Al Jazeera"},
                             {"14:1:1", "Quest"},
                             {"15:2:1", "Quest"},
                             {"16:1:1", "BBC Radio 2"},
                             {"17:2:1", "BBC Radio 2"},
                             {"18:2:1", "BBC Radio Cymru 2"}});
    matcher.noteGuideNames({"Al Jazeera (Arabic)"});
    matcher.noteGuideNames({"Quest (Freeview)", "Quest HD"});
    const struct {
        const char* guide;
        int confident;
    } cases[] = {
        {"E4 +1", 0},
        {"BBC One South", 2},
        {"SonLife", 4},
        {"STV", -1},
        {"That's TV", -1},
        {"Al Jazeera", -1},
        // A platform or a quality is no variant; "BBC Radio Cymru 2" names no region.
        {"Quest", 13},
        {"BBC Radio 2", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guide);
        const tSuggestion s = matcher.suggest({c.guide});
        EXPECT_EQ(s.confident, c.confident);
        if (c.confident < 0) {
            EXPECT_GT(s.sharedName, 1);
        }
    }
}

// A name that a rename passed to another channel may mean either; a radio
// station that shares its name with a television channel is only taken for
// a name that says radio.
TEST(ChannelMatcher, SwappedNamesAndRadioStationsAreUncertain) {
    const cChannelMatcher matcher({{"1:1:1", "Great! Movies"},
                                   {"2:1:1", "Great! Mystery"},
                                   {"3:1:1", "Heart"},
                                   {"4:1:1", "Smooth Radio"},
                                   {"5:1:1", "Heart TV"}});
    for (const char* guide : {"GREAT! movies", "Great Movies (VM)", "Great! Mystery"}) {
        const tSuggestion s = matcher.suggest({guide});
        EXPECT_EQ(s.confident, -1) << guide;
        EXPECT_EQ(s.candidates.size(), 2u) << guide;
    }
    const tSuggestion heart = matcher.suggest({"Heart"});
    EXPECT_EQ(heart.confident, -1);
    ASSERT_FALSE(heart.candidates.empty());
    EXPECT_EQ(heart.candidates.front(), 2u);
    EXPECT_EQ(matcher.suggest({"Smooth Radio"}).confident, 3);
    EXPECT_EQ(matcher.suggest({"Heart TV"}).confident, 4);
}

// HD and SD of one channel carry the same programmes: the box's only form
// serves a guide's SD channel, unless the guide lists that form too.
TEST(ChannelMatcher, TheBoxsOnlyHdFormUnlessTheGuideHasItToo) {
    cChannelMatcher matcher({{"1:1:1", "GB News HD"}, {"2:1:1", "CBBC"}, {"3:1:1", "CBBC HD"}});
    EXPECT_EQ(matcher.suggest({"GB News"}).confident, 0);
    EXPECT_EQ(matcher.suggest({"CBBC"}).confident, 1);
    EXPECT_EQ(matcher.suggest({"CBBC HD"}).confident, 2);
    matcher.noteGuideNames({"GB News HD"});
    EXPECT_EQ(matcher.suggest({"GB News"}).confident, -1);
}

TEST(ChannelMatcher, TiedCandidatesAreListedAndTheBestDisplayNameShown) {
    const cChannelMatcher matcher(kBox);
    const tSuggestion tie = matcher.suggest({"BBC One"});
    ASSERT_EQ(tie.candidates.size(), 3u);
    EXPECT_EQ(kBox[tie.candidates[1]].key, "10:1:1");
    EXPECT_EQ(kBox[tie.candidates[2]].key, "2:1:1") << "HD ranks after both";
    const tSuggestion two = matcher.suggest({"bbc2.example", "BBC Two"});
    EXPECT_EQ(two.shownName, "BBC Two");
    EXPECT_EQ(kBox[static_cast<size_t>(two.confident)].key, "3:1:1");
}

TEST(ChannelMatcher, StrictMatchIsTheImportersRule) {
    const cServiceNames matcher(kBox);
    EXPECT_EQ(matcher.strictMatch({"x", "itv1 +1"}), 4);
    EXPECT_EQ(matcher.strictMatch({"cafe tv"}), 11);
    EXPECT_EQ(matcher.strictMatch({"ITV1 +1 London"}), -1) << "no loose rule";
    EXPECT_EQ(matcher.strictMatch({"BBC One London"}), -1);
}

}  // namespace
