#ifndef QUARNEL_CMDLINE_H
#define QUARNEL_CMDLINE_H

#include <string>

// The rules every command-line parser of the importer follows: the driver's
// and each reader's read the same, whole argument vector.

// Option values are accepted when 1 to 254 characters long (counted no
// further than 255): a service may be named "5" and a file "a".
bool hasAcceptedLength(const char* text);
// Whether an option argument ("dguide.db") carries a value after its letter.
bool hasAttachedValue(const char* option);

// The general option that takes no value in any parser: -v. (-? takes none
// in the driver and the XMLTV reader; the Radio Times reader lets it wait for
// one, as it always has.)
const char kVerboseOption = 'v';
const char kHelpOption = '?';

// Whether `text` is a service key as the user may give it: "sid:onid:tsid",
// three decimal numbers of 16 bits without leading zeros, 0x or blanks.
bool isServiceReference(const std::string& text);

#endif
