#ifndef QUARNEL_TESTUTIL_H
#define QUARNEL_TESTUTIL_H

#include <sqlite3.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// A directory that is removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

// An argument vector as main receives it: "quarnel" and then `args`.
class ArgV {
  public:
    explicit ArgV(std::vector<std::string> args);
    ArgV(const ArgV&) = delete;
    ArgV& operator=(const ArgV&) = delete;
    int argc() const { return static_cast<int>(args_.size()); }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

// Output and exit status of one run of a program.
struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
    // The program's peak resident memory in KB, when it was measured.
    long peakKb = -1;
};

// Runs `program` with `args` (argv[1] onwards) and waits for it;
// `inChild` runs in the child just before the program starts.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::function<void()>& inChild = {});
RunResult runQuarnel(const std::vector<std::string>& args,
                     const std::function<void()>& inChild = {});
// runProgram, with the peak memory as /usr/bin/time measures it (that of the
// emulator, when the programs run under one).
RunResult runMeasured(const std::string& program, const std::vector<std::string>& args,
                      const std::function<void()>& inChild = {});
// Whether the programs run under an emulator, where time and memory say little.
bool underEmulator();
// Whether a program's peak memory means what it says: not under an
// emulator, nor under the sanitizers, whose bookkeeping takes memory too.
bool peakMemoryMeansWhatItSays();
// Starts the importer, or `program`, without waiting; its output is discarded.
pid_t startQuarnel(const std::vector<std::string>& args);
pid_t startProgram(const std::string& program, const std::vector<std::string>& args);

// Holds the write lock of database `file` from another process for `ms`
// milliseconds, as the receiver does while it writes; returns that process
// (to wait for) once the lock is held, or -1.
pid_t holdWriteLock(const std::string& file, int ms);

// Creates a database from the example schema, then runs `extraSql` on it.
void makeDatabase(const std::string& file, const std::string& extraSql = "");

// A connection for checking what a database holds.
class TestDb {
  public:
    explicit TestDb(const std::string& file);
    ~TestDb();
    void exec(const std::string& sql);
    // The first column of the first row as an integer (0 for no row).
    long long queryInt(const std::string& sql);
    // The same as text ("" for no row or NULL).
    std::string queryText(const std::string& sql);
    // Hands each row of `sql` to `row`, a statement stepped to it.
    void eachRow(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row);
    // Column `column` of the row as bytes.
    static std::vector<unsigned char> blobOf(sqlite3_stmt* row, int column);
    sqlite3* handle() { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

std::string readFile(const std::string& file);
void writeFile(const std::string& file, const std::string& text);

// Everything written to std::cout while the object lives.
class CaptureStdout {
  public:
    CaptureStdout();
    ~CaptureStdout();
    std::string text() const;

  private:
    struct Impl;
    Impl* impl_;
};

// The general help text, as the program prints it.
extern const char kGeneralHelp[];

// Sets the process's time zone for the object's lifetime.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz);
    ~ScopedTimeZone();

  private:
    std::string saved_;
    bool had_;
};

// A listing line of 23 fields: empty texts, "0" numbers, the given date,
// time and duration, and `fields` (index → text) on top.
std::string listingLine(const std::vector<std::pair<int, std::string>>& fields,
                        const std::string& date = "15/01/2006", const std::string& time = "12:45",
                        const std::string& minutes = "90");
// A listing line for a programme starting at `start` (read under TZ=UTC).
std::string listingLineAt(time_t start, const std::vector<std::pair<int, std::string>>& fields,
                          const std::string& minutes = "30");
// `start` rounded down to the minute, as a listing can state it.
time_t toMinute(time_t start);
// A time as XMLTV writes it, in UTC: "YYYYMMDDhhmmss +0000".
std::string xmltvTime(time_t t);

#endif
