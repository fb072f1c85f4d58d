#ifndef QUARNEL_CGUIDEINPUT_H
#define QUARNEL_CGUIDEINPUT_H

#include <cstddef>
#include <memory>
#include <string>

// The bytes of a guide as its parser reads them: from a file or standard
// input, gzip- or xz-compressed or not (as its first bytes tell), unpacked
// in bounded memory. An xz stream that needs more than 20 MiB to unpack
// (made with xz -8 or -9) is refused: a small box cannot spare it.
class cGuideInput {
  public:
    cGuideInput();
    ~cGuideInput();
    cGuideInput(const cGuideInput&) = delete;
    cGuideInput& operator=(const cGuideInput&) = delete;

    // Opens `filename` ("-" is standard input); false when it cannot be.
    bool open(const std::string& filename);
    // Up to `size` bytes of the guide, unpacked; 0 at its end, -1 when it
    // cannot be read on (error() says why).
    long read(char* buffer, size_t size);
    const std::string& error() const { return _error; }
    // Whether the file held no byte at all.
    bool wasEmpty() const { return _rawBytes == 0; }

    static const unsigned long long kMostXzMemory = 20ULL * 1024 * 1024;

  private:
    enum tFormat { PLAIN, GZIP, XZ };
    struct tCodec;

    // Refills the raw buffer from the file; false on a read error.
    bool fill();
    long readPlain(char* buffer, size_t size);
    long readGzip(char* buffer, size_t size);
    long readXz(char* buffer, size_t size);

    int _fd = -1;
    bool _ownsFd = false;
    tFormat _format = PLAIN;
    std::unique_ptr<tCodec> _codec;
    // Raw bytes read from the file and not yet used.
    std::unique_ptr<unsigned char[]> _raw;
    size_t _rawStart = 0, _rawEnd = 0;
    bool _rawEof = false;
    long long _rawBytes = 0;
    std::string _error;
};

#endif
