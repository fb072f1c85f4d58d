#include "sync/cdownload.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "base/asciitext.h"
#include "sync/cstatefolder.h"

namespace {

// What the HTTP statuses a guide's URL commonly gets mean for its owner.
std::string statusWords(long status) {
    switch (status) {
        case 401:
        case 403:
            return " (refused: does the URL need a key or a login?)";
        case 404:
        case 410:
            return " (no such file: is the URL right?)";
        default:
            return "";
    }
}

// A steady clock, so setting the system time during a download neither stretches nor cuts the
// budget.
typedef std::chrono::steady_clock tClock;

// One attempt's state, shared with libcurl's callbacks.
struct tAttempt {
    // Borrowed: download() owns the file and closes it after the transfer.
    FILE* out = nullptr;
    long long bytes = 0;
    // 0 means no limit.
    long long maxBytes = 0;
    bool tooLarge = false;
    tValidators validators;
    std::string retryAfter;
    // Requests made (a redirect makes another), whether the first went to a
    // loopback address, and the loopback address a later one was refused.
    int requests = 0;
    bool loopbackAllowed = false;
    std::string refusedAddress;
};

// A connection's address is the box's own.
bool isLoopback(const std::string& ip) {
    // Covers the whole 127 block of IPv4, the IPv6 loopback, and the IPv4 block in its IPv6-mapped
    // spelling.
    return ip.compare(0, 4, "127.") == 0 || ip == "::1" || ip.compare(0, 11, "::ffff:127.") == 0;
}

// Called before every request, a redirect's included, once its connection
// is made: the box's own addresses are for a configured URL that is one.
int onRequest(void* user, char* primaryIp, char*, int, int) {
    tAttempt& attempt = *static_cast<tAttempt*>(user);
    const bool loopback = isLoopback(primaryIp);
    // The first request is the configured URL and sets the rule for the redirects that follow.
    // Aborting makes the transfer fail, and refusedAddress lets download() name the reason.
    if (attempt.requests++ == 0) {
        attempt.loopbackAllowed = loopback;
    } else if (loopback && !attempt.loopbackAllowed) {
        attempt.refusedAddress = primaryIp;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// The value of `header` in the header line `line`, or false.
bool headerValue(const std::string& line, const std::string& header, std::string& value) {
    // The length is tested first, which keeps the index of the colon inside the line. The colon
    // has to follow the name directly, so a header whose name merely begins the same way does not
    // match.
    if (line.size() <= header.size() || line[header.size()] != ':' ||
        !equalsLowerIgnoringCase(line.data(), header.size(), header))
        return false;
    value = trimBlanks(line.substr(header.size() + 1));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    return true;
}

// libcurl passes one header line per call, without a terminating zero, hence the string built from
// the length. Returning any other count would abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    tAttempt& attempt = *static_cast<tAttempt*>(user);
    const std::string line(data, size * count);
    // Each response of a redirect starts with its status line: only the
    // last response's validators count.
    if (line.compare(0, 5, "HTTP/") == 0) {
        attempt.validators = tValidators();
        attempt.retryAfter.clear();
    }
    std::string value;
    if (headerValue(line, "etag", value)) attempt.validators.etag = value;
    if (headerValue(line, "last-modified", value)) attempt.validators.lastModified = value;
    if (headerValue(line, "retry-after", value)) attempt.retryAfter = value;
    return size * count;
}

// Counts the bytes after decoding, so the limit also holds for a compressed body or one of
// undeclared size. With a limit of 1000, exactly 1000 bytes pass. Returning 0 aborts the transfer
// as a write error; tooLarge tells it from a disk that failed.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    tAttempt& attempt = *static_cast<tAttempt*>(user);
    const size_t length = size * count;
    attempt.bytes += static_cast<long long>(length);
    if (attempt.maxBytes > 0 && attempt.bytes > attempt.maxBytes) {
        attempt.tooLarge = true;
        return 0;
    }
    return fwrite(data, 1, length, attempt.out);
}

// Statuses that may pass with time; any other, such as 404, ends the download at once.
bool isTransientStatus(long status) {
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 ||
           status == 504;
}

// A name that does not resolve, a connection refused: worth a retry or
// two, not a night of them.
bool isUnreachable(CURLcode code) {
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
           code == CURLE_COULDNT_CONNECT;
}

// Allows three such attempts in all. The count runs over the whole download and is not reset by a
// different failure in between.
const int kMostUnreachableRetries = 2;

// Anything not listed, a failed certificate check for instance, would fail the same way again.
bool isTransientError(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return true;
        default:
            return false;
    }
}

// Seconds a Retry-After value asks to wait (seconds, or a date); -1 for none.
long long retryAfterSeconds(const std::string& value) {
    if (value.empty()) return -1;
    // Ten digits or more count as no value, which also keeps std::stoll within its range.
    if (value.find_first_not_of("0123456789") == std::string::npos)
        return value.size() > 9 ? -1 : std::stoll(value);
    const time_t when = curl_getdate(value.c_str(), nullptr);
    if (when == -1) return -1;
    // The header names a calendar date, so this needs the wall clock and not tClock. A date
    // already past gives 0.
    const long long wait = static_cast<long long>(when) - static_cast<long long>(time(nullptr));
    return wait > 0 ? wait : 0;
}

