/*
 * Tests the XMLTV reader at two levels: inside this process, where the records it keeps can be
 * looked at before they are stored, and as the whole program, where the rows left in the database
 * count. The in-process tests write a small guide, stop the clock, set the options and load, in
 * that order, then compare records, reports and printed text. The program tests run the binary on
 * a guide and a new database and read the cache back with SQL. Encoded events are checked with the
 * tests' own decoder and, in two tests, with tshark as a second opinion. Many times lie around the
 * night of 2027-10-31, when London's clocks go back.
 */
#include "guide/cxmltvreader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cache/cdbiface.h"
#include "dvb/eventencoding.h"
#include "dvbdecode.h"
#include "guide/creaderfactory.h"
#include "guide/crtreader.h"
#include "testutil.h"

// Reaches the reader's parsed options and kept records.
struct cXmltvReaderInspector {
    static bool parse(cXmltvReader& reader, std::vector<std::string> args) {
        ArgV argv(std::move(args));
        return reader.parseCmdLine(argv.argc(), argv.argv());
    }
    // Joins the five options in a fixed order, channel, service name, service reference, map file
    // and language, so that a table case compares them in one string. Four bars alone mean that
    // none was set.
    static std::string options(const cXmltvReader& r) {
        const cXmltvOptions& o = r.options;
        return o.channelId + "|" + o.serviceName + "|" + o.serviceRef + "|" + o.mapFile + "|" +
               o.language;
    }
    // Each kept record as "key start duration title|short text".
    static std::vector<std::string> entries(const cXmltvReader& r) {
        std::vector<std::string> kept;
        for (const iEpgData* e : r.epgEntries) {
            // The cast is unchecked: it holds as long as the reader puts nothing but cXmltvData
            // into its list.
            const cXmltvData* x = static_cast<const cXmltvData*>(e);
            // The third field is the duration in seconds, not the stop time. After the bar comes
            // the sub-title or, when that is empty, the episode text.
            kept.push_back(x->getKey() + " " + std::to_string(x->getStartTime()) + " " +
                           std::to_string(x->getStopTime() - x->getStartTime()) + " " + x->title +
                           "|" + (x->subTitle.empty() ? x->episode : x->subTitle));
        }
        return kept;
    }
    // Gives a reference to the record the reader holds, not a copy, and needs i to be below the
    // number of records: the walk to it has no check of its own.
    static const cXmltvData& record(const cXmltvReader& r, size_t i) {
        auto it = r.epgEntries.begin();
        std::advance(it, static_cast<long>(i));
        return *static_cast<const cXmltvData*>(*it);
    }
};

namespace {

typedef cXmltvReaderInspector Inspect;

// Bytes as tshark shows them: two lower-case hex digits each.
std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned so that one from 0x80 up does not shift to a negative index.
    // The letter c, 0x63, comes out as "63".
    for (const unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

TEST(cXmltvReader, MadeByTheFactory) {
    std::unique_ptr<iEpgReader> reader(cReaderFactory::createReader("xmltv"));
    EXPECT_NE(dynamic_cast<cXmltvReader*>(reader.get()), nullptr);
    // The type is matched with its case: "XMLTV" makes no reader.
    EXPECT_EQ(cReaderFactory::createReader("XMLTV"), nullptr);
}

TEST(cXmltvReader, ParsesItsOptionsFromTheWholeCommandLine) {
    // A channel needs a service by name or reference, a service name needs a channel, and a map
    // excludes both. Options of the program itself, such as -d and -f, are accepted here without
    // leaving a trace in the reader's options.
    const struct {
        std::vector<std::string> args;
        bool accepted;
        std::string options;
    } cases[] = {
        {{"-t", "xmltv", "-d", "g.db", "-f", "g.xml"}, true, "||||"},
        {{"-f", "-", "-c", "ch1.example", "-n", "BBC One"}, true, "ch1.example|BBC One|||"},
        {{"-c", "ch1.example", "-r", "1:2:3", "-f", "-"}, true, "ch1.example||1:2:3||"},
        {{"-mchannels.map", "-l", "de"}, true, "|||channels.map|de"},
        {{"-c", "ch1.example"}, false, "ch1.example||||"},
        {{"-n", "BBC One"}, false, "|BBC One|||"},
        {{"-c", "ch", "-n", "BBC", "-m", "x.map"}, false, "ch|BBC||x.map|"},
        {{"-?", "-v", "-m", "x.map", "-?"}, true, "|||x.map|"},
        {{"-m", "-v", "x.map"}, true, "|||x.map|"},
        {{"-m"}, false, "||||"},
        {{"stray"}, false, "||||"},
    };
    for (const auto& c : cases) {
        cXmltvReader reader;
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(Inspect::parse(reader, c.args), c.accepted);
        // The options are compared after a refusal too: what was read before it stays, as in
        // "ch1.example||||" for a channel without a service.
        EXPECT_EQ(Inspect::options(reader), c.options);
    }
}

const time_t kNow = 1824926400;  // 2027-10-30 20:00 UTC
// SetUp sets this again for each test of the fixture, and load and the tests that load by
// themselves hand it to the reader.
time_t gNow = 0;

// Guides read in-process with the clock stopped at 2027-10-30 20:00 UTC, the
// evening before the clocks go back in London.
class XmltvLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gNow = kNow;
        // Beta starts with event 90 stored at 1824933600, two hours after the stopped clock.
        // WindowStopsAndServices puts a programme at that same second to show that stored events
        // do not narrow what the reader keeps.
        makeDatabase(dir.path("guide.db"),
                     "insert into services values ('1:2:3', 'Alpha', 'P');"
                     "insert into services values ('4:5:6', 'Beta', 'P');"
                     "insert into services values ('7:8:9', 'Gamma', 'P');"
                     "insert into services values ('', 'Nameless', 'P');"
                     "insert into epgcache values ('4:5:6', 90, 1824933600, 0, 1, x'');");
        ASSERT_TRUE(cDbIface::getInstance()->openDb(dir.path("guide.db")));
    }
    void TearDown() override { cDbIface::getInstance()->closeDb(); }

    // Loads `body` inside <tv> with the reader options `args`; returns the output.
    std::string load(cXmltvReader& reader, const std::string& body,
                     const std::vector<std::string>& args, bool expectLoaded = true) {
        writeFile(dir.path("g.xml"), "<?xml version=\"1.0\"?>\n<tv>\n" + body + "</tv>\n");
        // The clock must be set before the load, because the window is counted from it.
        reader.setNow(gNow);
        EXPECT_TRUE(Inspect::parse(reader, args));
        // Capturing starts after the options are parsed, so the returned text holds what the load
        // itself printed.
        CaptureStdout out;
        // Not a fatal check, as this method returns a value: a load that ends otherwise is
        // recorded and its output still goes back to the caller.
        EXPECT_EQ(reader.loadFile(dir.path("g.xml")), expectLoaded);
        return out.text();
    }

    // Builds one programme element. An empty stop leaves the attribute out, which is how the tests
    // ask for a programme that lasts until the next start. The inner text goes in as it is, so it
    // must already be valid XML.
    static std::string programme(const std::string& channel, const std::string& start,
                                 const std::string& stop, const std::string& inside) {
        return "<programme start=\"" + start + "\"" +
               (stop.empty() ? "" : " stop=\"" + stop + "\"") + " channel=\"" + channel + "\">" +
               inside + "</programme>\n";
    }

    TempDir dir;
};

