#include "iepgreader.h"

iEpgReader::~iEpgReader() {
    for (iEpgData* entry : epgEntries) delete entry;
}
