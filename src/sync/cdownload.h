#ifndef QUARNEL_CDOWNLOAD_H
#define QUARNEL_CDOWNLOAD_H

#include <string>

// What identifies the copy of a guide a box has, for a conditional request.
struct tValidators {
    std::string etag;
    std::string lastModified;
};

// How hard a download tries before it gives up.
struct tDownloadLimits {
    long long budget = 600;    // seconds for every attempt and wait together
    long long maxBytes = 0;    // the largest body taken; 0 for no limit
    long connectTimeout = 30;  // seconds to connect
    long stallTimeout = 60;    // seconds without a byte before an attempt ends
    long firstDelay = 1;       // seconds before the first retry, doubled after each
    long longestDelay = 120;   // seconds a retry waits at most
    std::string caFile;        // certificates trusted besides the system's
    // Whether the body is kept as it came, HTTP-compressed (gzip, which the
    // XMLTV reader decodes as it reads), rather than decoded on the way.
    bool keepEncoded = false;
};

// The outcome of one download, all attempts included.
struct tDownloadResult {
    enum tOutcome { FETCHED, NOT_MODIFIED, FAILED };
    tOutcome outcome = FAILED;
    long status = 0;      // the last HTTP status, 0 for none
    long long bytes = 0;  // of the body, as stored
    double seconds = 0;   // every attempt and wait together
    int attempts = 0;
    std::string reason;      // why it failed
    tValidators validators;  // of the copy fetched
};

class cStateFolder;

// Fetches `url` into the file `name` of `folder` (made anew) by HTTP or
// HTTPS, asking only for a copy newer than the one `known` identifies.
// Servers are always verified; a redirect may not leave HTTPS for HTTP, nor
// go to the box's own addresses (loopback) unless `url` is one. Transient
// failures (a time-out, 408, 429, 500, 502, 503, 504) are retried with a
// growing wait, at least as long as the server's Retry-After, as long as
// the budget lasts; a name that does not resolve and a refused connection
// twice at most; any other failure is final.
tDownloadResult download(const std::string& url, const tValidators& known, cStateFolder& folder,
                         const std::string& name, const tDownloadLimits& limits);

#endif
