/*
 * Drives the SQLite wrapper through its public calls on a database file made anew for each fixture
 * test, and checks the results through separate connections to the same file. SetUp fills and
 * opens the file, a test body reads or writes through the shared pointer, and TearDown closes it,
 * because the object from getInstance is not deleted here and would carry an open connection into
 * the next test. Failures are judged by return value, by untouched output arguments and by the
 * exact text on standard output.
 */
#include "cache/cdbiface.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "testutil.h"

namespace {

// An open cDbIface on a fresh database made from the example schema.
class DbIfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir.path("guide.db");
        // In SQL a doubled quote stands for one, so the second name is stored as Quote's; "x". The
        // other rows give a NULL key and provider, and one name held by two services.
        makeDatabase(file,
                     "insert into services values ('1:2:3', 'Alpha', 'Prov');"
                     "insert into services values ('4:5:6', 'Quote''s; \"x\"', 'Q');"
                     "insert into services values (NULL, 'Nulls', NULL);"
                     "insert into services values ('7:8:9', 'Twice', 'first');"
                     "insert into services values ('9:9:9', 'Twice', 'second');");
        db = cDbIface::getInstance();
        // A fatal failure here skips the test body, so no test runs on a closed database.
        ASSERT_TRUE(db->openDb(file));
    }
    void TearDown() override { db->closeDb(); }

    TempDir dir;
    std::string file;
    cDbIface* db = nullptr;
};

// A name pasted into the SQL text would end at its own quote. Finding no row still counts as
// success and leaves both outputs as they were; NULL columns come back as empty strings.
TEST_F(DbIfaceTest, ServiceLookupBindsTheNameLiterally) {
    struct Case {
        std::string name, key, provider;
    };
    const Case cases[] = {
        {"Alpha", "1:2:3", "Prov"},
        {"Quote's; \"x\"", "4:5:6", "Q"},
        {"Nulls", "", ""},
        {"Twice", "7:8:9", "first"},
        {"alpha", "unchanged", "unchanged"},
        {"", "unchanged", "unchanged"},
    };
    for (const Case& c : cases) {
        // Set again for each case, so a value left from the case before cannot pass for a result.
        std::string key = "unchanged", provider = "unchanged";
        EXPECT_TRUE(db->getServiceInfo(c.name, key, provider)) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(provider, c.provider) << c.name;
    }
}

TEST_F(DbIfaceTest, QueriesFailWithoutTheirTables) {
    // The tables go away through a second connection while the wrapper stays open, so its next
    // statements fail.
    TestDb(file).exec("drop table services; drop table epgcache;");
    std::string key = "k", provider = "p";
    int id = 7;
    time_t start = 9;
    EXPECT_FALSE(db->getServiceInfo("Alpha", key, provider));
    EXPECT_FALSE(db->getNextEventIdStartTime("1:2:3", id, start));
    EXPECT_EQ(key, "k");
    EXPECT_EQ(id, 7);
    EXPECT_EQ(start, 9);
    // Capture starts after the two lookups, so the text compared below comes from the insert
    // alone.
    CaptureStdout out;
    EXPECT_FALSE(db->insertEpgData("1:2:3", 1, 2, 3, 1, nullptr, 0));
    EXPECT_EQ(out.text(), "SQL error: no such table: epgcache\n");
}

