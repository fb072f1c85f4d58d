#ifndef QUARNEL_IEPGREADER_H
#define QUARNEL_IEPGREADER_H

#include <list>
#include <string>

#include "iepgdata.h"

// Option values, and option arguments with a value attached, are accepted
// only when 2 to 254 characters long (counted no further than 255); both
// the driver's and the readers' parsers follow this rule.
bool hasAcceptedLength(const char* text);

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
