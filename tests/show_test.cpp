// quarnel-show run as a program over databases filled by the importer.
#include <gtest/gtest.h>

#include <algorithm>

#include "dvb/ceventview.h"
#include "dvb/displaytext.h"
#include "guide/ctovreldata.h"
#include "show/cshow.h"
#include "testutil.h"

namespace {

// The tests see the tool only from outside: its output, its error text and its exit status. Across
// this file 0 stands for a run that worked, 1 for a check that found problems and 2 for a usage
// error or a database that cannot be read.
RunResult runShow(const std::vector<std::string>& args) {
    return runProgram(QUARNEL_SHOW_BIN, args);
}

// Each test gets a new fixture, hence its own directory and database, so a test may add, damage or
// replace rows without touching the next one. Expected ids and counts start from the two events
// stored here.
class ShowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.path("guide.db");
        // The two events meet without overlapping: the first runs from 08:00 for 30 minutes, the
        // second from 08:30 for 120, up to 10:30. A clean --check depends on this, and later tests
        // place events against that 10:30 end.
        makeDatabase(db, "insert into services values ('1:2:3', 'Alpha', 'P');");
        // 2027-01-15 08:00 UTC; the rows are written as the importer writes them.
        const std::vector<std::string> lines = {
            listingLine({{0, "News"}, {16, "News and Current Affairs"}, {17, "Headlines."}},
                        "15/01/2027", "08:00", "30"),
            listingLine({{0, "Film\x01Night"}, {1, "The \"End\""}, {15, "15"}, {16, "Film"}},
                        "15/01/2027", "08:30", "120"),
        };
        int id = 1;
        for (const std::string& line : lines) insert("1:2:3", id++, line);
    }

    // Builds the blob with the importer's own record class, so that the tool reads what an import
    // would leave. A failed ASSERT in here returns from this helper only; the calling test carries
    // on with its row missing.
    void insert(const std::string& key, int id, const std::string& line) {
        cTovrelData record(key);
        ASSERT_TRUE(record.setEventData(line, 0));
        // The id goes into the first two bytes of the event data, so it has to be set before the
        // bytes are taken out.
        record.setEventId(id);
        U8* bytes = nullptr;
        int len = 0;
        record.getEventStruct(bytes, len);
        // The start column comes from the same record as the blob. Were the two to differ, the
        // tool would report the event as a problem, as it does for event 3 of service 4:4:4 below.
        insertRaw(key, id, static_cast<int>(record.getStartTime()),
                  std::vector<U8>(bytes, bytes + len));
        // getEventStruct hands over an array that the caller must free; the vector above has its
        // own copy by now.
        delete[] bytes;
    }

    // Writes any bytes at all under any key, id and start time, so a test can store data the
    // encoder would not produce, or a start column that contradicts the header inside the blob.
    void insertRaw(const std::string& key, int id, int start, const std::vector<U8>& bytes) {
        TestDb conn(db);
        // A failed prepare leaves this null, and stepping a null statement returns an error code,
        // so the one check on the step catches that failure too.
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(conn.handle(), "insert into epgcache values (?, ?, ?, 0, 1, ?)", -1,
                           &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, id);
        sqlite3_bind_int(stmt, 3, start);
        // Parameters are numbered by question mark, not by column: the blob is the sixth column
        // but the fourth parameter. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
        sqlite3_bind_blob(stmt, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }

    // Fixes the local time that the views print. With it 1800000000 reads as 2027-01-15 08:00 and
    // +0000 on a machine in any zone.
    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::string db;
};

