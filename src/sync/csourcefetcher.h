#ifndef QUARNEL_CSOURCEFETCHER_H
#define QUARNEL_CSOURCEFETCHER_H

#include <ctime>
#include <string>

#include "sync/csourcerun.h"
#include "sync/cstatefolder.h"
#include "sync/csyncstate.h"

// `url` quoted as the journal may show it: without a user and password, and
// without its query, which may carry a key ("?…" stands for it).
std::string shownUrl(const std::string& url);

// Fetches a source's guide into the state folder as its new copy: from its
// server (with the last good copy's validators), by its grabber, or from
// its file; says whether it changed since the last good copy, and, where
// fetching failed, falls back on that copy.
class cSourceFetcher {
  public:
    // `window`: the seconds ahead a grabber is asked for.
    cSourceFetcher(cStateFolder& folder, cSyncState& state, time_t window)
        : _folder(folder), _state(state), _window(window) {}

    void obtain(tSourceRun& source);
    // A fresh copy that cannot be the guide: removed, the fetch failed.
    void refuseFresh(tSourceRun& source, const std::string& reason);

  private:
    void fetchUrl(tSourceRun& source);
    void runSourceGrabber(tSourceRun& source);
    void checkFile(tSourceRun& source);

    cStateFolder& _folder;
    cSyncState& _state;
    const time_t _window;
};

#endif
