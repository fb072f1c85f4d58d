// The importer run as a program against temporary databases and listings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "cache/cdbiface.h"
#include "dvb/epgcache.h"
#include "dvbdecode.h"
#include "guide/ctovreldata.h"
#include "guide/iepgreader.h"
#include "testutil.h"

namespace {

// The reader's help to the byte, with the empty line at its end, because the tests compare the
// whole output with it alone or joined to other messages.
const char kReaderHelp[] =
    "Radiotimes file format (type uk_rt)\n"
    "Required options:\n"
    " -r <service_reference>    format \"sid:onid:tsid\", without leading 0's or 0x\n"
    " -n <service_name>         name of service\n"
    "Either -r or -n must be given.\n\n";

// Gives each test a new database with two services and no events, and one listing path that a test
// may rewrite between runs. The time is taken once in SetUp, so all starts in a test and the rows
// expected from them are reckoned from the same moment, however long the imports take.
class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.path("guide.db");
        list = dir.path("list.txt");
        makeDatabase(db,
                     "insert into services values ('1:2:3', 'Alpha One', 'P');"
                     "insert into services values ('4:5:6', 'Beta', 'P');");
        now = time(nullptr);
    }

    // Adds the reader's arguments after the type, database and listing. General options such as -v
    // and -w may come along in readerArgs too. Tests that leave out or change one of the fixed
    // options call runQuarnel themselves.
    RunResult import(const std::vector<std::string>& readerArgs) {
        std::vector<std::string> args = {"-t", "uk_rt", "-d", db, "-f", list};
        args.insert(args.end(), readerArgs.begin(), readerArgs.end());
        return runQuarnel(args);
    }

    // The rows of one service as "id start stop source" in id order.
    std::vector<std::string> rows(const std::string& key) {
        // Opened anew on each call, next to no other state, so the result shows what the importer,
        // a separate process, has committed by then.
        TestDb check(db);
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(check.handle(),
                           "select eventId, startTime, stopTime, source from epgcache "
                           "where serviceKey = ? order by eventId",
                           -1, &stmt, nullptr);
        // SQLite counts bound parameters from 1 but result columns from 0. SQLITE_TRANSIENT makes
        // it copy the key.
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < 4; ++c)
                row += (c ? " " : "") + std::to_string(sqlite3_column_int64(stmt, c));
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }

    // Counts every row written to epgcache from now on, for writes().
    void countWrites() {
        // The triggers fire for each row touched, also when an update leaves the same values, so a
        // run that rewrites equal rows does not count as quiet. Call it once in a test and after
        // the preparing runs: the table can be created only once, and the count starts from there.
        TestDb(db).exec(
            "create table writes (n integer); insert into writes values (0);"
            "create trigger wi after insert on epgcache begin update writes set n = n + 1; end;"
            "create trigger wu after update on epgcache begin update writes set n = n + 1; end;"
            "create trigger wd after delete on epgcache begin update writes set n = n + 1; end;");
    }
    long long writes() { return TestDb(db).queryInt("select n from writes"); }

    // Writes an expected row in the form that rows() returns. The final 1 is the source of an
    // imported event; the receiver's own events have 0 there.
    static std::string row(int id, time_t start, int minutes) {
        return std::to_string(id) + " " + std::to_string(start) + " " +
               std::to_string(start + minutes * 60) + " 1";
    }

    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::string db, list;
    time_t now = 0;
};

