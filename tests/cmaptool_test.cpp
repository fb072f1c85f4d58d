// quarnel-map and the importer run as programs on a small guide in the shape
// of a real one: a grabber's display names against a box's broadcast names.
#include <gtest/gtest.h>

#include <ctime>

#include "testutil.h"

namespace {

// Every test gets a new fixture, so the rows it adds and the guides it writes never reach another
// test. What SetUp puts in place is the common ground: tests add services to the database or write
// over the guide, then run the programs through map() and import() and judge them by output, exit
// status and stored rows.
class MapToolTest : public ::testing::Test {
  protected:
    // The paths must be set before the database and guide are made, and before a test body runs,
    // since map(), import() and rows() read db and guide at the time of the call.
    void SetUp() override {
        db = dir.path("epg.db");
        guide = dir.path("guide.xml");
        // These rows stay in place beneath what a test adds, and expected texts depend on them.
        // Three services share the name "ITV1" so that no name can tell them apart, and three "BBC
        // ONE" services differ by region alone. A row added, renamed or dropped here changes
        // kSuggested, and with it the counts in the headings.
        makeDatabase(db,
                     "insert into services values ('4165:2:2045', 'BBC ONE Lon', 'BBC');"
                     "insert into services values ('4287:2:2045', 'BBC ONE NE&CHD', 'BBC');"
                     "insert into services values ('4101:2:2041', 'BBC ONE Scot', 'BBC');"
                     "insert into services values ('12345:3:2', '5', 'C5');"
                     "insert into services values ('8361:3:2', 'ITV1+1', 'ITV');"
                     "insert into services values ('8362:3:2', 'ITV1', 'ITV');"
                     "insert into services values ('9001:4:4', 'ITV1', 'ITV');"
                     "insert into services values ('9002:4:4', 'ITV1', 'ITV');");
        // Seven channels, for the 4 confident, 2 uncertain and 1 without a candidate of
        // kSuggested. Ampersands are written as XML entities here because writeGuide() puts names
        // in as they are; the tool's output shows them as a plain "&".
        writeGuide({{"bbc1.lon", "BBC One London"},
                    {"bbc1.nec.hd", "BBC One North East &amp; Cumbria HD"},
                    {"c5", "Channel 5"},
                    {"itv1p1", "ITV1 +1 London"},
                    {"ITV1.uk@Granada", "ITV1 Granada"},
                    {"bbc1", "BBC One"},
                    {"quest", "Quest"}});
    }

    // A guide of these channels (id, display name), a programme each an hour ahead.
    void writeGuide(const std::vector<std::pair<std::string, std::string>>& channels,
                    const std::string& file = "") {
        // Seconds are dropped before the hour is added: a clock at 1000030 gives 1000020, and the
        // start is 1003620. The start has to lie ahead, as a guide whose programmes are all over
        // is turned down by the importer.
        const time_t start = time(nullptr) / 60 * 60 + 3600;
        std::string text = "<?xml version=\"1.0\"?>\n<tv generator-info-name=\"test\">\n";
        // Ids and names go into the text unescaped, so a caller must pass what is valid inside
        // XML.
        for (const auto& c : channels)
            text += "  <channel id=\"" + c.first + "\">\n    <display-name lang=\"en\">" +
                    c.second + "</display-name>\n  </channel>\n";
        // A second loop, so that all channel elements stand before the first programme: an import
        // that matches by display name cannot place a programme whose channel it has not met yet.
        // One programme a channel makes rows() come to 1 for a service fed by one channel.
        for (const auto& c : channels)
            text += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" +
                    xmltvTime(start + 1800) + "\" channel=\"" + c.first +
                    "\">\n    <title>News</title>\n  </programme>\n";
        // An empty name stands for the fixture's guide, as a default argument cannot name a
        // non-static member.
        writeFile(file.empty() ? guide : file, text + "</tv>\n");
    }

    // Takes its arguments by value, so the database and guide can go in front without touching the
    // caller's list. A test of missing or other -d and -f values has to call runProgram() itself.
    RunResult map(std::vector<std::string> args) {
        args.insert(args.begin(), {"-d", db, "-f", guide});
        return runProgram(QUARNEL_MAP_BIN, args);
    }

