#ifndef QUARNEL_CGRABBER_H
#define QUARNEL_CGRABBER_H

#include <string>
#include <vector>

// The outcome of running an XMLTV grabber once.
struct tGrabberResult {
    bool succeeded = false;
    std::string reason;  // why it failed
    double seconds = 0;
};

// `command` split at blanks into the program and its arguments.
std::vector<std::string> commandWords(const std::string& command);

// Runs the grabber `command` without a shell, with the options every XMLTV
// grabber takes appended (--days `days` --quiet --output `output`), its
// standard output and error going to `log`. It is stopped, with the
// processes it started, once `budget` seconds have passed. A grabber fails
// when it cannot be run, ends with another status than 0 or writes nothing.
tGrabberResult runGrabber(const std::string& command, int days, const std::string& output,
                          const std::string& log, long long budget);

#endif