// The two maxima are independent: event 300 starts at 1000 and event 12 at 5000, and the answer is
// 300 with 5000. With no rows both outputs are set to 0, not left at -5.
TEST_F(DbIfaceTest, MaximaOfOneServiceAndInsertedBytes) {
    int id = -5;
    time_t start = -5;
    ASSERT_TRUE(db->getNextEventIdStartTime("1:2:3", id, start));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(start, 0);

    // The leading zero byte would cut the data to nothing if it were stored as a C string.
    U8* bytes = new U8[4]{0x00, 0x01, 0xFE, 0xFF};
    EXPECT_TRUE(db->insertEpgData("1:2:3", 300, 1000, 2000, 1, bytes, 4));
    bytes[0] = 0x55;  // the row keeps its own copy
    delete[] bytes;
    EXPECT_TRUE(db->insertEpgData("1:2:3", 12, 5000, 6000, 1, nullptr, 0));
    // Larger in both columns, so a maximum taken without the service filter would give 900 and
    // 9000.
    EXPECT_TRUE(db->insertEpgData("other", 900, 9000, 9500, 1, nullptr, 0));
    ASSERT_TRUE(db->getNextEventIdStartTime("1:2:3", id, start));
    EXPECT_EQ(id, 300);
    EXPECT_EQ(start, 5000);

    // Another connection sees committed rows only, so an insert outside beginTransaction must have
    // committed by itself.
    TestDb check(file);
    EXPECT_EQ(check.queryInt("select count(*) from epgcache where serviceKey = '1:2:3' and "
                             "eventId = 300 and startTime = 1000 and stopTime = 2000 and "
                             "source = 1 and eitData = x'0001FEFF'"),
              1);
}

// In SQLite raise(abort) undoes the statement that fired the trigger and keeps the transaction
// open. Events 1 and 3 are therefore committed together while 2 is missing.
TEST_F(DbIfaceTest, RefusedRowAbortsOnlyItselfInsideTheTransaction) {
    TestDb(file).exec(
        "create trigger refuse before insert on epgcache when new.eventId = 2 "
        "begin select raise(abort, 'row refused'); end;");
    CaptureStdout out;
    ASSERT_TRUE(db->beginTransaction());
    EXPECT_TRUE(db->insertEpgData("1:2:3", 1, 10, 20, 1, nullptr, 0));
    EXPECT_FALSE(db->insertEpgData("1:2:3", 2, 10, 20, 1, nullptr, 0));
    EXPECT_TRUE(db->inTransaction());
    EXPECT_TRUE(db->insertEpgData("1:2:3", 3, 10, 20, 1, nullptr, 0));
    EXPECT_TRUE(db->commitTransaction());
    EXPECT_EQ(out.text(), "SQL error: row refused\n");
    EXPECT_EQ(TestDb(file).queryInt("select group_concat(eventId) = '1,3' from epgcache"), 1);
}

TEST_F(DbIfaceTest, WaitsForAWriteLockHeldBriefly) {
    const pid_t holder = holdWriteLock(file, 1000);
    ASSERT_GT(holder, 0);
    const auto before = std::chrono::steady_clock::now();
    CaptureStdout out;
    ASSERT_TRUE(db->beginTransaction());
    EXPECT_TRUE(db->insertEpgData("1:2:3", 1, 10, 20, 1, nullptr, 0));
    EXPECT_TRUE(db->commitTransaction());
    // Taken before waitpid, so the time spent waiting for the child to exit does not count as
    // waiting for the lock.
    const auto waited = std::chrono::steady_clock::now() - before;
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_GE(waited, std::chrono::milliseconds(500)) << "the lock was not in force";
    EXPECT_EQ(TestDb(file).queryInt("select count(*) from epgcache"), 1);
}

}  // namespace

// Reaches the row printer.
struct cDbIfaceInspector {
    // The wrapper travels as the callback's first argument, while the rows come from whichever
    // connection is passed in. A nonzero return from the callback would make sqlite3_exec give
    // SQLITE_ABORT, so SQLITE_OK also shows that each row was accepted.
    static int printRows(cDbIface* db, sqlite3* conn, const char* sql) {
        return sqlite3_exec(conn, sql, cDbIface::callback, db, nullptr);
    }
    static int callback(void* inst, int argc, char** argv, char** names) {
        return cDbIface::callback(inst, argc, argv, names);
    }
};

