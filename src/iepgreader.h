#ifndef QUARNEL_IEPGREADER_H
#define QUARNEL_IEPGREADER_H

#include <list>
#include <string>

#include "iepgdata.h"

// A listings reader: parses its own options, loads one file and owns the
// event records it kept, in the order it kept them.
class iEpgReader {
  public:
    iEpgReader() = default;
    iEpgReader(const iEpgReader&) = delete;
    iEpgReader& operator=(const iEpgReader&) = delete;

    virtual bool loadFile(const std::string& filename) = 0;
    virtual void showHelpMessage() = 0;
    virtual bool parseCmdLine(int argc, char* argv[]) = 0;
    virtual ~iEpgReader();

    // Applies one copy of `ob` to every record, first to last.
    template <class T>
    void foreachentry(T ob) const {
        for (const iEpgData* entry : epgEntries) ob(entry);
    }

  protected:
    // Owned: every entry was made with new by the reader and is deleted by it.
    std::list<iEpgData*> epgEntries;
};

#endif
