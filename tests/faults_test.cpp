// The importer under bad input and faults: it says what went wrong, stores
// all or nothing of a run, and leaves the database intact.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "testutil.h"

namespace {

// Gives each test its own directory, a database with one service and a path for the list. The
// tests write the list, run the real program on it and then look at its output, its status and the
// database file.
class FaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.path("guide.db");
        list = dir.path("list.txt");
        makeDatabase(db, "insert into services values ('1:2:3', 'Alpha', 'P');");
        first = toMinute(time(nullptr) + 3600);
    }

    std::vector<std::string> importArgs() const {
        return {"-t", "uk_rt", "-d", db, "-f", list, "-n", "Alpha"};
    }

    // `n` good lines from `first` on, ten a minute.
    std::string goodLines(int n) const {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += listingLineAt(first + 60 * (i / 10), {{0, "Programme " + std::to_string(i)},
                                                          {17, std::string(150, 'd')}}) +
                    "\n";
        }
        return text;
    }

    // Opens the database anew for each count, so it reads what the finished run left in the file.
    long long count() { return TestDb(db).queryInt("select count(*) from epgcache"); }
    bool intact() {
        TestDb check(db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(check.handle(), "pragma integrity_check", -1, &stmt, nullptr);
        // A sound database gives the single row "ok"; otherwise the rows describe the damage. The
        // text is copied into a string before the statement that owns it is finalized.
        const bool ok =
            sqlite3_step(stmt) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
        sqlite3_finalize(stmt);
        return ok;
    }

    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::string db, list;
    time_t first = 0;
};

TEST_F(FaultTest, BadLinesAreRefusedAndGoodOnesImported) {
    std::mt19937 rng(7);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());
    for (char& c : garbage) {
        if (c == '~') c = '-';  // no accidental 23-field line
    }
    const std::string good = listingLineAt(first, {{0, "Good"}});
    // The explicit length keeps the part after the zero byte; a plain literal would end at "Nul".
    const std::string withNul = listingLineAt(first + 60, {{0, std::string("Nul\0Byte", 8)}});
    const std::string badUtf8 =
        listingLineAt(first + 120, {{0, "Caf\xE9 \xC3\x28"}, {17, "\xFF\xFE"}});
    // Takes off the last separator and its field; the next line adds an empty field instead.
    const std::string fields22 = good.substr(0, good.rfind('~'));
    const std::string fields24 = good + "~";
    const std::string huge(10 * 1024 * 1024, 'x');
    writeFile(list, garbage + "\n" + good + "\n" + huge + "\n" + withNul + "\n" + fields22 + "\n" +
                        fields24 + "\n" + badUtf8 + "\n");
    const RunResult run = runQuarnel(importArgs());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Every refused line says so, one line each; nothing else is printed.
    const size_t refused = static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
    // The random bytes can contain line breaks, so the exact number is open. The four certain ones
    // are the garbage, the huge line and the two with a wrong field count.
    EXPECT_GE(refused, 4u);
    std::string expected;
    for (size_t i = 0; i < refused; ++i) expected += "error setting data\n";
    EXPECT_EQ(run.out, expected);
    // The good line, the one with a zero byte and the one with broken UTF-8.
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(
        TestDb(db).queryInt("select count(*) from epgcache where instr(eitData, x'4E756C00427974') "
                            "and instr(eitData, x'436166E920C328')"),
        0);
    // The bytes after the zero are stored too, and below, the broken UTF-8 is found unchanged.
    EXPECT_EQ(TestDb(db).queryInt(
                  "select count(*) from epgcache where instr(eitData, x'4E756C00427974')"),
              1);
    EXPECT_EQ(TestDb(db).queryInt(
                  "select count(*) from epgcache where instr(eitData, x'436166E920C328')"),
              1);
}

TEST_F(FaultTest, ReadOnlyDatabaseStoresNothing) {
    writeFile(list, goodLines(3));
    // A row from before the run, so that the count of 1 below shows it neither added nor removed
    // anything.
    TestDb(db).exec("insert into epgcache values ('1:2:3', 1, 100, 200, 1, x'00')");
    // The run may switch to another user, who must still be able to enter the directory.
    ASSERT_EQ(chmod(dir.path("").c_str(), 0755), 0);
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
    // The group is changed first, because after setuid the process may no longer do so. Status 126
    // sets a failed switch apart from the 255 expected below.
    const RunResult run = runQuarnel(importArgs(), [] {
        // Root writes to any file; run as nobody so that the mode holds.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    });
    EXPECT_EQ(run.out, "SQL error: attempt to write a readonly database\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(intact());
}

TEST_F(FaultTest, FullDiskStoresNothingOfTheRun) {
    writeFile(list, goodLines(2000));
    struct stat st;
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    // The descriptions alone come to 2000 * 150 = 300,000 bytes, far above the 64 KB of room left.
    const rlim_t limit = static_cast<rlim_t>(st.st_size) + 64 * 1024;
    const RunResult run = runQuarnel(importArgs(), [limit] {
        // Files may not grow past the limit: the disk is full for this process.
        signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, a write past the limit fails with an error that the program can
        // report, instead of ending it.
        const struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(run.out.substr(0, 11), "SQL error: ") << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(intact());

    // The limit was set in the child process only, so this run is free of it.
    EXPECT_EQ(runQuarnel(importArgs()).status, 0) << "with room, the same import completes";
    EXPECT_EQ(count(), 2000);
}

TEST_F(FaultTest, KilledImportLeavesAllOrNothingAndResumes) {
    const int n = 20000;
    writeFile(list, goodLines(n));
    const std::string journal = db + "-journal";
    int killedWhileWriting = 0;
    // Different delays let the kill land at different stages of the run.
    for (const int delayMs : {0, 1, 3, 10, 30}) {
        // Each round starts from an empty table, which the check for ids from 1 to n relies on.
        TestDb(db).exec("delete from epgcache");
        const pid_t pid = startQuarnel(importArgs());
        ASSERT_GT(pid, 0);
        // Wait for the run's transaction to start writing, then kill it.
        int status = 0;
        bool exited = false;
        // SQLite keeps a rollback journal beside the database while a transaction writes, so its
        // presence marks the moment. The wait gives up after about 20000 * 0.5 ms = 10 seconds.
        for (int waited = 0; waited < 20000 && access(journal.c_str(), F_OK) != 0; ++waited) {
            // A run that is already over is reaped here and must not be killed or waited for
            // again.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            usleep(500);
        }
        if (!exited) {
            usleep(static_cast<useconds_t>(delayMs) * 1000);
            // Counted only if the journal is still there just before the kill; a run that has
            // committed proves nothing about interruption.
            if (access(journal.c_str(), F_OK) == 0) ++killedWhileWriting;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        // On the next read SQLite rolls back what the journal left unfinished, so a partial import
        // must show as no rows.
        const long long stored = count();
        EXPECT_TRUE(stored == 0 || stored == n)
            << stored << " rows, killed " << delayMs << " ms in";
        EXPECT_TRUE(intact());

        // Whether the killed run stored nothing or everything, importing the same list again must
        // end at exactly n rows.
        const RunResult again = runQuarnel(importArgs());
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(TestDb(db).queryInt("select count(*) = " + std::to_string(n) +
                                      " and min(eventId) = 1 and max(eventId) = " +
                                      std::to_string(n) + " from epgcache"),
                  1)
            << "ids continue without gaps";
    }
    EXPECT_GT(killedWhileWriting, 0) << "no kill landed while the run was writing";
}

}  // namespace
