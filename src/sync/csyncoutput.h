#ifndef QUARNEL_CSYNCOUTPUT_H
#define QUARNEL_CSYNCOUTPUT_H

#include <ostream>
#include <string>
#include <vector>

// Where quarnel-sync says what it does: information on standard output,
// warnings and errors on standard error, each line with the journal's
// priority when systemd reads it, and only failures when asked to be quiet.
class cSyncOutput {
  public:
    // How loud a line is: the journal's priorities.
    enum tLevel { ERROR = 3, WARNING = 4, INFO = 6 };

    cSyncOutput(std::ostream& out, std::ostream& err) : _out(out), _err(err) {}
    void setJournal(bool journal) { _journal = journal; }
    void setQuiet(bool quiet) { _quiet = quiet; }

    void say(tLevel level, const std::string& text);
    // What a reader or the cache said, each line after `prefix`: the
    // cache's failures as errors, the rest as warnings.
    void sayLines(const std::vector<std::string>& lines, const std::string& prefix);

  private:
    std::ostream& _out;
    std::ostream& _err;
    bool _journal = false;
    bool _quiet = false;
};

// What the cache says when it fails, not what a reader says.
bool isCacheLine(const std::string& line);

#endif
