#ifndef QUARNEL_CRTREADER_H
#define QUARNEL_CRTREADER_H

#include <ctime>
#include <memory>
#include <string>

#include "guide/iepgreader.h"

// Reads a Radio Times listings file for one service and keeps the programmes
// that start within the import window.
class cRadioTimesReader : public iEpgReader {
  public:
    cRadioTimesReader();
    ~cRadioTimesReader() override;

    bool loadFile(const std::string& filename) override;
    void showHelpMessage() override;
    bool parseCmdLine(int argc, char* argv[]) override;
    bool useSettings(const tReaderSettings& settings) override;

  private:
    enum tState { ERROR = 0, IDLE = 1, UNKNOWN = 2, SERVICE_NAME = 3, SERVICE_REF = 4 };

    void handleOption(const char* argv);
    void handleOptionValue(const char* argv);
    // Moves the record's times by the shift, if any.
    void applyShift(iEpgData& record) const;
    // Keeps `record` if it starts within the window and the service can
    // hold it.
    enum tKept { KEPT, OUTSIDE, TOO_MANY };
    tKept keepIfInWindow(std::unique_ptr<iEpgData> record);
    // Says that line `lineNumber` is refused, and with -v why.
    void refuseLine(tServiceReport& report, long lineNumber, const std::string& why);
    // When the file gave the run nothing, says why and returns false: no
    // line was a listing, or of the `read` listings `ahead` start after now.
    bool saysWhyNothingIsKept(const std::string& filename, long read, long ahead) const;

    tState state;
    std::string error;
    std::string serviceName;
    std::string serviceRef;
    bool nameFound;
    bool serviceRefFound;
    // -v: say why each refused line was refused.
    bool verbose;
    // Programmes kept in the window, and their size.
    long kept = 0;
    size_t keptBytes = 0;
    // Records handed to the sink at a time while the file is read.
    static const size_t kPartSize = 2048;

    friend struct cRadioTimesReaderInspector;
};

#endif