namespace {

// The result 0 stands both for a service without events and for a failed query, so a caller cannot
// tell the two apart.
TEST_F(DbIfaceTest, MaxEventIdOfOneService) {
    EXPECT_EQ(db->getMaxEventId("1:2:3"), 0);
    TestDb(file).exec(
        "insert into epgcache values ('1:2:3', 300, 5, 6, 1, x'');"
        "insert into epgcache values ('1:2:3', 17, 9, 9, 1, x'');"
        "insert into epgcache values ('4:5:6', 900, 5, 6, 1, x'');");
    EXPECT_EQ(db->getMaxEventId("1:2:3"), 300);
    EXPECT_EQ(db->getMaxEventId(""), 0);
    TestDb(file).exec("drop table epgcache");
    EXPECT_EQ(db->getMaxEventId("1:2:3"), 0);
}

TEST_F(DbIfaceTest, ReadsRowsBackInStartOrder) {
    TestDb(file).exec(
        "insert into epgcache values ('1:2:3', 2, 200, 260, 1, x'0A0B');"
        "insert into epgcache values ('4:5:6', 9, 100, 160, 3, x'FF');"
        "insert into epgcache values ('1:2:3', 1, 100, 160, 1, x'');");
    // Reads until the first false, then once more: stepping a finished SQLite statement again can
    // restart it, and the rows would then repeat. Bytes are shown in decimal, so x'0A0B' becomes
    // "10.11." and an empty blob adds nothing.
    const auto readAll = [this] {
        std::vector<std::string> rows;
        tEpgData row;
        while (db->getEpgCacheData(row)) {
            std::string text = row.serviceKey + " " + std::to_string(row.eventId) + " " +
                               std::to_string(row.startTime) + " " + std::to_string(row.stopTime) +
                               " " + std::to_string(row.source) + " ";
            for (int i = 0; i < row.eitLen; ++i) text += std::to_string(row.eitData[i]) + ".";
            rows.push_back(text);
        }
        EXPECT_FALSE(db->getEpgCacheData(row)) << "stays at the end";
        return rows;
    };
    ASSERT_TRUE(db->selectEpgCacheData("1:2:3"));
    EXPECT_EQ(readAll(),
              std::vector<std::string>({"1:2:3 1 100 160 1 ", "1:2:3 2 200 260 1 10.11."}));
    // Rows are grouped by service first: 4:5:6 starts at 100 but follows the row of 1:2:3 that
    // starts at 200.
    ASSERT_TRUE(db->selectAllEpgCacheData());
    EXPECT_EQ(readAll(), std::vector<std::string>({"1:2:3 1 100 160 1 ", "1:2:3 2 200 260 1 10.11.",
                                                   "4:5:6 9 100 160 3 255."}));
    tEpgData row;
    EXPECT_FALSE(db->getEpgCacheData(row)) << "no select prepared";
}

// sqlite3_exec hands values over as C strings, so the hex of 0A01FF00EE stops before the zero
// byte. The column name is matched by case: the alias EITDATA is printed as plain text.
TEST_F(DbIfaceTest, RowPrinterShowsColumnsAndTheEventBytes) {
    TestDb(file).exec("insert into epgcache values ('1:2:3', 7, 100, NULL, 1, x'0A01FF00EE');");
    CaptureStdout out;
    TestDb conn(file);
    EXPECT_EQ(cDbIfaceInspector::printRows(
                  db, conn.handle(),
                  "select serviceKey, stopTime, eitData, eitData as EITDATA from epgcache"),
              SQLITE_OK);
    EXPECT_EQ(out.text(),
              "serviceKey=1:2:3; \nstopTime=NULL; \nValue: 0a01ff\nEITDATA=\n\x01\xFF; \n");
    EXPECT_EQ(cDbIfaceInspector::callback(nullptr, 0, nullptr, nullptr), -1);
}

// Uses no fixture, so closeDb is also called with nothing open, and twice after an open that
// failed.
TEST(DbIface, OpenNeverCreatesAFileAndCloseIsIdempotent) {
    TempDir dir;
    cDbIface* db = cDbIface::getInstance();
    db->closeDb();
    EXPECT_FALSE(db->openDb(dir.path("missing.db")));
    EXPECT_EQ(db->getLastErrorMsg(), "unable to open database file");
    EXPECT_NE(access(dir.path("missing.db").c_str(), F_OK), 0);
    db->closeDb();
    db->closeDb();
}

}  // namespace