    // Unlike map(), this does not add the guide: the caller passes -f, since some runs read
    // another file. Without -m or -c the importer matches channels to services by display name.
    RunResult import(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-t", "xmltv", "-d", db};
        all.insert(all.end(), args.begin(), args.end());
        return runQuarnel(all);
    }

    // Counts all rows of the service, whatever their time, so rows from earlier imports in the
    // same test count too. The key is pasted into the SQL between quotes and must hold no quote
    // itself; keys of digits and colons are fine.
    long long rows(const std::string& key) {
        return TestDb(db).queryInt("select count(*) from epgcache where serviceKey = '" + key +
                                   "'");
    }

    TempDir dir;
    std::string db, guide;
};

// Each line names the service by name and key; an uncertain one says why,
// and a candidate another line takes says so.
const char kSuggested[] =
    "# quarnel-map: 4 confident, 2 uncertain, 1 without a candidate; by names: the box holds no "
    "events of its own\n"
    "bbc1.lon  BBC ONE Lon  # BBC ONE Lon (4165:2:2045), as \"BBC One London\"\n"
    "bbc1.nec.hd  BBC ONE NE&CHD  # BBC ONE NE&CHD (4287:2:2045), as \"BBC One North East & "
    "Cumbria HD\"\n"
    "c5  5  # 5 (12345:3:2), as \"Channel 5\"\n"
    "itv1p1  ITV1+1  # ITV1+1 (8361:3:2), as \"ITV1 +1 London\"\n"
    "# ITV1.uk@Granada  \"ITV1 Granada\": uncertain, 3 services named \"ITV1\"\n"
    "#ITV1.uk@Granada  8362:3:2   # ITV1\n"
    "#ITV1.uk@Granada  9001:4:4   # ITV1\n"
    "#ITV1.uk@Granada  9002:4:4   # ITV1\n"
    "# bbc1  \"BBC One\": uncertain, \"BBC ONE Scot\" is as likely\n"
    "#bbc1  4165:2:2045   # BBC ONE Lon; line 'bbc1.lon' takes it\n"
    "#bbc1  4101:2:2041   # BBC ONE Scot\n"
    "#bbc1  4287:2:2045   # BBC ONE NE&CHD; line 'bbc1.nec.hd' takes it\n"
    "# quest  \"Quest\": no candidate, no service of the box has a name like it\n";

// Closes the loop between the two programs: the text the tool prints is saved unchanged and must
// be a map the importer takes.
TEST_F(MapToolTest, SuggestsAMapThatImportsAsItIsAndTakesOneEditAnUncertainLine) {
    const RunResult run = map({});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kSuggested);
    writeFile(dir.path("channels.map"), run.out);
    RunResult imported = import({"-f", guide, "-m", dir.path("channels.map")});
    // No output means the importer passed over the headings and the candidates behind '#' as
    // comments, and found each active line's channel in the guide.
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(imported.status, 0);
    for (const char* key : {"4165:2:2045", "4287:2:2045", "12345:3:2", "8361:3:2"})
        EXPECT_EQ(rows(key), 1) << key;
    // Counts cannot be negative, so a sum of 0 shows that none of the three candidates was taken.
    EXPECT_EQ(rows("8362:3:2") + rows("9001:4:4") + rows("9002:4:4"), 0);
    // Accepting a candidate is deleting its '#'.
    std::string edited = run.out;
    // Removes one character, the '#' before the third candidate. The search text has no blank
    // after '#', so it cannot hit the heading "# ITV1.uk@Granada". Should the line be missing,
    // find() gives npos and replace() throws, which fails the test.
    edited.replace(edited.find("#ITV1.uk@Granada  9002:4:4"), 1, "");
    writeFile(dir.path("channels.map"), edited);
    imported = import({"-f", guide, "-m", dir.path("channels.map")});
    EXPECT_EQ(imported.status, 0) << imported.out;
    // The database still holds the first import, where this service had 0 rows, so the 1 comes
    // from the edited line; the two candidates left behind '#' stay out.
    EXPECT_EQ(rows("9002:4:4"), 1);
    EXPECT_EQ(rows("9001:4:4"), 0);
}

