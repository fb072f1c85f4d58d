#include "guide/crtreader.h"

#include <gtest/gtest.h>

#include <memory>

#include "cache/cdbiface.h"
#include "guide/creaderfactory.h"
#include "guide/ctovreldata.h"
#include "testutil.h"

// Reaches the reader's private options and records.
struct cRadioTimesReaderInspector {
    static bool parse(cRadioTimesReader& reader, std::vector<std::string> args) {
        ArgV argv(std::move(args));
        return reader.parseCmdLine(argv.argc(), argv.argv());
    }
    static const std::string& name(const cRadioTimesReader& r) { return r.serviceName; }
    static const std::string& ref(const cRadioTimesReader& r) { return r.serviceRef; }
    // The starts of the kept records, in the order kept.
    static std::vector<time_t> entries(const cRadioTimesReader& r) {
        std::vector<time_t> kept;
        for (const iEpgData* e : r.epgEntries) kept.push_back(e->getStartTime());
        return kept;
    }
};

namespace {

typedef cRadioTimesReaderInspector Inspect;

TEST(cReaderFactory, MakesTheRadioTimesReaderForItsTypeOnly) {
    std::unique_ptr<iEpgReader> reader(cReaderFactory::createReader("uk_rt"));
    EXPECT_NE(dynamic_cast<cRadioTimesReader*>(reader.get()), nullptr);
    for (const char* other : {"UK_RT", "rt_uk", "uk_rt ", ""}) {
        EXPECT_EQ(cReaderFactory::createReader(other), nullptr) << other;
    }
}

TEST(cRadioTimesReader, HelpText) {
    cRadioTimesReader reader;
    CaptureStdout out;
    reader.showHelpMessage();
    EXPECT_EQ(out.text(),
              "Radiotimes file format (type uk_rt)\n"
              "Required options:\n"
              " -r <service_reference>    format \"sid:onid:tsid\", without leading 0's or 0x\n"
              " -n <service_name>         name of service\n"
              "Either -r or -n must be given.\n\n");
}

TEST(cRadioTimesReader, ParsesItsOptionsFromTheWholeCommandLine) {
    const std::string v254(254, 'v'), v255(255, 'v');
    const struct {
        std::vector<std::string> args;
        bool accepted;
        std::string name, ref;
    } cases[] = {
        {{"-n", "Alpha"}, true, "Alpha", ""},
        {{"-nAlpha"}, true, "Alpha", ""},
        {{"-name"}, true, "ame", ""},
        {{"-r", "1:2:3"}, true, "", "1:2:3"},
        // A service may be named "5".
        {{"-n", "5"}, true, "5", ""},
        {{"-n5"}, true, "5", ""},
        {{"-n", "X", "Beta"}, false, "X", ""},
        {{"-n", v255}, false, "", ""},
        {{"-n", v254}, true, v254, ""},
        {{"-n" + std::string(254, 'a')}, true, std::string(254, 'a'), ""},
        {{"-n" + std::string(255, 'a')}, false, "", ""},
        {{"-n", "BBC", "One"}, false, "BBC", ""},
        {{"-t", "uk_rt", "-d", "g.db", "-f", "l.txt", "-n", "Alpha"}, true, "Alpha", ""},
        {{"-tuk_rt", "-n", "Alpha", "-?"}, false, "Alpha", ""},
        {{"-?", "-n", "Alpha"}, true, "Alpha", ""},
        {{"-", "-r", "1:2:3"}, true, "", "1:2:3"},
        {{"-n", "-r", "1:2:3"}, true, "", "1:2:3"},
        {{"-d", "g.db"}, false, "", ""},
        {{"-n", "A1", "-r", "1:2:3"}, true, "A1", "1:2:3"},
        {{"-n", "Alpha", "-v"}, true, "Alpha", ""},
        {{"-n", "-v", "Alpha"}, true, "Alpha", ""},
    };
    for (const auto& c : cases) {
        cRadioTimesReader reader;
        SCOPED_TRACE(c.args[0].substr(0, 20) + " " +
                     (c.args.size() > 1 ? c.args[1].substr(0, 20) : ""));
        EXPECT_EQ(Inspect::parse(reader, c.args), c.accepted);
        EXPECT_EQ(Inspect::name(reader), c.name);
        EXPECT_EQ(Inspect::ref(reader), c.ref);
    }
}

time_t gNow = 0;

// A reader for service 1:2:3 on a database whose latest stored event starts
// at `latest` with id 41, and a clock stopped at `gNow`. What is stored does
// not change what the reader keeps: that is for the reconciliation.
class ReaderWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gNow = 1800000000;  // 2027-01-15 08:00:00 UTC
        latest = gNow + 3600;
        file = dir.path("guide.db");
        makeDatabase(file,
                     "insert into services values ('1:2:3', 'Alpha', 'P');"
                     "insert into epgcache values ('1:2:3', 41, " +
                         std::to_string(latest) +
                         ", 0, 1, x'');"
                         "insert into epgcache values ('9:9:9', 500, 1900000000, 0, 1, x'');");
        ASSERT_TRUE(cDbIface::getInstance()->openDb(file));
        reader.setNow(gNow);
        ASSERT_TRUE(Inspect::parse(reader, {"-n", "Alpha"}));
    }
    void TearDown() override { cDbIface::getInstance()->closeDb(); }

    // Loads lines starting at the given times; returns what was printed.
    std::string load(const std::vector<time_t>& starts) {
        std::string text;
        for (time_t t : starts) text += listingLineAt(t, {{0, "P"}}) + "\n";
        writeFile(dir.path("list.txt"), text);
        reader.setNow(gNow);
        CaptureStdout out;
        EXPECT_TRUE(reader.loadFile(dir.path("list.txt")));
        return out.text();
    }

    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::string file;
    time_t latest = 0;
    cRadioTimesReader reader;
};

