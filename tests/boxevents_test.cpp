// The box's own events (rows of the receiver, source 0) as evidence: which
// service a guide's channel is, for quarnel-map, and whether a map line is
// right, for the importer, quarnel-sync and quarnel-show --check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "cache/cairevidence.h"
#include "testutil.h"

namespace {

TEST(ComparableTitleTest, FoldsWhatGuidesAddAndKeepsWhatTellsTitlesApart) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"The Chase", "THE CHASE", true},
        {"New: The Chase", "The Chase", true},
        {"The Chase (R)", "The Chase", true},
        {"Casablanca (1942)", "Casablanca", true},
        {"Le Journal - Part 2", "Le journal", true},
        {"Plus belle la vie", "Plus Belle La Vie!", true},
        {"Télé-Matin", "Tele Matin", true},
        {"The Chase", "Pointless", false},
        {"1917", "1918", false},  // a film named by a year keeps it
        {"Newsnight: The Debate", "The Debate", false},
        {"Match of the Day 2", "Match of the Day", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comparableTitle(c.a) == comparableTitle(c.b), c.same) << c.a << " / " << c.b;
}

// How a channel's programmes compare with a service's events: the start may
// slip by minutes; a programme at the end of what the box holds is not
// compared, its event may be yet to come.
TEST(AirEvidenceTest, VerdictsWithinTheToleranceAndTheTimeTheEventsCover) {
    const time_t t = 1800000000;
    cAirEvidence air;
    for (int i = 0; i < 6; ++i)
        air.addEvent(0, t + i * 1800, t + (i + 1) * 1800, "Show " + std::to_string(i));
    air.addEvent(1, t, t + 6 * 1800, "Film");
    air.finish();
    const auto programmes = [&](int slip, int count, const char* other) {
        std::vector<tAiredProgramme> list;
        for (int i = 0; i < count; ++i) {
            const std::string title =
                other != nullptr && i == 2 ? other : "Show " + std::to_string(i);
            list.push_back({t + i * 1800 + slip, comparableTitle(title)});
        }
        return list;
    };
    std::vector<tAiredProgramme> all = programmes(0, 6, nullptr);
    all.push_back({t + 6 * 1800 - 3 * 60, comparableTitle("Show 6")});
    all.insert(all.begin(), {t - 11 * 60, comparableTitle("Before")});
    const tAirVerdict onTime = air.verdict(all, 0);
    EXPECT_EQ(onTime.compared, 6)
        << "the first ends as the events begin, the last starts too near their end";
    EXPECT_EQ(onTime.agree, 6);
    EXPECT_TRUE(onTime.agrees());
    const tAirVerdict slipped = air.verdict(programmes(4 * 60, 5, nullptr), 0);
    EXPECT_EQ(slipped.agree, slipped.compared);
    const tAirVerdict late = air.verdict(programmes(10 * 60, 5, nullptr), 0);
    EXPECT_EQ(late.agree, 0) << "ten minutes is another programme";
    EXPECT_TRUE(late.disagrees());
    const tAirVerdict oneOther = air.verdict(programmes(0, 5, "News"), 0);
    EXPECT_EQ(oneOther.misses(), 1);
    EXPECT_TRUE(oneOther.consistent()) << "one programme may be a guide's slip";
    EXPECT_FALSE(oneOther.bearsOut());
    EXPECT_TRUE(air.verdict(programmes(0, 5, nullptr), 1).disagrees());
    EXPECT_EQ(air.verdict(programmes(0, 5, nullptr), 2).compared, 0) << "no events: no verdict";
}