// Channels that claim one service: only the clearly best keeps it (a tie
// goes to the channel the guide lists for Freeview); a channel of a site of
// another country may be that country's feed.
TEST_F(MapToolTest, RivalChannelsAndForeignFeedsAreUncertain) {
    TestDb(db).exec(
        "insert into services values ('7101:6:6', 'Blaze', 'X');"
        "insert into services values ('7102:6:6', 'Channel 4', 'X');"
        "insert into services values ('7103:6:6', 'Channel 4 HD', 'X');"
        "insert into services values ('7104:6:6', 'Dave', 'X');"
        "insert into services values ('7105:6:6', 'Sky Sports News', 'X');"
        "insert into services values ('7106:6:6', 'TalkingPictures TV', 'X');");
    // Sets up the contests: two channels each for "Blaze", "Dave", "Sky Sports News" and
    // "TalkingPictures TV", and one "Channel 4 HD" from a site of another country beside a
    // "Channel 4" whose id says UK.
    writeGuide({{"blaze", "Blaze"},
                {"blaze.fv", "Blaze (Freeview)"},
                {"dave.a", "Dave"},
                {"dave.b", "DAVE"},
                {"news.a", "Sky Sp News"},
                {"news.b", "Sky Spo News"},
                {"Channel4.uk@UK", "Channel 4"},
                {"tvireland.ie:1404/channel-4-hd", "Channel 4 HD"},
                {"tv24.co.uk:talking-pictures", "Talking Pictures"},
                {"TalkingPicturesTV.uk@SD", "Talking Pictures TV"}});
    const RunResult run = map({});
    EXPECT_EQ(run.status, 0) << run.err;
    // Looks for a piece of the output, so lines not asked about may change freely. The leading
    // "\n" in a search text matters: it ties the id to the start of a line. Without it "blaze.fv
    // Blaze" would also be found behind a '#', where the line maps nothing.
    const auto has = [&run](const std::string& text) {
        return run.out.find(text) != std::string::npos;
    };
    // Channel "blaze" bears the service's exact name and still loses to "blaze.fv", whose name
    // carries the Freeview mark. The loser's line names the channel that won.
    EXPECT_TRUE(has("\nblaze.fv  Blaze  # Blaze (7101:6:6), as \"Blaze (Freeview)\"\n")) << run.out;
    EXPECT_TRUE(has("# blaze  \"Blaze\": no candidate; its service goes to channel 'blaze.fv'\n"))
        << run.out;
    // Copies of one channel, in names the rules read as one, keep the
    // service together; a guide's shortening of the service's words leaves
    // them uncertain.
    EXPECT_TRUE(
        has("\ndave.a  Dave  # Dave (7104:6:6)\ndave.b  Dave  # Dave (7104:6:6), as \"DAVE\"\n"))
        << run.out;
    // One search text spans both lines, so it also checks that they stand next to each other in
    // the guide's order, both active and both for 7106:6:6.
    EXPECT_TRUE(
        has("\ntv24.co.uk:talking-pictures  TalkingPictures TV  # TalkingPictures TV "
            "(7106:6:6), as \"Talking Pictures\"\nTalkingPicturesTV.uk@SD  TalkingPictures "
            "TV  # TalkingPictures TV (7106:6:6), as \"Talking Pictures TV\"\n"))
        << run.out;
    EXPECT_TRUE(
        has("# news.a  \"Sky Sp News\": uncertain, the guide's name shortens the service's "
            "words\n#news.a  7105:6:6   # Sky Sports News\n"))
        << run.out;
    // No "as ..." follows the key, because the display name equals the service's name; "dave.b"
    // above has one, since "DAVE" differs from "Dave".
    EXPECT_TRUE(has("\nChannel4.uk@UK  Channel 4  # Channel 4 (7102:6:6)\n")) << run.out;
    // The name matches 7103:6:6 letter for letter, yet the site's country outweighs it: the
    // channel gets no candidate line that could be uncommented.
    EXPECT_TRUE(
        has("# tvireland.ie:1404/channel-4-hd  \"Channel 4 HD\": no candidate; another feed "
            "of the box's \"Channel 4 HD\" (7103:6:6), the guide's site is of another "
            "country, whose feed it may be\n"))
        << run.out;
}

