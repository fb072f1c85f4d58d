/*
 * Runs programs in child processes for the tests, prepares and queries SQLite databases, and
 * builds listing lines and timestamps. runProgram and startProgram both fork and hand over to
 * execProgram, which puts the emulator's words in front of the project's own binaries; the first
 * collects both output streams and waits, the second returns at once. runMeasured sends the same
 * kind of run through /usr/bin/time and reads the figure back from a temporary file. The classes
 * that change the disk, std::cout or TZ undo it in their destructors, so their scope decides how
 * long the change lasts.
 */
#include "testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

// The text counts to the byte: the space after "arguments." and the empty last line belong to it.
const char kGeneralHelp[] =
    "Quarnel 0.1\n"
    "General options:\n"
    " -?            help (this page)\n"
    " -d <file>     location of database\n"
    " -f <file>     file to import\n"
    " -t <type>     type of file to import\n"
    "Some readers may require additional arguments. \n"
    "Use -? with the selected type to see a list of options\n"
    "\n";

ArgV::ArgV(std::vector<std::string> args) : args_(std::move(args)) {
    args_.insert(args_.begin(), "quarnel");
    // Pointers are taken only after the insert, which may move the strings. For {"-d", "x"} this
    // gives argc 3 and four pointers, the last one the null that ends argv.
    for (std::string& a : args_) pointers_.push_back(&a[0]);
    pointers_.push_back(nullptr);
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/quarnel-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

TempDir::~TempDir() {
    // Write permission comes back first: rm cannot empty a directory that a test has made
    // read-only.
    const std::string cmd = "chmod -R u+w '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) std::cerr << "could not remove " << dir_ << "\n";
}

namespace {

// Reads until end of file, which a pipe reports only once every copy of its write end is closed,
// and then closes `fd`.
std::string drain(int fd) {
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

}  // namespace

namespace {

// The emulator that runs cross-built programs, empty for native builds.
std::vector<std::string> runner() {
    std::vector<std::string> words;
    const std::string list = QUARNEL_RUNNER;
    size_t begin = 0;
    while (begin < list.size()) {
        // With no further '|', find gives npos and min turns it into the end of the list. Empty
        // pieces are dropped, so "a||b" yields "a" and "b".
        const size_t end = std::min(list.find('|', begin), list.size());
        if (end > begin) words.push_back(list.substr(begin, end - begin));
        begin = end + 1;
    }
    return words;
}

[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    // Only these four programs get the emulator's words; anything else, such as /usr/bin/time, is
    // started directly.
    if (program == QUARNEL_BIN || program == QUARNEL_SHOW_BIN || program == QUARNEL_MAP_BIN ||
        program == QUARNEL_SYNC_BIN)
        words = runner();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 is the shell's status for a command not found.
    _exit(127);
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::function<void()>& inChild) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        // Runs after the redirection, so whatever it writes to descriptors 1 and 2 lands in the
        // result too.
        if (inChild) inChild();
        execProgram(program, args);
    }
    // The parent's copies of the write ends must go before draining, or the reads would never see
    // end of file.
    close(out[1]);
    close(err[1]);
    RunResult result;
    // Standard error stays small, so reading the whole output first cannot block.
    result.out = drain(out[0]);
    result.err = drain(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as a shell does it: signal 9 becomes 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult runQuarnel(const std::vector<std::string>& args, const std::function<void()>& inChild) {
    return runProgram(QUARNEL_BIN, args, inChild);
}

bool underEmulator() { return !runner().empty(); }

bool peakMemoryMeansWhatItSays() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return !underEmulator();
#endif
}

RunResult runMeasured(const std::string& program, const std::vector<std::string>& args,
                      const std::function<void()>& inChild) {
    // Measured by a small program of its own: a child forked from the tests
    // would start with the tests' memory.
    char peakFile[] = "/tmp/quarnel-peak-XXXXXX";
    const int fd = mkstemp(peakFile);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    // %M is the peak resident size in KB; -o keeps it out of the program's standard error.
    std::vector<std::string> words = {"-f", "%M", "-o", peakFile};
    // execProgram will see /usr/bin/time as the program, so the emulator has to be put in front of
    // `program` here.
    const std::vector<std::string> emulator = runner();
    words.insert(words.end(), emulator.begin(), emulator.end());
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    RunResult result = runProgram("/usr/bin/time", words, inChild);
    const std::string peak = readFile(peakFile);
    unlink(peakFile);
    // time says how the program ended before its figure: the figure is last.
    const size_t lastLine = peak.find_last_of('\n', peak.size() >= 2 ? peak.size() - 2 : 0);
    // The search starts before the final newline. "5120\n" has no earlier one, so reading starts
    // at 0; with a message line ahead, it starts just after that line's newline.
    result.peakKb = atol(peak.c_str() + (lastLine == std::string::npos ? 0 : lastLine + 1));
    return result;
}

pid_t startQuarnel(const std::vector<std::string>& args) { return startProgram(QUARNEL_BIN, args); }

// The caller gets the child's pid and has to wait for it.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execProgram(program, args);
    }
    return pid;
}

