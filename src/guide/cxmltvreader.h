#ifndef QUARNEL_CXMLTVREADER_H
#define QUARNEL_CXMLTVREADER_H

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cache/timespans.h"
#include "guide/cchannelmap.h"
#include "guide/ceventspool.h"
#include "guide/cguideparser.h"
#include "guide/cxmltvdata.h"
#include "guide/cxmltvoptions.h"
#include "guide/iepgreader.h"

// Reads an XMLTV guide as a stream, many channels in one file, into the
// services its channels are mapped to (one channel with -c, a map file with
// -m, else by display name), and keeps, per service, the programmes that
// start within the import window.
class cXmltvReader : public iEpgReader {
  public:
    cXmltvReader();
    ~cXmltvReader() override;

    bool loadFile(const std::string& filename) override;
    void showHelpMessage() override;
    bool parseCmdLine(int argc, char* argv[]) override;
    bool useSettings(const tReaderSettings& settings) override;
    std::set<std::string> expectedServices() const override;
    void setSkipUnknownServices(bool skip) override { skipUnknown = skip; }
    int unknownServices() const override { return unknownLines; }
    std::vector<std::string> missingChannels() const override;

    // One service the guide's channels go into, and what the load kept for it.
    struct tService {
        std::string key;
        tServiceReport report;
        // With the rank of their channel among the service's feeds.
        std::vector<std::pair<std::unique_ptr<iEpgData>, int>> kept;
        // Every programme of each feed from now on (for a service of
        // several), and those on air, with the rank of their channel.
        std::vector<std::vector<tTimeSpan>> feedSpans;
        std::vector<tRankedSpan> onAir;
        // Handed over whole: no programme of its channels may follow.
        bool handedOver = false;
        // Programmes its channels gave it in the window, and their size:
        // no more than one service can hold.
        long heldCount = 0;
        size_t heldBytes = 0;
    };
    // A programme kept while the guide is read; its stop may come later.
    struct tCandidate {
        // With a sink, encoded; its stop set in the bytes once it is known.
        std::unique_ptr<iEpgData> record;
        bool hasStop;
    };
    // A mapped channel while the guide is read.
    struct tChannel {
        std::vector<tCandidate> pending;
        // The start of every programme of the channel: the stop of one that
        // gives none is the next start on its channel.
        std::vector<time_t> starts;
        // Programmes that started by now and end later, or whose stop is
        // the next start: those on air.
        std::vector<tTimeSpan> onAir;
        time_t lastStartWithoutStop = -1;
        // The end of its programme read last, as the guide gives it: which
        // of a wall-clock time shown twice the next one means.
        time_t lastStop = -1;
        // Another channel's programme came after its last one.
        bool closed = false;
        // Its programmes went to its services: none may follow.
        bool finished = false;
    };

  private:
    class cCollector;