// Real guides' ids carry '#' ("sky.com:GB#1263"); names carry blanks,
// quotes and letters beyond ASCII. The map written reads back as it is.
TEST_F(MapToolTest, TheMapWrittenForAwkwardIdsAndNamesReadsBack) {
    // A hex escape in C++ takes in all hex digits that follow it. Here a blank comes after \xA9; a
    // letter from a to f or a digit in its place would change the byte or fail to compile.
    TestDb(db).exec(
        "insert into services values ('7001:5:5', 'Sky News', 'Sky');"
        "insert into services values ('7002:5:5', 'Caf\xC3\xA9 \"Quoted\" TV', 'X');"
        "insert into services values ('7003:5:5', 'Old #1 Hits', 'X');");
    writeGuide({{"sky.com:GB#1263", "Sky News"},
                {"cafe#2", "Caf\xC3\xA9 &quot;Quoted&quot; TV"},
                {"hits#3", "Old #1 Hits"}});
    const RunResult written = map({});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.out.find("sky.com:GB#1263  Sky News  # Sky News (7001:5:5)\n"),
              std::string::npos)
        << written.out;
    // The key is expected where the other lines give a name: "Old #1 Hits" holds a blank followed
    // by '#', the same pair that opens the comment at the end of a map line.
    EXPECT_NE(written.out.find("hits#3  7003:5:5  # Old #1 Hits (7003:5:5)\n"), std::string::npos)
        << written.out;
    writeFile(dir.path("awkward.map"), written.out);
    const RunResult imported = import({"-f", guide, "-m", dir.path("awkward.map")});
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(imported.status, 0);
    // This is the check for "cafe#2", whose line is not compared as text: its row shows that the
    // quotes and the non-ASCII letter came back intact.
    for (const char* key : {"7001:5:5", "7002:5:5", "7003:5:5"}) EXPECT_EQ(rows(key), 1) << key;
}