// A small line-up whose box holds a day of its own events, made as the
// receiver stores them: a guide of the broadcast's programmes is imported
// through a map, and its rows are given the receiver's source.
class BoxEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.path("epg.db");
        makeDatabase(db, kLineUp);
        start = time(nullptr) / 3600 * 3600 + 3600;
        broadcast("", db);
    }

    static constexpr const char* kLineUp =
        "insert into services values ('8261:10:1', 'ITV1', 'ITV');"
        "insert into services values ('4164:10:1', 'BBC ONE Lon', 'BBC');"
        "insert into services values ('8270:20:1', 'ITV1', 'ITV');"
        "insert into services values ('4163:20:1', 'BBC ONE South', 'BBC');"
        "insert into services values ('8361:10:1', 'ITV1+1', 'ITV');"
        "insert into services values ('5000:30:1', 'Great! Mystery', 'Narrative');"
        "insert into services values ('5001:30:1', 'Great! Movies', 'Narrative');"
        "insert into services values ('6000:40:1', 'Dave', 'UKTV');";

    // A channel's day: half-hour programmes from `start` on, of titles its
    // `seed` picks, with a region's news at 18:00 and 22:30 (UTC).
    struct tProgramme {
        time_t start;
        std::string title;
    };
    std::vector<tProgramme> day(unsigned seed, const std::string& region, time_t shift = 0) const {
        static const char* const kTitles[] = {"The Chase",     "Pointless",
                                              "Tipping Point", "Countdown",
                                              "Doctors",       "Bargain Hunt",
                                              "Emmerdale",     "EastEnders",
                                              "Flog It",       "Grand Designs",
                                              "Top Gear",      "Panorama",
                                              "Question Time", "Homes Under the Hammer"};
        std::vector<tProgramme> programmes;
        for (int i = 0; i < 48; ++i) {
            const time_t at = start + i * 1800;
            const long clock = at % 86400;
            std::string title = kTitles[(seed * 7 + static_cast<unsigned>(i) * 3 + seed * i) % 14];
            title += " " + std::to_string((seed + static_cast<unsigned>(i)) % 9 + 1);
            if (clock == 18 * 3600 || clock == 22 * 3600 + 1800) title = region + " News";
            programmes.push_back({at + shift, title});
        }
        return programmes;
    }

    // The schedules of the channels the services broadcast.
    std::vector<tProgramme> itvLondon() const { return day(1, "London"); }
    std::vector<tProgramme> itvSouth() const { return day(1, "Meridian"); }
    std::vector<tProgramme> mystery() const { return day(2, "National"); }
    std::vector<tProgramme> movies() const { return day(3, "National"); }
    std::vector<tProgramme> bbcLondon() const { return day(4, "BBC London"); }
    std::vector<tProgramme> bbcSouth() const { return day(4, "South Today"); }

    // The XMLTV text of channels (id, display name, programmes), as a guide
    // writes them when `asGuides`: some titles reworded, some starts a few
    // minutes off, a programme now and then missing.
    static std::string guideText(
        const std::vector<std::tuple<std::string, std::string, std::vector<tProgramme>>>& channels,
        bool asGuides) {
        std::string text = "<?xml version=\"1.0\"?>\n<tv>\n";
        for (const auto& c : channels)
            text += "<channel id=\"" + std::get<0>(c) + "\"><display-name>" + std::get<1>(c) +
                    "</display-name></channel>\n";
        for (const auto& c : channels) {
            int n = 0;
            for (const tProgramme& p : std::get<2>(c)) {
                ++n;
                if (asGuides && n % 11 == 0) continue;
                const time_t slip = asGuides && n % 5 == 0 ? 3 * 60 : 0;
                const std::string title = asGuides && n % 4 == 0   ? "New: " + p.title
                                          : asGuides && n % 7 == 0 ? p.title + " (R)"
                                                                   : p.title;
                text += "<programme start=\"" + xmltvTime(p.start + slip) + "\" stop=\"" +
                        xmltvTime(p.start + 1800) + "\" channel=\"" + std::get<0>(c) +
                        "\"><title>" + title + "</title></programme>\n";
            }
        }
        return text + "</tv>\n";
    }

    // The box's own events of every service but Dave (whose broadcast
    // carries none), in `file`.
    void broadcast(const std::string&, const std::string& file) {
        airEvents(file, kLineUp,
                  {{"8261:10:1", itvLondon()},
                   {"8270:20:1", itvSouth()},
                   {"8361:10:1", day(1, "London", 3600)},
                   {"4164:10:1", bbcLondon()},
                   {"4163:20:1", bbcSouth()},
                   {"5000:30:1", mystery()},
                   {"5001:30:1", movies()}});
    }

    // Gives `file` (of line-up `lineUp`) the services' programmes as the
    // box's own events, made as the receiver stores them: imported through
    // a map into a scratch cache, then given the receiver's source.
    void airEvents(const std::string& file, const std::string& lineUp,
                   const std::vector<std::pair<std::string, std::vector<tProgramme>>>& services) {
        const std::string scratch = dir.path("broadcast.db");
        std::remove(scratch.c_str());
        makeDatabase(scratch, lineUp);
        std::vector<std::tuple<std::string, std::string, std::vector<tProgramme>>> channels;
        std::string map;
        for (const auto& service : services) {
            const std::string id = "air" + std::to_string(channels.size());
            channels.emplace_back(id, "x", service.second);
            map += id + " " + service.first + "\n";
        }
        writeFile(dir.path("broadcast.xml"), guideText(channels, false));
        writeFile(dir.path("broadcast.map"), map);
        const RunResult made =
            runQuarnel({"-t", "xmltv", "-d", scratch, "-f", dir.path("broadcast.xml"), "-m",
                        dir.path("broadcast.map")});
        ASSERT_EQ(made.status, 0) << made.out;
        TestDb(file).exec("attach '" + scratch +
                          "' as b; insert into epgcache select serviceKey, eventId, startTime, "
                          "stopTime, 0, eitData from b.epgcache");
    }

    // The first `count` programmes of a day: a service whose box holds only
    // its events now and next.
    static std::vector<tProgramme> first(std::vector<tProgramme> programmes, size_t count) {
        programmes.resize(count);
        return programmes;
    }

    std::string writeGuide(
        const std::vector<std::tuple<std::string, std::string, std::vector<tProgramme>>>&
            channels) {
        const std::string file = dir.path("guide.xml");
        writeFile(file, guideText(channels, true));
        return file;
    }

    static bool has(const std::string& text, const std::string& line) {
        return text.find(line) != std::string::npos;
    }

    TempDir dir;
    std::string db;
    time_t start = 0;
};