TEST_F(XmltvLoadTest, WindowStopsAndServices) {
    cXmltvReader reader;
    // The map mixes what a line may contain: comments, empty lines, leading and trailing blanks, a
    // tab as separator, and a service given by name or by reference. Alpha is 1:2:3, so a.ex and
    // b.ex feed the same service.
    writeFile(dir.path("m.map"),
              "# two channels into one service\n\n  a.ex  Alpha \nb.ex 1:2:3\n"
              "c.ex\tBeta # the other\n");
    const std::string out = load(
        reader,
        // Out of order; offsets on both sides of the clock change.
        programme("b.ex", "20271031013000 +0000", "20271031020000 +0000", "<title>B2</title>") +
            programme("a.ex", "20271031013000 +0100", "", "<title>A2</title>") +
            programme("a.ex", "20271031003000 +0100", "20271031013000 +0100", "<title>A1</title>") +
            programme("a.ex", "20271031010000 +0000", "", "<title>A3</title>") +
            programme("b.ex", "20271031030000 +0000", "", "<title>no next</title>") +
            // Before now, at now, three days ahead: outside the window.
            programme("a.ex", "20271030190000", "20271030200000", "<title>past</title>") +
            programme("a.ex", "20271030200000", "20271030210000", "<title>now</title>") +
            programme("a.ex", "20271102200000", "20271102210000", "<title>late</title>") +
            // Durations that are not positive or too long; a time that is not one.
            programme("a.ex", "20271031120000", "20271031120000", "<title>zero</title>") +
            programme("a.ex", "20271031120000", "20271105040000", "<title>100h</title>") +
            programme("a.ex", "2027103112", "tomorrow", "<title>bad</title>") +
            // At Beta's latest stored start (2027-10-30 22:00 UTC): still kept.
            programme("c.ex", "20271030220000", "20271030230000", "<title>stored</title>") +
            programme("c.ex", "20271030230000", "20271030233000", "<title>C1</title>") +
            programme("unmapped", "20271031000000", "20271031010000", "<title>X</title>"),
        {"-m", dir.path("m.map"), "-v"});
    // Nothing is printed about the programmes that were refused or skipped: they are counted in
    // the reports checked below.
    EXPECT_EQ(out, "");
    // A3 has no stop and no programme within six hours after it: B2 fills its time.
    const std::vector<std::string> expected = {
        "1:2:3 1824942600 1800 A2|",     "1:2:3 1824939000 3600 A1|", "1:2:3 1824946200 1800 B2|",
        "4:5:6 1824933600 3600 stored|", "4:5:6 1824937200 1800 C1|",
    };
    // The records follow the guide's order within a channel, so A2 stands before A1, and the map's
    // order between channels. A2 starts at 01:30 +0100, which is 00:30 UTC or 1824942600. It has
    // no stop and ends where A3 starts, at 01:00 UTC, hence 1800 seconds.
    EXPECT_EQ(Inspect::entries(reader), expected);
    const std::vector<tServiceReport>& reports = reader.getReports();
    // There is one report for each mapped service that was fed, not one for each channel, and the
    // unmapped channel has none. The size is a fatal check because the lines below index into the
    // list.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].service, "Alpha");
    // The three are the programmes that start before the clock, exactly at it, and exactly three
    // days after it: both ends of the window are outside. The second is on air until 21:00 and is
    // still left out, for the start decides.
    EXPECT_EQ(reports[0].skipped, 3);
    // zero, 100h, bad, A3, and b.ex's last without a next start
    EXPECT_EQ(reports[0].refused, 5);
    EXPECT_EQ(reports[1].service, "Beta");
    EXPECT_EQ(reports[1].skipped, 0);
}

// A channel on two map lines feeds both services (an SD and an HD service of
// one schedule); two channels into one service merge in the map's order.
TEST_F(XmltvLoadTest, MapLinesPerServiceAndChannelsMergedInMapOrder) {
    cXmltvReader reader;
    // The last line repeats the one before it. It must not add b.ex a second time, which the feeds
    // of the first report show.
    writeFile(dir.path("m.map"), "a.ex Alpha\na.ex 4:5:6\nb.ex Alpha\nb.ex Alpha\n");
    const std::string out =
        load(reader,
             programme("a.ex", "20271031000000", "20271031010000", "<title>A1</title>") +
                 programme("a.ex", "20271031020000", "20271031030000", "<title>A2</title>") +
                 // Overlaps A1: gone. Fills the gap between A1 and A2, and goes on after A2: kept.
                 programme("b.ex", "20271031003000", "20271031013000", "<title>B1</title>") +
                 programme("b.ex", "20271031010000", "20271031020000", "<title>B2</title>") +
                 programme("b.ex", "20271031030000", "20271031040000", "<title>B3</title>"),
             {"-m", dir.path("m.map")});
    EXPECT_EQ(out, "");
    // 4:5:6 is complete once a.ex's programmes end; 1:2:3 waits for b.ex.
    const std::vector<std::string> expected = {
        "4:5:6 1824940800 3600 A1|", "4:5:6 1824948000 3600 A2|", "1:2:3 1824940800 3600 A1|",
        "1:2:3 1824948000 3600 A2|", "1:2:3 1824944400 3600 B2|", "1:2:3 1824951600 3600 B3|",
    };
    // The times carry no offset and count as UTC: 20271031000000 is 1824940800. B1 runs from 00:30
    // to 01:30 and meets A1, which ends at 01:00, so it goes. B2 runs from 01:00 to 02:00 and
    // exactly fills the gap before A2, for touching ends are no overlap.
    EXPECT_EQ(Inspect::entries(reader), expected);
    const std::vector<tServiceReport>& reports = reader.getReports();
    ASSERT_EQ(reports.size(), 2u);
    // The reports keep the order in which the map names the services, Alpha first, although the
    // records of 4:5:6 were complete earlier.
    EXPECT_EQ(reports[0].feeds, std::vector<std::string>({"a.ex", "b.ex"}));
    EXPECT_EQ(reports[1].feeds, std::vector<std::string>({"a.ex"}));
}

// A map line's last word may shift its channel: the same channel feeds
// Alpha as it is and Beta an hour later, a programme on air for the one
// still to come for the other; a service named with "+1" is a name.
TEST_F(XmltvLoadTest, MapLinesShiftTheirChannel) {
    // Adds a service whose own name ends in "+1", so that the map line "a.ex Alpha +1" has a name
    // to find.
    TestDb(dir.path("guide.db")).exec("insert into services values ('3:3:3', 'Alpha +1', 'P')");
    cXmltvReader reader;
    // With this set, the service that the last map line cannot find costs a message and not the
    // whole load, which load expects to succeed.
    reader.setSkipUnknownServices(true);
    writeFile(dir.path("m.map"),
              "a.ex Alpha\na.ex Beta +60\na.ex Alpha +1\nb.ex 7:8:9 -30\nb.ex Beta +2\n");
    const std::string out =
        load(reader,
             programme("a.ex", "20271030193000", "20271030203000", "<title>early</title>") +
                 programme("a.ex", "20271031000000", "20271031010000", "<title>A1</title>") +
                 programme("b.ex", "20271031010000", "20271031020000", "<title>B1</title>"),
             {"-m", dir.path("m.map")});
    // "+2" is no shift: the receiver has no "Beta +2", and the line says so.
    EXPECT_NE(out.find("Unable to find service 'Beta +2' for channel 'b.ex'"), std::string::npos)
        << out;
    std::vector<std::string> entries = Inspect::entries(reader);
    // The order between the services is not what this test is about, so the records are sorted
    // before they are compared.
    std::sort(entries.begin(), entries.end());
    // "early" starts at 19:30 UTC, before the stopped clock, and is out of the window for Alpha.
    // Moved by 60 minutes for Beta it starts at 20:30, which is 1824928200, and is kept. B1 moves
    // the other way, from 1824944400 to 1824942600, by -30 minutes. The durations do not change.
    EXPECT_EQ(entries,
              std::vector<std::string>({"1:2:3 1824940800 3600 A1|", "3:3:3 1824940800 3600 A1|",
                                        "4:5:6 1824928200 3600 early|", "4:5:6 1824944400 3600 A1|",
                                        "7:8:9 1824942600 3600 B1|"}));
}

