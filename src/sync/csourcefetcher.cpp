/*
 * Gets the guide of one source, by download, from a grabber or from a file read in place, and
 * records in its tSourceRun where the guide is and whether it changed. obtain() picks the route.
 * Fetched and grabbed guides land in the state folder with the ending .new, beside an earlier copy
 * ending in .guide, which is used instead when the new one fails or refuseFresh() turns it down.
 * Change is told by comparing a fingerprint with the one in the state.
 */
#include "sync/csourcefetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "sync/cgrabber.h"

namespace {

// A fetched copy's size and CRC-32: a guide served or grabbed again the
// same is known as unchanged.
std::string contentFingerprint(const std::string& file) {
    // A file that cannot be opened gives an empty fingerprint.
    std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(file.c_str(), "rb"), fclose);
    if (!in) return "";
    uLong crc = crc32(0L, Z_NULL, 0);
    long long size = 0;
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        crc = crc32(crc, buffer, static_cast<uInt>(got));
        size += static_cast<long long>(got);
    }
    char text[64];
    // The size in decimal, then the CRC as eight hex digits: a file of the nine bytes 123456789
    // gives 9:cbf43926.
    snprintf(text, sizeof text, "%lld:%08lx", size, static_cast<unsigned long>(crc));
    return text;
}

// Whether `file` ends with a line end: a Radio Times listing that does not
// was cut short on its way.
bool endsWithLineEnd(const std::string& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(file.c_str(), "rb"), fclose);
    // In an empty file the seek to one byte before the end fails, so it counts as having no line
    // end.
    if (!in || fseek(in.get(), -1, SEEK_END) != 0) return false;
    return fgetc(in.get()) == '\n';
}

const unsigned char kGzipMagic[] = {0x1F, 0x8B};
const unsigned char kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};

// A guide file already compressed and sent with HTTP gzip on top: the
// outer gzip is taken off (the reader decodes one layer), the file as the
// server keeps it stays. False when the outer layer cannot be read.
bool unwrapDoubleGzip(const std::string& file) {
    unsigned char head[sizeof kXzMagic] = {};
    {
        std::unique_ptr<FILE, int (*)(FILE*)> raw(fopen(file.c_str(), "rb"), fclose);
        // A file that does not start as gzip has no outer layer to take off, which is a success.
        if (!raw || fread(head, 1, sizeof kGzipMagic, raw.get()) != sizeof kGzipMagic ||
            memcmp(head, kGzipMagic, sizeof kGzipMagic) != 0)
            return true;
    }
    std::unique_ptr<gzFile_s, int (*)(gzFile)> outer(gzopen(file.c_str(), "rb"), gzclose);
    if (!outer) return false;
    const int got = gzread(outer.get(), head, sizeof head);
    // `head` still holds the raw file's gzip signature, so the count has to be checked too: with
    // fewer than two bytes decoded, the old bytes would match again.
    const bool inner =
        (got >= static_cast<int>(sizeof kGzipMagic) &&
         memcmp(head, kGzipMagic, sizeof kGzipMagic) == 0) ||
        (got == static_cast<int>(sizeof kXzMagic) && memcmp(head, kXzMagic, sizeof kXzMagic) == 0);
    if (!inner) return true;
    // Made anew in the state folder, never through what was there.
    const std::string unwrapped = file + ".inner";
    // O_EXCL refuses a name that exists, so a leftover of an earlier run has to go first.
    unlink(unwrapped.c_str());
    const int fd =
        open(unwrapped.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::unique_ptr<FILE, int (*)(FILE*)> out(fd < 0 ? nullptr : fdopen(fd, "wb"), fclose);
    // If fdopen() fails, the descriptor has no stream to close it.
    if (!out && fd >= 0) close(fd);
    // The bytes read for the check are already gone from the gzip stream, so they are written
    // first and the loop copies what follows them.
    if (!out || fwrite(head, 1, static_cast<size_t>(got), out.get()) != static_cast<size_t>(got))
        return false;
    unsigned char buffer[65536];
    int n;
    while ((n = gzread(outer.get(), buffer, sizeof buffer)) > 0)
        if (fwrite(buffer, 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n))
            return false;
    // Closing writes out the last buffered bytes, so its result counts like that of a write.
    // release() keeps the stream from being closed twice.
    if (n < 0 || fclose(out.release()) != 0) {
        unlink(unwrapped.c_str());
        return false;
    }
    // The file itself is replaced only here, once the unwrapped copy is complete.
    return rename(unwrapped.c_str(), file.c_str()) == 0;
}

}  // namespace

