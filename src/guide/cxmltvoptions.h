#ifndef QUARNEL_CXMLTVOPTIONS_H
#define QUARNEL_CXMLTVOPTIONS_H

#include <string>

// The XMLTV reader's options, as the importer's command line gives them
// (each reader reads the whole argument vector): one channel into one
// service, a map, the preferred language and a CRID authority.
class cXmltvOptions {
  public:
    // Reads argv[1] onwards; false when an option is unknown to the reader
    // or they do not go together.
    bool parse(int argc, char* argv[]);
    static void showHelp();

    std::string channelId;
    std::string serviceName;
    std::string serviceRef;
    std::string mapFile;
    std::string language;
    // -a: the CRID authority of programme ids when the guide names no source.
    std::string authority;
    bool channelFound = false;
    bool nameFound = false;
    bool serviceRefFound = false;
    bool mapFound = false;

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
