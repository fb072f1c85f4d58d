/*
 * Splits a command into words and runs it as a child in its own process group, reading its output
 * through a pipe. runGrabber forks, then loops: read a little, try to reap the child, check the
 * stop signal, the time spent and the output size. A run past a limit goes through stopGroup; one
 * that ends by itself is judged by its exit status and the size of its file. In both cases the log
 * is written before a caught signal is raised again. The caught signal sits in one global, so two
 * runs must not overlap in a process.
 */
#include "sync/cgrabber.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "sync/cstatefolder.h"

namespace {

typedef std::chrono::steady_clock tClock;

// The child's exit status when its set-up or execvp fails; a grabber that itself exits with 127 is
// reported the same way.
const int kCannotRun = 127;
// What the grabber printed is kept to its end, this much of it.
const size_t kLogKept = 64 * 1024;
const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t gStopSignal = 0;

void onStopSignal(int signal) { gStopSignal = signal; }

double secondsSince(tClock::time_point start) {
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// While the grabber runs, the signals that stop the sync are caught, so
// that the grabber is stopped first; those ignored (nohup) stay ignored.
class cStopSignals {
  public:
    // The flag is cleared before the handlers go in, so a signal from an earlier run cannot stop
    // this one. Each old action is saved first, as restore() needs it.
    cStopSignals() {
        gStopSignal = 0;
        for (size_t i = 0; i < 3; ++i) {
            struct sigaction catching = {};
            catching.sa_handler = onStopSignal;
            sigemptyset(&catching.sa_mask);
            sigaction(kStopSignals[i], nullptr, &_previous[i]);
            if (_previous[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &catching, nullptr);
        }
    }
    ~cStopSignals() { restore(); }

    void restore() {
        for (size_t i = 0; i < 3; ++i) sigaction(kStopSignals[i], &_previous[i], nullptr);
    }
    // Ends the process as the signal caught asked, if one was.
    void endIfAsked() {
        // The old actions go back before the raise, else the handler here would just set the flag
        // again. With the default action the process ends in raise; with a handler of the
        // program's own the call returns.
        const int signal = gStopSignal;
        if (signal == 0) return;
        restore();
        raise(signal);
    }

  private:
    struct sigaction _previous[3];
};

// The last 64 KB of what the grabber printed.
class cLogTail {
  public:
    void add(const char* data, size_t length) {
        _text.append(data, length);
        // Cut only past 128 KB, back to 64 KB, so that not every call moves the text; text() makes
        // the final cut.
        if (_text.size() > 2 * kLogKept) _text.erase(0, _text.size() - kLogKept);
    }
    std::string text() const {
        return _text.size() > kLogKept ? _text.substr(_text.size() - kLogKept) : _text;
    }
    // The last line with something on it, for saying why the grabber failed.
    std::string lastLine() const {
        // Walks back line by line, `end` being where the line stops. For "a\nerror\n\n" it goes 9,
        // 8, 7: the first two lines are empty, the third runs from 2 to 7 and gives "error".
        size_t end = _text.size();
        while (end > 0) {
            const size_t start = _text.rfind('\n', end - 1);
            const size_t from = start == std::string::npos ? 0 : start + 1;
            if (end > from && _text.find_first_not_of(" \t\r", from) < end) {
                const std::string line = _text.substr(from, end - from);
                return line.size() > 200 ? line.substr(0, 200) + "..." : line;
            }
            if (start == std::string::npos) break;
            end = start;
        }
        return std::string();
    }

  private:
    std::string _text;
};

// Runs in the child: never returns.
[[noreturn]] void execGrabber(const std::vector<std::string>& words, int out) {
    // Its own process group, so that stopping it stops what it started.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    // The copies dup2 makes stay open across exec, while the pipe's own ends close there. With
    // /dev/null as input, a grabber that asks a question gets an end of file instead of waiting.
    if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(kCannotRun);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, since exit would also flush output buffers copied from the parent.
    _exit(kCannotRun);
}

// Reads what the grabber printed and is there now; false at its end.
bool readOutput(int fd, cLogTail& tail, int waitMs) {
    struct pollfd ready = {fd, POLLIN, 0};
    // A time-out, or a poll cut short by a signal, is not the end of the output: both count as
    // still open.
    if (poll(&ready, 1, waitMs) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) tail.add(buffer, static_cast<size_t>(got));
    return got > 0 || (got < 0 && errno == EINTR);
}

// Stops the grabber's process group: asked first, then made to.
void stopGroup(pid_t child, int out, cLogTail& tail, bool reaped) {
    kill(-child, SIGTERM);
    int status = 0;
    // At most 40 turns of 50 ms, 2 s in all. Output is read meanwhile, as a grabber blocked on a
    // full pipe could not finish.
    for (int i = 0; i < 40 && !reaped; ++i) {
        reaped = waitpid(child, &status, WNOHANG) == child;
        if (!reaped) readOutput(out, tail, 50);
    }
    // Sent even when the child has ended, for members of its group that outlived SIGTERM.
    kill(-child, SIGKILL);
    if (!reaped) waitpid(child, &status, 0);
}

// Writes the log anew; a log that cannot be written costs the run nothing.
void keepLog(cStateFolder& folder, const std::string& log, const std::string& text) {
    const int fd = folder.create(log);
    if (fd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    close(fd);
}

off_t sizeOf(const std::string& file) {
    struct stat info;
    return stat(file.c_str(), &info) == 0 ? info.st_size : 0;
}

}  // namespace

// `inWord` is kept apart from `word` so that "" still gives an empty word. Quotes may open inside
// a word: a"b c"d is the one word ab cd. No escape character is known.
bool commandWords(const std::string& command, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : command) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return quote == 0;
}

tGrabberResult runGrabber(const std::string& command, int days, cStateFolder& folder,
                          const std::string& output, const std::string& log,
                          const tGrabberLimits& limits) {
    tGrabberResult result;
    std::vector<std::string> words;
    if (!commandWords(command, words) || words.empty()) {
        result.reason = "no grabber named";
        return result;
    }
    const std::string outputFile = folder.file(output);
    words.insert(words.end(), {"--days", std::to_string(days), "--quiet", "--output", outputFile});
    // A file left by an earlier run would otherwise pass for this run's output.
    unlink(outputFile.c_str());
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.reason = "could not start the grabber";
        return result;
    }
    cStopSignals signals;
    const tClock::time_point start = tClock::now();
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        result.reason = "could not start the grabber";
        return result;
    }
    if (child == 0) execGrabber(words, pipeFds[1]);
    // With this end left open here, the pipe would never report its end.
    close(pipeFds[1]);
    // Parent and child both set the group, so that it exists whichever of them runs first.
    setpgid(child, child);
    cLogTail tail;
    int status = 0;
    bool reaped = false, open = true;
    while (!reaped) {
        if (open) open = readOutput(pipeFds[0], tail, 50);
        // At the end of the output poll no longer waits, so the sleep keeps the loop from
        // spinning.
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Tried before the limits, so that a grabber that has just ended is not reported as
        // stopped.
        reaped = waitpid(child, &status, WNOHANG) == child;
        if (reaped) break;
        if (gStopSignal != 0) {
            result.reason = "stopped, as the sync was";
        } else if (secondsSince(start) >= static_cast<double>(limits.budget)) {
            result.reason = "stopped after its " + std::to_string(limits.budget) + " s";
        } else if (limits.maxBytes > 0 && sizeOf(outputFile) > limits.maxBytes) {
            result.reason = "stopped: its output passed " +
                            std::to_string(limits.maxBytes / (1024 * 1024)) + " MiB";
        } else {
            continue;
        }
        stopGroup(child, pipeFds[0], tail, false);
        break;
    }
    // What it left running in its group ends with it; what it printed last
    // is read for a moment more (a process of another group may hold it).
    if (reaped && open) kill(-child, SIGKILL);
    for (int i = 0; i < 20 && open; ++i) open = readOutput(pipeFds[0], tail, 50);
    close(pipeFds[0]);
    result.seconds = secondsSince(start);
    // Written before endIfAsked(), which may end the process.
    keepLog(folder, log, tail.text());
    result.said = tail.lastLine();
    signals.endIfAsked();
    // A stopped run leaves here: `status` holds an exit status only when the loop above reaped the
    // child.
    if (!result.reason.empty()) return result;
    if (WIFSIGNALED(status)) {
        result.reason = "killed by signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == kCannotRun) {
        result.reason = "'" + words[0] + "' could not be run";
    } else if (WEXITSTATUS(status) != 0) {
        result.reason = "exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (sizeOf(outputFile) == 0) {
        result.reason = "wrote no guide";
    } else if (limits.maxBytes > 0 && sizeOf(outputFile) > limits.maxBytes) {
        result.reason =
            "wrote more than " + std::to_string(limits.maxBytes / (1024 * 1024)) + " MiB";
    } else {
        result.succeeded = true;
    }
    return result;
}