// The routes set fetchFailed and fromGoodCopy but never clear them, so a source has to arrive with
// both false.
void cSourceFetcher::obtain(tSourceRun& source) {
    switch (source.config->origin) {
        case tSyncSource::URL:
            fetchUrl(source);
            break;
        case tSyncSource::GRABBER:
            runSourceGrabber(source);
            break;
        case tSyncSource::FILE_PATH:
            checkFile(source);
            break;
    }
}

// A URL as the journal may show it: without a user and password, and
// without its query, which may carry a key.
std::string shownUrl(const std::string& url) {
    const size_t end = url.find_first_of("?#");
    const bool query = end != std::string::npos && url[end] == '?';
    // Cut before the search for '@' and '/', so that those in a query are not taken for the
    // host's. For example, u:p@host/a.xml?k=1 is shown as 'host/a.xml?…', while a fragment is
    // dropped without a mark.
    std::string shown = url.substr(0, end);
    const size_t scheme = shown.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t pathStart = shown.find('/', hostStart);
    // The search runs backwards from the path, so it finds the last '@' before it: a password with
    // an '@' in it goes whole, and an '@' in the path stays.
    const size_t at = shown.rfind('@', pathStart == std::string::npos ? shown.size() : pathStart);
    if (at != std::string::npos && at >= hostStart) shown.erase(hostStart, at + 1 - hostStart);
    return "'" + shown + (query ? "?…'" : "'");
}

void cSourceFetcher::refuseFresh(tSourceRun& source, const std::string& reason) {
    // source.guide must be the new file in the state folder at this point, since it is deleted: a
    // call with the good copy or a user's own file there would remove that.
    unlink(source.guide.c_str());
    source.guide.clear();
    source.fresh = false;
    source.unchanged = false;
    source.fetchFailed = true;
    source.reason = reason;
    const std::string good = _folder.file(source.config->name + ".guide");
    if (fileExists(good)) {
        source.guide = good;
        source.fromGoodCopy = true;
    }
}

void cSourceFetcher::fetchUrl(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    const std::string good = _folder.file(config.name + ".guide");
    const bool haveCopy = fileExists(good);
    tDownloadLimits limits;
    limits.budget = config.budget;
    limits.maxBytes = config.maxBytes;
    limits.caFile = config.caFile;
    limits.stallTimeout = config.stallTimeout;
    limits.keepEncoded = config.type == "xmltv";
    const tSourceState& known = _state.sources()[config.name];
    // Validators are sent only when the earlier copy is there, since a "not modified" answer would
    // otherwise leave no guide to read. Writing to .new keeps that copy whole for the case of a
    // failure.
    const tDownloadResult got =
        download(config.location, haveCopy ? known.validators : tValidators(), _folder,
                 config.name + ".new", limits);
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.1f", got.seconds);
    if (got.outcome == tDownloadResult::FETCHED) {
        source.guide = _folder.file(config.name + ".new");
        if (limits.keepEncoded && !unwrapDoubleGzip(source.guide)) {
            refuseFresh(source, "its HTTP gzip encoding cannot be read");
            return;
        }
        source.fresh = true;
        source.validators = got.validators;
        // Taken after the unwrapping, so that it describes the file as it is kept and compares
        // with that of the earlier copy.
        source.fingerprint = contentFingerprint(source.guide);
        source.unchanged = haveCopy && source.fingerprint == known.fingerprint;
        source.fetchText = "fetched " + plural(got.bytes, "byte", "bytes") + " in " + seconds +
                           " s (HTTP " + std::to_string(got.status) + ")";
        if (config.type == "uk_rt" && !endsWithLineEnd(source.guide))
            refuseFresh(source, "its last line has no line end: the download was cut short");
        return;
    }
    // Whatever an unsuccessful attempt left behind is removed; the earlier copy is under another
    // name.
    unlink(_folder.file(config.name + ".new").c_str());
    if (got.outcome == tDownloadResult::NOT_MODIFIED && haveCopy) {
        source.guide = good;
        source.unchanged = true;
        source.validators = known.validators;
        source.fingerprint = known.fingerprint;
        source.fetchText = "not modified";
        return;
    }
    source.fetchFailed = true;
    source.reason = "fetching " + shownUrl(config.location) + ": " + got.reason;
    if (got.attempts > 1) source.reason += " (" + std::to_string(got.attempts) + " attempts)";
    if (haveCopy) {
        source.guide = good;
        source.fromGoodCopy = true;
    }
}

