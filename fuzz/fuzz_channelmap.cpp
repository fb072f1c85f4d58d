// Arbitrary bytes as a channel map: every line read maps a channel (one
// word, never empty) to a service without blanks at either end, in the
// file's order, and each service name compares by the matching rules.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "guide/cchannelmap.h"
#include "map/namecomparison.h"

namespace {

std::string gFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/quarnel-fuzz-map-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    gFile = std::string(pattern) + "/channels.map";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = fopen(gFile.c_str(), "wb");
    if (file == nullptr) abort();
    fwrite(data, 1, size, file);
    fclose(file);
    std::vector<tMapLine> lines;
    if (!readMapFile(gFile, lines)) __builtin_trap();
    int previous = 0;
    for (const tMapLine& line : lines) {
        if (line.channel.empty() || line.channel.find_first_of(" \t") != std::string::npos)
            __builtin_trap();
        const std::string& service = line.service;
        if (!service.empty() && (service.front() == ' ' || service.back() == ' ' ||
                                 service.front() == '\t' || service.back() == '\t'))
            __builtin_trap();
        if (line.lineNumber <= previous) __builtin_trap();
        previous = line.lineNumber;
        strictNameKey(service);
        const tNameContext context;
        compareNames(readChannelName(line.channel + " " + service), readChannelName(service),
                     {"london"}, context);
    }
    return 0;
}
