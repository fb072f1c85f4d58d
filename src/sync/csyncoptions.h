#ifndef QUARNEL_CSYNCOPTIONS_H
#define QUARNEL_CSYNCOPTIONS_H

#include <ostream>
#include <string>

// quarnel-sync's command line, read.
struct tSyncOptions {
    std::string configFile = "/etc/quarnel/sync.conf";
    bool verbose = false;
    bool quiet = false;
    bool force = false;
    bool showStatus = false;
    bool fetchOnly = false;
    long jitter = 0;  // seconds
};

// The usage text.
void showSyncUsage(std::ostream& to);

// What readSyncOptions returns when the run goes on.
const int kGoOn = -1;

// Reads the command line into `options`: kGoOn, or the exit status when it
// ends the run (help and version said on `out`, a usage error on `err`).
int readSyncOptions(int argc, char* argv[], std::ostream& out, std::ostream& err,
                    tSyncOptions& options);

#endif
