/*
 * Runs an external program as a child process under a time budget and turns its end into a result.
 * The command is split into words and given its options; the child points its output at the log
 * and becomes the program, while the parent polls until it ends or stops it. The wait status is
 * judged first, then the output file, and a failure's reason closes with the log's last line.
 */
#include "cgrabber.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

typedef std::chrono::steady_clock tClock;

// The status shells give for a command not found. A grabber that itself exits with 127 is reported
// the same way.
const int kCannotRun = 127;

double secondsSince(tClock::time_point start) {
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// Runs in the child: never returns.
[[noreturn]] void execGrabber(const std::vector<std::string>& words, const std::string& log) {
    // Its own process group, so that stopping it stops what it started.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
        _exit(kCannotRun);
    // The pointers lead into `words`, which must stay unchanged until execvp; the list has to end
    // with a null pointer.
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached when execvp fails. Unlike exit, _exit runs no exit handlers and flushes no stream
    // buffers copied from the parent.
    _exit(kCannotRun);
}

// Waits for `child` up to `budget` seconds from `start`; stops it after.
// Its wait status, or -1 when it had to be stopped.
int waitOrStop(pid_t child, tClock::time_point start, long long budget) {
    int status = 0;
    while (secondsSince(start) < static_cast<double>(budget)) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return status;
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A negative pid signals the whole process group. The child then has about 2 s (40 waits of 50
    // ms) to end before SIGKILL.
    kill(-child, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// The log's last line, for saying why the grabber failed.
std::string lastLine(const std::string& log) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last.size() > 200 ? last.substr(0, 200) + "..." : last;
}

}  // namespace

std::vector<std::string> commandWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : command) {
        if (c == ' ' || c == '\t') {
            // A run of blanks leaves the word empty, so it adds nothing. Quotes have no special
            // meaning: an argument cannot contain a blank.
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

tGrabberResult runGrabber(const std::string& command, int days, const std::string& output,
                          const std::string& log, long long budget) {
    tGrabberResult result;
    std::vector<std::string> words = commandWords(command);
    if (words.empty()) {
        result.reason = "no grabber named";
        return result;
    }
    words.insert(words.end(), {"--days", std::to_string(days), "--quiet", "--output", output});
    // A guide left by an earlier run would otherwise pass the check for written output below.
    unlink(output.c_str());
    const tClock::time_point start = tClock::now();
    const pid_t child = fork();
    if (child < 0) {
        result.reason = "could not start the grabber";
        return result;
    }
    if (child == 0) execGrabber(words, log);
    const int status = waitOrStop(child, start, budget);
    result.seconds = secondsSince(start);
    struct stat written;
    const std::string said = lastLine(log);
    // Tested before the macros, since -1 is no wait status they could read.
    if (status == -1) {
        result.reason = "stopped after its " + std::to_string(budget) + " s";
    } else if (WIFSIGNALED(status)) {
        result.reason = "killed by signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == kCannotRun) {
        result.reason = "'" + words[0] + "' could not be run";
    } else if (WEXITSTATUS(status) != 0) {
        result.reason = "exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (stat(output.c_str(), &written) != 0 || written.st_size == 0) {
        result.reason = "wrote no guide";
    } else {
        result.succeeded = true;
        return result;
    }
    if (!said.empty()) result.reason += ": " + said;
    return result;
}
