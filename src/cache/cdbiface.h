#ifndef QUARNEL_CDBIFACE_H
#define QUARNEL_CDBIFACE_H

#include <sqlite3.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dvb/iepgdata.h"

// One epgcache row as read back; `eitData` belongs to SQLite and is valid
// only until the statement is stepped again or finalized.
struct tEpgData {
    std::string serviceKey;
    int32_t eventId = 0;
    int32_t startTime = 0;
    int32_t stopTime = 0;
    int32_t source = 0;
    const U8* eitData = nullptr;
    int32_t eitLen = 0;
};

// Says on standard output that the database's `what` ("services", "EPG
// cache") cannot be read, and SQLite's reason.
void reportUnreadable(const std::string& what);

// The process's single connection to the receiver's EPG cache database and
// every SQL statement the program issues.
class cDbIface {
  public:
    static cDbIface* getInstance();
    cDbIface(const cDbIface&) = delete;
    cDbIface& operator=(const cDbIface&) = delete;

    // Opens an existing database, read-write unless asked otherwise; never
    // creates one.
    bool openDb(std::string file, bool readOnly = false);
    void closeDb();
    std::string getLastErrorMsg();
    // How many calls have failed since the process began, and SQLite's
    // message for the last of them: a caller that finds the count grown
    // knows the cache, not its own input, stopped it, and why.
    int failureCount() const { return _failures; }
    const std::string& lastFailure() const { return _lastFailure; }
    // SQLite's primary result code for the last failure (SQLITE_BUSY, ...).
    int lastFailureCode() const { return _lastFailureCode; }
    // Whether the receiver's tables (epgcache, services) are there to be
    // read, as far as SQLite can tell without waiting for a writer.
    bool hasTables();

    // One run's rows are written in one transaction, which holds the write
    // lock from its begin; a begin while one is open does nothing. A failed
    // begin or commit prints "SQL error: " and leaves nothing of the run stored.
    bool beginTransaction();
    bool commitTransaction();
    // Undoes an open transaction; does nothing when none is open.
    void rollbackTransaction();
    // A part of the open transaction that can be undone on its own.
    bool beginPart();
    bool undoPart();
    bool keepPart();
    // True while the transaction begun by beginTransaction is still open;
    // SQLite rolls it back by itself after some errors (a full disk, I/O).
    bool inTransaction();
    // Whether the last failure was the database refusing one row (a
    // constraint, a trigger) rather than a fault of the whole write.
    bool lastErrorRefusedRow();

    bool insertEpgData(std::string key, int eventId, int startTime, int stopTime, int source,
                       const U8* eitData, int len);
    // Moves an importer's row to new times and bytes; deletes one. By rowid,
    // as the cache was read in the same transaction.
    bool updateEpgData(long long rowid, int startTime, int stopTime, const U8* eitData, int len);
    bool deleteEpgData(long long rowid);
    // Deletes every row of the importer's (source 1), in one statement: the
    // receiver's own events stay. `removed` counts them.
    bool removeImportedRows(long long& removed);
    // Hands every epgcache row, with its rowid, to `row` in one pass in rowid
    // order, without its bytes. False when the cache cannot be read.
    bool scanEpgCache(const std::function<void(const tEpgData&, long long)>& row);
    // Hands the importer's rows (source 1) of service `key` that have rowids
    // from `first` to `last` and start after `after` to `row`, with their
    // bytes. A rowid range is a lookup, not a scan.
    bool readServiceRows(const std::string& key, long long first, long long last, time_t after,
                         const std::function<void(const tEpgData&, long long)>& row);
    // Hands the time and bytes of each row of `rowids` that is still there to
    // `row`. False when the cache cannot be read.
    bool readRowsById(const std::vector<long long>& rowids,
                      const std::function<void(const tEpgData&)>& row);
    // Deletes the importer's rows with rowids from `first` to `last` whose
    // programme ended before `before`; how many, or -1 (with "SQL error: ")
    // when it fails.
    int pruneEndedRows(long long first, long long last, time_t before);
    bool getServiceInfo(std::string name, std::string& key, std::string& provider);
    // Whether the services table holds `key`; false when the query fails.
    bool hasService(const std::string& key, bool& found);
    // Every service as (key, name), NULL read as the empty text; false when
    // the query fails.
    bool getServices(std::vector<std::pair<std::string, std::string>>& services);
    // The same with each service's provider.
    bool getServicesWithProviders(std::vector<std::vector<std::string>>& services);
    // What the cache holds ahead of `now`, by service key, in one pass: the
    // importer's own rows not ended by then and the last of their stops,
    // and the last stop of any row; false when the query fails.
    struct tRowsAhead {
        long long own = 0;
        time_t ownLastStop = 0;
        time_t lastStop = 0;
    };
    bool getRowsAhead(time_t now, std::map<std::string, tRowsAhead>& rows);
    bool getNextEventIdStartTime(std::string serviceKey, int& eventId, time_t& startTime);

    // Reading the cache back.
    int getMaxEventId(std::string serviceKey);
    // Prepares the rows that getEpgCacheData hands out: those of one service,
    // or of all services, in start order.
    bool selectEpgCacheData(const std::string& serviceKey);
    // All rows, service by service: in key order, or by the services' names
    // (which needs the services table) and then keys.
    bool selectAllEpgCacheData(bool byServiceName = false);
    // The next selected row; false at the end of the rows (the call after
    // that releases the statement) and when a step fails.
    bool getEpgCacheData(tEpgData& data);
    // After getEpgCacheData gave false: whether that was the end of the rows
    // rather than a failed step (a damaged page, a lock).
    bool epgCacheDataReadToEnd() const;

  private:
    cDbIface();
    ~cDbIface();

    // Runs a statement without parameters or rows; prints "SQL error: " on failure.
    bool execute(const char* sql);
    void reportError();
    // Notes a failed call: counted, with SQLite's message. Passes `ok` on.
    bool noteFailure(bool ok);
    bool prepareSelect(const char* sql, const std::string* serviceKey);
    // Prepares `sql` into `stmt` on first use; false (with "SQL error: ") when it cannot.
    bool prepareOnce(sqlite3_stmt*& stmt, const char* sql);
    // Steps a bound write once and resets it; false (with "SQL error: ") unless done.
    bool stepWrite(sqlite3_stmt* stmt, int rc);

    // Writes one result row to standard output, for diagnostics.
    static int callback(void* classInst, int argc, char** argv, char** azColName);
    int handleCallback(int argc, char** argv, char** azColName);

    sqlite3_stmt* pstmt;
    sqlite3* _dbInst;
    bool _dbOpen;
    char* zErrMsg;
    // Result of the last step of pstmt; a new select starts it afresh.
    int lastStep;
    // The writes, prepared on first use and reused for every row of a run.
    sqlite3_stmt* insertStmt;
    sqlite3_stmt* updateStmt;
    sqlite3_stmt* deleteStmt;
    sqlite3_stmt* rangeStmt;
    sqlite3_stmt* rowStmt;
    int _failures = 0;
    std::string _lastFailure;
    int _lastFailureCode = SQLITE_OK;

    static cDbIface* instance;

    friend struct cDbIfaceInspector;
};

#endif
