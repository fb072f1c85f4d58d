/*
 * Reads and writes the programme table and the service list of an SQLite database through one
 * shared object, holding one connection at a time. openDb comes first; writes are normally grouped
 * between beginTransaction and commitTransaction, with savepoints for parts that can be undone
 * alone. Frequent statements are prepared on first use and kept until closeDb, others live for one
 * call. Rows are read either through a callback per row, or by a select call followed by repeated
 * getEpgCacheData calls on one shared cursor. Failures passed to noteFailure are counted and their
 * message and code kept for later.
 */
#include "cache/cdbiface.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

// The receiver writes the same database; wait this long for its lock.
const int kBusyTimeoutMs = 5000;

// The order of the placeholders is the order in which insertEpgData binds its values.
const char kInsertSql[] =
    "insert into epgcache (serviceKey, eventId, startTime, stopTime, source, eitData)  "
    "values (?, ?, ?, ?, ?, ?)";
// The service key, event id and source of a row stay as they were inserted.
const char kUpdateSql[] =
    "update epgcache set startTime = ?, stopTime = ?, eitData = ? where rowid = ?";
const char kDeleteSql[] = "delete from epgcache where rowid = ?";
const char kRemoveImportedSql[] = "delete from epgcache where source = 1";
// Leaves out eitData, so a scan of the whole table does not have to fetch the blobs.
const char kScanSql[] =
    "select rowid, serviceKey, eventId, startTime, stopTime, source from epgcache order by rowid";
// The rowid range lets SQLite seek within the table itself, so a service's rows can be found
// without an index on serviceKey. Source 1 marks the imported rows.
const char kServiceRowsInRangeSql[] =
    "select rowid, eventId, startTime, stopTime, eitData from epgcache "
    "where rowid between ? and ? and serviceKey = ? and source = 1 and startTime > ?";
const char kRowByIdSql[] = "select startTime, stopTime, eitData from epgcache where rowid = ?";
const char kPruneSql[] =
    "delete from epgcache where rowid between ? and ? and source = 1 and stopTime < ?";
// An aggregate without grouping yields one row even where nothing matches, with NULL for both
// values.
const char kMaxIdStartSql[] =
    "select max(eventId), max(startTime) from epgcache where serviceKey = ?";
const char kServiceSql[] = "select serviceKey, name, provider from services where name = ?";
const char kServicesSql[] = "select serviceKey, name from services";
// Summed here rather than grouped by SQLite, whose grouping of a table
// without an index sorts in a temporary file: a night that writes nothing
// writes nothing.
const char kRowsAheadSql[] = "select serviceKey, source, stopTime from epgcache where stopTime > ?";
const char kServiceKeySql[] = "select 1 from services where serviceKey = ? limit 1";
const char kMaxIdSql[] = "select max(eventId) from epgcache where serviceKey = ?";
const char kServiceRowsSql[] =
    "select serviceKey, eventId, startTime, stopTime, source, eitData from epgcache "
    "where serviceKey = ? order by startTime, eventId";
const char kAllRowsSql[] =
    "select serviceKey, eventId, startTime, stopTime, source, eitData from epgcache "
    "order by serviceKey, startTime, eventId";
// The same with the services in the order people look for them: by name
// (those without one last), then by key.
const char kAllRowsByNameSql[] =
    "select e.serviceKey, e.eventId, e.startTime, e.stopTime, e.source, e.eitData "
    "from epgcache e left join "
    "(select serviceKey, min(name) as name from services group by serviceKey) s "
    "on s.serviceKey = e.serviceKey "
    "order by coalesce(s.name, '') = '', s.name collate nocase, e.serviceKey, e.startTime, "
    "e.eventId";