// A guide whose times are London's wall clock labelled +0000 (right in
// winter only), read with the zone: on the summer night the clocks go back,
// the hour shown twice is the first time, then the second.
TEST_F(XmltvLoadTest, TimesOfAZoneLabelledUtc) {
    // The settings are filled in directly, not parsed from options. The two Found flags go with
    // the channel and the service reference.
    tReaderSettings settings;
    settings.channelId = "a.ex";
    settings.channelFound = true;
    settings.serviceRef = "1:2:3";
    settings.serviceRefFound = true;
    std::shared_ptr<cZoneClock> zone = std::make_shared<cZoneClock>();
    // The zone is loaded for a span of time, here from two days before the clock to five days
    // after it. That covers the window of three days and the clock change inside it.
    ASSERT_TRUE(zone->load("Europe/London", kNow - 2 * 86400, kNow + 5 * 86400));
    settings.zone = zone;
    EXPECT_FALSE(cZoneClock().load("Europe/Nowhere", kNow, kNow + 86400));
    // A path is not accepted as the name of a zone.
    EXPECT_FALSE(isKnownTimeZone("../../etc/passwd"));
    cXmltvReader reader;
    // load parses an empty list of options after this. That must be accepted and must leave these
    // settings as they are.
    ASSERT_TRUE(reader.useSettings(settings));
    const std::string out = load(
        reader,
        programme("a.ex", "20271030220000 +0000", "20271031003000 +0000", "<title>BST</title>") +
            programme("a.ex", "20271031003000 +0000", "20271031013000 +0000", "<title>A</title>") +
            programme("a.ex", "20271031013000 +0000", "20271031010000 +0000", "<title>B</title>") +
            programme("a.ex", "20271031010000 +0000", "20271031020000 +0000", "<title>C</title>"),
        {});
    EXPECT_EQ(out, "");
    // The offset in the guide is ignored in favour of London's clock. 22:00 is summer time, so BST
    // starts at 21:00 UTC, 1824930000. B goes from the first 01:30, at 00:30 UTC, to the second
    // 01:00, at 01:00 UTC, and lasts 1800 seconds. Read by its label, B would end before it
    // starts.
    EXPECT_EQ(Inspect::entries(reader),
              std::vector<std::string>({"1:2:3 1824930000 9000 BST|", "1:2:3 1824939000 3600 A|",
                                        "1:2:3 1824942600 1800 B|", "1:2:3 1824944400 3600 C|"}));
}

TEST_F(XmltvLoadTest, TextsLanguagesEpisodesRatingsAndGenres) {
    cXmltvReader reader;
    // The first programme has its texts in two languages, a category that is not known, two
    // ratings, and a title inside an unknown element that must not be taken for the programme's
    // own.
    const std::string inside =
        "<title lang=\"en\">  The\n Title </title><title lang=\"de\">Der Titel</title>"
        "<sub-title lang=\"de\">Folge</sub-title>"
        "<desc lang=\"en\">English &amp; more</desc><desc lang=\"de\">Deutsch &#8211; mehr</desc>"
        "<category>Entertainment</category><category>Unknown</category><category>Childrens"
        "</category><category>Film</category>"
        "<episode-num system=\"xmltv_ns\">0.2/6.</episode-num>"
        "<rating system=\"FSK\"><value>FSK 12</value></rating><rating><value>18</value></rating>"
        "<unknown><title>not this</title></unknown>";
    load(reader,
         programme("a.ex", "20271031000000", "20271031010000", inside) +
             programme("a.ex", "20271031010000", "20271031020000",
                       "<title>Two</title><episode-num system=\"onscreen\">S1 E3</episode-num>"
                       "<episode-num system=\"xmltv_ns\">0.2/6.</episode-num>") +
             programme("a.ex", "20271031020000", "20271031030000",
                       "<title lang=\"fr\">Trois</title>"),
         {"-c", "a.ex", "-r", "7:8:9", "-l", "deu"});
    // A fatal check, because the records are fetched by index below.
    ASSERT_EQ(Inspect::entries(reader).size(), 3u);
    const cXmltvData& first = Inspect::record(reader, 0);
    EXPECT_EQ(first.title, "Der Titel");
    // The option and the lang attributes may use other codes than the record does: "deu" and "de"
    // both end up as "ger", the code that is stored, and "fr" below as "fre".
    EXPECT_EQ(first.language, "ger");
    EXPECT_EQ(first.subTitle, "Folge");
    // The parts of an xmltv_ns number count from zero, so "0.2/6." is the third episode of six.
    // The second programme also has an onscreen number, and that one is preferred, as its "S1 E3"
    // shows.
    EXPECT_EQ(first.episode, "Episode 3 of 6");
    // The character reference 8211 is an en dash, three bytes in UTF-8.
    EXPECT_EQ(first.description, "Deutsch \xE2\x80\x93 mehr");
    // Four categories give two codes, 0x50 for children's programmes and 0x10 for films, in the
    // guide's order. The other two add nothing here.
    EXPECT_EQ(first.contents, std::vector<U8>({0x50, 0x10}));
    // The age comes from the rating that names its system. The 18 in the rating without a system
    // does not replace it, and the system also gives the country.
    EXPECT_EQ(first.minimumAge, 12);
    EXPECT_EQ(first.ratingCountry, "DEU");
    EXPECT_EQ(Inspect::record(reader, 1).episode, "S1 E3");
    // This title has no lang attribute and the record falls back to "eng", not to the language
    // asked for with -l.
    EXPECT_EQ(Inspect::record(reader, 1).language, "eng");
    EXPECT_TRUE(Inspect::record(reader, 1).contents.empty());
    // A programme without the preferred language keeps the title it has, together with that
    // title's language.
    EXPECT_EQ(Inspect::record(reader, 2).language, "fre");

    // Without -l the first of each is taken.
    cXmltvReader other;
    load(other, programme("a.ex", "20271031000000", "20271031010000", inside),
         {"-c", "a.ex", "-r", "7:8:9"});
    // The line break and the blanks inside and around the title shrink to single spaces or go.
    EXPECT_EQ(Inspect::record(other, 0).title, "The Title");
    EXPECT_EQ(Inspect::record(other, 0).description, "English & more");
}

TEST_F(XmltvLoadTest, ChannelsByDisplayName) {
    cXmltvReader reader;
    const std::string out =
        load(reader,
             "<channel id=\"a.ex\"><display-name>A</display-name><display-name> alpha"
             "</display-name></channel>\n<channel id=\"n.ex\"><display-name>Nameless</display-name>"
             "</channel><channel id=\"z.ex\"><display-name>Zeta</display-name></channel>\n" +
                 programme("a.ex", "20271031000000", "20271031010000", "<title>A</title>") +
                 programme("n.ex", "20271031000000", "20271031010000", "<title>N</title>") +
                 programme("z.ex", "20271031000000", "20271031010000", "<title>Z</title>"),
             {});
    EXPECT_EQ(out, "");
    // A channel may have several display names and one match is enough: " alpha" finds Alpha in
    // spite of its case and its leading blank. Zeta is no service, and its channel is passed over
    // without a message as long as another channel matches.
    EXPECT_EQ(Inspect::entries(reader), std::vector<std::string>({"1:2:3 1824940800 3600 A|"}));

    // When no channel at all matches, the load fails and says so, as nothing could come of it.
    cXmltvReader none;
    EXPECT_EQ(
        load(none, "<channel id=\"z.ex\"><display-name>Zeta</display-name></channel>\n", {}, false),
        "No channel of '" + dir.path("g.xml") + "' matches a service\n");
}

