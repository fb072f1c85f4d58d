#ifndef QUARNEL_CMAIN_H
#define QUARNEL_CMAIN_H

#include <map>
#include <memory>
#include <string>

#include "cache/cdbiface.h"
#include "cache/creconciler.h"
#include "cache/crunstore.h"
#include "guide/iepgreader.h"

// One run of the importer: the general options, the reader, the database.
class cMain {
  public:
    cMain();
    ~cMain();
    cMain(const cMain&) = delete;
    cMain& operator=(const cMain&) = delete;

    int start(int argc, char* argv[]);
    // The clock the run reads once for its value of now.
    void setClock(tClock clock) { this->clock = clock; }

  private:
    enum tState {
        ERROR = 0,
        IDLE = 1,
        UNKNOWN = 2,
        FILENAME = 3,
        DB_FILENAME = 4,
        TYPE = 5,
        ENCODING = 6,
        WINDOW = 7
    };

    bool parseCmdLine(int argc, char* argv[]);
    void handleOption(const char* opt);
    void handleOptionValue(const char* value);
    void showHelpMessage();
    // Applies -e; false (with a message) for an encoding the program lacks.
    bool applyEncoding();
    // Reads -w into `window`; false (with a message) for hours out of range.
    bool applyWindow();
    // Runs the reader on the open database and stores its records; the exit status.
    int importWithReader(int argc, char* argv[]);
    // The -v summary: one line per service the reader reached.
    void printSummary(const cRunStore& store) const;

    cDbIface* db;
    tState state;
    std::string error;
    std::string type;
    std::string filename;
    std::string db_filename;
    // -e: how event texts are written, "raw" (as they are) or "utf8".
    std::string encoding;
    tTextEncoding textEncoding = TEXT_RAW;  // as -e (or the reader's type) asks
    // -w: how far ahead programmes are imported, in hours as given, and in seconds.
    std::string windowText;
    long long window;
    iEpgReader* reader;
    bool dbFound;
    bool fileFound;
    bool typeFound;
    bool helpRequested;
    bool verbose;
    tClock clock;

    friend struct cMainInspector;
};

#endif
