// How names are read and compared, word by word. Each rule is shown on the
// line-up it was written from and on one it was not: a rule that holds
// only where it was written is a table of renames in disguise.
#include "map/namecomparison.h"

#include <gtest/gtest.h>

namespace {

struct tRuleCase {
    const char* rule;
    const char* lineUp;  // where the pair comes from
    const char* home;    // the line-up's country
    const char* guide;
    const char* service;
    bool agree;  // every word that names the channel linked (tNameEvidence::wordsAgree)
};

tNameEvidence compared(const tRuleCase& c) {
    tNameContext context;
    context.homeCountry = c.home;
    context.homeLanguages = {std::string(c.home) == "uk" ? "en" : c.home};
    static const std::set<std::string> brands = {"u"};
    context.serviceBrands = &brands;
    return compareNames(readChannelName(c.guide), readChannelName(c.service), {}, context);
}

TEST(NameRules, HoldOnLineUpsTheyWereNotWrittenFor) {
    const tRuleCase cases[] = {
        // Numbers spelt out or in digits.
        {"numbers", "Freeview (written for)", "uk", "BBC One London", "BBC ONE Lon", true},
        {"numbers", "Astra 19.2E", "de", "ProSieben MAXX", "Pro7 MAXX", true},
        {"numbers", "Canal+ France", "fr", "Rai Uno", "RAI 1", true},
        // Words written together or apart.
        {"joined", "Freeview (written for)", "uk", "Talking Pictures TV", "TalkingPictures TV",
         true},
        {"joined", "Canal+ France", "fr", "Auto Moto", "AUTOMOTO LA CHAINE", true},
        {"joined", "Astra 19.2E", "de", "RTL Zwei", "RTLZWEI", true},
        // Words that only say "channel", and articles.
        {"channel words", "Freeview (written for)", "uk", "Together", "Together TV", true},
        {"channel words", "Astra 19.2E", "de", "WDR Fernsehen K\xC3\xB6ln", "WDR K\xC3\xB6ln",
         true},
        {"channel words", "Canal+ France", "fr", "La Cha\xC3\xAEne L'\xC3\x89quipe", "L'EQUIPE",
         true},
        // Broadcasters' shortenings, beside a word in full.
        {"shortenings", "Freeview (written for)", "uk", "Sky Sports News", "Sky Sp News", true},
        {"shortenings", "Canal+ France", "fr", "France 3 Champagne-Ardenne", "F3 CHAMP ARDENNE",
         true},
        {"shortenings", "Astra 19.2E", "de", "NDR Fernsehen Niedersachsen", "NDR FS NDS", true},
        // A shortening alone agrees with too many names.
        {"shortening alone", "Canal+ France (written for)", "fr", "Moselle TV", "MTV", false},
        {"shortening alone", "Astra 19.2E", "de", "Hamburg 1", "hr1", false},
        {"shortening alone", "Freeview", "uk", "Sportystuff TV", "STV", false},
        // The line-up's own country and language may be left out; another's
        // says another feed.
        {"countries", "Astra 19.2E (written for)", "de", "Eurosport 1", "Eurosport 1 Deutschland",
         true},
        {"countries", "Astra 19.2E (written for)", "de", "DMAX UK", "DMAX", false},
        {"countries", "Astra 19.2E (written for)", "de", "HGTV Italy", "HGTV", false},
        {"countries", "Canal+ France", "fr", "TLC France", "TLC", true},
        {"countries", "Freeview", "uk", "Sky News Arabia", "Sky News", false},
        {"languages", "Astra 19.2E (written for)", "de", "Euronews Deutsch", "EURONEWS GERMAN SD",
         true},
        {"languages", "Freeview", "uk", "France 24 English", "FRANCE 24", true},
        {"languages", "Canal+ France", "fr", "France 24 anglais", "FRANCE 24 ENG", true},
        // A service new on the line-up says so.
        {"temporary", "Astra 19.2E (written for)", "de", "RiC", "RiC NEU", true},
        {"temporary", "Swiss guide of the Astra line-up", "de", "Melodie TV", "Melodie TV NEU",
         true},
        // A brand of initials that the guides leave out; a broadcaster's
        // name is no such brand.
        {"brands", "Freeview (written for)", "uk", "Yesterday", "U&Yesterday", true},
        {"brands", "Astra 19.2E", "de", "Berlin", "rbb Berlin", false},
        // A number written onto a word is another channel, not a shortening.
        {"joined numbers", "Freeview (written for)", "uk", "BBCOne Cambridgeshire", "BBC Cambridge",
         false},
        {"joined numbers", "Astra 19.2E", "de", "ProSieben", "Pro 7", true},
        // Spellings without the umlaut.
        {"umlauts", "Astra 19.2E (written for)", "de", "R9 \xC3\x96sterreich", "R9 Oesterreich",
         true},
        {"umlauts", "Swiss guide", "ch", "TeleZ\xC3\xBCri", "Tele Zueri", true},
    };
    for (const tRuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + ", " + c.lineUp + ": " + c.guide + " / " + c.service);
        EXPECT_EQ(compared(c).wordsAgree(), c.agree);
    }
}

// The markers each name carries, whichever way it writes them.
TEST(NameRules, MarkersOfQualityTimeshiftAndRegion) {
    const struct {
        const char* guide;
        const char* service;
        tQualityRelation quality;
        bool otherTimeshift;
        tRegionRelation region;
    } cases[] = {
        {"BBC One North East & Cumbria HD", "BBC ONE NE&CHD", QUALITY_SAME, false, REGION_SAME},
        {"Canal+ 4K", "CANAL+ UHD HDR", QUALITY_SAME, false, REGION_NONE},
        {"Sky Arts HD", "Sky Arts", QUALITY_GUIDE_HIGHER, false, REGION_NONE},
        {"GB News", "GB News HD", QUALITY_GUIDE_LOWER, false, REGION_NONE},
        {"ITV1 (plus 1 hour)", "ITV1+1", QUALITY_SAME, false, REGION_NONE},
        {"Film4 +1hr", "Film4", QUALITY_SAME, true, REGION_NONE},
        {"BBC One Granada", "BBC ONE N West", QUALITY_SAME, false, REGION_SAME},
        {"BBC One Scotland", "BBC ONE Lon", QUALITY_SAME, false, REGION_OTHER},
        {"BBC One", "BBC ONE Lon", QUALITY_SAME, false, REGION_SERVICE_ONLY},
    };
    const tNameContext context;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.guide) + " / " + c.service);
        const tNameEvidence e =
            compareNames(readChannelName(c.guide), readChannelName(c.service), {}, context);
        EXPECT_EQ(e.quality, c.quality);
        EXPECT_EQ(e.otherTimeshift, c.otherTimeshift);
        EXPECT_EQ(e.region, c.region);
    }
    // A region the service's name lacks is its stream's, where the stream's
    // other services are named after one.
    const tNameEvidence byStream =
        compareNames(readChannelName("ITV1 London"), readChannelName("ITV1"), {"london"}, context);
    EXPECT_EQ(byStream.region, REGION_STREAM);
    const tNameEvidence otherStream =
        compareNames(readChannelName("ITV1 Granada"), readChannelName("ITV1"), {"london"}, context);
    EXPECT_EQ(otherStream.region, REGION_OTHER);
}

}  // namespace