// The programmes weigh with the names: a region's ITV1 by its news, a +1
// channel an hour later, a renamed channel, a channel named after a service
// whose programmes it does not carry; where the box holds no events, the
// names, and the lines say which.
TEST_F(BoxEventsTest, QuarnelMapGoesByWhatIsOnAir) {
    const std::string guide = writeGuide({{"ITV1.uk@London", "ITV1 London", itvLondon()},
                                          {"itv.south", "ITV1", itvSouth()},
                                          {"itv.plus1", "ITV1 +1", day(1, "London", 3600)},
                                          {"great.movies", "GREAT! movies", mystery()},
                                          {"bbc.lon", "BBC ONE Lon", movies()},
                                          {"dave", "Dave", day(5, "National")},
                                          {"itv.bare", "ITV1", {}},
                                          {"ITV1.uk@Granada", "ITV1 Granada", {}}});
    const RunResult run = runProgram(QUARNEL_MAP_BIN, {"-d", db, "-f", guide});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    EXPECT_TRUE(has(out, "\nITV1.uk@London  8261:10:1  # ITV1 (8261:10:1), as \"ITV1 London\"; "))
        << out;
    EXPECT_TRUE(has(out, "\nitv.south  8270:20:1  # ITV1 (8270:20:1); ")) << out;
    EXPECT_TRUE(has(out, "\nitv.plus1  ITV1+1  # ITV1+1 (8361:10:1), as \"ITV1 +1\"; ")) << out;
    EXPECT_TRUE(has(out,
                    "\ngreat.movies  Great! Mystery  # Great! Mystery (5000:30:1), as \"GREAT! "
                    "movies\"; "))
        << out;
    EXPECT_TRUE(
        has(out, "\nbbc.lon  Great! Movies  # Great! Movies (5001:30:1), as \"BBC ONE Lon\"; "))
        << out;
    EXPECT_TRUE(has(out, "programmes agree with the box's own events\n")) << out;
    EXPECT_TRUE(has(out,
                    "\ndave  Dave  # Dave (6000:40:1); by name; the box holds no events of its "
                    "own for this service\n"))
        << out;
    // Without programmes, the names: two ITV1s, each told by its stream, the
    // line that takes it and what it shows now and next; a region the box
    // has no service of.
    EXPECT_TRUE(has(out,
                    "# itv.bare  \"ITV1\": uncertain, 2 services named \"ITV1\"\n"
                    "#itv.bare  8261:10:1   # ITV1, with BBC ONE Lon in its stream; line "
                    "'ITV1.uk@London' takes it; now: "))
        << out;
    EXPECT_TRUE(has(out,
                    "#itv.bare  8270:20:1   # ITV1, with BBC ONE South in its stream; line "
                    "'itv.south' takes it; now: "))
        << out;
    EXPECT_TRUE(has(out,
                    "# ITV1.uk@Granada  \"ITV1 Granada\": no candidate; another feed of the "
                    "box's \"ITV1\""))
        << out;
}

