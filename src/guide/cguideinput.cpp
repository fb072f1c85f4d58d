/*
 * Hands out a guide's bytes, unpacked where needed, by way of one raw buffer. open reads the first
 * bytes to choose the format and leaves them in the buffer, where read finds them again. The
 * reader for each format uses the bytes between _rawStart and _rawEnd and calls fill when they run
 * out. Once _error is set, each later read gives -1.
 */
#include "guide/cguideinput.h"

#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace {

const size_t kRawSize = 64 * 1024;
const unsigned char kGzipMagic[] = {0x1F, 0x8B};
const unsigned char kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};

const char kEndsEarly[] = "the compressed data ends early";
const char kDamaged[] = "the compressed data is damaged";

}  // namespace

// The state of the unpacking.
struct cGuideInput::tCodec {
    z_stream gzip;
    // inflateEnd may only see a stream that inflateInit2 has set up, and `gzip` has no initial
    // value, so the destructor relies on this flag.
    bool gzipReady = false;
    lzma_stream xz = LZMA_STREAM_INIT;
    bool xzReady = false;
    // The compressed stream ended, with nothing after it yet.
    bool ended = false;

    ~tCodec() {
        if (gzipReady) inflateEnd(&gzip);
        if (xzReady) lzma_end(&xz);
    }
};

cGuideInput::cGuideInput() : _codec(new tCodec), _raw(new unsigned char[kRawSize]) {}

cGuideInput::~cGuideInput() {
    // Standard input is not this object's to close.
    if (_ownsFd && _fd >= 0) close(_fd);
}

bool cGuideInput::fill() {
    // Unused bytes move to the front to make room behind them. Pointers into the buffer are stale
    // after this, which is why the readers set next_in anew before each decoder call.
    if (_rawStart > 0) {
        memmove(_raw.get(), _raw.get() + _rawStart, _rawEnd - _rawStart);
        _rawEnd -= _rawStart;
        _rawStart = 0;
    }
    while (_rawEnd < kRawSize && !_rawEof) {
        const ssize_t got = ::read(_fd, _raw.get() + _rawEnd, kRawSize - _rawEnd);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            _error = std::string("the input could not be read: ") + strerror(errno);
            return false;
        }
        if (got == 0) {
            _rawEof = true;
        } else {
            _rawEnd += static_cast<size_t>(got);
            _rawBytes += got;
            // One successful read is enough. Waiting for a full buffer would hold up a guide that
            // arrives slowly through a pipe.
            break;
        }
    }
    return true;
}

bool cGuideInput::open(const std::string& filename) {
    if (filename == "-") {
        _fd = 0;
    } else {
        _fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
        _ownsFd = true;
    }
    if (_fd < 0) return false;
    // The first bytes tell the format: enough of them for the longest magic.
    while (_rawEnd < sizeof kXzMagic && !_rawEof) {
        // The file did open, so this is true. The read error is in _error, and the first call of
        // read reports it.
        if (!fill()) return true;
    }
    const auto startsWith = [&](const unsigned char* magic, size_t length) {
        // The length check comes first, since a short file may hold fewer bytes than the magic.
        return _rawEnd >= length && memcmp(_raw.get(), magic, length) == 0;
    };
    if (startsWith(kGzipMagic, sizeof kGzipMagic)) {
        _format = GZIP;
        memset(&_codec->gzip, 0, sizeof _codec->gzip);
        // 16: a gzip header and trailer around the deflate data.
        _codec->gzipReady = inflateInit2(&_codec->gzip, 16 + MAX_WBITS) == Z_OK;
    } else if (startsWith(kXzMagic, sizeof kXzMagic)) {
        _format = XZ;
        _codec->xzReady =
            lzma_stream_decoder(&_codec->xz, kMostXzMemory, LZMA_CONCATENATED) == LZMA_OK;
    }
    return true;
}

long cGuideInput::read(char* buffer, size_t size) {
    if (!_error.empty()) return -1;
    switch (_format) {
        case PLAIN:
            return readPlain(buffer, size);
        case GZIP:
            return readGzip(buffer, size);
        case XZ:
            return readXz(buffer, size);
    }
    return -1;
}

