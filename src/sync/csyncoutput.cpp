/*
 * Sends each message to one of two streams by its level, optionally marked with that level as
 * "<4>", and tells a cache failure from a reader's remark by how the line begins.
 */
#include "sync/csyncoutput.h"

bool isCacheLine(const std::string& line) {
    // Each length is that of its literal and must change with it.
    return line.compare(0, 10, "SQL error:") == 0 ||
           line.compare(0, 20, "Message from sqlite:") == 0 ||
           line.compare(0, 18, "Unable to read the") == 0;
}

void cSyncOutput::say(tLevel level, const std::string& text) {
    if (_quiet && level == INFO) return;
    std::ostream& to = level == INFO ? _out : _err;
    if (_journal) to << "<" << static_cast<int>(level) << ">";
    // endl flushes, so a line is out before the next step starts.
    to << text << std::endl;
}

void cSyncOutput::sayLines(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines) say(isCacheLine(line) ? ERROR : WARNING, prefix + line);
}