// The events tell apart what names cannot: namesakes that differ only in a
// regional slot; an HD channel whose HD service holds no events, by its SD
// form's; of two swapped names, the one whose single event agrees where
// the other's disagree all day, unless every channel airs that programme;
// a namesake whose events differ, left to review unless another channel
// has it.
TEST_F(BoxEventsTest, NamesakesQualitiesAndSwappedNamesByTheirOwnEvents) {
    const std::string box = dir.path("namesakes.db");
    const std::string lineUp =
        "insert into services values ('32833:64353:1', 'That''s TV', 'Local');"
        "insert into services values ('32879:64354:1', 'That''s TV', 'Local');"
        "insert into services values ('32841:64305:1', 'That''s TV', 'Local');"
        "insert into services values ('4221:64424:1', 'BBC ONE NI', 'BBC');"
        "insert into services values ('17597:64424:1', 'BBC ONE NI HD', 'BBC');"
        "insert into services values ('5000:30:1', 'Great! Mystery', 'Narrative');"
        "insert into services values ('5001:30:1', 'Great! Movies', 'Narrative');"
        "insert into services values ('7000:50:1', 'News One', 'N');"
        "insert into services values ('7001:50:1', 'News Two', 'N');";
    makeDatabase(box, lineUp);
    std::vector<tProgramme> national = mystery();
    national[0].title = "National News";
    airEvents(box, lineUp,
              {{"32833:64353:1", day(6, "Humber")},
               {"32879:64354:1", day(6, "York")},
               {"32841:64305:1", day(6, "Norfolk")},
               {"4221:64424:1", day(7, "BBC Newsline")},
               {"5000:30:1", first(mystery(), 1)},
               {"5001:30:1", movies()},
               {"7000:50:1", first(national, 1)},
               {"7001:50:1", first(national, 1)}});
    const auto mapOf = [&](const std::vector<tProgramme>& greatMovies) {
        const std::string guide =
            writeGuide({{"tv.humber", "That's TV (Humber)", day(6, "Humber")},
                        {"bbc.ni.hd", "BBC One Northern Ireland HD", day(7, "BBC Newsline")},
                        {"great.movies", "GREAT! movies", greatMovies}});
        const RunResult run = runProgram(QUARNEL_MAP_BIN, {"-d", box, "-f", guide});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    };
    const std::string out = mapOf(mystery());
    EXPECT_TRUE(has(out,
                    "\ntv.humber  32833:64353:1  # That's TV (32833:64353:1), as \"That's TV "
                    "(Humber)\"; "))
        << out;
    EXPECT_TRUE(has(out,
                    "\nbbc.ni.hd  BBC ONE NI HD  # BBC ONE NI HD (17597:64424:1), as \"BBC One "
                    "Northern Ireland HD\"; by name; "))
        << out;
    EXPECT_TRUE(has(out, "agree with the box's own events of \"BBC ONE NI\", its SD form\n"))
        << out;
    EXPECT_TRUE(has(out, "\n# great.movies  \"GREAT! movies\": uncertain")) << out;
    EXPECT_TRUE(has(out, "\n#great.movies  5000:30:1   # Great! Mystery")) << out;

    // The one event that agrees is the news two other services air then:
    // the service of its very name is left to review.
    const std::string news = mapOf(national);
    EXPECT_TRUE(has(news, "\n# great.movies  \"GREAT! movies\": uncertain")) << news;
    EXPECT_TRUE(has(news, "\n#great.movies  5001:30:1   # Great! Movies")) << news;

    // A namesake that airs other programmes is no candidate once another
    // channel's line takes the service; nor is a service of another name
    // whose one event agrees by chance.
    const std::string guide =
        writeGuide({{"great.movies", "GREAT! movies", movies()},
                    {"great.movies.intl", "Great! Movies", day(9, "Overseas")},
                    {"local.view", "Local View", national}});
    const RunResult taken = runProgram(QUARNEL_MAP_BIN, {"-d", box, "-f", guide});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_TRUE(has(taken.out, "\ngreat.movies  Great! Movies  # Great! Movies (5001:30:1)"))
        << taken.out;
    EXPECT_TRUE(has(taken.out,
                    "\n# great.movies.intl  \"Great! Movies\": no candidate, the box's \"Great! "
                    "Movies\" (5001:30:1) airs other programmes (0 of "))
        << taken.out;
    EXPECT_TRUE(has(taken.out, "and is channel 'great.movies'\n")) << taken.out;
    EXPECT_TRUE(has(taken.out, "\n# local.view  \"Local View\": no candidate")) << taken.out;
}

