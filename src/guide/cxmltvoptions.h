#ifndef QUARNEL_CXMLTVOPTIONS_H
#define QUARNEL_CXMLTVOPTIONS_H

#include <string>

#include "guide/readersettings.h"

// The XMLTV reader's settings as the importer's command line gives them
// (each reader reads the whole argument vector): -c, -n, -r, -m, -l, -a.
class cXmltvOptions : public tReaderSettings {
  public:
    // Reads argv[1] onwards; false when an option is unknown to the reader
    // or they do not go together.
    bool parse(int argc, char* argv[]);
    static void showHelp();
    // Whether the settings go together: -c with -n or -r, and without -m;
    // -n and -r only with -c.
    static bool consistent(const tReaderSettings& settings);

  private:
    enum tState {
        ERROR = 0,
        IDLE = 1,
        UNKNOWN = 2,
        CHANNEL = 3,
        SERVICE_NAME = 4,
        SERVICE_REF = 5,
        MAP_FILE = 6,
        LANGUAGE = 7,
        AUTHORITY = 8
    };
    void handleOption(const char* argv);
    void handleOptionValue(const char* argv);

    tState state = IDLE;
};

#endif