// A programme with everything a guide can say of it, and where it lands.
TEST_F(XmltvLoadTest, EverythingAGuideKnowsReachesTheEvent) {
    const std::string inside =
        "<title lang=\"en\">Caf&eacute; Stories</title><sub-title>The Return</sub-title>"
        "<desc lang=\"de\">Eine Geschichte.</desc>"
        "<credits><director>Jane Doe</director>"
        "<actor>A1</actor><actor role=\"x\">A2</actor><actor>A3</actor><actor>A4</actor>"
        "<actor>A5</actor><actor>A6</actor><actor>A7</actor><actor>A8</actor><actor>A9</actor>"
        "<presenter>Pat Host</presenter><writer>Wes Pen</writer><guest>Gil Guest Jr.</guest>"
        "</credits><date>20190512</date><country>GB</country>"
        "<category>Drama</category><category>Film</category><category>Comedy</category>"
        "<category>Sport</category><category>News</category><category>Documentary</category>"
        "<episode-num system=\"xmltv_ns\">0.7/12.</episode-num>"
        "<episode-num system=\"dd_progid\">EP01234567.0089</episode-num>"
        "<video><present>yes</present><aspect>16:9</aspect><quality>HDTV</quality></video>"
        "<audio><stereo>dolby digital</stereo></audio>"
        "<previously-shown start=\"20190101\"/><subtitles type=\"onscreen\"/>"
        "<subtitles type=\"teletext\"><language>English</language></subtitles>"
        "<subtitles type=\"deaf-signed\"/><audio-described/>"
        "<rating system=\"BBFC\"><value>15</value></rating>"
        "<star-rating><value>4/5</value></star-rating>";
    // Written here and not by load, because this guide needs its own document type and attributes
    // on the root element. The prefix ext is not declared, a namespace error that must not stop
    // the reading, and the host in the address has capitals, which the CRIDs below do not.
    writeFile(dir.path("g.xml"),
              "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY eacute \"&#233;\">\n]>\n"
              "<tv source-info-url=\"http://Guide.Example.org/feed\" ext:by=\"ns error\">\n" +
                  programme("a.ex", "20271031000000", "20271031010000", inside) + "</tv>\n");
    cXmltvReader reader;
    reader.setNow(gNow);
    // Asks for UTF-8 in the encoded event, so the name decoded below starts with the byte 0x15,
    // DVB's mark for UTF-8 text.
    reader.setTextEncoding(TEXT_UTF8);
    ASSERT_TRUE(Inspect::parse(reader, {"-c", "a.ex", "-r", "1:2:3"}));
    {
        // The block ends the capture straight after the load. The captured text is added to the
        // failure, where the reason would otherwise be lost.
        CaptureStdout out;
        ASSERT_TRUE(reader.loadFile(dir.path("g.xml"))) << out.text();
    }
    ASSERT_EQ(Inspect::entries(reader).size(), 1u);
    const cXmltvData& record = Inspect::record(reader, 0);
    EXPECT_EQ(record.title, "Caf\xC3\xA9 Stories") << "an entity the guide declares";
    // The short text joins the sub-title and the episode number: "0.7/12." counts from zero and
    // becomes S1 Ep8.
    EXPECT_EQ(record.shortText(), "The Return (S1 Ep8)");
    // Six categories give four codes. Drama and Film share 0x10, which stands once, Comedy is
    // 0x14, Sport 0x40 and News 0x20. Documentary adds no further code.
    EXPECT_EQ(record.contents, std::vector<U8>({0x10, 0x14, 0x40, 0x20}));

    U8* data = nullptr;
    int len = 0;
    // getEventStruct hands over an array that the caller must free with delete[]. The bytes are
    // copied first and the array is released before the checks, so a fatal check cannot leave it
    // behind.
    record.getEventStruct(data, len);
    const std::vector<U8> bytes(data, data + len);
    delete[] data;
    // What has no field of its own goes after the description as sentences. The year is the first
    // four digits of the date, the cast stops after eight names, so A9 is missing, and "Jr."
    // already ends in a full stop and gets no second one.
    const std::string sentences =
        "Eine Geschichte. Year: 2019. Country: GB. Director: Jane Doe. Cast: A1, A2, A3, A4, A5, "
        "A6, A7, A8. Presenter: Pat Host. Writer: Wes Pen. Guest: Gil Guest Jr. Stars: 4/5. "
        "Repeat.";

    const DecodedEvent event = decodeEvent(bytes);
    EXPECT_EQ(event.name,
              "\x15"
              "Caf\xC3\xA9 Stories");
    // This text is plain ASCII and has no 0x15 in front, unlike the name with its accented letter.
    EXPECT_EQ(event.shortText, "The Return (S1 Ep8)");
    EXPECT_EQ(event.description, sentences);
    EXPECT_EQ(event.extended[0].language, "ger") << "the description's own language";
    // The event's language follows the title's, "en", while the extended text keeps that of the
    // German description.
    EXPECT_EQ(event.language, "eng");
    EXPECT_EQ(event.contents, std::vector<int>({0x10, 0x14, 0x40, 0x20}));
    // A DVB rating is the minimum age less three: 15 is sent as 12, the 0x0c that Wireshark reads
    // as 15 years below.
    EXPECT_EQ(event.ratings, std::vector<int>({12}));
    std::vector<std::string> components;
    for (const auto& c : event.components)
        components.push_back(std::to_string(c.streamContent) + "/" + std::to_string(c.type) + " " +
                             c.language);
    // The types are decimal here: 64 is the 0x40 of audio description and 48 the 0x30 of sign
    // language. The subtitles of type onscreen have no component.
    EXPECT_EQ(components,
              std::vector<std::string>({"5/11 eng", "2/5 eng", "2/64 eng", "3/1 eng", "3/48 eng"}));
    ASSERT_EQ(event.crids.size(), 2u);
    EXPECT_EQ(event.crids[0].type, 1);
    // The authority is the host of the guide's source address in lower case, and the path is the
    // programme id. The series CRID of type 2 is the same id cut at the dot.
    EXPECT_EQ(event.crids[0].crid, "crid://guide.example.org/EP01234567.0089");
    EXPECT_EQ(event.crids[1].type, 2);
    EXPECT_EQ(event.crids[1].crid, "crid://guide.example.org/EP01234567");

    // The same bytes as Wireshark's DVB dissectors read them.
    const std::string details = tsharkDetails(bytes);
    for (const char* line :
         {"Event Name: Caf\xC3\xA9 Stories", "Event Text: The Return (S1 Ep8)",
          "Language Code: ger",
          "Stream Content and Component Type: H.264/AVC high definition video, 16:9 aspect "
          "ratio, 25 Hz (0x50b)",
          "Stream Content and Component Type: MPEG-1 Layer 2 audio, surround sound (0x205)",
          "Stream Content and Component Type: MPEG-1 Layer 2 audio description for the visually "
          "impaired (0x240)",
          "Stream Content and Component Type: EBU Teletext subtitles (0x301)",
          "Stream Content and Component Type: Open (in-vision) sign language interpretation for "
          "the deaf (0x330)",
          "Nibble Level 1 and 2: comedy (0x14)", "Rating: Minimum 15 year old (0x0c)",
          "CRID Type: CRID references the item of content that this event is an instance of "
          "(0x01)",
          "CRID Type: CRID references a series that this event belongs to (0x02)"}) {
        // A plain search in the printed details: the lines may stand in any order and other lines
        // may come between them.
        EXPECT_NE(details.find(line), std::string::npos) << line;
    }
    EXPECT_NE(details.find("Text: " + sentences), std::string::npos);
    const std::vector<std::string> fields =
        tsharkFields(bytes, {"mpeg_descr.content_identifier.crid_bytes"});
    // tshark returns the two CRIDs as one field, in hexadecimal with a comma between them, so the
    // expected text is built the same way.
    EXPECT_EQ(fields[0], hex("crid://guide.example.org/EP01234567.0089") + "," +
                             hex("crid://guide.example.org/EP01234567"));
}