// A display name without a region takes the one its id's feed names.
TEST_F(MapToolTest, TheIdsFeedTellsTheRegion) {
    // Both display names are the same, so the part after '@' alone makes the difference: "London"
    // picks one of the fixture's regional services, while "UK" names no region and leaves several
    // as likely.
    writeGuide({{"BBCOne.uk@London", "BBC One"}, {"BBCOne.uk@UK", "BBC One"}});
    const RunResult run = map({});
    EXPECT_NE(run.out.find("\nBBCOne.uk@London  BBC ONE Lon  # BBC ONE Lon (4165:2:2045), as \"BBC "
                           "One London\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("# BBCOne.uk@UK  \"BBC One\": uncertain, \"BBC ONE Scot\" is as likely\n"),
        std::string::npos)
        << run.out;
}

// A site's id that spells the name in another picture quality than the
// display name leaves the quality in doubt; one that agrees does not.
TEST_F(MapToolTest, ASitesIdThatSaysAnotherQualityLeavesItInDoubt) {
    TestDb(db).exec(
        "insert into services values ('17548:64280:1', 'BBC ONE SE HD', 'BBC');"
        "insert into services values ('4172:64269:1', 'BBC ONE S East', 'BBC');");
    // The first id ends without "-hd" though its display name says HD; the second has it in both.
    // The two names also spell the region differently, and both are to be read as the "SE" of the
    // HD service.
    writeGuide({{"tv24.co.uk:bbc-one-south-east", "BBC One S East HD"},
                {"tv24.co.uk:bbc-one-south-east-hd", "BBC One South East HD"}});
    const RunResult run = map({});
    EXPECT_NE(run.out.find("\ntv24.co.uk:bbc-one-south-east-hd  BBC ONE SE HD  # BBC ONE SE HD "
                           "(17548:64280:1), as \"BBC One South East HD\"\n"),
              std::string::npos)
        << run.out;
    // The doubtful channel still lists the HD service as a candidate, with a note that the other
    // channel's line already takes it.
    EXPECT_NE(
        run.out.find("# tv24.co.uk:bbc-one-south-east  \"BBC One S East HD\": uncertain, "
                     "its id says another picture quality\n#tv24.co.uk:bbc-one-south-east  "
                     "17548:64280:1   # BBC ONE SE HD; line 'tv24.co.uk:bbc-one-south-east-hd' "
                     "takes it\n"),
        std::string::npos)
        << run.out;
}

// A radio station is not the television channel of its name, and a
// guide's HD channel of a channel the box has in SD only is another feed of
// it: the lines say so.
TEST_F(MapToolTest, RadioStationsAndHdFeedsSayWhyTheyAreNotTheService) {
    TestDb(db).exec(
        "insert into services values ('22657:64257:1', 'Kiss TV', 'Bauer');"
        "insert into services values ('8325:64257:1', 'ITV2', 'ITV');");
    // The two cases end differently: the radio channel is uncertain and keeps a candidate its
    // owner may accept, while the HD channel has no candidate and the service is named in the
    // reason alone.
    writeGuide({{"kiss.radio", "Kiss Radio"}, {"ITV2.uk@HD", "ITV2 HD"}});
    const RunResult run = map({});
    EXPECT_NE(run.out.find("# kiss.radio  \"Kiss Radio\": uncertain, the guide's channel is radio\n"
                           "#kiss.radio  22657:64257:1   # Kiss TV\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("# ITV2.uk@HD  \"ITV2 HD\": no candidate; another feed of the box's "
                           "\"ITV2\" (8325:64257:1), the box has it in SD only\n"),
              std::string::npos)
        << run.out;
}

// A display name of the season ("GREAT! Christmas") leaves the name the
// channel's id gives; an id of another form gives none.
TEST_F(MapToolTest, TheIdsNameStandsInForASeasonsDisplayName) {
    // The doubled quote is SQL's way to write one quote, so the stored name is "That's 60s". The
    // id "Thats60s" must find it without the quote and the blank.
    TestDb(db).exec(
        "insert into services values ('27296:64257:1', 'Great! Romance', 'P');"
        "insert into services values ('14400:64416:1', 'That''s 60s', 'P');");
    // The first and third channels share a display name and the word "GREATromance" in the id.
    // They differ in the id's form, so the third shows that a name after a site's prefix is not
    // used.
    writeGuide({{"GREATromance.uk@UK", "GREAT! Christmas"},
                {"Thats60s.uk@SD", "That's Christmas"},
                {"site.example:GREATromance", "GREAT! Christmas"}});
    const RunResult run = map({});
    EXPECT_NE(run.out.find("\nGREATromance.uk@UK  Great! Romance  # Great! Romance "
                           "(27296:64257:1), as \"GREATromance\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nThats60s.uk@SD  That's 60s  # That's 60s (14400:64416:1), as "
                           "\"Thats60s\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("# site.example:GREATromance  \"GREAT! Christmas\": no candidate, no "
                           "service of the box has a name like it\n"),
              std::string::npos)
        << run.out;
}

// Guides leave UKTV's "U&" out. An Irish site's channel may be an Irish
// feed of the UK's ("Dave" is UKTV's Irish Dave): by name alone it is
// another feed of the box's service, unless its id says the UK's.
TEST_F(MapToolTest, AnIrishGuidesChannelMayBeAnIrishFeed) {
    TestDb(db).exec(
        "insert into services values ('7001:5:5', 'U&Dave', 'UKTV');"
        "insert into services values ('7002:5:5', 'U&Eden', 'UKTV');"
        "insert into services values ('7003:5:5', 'U&Yesterday', 'UKTV');"
        "insert into services values ('7004:5:5', 'E4', 'C4');");
    // "Eden" and "Dave" both lack the service's "U&" and would match alike by name; the site in
    // the id decides between a confident line and none.
    writeGuide({{"tv24.co.uk:eden", "Eden"}, {"tvireland.ie:74/dave", "Dave"}, {"E4.uk@SD", "E4"}});
    const RunResult run = map({});
    EXPECT_NE(run.out.find("\ntv24.co.uk:eden  U&Eden  # U&Eden (7002:5:5), as \"Eden\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nE4.uk@SD  E4  # E4 (7004:5:5)\n"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("# tvireland.ie:74/dave  \"Dave\": no candidate; another feed of the box's "
                     "\"U&Dave\" (7001:5:5), the guide's site is of another country, whose "
                     "feed it may be\n"),
        std::string::npos)
        << run.out;
}

TEST_F(MapToolTest, UpdateKeepsTheOwnersLinesAndAddsOnlyNewChannels) {
    // Three forms of line that make a channel known: an active one with a comment, one wholly
    // behind '#', and one with a single blank. Of the fixture's seven channels four are then new,
    // which gives the heading's 3 confident and 1 uncertain.
    const std::string owned =
        "# my map\n"
        "bbc1  4287:2:2045  # corrected by hand\n"
        "# quest  \"Quest\": no candidate\n"
        "c5 5\n";
    writeFile(dir.path("channels.map"), owned);
    const RunResult run = map({"-u", dir.path("channels.map")});
    EXPECT_EQ(run.status, 0);
    // The owner's text comes first, byte for byte. His line sends "bbc1" to 4287:2:2045, and
    // "bbc1.nec.hd" is still offered the same service: an owned line does not take it away from a
    // new channel.
    EXPECT_EQ(run.out, owned +
                           "# quarnel-map, channels added: 3 confident, 1 uncertain, 0 without a "
                           "candidate; by names: the box holds no events of its own\n"
                           "bbc1.lon  BBC ONE Lon  # BBC ONE Lon (4165:2:2045), as \"BBC One "
                           "London\"\n"
                           "bbc1.nec.hd  BBC ONE NE&CHD  # BBC ONE NE&CHD (4287:2:2045), as \"BBC "
                           "One North East & Cumbria HD\"\n"
                           "itv1p1  ITV1+1  # ITV1+1 (8361:3:2), as \"ITV1 +1 London\"\n"
                           "# ITV1.uk@Granada  \"ITV1 Granada\": uncertain, 3 services "
                           "named \"ITV1\"\n"
                           "#ITV1.uk@Granada  8362:3:2   # ITV1\n"
                           "#ITV1.uk@Granada  9001:4:4   # ITV1\n"
                           "#ITV1.uk@Granada  9002:4:4   # ITV1\n");
    writeFile(dir.path("updated.map"), run.out);
    // Nothing new: the map comes back as it was.
    const RunResult again = map({"-u", dir.path("updated.map")});
    // Equality covers the heading too, so a run that adds no channel writes none. It also shows
    // that "ITV1.uk@Granada", present in '#' lines alone, is not offered twice.
    EXPECT_EQ(again.out, run.out);
}

TEST_F(MapToolTest, UsageAndUnreadableInputs) {
    writeFile(dir.path("empty.xml"), "");
    writeFile(dir.path("page.xml"), "<html><body>Service Unavailable</body></html>\n");
    // Full argument lists, run without map(), because one case leaves out the guide and others
    // name a different one.
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"--help"}, "", 0},
        {{"-d", db}, "quarnel-map: give the database (-d FILE) and the guide (-f GUIDE)\n", 2},
        {{"-d", db, "-f", dir.path("empty.xml")},
         "quarnel-map: Unable to read XMLTV file '" + dir.path("empty.xml") +
             "': the file is empty\n",
         2},
        {{"-d", db, "-f", dir.path("page.xml")},
         "quarnel-map: '" + dir.path("page.xml") +
             "' is not an XMLTV guide (its root element is <html>)\n",
         2},
        {{"-d", db, "-f", guide, "-u", dir.path("none.map")},
         "quarnel-map: cannot read '" + dir.path("none.map") + "'\n",
         2},
        {{"-d", db, "-f", guide, "-x"}, "quarnel-map: unknown option '-x'\n", 2},
    };
    for (const auto& c : cases) {
        const RunResult run = runProgram(QUARNEL_MAP_BIN, c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back();
        if (c.status == 0) {
            // rfind() with position 0 can match at the start alone, which makes this a test of how
            // the text begins.
            EXPECT_EQ(run.out.rfind("Usage: quarnel-map", 0), 0u);
        } else {
            // Compares as many characters as the case gives, so more text may follow the message.
            // An empty expectation would pass on anything, but the one case that has it takes the
            // other branch.
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
            // A failed run must leave standard output empty, so that output sent to a map file
            // holds no half-made map.
            EXPECT_EQ(run.out, "");
        }
    }
}