long cGuideInput::readPlain(char* buffer, size_t size) {
    // At the end of the file fill succeeds without adding a byte, so `taken` becomes 0, the sign
    // of the end.
    if (_rawStart == _rawEnd && !fill()) return -1;
    const size_t taken = std::min(size, _rawEnd - _rawStart);
    memcpy(buffer, _raw.get() + _rawStart, taken);
    _rawStart += taken;
    return static_cast<long>(taken);
}

long cGuideInput::readGzip(char* buffer, size_t size) {
    z_stream& z = _codec->gzip;
    if (!_codec->gzipReady) {
        _error = kDamaged;
        return -1;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(size);
    // inflate may use up input, such as a header, without giving output. Returning 0 then would
    // look like the end of the guide, so the loop runs until there is at least one byte.
    while (z.avail_out == size) {
        if (_rawStart == _rawEnd && !_rawEof && !fill()) return -1;
        if (_rawStart == _rawEnd) {
            // Running out of input is a proper end only after a finished gzip member.
            if (_codec->ended) return 0;
            _error = kEndsEarly;
            return -1;
        }
        if (_codec->ended) {
            // Another gzip member follows: gzip reads it as more of the same.
            // Anything else after the end (padding) is not the guide's.
            if (_rawEnd - _rawStart < sizeof kGzipMagic && !_rawEof && !fill()) return -1;
            if (_rawEnd - _rawStart < sizeof kGzipMagic ||
                memcmp(_raw.get() + _rawStart, kGzipMagic, sizeof kGzipMagic) != 0) {
                // Dropping the rest and marking the end makes later calls return 0 as well.
                _rawStart = _rawEnd;
                _rawEof = true;
                return static_cast<long>(size - z.avail_out);
            }
            // Readies the decoder for the next member. The output pointer and the room left stay
            // as they are.
            inflateReset(&z);
            _codec->ended = false;
        }
        z.next_in = _raw.get() + _rawStart;
        z.avail_in = static_cast<uInt>(_rawEnd - _rawStart);
        const int result = inflate(&z, Z_NO_FLUSH);
        // avail_in is what inflate left unused: with _rawEnd at 1000 and 200 left, the next input
        // starts at 800.
        _rawStart = _rawEnd - z.avail_in;
        if (result == Z_STREAM_END) {
            _codec->ended = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            // Z_BUF_ERROR only says that no progress was possible, so the loop goes on and fetches
            // more input.
            _error = kDamaged;
            return -1;
        }
    }
    return static_cast<long>(size - z.avail_out);
}

long cGuideInput::readXz(char* buffer, size_t size) {
    lzma_stream& x = _codec->xz;
    if (!_codec->xzReady) {
        _error = kDamaged;
        return -1;
    }
    // Set once the whole input is decoded. Unlike in readGzip nothing restarts the decoder, since
    // LZMA_CONCATENATED lets it pass from one stream to the next itself.
    if (_codec->ended) return 0;
    x.next_out = reinterpret_cast<uint8_t*>(buffer);
    x.avail_out = size;
    while (x.avail_out == size) {
        if (_rawStart == _rawEnd && !_rawEof && !fill()) return -1;
        // A decoder for concatenated streams reports the end only after LZMA_FINISH, because until
        // then another stream could follow.
        const lzma_action action = _rawStart == _rawEnd ? LZMA_FINISH : LZMA_RUN;
        x.next_in = _raw.get() + _rawStart;
        x.avail_in = _rawEnd - _rawStart;
        const lzma_ret result = lzma_code(&x, action);
        _rawStart = _rawEnd - x.avail_in;
        if (result == LZMA_STREAM_END) {
            _codec->ended = true;
            // The last call may still have produced bytes. They are returned now, and the next
            // call gives 0.
            break;
        }
        if (result == LZMA_OK) continue;
        if (result == LZMA_MEMLIMIT_ERROR) {
            _error = "its xz compression needs more than " +
                     std::to_string(kMostXzMemory / (1024 * 1024)) +
                     " MiB to unpack (made with xz -8 or -9?)";
        } else if (result == LZMA_BUF_ERROR) {
            // liblzma gives this when repeated calls get nowhere, here because the input ran out
            // inside a stream.
            _error = kEndsEarly;
        } else {
            _error = kDamaged;
        }
        return -1;
    }
    return static_cast<long>(size - x.avail_out);
}