void cSourceFetcher::runSourceGrabber(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    const std::string good = _folder.file(config.name + ".guide");
    const bool haveCopy = fileExists(good);
    // Rounds the window, in seconds, up to whole days: 86400 gives 1 and 86401 gives 2.
    const int days = static_cast<int>((_window + 86399) / 86400);
    tGrabberLimits limits;
    limits.budget = config.budget;
    limits.maxBytes = config.maxBytes;
    const tGrabberResult got = runGrabber(config.location, days, _folder, config.name + ".new",
                                          config.name + ".log", limits);
    if (got.succeeded) {
        const tSourceState& known = _state.sources()[config.name];
        source.guide = _folder.file(config.name + ".new");
        source.fresh = true;
        source.fingerprint = contentFingerprint(source.guide);
        // A grabber has no validators to say that nothing changed, so the fingerprint alone
        // decides, and only while the earlier copy exists.
        source.unchanged = haveCopy && source.fingerprint == known.fingerprint;
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.1f", got.seconds);
        source.fetchText = std::string("grabbed in ") + seconds + " s" +
                           (source.unchanged ? ", the same as before" : "");
        if (config.type == "uk_rt" && !endsWithLineEnd(source.guide))
            refuseFresh(source,
                        "its last line has no line end: the grabber's output was cut short");
        return;
    }
    // Removes what a failed or stopped grabber may have written, so that only the earlier copy can
    // be used.
    unlink(_folder.file(config.name + ".new").c_str());
    source.fetchFailed = true;
    source.reason = "the grabber " + got.reason;
    source.said = got.said;
    if (haveCopy) {
        source.guide = good;
        source.fromGoodCopy = true;
    }
}

void cSourceFetcher::checkFile(tSourceRun& source) {
    const tSyncSource& config = *source.config;
    struct stat info;
    // stat() follows symbolic links, so a link to a regular file is accepted, while a directory or
    // a pipe is refused. There is no fallback to an earlier copy on this route.
    if (stat(config.location.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        source.fetchFailed = true;
        source.reason = "no file '" + config.location + "'";
        return;
    }
    source.guide = config.location;
    // To the nanosecond: a file rewritten within a second is a changed file.
    source.fingerprint = std::to_string(info.st_size) + ":" +
                         std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." +
                         std::to_string(info.st_mtim.tv_nsec);
    // A file of 1200 bytes changed at second 100 and 5 nanoseconds has the fingerprint 1200:100.5,
    // which serves for comparison only. The content is not read, so a file rewritten with the same
    // bytes at a new time counts as changed.
    source.unchanged = source.fingerprint == _state.sources()[config.name].fingerprint;
    source.fetchText = source.unchanged ? "file unchanged" : "file changed";
}