TEST_F(XmltvLoadTest, VideoAudioAndSubtitleElementsGiveComponents) {
    // Pairs of stream content and component type. Plain 4:3 gives no component, while 1080i gives
    // the high definition one whatever the aspect. A second audio or teletext element adds
    // nothing, and in the last case the audio description comes first although the guide names the
    // sign language before it.
    const struct {
        std::string inside;
        std::vector<std::pair<int, int>> components;
    } cases[] = {
        {"<video><aspect>16:9</aspect></video>", {{1, 3}}},
        {"<video><aspect>4:3</aspect><quality>SDTV</quality></video>", {}},
        {"<video><aspect>4:3</aspect><quality>1080i</quality></video>", {{5, 11}}},
        {"<audio><stereo>stereo</stereo></audio>", {{2, 3}}},
        {"<audio><stereo>surround</stereo></audio><audio><stereo>mono</stereo></audio>", {{2, 5}}},
        {"<audio><stereo>audio description</stereo></audio>", {{2, 0x40}}},
        {"<subtitles type=\"onscreen\"/><subtitles/>", {}},
        {"<subtitles type=\"teletext\"/><subtitles type=\"teletext\"/>", {{3, 1}}},
        {"<subtitles type=\"deaf-signed\"/><audio-described/>", {{2, 0x40}, {3, 0x30}}},
    };
    for (const auto& c : cases) {
        cXmltvReader reader;
        load(reader,
             programme("a.ex", "20271031000000", "20271031010000", "<title>T</title>" + c.inside),
             {"-c", "a.ex", "-r", "1:2:3"});
        ASSERT_EQ(Inspect::entries(reader).size(), 1u) << c.inside;
        std::vector<std::pair<int, int>> got;
        for (const tComponent& k : Inspect::record(reader, 0).components)
            got.emplace_back(k.streamContent, k.componentType);
        EXPECT_EQ(got, c.components) << c.inside;
    }
    // The SD and stereo components as Wireshark names them.
    cXmltvData record("1:2:3");
    record.components = {{1, 3}, {2, 3}};
    record.setTimes(1824940800, 1824944400);
    U8* data = nullptr;
    int len = 0;
    record.getEventStruct(data, len);
    const std::string details = tsharkDetails(std::vector<U8>(data, data + len));
    delete[] data;
    // Wireshark prints the pair as one number, the stream content in front of the two digits of
    // the type: 1 and 3 give 0x103.
    EXPECT_NE(details.find("MPEG-2 video, 16:9 aspect ratio without pan vectors, 25 Hz (0x103)"),
              std::string::npos)
        << details;
    EXPECT_NE(details.find("MPEG-1 Layer 2 audio, stereo (0x203)"), std::string::npos);
}

TEST_F(XmltvLoadTest, CridsOfProgrammeIdsAndTheGuidesOwn) {
    // The head goes into the tv element. An expected CRID is written as its type and its address,
    // with type 1 for the programme and 2 for its series.
    const struct {
        std::string head, inside;
        std::vector<std::string> args;
        std::vector<std::string> crids;
    } cases[] = {
        {"", "<episode-num system=\"dd_progid\">EP01234567.0089</episode-num>", {}, {}},
        {"",
         "<episode-num system=\"dd_progid\">SH01234567.0000</episode-num>",
         {"-a", "my.example"},
         {"2 crid://my.example/SH01234567"}},
        {" source-info-url=\"https://src.example/x\"",
         "<episode-num system=\"dd_progid\">EP1.2</episode-num>",
         {"-a", "my.example"},
         {"1 crid://src.example/EP1.2", "2 crid://src.example/EP1"}},
        {"",
         "<episode-num system=\"crid\">crid://bbc.co.uk/b0074fpm</episode-num>"
         "<episode-num system=\"dd_progid\">EP1.2</episode-num>",
         {"-a", "my.example"},
         {"1 crid://bbc.co.uk/b0074fpm", "2 crid://my.example/EP1"}},
    };
    for (const auto& c : cases) {
        // A programme id needs an authority: without a source address and without -a it gives no
        // CRID. The guide's own address goes before the one from -a. An id starting with SH and
        // ending in .0000 gives the series alone, and a CRID that the guide states itself takes
        // the place of the programme's, while the series still comes from the id.
        writeFile(dir.path("g.xml"), "<tv" + c.head + ">" +
                                         programme("a.ex", "20271031000000", "20271031010000",
                                                   "<title>T</title>" + c.inside) +
                                         "</tv>\n");
        cXmltvReader reader;
        reader.setNow(gNow);
        std::vector<std::string> args = {"-c", "a.ex", "-r", "1:2:3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(Inspect::parse(reader, args));
        CaptureStdout out;
        ASSERT_TRUE(reader.loadFile(dir.path("g.xml")));
        std::vector<std::string> got;
        for (const tCrid& crid : Inspect::record(reader, 0).crids)
            got.push_back(std::to_string(crid.type) + " " + crid.crid);
        EXPECT_EQ(got, c.crids) << c.inside;
    }
}

// The example guide as the program reads it: ISO-8859-1, three channels (one
// in no services table), offsets on both sides of a clock change, gzip too.
class XmltvProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.path("guide.db");
        guide = dir.path("guide.xml");
        // QUARNEL_EXAMPLES must be a string literal, as it is joined to the file names by the
        // compiler.
        makeDatabase(db, readFile(QUARNEL_EXAMPLES "/services.sql"));
        const RunResult made = runProgram("/bin/bash", {QUARNEL_EXAMPLES "/make-guide.sh"});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with half
        // a guide.
        ASSERT_EQ(made.status, 0) << made.err;
        writeFile(guide, made.out);
        ASSERT_EQ(
            runProgram("/bin/sh", {"-c", "gzip -c '" + guide + "' > '" + guide + ".gz'"}).status,
            0);
    }

    RunResult run(std::vector<std::string> args, const std::function<void()>& inChild = {}) {
        // The common options go in front. A test that gives -d again, as one of the failures does,
        // has its own database used instead of this one.
        args.insert(args.begin(), {"-t", "xmltv", "-d", db});
        return runQuarnel(args, inChild);
    }

    long long count(const std::string& where) {
        // The condition is pasted into the statement as it is, and "1" counts the whole cache.
        return TestDb(db).queryInt("select count(*) from epgcache where " + where);
    }

    // Sets the zone to UTC for as long as the fixture lives, whatever zone the machine has.
    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::string db, guide;
};

