#ifndef QUARNEL_CREADERFACTORY_H
#define QUARNEL_CREADERFACTORY_H

#include <string>

#include "guide/iepgreader.h"

// Makes the reader for a file type named on the command line.
class cReaderFactory {
  public:
    // A new reader owned by the caller, or null for a type no reader has.
    static iEpgReader* createReader(std::string type);
};

#endif
