/*
 * Looks for the help option and words usage errors. The error text depends on getopt_long's global
 * optind, so it must be written before parsing goes on.
 */
#include "base/toolcmdline.h"

#include <getopt.h>

#include <string>

bool asksForHelp(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-?") return true;
    }
    return false;
}

void reportUsageError(std::ostream& err, const char* program, int opt, char* argv[]) {
    err << program << ": ";
    if (opt == 0) {
        err << "unexpected argument '" << argv[optind] << "'\n";
    } else if (opt == ':') {
        err << "option '" << argv[optind - 1] << "' needs a value\n";
    } else {
        err << "unknown option '" << argv[optind - 1] << "'\n";
    }
}
