#include "iepgreader.h"

#include <cstring>

bool hasAcceptedLength(const char* text) {
    const size_t len = strnlen(text, 255);
    return len >= 2 && len <= 254;
}

iEpgReader::~iEpgReader() {
    for (iEpgData* entry : epgEntries) delete entry;
}