// The length of -1 makes SQLite read up to the first zero byte, and SQLITE_TRANSIENT makes it take
// its own copy, so `text` need not outlive the call.
int bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    return sqlite3_bind_text(stmt, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

// Column text, or the empty text for NULL.
std::string columnText(sqlite3_stmt* stmt, int column) {
    // The pointer belongs to the statement and is valid only until the next step, reset or
    // finalize, hence the copy into a string.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// The start, stop and bytes of a row, in that order from column `first`.
// An empty blob comes as a null pointer: a row without bytes.
void readTimesAndBytes(sqlite3_stmt* stmt, int first, tEpgData& data) {
    // Static, because `data` keeps its address after this function returns.
    static const U8 kNoBytes = 0;
    data.startTime = sqlite3_column_int(stmt, first);
    data.stopTime = sqlite3_column_int(stmt, first + 1);
    // The bytes are not copied: they stay SQLite's and go with the next step or reset. A callback
    // that needs them longer has to copy them.
    const U8* bytes = static_cast<const U8*>(sqlite3_column_blob(stmt, first + 2));
    data.eitData = bytes == nullptr ? &kNoBytes : bytes;
    data.eitLen = sqlite3_column_bytes(stmt, first + 2);
}

}  // namespace

cDbIface* cDbIface::instance = nullptr;

cDbIface* cDbIface::getInstance() {
    if (instance == nullptr) instance = new cDbIface();
    return instance;
}

cDbIface::cDbIface()
    : pstmt(nullptr),
      _dbInst(nullptr),
      _dbOpen(false),
      zErrMsg(nullptr),
      lastStep(0),
      insertStmt(nullptr),
      updateStmt(nullptr),
      deleteStmt(nullptr),
      rangeStmt(nullptr),
      rowStmt(nullptr) {}

cDbIface::~cDbIface() {
    if (_dbInst != nullptr) sqlite3_close(_dbInst);
}

// Neither flag includes SQLITE_OPEN_CREATE, so a missing file is an error and no empty database is
// made in its place.
bool cDbIface::openDb(std::string file, bool readOnly) {
    closeDb();
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(file.c_str(), &_dbInst, flags, nullptr);
    // SQLite usually supplies a handle even when opening fails. It is kept, so that the error
    // message can still be read from it, and is released by the next closeDb.
    if (!noteFailure(rc == SQLITE_OK)) return false;
    sqlite3_busy_timeout(_dbInst, kBusyTimeoutMs);
    return true;
}

void cDbIface::closeDb() {
    if (_dbInst == nullptr) return;
    sqlite3_finalize(pstmt);
    pstmt = nullptr;
    // Open statements would make sqlite3_close refuse with SQLITE_BUSY, so they are finalized
    // first. Setting them to null makes prepareOnce prepare them anew for the next connection;
    // finalizing a null statement does nothing.
    for (sqlite3_stmt** stmt : {&insertStmt, &updateStmt, &deleteStmt, &rangeStmt, &rowStmt}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(_dbInst);
    _dbInst = nullptr;
}

// The message is that of the connection's latest call, so this belongs directly after the failed
// read, before another call replaces it.
void reportUnreadable(const std::string& what) {
    std::cout << "Unable to read the " << what << std::endl;
    std::cout << "Message from sqlite: " << cDbIface::getInstance()->getLastErrorMsg() << std::endl;
}

std::string cDbIface::getLastErrorMsg() { return sqlite3_errmsg(_dbInst); }

void cDbIface::reportError() {
    noteFailure(false);
    std::cout << "SQL error: " << sqlite3_errmsg(_dbInst) << std::endl;
}

// Has to run while the connection still holds the error, as message and code are taken from there.
// It hands `ok` back, so a check can be wrapped in it.
bool cDbIface::noteFailure(bool ok) {
    if (ok) return true;
    ++_failures;
    _lastFailure = sqlite3_errmsg(_dbInst);
    // The low byte is the primary result code: an extended code such as 517 (SQLITE_BUSY_SNAPSHOT)
    // becomes 5 (SQLITE_BUSY).
    _lastFailureCode = sqlite3_errcode(_dbInst) & 0xFF;
    return false;
}

// Preparing a statement already makes SQLite resolve its table and column names, so nothing is
// stepped, and empty tables pass.
bool cDbIface::hasTables() {
    for (const char* sql : {"select serviceKey, eventId, startTime, stopTime, source, eitData "
                            "from epgcache limit 0",
                            "select serviceKey, name, provider from services limit 0"}) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(_dbInst, sql, -1, &stmt, nullptr);
        // After a failed prepare the statement is null and this does nothing, so the error is
        // still there for noteFailure.
        sqlite3_finalize(stmt);
        if (!noteFailure(rc == SQLITE_OK)) return false;
    }
    return true;
}

bool cDbIface::execute(const char* sql) {
    if (sqlite3_exec(_dbInst, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    reportError();
    return false;
}

bool cDbIface::beginTransaction() {
    // Calls are not counted: a second begin joins the open transaction, and the first commit ends
    // it for both.
    if (inTransaction()) return true;
    // Immediate: the write lock is taken now, waiting for it as for any other.
    return execute("begin immediate");
}

// Parts belong inside a transaction. Without one the savepoint would open a transaction of its
// own, and releasing it would commit.
bool cDbIface::beginPart() { return execute("savepoint part"); }

// Rolling back to a savepoint undoes its changes but leaves the savepoint in place. Releasing it
// as well stops undone parts from piling up as nested savepoints.
bool cDbIface::undoPart() { return execute("rollback to part") && keepPart(); }

bool cDbIface::keepPart() { return execute("release part"); }

bool cDbIface::commitTransaction() {
    if (!inTransaction()) {
        // SQLite already rolled the run back after an error.
        return false;
    }
    if (execute("commit")) return true;
    // A commit that failed (a lock not released in time, say) leaves the
    // transaction open; undo it so that nothing of the run is stored.
    rollbackTransaction();
    return false;
}

// Goes past execute, so a rollback does not overwrite the recorded failure that led to it. Without
// a transaction or an open database it does nothing.
void cDbIface::rollbackTransaction() {
    if (inTransaction()) sqlite3_exec(_dbInst, "rollback", nullptr, nullptr, nullptr);
}

// SQLite switches autocommit off from "begin" to the commit or rollback, including a rollback it
// makes itself after a serious error.
bool cDbIface::inTransaction() { return _dbInst != nullptr && !sqlite3_get_autocommit(_dbInst); }

// Tells a row that SQLite will not take from trouble with the database as a whole, such as a lock
// or a full disk. It reads the latest code, so it is to be asked directly after the failed write.
bool cDbIface::lastErrorRefusedRow() {
    const int code = sqlite3_errcode(_dbInst);
    return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_TOOBIG;
}

// A failed prepare leaves `stmt` null, so the next call tries again.
bool cDbIface::prepareOnce(sqlite3_stmt*& stmt, const char* sql) {
    if (stmt != nullptr) return true;
    if (sqlite3_prepare_v2(_dbInst, sql, -1, &stmt, nullptr) == SQLITE_OK) return true;
    reportError();
    return false;
}

// `rc` is the outcome of the caller's binds: after a failed one the statement is not stepped, and
// the error is reported the same way.
bool cDbIface::stepWrite(sqlite3_stmt* stmt, int rc) {
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) reportError();
    // Needed after failures too, since SQLite refuses to bind to a statement that has been stepped
    // and not reset.
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

// The values of the writes are bound without copies. SQLite reads them only
// while the statement steps, and every write binds all its values before it
// steps, so a buffer the caller frees afterwards is never read again.

bool cDbIface::insertEpgData(std::string key, int eventId, int startTime, int stopTime, int source,
                             const U8* eitData, int len) {
    if (!prepareOnce(insertStmt, kInsertSql)) return false;
    sqlite3_stmt* stmt = insertStmt;
    // The explicit size spares SQLite the search for a terminator. `key` is this method's own copy
    // and lives until the step is done.
    int rc = sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 2, eventId);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 3, startTime);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 4, stopTime);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 5, source);
    if (rc == SQLITE_OK) rc = sqlite3_bind_blob(stmt, 6, eitData, len, SQLITE_STATIC);
    return stepWrite(stmt, rc);
}