TEST_F(XmltvProgramTest, TheThreeWaysOfMappingChannels) {
    // By display name: Example One and Example Two; Example Extra has no service.
    RunResult r = run({"-f", guide, "-v"});
    EXPECT_EQ(r.status, 0);
    const std::string summary =
        ": 24 events stored (24 new, 0 updated), 0 unchanged, 0 removed, 8 outside the window or "
        "where the receiver has its own events, 0 refused\n";
    // Both services are fed by guides of the same shape, so one summary serves for both: 24 events
    // each, 48 rows together.
    EXPECT_EQ(r.out, "Example One" + summary + "Example Two" + summary);
    EXPECT_EQ(count("1"), 48);
    EXPECT_EQ(count("serviceKey = '4165:2:2045'"), 24);
    // Latin-1 read as such and stored as UTF-8; entities decoded.
    EXPECT_EQ(count("instr(eitData, cast('Caf\xC3\xA9 Society' as blob)) > 0"), 6);
    // The event data is a blob, so the text looked for is cast to one and compared byte by byte.
    // The literal is split before the 5 because a hexadecimal escape takes every hex digit that
    // follows it.
    EXPECT_EQ(count("instr(eitData, cast('Price \xC2\xA3"
                    "5 & up' as blob)) > 0"),
              6);
    EXPECT_EQ(count("instr(eitData, cast('S2 Ep1' as blob)) > 0"), 4);
    // A programme without stop lasts until the next one: three hours.
    EXPECT_EQ(count("stopTime - startTime = 10800"), 12);
    // This run is without -v, and it prints nothing because nothing went wrong. The count after it
    // shows that no row was stored twice.
    EXPECT_EQ(run({"-f", guide}).out, "") << "the same guide again adds nothing";
    EXPECT_EQ(count("1"), 48);

    // By a map file, from the gzip copy.
    TestDb(db).exec("delete from epgcache");
    // Both lines lead to one service, the first by its reference and the second by its name. With
    // 24 rows in the end and not more, the second channel has given way completely.
    writeFile(dir.path("channels.map"),
              "extra.example 8261:2:2041\n# comment\n\n"
              "two.example   Example News\n");
    r = run({"-f", guide + ".gz", "-m", dir.path("channels.map")});
    EXPECT_EQ(r.out, "");
    // Two channels of one schedule into one service: the map's first wins.
    EXPECT_EQ(count("serviceKey = '8261:2:2041'"), 24);
    EXPECT_EQ(count("serviceKey <> '8261:2:2041'"), 0);

    // One channel from standard input.
    TestDb(db).exec("delete from epgcache");
    const std::string gz = guide + ".gz";
    // The file on standard input is the gzip copy. There is no file name to go by, so the
    // compression has to be recognised from the data.
    r = run({"-f", "-", "-c", "one.example", "-n", "Example Two"}, [&] {
        const int fd = open(gz.c_str(), O_RDONLY);
        // Puts the file in the place of descriptor 0 before the program reads from it.
        dup2(fd, 0);
    });
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count("serviceKey = '4166:2:2045'"), 24);
    EXPECT_EQ(count("1"), 24);
}

// The changed guide of two channels that feed one service: the second
// channel's copies give way to the first's, the rest follows the new schedule.
TEST_F(XmltvProgramTest, ChangedGuideReplacesWhatChangedAndKeepsIds) {
    const time_t now = time(nullptr), h = 3600;
    // The full hour after the next one: at 10:20 this is 12:00. It is more than an hour ahead, so
    // the first programme cannot slip out of the window while the test runs.
    const time_t t = now - now % h + 2 * h;
    const auto at = xmltvTime;
    // Writes the same slots for both channels. A programme ends where the next one starts, and the
    // last one at the given end.
    auto guideOf = [&](const std::vector<std::pair<std::string, time_t>>& slots, time_t end) {
        std::string text = "<?xml version=\"1.0\"?>\n<tv>\n";
        for (const char* channel : {"one.example", "copy.example"}) {
            for (size_t i = 0; i < slots.size(); ++i) {
                const time_t stop = i + 1 < slots.size() ? slots[i + 1].second : end;
                text += "<programme start=\"" + at(slots[i].second) + "\" stop=\"" + at(stop) +
                        "\" channel=\"" + channel + "\"><title>" + slots[i].first +
                        "</title></programme>\n";
            }
        }
        return text + "</tv>\n";
    };
    TestDb(db).exec("insert into services values ('1:2:3', 'Copied', 'P')");
    writeFile(dir.path("m.map"), "one.example 1:2:3\ncopy.example 1:2:3\n");
    const std::vector<std::string> args = {"-f", guide, "-m", dir.path("m.map"), "-v"};
    // Ids are given in this first run: A is 1, B is 2 and C is 3. The three programmes of
    // copy.example overlap those of one.example and are dropped, so three events are stored and
    // not six.
    writeFile(guide, guideOf({{"A", t}, {"B", t + h}, {"C", t + 2 * h}}, t + 3 * h));
    RunResult r = run(args);
    const std::string both =
        "Channels 'one.example' and 'copy.example' both feed service '1:2:3'\n";
    EXPECT_EQ(r.out,
              both +
                  "1:2:3: 3 events stored (3 new, 0 updated), 0 unchanged, 0 removed, 0 outside "
                  "the window or where the receiver has its own events, 0 refused\n");
    // News takes B's old start, B and C move by 30 minutes, and D is added at the end. A keeps
    // both its start and its stop and is the one event left unchanged.
    writeFile(guide, guideOf({{"A", t},
                              {"News", t + h},
                              {"B", t + 3 * h / 2},
                              {"C", t + 5 * h / 2},
                              {"D", t + 7 * h / 2}},
                             t + 4 * h));
    r = run(args);
    EXPECT_EQ(r.out,
              both +
                  "1:2:3: 4 events stored (2 new, 2 updated), 1 unchanged, 0 removed, 0 outside "
                  "the window or where the receiver has its own events, 0 refused\n");
    std::vector<std::string> rows;
    TestDb check(db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(check.handle(),
                       "select eventId, startTime - ?, eitData from epgcache order by startTime",
                       -1, &stmt, nullptr);
    // The starts are read relative to t, so the expected rows do not depend on when the test runs.
    sqlite3_bind_int64(stmt, 1, t);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The pointer is good until the next step or the finalize. The bytes are copied into a
        // vector within the same turn of the loop.
        const U8* bytes = static_cast<const U8*>(sqlite3_column_blob(stmt, 2));
        rows.push_back(
            std::to_string(sqlite3_column_int(stmt, 0)) + " " +
            decodeEvent(std::vector<U8>(bytes, bytes + sqlite3_column_bytes(stmt, 2))).name + " " +
            std::to_string(sqlite3_column_int(stmt, 1) / 60));
    }
    // The statement has to be finalized before its connection closes at the end of the test.
    sqlite3_finalize(stmt);
    // A row is its id, its title and its minutes after t. B and C keep 2 and 3 at their new times,
    // and News gets the new id 4 although it stands where B stood.
    EXPECT_EQ(rows,
              std::vector<std::string>({"1 A 0", "4 News 60", "2 B 90", "3 C 150", "5 D 210"}));
}

