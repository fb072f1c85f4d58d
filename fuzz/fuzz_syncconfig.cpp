// Arbitrary bytes as quarnel-sync's configuration: it is read or refused
// with a message naming the file, and what is read holds what the sync
// relies on (a database, a window of 1 to 31 days, sources with a name and
// a location, each name once).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "sync/csyncconfig.h"

namespace {

std::string gFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/quarnel-fuzz-sync-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    gFile = std::string(pattern) + "/sync.conf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(gFile.c_str(), "wb");
    if (file == nullptr) abort();
    fwrite(data, 1, size, file);
    fclose(file);
    tSyncConfig config;
    std::string error;
    if (!readSyncConfig(gFile, config, error)) {
        if (error.find(gFile) == std::string::npos) __builtin_trap();
        return 0;
    }
    if (config.database.empty() || config.window < 86400 || config.window > 31 * 86400)
        __builtin_trap();
    std::set<std::string> names;
    for (const tSyncSource& source : config.sources) {
        if (source.name.empty() || source.location.empty() || !names.insert(source.name).second)
            __builtin_trap();
        if (source.maxBytes <= 0 || source.budget <= 0) __builtin_trap();
    }
    return 0;
}