// A rowid that no longer exists changes nothing and still returns true, as the statement itself
// succeeds. The same goes for deleteEpgData.
bool cDbIface::updateEpgData(long long rowid, int startTime, int stopTime, const U8* eitData,
                             int len) {
    if (!prepareOnce(updateStmt, kUpdateSql)) return false;
    sqlite3_stmt* stmt = updateStmt;
    int rc = sqlite3_bind_int(stmt, 1, startTime);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(stmt, 2, stopTime);
    if (rc == SQLITE_OK) rc = sqlite3_bind_blob(stmt, 3, eitData, len, SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 4, rowid);
    return stepWrite(stmt, rc);
}

bool cDbIface::deleteEpgData(long long rowid) {
    if (!prepareOnce(deleteStmt, kDeleteSql)) return false;
    return stepWrite(deleteStmt, sqlite3_bind_int64(deleteStmt, 1, rowid));
}

// Rows come in ascending rowid order. One record is reused for all of them, and its eitData and
// eitLen are not filled in here, so a callback should copy what it keeps and leave those two
// alone.
bool cDbIface::scanEpgCache(const std::function<void(const tEpgData&, long long)>& row) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(_dbInst, kScanSql, -1, &stmt, nullptr);
    tEpgData data;
    // `rc` still holds the result of the prepare on entry, so a failed prepare skips the loop and
    // is recorded below.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) break;
        data.serviceKey = columnText(stmt, 1);
        data.eventId = sqlite3_column_int(stmt, 2);
        data.startTime = sqlite3_column_int(stmt, 3);
        data.stopTime = sqlite3_column_int(stmt, 4);
        data.source = sqlite3_column_int(stmt, 5);
        row(data, sqlite3_column_int64(stmt, 0));
    }
    noteFailure(rc == SQLITE_DONE);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Gives the imported rows of one service with rowids from `first` to `last`, both included, that