// A service fed by a shifted map line is a service like any other: its
// events an hour later than its channel's, their ids kept across nights.
TEST_F(XmltvProgramTest, AShiftedServiceKeepsItsIdsAcrossNights) {
    const time_t now = time(nullptr), h = 3600;
    const time_t t = now - now % h + 2 * h;
    // Slots of one hour for a single channel, written with its start and its stop.
    auto guideOf = [&](const std::vector<std::pair<std::string, time_t>>& slots) {
        std::string text = "<?xml version=\"1.0\"?>\n<tv>\n";
        for (const auto& slot : slots)
            text += "<programme start=\"" + xmltvTime(slot.second) + "\" stop=\"" +
                    xmltvTime(slot.second + h) + "\" channel=\"one.example\"><title>" + slot.first +
                    "</title></programme>\n";
        return text + "</tv>\n";
    };
    TestDb(db).exec(
        "insert into services values ('1:2:3', 'Base', 'P');"
        "insert into services values ('4:5:6', 'Base +1', 'P')");
    // On the second line just the last word is a shift: the service is "Base +1", moved by 60
    // minutes.
    writeFile(dir.path("m.map"), "one.example 1:2:3\none.example Base +1 +60\n");
    const std::vector<std::string> args = {"-f", guide, "-m", dir.path("m.map")};
    auto rowsOf = [&](const std::string& key) {
        std::vector<std::string> rows;
        TestDb(db).eachRow("select eventId, (startTime - " + std::to_string(t) +
                               ") / 60, eitData from epgcache where serviceKey = '" + key +
                               "' order by startTime",
                           [&](sqlite3_stmt* row) {
                               rows.push_back(std::to_string(sqlite3_column_int(row, 0)) + " " +
                                              decodeEvent(TestDb::blobOf(row, 2)).name + " " +
                                              std::to_string(sqlite3_column_int(row, 1)));
                           });
        return rows;
    };
    writeFile(guide, guideOf({{"A", t}, {"B", t + h}}));
    ASSERT_EQ(run(args).out, "");
    // The second night puts News at B's old time and moves B an hour on, for both services alike.
    writeFile(guide, guideOf({{"A", t}, {"News", t + h}, {"B", t + 2 * h}}));
    ASSERT_EQ(run(args).out, "");
    // B keeps its id 2 while it moves from 60 to 120, and News gets 3, the next free one.
    EXPECT_EQ(rowsOf("1:2:3"), std::vector<std::string>({"1 A 0", "3 News 60", "2 B 120"}));
    // The same ids an hour later. Ids are counted per service, so the two lists do not disturb
    // each other.
    EXPECT_EQ(rowsOf("4:5:6"), std::vector<std::string>({"1 A 60", "3 News 120", "2 B 180"}));
}

TEST_F(XmltvProgramTest, FailuresStoreNothing) {
    const std::string d = dir.path("");
    writeFile(d + "bad.map", "one.example Example One\ntwo.example Nobody Here\n");
    writeFile(d + "bad.xml", "<tv>\n<programme start=\"x\">\n</tv>\n");
    // The header promises UTF-8, but the accented letter is the single byte 0xE9, which is not
    // valid there.
    writeFile(d + "enc.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
              "<channel id=\"a\"><display-name>Caf\xE9</display-name></channel>\n"
              "</tv>\n");
    writeFile(d + "empty.xml", "");
    writeFile(d + "text.xml", "channel,programme\n");
    // The gzip copy of the example guide, cut in the middle of its stream.
    const std::string gz = readFile(guide + ".gz");
    writeFile(d + "cut.xml.gz", gz.substr(0, gz.size() / 2));
    writeFile(d + "none.xml",
              "<tv><channel id=\"q\"><display-name>Q</display-name></channel></tv>");
    // Ten levels of ten references each: 10^10 copies if expanded.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY a \"lol\">\n";
    for (char c = 'b'; c <= 'k'; ++c) {
        bomb += std::string("<!ENTITY ") + c + " \"";
        // Refers ten times to the entity declared one step before, whose name is the letter before
        // this one. The guide has to be refused without being expanded.
        for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
        bomb += "\">\n";
    }
    bomb +=
        "]>\n<tv><programme start=\"20991010000000\" channel=\"one.example\">"
        "<title>&k;</title></programme></tv>\n";
    writeFile(d + "bomb.xml", bomb);
    // Runs that would store nothing because of the guide.
    const time_t now = time(nullptr);
    // Writes a guide with a single programme without a stop. The start is printed in UTC and the
    // zone is put behind it unchanged, so a caller can add one that cannot be read.
    auto oneProgramme = [&](const std::string& file, time_t start, const std::string& zone) {
        char when[32];
        strftime(when, sizeof when, "%Y%m%d%H%M%S", gmtime(&start));
        writeFile(d + file, "<tv><programme start=\"" + std::string(when) + zone +
                                "\" channel=\"one.example\"><title>T</title></programme></tv>\n");
    };
    // Forty days ahead lies beyond the window, so the guide is readable but would store nothing.
    // The message names the last day that the window still covers.
    oneProgramme("next-month.xml", now + 40 * 86400, "");
    oneProgramme("zone.xml", now + 3600, " XYZ");
    writeFile(d + "page.xml", "<!DOCTYPE html>\n<html><body>503</body></html>\n");
    // SQLite opens an empty file as an empty database. The failure therefore comes later, when the
    // services table is asked for.
    writeFile(d + "not-a-receiver.db", "");
    writeFile(d + "one.map", "one.example Example One\n");
    const std::string one = "Example One";
    // The expected output is compared in full, so a case also shows that nothing else is printed.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string input = "";  // standard input: a file, or through a pipe after '|'
    } cases[] = {
        {{"-f", d + "next-month.xml", "-c", "one.example", "-n", one},
         "Every programme of '" + d + "next-month.xml' starts after the window (" +
             lastDayOfWindow(now, kImportWindowSeconds) + ")\n"},
        {{"-f", d + "zone.xml", "-c", "one.example", "-n", one},
         "No programme of '" + d + "zone.xml' could be read: unreadable time '" +
             [&] {
                 char when[32];
                 // The same second as the one written into zone.xml: the message quotes the time
                 // from the guide, and a newly read clock could give another.
                 const time_t t = now + 3600;
                 strftime(when, sizeof when, "%Y%m%d%H%M%S", gmtime(&t));
                 return std::string(when);
             }() +
             " XYZ'\n"},
        {{"-f", d + "page.xml", "-m", d + "one.map"},
         "'" + d + "page.xml' is not an XMLTV guide (its root element is <html>)\n"},
        {{"-f", "-", "-m", d + "one.map"},
         "Unable to read XMLTV file '-': the compressed data ends early\n",
         d + "cut.xml.gz"},
        {{"-f", "-", "-m", d + "one.map"},
         "Unable to read XMLTV file '-': the compressed data ends early\n",
         "|" + d + "cut.xml.gz"},
        {{"-d", d + "not-a-receiver.db", "-f", guide, "-m", d + "one.map"},
         "Unable to read the services\nMessage from sqlite: no such table: services\n"},
        {{"-f", guide, "-m", d + "bad.map"},
         d + "bad.map:2: Unable to find service 'Nobody Here' for channel 'two.example'\n"},
        {{"-f", guide, "-m", d + "missing.map"}, "Unable to open file '" + d + "missing.map'\n"},
        {{"-f", d + "missing.xml"}, "Unable to open file '" + d + "missing.xml'\n"},
        {{"-f", d + "none.xml"}, "No channel of '" + d + "none.xml' matches a service\n"},
        {{"-f", d + "bad.xml"},
         "Unable to read XMLTV file '" + d +
             "bad.xml': line 3: Opening and ending tag mismatch: programme line 2 and tv\n"},
        {{"-f", d + "enc.xml"},
         "Unable to read XMLTV file '" + d +
             "enc.xml': line 3: Input is not proper UTF-8, indicate encoding ! Bytes: 0xE9 0x3C "
             "0x2F 0x64\n"},
        {{"-f", d + "bomb.xml", "-c", "one.example", "-n", "Example One"},
         "Unable to read XMLTV file '" + d +
             "bomb.xml': line 1: Detected an entity reference loop\n"},
        {{"-f", guide, "-c", "one.example", "-r", "01:2:3"},
         "Invalid service reference '01:2:3'\n"},
        {{"-f", d + "empty.xml"},
         "Unable to read XMLTV file '" + d + "empty.xml': the file is empty\n"},
        {{"-f", d + "text.xml"},
         "Unable to read XMLTV file '" + d + "text.xml': not an XML document\n"},
        {{"-f", d + "cut.xml.gz"},
         "Unable to read XMLTV file '" + d + "cut.xml.gz': the compressed data ends early\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args, [&] {
            if (c.input.empty()) return;
            // A plain name is opened as a file on standard input, and a name after a bar is fed
            // through a pipe. The cut file goes both ways because a pipe cannot be wound back as a
            // file can.
            if (c.input[0] != '|') {
                dup2(open(c.input.c_str(), O_RDONLY), 0);
                return;
            }
            int fds[2];
            if (pipe(fds) != 0) _exit(99);
            // A process of its own does the writing. A pipe holds a limited number of bytes, and a
            // single process that wrote first and read later could wait for itself for ever.
            if (fork() == 0) {
                const std::string bytes = readFile(c.input.substr(1));
                // The writer gives up its reading end, so that its write fails and does not hang
                // if the program stops reading early.
                close(fds[0]);
                if (write(fds[1], bytes.data(), bytes.size()) < 0) _exit(1);
                // Leaves at once, without going on into the program or the test runner of which
                // this process is a copy.
                _exit(0);
            }
            // The program must not keep a writing end of its own pipe: while one is open, reading
            // would not come to an end.
            close(fds[1]);
            dup2(fds[0], 0);
        });
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        // The parent sees the low eight bits of the exit status, so 255 is also what a status of
        // -1 looks like.
        EXPECT_EQ(r.status, 255);
    }
    // Counted once after the last case: none of the runs may have left a row behind.
    EXPECT_EQ(count("1"), 0);
}

