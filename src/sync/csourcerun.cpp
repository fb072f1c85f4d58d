/*
 * Small helpers that the parts of a sync share: counted nouns for messages, a test for a file, and
 * a short text of the receiver's services that later runs compare for equality.
 */
#include "sync/csourcerun.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool fileExists(const std::string& file) {
    struct stat info;
    return stat(file.c_str(), &info) == 0;
}

std::string servicesFingerprint(cDbIface& db) {
    std::vector<std::pair<std::string, std::string>> services;
    if (!db.getServices(services)) return "";
    // Sorted first, so that the order in which the database gives its rows cannot change the text.
    std::sort(services.begin(), services.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const auto& service : services) {
        const std::string line = service.first + '\t' + service.second + '\n';
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(line.data()), static_cast<uInt>(line.size()));
    }
    char text[48];
    snprintf(text, sizeof text, "%zu:%08lx", services.size(), static_cast<unsigned long>(crc));
    return text;
}
