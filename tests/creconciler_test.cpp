/*
 * Runs guides through the reconciler against a real database file and checks which cached rows
 * keep their event id, change, appear or go. The fixture's import() carries one guide through a
 * transaction and leaves the tallies in counts; cache() then reads the file over a connection of
 * its own, so it sees what was committed. The tables import two guides per case: the first lays
 * down rows with ids from 1, the second shows what reconciling does to them. Two tests drive cMain
 * instead, with an injected clock and a guide file, and close the shared connection while they do
 * so.
 */
#include "cache/creconciler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cache/cdbiface.h"
#include "cache/crowmatcher.h"
#include "guide/cxmltvdata.h"
#include "programs/cmain.h"
#include "testutil.h"

namespace {

// 1800000000 % 86400 is 28800, so this is 1799971200 + 86400 = 1800057600. Being a multiple of
// 86400 it is a midnight in UTC, which lets clock() turn times into hours by plain subtraction,
// without a time zone.
const time_t kDay = 1800000000 - 1800000000 % 86400 + 86400;  // a midnight in 2027
const time_t kH = 3600, kM = 60;

// One programme of a guide: title, start and stop, and a description.
struct Prog {
    std::string title;
    time_t start, stop;
    std::string desc = "";
};

// Runs guides through the reconciler against a cache on disk, as one service
// (1:2:3) of the importer would, and reads the rows back.
class ReconcileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir.path("guide.db");
        makeDatabase(file, "insert into services values ('1:2:3', 'One', 'P')");
        // The triggers count row writes inside the database, so a write is seen whichever
        // connection makes it. The count belongs to the transaction of the write that fired the
        // trigger, so a rollback takes it back too. Deletes by the tests themselves count as well,
        // hence resetWrites() before a measured import.
        TestDb(file).exec(
            "create table writes (n integer); insert into writes values (0);"
            "create trigger wi after insert on epgcache begin update writes set n = n + 1; end;"
            "create trigger wu after update on epgcache begin update writes set n = n + 1; end;"
            "create trigger wd after delete on epgcache begin update writes set n = n + 1; end;");
        ASSERT_TRUE(cDbIface::getInstance()->openDb(file));
    }
    void TearDown() override { cDbIface::getInstance()->closeDb(); }

    // Imports `guide` at `now`; false when the run stored nothing.
    bool import(const std::vector<Prog>& guide, std::string* out = nullptr,
                const std::string& key = "1:2:3") {
        // The records handed to the reconciler are bare pointers into this vector, so it has to
        // live until finish() has returned.
        std::vector<std::unique_ptr<cXmltvData>> owned;
        std::list<iEpgData*> records;
        for (const Prog& p : guide) {
            owned.emplace_back(new cXmltvData(key));
            owned.back()->title = p.title;
            owned.back()->description = p.desc;
            owned.back()->setTimes(p.start, p.stop);
            records.push_back(owned.back().get());
        }
        cDbIface* db = cDbIface::getInstance();
        EXPECT_TRUE(db->beginTransaction());
        // The reconciler gets the fixture's now, not the system clock, so a test decides which
        // programmes have already started.
        cReconciler reconciler(*db, now);
        bool allStored = true;
        CaptureStdout captured;
        // finish() runs only if apply() succeeded, and either one failing makes the whole run a
        // failure that is rolled back below.
        const bool applied = reconciler.apply(records, times, allStored) && reconciler.finish();
        if (applied) {
            EXPECT_TRUE(db->commitTransaction());
            // Set after a successful run only: after a failed one, counts still holds the tallies
            // of the import before. at() throws if the run kept no tallies for this service.
            counts = reconciler.counts().at(key);
        } else {
            db->rollbackTransaction();
        }
        if (out != nullptr) *out = captured.text();
        // Checked for failed runs too: a test that expects import() to return false still expects
        // this flag to stay true.
        EXPECT_TRUE(allStored);
        return applied;
    }

    // The service's rows as "id title HH:MM-HH:MM" (source 1) or "id receiver HH:MM", in start
    // order.
    std::vector<std::string> cache(const std::string& key = "1:2:3") {
        std::vector<std::string> rows;
        TestDb check(file);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(check.handle(),
                           "select eventId, startTime, stopTime, source, eitData from epgcache "
                           "where serviceKey = ? order by startTime, eventId",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const U8* bytes = static_cast<const U8*>(sqlite3_column_blob(stmt, 4));
            const int len = sqlite3_column_bytes(stmt, 4);
            const int id = sqlite3_column_int(stmt, 0);
            // The blob opens with the event id, high byte first: 01 F4 is 1 * 256 + 244 = 500. It
            // must agree with the eventId column, also after an update. The one-byte blobs that
            // some tests insert as filler are too short to hold an id and skip the check.
            if (len >= 2) {
                EXPECT_EQ(bytes[0] << 8 | bytes[1], id) << "the id in the bytes";
            }
            std::string row = std::to_string(id) + " ";
            // Source 1 marks the importer's own rows. The receiver's rows in these tests carry
            // stub bytes with no title to decode, so they show up by id and start alone.
            row += sqlite3_column_int(stmt, 3) == 1 ? encodedEventName(bytes, len) : "receiver";
            row += " " + clock(sqlite3_column_int64(stmt, 1));
            if (sqlite3_column_int(stmt, 3) == 1) row += "-" + clock(sqlite3_column_int64(stmt, 2));
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    // "HH:MM" of a time on the test's day.
    static std::string clock(time_t t) {
        // Hours are not wrapped at 24, so later days stay distinct: a row 58 hours after kDay
        // reads 58:00. Filler rows at time 0 lie before kDay and give negative numbers, which are
        // left without padding.
        const long long minutes = (static_cast<long long>(t) - kDay) / kM;
        auto twoDigits = [](long long n) {
            return (n < 10 && n >= 0 ? "0" : "") + std::to_string(n);
        };
        return twoDigits(minutes / 60) + ":" + twoDigits(minutes % 60);
    }

    long long writes() { return TestDb(file).queryInt("select n from writes"); }
    void resetWrites() { TestDb(file).exec("update writes set n = 0"); }

    TempDir dir;
    std::string file;
    // 08:00 on the test's day, two hours before the first programme of kFirst, so nothing there
    // has started unless a test moves this on.
    time_t now = kDay + 8 * kH;
    // What the reader said of the service's time: refused programmes, feeds.
    tGuideTimes times;
    tReconcileCounts counts;
};

const time_t d = kDay;
// Imported into an empty cache these three get the ids 1, 2 and 3. In the tables below, a higher
// id therefore marks a row that the second guide added.
const std::vector<Prog> kFirst = {{"A", d + 10 * kH, d + 11 * kH},
                                  {"B", d + 11 * kH, d + 12 * kH},
                                  {"C", d + 12 * kH, d + 13 * kH}};

TEST_F(ReconcileTest, TableOfChangedGuides) {
    // Each case imports kFirst and then the second guide. A title found again within reach keeps
    // its id, even when moved: B goes from 11:00 to 11:30 and stays 2, while News and D take 4 and
    // 5. Titles match regardless of case and outer blanks, and the row takes the new spelling, so
    // " b " is an update of 2. Another title in the same slot is another programme: Film gets 4
    // and row 2 goes.
    const struct {
        const char* name;
        std::vector<Prog> second;
        // Absence counts as cancellation only between programmes of the guide that lie close
        // together. With A ending at 11:00 and D starting at 12:30, rows B and C in between are
        // removed. When the next programme starts at 14:01, the gap is 3 h 1 min and both stay.
        // The new B is then also 3 h 1 min from the old one, too far to be the same programme, and
        // gets id 4.
        std::vector<std::string> expected;
        // Rows the guide does not speak of appear in no tally: in the case covering part of the
        // span, A and C stay in the cache yet unchanged is 0.
        int added, updated, unchanged, removed;
    } cases[] = {
        {"unchanged guide",
         kFirst,
         {"1 A 10:00-11:00", "2 B 11:00-12:00", "3 C 12:00-13:00"},
         0,
         0,
         3,
         0},
        {"news inserted, the rest moved",
         {{"A", d + 10 * kH, d + 11 * kH},
          {"News", d + 11 * kH, d + 11 * kH + 30 * kM},
          {"B", d + 11 * kH + 30 * kM, d + 12 * kH + 30 * kM},
          {"C", d + 12 * kH + 30 * kM, d + 13 * kH + 30 * kM},
          {"D", d + 13 * kH + 30 * kM, d + 14 * kH}},
         {"1 A 10:00-11:00", "4 News 11:00-11:30", "2 B 11:30-12:30", "3 C 12:30-13:30",
          "5 D 13:30-14:00"},
         2,
         2,
         1,
         0},
        {"described now, title in other case",
         {{"A", d + 10 * kH, d + 11 * kH},
          {" b ", d + 11 * kH, d + 12 * kH, "Now with a plot"},
          {"C", d + 12 * kH, d + 13 * kH}},
         {"1 A 10:00-11:00", "2  b  11:00-12:00", "3 C 12:00-13:00"},
         0,
         1,
         2,
         0},
        {"renamed slot",
         {{"A", d + 10 * kH, d + 11 * kH},
          {"Film", d + 11 * kH, d + 12 * kH},
          {"C", d + 12 * kH, d + 13 * kH}},
         {"1 A 10:00-11:00", "4 Film 11:00-12:00", "3 C 12:00-13:00"},
         1,
         0,
         2,
         1},
        {"cancelled",
         {{"A", d + 10 * kH, d + 11 * kH}, {"C", d + 12 * kH, d + 13 * kH}},
         {"1 A 10:00-11:00", "3 C 12:00-13:00"},
         0,
         0,
         2,
         1},
        {"guide covering part of the span",
         {{"B", d + 11 * kH, d + 12 * kH, "Described"}},
         {"1 A 10:00-11:00", "2 B 11:00-12:00", "3 C 12:00-13:00"},
         0,
         1,
         0,
         0},
        {"moved further than three hours, past a gap of three",
         {{"A", d + 10 * kH, d + 11 * kH}, {"B", d + 14 * kH + kM, d + 15 * kH}},
         {"1 A 10:00-11:00", "2 B 11:00-12:00", "3 C 12:00-13:00", "4 B 14:01-15:00"},
         1,
         0,
         1,
         0},
        {"a short gap: what lies in it was dropped",
         {{"A", d + 10 * kH, d + 11 * kH}, {"D", d + 12 * kH + 30 * kM, d + 13 * kH}},
         {"1 A 10:00-11:00", "4 D 12:30-13:00"},
         1,
         0,
         1,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New ids follow the highest one in the table, so emptying it lets every case start from
        // id 1 again.
        TestDb(file).exec("delete from epgcache");
        ASSERT_TRUE(import(kFirst));
        // Drops the writes of the delete and of the first import, leaving those of the second
        // import to be measured.
        resetWrites();
        ASSERT_TRUE(import(c.second));
        EXPECT_EQ(cache(), c.expected);
        EXPECT_EQ(counts.added, c.added);
        EXPECT_EQ(counts.updated, c.updated);
        EXPECT_EQ(counts.unchanged, c.unchanged);
        EXPECT_EQ(counts.removed, c.removed);
        // One write per changed row and none for an unchanged one. A row rewritten with the same
        // content, or an update done as delete plus insert, would raise the count above the sum.
        EXPECT_EQ(writes(), c.added + c.updated + c.removed) << "rows written";
    }
}

// Hourly programmes "P<hour>" from `from` for `hours` hours, but those of `skip`.
std::vector<Prog> hourly(time_t from, int hours, std::pair<int, int> skip = {0, 0}) {
    std::vector<Prog> guide;
    // Titles carry the index, not a running number, so P48 is P48 whether or not the hours before
    // it were skipped. The skipped range is half open: {24, 48} leaves out 24 to 47, and the
    // default {0, 0} leaves out nothing.
    for (int h = 0; h < hours; ++h) {
        if (h >= skip.first && h < skip.second) continue;
        guide.push_back({"P" + std::to_string(h), from + h * kH, from + (h + 1) * kH});
    }
    return guide;
}

// Guides that say less than the cache holds: what they did not take back stays.
TEST_F(ReconcileTest, TableOfRowsTheGuideDidNotTakeBack) {
    const struct {
        const char* name;
        std::vector<Prog> first;
        time_t secondNow;
        std::vector<Prog> second;
        // Times at which the reader met a programme it could not use. A span of one second at
        // 11:00 is enough to keep row B, which covers that moment. Without it, the same second
        // guide would remove B as cancelled, as the table above shows.
        std::vector<tTimeSpan> refusedSpans;
        std::vector<std::string> expected;  // empty: the first import's cache
        // In the overrun case Football has started and is in no tally: News and Film, each moved
        // by 30 minutes, make the two updates. In the three-day case the 24 missing hours are far
        // too long a gap to mean cancellation, so 48 rows are unchanged and the other 24 simply
        // stay.
        int added, updated, unchanged, removed;
    } cases[] = {
        {"an overrun moves the next programmes, which keep their ids",
         {{"Football", d + 10 * kH, d + 12 * kH},
          {"News", d + 12 * kH, d + 12 * kH + 30 * kM},
          {"Film", d + 12 * kH + 30 * kM, d + 14 * kH}},
         d + 10 * kH + 30 * kM,
         // Football has started: the reader no longer hands it over.
         {{"News", d + 12 * kH + 30 * kM, d + 13 * kH},
          {"Film", d + 13 * kH, d + 14 * kH + 30 * kM}},
         {},
         {"1 Football 10:00-12:00", "2 News 12:30-13:00", "3 Film 13:00-14:30"},
         0,
         2,
         0,
         0},
        {"a refused programme keeps its slot",
         kFirst,
         now,
         {{"A", d + 10 * kH, d + 11 * kH}, {"C", d + 12 * kH, d + 13 * kH}},
         {{d + 11 * kH, d + 11 * kH + 1}},
         {"1 A 10:00-11:00", "2 B 11:00-12:00", "3 C 12:00-13:00"},
         0,
         0,
         2,
         0},
        {"a day missing from a three-day guide is no cancellation",
         hourly(d + 10 * kH, 72),
         now,
         hourly(d + 10 * kH, 72, {24, 48}),
         {},
         {},
         0,
         0,
         48,
         0},
        {"a short gap is a cancellation",
         kFirst,
         now,
         {{"A", d + 10 * kH, d + 11 * kH}, {"D", d + 12 * kH + 30 * kM, d + 13 * kH}},
         {},
         {"1 A 10:00-11:00", "4 D 12:30-13:00"},
         1,
         0,
         1,
         2},
        {"rows before the first and after the last programme stay",
         kFirst,
         now,
         {{"B", d + 11 * kH, d + 12 * kH}},
         {},
         {"1 A 10:00-11:00", "2 B 11:00-12:00", "3 C 12:00-13:00"},
         0,
         0,
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDb(file).exec("delete from epgcache");
        // The clock and the refused spans are fixture state which the previous case may have
        // changed; the first import has to start without either.
        now = kDay + 8 * kH;
        times.clear();
        ASSERT_TRUE(import(c.first));
        const std::vector<std::string> firstCache = cache();
        now = c.secondNow;
        // Added after the first import, so that they speak of the second guide only.
        for (const tTimeSpan& span : c.refusedSpans) times["1:2:3"].refused.push_back(span);
        ASSERT_TRUE(import(c.second));
        EXPECT_EQ(cache(), c.expected.empty() ? firstCache : c.expected);
        EXPECT_EQ(counts.added, c.added);
        EXPECT_EQ(counts.updated, c.updated);
        EXPECT_EQ(counts.unchanged, c.unchanged);
        EXPECT_EQ(counts.removed, c.removed);
    }
    times.clear();
}

// A clock that moves on ten minutes each time it is read.
time_t gTick = 0;
// Returns the time before the step: started at 09:55, the first reading is 09:55 and the second
// 10:05.
time_t tickingClock() { return (gTick += 10 * kM) - 10 * kM; }

// A programme that starts while a run reads its guide is stored once: the
// run takes now once, for the read and the store alike.
TEST_F(ReconcileTest, OneClockForTheReadAndTheStore) {
    // cMain works on the same file through the shared database object, so the fixture lets go of
    // its connection first and opens it again at the end.
    cDbIface::getInstance()->closeDb();
    std::string guide = "<tv>\n";
    for (const Prog& p : kFirst)
        guide += "<programme start=\"" + xmltvTime(p.start) + "\" stop=\"" + xmltvTime(p.stop) +
                 "\" channel=\"c.ex\"><title>" + p.title + "</title></programme>\n";
    writeFile(dir.path("guide.xml"), guide + "</tv>\n");
    // The second run reads its guide at 09:55, just before A starts at 10:00.
    for (const time_t start : {d + 8 * kH, d + 9 * kH + 55 * kM}) {
        gTick = start;
        cMain app;
        app.setClock(tickingClock);
        ArgV args(
            {"-t", "xmltv", "-d", file, "-f", dir.path("guide.xml"), "-c", "c.ex", "-r", "1:2:3"});
        CaptureStdout out;
        EXPECT_EQ(app.start(args.argc(), args.argv()), 0) << out.text();
    }
    EXPECT_EQ(cache(),
              std::vector<std::string>({"1 A 10:00-11:00", "2 B 11:00-12:00", "3 C 12:00-13:00"}));
    ASSERT_TRUE(cDbIface::getInstance()->openDb(file));
}

// The receiver's own events hold their time: the guide's programmes there
// are not imported and the importer's rows there go, while a stray event far
// ahead silences nothing. Its rows, and programmes that have started, are
// never touched.
TEST_F(ReconcileTest, ReceiversOwnEventsHoldTheirTimeRunningProgrammesAreNeverTouched) {
    ASSERT_TRUE(import(kFirst));
    // The blobs hold the ids in hex, 01F4 for 500 and 0258 for 600, to satisfy the check in
    // cache(). Event 600 lies two days ahead: if the receiver's time were taken as one stretch
    // from 11:00 to 59:00, C and D would be silenced with B.
    TestDb(file).exec(
        "insert into epgcache values ('1:2:3', 500, " + std::to_string(d + 11 * kH) + ", " +
        std::to_string(d + 12 * kH) + ", 0, x'01F4'); insert into epgcache values ('1:2:3', 600, " +
        std::to_string(d + 58 * kH) + ", " + std::to_string(d + 59 * kH) + ", 0, x'0258')");
    ASSERT_TRUE(import({{"A", d + 10 * kH, d + 11 * kH},
                        {"B", d + 11 * kH, d + 12 * kH, "Described now"},
                        {"C", d + 12 * kH, d + 13 * kH},
                        {"D", d + 13 * kH, d + 14 * kH}}));
    // D gets 601 because the receiver's ids count towards the highest id in use, even though its
    // event 600 starts much later.
    EXPECT_EQ(cache(),
              std::vector<std::string>({"1 A 10:00-11:00", "500 receiver 11:00", "3 C 12:00-13:00",
                                        "601 D 13:00-14:00", "600 receiver 58:00"}));
    // B appears in both tallies: the guide's programme is held back, and the importer's row 2 for
    // it is removed.
    EXPECT_EQ(counts.underReceiver, 1);
    EXPECT_EQ(counts.removed, 1);

    // At 10:30, A is running: a guide that moves it leaves it alone.
    now = d + 10 * kH + 30 * kM;
    TestDb(file).exec("delete from epgcache where source = 0");
    // The guide's A at 11:00 has the title of row 1, but a started row is not matched, so it is
    // stored anew. Its id is 602, one above the 601 of D, as the receiver's rows are gone by now.
    // D itself lies after the guide's last programme and stays.
    ASSERT_TRUE(import({{"A", d + 11 * kH, d + 12 * kH}, {"C", d + 12 * kH, d + 13 * kH}}));
    EXPECT_EQ(cache(), std::vector<std::string>({"1 A 10:00-11:00", "602 A 11:00-12:00",
                                                 "3 C 12:00-13:00", "601 D 13:00-14:00"}));
}

// A programme on air whose stop the new guide moved: its row (never
// matched, it has started) takes the guide's stop, times and bytes, so that
// the programme stored after it does not overlap it; a guide that starts
// the programme on air at another time still cuts the row at its next one.
TEST_F(ReconcileTest, AStartedRowTakesTheGuidesNewStop) {
    now = d + 2 * kH;
    ASSERT_TRUE(import({{"Teleshopping", d + 3 * kH, d + 5 * kH}, {"X", d + 5 * kH, d + 6 * kH}}));
    const auto duration = [&](const std::string& title) {
        // In a DVB event the id takes two bytes and the start five, so the duration is bytes 8 to
        // 10 counted from 1. It is in BCD as hours, minutes and seconds: 013000 is 1 h 30 min.
        return TestDb(file).queryText(
            "select hex(substr(eitData, 8, 3)) from epgcache where startTime = " +
            std::to_string(title == "Teleshopping" ? d + 3 * kH : d + 5 * kH));
    };
    now = d + 4 * kH + 10 * kM;
    // The reader reports the programme on air separately, as it does not hand over what has
    // started. Its start equals that of row 1, so the row takes the stop: 05:00 becomes 04:30, and
    // Early News can follow without an overlap.
    times["1:2:3"].onAir = {{d + 3 * kH, d + 4 * kH + 30 * kM}};
    ASSERT_TRUE(
        import({{"Early News", d + 4 * kH + 30 * kM, d + 5 * kH}, {"X", d + 5 * kH, d + 6 * kH}}));
    EXPECT_EQ(cache(), std::vector<std::string>({"1 Teleshopping 03:00-04:30",
                                                 "3 Early News 04:30-05:00", "2 X 05:00-06:00"}));
    EXPECT_EQ(duration("Teleshopping"), "013000") << "the bytes say the new duration";
    EXPECT_EQ(duration("X"), "010000");

    // The guide's programme on air began at 04:00, and the next is at 04:20.
    now = d + 4 * kH + 15 * kM;
    // This start is 04:00 while row 1 began at 03:00, so it is not the same programme. The row
    // still ends at 04:20, because Weather starts there. Early News, no longer in the guide, goes,
    // and Weather takes 4 rather than its freed 3.
    times["1:2:3"].onAir = {{d + 4 * kH, d + 4 * kH + 20 * kM}};
    ASSERT_TRUE(
        import({{"Weather", d + 4 * kH + 20 * kM, d + 5 * kH}, {"X", d + 5 * kH, d + 6 * kH}}));
    EXPECT_EQ(cache(), std::vector<std::string>({"1 Teleshopping 03:00-04:20",
                                                 "4 Weather 04:20-05:00", "2 X 05:00-06:00"}));
}

// One programme of an XMLTV guide: its title, start, and stop as the guide
// writes it ("" for none), what else it says, and its channel.
struct XProg {
    std::string title;
    time_t start;
    // Text rather than a time, so that the tables can write stops that are missing or cannot be
    // read.
    std::string stop;
    std::string inside = "";
    std::string channel = "c1.ex";
};

std::string at(time_t t) { return xmltvTime(t); }

// Hourly programmes "P<hour>" without stops from `from`, but those of `skip`.
std::vector<XProg> hourlyWithoutStops(time_t from, int hours, std::pair<int, int> skip) {
    std::vector<XProg> guide;
    for (int h = 0; h < hours; ++h) {
        if (h >= skip.first && h < skip.second) continue;
        guide.push_back({"P" + std::to_string(h), from + h * kH, ""});
    }
    return guide;
}

time_t gRunNow = 0;
// Stands still during a run, unlike tickingClock(), so a case says exactly what has started.
time_t runClock() { return gRunNow; }

// Sequences of guides as real sources write them, each imported through
// quarnel: what the second guide did not take back keeps its id and its
// programme, and the cache ends without overlaps.
TEST_F(ReconcileTest, TableOfGuideSequences) {
    const char* const oneChannel = "c1.ex 1:2:3\n";
    // Two channels feed one service. The one listed first leads, and the second fills the times it
    // leaves open.
    const char* const twoChannels = "c1.ex 1:2:3\nc2.ex 1:2:3\n";
    std::vector<XProg> friends, overrun;
    for (int i = 0; i < 6; ++i) {
        // The overrun is 20 minutes in slots of 30. Episode 0 moves to 18:20, which is 10 minutes
        // from the old start of episode 1 but 20 from its own. Matching by title and nearest start
        // would shift the ids by one episode; the descriptions tell them apart.
        const time_t start = d + 18 * kH + i * 30 * kM, later = start + 20 * kM;
        const std::string desc = "<desc>Episode " + std::to_string(i) + "</desc>";
        friends.push_back({"Friends", start, at(start + 30 * kM), desc});
        overrun.push_back({"Friends", later, at(later + 30 * kM), desc});
    }
    friends.insert(friends.begin(), {"Match", d + 16 * kH, at(d + 18 * kH)});
    overrun.insert(overrun.begin(), {"Match", d + 16 * kH, at(d + 18 * kH + 20 * kM)});
    const auto episode = [](const char* subTitle) {
        return std::string("<sub-title>") + subTitle + "</sub-title>";
    };
    const std::vector<XProg> abc = {{"A", d + 10 * kH, at(d + 11 * kH)},
                                    {"B", d + 11 * kH, at(d + 12 * kH)},
                                    {"C", d + 12 * kH, at(d + 13 * kH)}};
    const auto withB = [&](const std::string& stop) {
        // B keeps its title and start and differs in the stop alone, so these cases show that a
        // programme refused for its stop does not lose its row.
        return std::vector<XProg>{abc[0], {"B", d + 11 * kH, stop}, abc[2]};
    };
    // Two cases weigh the clues of a match against each other. The News at 16:30 has the old
    // description, yet the one at 18:00 keeps id 3: same title and start outweigh the description.
    // With sub-titles it is the other way round: The One C moves into the slot of The One B and
    // keeps its own id 3, and id 2 goes.
    const struct {
        const char* name;
        const char* map;
        std::vector<XProg> first;
        // 0 means that the second run happens at the same time as the first.
        time_t secondNow;
        std::vector<XProg> second;
        // Ids follow start order across both channels, not the order in the file: F1 and F2 are
        // written after D but get 2 and 3, and D gets 4. In the last case Film is never stored, as
        // it overlaps Football of the leading channel. That must hold in the second run too, when
        // Football is on air and no longer handed over.
        std::vector<std::string> expected;  // empty: the first import's cache
    } cases[] = {
        {"an overrun moves six episodes of one title: each keeps its own id",
         oneChannel,
         friends,
         0,
         overrun,
         {"1 Match 16:00-18:20", "2 Friends 18:20-18:50", "3 Friends 18:50-19:20",
          "4 Friends 19:20-19:50", "5 Friends 19:50-20:20", "6 Friends 20:20-20:50",
          "7 Friends 20:50-21:20"}},
        {"an extra bulletin: the one of the old start keeps its id",
         oneChannel,
         {{"Quiz", d + 16 * kH, at(d + 17 * kH)},
          {"Soap", d + 17 * kH, at(d + 18 * kH)},
          {"News", d + 18 * kH, at(d + 18 * kH + 30 * kM), "<desc>Headlines</desc>"}},
         0,
         {{"Quiz", d + 16 * kH, at(d + 16 * kH + 30 * kM)},
          {"News", d + 16 * kH + 30 * kM, at(d + 17 * kH), "<desc>Headlines</desc>"},
          {"Soap", d + 17 * kH, at(d + 18 * kH)},
          {"News", d + 18 * kH, at(d + 18 * kH + 30 * kM), "<desc>More headlines</desc>"}},
         {"1 Quiz 16:00-16:30", "4 News 16:30-17:00", "2 Soap 17:00-18:00", "3 News 18:00-18:30"}},
        {"an episode dropped: the next keeps its own id, not the slot's",
         oneChannel,
         {{"Friends", d + 18 * kH, at(d + 18 * kH + 30 * kM), episode("The One A")},
          {"Friends", d + 18 * kH + 30 * kM, at(d + 19 * kH), episode("The One B")},
          {"Friends", d + 19 * kH, at(d + 19 * kH + 30 * kM), episode("The One C")}},
         0,
         {{"Friends", d + 18 * kH, at(d + 18 * kH + 30 * kM), episode("The One A")},
          {"Friends", d + 18 * kH + 30 * kM, at(d + 19 * kH), episode("The One C")},
          {"Other", d + 19 * kH, at(d + 19 * kH + 30 * kM)}},
         {"1 Friends 18:00-18:30", "3 Friends 18:30-19:00", "4 Other 19:00-19:30"}},
        {"a guide without stops lacking its middle day",
         oneChannel,
         hourlyWithoutStops(d + 10 * kH, 72, {0, 0}),
         0,
         hourlyWithoutStops(d + 10 * kH, 72, {24, 48}),
         {}},
        {"a stop before the start", oneChannel, abc, 0, withB(at(d + 10 * kH + 30 * kM)), {}},
        {"a stop in an unknown zone",
         oneChannel,
         abc,
         0,
         withB(at(d + 12 * kH).substr(0, 14) + " XYZ"),
         {}},
        {"a stop a day early", oneChannel, abc, 0, withB(at(d + 12 * kH - 86400)), {}},
        {"a stop a year late protects its own slot only",
         oneChannel,
         abc,
         0,
         {{"A", d + 10 * kH, at(d + 10 * kH + 365 * 86400)},
          {"X", d + 11 * kH, at(d + 12 * kH)},
          abc[2]},
         {"1 A 10:00-11:00", "4 X 11:00-12:00", "3 C 12:00-13:00"}},
        {"a quiet channel keeps what it filled",
         twoChannels,
         {{"A", d + 10 * kH, at(d + 12 * kH)},
          {"D", d + 14 * kH, at(d + 16 * kH)},
          {"F1", d + 12 * kH, at(d + 13 * kH), "", "c2.ex"},
          {"F2", d + 13 * kH, at(d + 14 * kH), "", "c2.ex"}},
         0,
         {{"A", d + 10 * kH, at(d + 12 * kH)}, {"D", d + 14 * kH, at(d + 16 * kH)}},
         {}},
        {"a channel with only tomorrow's programmes keeps today's fills",
         twoChannels,
         {{"A", d + 10 * kH, at(d + 12 * kH)},
          {"D", d + 14 * kH, at(d + 16 * kH)},
          {"F1", d + 12 * kH, at(d + 13 * kH), "", "c2.ex"},
          {"F2", d + 13 * kH, at(d + 14 * kH), "", "c2.ex"}},
         0,
         {{"A", d + 10 * kH, at(d + 12 * kH)},
          {"D", d + 14 * kH, at(d + 16 * kH)},
          {"T", d + 36 * kH, at(d + 37 * kH), "", "c2.ex"}},
         {"1 A 10:00-12:00", "2 F1 12:00-13:00", "3 F2 13:00-14:00", "4 D 14:00-16:00",
          "5 T 36:00-37:00"}},
        {"an earlier channel's programme on air keeps its time",
         twoChannels,
         {{"Football", d + 10 * kH, at(d + 12 * kH)},
          {"Film", d + 11 * kH, at(d + 12 * kH + 30 * kM), "", "c2.ex"},
          {"Late", d + 12 * kH + 30 * kM, at(d + 13 * kH + 30 * kM), "", "c2.ex"}},
         d + 10 * kH + 30 * kM,
         {{"Football", d + 10 * kH, at(d + 12 * kH)},
          {"Film", d + 11 * kH, at(d + 12 * kH + 30 * kM), "", "c2.ex"},
          {"Late", d + 12 * kH + 30 * kM, at(d + 13 * kH + 30 * kM), "", "c2.ex"}},
         {"1 Football 10:00-12:00", "2 Late 12:30-13:30"}},
    };
    cDbIface::getInstance()->closeDb();
    const auto importGuide = [&](const char* map, const std::vector<XProg>& guide) {
        std::string xml = "<tv>\n";
        for (const XProg& p : guide)
            xml += "<programme start=\"" + at(p.start) + "\"" +
                   (p.stop.empty() ? "" : " stop=\"" + p.stop + "\"") + " channel=\"" + p.channel +
                   "\"><title>" + p.title + "</title>" + p.inside + "</programme>\n";
        // Both files are overwritten by each import, so a run sees nothing of the guide before it
        // except through the cache.
        writeFile(dir.path("guide.xml"), xml + "</tv>\n");
        writeFile(dir.path("guide.map"), map);
        cMain app;
        app.setClock(runClock);
        ArgV args(
            {"-t", "xmltv", "-d", file, "-f", dir.path("guide.xml"), "-m", dir.path("guide.map")});
        CaptureStdout out;
        EXPECT_EQ(app.start(args.argc(), args.argv()), 0) << out.text();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDb(file).exec("delete from epgcache");
        gRunNow = now;
        importGuide(c.map, c.first);
        const std::vector<std::string> firstCache = cache();
        gRunNow = c.secondNow != 0 ? c.secondNow : now;
        importGuide(c.map, c.second);
        EXPECT_EQ(cache(), c.expected.empty() ? firstCache : c.expected);
        // The viewer checks the finished cache as a separate program, so overlaps are found by
        // code other than the reconciler's.
        const RunResult check = runProgram(QUARNEL_SHOW_BIN, {"-d", file, "--check"});
        EXPECT_NE(check.out.find(": 0 problems"), std::string::npos) << check.out;
    }
    ASSERT_TRUE(cDbIface::getInstance()->openDb(file));
}

TEST_F(ReconcileTest, RepeatsWithinOneRunAreRefusedOverlapsKept) {
    // A repeat is the same title, apart from case and blanks, at the same start; the later stop of
    // " a " does not make it another programme. B shares the start but not the title, and C merely
    // overlaps, so both are stored. The refused repeat uses up no id: C gets 3.
    ASSERT_TRUE(import({{"A", d + 10 * kH, d + 11 * kH},
                        {"B", d + 10 * kH, d + 10 * kH + 30 * kM},
                        {" a ", d + 10 * kH, d + 11 * kH + 30 * kM},
                        {"C", d + 10 * kH + 45 * kM, d + 12 * kH}}));
    EXPECT_EQ(cache(),
              std::vector<std::string>({"1 A 10:00-11:00", "2 B 10:00-10:30", "3 C 10:45-12:00"}));
    EXPECT_EQ(counts.duplicates, 1);
}

TEST_F(ReconcileTest, NewIdsWrapAt16BitsAndSkipIdsInUse) {
    // Receiver rows long past hold 65534, 65535, 1 and 2; a row of ours that
    // the run removes holds 3, a legacy row past 16 bits 4 in the receiver's eyes.
    TestDb(file).exec(
        "insert into epgcache values ('1:2:3', 65534, 0, 60, 0, x'00');"
        "insert into epgcache values ('1:2:3', 65535, 0, 60, 0, x'00');"
        "insert into epgcache values ('1:2:3', 1, 0, 60, 0, x'00');"
        "insert into epgcache values ('1:2:3', 2, 0, 60, 0, x'00');"
        "insert into epgcache values ('1:2:3', 65540, 0, 60, 0, x'00');");
    ASSERT_TRUE(import({{"Gone", d + 10 * kH, d + 11 * kH}}));
    // The highest id is taken, so the search wraps. It does not give out 0, passes 1 and 2 as in
    // use and stops at 3.
    EXPECT_EQ(cache().back(), "3 Gone 10:00-11:00");
    ASSERT_TRUE(import({{"P", d + 10 * kH, d + 11 * kH}, {"Q", d + 11 * kH, d + 12 * kH}}));
    // Gone is removed in this run, but its id 3 is not given again within it, and 4 is held by the
    // row 65540. P and Q therefore get 5 and 6.
    EXPECT_EQ(cache().back(), "6 Q 11:00-12:00");
    EXPECT_EQ(cache()[cache().size() - 2], "5 P 10:00-11:00");
}

// The importer's rows whose programme ended more than a day ago go, in any
// service; the receiver's stay, and the ids of pruned rows are not given
// again in the run that prunes them.
TEST_F(ReconcileTest, RowsEndedOverADayAgoArePruned) {
    // The rows stand on either side of the one-day limit: 9 ended 25 hours ago and goes, 8 ended
    // 23 hours ago and stays. Of the service 4:5:6, which this run does not import, the importer's
    // row 7 goes and the receiver's row 6 stays.
    TestDb(file).exec("insert into epgcache values ('1:2:3', 9, " + std::to_string(now - 30 * kH) +
                      ", " + std::to_string(now - 25 * kH) +
                      ", 1, x'0009');"
                      "insert into epgcache values ('1:2:3', 8, " +
                      std::to_string(now - 30 * kH) + ", " + std::to_string(now - 23 * kH) +
                      ", 1, x'0008');"
                      "insert into epgcache values ('4:5:6', 7, 0, 60, 1, x'0007');"
                      "insert into epgcache values ('4:5:6', 6, 0, 60, 0, x'0006');");
    ASSERT_TRUE(import({{"A", d + 10 * kH, d + 11 * kH}}));
    const std::string left = TestDb(file).queryText(
        "select group_concat(serviceKey || '/' || eventId, ' ') from "
        "(select * from epgcache order by serviceKey, eventId)");
    // Id 9 was pruned in this run: A takes 10, after the highest.
    EXPECT_EQ(left, "1:2:3/8 1:2:3/10 4:5:6/6");
}

TEST_F(ReconcileTest, ExhaustedIdsStoreNothing) {
    // Every id but 77 taken by the receiver's rows.
    TestDb(file).exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 65535) "
        "insert into epgcache select '1:2:3', i, 0, 60, 0, x'00' from n where i <> 77");
    std::string out;
    // One programme fits: the search finds the single gap at 77 and the run reports nothing.
    ASSERT_TRUE(import({{"P", d + 10 * kH, d + 11 * kH}}, &out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(cache().back(), "77 P 10:00-11:00");
    resetWrites();
    // P is matched to row 77 and needs no new id, but Q finds none, which fails the run as a
    // whole.
    EXPECT_FALSE(import({{"P", d + 10 * kH, d + 11 * kH}, {"Q", d + 11 * kH, d + 12 * kH}}, &out));
    EXPECT_EQ(out, "Event ids exhausted for service '1:2:3'\n");
    // The trigger's count was rolled back with the rest, so 0 means that nothing was committed.
    EXPECT_EQ(writes(), 0);
}

// Seven days of imports of a guide that changes every day, read back by the
// viewer. Each import holds three broadcast days of 06:00 to 06:00, and what
// it says of a day differs from what the import before said of it.
TEST_F(ReconcileTest, AWeekOfChangingGuidesLeavesACleanCache) {
    for (int day = 0; day < 7; ++day) {
        // 05:00 lies before the guide's first programme at 06:00, so the last hour of the previous
        // broadcast day is still covered by rows of earlier imports, which have to join up with
        // the new ones.
        now = kDay + day * 86400 + 5 * kH;
        std::vector<Prog> guide;
        for (int j = day; j < day + 3; ++j) {
            const time_t end = kDay + (j + 1) * 86400 + 6 * kH;
            time_t t = end - 86400;
            for (int i = 0; t < end; ++i) {
                // Lengths run from 30 to 90 minutes in steps of 15, and the last programme is cut
                // at 06:00 so that the days meet exactly. Both formulas include the import day, so
                // the same broadcast day changes: the first programme of day 1 is Show 1 with 45
                // minutes in the import of day 0, and Show 2 with 60 minutes in that of day 1.
                const time_t stop = std::min(end, t + (30 + 15 * ((i + j + day) % 5)) * kM);
                guide.push_back({"Show " + std::to_string((i * 7 + j + day) % 40), t, stop,
                                 "As seen on day " + std::to_string(day)});
                t = stop;
            }
        }
        ASSERT_TRUE(import(guide)) << day;
        // The first import meets an empty cache and can only add. From the second on, the new
        // guide overlaps two days of the previous one, so some rows must change or go.
        if (day > 0) {
            EXPECT_GT(counts.updated + counts.removed, 0) << "day " << day;
        }
    }
    cDbIface::getInstance()->closeDb();
    const RunResult check = runProgram(QUARNEL_SHOW_BIN, {"-d", file, "--check"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find(": 0 problems"), std::string::npos) << check.out;
    ASSERT_TRUE(cDbIface::getInstance()->openDb(file));
}

}  // namespace