// The same programmes in three orders give the same cache: each channel's
// together (stored as each service is complete), in time order across
// channels (held to the end), and together but for one channel that comes
// back after its service was stored (read again, holding all); and a guide
// on standard input gives what the same file gives.
TEST_F(XmltvProgramTest, GuideOrderAndStandardInputDoNotChangeTheCache) {
    // The next full hour: at 10:20 this is 11:00.
    const time_t t = time(nullptr) / 3600 * 3600 + 3600;
    const auto at = xmltvTime;
    const std::vector<std::string> ids = {"one.example", "two.example", "extra.example",
                                          "four.example"};
    // Programme i of channel c; every third has no stop and lasts to the next
    // start, but on four.example.
    auto programme = [&](size_t c, int i) {
        // Programmes follow each other every 30 minutes, and the channels are 10 minutes apart:
        // programme 0 of channel 2 starts at t + 20 minutes.
        const time_t start = t + i * 1800 + static_cast<time_t>(c) * 600;
        const bool stop = i % 3 != 2 || c == 3;
        return "<programme start=\"" + at(start) + "\"" +
               (stop ? " stop=\"" + at(start + 1800) + "\"" : std::string()) + " channel=\"" +
               ids[c] + "\"><title>P" + std::to_string(i) + "</title><desc>Channel " +
               std::to_string(c) + "</desc></programme>\n";
    };
    // 400 half hours are 200 hours, far more than a window of three days, which is why the runs
    // below ask for 744 hours. The last programme, 399, has a stop, as 399 % 3 is 0, so no channel
    // ends with an open programme.
    const int count = 400;
    std::string head = "<?xml version=\"1.0\"?>\n<tv>\n";
    for (const std::string& id : ids) head += "<channel id=\"" + id + "\"/>\n";
    std::string grouped = head, interleaved = head, comesBack = head;
    for (size_t c = 0; c < ids.size(); ++c)
        for (int i = 0; i < count; ++i) grouped += programme(c, i);
    for (int i = 0; i < count; ++i)
        for (size_t c = 0; c < ids.size(); ++c) interleaved += programme(c, i);
    // Programme 398 has no stop on the first three channels and lasts until 399, which here comes
    // after the groups of all the channels. A service that was taken as complete at the end of its
    // group was therefore taken too early.
    for (size_t c = 0; c < ids.size(); ++c)
        for (int i = 0; i < count - 1; ++i) comesBack += programme(c, i);
    for (size_t c = 0; c < ids.size(); ++c) comesBack += programme(c, count - 1);
    for (std::string* text : {&grouped, &interleaved, &comesBack}) *text += "</tv>\n";
    TestDb(db).exec("insert into services values ('9999:1:1', 'Example Four', 'P')");
    // The service Example News gets extra.example before two.example, so the first one wins where
    // they overlap. two.example also feeds a service of its own and loses nothing there.
    writeFile(dir.path("m.map"),
              "one.example Example One\ntwo.example Example Two\nextra.example Example News\n"
              "two.example Example News\nfour.example Example Four\n");
    auto cacheAfter = [&](const std::string& guideText, bool onStandardInput) {
        // Emptied first, so that ids are given afresh and runs can be compared with each other.
        TestDb(db).exec("delete from epgcache");
        const std::string file = dir.path("order.xml");
        writeFile(file, guideText);
        const RunResult r = run(
            {"-f", onStandardInput ? "-" : file, "-m", dir.path("m.map"), "-v", "-w", "744"}, [&] {
                if (onStandardInput) dup2(open(file.c_str(), O_RDONLY), 0);
            });
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> rows;
        TestDb check(db);
        sqlite3_stmt* stmt = nullptr;
        // Makes one line of text from a row, event data included, so that a difference in an id, a
        // time or a single byte shows.
        sqlite3_prepare_v2(check.handle(),
                           "select serviceKey || ' ' || eventId || ' ' || startTime || ' ' || "
                           "stopTime || ' ' || hex(eitData) from epgcache order by serviceKey, "
                           "eventId",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        // The output goes with the rows, so the summaries of -v have to agree between the orders
        // as well.
        return std::make_pair(rows, r.out);
    };
    const auto expected = cacheAfter(grouped, false);
    // 400 programmes a channel; two.example overlaps extra.example
    // everywhere, so News is extra.example's alone.
    EXPECT_EQ(expected.first.size(), 4u * 400u) << expected.second;
    EXPECT_EQ(cacheAfter(interleaved, false), expected);
    EXPECT_EQ(cacheAfter(comesBack, false), expected);
    EXPECT_EQ(cacheAfter(grouped, true), expected);
    EXPECT_EQ(cacheAfter(interleaved, true), expected);
}

TEST_F(XmltvProgramTest, NoExternalEntityIsEverRead) {
    const std::string secret = dir.path("secret.txt");
    writeFile(secret, "SECRET-CONTENT");
    // An hour ahead and cut to the full minute, well inside the window.
    const time_t start = toMinute(time(nullptr) + 3600);
    char when[32];
    strftime(when, sizeof when, "%Y%m%d%H%M%S", gmtime(&start));
    // Points to the file in three ways: as the external part of the document type, as an entity
    // used in the title, and as a parameter entity used in the declarations. The stop has the same
    // digits as the start but the offset -0100, which makes it one hour later.
    writeFile(dir.path("xxe.xml"), "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"file://" +
                                       secret + "\" [\n<!ENTITY xxe SYSTEM \"file://" + secret +
                                       "\">\n<!ENTITY % p SYSTEM \"file://" + secret +
                                       "\">\n%p;\n]>\n<tv><programme start=\"" + when +
                                       " +0000\" stop=\"" + when +
                                       " -0100\" channel=\"one.example\"><title>A&xxe;B</title>" +
                                       "<desc>&#65;&lt;&#x263A;</desc></programme></tv>\n");
    const RunResult r = run({"-f", dir.path("xxe.xml"), "-c", "one.example", "-n", "Example One"});
    EXPECT_EQ(r.out, "");
    // The guide is not refused for its references: the programme is stored without what they point
    // to.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count("instr(eitData, cast('SECRET' as blob)) > 0"), 0);
    // The reference in the title leaves nothing behind, so A and B stand next to each other.
    EXPECT_EQ(count("instr(eitData, cast('AB' as blob)) > 0"), 1);
    // References that need no file are still resolved: 65 is the letter A, and 263A takes three
    // bytes in UTF-8.
    EXPECT_EQ(count("instr(eitData, cast('A<\xE2\x98\xBA' as blob)) > 0"), 1);
}

}  // namespace
