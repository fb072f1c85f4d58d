// Arbitrary bytes as an XMLTV guide, read for one channel into a database:
// the reader must end cleanly, and every record it keeps must have a stop
// after its start, no more than 99:59:59 later, within the window.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cache/cdbiface.h"
#include "guide/cxmltvreader.h"

namespace {

const time_t kNow = 1824926400;  // 2027-10-30 20:00 UTC
std::string gDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/quarnel-fuzz-xmltv-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    gDir = pattern;
    sqlite3* db = nullptr;
    sqlite3_open((gDir + "/guide.db").c_str(), &db);
    sqlite3_exec(
        db,
        "create table services (serviceKey, name, provider);"
        "create table epgcache (serviceKey, eventId, startTime, stopTime, source, eitData);"
        "insert into services values ('1:2:3', 'One', 'P');",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (!cDbIface::getInstance()->openDb(gDir + "/guide.db")) abort();
    // The reader's messages about broken guides are expected by the thousand.
    std::cout.setstate(std::ios::failbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string guide = gDir + "/guide.xml";
    FILE* file = fopen(guide.c_str(), "wb");
    if (file == nullptr) abort();
    fwrite(data, 1, size, file);
    fclose(file);

    cXmltvReader reader;
    reader.setNow(kNow);
    std::string args[] = {"quarnel", "-c", "ch.example", "-n", "One", "-l", "de"};
    char* argv[] = {&args[0][0], &args[1][0], &args[2][0], &args[3][0],
                    &args[4][0], &args[5][0], &args[6][0]};
    if (!reader.parseCmdLine(7, argv)) abort();
    reader.loadFile(guide);
    struct Check {
        void operator()(const iEpgData* e) const {
            const time_t start = e->getStartTime(), stop = e->getStopTime();
            if (start <= kNow || start >= kNow + 3 * 86400 || stop <= start ||
                stop - start > 359999)
                __builtin_trap();
            U8* bytes = nullptr;
            int len = 0;
            e->getEventStruct(bytes, len);
            if (len < 19 || len - 12 > 4066) __builtin_trap();
            delete[] bytes;
        }
    };
    reader.foreachentry(Check());
    cDbIface::getInstance()->rollbackTransaction();
    return 0;
}