// A +1 service without a channel of its own takes its base channel an hour
// later: confidently where its own events agree then, commented where the
// box holds none (Dave's broadcast carries no events). The line imports.
TEST_F(BoxEventsTest, ATimeshiftedServiceTakesItsBaseChannelShifted) {
    TestDb(db).exec("insert into services values ('6001:40:1', 'Dave +1', 'UKTV')");
    const std::string guide = writeGuide(
        {{"ITV1.uk@London", "ITV1 London", itvLondon()}, {"dave", "Dave", day(5, "National")}});
    const RunResult run = runProgram(QUARNEL_MAP_BIN, {"-d", db, "-f", guide});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out,
                    "\nITV1.uk@London  ITV1+1  +60  # ITV1+1 (8361:10:1): no channel of its own, "
                    "ITV1 London's an hour later; "))
        << run.out;
    EXPECT_TRUE(
        has(run.out, "\n#dave  Dave +1  +60  # no channel of its own: Dave's an hour later\n"))
        << run.out;
    writeFile(dir.path("suggested.map"), run.out);
    const RunResult imported =
        runQuarnel({"-t", "xmltv", "-d", db, "-f", guide, "-m", dir.path("suggested.map"), "-v"});
    EXPECT_EQ(imported.status, 0) << imported.out;
    EXPECT_TRUE(has(imported.out, "ITV1+1: ")) << imported.out;
    EXPECT_FALSE(has(imported.out, "Warning")) << imported.out;
}