// start strictly later than `after`. The callback must not call this method again, since both
// calls would use the same kept statement.
bool cDbIface::readServiceRows(const std::string& key, long long first, long long last,
                               time_t after,
                               const std::function<void(const tEpgData&, long long)>& row) {
    if (!prepareOnce(rangeStmt, kServiceRowsInRangeSql)) return false;
    sqlite3_stmt* stmt = rangeStmt;
    int rc = sqlite3_bind_int64(stmt, 1, first);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 2, last);
    if (rc == SQLITE_OK) rc = bindText(stmt, 3, key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 4, static_cast<sqlite3_int64>(after));
    tEpgData data;
    data.serviceKey = key;
    data.source = 1;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) break;
        data.eventId = sqlite3_column_int(stmt, 1);
        readTimesAndBytes(stmt, 2, data);
        row(data, sqlite3_column_int64(stmt, 0));
    }
    noteFailure(rc == SQLITE_DONE);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

// The callback gets only start, stop and bytes; the service key and event id are not set. Rows
// come in the order of `rowids`, and missing ones are passed over, so there may be fewer calls
// than ids.
bool cDbIface::readRowsById(const std::vector<long long>& rowids,
                            const std::function<void(const tEpgData&)>& row) {
    if (!prepareOnce(rowStmt, kRowByIdSql)) return false;
    tEpgData data;
    for (const long long rowid : rowids) {
        int rc = sqlite3_bind_int64(rowStmt, 1, rowid);
        if (rc == SQLITE_OK) rc = sqlite3_step(rowStmt);
        if (rc == SQLITE_ROW) {
            readTimesAndBytes(rowStmt, 0, data);
            row(data);
            // A found row and a missing one both end as SQLITE_DONE, so the check below fails only
            // on real errors.
            rc = SQLITE_DONE;
        }
        // Comes after the callback, because the reset invalidates the bytes handed to it, and
        // before the next bind, which needs a reset statement.
        sqlite3_reset(rowStmt);
        // A row gone since it was found is no failure.
        if (!noteFailure(rc == SQLITE_DONE)) return false;
    }
    return true;
}

// Deletes imported rows in the rowid range that stopped strictly before `before`. Returns how many
// went, so 0 means there was nothing to delete, and -1 means failure.
int cDbIface::pruneEndedRows(long long first, long long last, time_t before) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(_dbInst, kPruneSql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 1, first);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 2, last);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 3, static_cast<sqlite3_int64>(before));
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        reportError();
        return -1;
    }
    return sqlite3_changes(_dbInst);
}

bool cDbIface::removeImportedRows(long long& removed) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(_dbInst, kRemoveImportedSql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // Records a failure without printing it, unlike pruneEndedRows, and leaves `removed` untouched
    // then.
    if (!noteFailure(rc == SQLITE_DONE)) return false;
    removed = sqlite3_changes(_dbInst);
    return true;
}