double secondsSince(tClock::time_point start) {
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// Sets what every attempt of the download shares.
void configure(CURL* curl, const std::string& url, const tDownloadLimits& limits,
               curl_slist* headers, tAttempt& attempt) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTPS stays HTTPS through its redirects.
    const bool secure = url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onRequest);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &attempt);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
    // A guide that may come compressed is kept as it came: the XMLTV reader
    // decodes gzip (as it does xz) by its first bytes, and max_size counts
    // the guide as read; gzip is the one encoding it reads. Otherwise every
    // encoding libcurl can decode, decoded on the way.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, limits.keepEncoded ? "gzip" : "");
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, limits.keepEncoded ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "quarnel-sync/0.1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeout);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallTimeout);
    if (limits.maxBytes > 0)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &attempt);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &attempt);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// Sends one condition at most and prefers the ETag to the date. With neither known the list stays
// null and the request is unconditional.
curl_slist* conditionalHeaders(const tValidators& known) {
    curl_slist* headers = nullptr;
    if (!known.etag.empty())
        headers = curl_slist_append(headers, ("If-None-Match: " + known.etag).c_str());
    else if (!known.lastModified.empty())
        headers = curl_slist_append(headers, ("If-Modified-Since: " + known.lastModified).c_str());
    return headers;
}

}  // namespace

tDownloadResult download(const std::string& url, const tValidators& known, cStateFolder& folder,
                         const std::string& name, const tDownloadLimits& limits) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    tDownloadResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(conditionalHeaders(known),
                                                               curl_slist_free_all);
    if (!curl) {
        result.reason = "libcurl could not start";
        return result;
    }
    tAttempt attempt;
    configure(curl.get(), url, limits, headers.get(), attempt);
    char message[CURL_ERROR_SIZE];
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
    const tClock::time_point start = tClock::now();
    const std::string file = folder.file(name);
    long long delay = limits.firstDelay;
    int unreachable = 0;
    while (true) {
        ++result.attempts;
        attempt = tAttempt();
        attempt.maxBytes = limits.maxBytes;
        const int fd = folder.create(name);
        std::unique_ptr<FILE, int (*)(FILE*)> out(fd >= 0 ? fdopen(fd, "wb") : nullptr, fclose);
        if (!out) {
            if (fd >= 0) close(fd);
            result.reason = "cannot write '" + file + "'";
            break;
        }
        attempt.out = out.get();
        // No attempt outlasts the budget.
        const long long left = limits.budget - static_cast<long long>(secondsSince(start));
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(left > 1 ? left : 1));
        message[0] = '\0';
        const CURLcode code = curl_easy_perform(curl.get());
        const bool written = fclose(out.release()) == 0;
        result.status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
        bool transient = false;
        if (code == CURLE_OK && result.status == 304) {
            result.outcome = tDownloadResult::NOT_MODIFIED;
            break;
        } else if (code == CURLE_OK && result.status >= 200 && result.status < 300) {
            if (!written) {
                result.reason = "cannot write '" + file + "'";
                break;
            }
            result.outcome = tDownloadResult::FETCHED;
            result.bytes = attempt.bytes;
            result.validators = attempt.validators;
            break;
        } else if (attempt.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.reason = "larger than " + std::to_string(limits.maxBytes / (1024 * 1024)) +
                            " MiB as downloaded";
            break;
        } else if (!attempt.refusedAddress.empty()) {
            result.reason =
                "a redirect to the box's own address (" + attempt.refusedAddress + ") is refused";
            break;
        } else if (code == CURLE_UNSUPPORTED_PROTOCOL && attempt.requests > 0) {
            result.reason = "a redirect from HTTPS to HTTP is refused";
            break;
        } else if (code == CURLE_OK) {
            result.reason =
                "HTTP status " + std::to_string(result.status) + statusWords(result.status);
            transient = isTransientStatus(result.status);
        } else {
            result.reason = message[0] != '\0' ? message : curl_easy_strerror(code);
            transient = isTransientError(code) &&
                        (!isUnreachable(code) || ++unreachable <= kMostUnreachableRetries);
        }
        if (!transient) break;
        // A server's Retry-After can ask for longer, never for less: one
        // that says 0, or a date a fast clock has passed, waits the delay.
        long long wait = std::max(retryAfterSeconds(attempt.retryAfter), delay);
        delay = delay * 2 > limits.longestDelay ? limits.longestDelay : delay * 2;
        if (secondsSince(start) + static_cast<double>(wait) >= static_cast<double>(limits.budget)) {
            result.reason += ", no time left to try again";
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(wait));
    }
    result.seconds = secondsSince(start);
    return result;
}