TEST_F(ReaderWindowTest, KeepsStartsStrictlyInsideTheWindow) {
    const time_t window = 259200;
    EXPECT_EQ(load({gNow, latest, latest + 60, gNow + window, gNow + window - 60,
                    gNow + window + 60, gNow - 60, latest - 60}),
              "");
    const std::vector<time_t> expected = {latest, latest + 60, gNow + window - 60, latest - 60};
    EXPECT_EQ(Inspect::entries(reader), expected);
}

TEST_F(ReaderWindowTest, WindowOfOtherLengths) {
    for (const long long hours : {24LL, 744LL}) {
        cRadioTimesReader other;
        other.setNow(gNow);
        other.setWindow(hours * 3600);
        ASSERT_TRUE(Inspect::parse(other, {"-r", "1:2:3"}));
        const time_t end = gNow + hours * 3600;
        std::string text;
        for (const time_t t : {end - 60, end, gNow + 60}) text += listingLineAt(t, {}) + "\n";
        writeFile(dir.path("list.txt"), text);
        CaptureStdout out;
        EXPECT_TRUE(other.loadFile(dir.path("list.txt")));
        EXPECT_EQ(Inspect::entries(other), std::vector<time_t>({end - 60, gNow + 60})) << hours;
    }
}

// A 32-bit time_t ends on 2038-01-19 03:14:07 UTC: a window reaching past it
// must not wrap into the past and drop every programme.
TEST_F(ReaderWindowTest, WindowReachingPast2038) {
    gNow = toMinute(2147483647 - 86400);
    const time_t last = toMinute(2147483647 - 3600);
    load({gNow + 60, last});
    EXPECT_EQ(Inspect::entries(reader), std::vector<time_t>({gNow + 60, last}));
}

TEST_F(ReaderWindowTest, BoundsMoveWithTheClockToTheSecond) {
    const time_t start = latest + 600;
    gNow = start - 1;  // one second before: kept
    load({start});
    gNow = start;  // exactly now: dropped
    load({start});
    gNow = start - 259200;  // exactly three days ahead: dropped
    load({start});
    gNow = start - 259199;
    load({start});
    const std::vector<time_t> expected = {start, start};
    EXPECT_EQ(Inspect::entries(reader), expected);
}

TEST_F(ReaderWindowTest, RefusedLinesDoNotStopTheLoad) {
    const time_t a = latest + 600, b = latest + 1200;
    writeFile(dir.path("list.txt"), listingLineAt(a, {}) + "\r\n\r\n\nbroken~line\n" +
                                        listingLineAt(a, {}) + "\n" + listingLineAt(b, {}) + "\n" +
                                        listingLineAt(b, {}, "6000") + "\n" +
                                        listingLineAt(a, {}, "-5"));
    CaptureStdout out;
    EXPECT_TRUE(reader.loadFile(dir.path("list.txt")));
    EXPECT_EQ(out.text(),
              "error setting data\nerror setting data\nerror setting data\nerror setting "
              "data\nerror setting data\n");
    // Only the lines of a wrong duration say when they are: their slots stay
    // in the cache, as far as they said.
    ASSERT_EQ(reader.guideTimes().count("1:2:3"), 1u);
    const std::vector<tTimeSpan>& refused = reader.guideTimes().at("1:2:3").refused;
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].start, b);
    EXPECT_EQ(refused[0].stop, b + 6000 * 60);
    EXPECT_EQ(refused[1].start, a);
    EXPECT_EQ(refused[1].stop, a);
    // Equal starts are all kept: repeats are the reconciliation's to refuse.
    const std::vector<time_t> expected = {a, a, b};
    EXPECT_EQ(Inspect::entries(reader), expected);
}

