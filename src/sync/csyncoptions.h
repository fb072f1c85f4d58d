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
    bool removeImported = false;
    long jitter = 0;  // seconds
};

// The usage text.
void showSyncUsage(std::ostream& to);

// What reading the command line came to: the run goes on; it is done
// (help or version said on the output); or a usage error, said on the error
// output.
enum tOptionsRead { OPTIONS_GO_ON, OPTIONS_DONE, OPTIONS_WRONG };

// Reads the command line into `options`.
tOptionsRead readSyncOptions(int argc, char* argv[], std::ostream& out, std::ostream& err,
                             tSyncOptions& options);

#endif
