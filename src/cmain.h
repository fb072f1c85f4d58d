#ifndef QUARNEL_CMAIN_H
#define QUARNEL_CMAIN_H

#include <map>
#include <string>

#include "cdbiface.h"
#include "iepgreader.h"

// Outcome of storing one run's records, shared by the copies of storeToDb.
struct tStoreResult {
    bool allInserted = true;
    // A failure of the whole write (a lock, a full disk, the transaction
    // rolled back): nothing more is written and nothing of the run is kept.
    bool aborted = false;
    // Rows inserted, by service key.
    std::map<std::string, int> inserted;
    std::string lastKey;
    int* lastCount = nullptr;  // inserted[lastKey]
};

// Stores one record as an epgcache row.
class storeToDb {
  public:
    explicit storeToDb(tStoreResult& result) : _result(&result) {}
    void operator()(const iEpgData* data) const;

  private:
    tStoreResult* _result;
};

// One run of the importer: the general options, the reader, the database.
class cMain {
  public:
    cMain();
    ~cMain();
    cMain(const cMain&) = delete;
    cMain& operator=(const cMain&) = delete;

    int start(int argc, char* argv[]);

  private:
    enum tState {
        ERROR = 0,
        IDLE = 1,
        UNKNOWN = 2,
        FILENAME = 3,
        DB_FILENAME = 4,
        TYPE = 5,
        ENCODING = 6
    };

    bool parseCmdLine(int argc, char* argv[]);
    void handleOption(const char* opt);
    void handleOptionValue(const char* value);
    void showHelpMessage();
    // Applies -e; false (with a message) for an encoding the program lacks.
    bool applyEncoding();
    // Runs the reader on the open database and stores its records; the exit status.
    int importWithReader(int argc, char* argv[]);
    // Stores every record of the reader in one transaction; false when any
    // is missing. `stored` counts the rows kept, by service key.
    bool storeRecords(std::map<std::string, int>& stored);
    // The -v summary: one line per service the reader reached.
    void printSummary(const std::map<std::string, int>& stored) const;

    cDbIface* db;
    tState state;
    std::string error;
    std::string type;
    std::string filename;
    std::string db_filename;
    // -e: how event texts are written, "raw" (as they are) or "utf8".
    std::string encoding;
    iEpgReader* reader;
    bool dbFound;
    bool fileFound;
    bool typeFound;
    bool helpRequested;
    bool verbose;

    friend struct cMainInspector;
};

#endif
