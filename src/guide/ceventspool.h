#ifndef QUARNEL_CEVENTSPOOL_H
#define QUARNEL_CEVENTSPOOL_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dvb/iepgdata.h"

// Holds encoded programmes until the run stores them, in chains (a
// channel's, a guide's service's) read back one at a time: what a run
// cannot store as it reads (a guide whose channels' programmes are mixed, a
// guide on standard input, several guides to merge) waits here instead of
// in the reader's memory. Up to a budget it waits in memory; past it, in a
// file made in the folder given when first needed and removed as soon as
// it is made, so that nothing is left behind, whatever ends the run.
class cEventSpool {
  public:
    // A spool whose file, if it needs one, is made in `folder`; with
    // `memoryBytes`, that much of what it holds stays in memory instead.
    explicit cEventSpool(const std::string& folder, size_t memoryBytes = 0);
    ~cEventSpool();
    cEventSpool(const cEventSpool&) = delete;
    cEventSpool& operator=(const cEventSpool&) = delete;

    const std::string& error() const { return _error; }
    // Whether anything went to the file.
    bool usedFile() const { return _fd >= 0; }

    // Adds `record` (its encoded event, times and source) to `chain`, with
    // `tag` for the caller; false (error() saying why) when it cannot be written.
    bool add(const std::string& chain, iEpgData& record, int tag);
    // The records of `chain` in the order added, each with its tag, under
    // service key `key`; the chain is emptied. False when it cannot be read.
    bool take(const std::string& chain, const std::string& key,
              std::vector<std::pair<std::unique_ptr<iEpgData>, int>>& records);
    // Whether `chain` holds anything.
    bool holds(const std::string& chain) const { return _chains.count(chain) != 0; }

  private:
    // A chain's records: full blocks held in memory, then those in the
    // file (the last of them at `lastBlock`), then the block being filled.
    // Once a chain has a block in the file, its later blocks go there too,
    // so that the order holds.
    struct tChain {
        std::vector<std::string> held;
        long long lastBlock = -1;
        std::string buffer;
    };

    // Keeps the chain's full block, in memory or in the file.
    bool keepBlock(tChain& chain);
    bool writeBlock(tChain& chain);
    bool openFile();
    bool readBlock(long long at, long long& previous, std::string& records);
    // Where the blocks of a chain whose last block is at `last` lie, newest first.
    bool blocksOf(long long last, std::vector<long long>& blocks);
    // Appends the records of `block` to `records`.
    static void unpack(const std::string& block, const std::string& key,
                       std::vector<std::pair<std::unique_ptr<iEpgData>, int>>& records);
    void fail(const std::string& what);

    std::string _folder;
    const size_t _memoryBytes;
    size_t _heldBytes = 0;
    int _fd = -1;
    long long _end = 0;
    std::map<std::string, tChain> _chains;
    std::string _error;
};

// The folder a spool is made in unless a caller says otherwise: $TMPDIR, else /tmp.
std::string defaultSpoolFolder();

#endif