// A dash stands for each absent field, and --long adds the description on a line of its own, which
// the second event lacks. The control character in the title comes out as the four characters
// \x01, while the quotes stay as they are.
TEST_F(ShowTest, ListsEventsAsText) {
    const RunResult run = runShow({"-d", db, "--long"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "    id  start                 length  title | short text | minimum age | genre | marks\n"
        "== service 1:2:3 (Alpha)\n"
        "     1  Fri 2027-01-15 08:00  0:30  News | - | - | news/current affairs\n"
        "        Headlines.\n"
        "     2  Fri 2027-01-15 08:30  2:00  Film\\x01Night | The \"End\" | 15+ | movie/drama\n");
    // The long and short options must select alike, and a name must lead to the same listing as
    // the key it belongs to.
    EXPECT_EQ(runShow({"--db", db, "--name", "Alpha"}).out, runShow({"-d", db, "-r", "1:2:3"}).out);
    EXPECT_EQ(runShow({"-d", db, "-r", "9:9:9"}).out, "");
}

// One object to a line, without the heading lines of the text view. Absent values differ by type:
// an age is null, a text is an empty string and a list is an empty array. The start of 1800001800
// is the first one plus 30 minutes.
TEST_F(ShowTest, ListsEventsAsJsonLines) {
    const RunResult run = runShow({"-d", db, "--json", "-r", "1:2:3"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "{\"service\":\"1:2:3\",\"eventId\":1,\"start\":1800000000,\"startLocal\":"
        "\"2027-01-15T08:00:00+0000\",\"duration\":1800,\"language\":\"eng\",\"title\":\"News\","
        "\"shortText\":\"\",\"description\":\"Headlines.\",\"minimumAge\":null,\"content\":32,"
        "\"genre\":\"news/current affairs\",\"marks\":[],\"crids\":[],\"problems\":[]}\n"
        "{\"service\":\"1:2:3\",\"eventId\":2,\"start\":1800001800,\"startLocal\":"
        "\"2027-01-15T08:30:00+0000\",\"duration\":7200,\"language\":\"eng\",\"title\":"
        "\"Film\\u0001Night\",\"shortText\":\"The \\\"End\\\"\",\"description\":\"\","
        "\"minimumAge\":15,\"content\":16,\"genre\":\"movie/"
        "drama\",\"marks\":[],\"crids\":[],\"problems\":[]}\n");
}

TEST_F(ShowTest, ShowsWhatTheImporterStored) {
    // Listing lines give times as hours and minutes, so a start with odd seconds could not come
    // back as the same number in the output.
    const time_t start = toMinute(time(nullptr) + 7200);
    const std::string list = dir.path("list.txt");
    // The description of 300 characters is longer than one DVB descriptor can hold, as its length
    // is a single byte. It must be spread over several and come back joined, with no gap at the
    // seams. The 95 minutes return as 5700 seconds in JSON and as 1:35 in the text.
    writeFile(
        list,
        listingLineAt(
            start,
            {{0, "Imported"}, {2, "3/7"}, {15, "18"}, {16, "Cookery"}, {17, std::string(300, 'x')}},
            "95") +
            "\n");
    // Both programs are given only the name Beta; this row is what ties it to the key 5:5:5 that
    // the output shows.
    TestDb(db).exec("insert into services values ('5:5:5', 'Beta', 'P')");
    ASSERT_EQ(runQuarnel({"-t", "uk_rt", "-d", db, "-f", list, "-n", "Beta"}).status, 0);
    // Hides the fixture's member of the same name. Breaking the time down as UTC matches the
    // tool's local time, because that member has set the zone to UTC.
    struct tm utc;
    gmtime_r(&start, &utc);
    char when[64];
    strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S+0000", &utc);
    EXPECT_EQ(runShow({"-d", db, "-j", "-n", "Beta"}).out,
              "{\"service\":\"5:5:5\",\"eventId\":1,\"start\":" + std::to_string(start) +
                  ",\"startLocal\":\"" + when +
                  "\",\"duration\":5700,\"language\":\"eng\",\"title\":\"Imported\","
                  "\"shortText\":\"Episode 3 of 7\",\"description\":\"" +
                  std::string(300, 'x') +
                  "\",\"minimumAge\":18,\"content\":165,\"genre\":\"cooking\","
                  "\"marks\":[],\"crids\":[],\"problems\":[]}\n");
    strftime(when, sizeof when, "%a %Y-%m-%d %H:%M", &utc);
    EXPECT_EQ(runShow({"-d", db, "-r", "5:5:5"}).out,
              std::string("    id  start                 length  title | short text | minimum age "
                          "| genre | marks\n") +
                  "== service 5:5:5 (Beta)\n     1  " + when +
                  "  1:35  Imported | Episode 3 of 7 | 18+ | cooking\n");
}

// Each row is broken in its own way, and each must still get a line that says what is wrong.
// Service 4:4:4 has no row among the services, so its heading carries the key alone.
TEST_F(ShowTest, SaysWhatIsWrongAndGoesOn) {
    // With no whole header to read, the listing shows the id as -1, although the id column holds
    // 1.
    insertRaw("4:4:4", 1, 0, {0x00, 0x01, 0x02});  // shorter than a header
    // The header announces 9 bytes of descriptors (the low 12 bits of 0x20 0x09) but 3 follow, and
    // the descriptor at byte 12 claims 7 bytes where 1 is left. Both faults are reported, joined
    // by a semicolon.
    insertRaw("4:4:4", 2, 0, {0, 2, 0x9E, 0x8B, 0, 0, 0, 0, 0, 0, 0x20, 0x09, 0x4D, 0x07, 'e'});
    // Sound in itself: the header says midnight on 1970-01-01 and announces no descriptors. The
    // fault is the start column, which holds 5 where the header gives 0.
    insertRaw("4:4:4", 3, 5, {0, 3, 0x9E, 0x8B, 0, 0, 0, 0, 0, 0, 0x20, 0x00});
    // The hour byte 0x0A is not a pair of decimal digits, so the start is shown as a question mark
    // while the length is still read. The loop length of 2 is right, but a short event descriptor
    // with no content lacks even its language and text lengths.
    insertRaw("4:4:4", 4, 0, {0, 4, 0x9E, 0x8B, 0x0A, 0, 0, 0, 0, 0, 0x20, 0x02, 0x4D, 0x00});
    const RunResult run = runShow({"-d", db, "-r", "4:4:4"});
    // Damaged events do not make a listing fail; only --check turns them into a status of 1.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "    id  start                 length  title | short text | minimum age | genre | marks\n"
        "== service 4:4:4\n"
        "    -1  ?  ?  - | - | - | -  !! event data is 3 bytes, shorter than the 12-byte header\n"
        "     2  Thu 1970-01-01 00:00  0:00  - | - | - | -  !! descriptor loop length is 9 but 3 "
        "bytes follow the header; descriptor at byte 12 runs past the end of the loop\n"
        "     4  ?  0:00  - | - | - | -  !! start time is not a valid time of day; short event "
        "descriptor at byte 12 has inconsistent lengths\n"
        "     3  Thu 1970-01-01 00:00  0:00  - | - | - | -  !! start 1970-01-01 00:00:00 "
        "differs from the startTime column 1970-01-01 00:00:05\n");
}

TEST_F(ShowTest, CheckReportsProblemsAndOverlaps) {
    // The summary line is printed even when there is nothing to report, so an empty output can't
    // be mistaken for a passed check.
    const RunResult clean = runShow({"-d", db, "--check"});
    EXPECT_EQ(clean.out, "checked 2 events: 0 problems\n");
    EXPECT_EQ(clean.status, 0);

    // Starts at 10:30, the minute event 2 ends, which is not an overlap. It runs until 11:30.
    insert("1:2:3", 3, listingLine({{0, "Late"}}, "15/01/2027", "10:30", "60"));
    // One minute before event 3 ends, the smallest overlap a listing can express. It is reported
    // once, against the later event, and counted as one problem.
    insert("1:2:3", 4, listingLine({{0, "Clash"}}, "15/01/2027", "11:29", "5"));
    // The same time as event 3 but on another service: overlaps are looked for within a service
    // only.
    insert("7:7:7", 1, listingLine({{0, "Other"}}, "15/01/2027", "10:30", "5"));
    const RunResult run = runShow({"-d", db, "-c"});
    EXPECT_EQ(run.out,
              "1:2:3 event 4: overlaps event 3 (2027-01-15 10:30, 1:00)\n"
              "checked 5 events: 1 problem\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(ShowTest, CheckFindsEventsNestedInALongOne) {
    // Points the fixture's path at a new, empty database, so insert and the tool both leave the
    // two events of SetUp behind and the count is 4.
    makeDatabase(db = dir.path("nested.db"));
    insert("1:2:3", 1, listingLine({{0, "Long"}}, "15/01/2027", "10:00", "240"));
    insert("1:2:3", 2, listingLine({{0, "Inside"}}, "15/01/2027", "11:00", "30"));
    // Event 2 has ended at 11:30, so comparing this one with its direct neighbour would find
    // nothing. The check must remember that event 1 runs from 10:00 to 14:00.
    insert("1:2:3", 3, listingLine({{0, "Also"}}, "15/01/2027", "13:00", "30"));
    // Starts exactly when the long event ends, and so must not be reported.
    insert("1:2:3", 4, listingLine({{0, "After"}}, "15/01/2027", "14:00", "30"));
    const RunResult run = runShow({"-d", db, "--check"});
    EXPECT_EQ(run.out,
              "1:2:3 event 2: overlaps event 1 (2027-01-15 10:00, 4:00)\n"
              "1:2:3 event 3: overlaps event 1 (2027-01-15 10:00, 4:00)\n"
              "checked 4 events: 2 problems\n");
}

// The example guide imported, with its films and stories: the marks and CRIDs
// in every view.
TEST_F(ShowTest, ShowsMarksAndCridsInEveryView) {
    // The script writes the guide to its standard output, which is saved to a file for the
    // importer. A failing script stops the test here, not at a puzzling mismatch later.
    const RunResult guide = runProgram("/bin/bash", {QUARNEL_EXAMPLES "/make-guide.sh"});
    ASSERT_EQ(guide.status, 0);
    writeFile(dir.path("guide.xml"), guide.out);
    TestDb(db).exec("insert into services values ('4165:2:2045', 'Example One', 'P')");
    ASSERT_EQ(runQuarnel({"-t", "xmltv", "-d", db, "-f", dir.path("guide.xml"), "-c", "one.example",
                          "-n", "Example One"})
                  .status,
              0);
    // The marks follow the genre on the event's line, while the CRIDs are indented lines of their
    // own below it, each with its kind in brackets.
    const std::string text = runShow({"-d", db, "-n", "Example One", "--long"}).out;
    EXPECT_NE(text.find("  Late Story | S2 Ep1 | - | movie/drama | 16:9 AD S SL\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("| 12+ | movie/drama | HD S\n"), std::string::npos);
    EXPECT_NE(text.find("Writer: Wil Writer. Stars: 4/5. Premiere.\n"), std::string::npos);
    EXPECT_NE(text.find("        crid://guide.example.org/EP00077700 (series)\n"),
              std::string::npos);
    // Here marks and CRIDs are arrays, so the same values can be picked out without splitting the
    // text.
    const std::string json = runShow({"-d", db, "-n", "Example One", "--json"}).out;
    EXPECT_NE(json.find("\"marks\":[\"16:9\",\"AD\",\"S\",\"SL\"],\"crids\":["
                        "\"crid://guide.example.org/EP00077700.0001 (programme)\","
                        "\"crid://guide.example.org/EP00077700 (series)\"]"),
              std::string::npos)
        << json;
    const std::string page = runShow({"-d", db, "--html"}).out;
    EXPECT_NE(page.find("HD S"), std::string::npos);
    EXPECT_NE(page.find("crid://guide.example.org/EP00077700.0001 (programme)"), std::string::npos);
}

// A key and a name with an escape sequence, through every view: none lets it
// reach the terminal or the page raw.
TEST_F(ShowTest, EveryViewEscapesKeysAndNames) {
    const std::string key = "\x1B[31m:1:1";
    // The literal is split after \x9B because a hex escape takes in every hex digit that follows;
    // unsplit, it would swallow the 0 of "0m". The name thus holds both a plain escape byte and
    // the two-byte UTF-8 form of a C1 control.
    TestDb(db).exec("insert into services values ('" + key +
                    "', 'Red\x1B[0m\xC2\x9B"
                    "0m', 'P')");
    insert(key, 1, listingLine({{0, "A"}}, "15/01/2027", "08:00", "30"));
    // Overlaps the event before it by 15 minutes, so that --check has a problem to print and the
    // key appears in that view as well.
    insert(key, 2, listingLine({{0, "B"}}, "15/01/2027", "08:15", "30"));
    const std::vector<std::vector<std::string>> views = {
        {"-d", db}, {"-d", db, "--check"}, {"-d", db, "--json"}, {"-d", db, "--html"}};
    for (const auto& args : views) {
        const RunResult run = runShow(args);
        EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << args.back();
        EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos) << args.back();
    }
    EXPECT_NE(runShow({"-d", db}).out.find("== service \\x1B[31m:1:1 (Red\\x1B[0m\\u009B0m)\n"),
              std::string::npos);
    EXPECT_NE(runShow({"-d", db, "--check"}).out.find("\\x1B[31m:1:1 event 2: overlaps event 1"),
              std::string::npos);
}

// Services in the order people look for them: by name, then key; those
// without a name last. (By key as text, "10:…" would come before "9:…".)
TEST_F(ShowTest, ListingAndPageOrderServicesByNameThenKey) {
    // In plain byte order "beta" would come after "Zulu"; it is expected before it, so case must
    // not decide. The two spellings of beta then count as the same name, and 10:1:1 is expected
    // ahead of 9:1:1.
    TestDb(db).exec(
        "insert into services values ('10:1:1', 'beta', 'P');"
        "insert into services values ('9:1:1', 'Beta', 'P');"
        "insert into services values ('2:1:1', 'Zulu', 'P');");
    // Stored in an order unlike the expected one, so that insertion order cannot pass the test.
    // 5:5:5 has events but no services row: it is the one without a name.
    for (const char* key : {"2:1:1", "10:1:1", "9:1:1", "5:5:5"})
        insert(key, 1, listingLine({{0, "X"}}, "15/01/2027", "09:00", "30"));
    const std::string listing = runShow({"-d", db}).out;
    std::vector<size_t> at;
    for (const char* heading :
         {"== service 1:2:3 (Alpha)", "== service 10:1:1 (beta)", "== service 9:1:1 (Beta)",
          "== service 2:1:1 (Zulu)", "== service 5:5:5\n"})
        at.push_back(listing.find(heading));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << listing;
    // A heading that is not found gives npos, the largest size_t, which would still count as
    // sorted if it came last. Sorting alone is therefore not enough.
    EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0) << listing;
    const std::string page = runShow({"-d", db, "--html"}).out;
    EXPECT_LT(page.find("(9:1:1)"), page.find("(2:1:1)"));
    EXPECT_LT(page.find("(10:1:1)"), page.find("(9:1:1)"));
}

// A cache that cannot be read to its end is an error in every view, not a
// short listing or a clean check.
TEST_F(ShowTest, ADamagedCacheIsAnErrorInEveryView) {
    // About 400,000 bytes of blobs, to make the file span many pages. The ids start at 11, clear
    // of the two that SetUp stored.
    TestDb(db).exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
        "insert into epgcache select '1:2:3', i + 10, 1800000000 + i * 60, 0, 1, "
        "randomblob(200) from n");
    std::string bytes = readFile(db);
    // The damage below lands at byte 245,760, so the file must reach well past that; 80 blocks of
    // 4096 leave a margin. In a shorter file the replacement would throw or hit the very end.
    ASSERT_GT(bytes.size(), 4096u * 80);
    // Overwrites one block in the middle and leaves the start of the file alone, so the database
    // still opens and the failure comes while rows are being read.
    bytes.replace(4096 * 60, 4096, std::string(4096, '\xFF'));
    writeFile(db, bytes);
    for (const char* view : {"--long", "--check", "--json", "--html"}) {
        const RunResult run = runShow({"-d", db, view});
        EXPECT_EQ(run.status, 2) << view;
        EXPECT_EQ(run.err,
                  "quarnel-show: cannot read the EPG cache: database disk image is "
                  "malformed\n")
            << view;
    }
}

TEST_F(ShowTest, CheckReportsRatingsReservedForTheBroadcaster) {
    // A rating byte of 0x12, as ages above 18 were stored before: tag 0x55 at the end.
    std::vector<U8> bytes = {0, 9,    0xEF, 0xEC, 0x08, 0,   0,   0,   0x30,
                             0, 0x20, 0x0D, 0x4D, 0x05, 'e', 'n', 'g', 0,
                             0, 0x55, 0x04, 'G',  'B',  'R', 0x12};
    // Id and start agree with the header, which leaves the rating as the only problem. The offset
    // in the message adds up from the bytes: 12 of header and 7 of short event descriptor put the
    // rating descriptor at byte 19.
    insertRaw("9:9:9", 9, 1800000000, bytes);
    const RunResult run = runShow({"-d", db, "-r", "9:9:9", "--check"});
    EXPECT_EQ(run.out,
              "9:9:9 event 9: parental rating 0x12 at byte 19 is reserved for the broadcaster, "
              "not a minimum age\n"
              "checked 1 events: 1 problem\n");
    EXPECT_EQ(run.status, 1);
}

// Events further apart than the page's 31 days: the page shows the last 31,
// and the two it cannot place are counted as problems and say why.
TEST_F(ShowTest, PageCountsAndExplainsEventsItCannotPlace) {
    // 45 days after the events of SetUp. The page follows the latest event, so it is the two older
    // ones that fall outside.
    insert("1:2:3", 3, listingLine({{0, "Far"}}, "01/03/2027", "08:00", "30"));
    const std::string page = runShow({"-d", db, "--html"}).out;
    EXPECT_NE(page.find(": 3 events, 1 service, <span id=\"problems\">2</span> with problems"),
              std::string::npos);
    size_t explained = 0;
    // Stepping one character past each match finds the next. The explanation must appear as often
    // as the page's own count of problems says: twice.
    for (size_t at = 0; (at = page.find("!! starts outside the 31 days the page shows (2027-01-29 "
                                        "to 2027-03-01)",
                                        at)) != std::string::npos;
         ++at)
        ++explained;
    EXPECT_EQ(explained, 2u);
}

// Uses a database of its own with no services or events, so that each message comes from the
// command line and not from the data.
TEST(ShowCommandLine, HelpVersionAndErrors) {
    TempDir dir;
    const std::string db = dir.path("guide.db");
    makeDatabase(db);
    const RunResult help = runShow({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: quarnel-show -d FILE"), std::string::npos);
    EXPECT_EQ(runShow({"--version"}).out, "quarnel-show 0.1\n");
    // Asking for help wins over a database given beside it, and the short form prints the same
    // text.
    EXPECT_EQ(runShow({"-d", db, "-?"}).out, help.out);
    // --html FILE and --html=FILE write the same page.
    ASSERT_EQ(runShow({"-d", db, "--html", dir.path("a.html")}).status, 0);
    ASSERT_EQ(runShow({"-d", db, "--html=" + dir.path("b.html")}).status, 0);
    EXPECT_NE(readFile(dir.path("a.html")).find("<!DOCTYPE html>"), std::string::npos);
    // Only the lengths are compared, so a text that differs between the two runs at the same width
    // does not fail the test.
    EXPECT_EQ(readFile(dir.path("a.html")).size(), readFile(dir.path("b.html")).size());
    // Two services under one name, for the case where -n cannot decide. The message must list both
    // keys, so the user can choose one with -r.
    TestDb(db).exec(
        "insert into services values ('7:7:7', 'Twin', 'P');"
        "insert into services values ('8:8:8', 'Twin', 'P')");
    const struct {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{}, "quarnel-show: no database given (-d FILE)"},
        {{"-d", db, "-n", "Twin"},
         "quarnel-show: 2 services are named 'Twin': 7:7:7 8:8:8; name one with -r KEY"},
        {{"-d", db, "--xmltv", "--check"}, "quarnel-show: --xmltv cannot go with --check"},
        {{"-d", db, "-w", "24"}, "quarnel-show: -w goes with --xmltv"},
        {{"-d", db, "--xmltv", "-w", "0"}, "quarnel-show: -w takes hours from 1 to 8784, not '0'"},
        {{"-d"}, "quarnel-show: option '-d' needs a value"},
        {{"--bogus", "-d", db}, "quarnel-show: unknown option '--bogus'"},
        {{"-d", db, "extra"}, "quarnel-show: unexpected argument 'extra'"},
        {{"-d", db, "-n", "A", "-r", "1:2:3"}, "quarnel-show: give either -n or -r, not both"},
        {{"-d", db, "-n", "Nobody"}, "quarnel-show: no service named 'Nobody'"},
        {{"-d", dir.path("missing.db")},
         "quarnel-show: cannot open database '" + dir.path("missing.db") +
             "': unable to open database file"},
        {{"-d", db, "-r", "01:2:3"},
         "quarnel-show: invalid service reference '01:2:3' (sid:onid:tsid, decimal, without "
         "leading zeros)"},
        {{"-d", db, "-r", "9:9:9"}, "quarnel-show: no service has the key '9:9:9'"},
        {{"-d", db, "--json", "--check"}, "quarnel-show: --json cannot go with --check"},
        {{"-d", db, "--html", "--json"}, "quarnel-show: --json cannot go with --html"},
    };
    // Conflicts between options are reported before anything is looked up: "-n A" with -r gets the
    // message about giving both, though no service is called A.
    for (const auto& c : cases) {
        const RunResult run = runShow(c.args);
        EXPECT_EQ(run.out, "");
        // Only the first line is fixed; whatever follows it on the error stream may change freely.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
        EXPECT_EQ(run.status, 2);
    }
}

TEST(ShowText, EscapesForPeopleAndForJson) {
    const struct {
        std::string text, visible, json;
    } cases[] = {
        {"plain", "plain", "\"plain\""},
        {"a\nb\x7f", "a\\x0Ab\\x7F", "\"a\\u000ab\\u007f\""},
        {"caf\xC3\xA9", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"caf\xE9", "caf\\xE9", "\"caf\\u00e9\""},
        {"\xC3", "\\xC3", "\"\\u00c3\""},
        {"\xA3"
         "5 \xE2\x82\xAC",
         "\\xA35 \xE2\x82\xAC", "\"\\u00a35 \xE2\x82\xAC\""},
        {"q\"b\\", "q\"b\\", "\"q\\\"b\\\\\""},
        {std::string("n\0l", 3), "n\\x00l", "\"n\\u0000l\""},
        // C1 controls (CSI, NEL), which terminals act on; U+00A0 is a character.
        {"a\xC2\x9B"
         "31m\xC2\x85\xC2\xA0",
         "a\\u009B31m\\u0085\xC2\xA0", "\"a\\u009b31m\\u0085\xC2\xA0\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleText(c.text), c.visible);
        EXPECT_EQ(jsonString(c.text), c.json);
    }
}

}  // namespace

namespace {

// The box as a guide source: what the cache holds (imported programmes rich
// in what a guide says, and events of the box's own) as XMLTV that
// tv_validate_file accepts, and that the importer reads into a second
// cache as the same events.
TEST(XmltvOutput, ValidatesAndReadsBackAsTheSameEvents) {
    TempDir dir;
    // The same services in both databases, so that events can be compared by key. The ampersand in
    // the first name has to be escaped in the XML.
    const std::string services =
        "insert into services values ('1:2:3', 'Alpha & Co', 'P');"
        "insert into services values ('4:5:6', 'Beta', 'P');";
    const std::string first = dir.path("first.db"), second = dir.path("second.db");
    makeDatabase(first, services);
    makeDatabase(second, services);
    // The next full hour, strictly later than now: at 10:20 it is 11:00, and at 11:00 sharp it is
    // 12:00.
    const time_t base = (time(nullptr) / 3600 + 1) * 3600;
    // Alpha's programmes run for 60 and then 30 minutes, back to back; Beta's single one starts
    // with Alpha's first and lasts 150.
    const std::string at[] = {xmltvTime(base), xmltvTime(base + 3600), xmltvTime(base + 5400),
                              xmltvTime(base + 9000)};
    writeFile(
        dir.path("guide.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
        "<programme start=\"" +
            at[0] + "\" stop=\"" + at[1] +
            "\" channel=\"a\">"
            "<title lang=\"en\">Caf\xC3\xA9 &amp; Stories</title>"
            "<sub-title lang=\"en\">The Return</sub-title>"
            "<desc lang=\"de\">Eine Geschichte.</desc>"
            "<credits><director>Jane Doe</director><actor>A1</actor><actor>A2</actor></credits>"
            "<date>2019</date><category>Comedy</category><category>Film</category>"
            "<country>GB</country>"
            "<episode-num system=\"xmltv_ns\">0.7/12.</episode-num>"
            "<episode-num system=\"crid\">crid://example.org/p1</episode-num>"
            "<video><quality>HDTV</quality></video><audio><stereo>stereo</stereo></audio>"
            "<subtitles type=\"teletext\"/><rating system=\"BBFC\"><value>15</value></rating>"
            "<star-rating><value>4/5</value></star-rating></programme>\n"
            "<programme start=\"" +
            at[1] + "\" stop=\"" + at[2] +
            "\" channel=\"a\">"
            "<title>S2 Ep1</title><sub-title>S2 Ep1</sub-title>"
            "<video><aspect>16:9</aspect></video><subtitles type=\"deaf-signed\"/>"
            "<rating system=\"FSK\"><value>12</value></rating></programme>\n"
            "<programme start=\"" +
            at[0] + "\" stop=\"" + at[3] +
            "\" channel=\"b\">"
            "<title>Plain</title><episode-num system=\"onscreen\">Part 2</episode-num>"
            "</programme>\n</tv>\n");
    writeFile(dir.path("in.map"), "a 1:2:3\nb 4:5:6\n");
    ASSERT_EQ(runQuarnel({"-t", "xmltv", "-d", first, "-f", dir.path("guide.xml"), "-m",
                          dir.path("in.map")})
                  .status,
              0);
    // Beta's event as the box's own.
    TestDb(first).exec("update epgcache set source = 0 where serviceKey = '4:5:6'");

    const std::string out = dir.path("out.xml");
    const RunResult shown = runShow({"-d", first, "--xmltv", out});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::string xml = readFile(out);
    EXPECT_NE(xml.find("<display-name>Alpha &amp; Co</display-name>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<channel id=\"1.2.3.dvb\">"), std::string::npos) << xml;
    // The guide gave the episode as 0.7/12. but the total of 12 is not expected in the output,
    // only season and episode.
    EXPECT_NE(xml.find("<episode-num system=\"xmltv_ns\">0.7.</episode-num>"), std::string::npos)
        << xml;
    // Against the DTD that Debian's xmltv-util installs, not one fetched.
    const RunResult valid = runProgram("/usr/bin/tv_validate_file", {out},
                                       [] { setenv("XMLTV_SUPPLEMENT", "/usr/share/xmltv", 1); });
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err << xml;
    // Standard output and a window of an hour: Alpha's first programme and Beta's.
    const RunResult hour = runShow({"-d", first, "--xmltv", "-w", "1"});
    EXPECT_EQ(hour.status, 0) << hour.err;
    EXPECT_EQ(std::count(hour.out.begin(), hour.out.end(), '\n') > 0, true);
    size_t programmes = 0;
    // The blank after the name keeps the search to opening tags with attributes.
    for (size_t i = hour.out.find("<programme "); i != std::string::npos;
         i = hour.out.find("<programme ", i + 1))
        ++programmes;
    EXPECT_EQ(programmes, 2u) << hour.out;

    // Channel ids in the output are made from the keys, 1:2:3 becoming 1.2.3.dvb, so this map has
    // to undo that for the second import.
    writeFile(dir.path("back.map"), "1.2.3.dvb 1:2:3\n4.5.6.dvb 4:5:6\n");
    const RunResult back =
        runQuarnel({"-t", "xmltv", "-d", second, "-f", out, "-m", dir.path("back.map")});
    ASSERT_EQ(back.status, 0) << back.out;
    // Event by event: the same times and the same bytes after the id.
    const auto events = [](const std::string& file) {
        // substr counts from 1 in SQLite, so starting at 3 drops the two id bytes, which may
        // differ between the caches. The source column is left out as well, having been changed in
        // the first one. The fixed order lets the lists be compared row by row.
        std::vector<std::string> rows;
        TestDb(file).eachRow(
            "select serviceKey, startTime, stopTime, hex(substr(eitData, 3)) from epgcache "
            "order by serviceKey, startTime",
            [&](sqlite3_stmt* row) {
                std::string text;
                // The text SQLite returns is valid only until the row moves on, so each column is
                // copied into the string at once.
                for (int c = 0; c < 4; ++c)
                    text +=
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(row, c))) +
                        " ";
                rows.push_back(text);
            });
        return rows;
    };
    EXPECT_EQ(events(second), events(first));
    // Two empty lists would be equal too; this makes sure that all three programmes took part.
    EXPECT_EQ(events(first).size(), 3u);
}

}  // namespace
