#ifndef QUARNEL_CGUIDEPARSER_H
#define QUARNEL_CGUIDEPARSER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class cXmltvData;
class cGuideParser;

// A guide names no more channels than this: one that does is refused.
const size_t kMostGuideChannels = 20000;
// A channel id is no longer than this (real ids are a few dozen bytes): a
// channel or programme whose id is longer is passed over, as no map can
// name it, so that a guide cannot fill memory with ids.
const size_t kMostChannelIdBytes = 256;

// The attributes that place a programme: its channel and its time texts.
struct tProgrammeHead {
    std::string channel;
    std::string start;
    std::string stop;
};

// What a reader of a guide does with the channels and programmes the parser
// finds, in guide order.
class iGuideHandler {
  public:
    virtual ~iGuideHandler() = default;
    // Whether <channel> elements are read (else they are passed over).
    virtual bool wantsChannels() const = 0;
    virtual void onChannel(const std::string& id, const std::vector<std::string>& displayNames) = 0;
    // A <programme>, once it has been read to its end: the handler reads
    // its details through `parser`, or leaves them. False ends the reading
    // early (no error).
    virtual bool onProgramme(cGuideParser& parser, const tProgrammeHead& head) = 0;
    // A <programme> of channel `channel` that is not read, and why.
    virtual void onRefusedProgramme(const std::string& channel, const std::string& reason) {
        (void)channel;
        (void)reason;
    }
};

// Reads an XMLTV guide with libxml2's SAX parser, as a stream: no DTD and
// no external entity is loaded and no network is touched; entities that the
// guide's own internal subset declares are expanded within a budget. Whatever
// the guide, reading it holds a bounded amount: elements nest 32 deep at
// most, a text is kept to 64 KB, a programme to 1,024 known elements and
// 1 MB of text, a channel to 6 display names of 64 bytes, a guide to
// 20,000 channels, and what a programme does not know costs nothing per
// element.
class cGuideParser {
  public:
    explicit cGuideParser(iGuideHandler& handler) : _handler(handler) {}
    cGuideParser(const cGuideParser&) = delete;
    cGuideParser& operator=(const cGuideParser&) = delete;

    // Reads `filename` ("-" is standard input; gzip is read as it is); false
    // when it cannot be read whole, error() then saying why.
    bool parse(const std::string& filename);
    const std::string& error() const { return _error; }
    // Refuses a guide larger than `bytes` once decompressed (0: any size).
    void setMaxBytes(long long bytes) { _maxBytes = bytes; }

    // A cursor on the programme onProgramme was given: each element inside
    // the current one by name, in turn, the cursor on it meanwhile; the
    // current element's attribute `name` and its text, cleaned.
    void forEachChild(const std::function<void(const std::string&)>& child);
    std::string attribute(const char* name) const;
    std::string text() const;

    // The <tv> element's source-info-url, once it has been read.
    const std::string& sourceInfoUrl() const { return _sourceInfoUrl; }

  private:
    struct tImpl;
    iGuideHandler& _handler;
    tImpl* _impl = nullptr;
    std::string _sourceInfoUrl;
    std::string _error;
    long long _maxBytes = 0;
};

#endif
