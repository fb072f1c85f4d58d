/*
 * Answers a request for a reader of any type with null.
 */
#include "crtreader.h"

iEpgReader* cReaderFactory::createReader(std::string type) {
    (void)type;
    return nullptr;
}