// Nights the clocks change in London, read with the clock stopped just before.
class ClockChangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        makeDatabase(dir.path("guide.db"), "insert into services values ('1:2:3', 'One', 'P')");
        ASSERT_TRUE(cDbIface::getInstance()->openDb(dir.path("guide.db")));
    }
    void TearDown() override { cDbIface::getInstance()->closeDb(); }

    // One line: its title, HH:MM and minutes.
    struct Line {
        std::string title, time;
        const char* minutes = "30";
    };

    // The starts kept from lines of one date.
    std::vector<time_t> starts(const std::string& date, const std::vector<Line>& lines) {
        std::string text;
        for (const Line& l : lines)
            text += listingLine({{0, l.title}}, date, l.time, l.minutes) + "\n";
        writeFile(dir.path("list.txt"), text);
        cRadioTimesReader reader;
        reader.setNow(gNow);
        EXPECT_TRUE(Inspect::parse(reader, {"-r", "1:2:3"}));
        CaptureStdout out;
        EXPECT_TRUE(reader.loadFile(dir.path("list.txt")));
        EXPECT_EQ(out.text(), "");
        return Inspect::entries(reader);
    }

    ScopedTimeZone london{"Europe/London"};
    TempDir dir;
};

// 2027-10-31 01:00 BST is 00:00 UTC; the clocks go back to 01:00 GMT at 01:00 UTC.
const time_t kAutumnMidnightUtc = 1824940800;  // 2027-10-31 00:00:00 UTC

TEST_F(ClockChangeTest, RepeatedHourInFeedOrderReadsDaylightThenStandard) {
    gNow = kAutumnMidnightUtc - 7200;
    const time_t h = 3600, m = 1800, t0 = kAutumnMidnightUtc;
    EXPECT_EQ(starts("31/10/2027", {{"a", "00:30"},
                                    {"b", "01:00"},
                                    {"c", "01:30"},
                                    {"d", "01:00"},
                                    {"e", "01:30"},
                                    {"f", "02:00"}}),
              std::vector<time_t>({t0 - m, t0, t0 + m, t0 + h, t0 + h + m, t0 + 2 * h}));
    // A time shown twice is its second reading when the first would start
    // before the line before ends: hourly bulletins, a programme that runs
    // into the repeated hour, a film across it.
    const struct {
        const char* name;
        std::vector<Line> lines;
        std::vector<time_t> expected;
    } cases[] = {
        {"bulletins",
         {{"News", "00:00", "10"},
          {"News", "01:00", "10"},
          {"News", "01:00", "10"},
          {"News", "02:00", "10"}},
         {t0 - h, t0, t0 + h, t0 + 2 * h}},
        {"quiz into the hour", {{"Quiz", "00:30", "60"}, {"Music", "01:00"}}, {t0 - m, t0 + h}},
        {"film across it", {{"Film", "00:30", "90"}, {"Next", "01:00"}}, {t0 - m, t0 + h}},
        {"an item of no length shares its start",
         {{"a", "01:00", "0"}, {"b", "01:00"}, {"c", "01:30"}},
         {t0, t0, t0 + m}},
        {"the markers decide whatever the order",
         {{"(GMT) a", "01:30"}, {"(BST) b", "01:30"}, {"c", "01:30"}},
         {t0 + h + m, t0 + m, t0 + h + m}},
    };
    for (const auto& c : cases) EXPECT_EQ(starts("31/10/2027", c.lines), c.expected) << c.name;
}

// 2027-03-28 01:00 GMT is 01:00 UTC, when the clocks go forward to 02:00 BST.
const time_t kSpringMidnightUtc = 1806192000;  // 2027-03-28 00:00:00 UTC

TEST_F(ClockChangeTest, SkippedHourReadsAsStandardTime) {
    gNow = kSpringMidnightUtc - 7200;
    const time_t h = 3600, m = 1800, t0 = kSpringMidnightUtc;
    EXPECT_EQ(starts("28/03/2027", {{"a", "00:30"}, {"b", "01:30"}, {"c", "02:30"}}),
              std::vector<time_t>({t0 + m, t0 + h + m, t0 + h + m}));
    EXPECT_EQ(starts("28/03/2027", {{"(GMT) a", "01:30"}, {"(BST) b", "01:30"}}),
              std::vector<time_t>({t0 + h + m, t0 + m}));
    // Away from the changes a marker agrees with the zone.
    EXPECT_EQ(starts("28/03/2027", {{"(BST) a", "12:00"}, {"b", "12:00"}}),
              std::vector<time_t>({t0 + 11 * h, t0 + 11 * h}));
}

TEST_F(ClockChangeTest, MarkerIsNotPartOfTheStoredTitle) {
    cTovrelData record("k");
    ASSERT_TRUE(record.setEventData(listingLine({{0, "(GMT) Newsnight"}}), 0));
    U8* data = nullptr;
    int len = 0;
    record.getEventStruct(data, len);
    const std::string bytes(reinterpret_cast<char*>(data), static_cast<size_t>(len));
    delete[] data;
    EXPECT_EQ(bytes.find("(GMT)"), std::string::npos);
    EXPECT_NE(bytes.find("Newsnight"), std::string::npos);
    // Only the exact prefix is a marker.
    for (const char* title : {"(GMT)News", "(gmt) News", " (GMT) News"}) {
        cTovrelData other("k");
        ASSERT_TRUE(other.setEventData(listingLine({{0, title}}, "15/01/2006", "12:45"), 0));
        EXPECT_EQ(other.getStartTime(), 1137329100) << title;
    }
}

}  // namespace