TEST_F(ImportTest, StoresEventsEncodedAsTheRecordEncodesThem) {
    const time_t a = toMinute(now + 3600), b = toMinute(now + 7200);
    const std::string lineA = listingLineAt(a, {{0, "News"}, {16, "Film"}, {17, "Plot"}}, "45");
    // No length is given, and the event is expected to last 30 minutes.
    const std::string lineB = listingLineAt(b, {{0, "Later"}, {2, "2/5"}, {15, "12"}});
    writeFile(list, lineA + "\n" + lineB + "\n");
    const RunResult run = import({"-n", "Alpha One"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(rows("1:2:3"), std::vector<std::string>({row(1, a, 45), row(2, b, 30)}));

    TestDb check(db);
    // The lines are in start order, so the ids follow the loop. Each stored blob is compared with
    // one built in this process from the same line, which ties the importer's output to the record
    // class and not to bytes written out here.
    int id = 1;
    for (const std::string& line : {lineA, lineB}) {
        cTovrelData record("1:2:3");
        ASSERT_TRUE(record.setEventData(line, 0));
        // The id is part of the encoded event, so it has to be set before getEventStruct, or the
        // bytes would differ from the stored ones.
        record.setEventId(id);
        U8* bytes = nullptr;
        int len = 0;
        record.getEventStruct(bytes, len);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(check.handle(), "select eitData from epgcache where eventId = ?", -1,
                           &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, id);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        // SQLite owns this memory and frees it at the finalize, so the comparison copies it before
        // that.
        const U8* stored = static_cast<const U8*>(sqlite3_column_blob(stmt, 0));
        EXPECT_EQ(std::vector<U8>(stored, stored + sqlite3_column_bytes(stmt, 0)),
                  std::vector<U8>(bytes, bytes + len));
        sqlite3_finalize(stmt);
        // getEventStruct leaves the array to its caller, who must free it with delete[].
        delete[] bytes;
        ++id;
    }
}

TEST_F(ImportTest, ReadBackAgreesWithWhatWasImported) {
    std::string text;
    std::vector<time_t> starts;
    for (int i = 0; i < 5; ++i) {
        // The file runs backwards: i = 0 starts three hours from now and i = 4 one hour from now.
        // Ids that follow the file's order would therefore not follow the starts.
        starts.push_back(toMinute(now + 3600 + (4 - i) * 1800));
        text += listingLineAt(starts.back(), {{0, "P" + std::to_string(i)}, {16, "Sport"}}, "25") +
                "\n";
    }
    writeFile(list, text);
    ASSERT_EQ(import({"-n", "Alpha One"}).status, 0);

    // Here the database class is used inside the test process, on the one shared instance. The
    // order is open, select, fetch until getEpgCacheData returns false, close; without the close
    // the shared instance would still hold this test's database afterwards.
    cDbIface* inst = cDbIface::getInstance();
    ASSERT_TRUE(inst->openDb(db));
    EXPECT_EQ(inst->getMaxEventId("1:2:3"), 5);
    ASSERT_TRUE(inst->selectEpgCacheData("1:2:3"));
    tEpgData row;
    std::vector<int> ids;
    while (inst->getEpgCacheData(row)) {
        // Id, start and length are kept twice, in the columns and inside the encoded event. Both
        // must say the same, since a reader may use either.
        eventData entry(reinterpret_cast<const eit_event_struct*>(row.eitData), row.eitLen);
        EXPECT_EQ(row.serviceKey, "1:2:3");
        EXPECT_EQ(entry.getEventID(), row.eventId);
        EXPECT_EQ(entry.getStartTime(), row.startTime);
        EXPECT_EQ(entry.getDuration(), row.stopTime - row.startTime);
        EXPECT_EQ(row.stopTime - row.startTime, 25 * 60);
        EXPECT_EQ(0, memcmp(entry.get(), row.eitData, static_cast<size_t>(row.eitLen)));
        ids.push_back(row.eventId);
    }
    inst->closeDb();
    EXPECT_EQ(ids, std::vector<int>({1, 2, 3, 4, 5})) << "numbered in start order";
}

// A feed in the Radio Times feed's real shape: header lines, CR LF, episode
// numbers in field 1 with titles in field 2, lower-case genres, a zero-length
// item sharing a start.
TEST_F(ImportTest, RealFeedShapeKeepsGenresEpisodeTitlesAndSaysWhatHappened) {
    std::string feed = readFile(QUARNEL_TESTDATA "/rt-feed.txt");
    char tomorrow[16];
    const time_t later = now + 86400;
    strftime(tomorrow, sizeof tomorrow, "%d/%m/%Y", gmtime(&later));
    // The feed file holds {D1} wherever a date belongs, so its programmes can be set to tomorrow
    // and stay within the import window on whatever day the test runs. The loop ends because a
    // date never contains the mark again.
    for (size_t at; (at = feed.find("{D1}")) != std::string::npos;) feed.replace(at, 4, tomorrow);
    writeFile(list, feed);
    // Midnight of tomorrow in UTC, got by cutting off the seconds since the last whole day. The
    // feed's clock times are then added as hours.
    const time_t day = later - later % 86400, h = 3600;

    // The two header lines are not listings. Each is refused with a general message, and -v adds
    // the line number, counted from 1, and the number of fields found.
    const std::string headerRefusals =
        "error setting data\nline 1: 1 fields instead of 23\n"
        "error setting data\nline 2: 1 fields instead of 23\n";
    RunResult run = import({"-v", "-n", "Alpha One"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              headerRefusals +
                  "Alpha One: 8 events stored (8 new, 0 updated), 0 unchanged, 0 "
                  "removed, 0 outside the window or where the receiver has its own events, "
                  "2 refused\n");

    // In the order of their ids. Weather and Homes Under the Hammer start at the same time and
    // both are kept, the former with the lower id. An empty list of contents means that the event
    // carries no genre at all.
    const struct {
        std::string name, shortText;
        std::vector<int> contents;
        time_t start;
    } expected[] = {
        {"Helicopter Heroes", "14/20, series 4", {0x90}, day + 6 * h},
        {"The Champions", "The Silent Enemy", {0x13}, day + 7 * h},
        {"Breakfast", "", {0x20}, day + 8 * h},
        {"Weather", "", {}, day + 9 * h},
        {"Homes Under the Hammer", "Bristol", {0xA0}, day + 9 * h},
        {"EastEnders", "", {0x15}, day + 10 * h},
        {"Question Time", "", {0x24}, day + 10 * h + 1800},
        {"Holby City", "Double Trouble", {0x10}, day + 11 * h + 1800},
    };
    TestDb check(db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(check.handle(), "select startTime, eitData from epgcache order by eventId",
                       -1, &stmt, nullptr);
    for (const auto& e : expected) {
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << e.name;
        const U8* blob = static_cast<const U8*>(sqlite3_column_blob(stmt, 1));
        const DecodedEvent event =
            decodeEvent(std::vector<U8>(blob, blob + sqlite3_column_bytes(stmt, 1)));
        EXPECT_EQ(event.name, e.name);
        EXPECT_EQ(event.shortText, e.shortText) << e.name;
        EXPECT_EQ(event.contents, e.contents) << e.name;
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), e.start) << e.name;
    }
    // No ninth row may follow, so together with the loop this proves that exactly the eight
    // expected events are stored.
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);

    // Without -v the output is what it always was; with it, the second run
    // says that nothing needed storing.
    run = import({"-n", "Alpha One"});
    EXPECT_EQ(run.out, "error setting data\nerror setting data\n");
    run = import({"-n", "Alpha One", "-v"});
    EXPECT_EQ(run.out,
              headerRefusals +
                  "Alpha One: 0 events stored (0 new, 0 updated), 8 unchanged, 0 "
                  "removed, 0 outside the window or where the receiver has its own events, "
                  "2 refused\n");
    EXPECT_EQ(run.status, 0);
}

// A long listing is stored in parts while it is read, as the whole file
// would be stored: the same rows, ids and bytes when a line out of order
// makes the whole file decide at its end, repeats refused across parts, and
// nothing written when the same file comes again.
TEST_F(ImportTest, ListingsStoredInPartsAsAWhole) {
    const time_t first = toMinute(now + 3600);
    std::vector<std::string> lines;
    // 5000 programmes of five minutes cover about 417 hours, beyond the default window but well
    // within the 744 hours that cacheOf asks for.
    for (int i = 0; i < 5000; ++i) {
        lines.push_back(listingLineAt(first + i * 300, {{0, "P" + std::to_string(i % 97)}}, "5"));
        // A repeat right where the first part ends.
        if (i == 2046) lines.push_back(lines.back());
    }
    // Empties the cache, imports the given lines and returns two things: every row as text, with
    // the blob in hex, and the printed output. Comparing two such pairs therefore checks ids,
    // starts, bytes and the reported counts at once.
    auto cacheOf = [&](const std::vector<std::string>& file) {
        TestDb(db).exec("delete from epgcache");
        std::string text;
        for (const std::string& line : file) text += line + "\n";
        writeFile(list, text);
        const RunResult run = import({"-n", "Beta", "-v", "-w", "744"});
        EXPECT_EQ(run.status, 0) << run.out;
        return std::make_pair(
            TestDb(db).queryText("select group_concat(eventId || '/' || startTime || '/' || "
                                 "hex(eitData), ' ') from (select * from epgcache order by "
                                 "eventId)"),
            run.out);
    };
    // The repeat makes 5001 lines, of which 5000 are new and one is refused.
    const auto inOrder = cacheOf(lines);
    EXPECT_NE(inOrder.second.find("5000 new"), std::string::npos) << inOrder.second;
    EXPECT_NE(inOrder.second.find(", 1 refused"), std::string::npos) << inOrder.second;
    // The first line last: parts were written before the file turned out of order.
    std::vector<std::string> lateFirst(lines.begin() + 1, lines.end());
    lateFirst.push_back(lines.front());
    // Only the order of the lines differs, so neither the cache nor the reported counts may
    // change, although the earliest programme is read after the others.
    EXPECT_EQ(cacheOf(lateFirst), inOrder);
    // Counting starts after the last cacheOf, whose delete and inserts would otherwise be counted
    // too.
    countWrites();
    EXPECT_EQ(import({"-n", "Beta", "-w", "744"}).status, 0);
    EXPECT_EQ(writes(), 0) << "the same file again writes nothing";
}

TEST_F(ImportTest, ServiceByNameReferenceOrBoth) {
    const time_t a = toMinute(now + 3600);
    writeFile(list, listingLineAt(a, {}) + "\n");
    TestDb(db).exec("insert into services values ('7:8:9', 'Gamma Seven', 'P')");
    // With both options the name decides if a service has it, so Beta wins over 7:8:9. The whole
    // name has to match: Gamma does not find Gamma Seven, and the run falls back to the reference.
    const struct {
        std::vector<std::string> args;
        std::string key;
    } cases[] = {
        {{"-n", "Beta"}, "4:5:6"},
        {{"-r", "7:8:9"}, "7:8:9"},
        {{"-n", "Beta", "-r", "7:8:9"}, "4:5:6"},
        {{"-n", "Gamma", "-r", "7:8:9"}, "7:8:9"},
    };
    for (const auto& c : cases) {
        // Two cases store under 7:8:9, so it is emptied to make sure the row found comes from the
        // present run. Beta keeps its row, and importing the same programme again must leave it
        // with id 1.
        TestDb(db).exec("delete from epgcache where serviceKey = '7:8:9'");
        const RunResult run = import(c.args);
        EXPECT_EQ(run.out, "") << c.key;
        EXPECT_EQ(run.status, 0) << c.key;
        EXPECT_EQ(rows(c.key), std::vector<std::string>({row(1, a, 30)})) << c.key;
    }
}

TEST_F(ImportTest, ReceiversOwnEventsHoldTheirTimeAndASecondRunWritesNothing) {
    // The receiver's own event (source 0) with id 70, and a row of ours that
    // ended long ago, which the run prunes.
    const time_t receivers = toMinute(now + 7200);
    // The values are service key, id, start, stop, source and event data. The old row has id 3,
    // start and stop 0 and source 1, which marks it as imported and so open to pruning.
    TestDb(db).exec("insert into epgcache values ('1:2:3', 70, " + std::to_string(receivers) +
                    ", " + std::to_string(receivers + 1800) +
                    ", 0, x'00'); insert into epgcache values ('1:2:3', 3, 0, 0, 1, x'00');");
    const time_t early = toMinute(now + 3600), later = toMinute(now + 10800);
    // Mixes what a file may hold: CR LF ends, an empty line, a line that is no listing, a start
    // four days off and a last line without an end. The empty line and the text are the two
    // refusals expected below; the far programme is dropped without a word.
    writeFile(list, listingLineAt(early, {}) + "\r\n\r\n" + listingLineAt(receivers, {}) +
                        "\r\nnot a listing\r\n" + listingLineAt(later, {}) + "\r\n" +
                        listingLineAt(toMinute(now + 4 * 86400), {}) + "\r\n" +
                        listingLineAt(later + 60, {}));
    RunResult run = import({"-n", "Alpha One"});
    EXPECT_EQ(run.out, "error setting data\nerror setting data\n");
    EXPECT_EQ(run.status, 0);
    // The programme at the receiver's event is not imported; those around it are.
    const std::vector<std::string> expected = {
        "70 " + std::to_string(receivers) + " " + std::to_string(receivers + 1800) + " 0",
        row(71, early, 30), row(72, later, 30), row(73, later + 60, 30)};
    EXPECT_EQ(rows("1:2:3"), expected);

    // The first run also pruned a row, so counting begins after it; the second run finds nothing
    // left to do.
    countWrites();
    run = import({"-n", "Alpha One"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(rows("1:2:3"), expected);
    EXPECT_EQ(writes(), 0) << "the same file again writes nothing";
}

// A listing handed to the store in parts of 2,048 ends in the store whole,
// also when its parts took every programme: the second run changes every row.
TEST_F(ImportTest, AListingOfWholePartsIsStoredWhole) {
    // Makes 4096 lines, exactly two parts of 2,048, so no remainder is left when the file ends. At
    // ten minutes each they reach about 683 hours ahead, within 744. Only the plot differs between
    // two listings, so each programme is recognised and has to be updated.
    const auto listing = [&](const char* plot) {
        std::string text;
        for (int i = 0; i < 2 * 2048; ++i)
            text += listingLineAt(toMinute(now + 3600) + i * 600, {{17, plot}}, "10") + "\n";
        return text;
    };
    writeFile(list, listing("First"));
    ASSERT_EQ(import({"-n", "Beta", "-w", "744"}).status, 0);
    writeFile(list, listing("Second"));
    const RunResult run = import({"-n", "Beta", "-w", "744", "-v"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Beta: 4096 events stored (0 new, 4096 updated), 0 unchanged, 0 removed, 0 outside "
              "the window or where the receiver has its own events, 0 refused\n");
    // Both arguments of instr are blobs, so SQLite searches the bytes; as text, the encoded event
    // might be cut at a zero byte.
    EXPECT_EQ(TestDb(db).queryInt("select count(*) from epgcache where serviceKey = '4:5:6' and "
                                  "instr(eitData, cast('Second' as blob)) > 0"),
              4096);
}

// A guide that changes between two runs: news inserted at 11:00 moves B and
// C, D added. Each keeps its id, nothing is doubled, and -v says what was done.
TEST_F(ImportTest, ChangedListingsReplaceWhatChanged) {
    // With t as hour 0, B moves from 1 to 1.5 and C from 2 to 2.5; D follows at 3.5.
    const time_t t = toMinute(now + 2 * 3600), h = 3600;
    auto line = [&](const char* title, time_t start, const char* minutes) {
        return listingLineAt(start, {{0, title}}, minutes) + "\n";
    };
    writeFile(list, line("A", t, "60") + line("B", t + h, "60") + line("C", t + 2 * h, "60"));
    ASSERT_EQ(import({"-n", "Beta"}).status, 0);
    writeFile(list, line("A", t, "60") + line("News", t + h, "30") +
                        line("B", t + 3 * h / 2, "60") + line("C", t + 5 * h / 2, "60") +
                        line("D", t + 7 * h / 2, "30"));
    const RunResult run = import({"-n", "Beta", "-v"});
    EXPECT_EQ(run.out,
              "Beta: 4 events stored (2 new, 2 updated), 1 unchanged, 0 removed, 0 outside the "
              "window or where the receiver has its own events, 0 refused\n");
    // B and C keep ids 2 and 3 at their new starts, though News now comes before them. The two new
    // programmes get the next free ids in start order, 4 for News and 5 for D, so ids no longer
    // follow the starts.
    EXPECT_EQ(rows("4:5:6"), std::vector<std::string>({row(1, t, 60), row(2, t + 3 * h / 2, 60),
                                                       row(3, t + 5 * h / 2, 60), row(4, t + h, 30),
                                                       row(5, t + 7 * h / 2, 30)}));
    // A second opinion from the other program: a leftover row at an old start would overlap its
    // neighbours and show up as a problem.
    const RunResult check = runProgram(QUARNEL_SHOW_BIN, {"-d", db, "--check"});
    EXPECT_EQ(check.out, "checked 5 events: 0 problems\n");
}

TEST_F(ImportTest, WindowReachesAsFarAsWAsks) {
    const time_t a = toMinute(now + 3600), b = toMinute(now + 25 * 3600),
                 c = toMinute(now + 30 * 86400);
    writeFile(list, listingLineAt(a, {}) + "\n" + listingLineAt(b, {{0, "B"}}) + "\n" +
                        listingLineAt(c, {{0, "C"}}) + "\n");
    // The programmes lie 1 hour, 25 hours and 30 days ahead. A window of 24 hours takes the first,
    // the default also the second, and 744 hours, 31 days, all three. The cache is not emptied
    // between cases, so they must go from the narrowest window to the widest for the row counts to
    // hold. The last case also writes the number directly after -w.
    const struct {
        std::vector<std::string> window;
        size_t rows;
    } cases[] = {{{"-w", "24"}, 1}, {{}, 2}, {{"-w744"}, 3}};
    for (const auto& w : cases) {
        std::vector<std::string> args = {"-n", "Beta"};
        args.insert(args.end(), w.window.begin(), w.window.end());
        const RunResult run = import(args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(rows("4:5:6").size(), w.rows);
    }
}

TEST_F(ImportTest, FailuresAreReportedAndExitWith255) {
    writeFile(list, listingLineAt(toMinute(now + 3600), {}) + "\n");
    const std::string sub = dir.path("sub");
    // A directory given as the listing: it exists, yet must be reported just like a missing file.
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string noServices = dir.path("noservices.db");
    // makeDatabase creates the usual tables before it runs the given statements, so a broken
    // database is made by dropping a table again. The third one has its cache table back but
    // without the source column.
    makeDatabase(noServices, "drop table services;");
    const std::string noCache = dir.path("nocache.db");
    makeDatabase(noCache, "drop table epgcache; insert into services values ('1:2:3', 'Ax', 'P');");
    const std::string noSource = dir.path("nosource.db");
    makeDatabase(noSource,
                 "drop table epgcache; create table epgcache (serviceKey, eventId, startTime, "
                 "stopTime, eitData); insert into services values ('1:2:3', 'Ax', 'P');");
    const std::string help = kGeneralHelp;
    // Files that hold no programme to store.
    const std::string xml = dir.path("guide.xml"), later = dir.path("later.txt"),
                      past = dir.path("past.txt");
    // Three lines, none of them a listing, so the general message appears three times before the
    // summary.
    writeFile(xml, "<?xml version=\"1.0\"?>\n<tv>\n</tv>\n");
    writeFile(later, listingLineAt(toMinute(now + 10 * 86400), {}) + "\n");
    writeFile(past, listingLineAt(toMinute(now - 86400), {}) + "\n");
    // Whole outputs are compared, so the order of messages counts. Windows of 23 and 745 lie just
    // outside the accepted 24 to 744, while 072 and 7d show that a leading zero or a letter is
    // refused even where the number would fit. A run without -d prints nothing, and only its exit
    // status tells of the failure.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-t", "uk_rt", "-d", db, "-f", xml, "-n", "Beta"},
         "error setting data\nerror setting data\nerror setting data\nNo line of '" + xml +
             "' is a listing\n"},
        {{"-t", "uk_rt", "-d", db, "-f", later, "-n", "Beta"},
         "Every programme of '" + later + "' starts after the window (" +
             lastDayOfWindow(now, kImportWindowSeconds) + ")\n"},
        {{"-t", "uk_rt", "-d", db, "-f", past, "-n", "Beta"},
         "Every programme of '" + past + "' is in the past\n"},
        {{"-t", "uk_rt", "-d", db, "-f", list, "-n", "Gamma"}, "Unable to find service 'Gamma'\n"},
        {{"-t", "uk_rt", "-d", noServices, "-f", list, "-n", "Gamma"},
         "Unable to find service 'Gamma'\nMessage from sqlite: no such table: services\n"},
        {{"-t", "uk_rt", "-d", noCache, "-f", list, "-n", "Ax"},
         "Unable to read the EPG cache\nMessage from sqlite: no such table: epgcache\n"},
        {{"-t", "uk_rt", "-d", noSource, "-f", list, "-n", "Ax"},
         "Unable to read the EPG cache\nMessage from sqlite: no such column: source\n"},
        {{"-t", "uk_rt", "-d", db, "-f", dir.path("missing.txt"), "-n", "Beta"},
         "Unable to open file '" + dir.path("missing.txt") + "'\n"},
        {{"-t", "uk_rt", "-d", db, "-f", sub, "-n", "Beta"}, "Unable to open file '" + sub + "'\n"},
        {{"-t", "uk_rt", "-d", db, "-n", "Beta"}, "Unable to open file ''\n"},
        {{"-t", "uk_rt", "-d", db, "-f", list},
         "Unsupported argument for this type of reader\n" + help + kReaderHelp},
        {{"-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta", "-?"},
         kReaderHelp + std::string("Unsupported argument for this type of reader\n") + help +
             kReaderHelp},
        {{"-t", "uk_rt", "-?"}, kReaderHelp},
        {{"-e", "latin1", "-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"},
         "Unknown text encoding 'latin1'\n" + help},
        {{"-t", "uk_rt", "-f", list, "-n", "Beta"}, ""},
        {{"-w", "23", "-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"},
         "Invalid window '23'\n" + help},
        {{"-w", "745", "-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"},
         "Invalid window '745'\n" + help},
        {{"-w", "072", "-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"},
         "Invalid window '072'\n" + help},
        {{"-w7d", "-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"},
         "Invalid window '7d'\n" + help},
        {{"-w", "5", "-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"},
         "Invalid window '5'\n" + help},
        // A typo in a key: nothing is stored where the receiver never looks.
        {{"-t", "uk_rt", "-d", db, "-f", list, "-r", "4:5:7"},
         "Service '4:5:7' is not in the receiver's services\n"},
        {{"-t", "uk_rt", "-d", db, "-f", list, "-n", "Gamma", "-r", "4:5:7"},
         "Service '4:5:7' is not in the receiver's services\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = runQuarnel(c.args);
        // Names the failing case by its last argument only; several cases end in the same one, so
        // the printed output has to tell them apart.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 255);
    }
    // The cases share one database and nearly all name Beta or its listing, so an empty result
    // here shows that no failed run stored anything for it.
    EXPECT_TRUE(rows("4:5:6").empty());
}

TEST_F(ImportTest, Utf8EncodingMarksTextsForStandardDecoders) {
    writeFile(list, listingLineAt(toMinute(now + 3600), {{0, "Caf\xC3\xA9"}}) + "\n" +
                        listingLineAt(toMinute(now + 7200), {{0, "Plain"}}) + "\n");
    const RunResult run = import({"-n", "Beta", "-e", "utf8"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 0);
    TestDb check(db);
    // The searched bytes are 0x15, then "Caf" and the two UTF-8 bytes of the accented letter. In
    // DVB text a leading 0x15 says that UTF-8 follows, and a standard decoder needs it to read the
    // last two bytes as one letter.
    EXPECT_EQ(check.queryInt("select count(*) from epgcache where instr(eitData, "
                             "x'15436166C3A9') > 0"),
              1);
    // ASCII texts stay as they are.
    EXPECT_EQ(check.queryInt("select count(*) from epgcache where instr(eitData, x'05506C61696E') "
                             "> 0"),
              1);
}

TEST_F(ImportTest, HelpWithAReaderStillImports) {
    writeFile(list, listingLineAt(toMinute(now + 3600), {}) + "\n");
    // Here -? comes right after the type and the run goes on to import. The same option placed
    // after the reader's own arguments is refused, as the table of failures shows.
    const RunResult run = runQuarnel({"-t", "uk_rt", "-?", "-d", db, "-f", list, "-n", "Beta"});
    EXPECT_EQ(run.out, kReaderHelp);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(rows("4:5:6").size(), 1u);
}

TEST_F(ImportTest, RefusedRowIsReportedTheOthersStored) {
    const time_t a = toMinute(now + 3600);
    // Raising abort undoes only the one insert and leaves the transaction open, so the program can
    // go on with the next row.
    TestDb(db).exec(
        "create trigger refuse before insert on epgcache when new.eventId = 2 "
        "begin select raise(abort, 'no second event'); end;");
    writeFile(list, listingLineAt(a, {}) + "\n" + listingLineAt(a + 60, {}) + "\n" +
                        listingLineAt(a + 120, {}) + "\n");
    const RunResult run = import({"-n", "Beta"});
    EXPECT_EQ(run.out, "SQL error: no second event\n");
    EXPECT_EQ(run.status, 255);
    // The refused event has used up id 2 and the third keeps 3; ids are not closed up after a
    // failure. The exit status still reports it, though two rows were stored.
    EXPECT_EQ(rows("4:5:6"), std::vector<std::string>({row(1, a, 30), row(3, a + 120, 30)}));
}

TEST_F(ImportTest, WaitsForTheReceiversLockThenGivesUpCleanly) {
    const time_t a = toMinute(now + 3600);
    writeFile(list, listingLineAt(a, {}) + "\n" + listingLineAt(a + 60, {}) + "\n");
    // The lock is held once for less and once for longer than the importer is willing to wait, so
    // one run succeeds late and the other gives up.
    for (const int holdMs : {1000, 6500}) {
        const pid_t holder = holdWriteLock(db, holdMs);
        ASSERT_GT(holder, 0);
        const RunResult run = import({"-r", "4:5:6"});
        // Waits for the process that holds the lock, so that it is gone before the cache is read
        // or emptied and leaves no zombie behind.
        waitpid(holder, nullptr, 0);
        if (holdMs < 5000) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(rows("4:5:6").size(), 2u);
            // Empties the cache for the second round, where no rows at all may be found after the
            // importer has given up.
            TestDb(db).exec("delete from epgcache");
        } else {
            EXPECT_EQ(run.out, "SQL error: database is locked\n");
            EXPECT_EQ(run.status, 255);
            EXPECT_TRUE(rows("4:5:6").empty());
        }
    }
}

// Two imports of one file, started together while the receiver writes: the
// second reads where the cache ends only after the first has committed.
TEST_F(ImportTest, ConcurrentImportsStoreEachEventOnce) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        const time_t start = toMinute(now + 3600) + i * 600;
        text += listingLineAt(start, {{0, "P" + std::to_string(i)}}) + "\n";
        // Starts are ten minutes apart and rise with i, so the ids must be exactly 1 to 50. A
        // second set of rows, or ids from two runs mixed together, would break the comparison.
        expected.push_back(row(i + 1, start, 30));
    }
    writeFile(list, text);
    // The lock, held for a second, keeps both imports waiting, so they compete for the database
    // instead of running neatly one after the other.
    const pid_t holder = holdWriteLock(db, 1000);
    ASSERT_GT(holder, 0);
    const std::vector<std::string> args = {"-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"};
    // startQuarnel returns the process id without waiting for the end, unlike runQuarnel, so the
    // two really run at the same time.
    const pid_t first = startQuarnel(args), second = startQuarnel(args);
    for (const pid_t pid : {first, second}) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The exit code means something only if the process ended by itself, so that is tested
        // first. Both have to succeed: the later one finds the events there and has nothing to
        // add.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(rows("4:5:6"), expected);
}

TEST_F(ImportTest, ServiceReferenceIsCheckedAndLookedUpOnlyByName) {
    writeFile(list, listingLineAt(toMinute(now + 3600), {}) + "\n");
    // The forms refused are words, too few or too many parts, hex, leading zeros, a part above
    // 65535, blanks at either end, an empty part, signs and a piece of SQL.
    for (const char* bad :
         {"abc", "1:2", "0x1045:2:2045", "01045:2:2045", "4165:2:2045:9", "4165:2:65536", " 1:2:3",
          "1:2:3 ", "1::3", "1:-2:3", "1:+2:3", "x'; drop table epgcache; --"}) {
        const RunResult run = import({"-r", bad});
        EXPECT_EQ(run.out, "Invalid service reference '" + std::string(bad) + "'\n");
        EXPECT_EQ(run.status, 255) << bad;
        // Also when a name is found: the reference is wrong all the same.
        EXPECT_EQ(import({"-n", "Beta", "-r", bad}).status, 255) << bad;
    }
    // The query itself needs the table, so it also shows that the reference containing a drop
    // statement was never run as SQL.
    EXPECT_EQ(TestDb(db).queryInt("select count(*) from epgcache"), 0);

    // An unnamed service does not capture a run given by reference only.
    TestDb(db).exec(
        "insert into services values ('5:6:7', '', 'P');"
        "insert into services values ('0:0:0', 'Zero', 'P');"
        "insert into services values ('65535:65535:65535', 'Top', 'P');"
        "insert into services values ('4165:2:2045', 'Other', 'P');");
    // Includes both ends of the range, 0 and 65535. 4165:2:2045 is the accepted spelling of
    // 0x1045:2:2045, which was refused above.
    for (const char* good : {"1:2:3", "0:0:0", "65535:65535:65535", "4165:2:2045"}) {
        const RunResult run = import({"-r", good});
        EXPECT_EQ(run.out, "") << good;
        EXPECT_EQ(run.status, 0) << good;
        EXPECT_EQ(rows(good).size(), 1u) << good;
    }
    // These runs give no name, and one service has an empty one. Were the missing name looked up
    // all the same, it would match that service and take the events away from the reference.
    EXPECT_TRUE(rows("5:6:7").empty());
}

}  // namespace
