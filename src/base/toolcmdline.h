#ifndef QUARNEL_TOOLCMDLINE_H
#define QUARNEL_TOOLCMDLINE_H

#include <ostream>

// What quarnel-show and quarnel-map share of their command lines, which
// getopt_long reads: -? as help, and the usage errors in one wording.

// Whether any argument is "-?" (help, as the importer takes it).
bool asksForHelp(int argc, char* argv[]);

// Says what is wrong after getopt_long returned `opt` (':' for a missing
// value, anything else for an unknown option) or, with `opt` 0, when
// argv[optind] is an argument that follows no option.
void reportUsageError(std::ostream& err, const char* program, int opt, char* argv[]);

#endif
