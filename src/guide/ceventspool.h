#ifndef QUARNEL_CEVENTSPOOL_H
#define QUARNEL_CEVENTSPOOL_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dvb/iepgdata.h"

// Holds encoded programmes on disk until the run stores them, in chains
// (a channel's, a guide's service's) read back one at a time: what a run
// cannot store as it reads (a guide whose channels' programmes are mixed, a
// guide on standard input, several guides to merge) waits there instead of
// in memory. The file is removed as soon as it is made, so that nothing is
// left behind, whatever ends the run.
class cEventSpool {
  public:
    // A spool in a file made in `folder`; error() says why there is none.
    explicit cEventSpool(const std::string& folder);
    ~cEventSpool();
    cEventSpool(const cEventSpool&) = delete;
    cEventSpool& operator=(const cEventSpool&) = delete;

    bool ok() const { return _fd >= 0; }
    const std::string& error() const { return _error; }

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
    // A chain's records not written yet, and where its last block lies.
    struct tChain {
        long long lastBlock = -1;
        std::string buffer;
    };

    bool writeBlock(tChain& chain);
    bool readBlock(long long at, long long& previous, std::string& records);
    // Where the blocks of a chain whose last block is at `last` lie, newest first.
    bool blocksOf(long long last, std::vector<long long>& blocks);
    // Appends the records of `block` to `records`.
    static void unpack(const std::string& block, const std::string& key,
                       std::vector<std::pair<std::unique_ptr<iEpgData>, int>>& records);
    void fail(const std::string& what);

    int _fd = -1;
    long long _end = 0;
    std::map<std::string, tChain> _chains;
    std::string _error;
};

// The folder a spool is made in unless a caller says otherwise: $TMPDIR, else /tmp.
std::string defaultSpoolFolder();

#endif
