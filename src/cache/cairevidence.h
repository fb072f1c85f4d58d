#ifndef QUARNEL_CAIREVIDENCE_H
#define QUARNEL_CAIREVIDENCE_H

#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

// A title as guides and broadcasts are compared by it: case, accents,
// blanks and punctuation folded away, and what guides add left out ("New:",
// "(R)", a trailing year or part).
std::string comparableTitle(const std::string& title);

// A programme as the evidence compares it.
struct tAiredProgramme {
    time_t start;
    std::string title;  // comparable
};

// How a guide channel's programmes compare with one service's own events,
// where both have programmes.
struct tAirVerdict {
    int agree = 0;     // programmes the service has at their time, by title
    int compared = 0;  // programmes at a time the service's events cover

    // Where they disagree but would agree were the guide's times an hour
    // off: the seconds they agree at, taken that much later (-3600: the
    // guide is an hour late, its time zone perhaps wrong); 0 otherwise.
    time_t offBy = 0;

    int misses() const { return compared - agree; }
    // Nothing but what a guide's slips explain: one programme at most, or
    // one in twenty, is not the service's.
    bool consistent() const { return agree > 0 && (misses() <= 1 || misses() * 20 <= compared); }
    // Several programmes, and consistent: the channel is the service.
    bool agrees() const { return agree >= kSeveral && consistent(); }
    // Too few to say so alone, but each one compared agrees, two at least
    // (one may be a title every channel has then, the news).
    bool bearsOut() const { return agree >= kFew && misses() == 0; }
    // Where both have programmes, some are others: a regional variant, a
    // feed of another country, another channel.
    bool disagrees() const { return misses() >= 2 && misses() * 20 > compared; }

    static const int kSeveral = 3;
    static const int kFew = 2;
};

// How a guide channel's programmes compare with one service's events,
// weighed: each programme the events cover adds the log of how much more
// often it agrees (or not) for the channel's own service than for another
// that airs then. A programme many services air at that time (the news
// everywhere at six) proves little; one only this service airs proves much.
struct tAirWeight {
    double agreeing = 0;   // what the programmes that agree add
    double differing = 0;  // what those that differ take away (negative)
    int agree = 0;
    int compared = 0;
};

// A guide channel's programme made ready to weigh against service after
// service at one offset: its time, its title, how many services air it then,
// and what it weighs where it agrees and where it differs (tAirWeight).
struct tPreparedProgramme {
    time_t at;
    const std::string* title;
    size_t airing;
    double agreeing, differing;
};

// The box's own events of each service (received from the broadcast), and
// how a guide channel's programmes compare with them: a channel whose
// programmes are a service's, at the same times, is that service, whatever
// either is called.
class cAirEvidence {
  public:
    // Adds an event of service `service` (an index of the caller's).
    void addEvent(size_t service, time_t start, time_t stop, const std::string& title);
    // Ends the adding: the events are sorted and indexed by title.
    void finish();

    bool hasEvents(size_t service) const;
    // The time the events cover, all services together ([from, to)); from
    // > to when there are none.
    time_t from() const { return _from; }
    time_t to() const { return _to; }

    // The services some programme of `programmes` agrees with, each
    // programme taken `offset` seconds later than it says.
    std::vector<size_t> agreeingServices(const std::vector<tAiredProgramme>& programmes,
                                         time_t offset = 0) const;
    // How `programmes` (in start order), each taken `offset` seconds later
    // than it says, weigh for being the service's (tAirWeight); a start may
    // be off by kMatchTolerance.
    tAirWeight weigh(const std::vector<tAiredProgramme>& programmes, size_t service,
                     time_t offset = 0) const;
    // The programmes made ready to weigh at `offset`, and weighed so.
    std::vector<tPreparedProgramme> prepare(const std::vector<tAiredProgramme>& programmes,
                                            time_t offset) const;
    tAirWeight weigh(const std::vector<tPreparedProgramme>& programmes, size_t service) const;
    // How two services air: apart; alike in common hours (a channel's
    // regional variants, in its national hours), what one of them alone airs
    // being its own; alike always (a channel in two picture qualities).
    enum tAlike { AIR_APART, AIR_IN_COMMON_HOURS, AIR_ALWAYS_ALIKE };
    // How much more the programmes weigh for service `a` than for `b`: where
    // the events of both cover a programme, its weight for each; where only
    // one's do, its weight for that one where the two air apart, and where
    // they air alike in common hours, only where that one alone airs it and
    // agrees.
    double weighAgainst(const std::vector<tPreparedProgramme>& programmes, size_t a, size_t b,
                        tAlike alike) const;
    // How `programmes` (in start order), each taken `offset` seconds later
    // than it says, compare with the events of `service`.
    tAirVerdict verdict(const std::vector<tAiredProgramme>& programmes, size_t service,
                        time_t offset = 0) const;
    // The same, with `offBy` noted where the programmes disagree at their
    // times but agree an hour off.
    tAirVerdict verdictWithZoneHint(const std::vector<tAiredProgramme>& programmes,
                                    size_t service) const;
    // Of the events of service `a`, the share that service `b` airs too (the
    // same title near the same start); 0 where either has none.
    double sharedShare(size_t a, size_t b) const;
    // The titles of the service's event on air at `at` and the one after it
    // ("" for none), as the box holds them.
    std::pair<std::string, std::string> nowAndNext(size_t service, time_t at) const;

    // A guide's start may differ from the broadcast's by this much.
    static constexpr time_t kStartTolerance = 6 * 60;
    // In matching a channel to a service, by this much: guides copy late
    // schedule changes late, and some round starts to ten minutes.
    static constexpr time_t kMatchTolerance = 11 * 60;
    // How often a channel's programme agrees with its own service's event:
    // 5 to 15 programmes in a hundred differ between a guide and the
    // broadcast on a normal day (late changes, overruns, other titles).
    static constexpr double kAgreeRate = 0.85;

  private:
    struct tEvent {
        time_t start, stop;
        std::string title;  // comparable
        std::string shown;  // as the box holds it
    };
    // Whether a programme that starts at `start` is in the time the events of
    // `service` cover, whatever slip its guide made.
    bool covers(size_t service, time_t start, time_t tolerance = kStartTolerance) const;
    // How many services have events at `at`, and how many of them air
    // `title` near it.
    size_t servicesCovering(time_t at) const;
    size_t servicesAiring(const std::string& title, time_t at) const;
    // The events of `title` that start within `tolerance` of `at`.
    using tTitleEvents = std::pair<std::vector<std::pair<size_t, time_t>>::const_iterator,
                                   std::vector<std::pair<size_t, time_t>>::const_iterator>;
    tTitleEvents startingNear(const std::string& title, time_t at, time_t tolerance) const;
    bool airs(size_t service, const std::string& title, time_t at) const;
    // What a programme weighs for a service, and whether it agrees; false
    // where the service's events do not cover its time.
    bool weighProgramme(const tPreparedProgramme& programme, size_t service, double& weight,
                        bool& agrees) const;

    std::vector<std::vector<tEvent>> _events;
    // Comparable title to (service, start) of every event.
    std::unordered_map<std::string, std::vector<std::pair<size_t, time_t>>> _byTitle;
    time_t _from = 1, _to = 0;
    // The first start and the last stop of each service's events, sorted.
    std::vector<time_t> _firstStarts, _lastStops;
};

#endif
