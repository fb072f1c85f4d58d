// The limit of an import: SQLite inserting rows that are already encoded,
// with one prepared statement in one transaction, and nothing else.
//   quarnel-limit dump SOURCE.db ROWS.bin    the epgcache rows of a database, as a file
//   quarnel-limit insert ROWS.bin TARGET.db  inserts them (the part to time)
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kInsertSql[] =
    "insert into epgcache (serviceKey, eventId, startTime, stopTime, source, eitData)  "
    "values (?, ?, ?, ?, ?, ?)";

// One row in the file: five 32-bit integers (key length, id, start, stop,
// source), the blob's length, then the key and the blob.
struct tRow {
    int32_t keyLen, eventId, start, stop, source, blobLen;
};

int dump(const char* source, const char* rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(source, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    FILE* out = fopen(rows, "wb");
    if (out == nullptr) return 1;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "select serviceKey, eventId, startTime, stopTime, source, eitData "
                       "from epgcache order by rowid",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const tRow row = {sqlite3_column_bytes(stmt, 0), sqlite3_column_int(stmt, 1),
                          sqlite3_column_int(stmt, 2),   sqlite3_column_int(stmt, 3),
                          sqlite3_column_int(stmt, 4),   sqlite3_column_bytes(stmt, 5)};
        fwrite(&row, sizeof row, 1, out);
        fwrite(sqlite3_column_text(stmt, 0), 1, static_cast<size_t>(row.keyLen), out);
        fwrite(sqlite3_column_blob(stmt, 5), 1, static_cast<size_t>(row.blobLen), out);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return fclose(out) == 0 ? 0 : 1;
}

int insert(const char* rows, const char* target) {
    FILE* in = fopen(rows, "rb");
    if (in == nullptr) return 1;
    std::vector<char> data;
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(in);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(target, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, kInsertSql, -1, &stmt, nullptr) != SQLITE_OK) return 1;
    size_t pos = 0;
    while (pos + sizeof(tRow) <= data.size()) {
        tRow row;
        memcpy(&row, data.data() + pos, sizeof row);
        pos += sizeof row;
        const char* key = data.data() + pos;
        const char* blob = key + row.keyLen;
        pos += static_cast<size_t>(row.keyLen) + static_cast<size_t>(row.blobLen);
        sqlite3_bind_text(stmt, 1, key, row.keyLen, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, row.eventId);
        sqlite3_bind_int(stmt, 3, row.start);
        sqlite3_bind_int(stmt, 4, row.stop);
        sqlite3_bind_int(stmt, 5, row.source);
        sqlite3_bind_blob(stmt, 6, blob, row.blobLen, SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) return 1;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    const int rc = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && strcmp(argv[1], "dump") == 0) return dump(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "insert") == 0) return insert(argv[2], argv[3]);
    fprintf(stderr, "usage: %s dump SOURCE.db ROWS.bin | insert ROWS.bin TARGET.db\n", argv[0]);
    return 2;
}
