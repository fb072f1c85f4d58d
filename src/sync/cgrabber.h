#ifndef QUARNEL_CGRABBER_H
#define QUARNEL_CGRABBER_H

#include <string>
#include <vector>

class cStateFolder;

// How one run of an XMLTV grabber may go.
struct tGrabberLimits {
    long long budget = 600;  // seconds it may take
    long long maxBytes = 0;  // the largest output taken; 0 for no limit
};

// The outcome of running an XMLTV grabber once.
struct tGrabberResult {
    bool succeeded = false;
    std::string reason;  // why it failed, in the sync's words
    std::string said;    // the last line it wrote to its log, if any
    double seconds = 0;
};

// `command` as words: split at blanks, except inside double or single
// quotes, which group words and are dropped ("/opt/my grabber" --days 7);
// false when a quote is not closed.
bool commandWords(const std::string& command, std::vector<std::string>& words);

// Runs the grabber `command` without a shell, with the options every XMLTV
// grabber takes appended (--days `days` --quiet --output `output`, a file of
// `folder`), in a process group of its own. What it prints is kept in
// `log` (in `folder`), its last 64 KB. It is stopped, with every process it
// started, once its budget is spent, once its output passes the largest
// taken, and when the sync is told to stop (SIGTERM, SIGINT, SIGHUP): then
// the sync ends as the signal asks, after the grabber. A grabber fails when
// it cannot be run, ends with another status than 0 or writes nothing.
tGrabberResult runGrabber(const std::string& command, int days, cStateFolder& folder,
                          const std::string& output, const std::string& log,
                          const tGrabberLimits& limits);

#endif