// Runs that used to store nothing and say nothing.
TEST_F(MapToolTest, ImportsThatMapNothingSaySo) {
    // The same misspelt id in two maps: alone it leaves nothing to import and the status is 255;
    // beside a line that works the message is the same but the status is 0.
    writeFile(dir.path("typo.map"), "bbc1.lonn 4165:2:2045\n");
    writeFile(dir.path("half.map"), "bbc1.lonn 4165:2:2045\nc5 5\n");
    writeFile(dir.path("empty.map"), "");
    writeFile(dir.path("comments.map"), "# nothing yet\n\n");
    // Two hours back with a length of 1800 seconds, so the programme ended an hour and a half ago.
    const time_t past = time(nullptr) - 7200;
    writeFile(dir.path("past.xml"), "<tv><channel id=\"c5\"/><programme start=\"" +
                                        xmltvTime(past) + "\" stop=\"" + xmltvTime(past + 1800) +
                                        "\" channel=\"c5\"><title>Old</title></programme></tv>");
    const std::string g = guide;
    const struct {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"-f", g, "-m", dir.path("typo.map")},
         "Channel 'bbc1.lonn' of the map is not in '" + g + "'\n",
         255},
        {{"-f", g, "-m", dir.path("half.map")},
         "Channel 'bbc1.lonn' of the map is not in '" + g + "'\n",
         0},
        {{"-f", g, "-c", "bbc2", "-r", "9001:4:4"}, "Channel 'bbc2' is not in '" + g + "'\n", 255},
        {{"-f", g, "-m", dir.path("empty.map")},
         "Map file '" + dir.path("empty.map") + "' maps no channel\n",
         255},
        {{"-f", g, "-m", dir.path("comments.map")},
         "Map file '" + dir.path("comments.map") + "' maps no channel\n",
         255},
        {{"-f", dir.path("past.xml"), "-c", "c5", "-r", "12345:3:2"},
         "Every programme of '" + dir.path("past.xml") + "' is in the past\n",
         255},
    };
    for (const auto& c : cases) {
        const RunResult run = import(c.args);
        // The fourth argument, a map's path or a channel's id, labels a failure, so a new case
        // needs at least four. Output is compared whole: the run with half.map may say nothing
        // beyond the missing channel.
        EXPECT_EQ(run.out, c.out) << c.args[3];
        EXPECT_EQ(run.status, c.status) << c.args[3];
    }
    // The last case aims its past programme at this same service after the half map has run, so a
    // count of 1 also shows that it neither added a row nor removed one.
    EXPECT_EQ(rows("12345:3:2"), 1) << "the half map imported what it could";
}

