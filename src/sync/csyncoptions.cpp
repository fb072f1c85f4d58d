/*
 * Turns quarnel-sync's command line into a tSyncOptions and a verdict for the caller. Help and
 * version text goes to `out` and gives OPTIONS_DONE; complaints go to `err` and give
 * OPTIONS_WRONG; a line that passes all the checks gives OPTIONS_GO_ON. Options are set as they
 * are met, so after another verdict `options` may be partly filled. The parsing uses getopt's
 * global variables, so two calls must not overlap.
 */
#include "sync/csyncoptions.h"

#include <getopt.h>

#include <cstdlib>

#include "base/toolcmdline.h"

namespace {

const char kVersion[] = "quarnel-sync 0.1";

}  // namespace

// The exit statuses in this text repeat cSync's kExit constants, 0 to 4, and must change with
// them.
void showSyncUsage(std::ostream& to) {
    to << "Usage: quarnel-sync [-c FILE] [-v|-q] [--force] [--jitter SECONDS] [--status]\n"
          "Fetches every guide the configuration lists, merges them by priority and stores\n"
          "them in the receiver's EPG cache in one run; a guide that cannot be had leaves its\n"
          "services' programmes as they are.\n"
          "\n"
          "  -c, --config FILE    the configuration (default /etc/quarnel/sync.conf)\n"
          "  -v, --verbose        say what each guide gave to each service\n"
          "  -q, --quiet          say nothing but failures\n"
          "      --force          read and store the guides even if none changed\n"
          "      --fetch-only     fetch the guides and keep them in the state folder, for\n"
          "                       quarnel-map, without storing anything\n"
          "      --jitter SECONDS wait a random time up to SECONDS first (for cron)\n"
          "      --status         say how the last runs went, and stop (exit status as a\n"
          "                       run's: 0 all stored, 1 some failed, 3 nothing stored or\n"
          "                       the guide ends within a day)\n"
          "      --remove-imported take every row the importer stored out of the receiver's\n"
          "                       cache (its own events stay), and stop: before giving the\n"
          "                       program up\n"
          "  -h, -?, --help       show this help\n"
          "  -V, --version        show the version\n"
          "\n"
          "Exit status: 0 every guide fetched or unchanged; 1 some failed, the rest stored\n"
          "(those that failed from their last good copies); 2 usage or configuration;\n"
          "3 nothing could be stored; 4 another sync is running.\n";
}

tOptionsRead readSyncOptions(int argc, char* argv[], std::ostream& out, std::ostream& err,
                             tSyncOptions& options) {
    // Long options without a letter get codes from 256 up, beyond any character, so JITTER (257)
    // cannot be mistaken for a short option such as 'c' (99).
    enum { FORCE = 256, JITTER, STATUS, FETCH_ONLY, REMOVE_IMPORTED };
    static const struct option kOptions[] = {
        {"config", required_argument, nullptr, 'c'},
        {"verbose", no_argument, nullptr, 'v'},
        {"quiet", no_argument, nullptr, 'q'},
        {"force", no_argument, nullptr, FORCE},
        {"jitter", required_argument, nullptr, JITTER},
        {"status", no_argument, nullptr, STATUS},
        {"fetch-only", no_argument, nullptr, FETCH_ONLY},
        {"remove-imported", no_argument, nullptr, REMOVE_IMPORTED},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // Asked before the loop because getopt returns '?' for an unknown option too, so -? would end
    // there as an error.
    if (asksForHelp(argc, argv)) {
        showSyncUsage(out);
        return OPTIONS_DONE;
    }
    // getopt keeps its place between calls; 1 starts it at the first argument again. With opterr
    // at 0 it prints nothing itself, which leaves the wording to reportUsageError.
    optind = 1;
    opterr = 0;
    int opt;
    // The leading ':' makes a missing argument come back as ':' instead of '?'.
    while ((opt = getopt_long(argc, argv, ":c:vqhV", kOptions, nullptr)) != -1) {
        switch (opt) {
            case 'c':
                options.configFile = optarg;
                break;
            case 'v':
                options.verbose = true;
                break;
            case 'q':
                options.quiet = true;
                break;
            case FORCE:
                options.force = true;
                break;
            case JITTER: {
                char* end = nullptr;
                const long seconds = strtol(optarg, &end, 10);
                // Text without digits leaves `end` at its start, and "90s" leaves it at the 's';
                // both are refused. A number too big for a long comes back as the largest one,
                // which the limit of a day catches.
                if (end == optarg || *end != '\0' || seconds < 0 || seconds > 86400) {
                    err << "quarnel-sync: --jitter takes 0 to 86400 seconds, not '" << optarg
                        << "'\n";
                    return OPTIONS_WRONG;
                }
                options.jitter = seconds;
                break;
            }
            case STATUS:
                options.showStatus = true;
                break;
            case FETCH_ONLY:
                options.fetchOnly = true;
                break;
            case REMOVE_IMPORTED:
                options.removeImported = true;
                break;
            case 'h':
                showSyncUsage(out);
                return OPTIONS_DONE;
            // Stops at once: a wrong option after -V goes unnoticed, one before it has already
            // failed.
            case 'V':
                out << kVersion << "\n";
                return OPTIONS_DONE;
            default:
                reportUsageError(err, "quarnel-sync", opt, argv);
                showSyncUsage(err);
                return OPTIONS_WRONG;
        }
    }
    // No operands are taken: for "quarnel-sync foo" optind stays 1 while argc is 2.
    if (optind < argc) {
        reportUsageError(err, "quarnel-sync", 0, argv);
        showSyncUsage(err);
        return OPTIONS_WRONG;
    }
    // Checked after the loop, so the order of the two does not matter.
    if (options.verbose && options.quiet) {
        err << "quarnel-sync: -v and -q do not go together\n";
        return OPTIONS_WRONG;
    }
    return OPTIONS_GO_ON;
}