// A map line that sends the wrong channel: the broadcast's events hold their
// time either way, and the importer says the channel disagrees with them;
// quarnel-show --check finds it in rows imported before the box's events came.
TEST_F(BoxEventsTest, AWrongMapLineIsFoundAfterTheFact) {
    const std::string guide = writeGuide(
        {{"movies.ch", "Great! Movies", movies()}, {"mystery.ch", "Great! Mystery", mystery()}});
    const std::string map = dir.path("channels.map");
    writeFile(map, "movies.ch  Great! Mystery\nmystery.ch  Great! Movies\n");
    const RunResult wrong = runQuarnel({"-t", "xmltv", "-d", db, "-f", guide, "-m", map, "-v"});
    EXPECT_EQ(wrong.status, 0) << wrong.out;
    EXPECT_TRUE(has(wrong.out,
                    "Warning: channel 'movies.ch' disagrees with the box's own events of "
                    "service '5000:30:1' (is its map line right?)\n"))
        << wrong.out;
    EXPECT_TRUE(has(wrong.out, "Warning: channel 'mystery.ch' disagrees")) << wrong.out;
    writeFile(map, "movies.ch  Great! Movies\nmystery.ch  Great! Mystery\n");
    const RunResult right = runQuarnel({"-t", "xmltv", "-d", db, "-f", guide, "-m", map, "-v"});
    EXPECT_EQ(right.status, 0);
    EXPECT_FALSE(has(right.out, "Warning")) << right.out;

    // Rows the wrong line imported before the box had events of its own.
    const std::string before = dir.path("before.db");
    makeDatabase(before, kLineUp);
    writeFile(map, "movies.ch  Great! Mystery\n");
    ASSERT_EQ(runQuarnel({"-t", "xmltv", "-d", before, "-f", guide, "-m", map}).status, 0);
    TestDb(before).exec(
        "attach '" + db +
        "' as box; insert into epgcache select * from box.epgcache where source = 0");
    const RunResult check = runProgram(QUARNEL_SHOW_BIN, {"-d", before, "--check"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_TRUE(
        has(check.out, "5000:30:1: its imported events disagree with the box's own events ("))
        << check.out;
    EXPECT_FALSE(has(check.out, "5001:30:1:")) << check.out;
}

// quarnel-sync says it in the source's journal line and in status.json.
TEST_F(BoxEventsTest, QuarnelSyncNamesTheChannelInItsLineAndStatus) {
    const std::string guide = writeGuide({{"movies.ch", "Great! Movies", movies()}});
    writeFile(dir.path("channels.map"), "movies.ch  Great! Mystery\n");
    const std::string state = dir.path("state");
    writeFile(dir.path("sync.conf"), "[cache]\ndatabase = " + db + "\nstate = " + state +
                                         "\n\n[source guide]\nfile = " + guide +
                                         "\nmap = " + dir.path("channels.map") + "\n");
    const RunResult run = runProgram(QUARNEL_SYNC_BIN, {"-c", dir.path("sync.conf")},
                                     [] { unsetenv("JOURNAL_STREAM"); });
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string said =
        "channel 'movies.ch' disagrees with the box's own events of service "
        "'5000:30:1' (is its map line right?)";
    EXPECT_TRUE(has(run.out + run.err, said)) << run.out << run.err;
    EXPECT_TRUE(has(readFile(state + "/status.json"), said)) << readFile(state + "/status.json");
}

// A zone an hour ahead of UTC now: London in its summer, else Paris in its
// winter (one of them is, whatever the date).
std::string zoneAnHourAhead() {
    for (const char* zone : {"Europe/London", "Europe/Paris"}) {
        ScopedTimeZone tz(zone);
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        if (local.tm_gmtoff == 3600) return zone;
    }
    return "";
}

// A guide whose times are the wall clock of a zone an hour ahead, labelled
// UTC: the sync says its times look an hour late, and a source whose
// timezone names the zone stores them at the broadcast's times.
TEST_F(BoxEventsTest, AGuideAnHourOffIsToldAndItsZoneSetsItRight) {
    const std::string zone = zoneAnHourAhead();
    ASSERT_FALSE(zone.empty());
    const std::string guide =
        writeGuide({{"movies.ch", "Great! Movies", day(3, "National", 3600)}});
    writeFile(dir.path("channels.map"), "movies.ch  Great! Movies\n");
    const auto syncWith = [&](const std::string& more) {
        writeFile(dir.path("sync.conf"), "[cache]\ndatabase = " + db +
                                             "\nstate = " + dir.path("state") +
                                             "\n\n[source guide]\nfile = " + guide +
                                             "\nmap = " + dir.path("channels.map") + "\n" + more);
        return runProgram(QUARNEL_SYNC_BIN, {"-c", dir.path("sync.conf")},
                          [] { unsetenv("JOURNAL_STREAM"); });
    };
    const RunResult off = syncWith("");
    EXPECT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_TRUE(has(off.out + off.err,
                    "channel 'movies.ch' disagrees with the box's own events of service "
                    "'5001:30:1' but agrees an hour off: the guide's times look an hour late: "
                    "is its time zone right?"))
        << off.out << off.err;

    const RunResult set = syncWith("timezone = " + zone + "\n");
    EXPECT_EQ(set.status, 0) << set.out << set.err;
    EXPECT_FALSE(has(set.out + set.err, "disagrees")) << set.out << set.err;
    // Taken at the zone's wall clock, every programme the box airs agrees.
    EXPECT_NE(syncWith("timezone = Mars/Olympus\n").status, 0);
}

}  // namespace
