#include "crtreader.h"

#include <gtest/gtest.h>

#include <memory>

#include "cdbiface.h"
#include "testutil.h"

// Reaches the reader's private options and records.
struct cRadioTimesReaderInspector {
    static bool parse(cRadioTimesReader& reader, std::vector<std::string> args) {
        ArgV argv(std::move(args));
        return reader.parseCmdLine(argv.argc(), argv.argv());
    }
    static const std::string& name(const cRadioTimesReader& r) { return r.serviceName; }
    static const std::string& ref(const cRadioTimesReader& r) { return r.serviceRef; }
    static std::vector<std::pair<int, time_t>> entries(const cRadioTimesReader& r) {
        std::vector<std::pair<int, time_t>> kept;
        for (const iEpgData* e : r.epgEntries)
            kept.emplace_back(e->getEventId(), e->getStartTime());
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
        {{"-n", "X"}, false, "", ""},
        {{"-nX"}, false, "", ""},
        {{"-n", "X", "Beta"}, true, "Beta", ""},
        {{"-n", v255}, false, "", ""},
        {{"-n", v254}, true, v254, ""},
        {{"-n" + std::string(253, 'a')}, true, std::string(253, 'a'), ""},
        {{"-n" + std::string(254, 'a')}, false, "", ""},
        {{"-n", "BBC", "One"}, false, "BBC", ""},
        {{"-t", "uk_rt", "-d", "g.db", "-f", "l.txt", "-n", "Alpha"}, true, "Alpha", ""},
        {{"-tuk_rt", "-n", "Alpha", "-?"}, false, "Alpha", ""},
        {{"-?", "-n", "Alpha"}, true, "Alpha", ""},
        {{"-", "-r", "1:2:3"}, true, "", "1:2:3"},
        {{"-n", "-r", "1:2:3"}, true, "", "1:2:3"},
        {{"-d", "g.db"}, false, "", ""},
        {{"-n", "A1", "-r", "1:2:3"}, true, "A1", "1:2:3"},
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
time_t fixedNow() { return gNow; }

// A reader for service 1:2:3 on a database whose latest stored event starts
// at `latest` with id 41, and a clock stopped at `gNow`.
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
        reader.setClock(fixedNow);
        ASSERT_TRUE(Inspect::parse(reader, {"-n", "Alpha"}));
    }
    void TearDown() override { cDbIface::getInstance()->closeDb(); }

    // Loads lines starting at the given times; returns what was printed.
    std::string load(const std::vector<time_t>& starts) {
        std::string text;
        for (time_t t : starts) text += listingLineAt(t, {{0, "P"}}) + "\n";
        writeFile(dir.path("list.txt"), text);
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
    const std::vector<std::pair<int, time_t>> expected = {{42, latest + 60},
                                                          {43, gNow + window - 60}};
    EXPECT_EQ(Inspect::entries(reader), expected);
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
    // Nothing was stored between the loads, so each numbers from the stored 41.
    const std::vector<std::pair<int, time_t>> expected = {{42, start}, {42, start}};
    EXPECT_EQ(Inspect::entries(reader), expected);
}

TEST_F(ReaderWindowTest, RefusedLinesUseNoIdAndDoNotStopTheLoad) {
    const time_t a = latest + 600, b = latest + 1200;
    writeFile(dir.path("list.txt"), listingLineAt(a, {}) + "\r\n\r\n\nbroken~line\n" +
                                        listingLineAt(a, {}) + "\n" + listingLineAt(b, {}));
    CaptureStdout out;
    EXPECT_TRUE(reader.loadFile(dir.path("list.txt")));
    EXPECT_EQ(out.text(), "error setting data\nerror setting data\nerror setting data\n");
    // Equal starts are all kept: each line is compared with what was stored before.
    const std::vector<std::pair<int, time_t>> expected = {{42, a}, {43, a}, {44, b}};
    EXPECT_EQ(Inspect::entries(reader), expected);
}

TEST(cRadioTimesReaderIds, FirstIdIsOneAndTheCounterNeverOverflows) {
    ScopedTimeZone utc("UTC");
    TempDir dir;
    const std::string file = dir.path("guide.db");
    makeDatabase(file, "insert into epgcache values ('max', 2147483647, 0, 0, 1, x'');");
    ASSERT_TRUE(cDbIface::getInstance()->openDb(file));
    gNow = 1800000000;
    writeFile(dir.path("l.txt"), listingLineAt(gNow + 60, {}) + "\n");
    for (const auto& c : {std::make_pair("new", 1), std::make_pair("max", -2147483647 - 1)}) {
        cRadioTimesReader reader;
        reader.setClock(fixedNow);
        ASSERT_TRUE(Inspect::parse(reader, {"-r", c.first}));
        CaptureStdout out;
        EXPECT_TRUE(reader.loadFile(dir.path("l.txt")));
        ASSERT_EQ(Inspect::entries(reader).size(), 1u);
        EXPECT_EQ(Inspect::entries(reader)[0].first, c.second) << c.first;
    }
    cDbIface::getInstance()->closeDb();
}

}  // namespace