void makeDatabase(const std::string& file, const std::string& extraSql) {
    // Opening creates the file if needed. The schema runs first so that `extraSql` can use its
    // tables, and the connection is closed on return.
    TestDb db(file);
    db.exec(readFile(QUARNEL_SCHEMA));
    if (!extraSql.empty()) db.exec(extraSql);
}

TestDb::TestDb(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
}

TestDb::~TestDb() { sqlite3_close(db_); }

void TestDb::exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it, since the exception still needs
        // it.
        const std::string text = msg ? msg : "?";
        sqlite3_free(msg);
        throw std::runtime_error("SQL failed: " + text + " in " + sql);
    }
}

long long TestDb::queryInt(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    long long value = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

std::string TestDb::queryText(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    std::string value;
    // The column's text belongs to the statement, so it is copied into `value` before the
    // finalize.
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr)
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
}

// Pointers that `row` obtains from the statement hold only until the next step; copy what must
// outlive the call.
void TestDb::eachRow(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    while (sqlite3_step(stmt) == SQLITE_ROW) row(stmt);
    sqlite3_finalize(stmt);
}

std::vector<unsigned char> TestDb::blobOf(sqlite3_stmt* row, int column) {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
    // An empty blob comes as a null pointer with length 0, which makes an empty vector.
    return std::vector<unsigned char>(bytes, bytes + sqlite3_column_bytes(row, column));
}

// A file that cannot be opened gives "", the same as an empty one.
std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

struct CaptureStdout::Impl {
    std::ostringstream buffer;
    std::streambuf* saved;
};

CaptureStdout::CaptureStdout() : impl_(new Impl) {
    // Only this process's std::cout is diverted; printf and child processes still write to
    // descriptor 1.
    impl_->saved = std::cout.rdbuf(impl_->buffer.rdbuf());
}

CaptureStdout::~CaptureStdout() {
    // std::cout must get its old buffer back before the one in `impl_` is deleted.
    std::cout.rdbuf(impl_->saved);
    delete impl_;
}

std::string CaptureStdout::text() const { return impl_->buffer.str(); }

ScopedTimeZone::ScopedTimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // Copied because the setenv below may invalidate the pointer from getenv. `had_` keeps an
    // unset TZ apart from an empty one.
    if (had_) saved_ = old;
    setenv("TZ", tz, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (had_) {
        setenv("TZ", saved_.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

std::string listingLine(const std::vector<std::pair<int, std::string>>& fields,
                        const std::string& date, const std::string& time,
                        const std::string& minutes) {
    std::vector<std::string> f(23);
    // The defaults go in first so that `fields` can override them; indices must lie in 0 to 22,
    // and the last of two equal ones wins.
    f[3] = f[14] = f[15] = "0";
    f[19] = date;
    f[20] = time;
    f[22] = minutes;
    for (const auto& field : fields) f[static_cast<size_t>(field.first)] = field.second;
    std::string line = f[0];
    for (size_t i = 1; i < f.size(); ++i) line += "~" + f[i];
    return line;
}

std::string listingLineAt(time_t start, const std::vector<std::pair<int, std::string>>& fields,
                          const std::string& minutes) {
    struct tm utc;
    // The line has no seconds: a start of 12:45:30 UTC is written as 12:45.
    gmtime_r(&start, &utc);
    char date[32], time[16];
    strftime(date, sizeof date, "%d/%m/%Y", &utc);
    strftime(time, sizeof time, "%H:%M", &utc);
    return listingLine(fields, date, time, minutes);
}

// For example, 125 becomes 120.
time_t toMinute(time_t start) { return start - start % 60; }

pid_t holdWriteLock(const std::string& file, int ms) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        sqlite3* other = nullptr;
        sqlite3_open(file.c_str(), &other);
        // "begin immediate" takes the write lock at once, where a plain begin would wait for the
        // first write.
        const int rc = sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr);
        const char flag = rc == SQLITE_OK ? '1' : '0';
        if (write(ready[1], &flag, 1) != 1) _exit(2);
        // The sleep starts after the report, so the caller has about `ms` milliseconds of held
        // lock from then on.
        usleep(static_cast<useconds_t>(ms) * 1000);
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        _exit(0);
    }
    char flag = '0';
    // Blocks until the child has reported; '0' means it did not get the lock.
    const bool locked = read(ready[0], &flag, 1) == 1 && flag == '1';
    close(ready[0]);
    close(ready[1]);
    return locked ? pid : -1;
}

std::string xmltvTime(time_t t) {
    char text[32];
    struct tm utc;
    gmtime_r(&t, &utc);
    // Time 0 gives "19700101000000 +0000"; the offset is literal because the fields are already
    // UTC.
    strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &utc);
    return text;
}