    // Maps channels to services by -c, -m or names; false (with a message)
    // when a service cannot be found.
    bool mapChannels();
    bool mapOneChannel();
    bool readChannelMap();
    // The receiver's service keys by name.
    struct tServiceNames {
        std::map<std::string, std::string> exact, folded;
    };
    // The service key of a map line, its name compared as it is, else
    // ignoring ASCII case and blanks at either end; false, said after
    // `where`, when there is none.
    bool mapLineService(const tMapLine& line, const tServiceNames& names, const std::string& where,
                        std::string& key, long long& shift);
    // A time of the guide as an instant: by its offset, or as a wall-clock
    // time of the settings' zone; with the source's shift.
    time_t guideTime(const std::string& text, time_t previousEnd) const;
    // Adds a feed: channel `id`'s programmes `shift` seconds later into the
    // service at `index`; the feed's id.
    std::string addFeed(const std::string& id, long long shift, size_t index);
    // Closes every feed of channel `id`.
    bool closeFeeds(const std::string& id);
    // Adds the service of `key`, or finds it; its index.
    size_t serviceFor(const std::string& key, const std::string& shownAs);
    // Maps a channel by its display names (neither -c nor -m).
    void mapByDisplayName(const std::string& id, const std::vector<std::string>& names);
    // Whether the mapped channels are in the guide, said for each that is
    // not; false when the run has nothing to import.
    bool checkMappedChannels(const std::string& filename) const;
    // Reads the guide once; false when it cannot be read whole (or a
    // finished channel came back, see `_startAgain`).
    bool readGuide(cGuideParser& parser, const std::string& filename);
    // Forgets what the first reading of the guide kept, to read it again
    // holding every service to the end.
    void prepareToReadAgain();
    // A programme of another channel came after `id`'s: once every channel
    // of a service is closed the service is handed over, unless the load
    // holds every service to the end.
    bool closeChannel(const std::string& id);
    // Gives its programmes stop times, drops what cannot be stored, and
    // hands the rest to every service the channel feeds; false when its
    // programmes held on disk cannot be read back.
    bool finishChannel(const std::string& id, tChannel& channel);
    // Merges the service's channels and hands it to the sink.
    bool handOverService(tService& service);
    // Hands over every service not handed over yet.
    bool handOverTheRest();
    // When the guide gave the run nothing to store, says why and returns
    // false; true when something is stored or nothing was asked of it.
    bool saysWhyNothingIsStored(const std::string& filename) const;
    // Keeps the first reason a programme of a mapped channel was refused.
    void noteRefusal(const std::string& reason);
    // How a programme is held until the run stores it: encoded when there is
    // a sink to store it, else whole.
    std::unique_ptr<iEpgData> held(std::unique_ptr<cXmltvData> record) const;
    // Keeps a programme of channel `id` in the window until its services are
    // handed over: in memory, or on disk when the guide's programmes are
    // held to its end or memory holds enough. False when the load must stop.
    bool keepCandidate(const std::string& id, tChannel& channel, tCandidate candidate);
    // Notes a programme's start, which may end a programme without a stop.
    void noteStart(tChannel& channel, time_t start);
    // The candidates of channel `id` held on disk, back in memory.
    bool takeFromSpool(const std::string& id, tChannel& channel);
    // Hands `candidate` to every service its channel feeds.
    void keepForServices(const std::string& id, const std::vector<time_t>& starts,
                         tCandidate& candidate);
    // The stop of a programme that gives none: the next start on its
    // channel, if it comes soon enough; -1 otherwise.
    static time_t stopFromNextStart(const std::vector<time_t>& starts, time_t start);
    // Refuses a programme of channel `id` for every service it feeds: its
    // start (and as much of its stop as is known) keeps its slot.
    void refuseProgramme(const std::string& id, const std::string& reason, time_t start,
                         time_t stop);
    // Notes the channel's programmes on air for every service it feeds.
    void noteOnAir(const std::string& id, tChannel& channel);
    // Notes a programme's time as its channel's, for services of several feeds.
    void noteFeedSpan(const std::string& id, time_t start, time_t stop);
    // Of the channels that feed one service, a later channel's programme
    // stays only where it overlaps none of an earlier one's, those on air
    // included.
    void mergeFeeds(tService& service);

    cXmltvOptions options;
    // Map lines whose service the receiver lacks are skipped, and counted.
    bool skipUnknown = false;
    int unknownLines = 0;

    std::vector<tService> services;
    // A feed is a channel's programmes as some services take them: as the
    // guide has them (the feed's id is the channel's), or shifted by a map
    // line (its id the channel's and the shift, "film4.uk +60"). Each is
    // read as a channel of its own. Feed id to the indexes in `services`
    // of the services it feeds.
    std::map<std::string, std::vector<size_t>> channels;
    // Channel id to its feeds: their ids and shifts in seconds.
    std::map<std::string, std::vector<std::pair<std::string, long long>>> feedsOf;
    // Channel ids in map file order, for saying which the guide lacks, and
    // the line of the map that names each first.
    std::vector<std::string> mappedChannels;
    std::map<std::string, int> mappedChannelLines;
    // The mapped channels the guide has programmes of, by id.
    std::map<std::string, tChannel> guideProgrammes;
    // The channel of the programme read last.
    std::string currentChannel;
    // Every service is held to the end of the guide: standard input cannot
    // be read twice, nor a guide read again whose channels' programmes are
    // not each together.
    bool holdAll = false;
    // A finished channel came back: the guide is read again, holding all.
    bool startAgain = false;
    // Where programmes wait on disk, made when first needed; why it failed.
    std::unique_ptr<cEventSpool> spool;
    std::string spoolFailure;
    // Bytes of programmes held in memory, waiting for their services.
    size_t heldBytes = 0;
    // With neither -c nor -m: the receiver's services, to match display names.
    std::unique_ptr<cServiceNames> matcher;
    // The channel that took each service by display name, by service index.
    std::map<size_t, std::string> channelOfService;
    // Every channel the guide names by a <channel> element, and every mapped
    // channel it has a programme of.
    std::set<std::string> guideChannels;
    // Programmes of mapped channels read, those that end after now, and
    // those that start after the window.
    int mappedProgrammes = 0;
    int currentProgrammes = 0;
    // Programmes that started in the window, and those kept for a service.
    int inWindow = 0;
    int kept = 0;
    // Why the first programme of a mapped channel was refused.
    std::string firstRefusal;
    // Matching by display name: programmes read before their channel's
    // element, by channel.
    std::map<std::string, int> beforeTheirChannel;

    friend struct cXmltvReaderInspector;
};

#endif