// By display name, two channels landing on one service: the first wins.
// A programme before its channel's element is refused.
TEST_F(MapToolTest, DisplayNamesTwoChannelsOneServiceAndProgrammesOutOfOrder) {
    const time_t start = time(nullptr) / 60 * 60 + 3600;
    const std::string programme = "<programme start=\"" + xmltvTime(start) + "\" stop=\"" +
                                  xmltvTime(start + 1800) + "\" channel=\"late\"><title>T</title>" +
                                  "</programme>\n";
    // Both names are to match "ITV1+1" despite case and blanks. Channel "b" spells it exactly and
    // still loses, so order in the guide decides, not closeness. There are no programmes, hence
    // the zeros in the report.
    writeFile(guide,
              "<tv>\n<channel id=\"a\"><display-name>itv1 + 1</display-name></channel>\n"
              "<channel id=\"b\"><display-name>ITV1+1</display-name></channel>\n</tv>\n");
    const RunResult run = import({"-f", guide, "-v"});
    EXPECT_EQ(run.out,
              "Channel 'b' also matches service 'ITV1+1', which channel 'a' goes into; skipped\n"
              "ITV1+1: 0 events stored (0 new, 0 updated), 0 unchanged, 0 removed, 0 outside "
              "the window or where the receiver has its own events, 0 refused\n");
    // Skipping the second channel is no failure, and neither is a guide without programmes: the
    // status stays 0 with nothing stored.
    EXPECT_EQ(run.status, 0);
    // A channel's element after its programmes: a map or -c knows the
    // channel all the same; matching by name learns of it too late.
    writeFile(guide, "<tv>\n" + programme +
                         "<channel id=\"late\"><display-name>5</display-name></channel>\n</tv>\n");
    // Here -c gives the channel's id, which the programme itself carries, so the import does not
    // depend on the channel element.
    const RunResult late = import({"-f", guide, "-c", "late", "-r", "12345:3:2", "-v"});
    EXPECT_EQ(late.out,
              "12345:3:2: 1 event stored (1 new, 0 updated), 0 unchanged, 0 removed, 0 outside "
              "the window or where the receiver has its own events, 0 refused\n");
    EXPECT_EQ(late.status, 0);
    // Clears what the run before stored, so that the import by name starts from an empty table.
    TestDb(db).exec("delete from epgcache");
    // The guide is the same and the display name "5" equals a service's name, so nothing but the
    // order of the elements can keep the programme out.
    const RunResult byName = import({"-f", guide});
    EXPECT_EQ(byName.out, "No programme of '" + guide +
                              "' could be read: programmes before their channel's <channel> "
                              "element\n");
    EXPECT_EQ(byName.status, 255);
}

}  // namespace
