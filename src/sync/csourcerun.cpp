/*
 * Words counts for messages and asks stat whether a path leads to something.
 */
#include "sync/csourcerun.h"

#include <sys/stat.h>

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool fileExists(const std::string& file) {
    struct stat info;
    return stat(file.c_str(), &info) == 0;
}
