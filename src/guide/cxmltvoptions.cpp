/*
 * Reads the command line as a small state machine: an option letter sets the state to the kind of
 * value awaited, and the next value is stored under that state, which then returns to IDLE. parse
 * drives this, sending arguments with a dash to handleOption and the rest to handleOptionValue. It
 * succeeds only when no value is still awaited at the end and consistent accepts the combination
 * of options.
 */
#include "guide/cxmltvoptions.h"

#include <iostream>

#include "base/cmdline.h"

void cXmltvOptions::showHelp() {
    std::cout << "XMLTV file format (type xmltv)\n"
                 "Options:\n"
                 " -c <channel id>           one channel, into the service of -n or -r\n"
                 " -n <service_name>         name of service\n"
                 " -r <service_reference>    format \"sid:onid:tsid\", without leading 0's or 0x\n"
                 " -m <map file>             lines \"<channel id> <service name or reference>\"\n"
                 " -l <language>             preferred language (ISO 639-1 or 639-2)\n"
                 " -a <authority>            CRID authority when the guide names no source\n"
                 "Without -c or -m, a channel goes into the service its display name names.\n"
                 "-f - reads standard input; a gzip-compressed guide is read as it is.\n"
              << std::endl;
}

bool cXmltvOptions::parse(int argc, char* argv[]) {
    state = IDLE;
    // The stop on ERROR matters, since a later option would overwrite that state and hide the
    // stray value: "guide -c id" has to fail.
    for (int i = 1; i < argc && state != ERROR; ++i) {
        if (argv[i][0] == '-') {
            handleOption(argv[i] + 1);
        } else {
            handleOptionValue(argv[i]);
        }
    }
    return state == IDLE && consistent(*this);
}

bool cXmltvOptions::consistent(const tReaderSettings& settings) {
    // A single channel needs its service from -n, -r or both, and cannot be combined with -m.
    if (settings.channelFound)
        return !settings.mapFound && (settings.nameFound || settings.serviceRefFound);
    // -n and -r name the service of one channel only.
    return !settings.nameFound && !settings.serviceRefFound;
}

void cXmltvOptions::handleOption(const char* argv) {
    if (argv[0] == '\0') {
        // "-f -": the lone "-" is the driver's value for standard input.
        if (state == UNKNOWN) state = IDLE;
        return;
    }
    switch (argv[0]) {
        case 'c':
            state = CHANNEL;
            break;
        case 'n':
            state = SERVICE_NAME;
            break;
        case 'r':
            state = SERVICE_REF;
            break;
        case 'm':
            state = MAP_FILE;
            break;
        case 'l':
            state = LANGUAGE;
            break;
        case 'a':
            state = AUTHORITY;
            break;
        case kVerboseOption:
        case kHelpOption:
            // Options without a value: the state stays as it was.
            return;
        default:
            state = UNKNOWN;
            break;
    }
    // The state is already set, so an attached value is stored just as a separate one would be.
    if (hasAttachedValue(argv)) handleOptionValue(argv + 1);
}

void cXmltvOptions::handleOptionValue(const char* argv) {
    if (!hasAcceptedLength(argv)) return;
    switch (state) {
        case ERROR:
            break;
        // No option is waiting for this value, which makes the whole command line invalid.
        case IDLE:
            state = ERROR;
            break;
        // The value of an option not handled here is passed over without an error. If no value
        // follows, the state stays UNKNOWN and parse returns false.
        case UNKNOWN:
            state = IDLE;
            break;
        case CHANNEL:
            channelId = argv;
            channelFound = true;
            state = IDLE;
            break;
        case SERVICE_NAME:
            serviceName = argv;
            nameFound = true;
            state = IDLE;
            break;
        case SERVICE_REF:
            serviceRef = argv;
            serviceRefFound = true;
            state = IDLE;
            break;
        case MAP_FILE:
            mapFile = argv;
            mapFound = true;
            state = IDLE;
            break;
        case LANGUAGE:
            language = argv;
            state = IDLE;
            break;
        case AUTHORITY:
            authority = argv;
            state = IDLE;
            break;
    }
}