// True means that the query ran, not that the service exists: for an unknown name `key` and
// `provider` keep what the caller put in them. Where several services share the name, the first
// row SQLite returns is taken.
bool cDbIface::getServiceInfo(std::string name, std::string& key, std::string& provider) {
    sqlite3_stmt* stmt = nullptr;
    if (!noteFailure(sqlite3_prepare_v2(_dbInst, kServiceSql, -1, &stmt, nullptr) == SQLITE_OK))
        return false;
    int rc = bindText(stmt, 1, name);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        key = columnText(stmt, 0);
        provider = columnText(stmt, 2);
    } else if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
    }
    const bool ran = noteFailure(rc == SQLITE_ROW || rc == SQLITE_DONE);
    return sqlite3_finalize(stmt) == SQLITE_OK && ran;
}

bool cDbIface::hasService(const std::string& key, bool& found) {
    sqlite3_stmt* stmt = nullptr;
    if (!noteFailure(sqlite3_prepare_v2(_dbInst, kServiceKeySql, -1, &stmt, nullptr) == SQLITE_OK))
        return false;
    int rc = bindText(stmt, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    // Also false when the query fails, so the return value has to be looked at before `found`.
    found = rc == SQLITE_ROW;
    noteFailure(rc == SQLITE_ROW || rc == SQLITE_DONE);
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Appends to `services` without clearing it, and rows read before an error stay in it.
bool cDbIface::getServices(std::vector<std::pair<std::string, std::string>>& services) {
    sqlite3_stmt* stmt = nullptr;
    if (!noteFailure(sqlite3_prepare_v2(_dbInst, kServicesSql, -1, &stmt, nullptr) == SQLITE_OK))
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        services.emplace_back(columnText(stmt, 0), columnText(stmt, 1));
    }
    noteFailure(rc == SQLITE_DONE);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Adds up, per service, the rows that stop after `now`: how many are imported, when the last of
// those stops, and when the last of any source stops. Services without such rows get no entry.
bool cDbIface::getRowsAhead(time_t now, std::map<std::string, tRowsAhead>& rows) {
    sqlite3_stmt* stmt = nullptr;
    if (!noteFailure(sqlite3_prepare_v2(_dbInst, kRowsAheadSql, -1, &stmt, nullptr) == SQLITE_OK))
        return false;
    int rc = sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(now));
    std::string key;
    tRowsAhead* ahead = nullptr;
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Rows of a service mostly come together: look each run of them up once.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The null test is needed for the first row, whose key may be empty and so equal to the
        // initial `key`. Keeping the pointer is sound because inserting into a std::map does not
        // move its other elements.
        if (ahead == nullptr || key != (text != nullptr ? text : "")) {
            key = text != nullptr ? text : "";
            ahead = &rows[key];
        }
        const time_t stop = static_cast<time_t>(sqlite3_column_int64(stmt, 2));
        if (sqlite3_column_int(stmt, 1) == 1) {
            ++ahead->own;
            ahead->ownLastStop = std::max(ahead->ownLastStop, stop);
        }
        ahead->lastStop = std::max(ahead->lastStop, stop);
        // The loop goes on only from SQLITE_OK, so the row result is turned back into it. After
        // the loop `rc` is SQLITE_DONE or the error.
        rc = SQLITE_OK;
    }
    noteFailure(rc == SQLITE_DONE);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Each entry holds key, name and provider in that order, with the empty text for NULL.
bool cDbIface::getServicesWithProviders(std::vector<std::vector<std::string>>& services) {
    sqlite3_stmt* stmt = nullptr;
    if (!noteFailure(sqlite3_prepare_v2(_dbInst, "select serviceKey, name, provider from services",
                                        -1, &stmt, nullptr) == SQLITE_OK))
        return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        services.push_back({columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2)});
    noteFailure(rc == SQLITE_DONE);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Gives the highest event id and the latest start the service has, which may come from different
// rows, and adds nothing to either. For a service without rows both become 0 and the result is
// still true.
bool cDbIface::getNextEventIdStartTime(std::string serviceKey, int& eventId, time_t& startTime) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(_dbInst, kMaxIdStartSql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = bindText(stmt, 1, serviceKey);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        eventId = sqlite3_column_int(stmt, 0);
        startTime = sqlite3_column_int(stmt, 1);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW;
}

// 0 stands both for a service without rows and for a query that failed.
int cDbIface::getMaxEventId(std::string serviceKey) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(_dbInst, kMaxIdSql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = bindText(stmt, 1, serviceKey);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    const int maxId = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return maxId;
}

// There is a single cursor, so a new select ends the one before, even if it was not read to its
// end.
bool cDbIface::prepareSelect(const char* sql, const std::string* serviceKey) {
    sqlite3_finalize(pstmt);
    pstmt = nullptr;
    // Clears the end mark of the previous select, which would make getEpgCacheData stop before the
    // first row.
    lastStep = 0;
    if (sqlite3_prepare_v2(_dbInst, sql, -1, &pstmt, nullptr) != SQLITE_OK) return false;
    if (serviceKey != nullptr && bindText(pstmt, 1, *serviceKey) != SQLITE_OK) {
        sqlite3_finalize(pstmt);
        pstmt = nullptr;
        return false;
    }
    return true;
}

bool cDbIface::selectEpgCacheData(const std::string& serviceKey) {
    return prepareSelect(kServiceRowsSql, &serviceKey);
}

bool cDbIface::selectAllEpgCacheData(bool byServiceName) {
    return prepareSelect(byServiceName ? kAllRowsByNameSql : kAllRowsSql, nullptr);
}

// getEpgCacheData returns false both at the end and on an error; this tells the two apart
// afterwards.
bool cDbIface::epgCacheDataReadToEnd() const { return lastStep == SQLITE_DONE; }

// The first false at the end leaves the statement open, and a further call, the next select or
// closeDb finalizes it.
bool cDbIface::getEpgCacheData(tEpgData& data) {
    if (lastStep == SQLITE_DONE) {
        sqlite3_finalize(pstmt);
        pstmt = nullptr;
        return false;
    }
    if (pstmt == nullptr) return false;
    lastStep = sqlite3_step(pstmt);
    if (lastStep != SQLITE_ROW) return false;
    data.serviceKey = columnText(pstmt, 0);
    data.eventId = sqlite3_column_int(pstmt, 1);
    data.startTime = sqlite3_column_int(pstmt, 2);
    data.stopTime = sqlite3_column_int(pstmt, 3);
    data.source = sqlite3_column_int(pstmt, 4);
    // Points into SQLite's memory and is valid until the next call that steps or ends the cursor.
    // An empty or NULL blob comes as a null pointer with a length of 0.
    data.eitData = static_cast<const U8*>(sqlite3_column_blob(pstmt, 5));
    data.eitLen = sqlite3_column_bytes(pstmt, 5);
    return true;
}

// Has the plain function signature that sqlite3_exec wants, with the object travelling as the user
// pointer. A result other than 0 makes sqlite3_exec stop with SQLITE_ABORT.
int cDbIface::callback(void* classInst, int argc, char** argv, char** azColName) {
    if (classInst == nullptr) return -1;
    return static_cast<cDbIface*>(classInst)->handleCallback(argc, argv, azColName);
}

int cDbIface::handleCallback(int argc, char** argv, char** azColName) {
    for (int i = 0; i < argc; ++i) {
        if (strcmp(azColName[i], "eitData") == 0) {
            // SQLite hands the blob over as text, so its bytes end at the
            // first zero byte; every byte is shown as two hex digits.
            std::cout << "Value: ";
            for (const char* p = argv[i]; p != nullptr && *p != '\0'; ++p) {
                static const char kHex[] = "0123456789abcdef";
                // Through unsigned char, because a byte from 0x80 up could be negative as a char
                // and would then index outside kHex. The byte 0x4e is printed as "4e".
                const unsigned char byte = static_cast<unsigned char>(*p);
                std::cout << kHex[byte >> 4] << kHex[byte & 0x0F];
            }
            std::cout << std::endl;
        } else {
            std::cout << azColName[i] << "=" << (argv[i] ? argv[i] : "NULL") << "; " << std::endl;
        }
    }
    return 0;
}
