#ifndef QUARNEL_IEPGREADER_H
#define QUARNEL_IEPGREADER_H

#include <ctime>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "base/cmdline.h"
#include "cache/iservicesink.h"
#include "dvb/eventencoding.h"
#include "dvb/iepgdata.h"
#include "guide/readersettings.h"

// Programmes are kept when they start less than this far ahead: by default
// three days, as -w sets it from 24 hours to 31 days.
const long long kImportWindowSeconds = 3 * 86400;
const long long kMinImportWindowSeconds = 24 * 3600;
const long long kMaxImportWindowSeconds = 31 * 86400;

// A service holds no more programmes than it has event ids, and no more
// bytes of them than this: a guide that gives more cannot be meant, and a
// run holds a service at a time.
const long kMostProgrammesPerService = 65535;
const size_t kMostBytesPerService = 12 * 1024 * 1024;
extern const char kTooManyProgrammes[];
// Programmes on air at once, of a channel or a service.
const size_t kMostOnAir = 1024;

// Whether `start` lies in the import window: after `now` and less than
// `window` seconds later. Computed in 64 bits, so that a window reaching past
// what a 32-bit time_t holds ends at its largest value instead of wrapping.
bool inImportWindow(time_t start, time_t now, long long window);

// The last day the window shows, as the local date "YYYY-MM-DD".
std::string lastDayOfWindow(time_t now, long long window);

// Where a run takes the current time from, once: the system clock, unless a
// test sets another.
typedef time_t (*tClock)();
time_t systemClock();

// What a reader did for one service, for the run's summary (-v).
struct tServiceReport {
    std::string service;  // as the user named it: its name, else its key
    std::string key;
    int skipped = 0;  // outside the window
    int refused = 0;  // lines or programmes that could not be read
    // The channels a map sends into the service, in the map's order.
    std::vector<std::string> feeds;
};

// The service a run names with -n and -r, by the rules every reader follows:
// a reference must pass isServiceReference ("Invalid service reference"
// otherwise); the name is looked up only when given and wins when found;
// else the reference serves, if the receiver's services hold it. Sets the key and the service as
// the user named it; false, with the reason printed, when there is none.
bool lookUpService(bool nameGiven, const std::string& name, bool refGiven, const std::string& ref,
                   std::string& key, std::string& shownAs);

// Whether the receiver's services table holds `key`; said when it does not
// (after `where`, a map file's line), and when the table cannot be read.
bool isReceiverService(const std::string& key, const std::string& where = "");

// A listings reader: parses its own options, loads one file and owns the
// event records it kept, in the order it kept them, until it hands them to
// its sink (when it has one).
class iEpgReader {
  public:
    iEpgReader() = default;
    iEpgReader(const iEpgReader&) = delete;
    iEpgReader& operator=(const iEpgReader&) = delete;

    virtual bool loadFile(const std::string& filename) = 0;
    virtual void showHelpMessage() = 0;
    virtual bool parseCmdLine(int argc, char* argv[]) = 0;
    // The settings as one value, from whatever gave them; false when they
    // do not go together or this reader cannot read with them.
    virtual bool useSettings(const tReaderSettings& settings) = 0;
    virtual ~iEpgReader();

    // Applies one copy of `ob` to every record, first to last.
    template <class T>
    void foreachentry(T ob) const {
        for (const iEpgData* entry : epgEntries) ob(entry);
    }

    // One report per service the load reached, in the order it reached them.
    const std::vector<tServiceReport>& getReports() const { return reports; }
    // The records in the order the reader kept them.
    const std::list<iEpgData*>& entries() const { return epgEntries; }
    // What the guide said of the time of the services not handed over yet.
    const tGuideTimes& guideTimes() const { return times; }

    // How far ahead programmes are kept, in seconds; the run's one value of
    // now, which the store that follows the load uses as well.
    void setWindow(long long seconds) { _window = seconds; }
    void setNow(time_t now) { _now = now; }
    // Seconds added to every time the guide gives (a feed off by its zone).
    void setShift(long long seconds) { _shift = seconds; }
    // How the run's events write their texts.
    void setTextEncoding(tTextEncoding encoding) { _encoding = encoding; }
    // Programmes of the services read that start after the window: a guide
    // without any was imported whole.
    long programmesAfterWindow() const { return afterWindow; }
    // Where finished services go; without one, records stay in entries().
    void setSink(iServiceSink* sink) { _sink = sink; }
    // Where programmes that must wait for the end of the guide are held on
    // disk (by default $TMPDIR, else /tmp).
    void setSpoolFolder(const std::string& folder) { _spoolFolder = folder; }
    // Refuses a guide larger than `bytes` once decompressed (0: any size).
    void setMaxBytes(long long bytes) { _maxBytes = bytes; }
    // Hands the kept records, whole services, to the sink and forgets the
    // times of their services; false when the sink stops the load. Without
    // a sink the records stay.
    bool handOver();
    // The services the load knows it will store in, as far as it knows them.
    virtual std::set<std::string> expectedServices() const { return {}; }
    // With `skip`, a map line whose service the receiver lacks (renamed in a
    // retune) is said and its channel skipped, instead of ending the load.
    virtual void setSkipUnknownServices(bool skip) { (void)skip; }
    // The map lines skipped so.
    virtual int unknownServices() const { return 0; }
    // The map lines whose channel the guide does not hold, each as
    // "<map file>:<line> '<channel>'".
    virtual std::vector<std::string> missingChannels() const { return {}; }

  protected:
    // Forgets every kept record, so that nothing of the run is stored.
    void dropEntries();
    // Hands the records kept so far but the last, of a service not finished
    // yet, to the sink; false when the sink stops the load. Without a sink
    // they stay.
    bool handOverPart();

    // `time` with the shift added; -1 (unreadable) when it was, or when the
    // sum is no time this system can hold.
    time_t shifted(time_t time) const;

    // Notes a refused programme of service `key` whose start is known, as
    // far as its stop said (its start alone when it said none that can be).
    // A service keeps no more than it can have rows to protect.
    void refuseSlot(const std::string& key, time_t start, time_t stop);

    std::vector<tServiceReport> reports;
    tGuideTimes times;
    long long _window = kImportWindowSeconds;
    time_t _now = systemClock();
    long long _shift = 0;
    tTextEncoding _encoding = TEXT_RAW;
    long afterWindow = 0;
    iServiceSink* _sink = nullptr;
    std::string _spoolFolder;
    long long _maxBytes = 0;
    // Owned: every entry was made with new by the reader and is deleted by it.
    std::list<iEpgData*> epgEntries;
};

#endif
