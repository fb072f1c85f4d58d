/*
 * Gathers broadcast events per service and measures how well a guide channel's programmes match
 * them by title and start. Events go in through addEvent in any order, and finish must follow
 * before a query, because the queries search sorted vectors and the title index by bisection. From
 * there two paths lead on: verdict counts matches within a narrow tolerance, while prepare, weigh
 * and weighAgainst sum logarithmic weights within a wider one. On both paths a programme outside
 * the time a service's events cover counts neither for nor against that service.
 */
#include "cache/cairevidence.h"

#include <algorithm>
#include <cmath>

#include "base/asciitext.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Capitals are not tested for: the text has been through foldedLetters, which leaves lower case.
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); }

// The words of a folded title: runs of letters and digits (bytes of other
// scripts count as letters).
std::vector<std::string> titleWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (isAlnum(c) || static_cast<unsigned char>(c) >= 0x80) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The empty test is needed because all_of holds for an empty range.
bool isNumber(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), isDigit);
}

// What guides add to a title: "New:" before it, "(R)" for a repeat, a
// year ("(2019)") or a part ("Part 2") after it.
void dropGuidesAdditions(std::string& text, std::vector<std::string>& words) {
    // The search starts over after each erasure, so every marker goes, wherever it stands. The
    // lower-case forms suffice because the text is already folded.
    for (const char* repeat : {"(r)", "[r]"}) {
        for (size_t at = text.find(repeat); at != std::string::npos; at = text.find(repeat))
            text.erase(at, 3);
    }
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const std::vector<std::string> before = titleWords(text.substr(0, colon));
        // Only a prefix of one or two words that begins with "new" is cut, colon included: "new
        // series: casualty" becomes " casualty", while "the new one: x" stays whole.
        if (!before.empty() && before[0] == "new" && before.size() <= 2) text.erase(0, colon + 1);
    }
    words = titleWords(text);
    // A title that is nothing but a year, such as "1984", keeps it, since at least one other word
    // must remain.
    if (words.size() > 1 && words.back().size() == 4 && isNumber(words.back()) &&
        (words.back().compare(0, 2, "19") == 0 || words.back().compare(0, 2, "20") == 0))
        words.pop_back();
    // Runs after the year is gone, so both can go: "dune part 2 2024" loses "2024", then "part 2",
    // and leaves "dune". The title "part 2" alone has only two words and stays.
    if (words.size() > 2 && isNumber(words.back()) &&
        (words[words.size() - 2] == "part" || words[words.size() - 2] == "pt"))
        words.resize(words.size() - 2);
}

}  // namespace

// The words are joined without blanks, so "Star Trek" and "Startrek" compare equal, and "New:
// Tatort (R)" gives "tatort". A title of punctuation alone gives the empty text, which the lookups
// treat as matching nothing.
std::string comparableTitle(const std::string& title) {
    std::string text = foldedLetters(title);
    std::vector<std::string> words;
    dropGuidesAdditions(text, words);
    std::string joined;
    for (const std::string& word : words) joined += word;
    return joined;
}

void cAirEvidence::addEvent(size_t service, time_t start, time_t stop, const std::string& title) {
    // Indexes skipped on the way become services without events, which hasEvents reports as such.
    if (service >= _events.size()) _events.resize(service + 1);
    _events[service].push_back({start, stop, comparableTitle(title), title});
}

// May run again after more events are added: the indexes are rebuilt from scratch, and the overall
// time range only ever widens, as events are not removed.
void cAirEvidence::finish() {
    _byTitle.clear();
    _firstStarts.clear();
    _lastStops.clear();
    for (size_t service = 0; service < _events.size(); ++service) {
        std::vector<tEvent>& events = _events[service];
        std::sort(events.begin(), events.end(),
                  [](const tEvent& a, const tEvent& b) { return a.start < b.start; });
        for (const tEvent& event : events) {
            // The range starts out reversed (1 and 0) to mean no events yet, so the first event
            // sets both ends instead of being compared with them.
            if (_from > _to) {
                _from = event.start;
                _to = event.stop;
            }
            _from = std::min(_from, event.start);
            _to = std::max(_to, event.stop);
            // An event without a comparable title is left out of the index but stays in the
            // service's list, where it still counts towards the time covered.
            if (!event.title.empty()) _byTitle[event.title].emplace_back(service, event.start);
        }
        if (events.empty()) continue;
        _firstStarts.push_back(events.front().start);
        // The events are sorted by start, so the last one need not stop last: a long event can
        // outlast those that begin after it.
        time_t last = events.front().stop;
        for (const tEvent& event : events) last = std::max(last, event.stop);
        _lastStops.push_back(last);
    }
    // Each title's events in the order of their starts, to look up by time.
    for (auto& title : _byTitle)
        std::sort(title.second.begin(), title.second.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
    // Sorting the two lists apart loses which start belongs to which stop. That does no harm, as
    // servicesCovering only counts how many lie at or before a time.
    std::sort(_firstStarts.begin(), _firstStarts.end());
    std::sort(_lastStops.begin(), _lastStops.end());
}

bool cAirEvidence::hasEvents(size_t service) const {
    return service < _events.size() && !_events[service].empty();
}

std::vector<size_t> cAirEvidence::agreeingServices(const std::vector<tAiredProgramme>& programmes,
                                                   time_t offset) const {
    std::vector<size_t> services;
    for (const tAiredProgramme& programme : programmes) {
        const auto near = startingNear(programme.title, programme.start + offset, kMatchTolerance);
        for (auto event = near.first; event != near.second; ++event)
            services.push_back(event->first);
    }
    // A service turns up once for each matching event, so the list is sorted to bring duplicates
    // together before unique drops them.
    std::sort(services.begin(), services.end());
    services.erase(std::unique(services.begin(), services.end()), services.end());
    return services;
}

// Both ends are inclusive: with a tolerance of 660 seconds and `at` 20:00, starts from 19:49 to
// 20:11 are found. An unknown or empty title gives two equal iterators, so a caller's loop does
// not run. The iterators point into _byTitle and do not outlast the next finish.
cAirEvidence::tTitleEvents cAirEvidence::startingNear(const std::string& title, time_t at,
                                                      time_t tolerance) const {
    const auto found = _byTitle.find(title);
    if (title.empty() || found == _byTitle.end()) return {};
    const auto& events = found->second;
    const auto first = std::lower_bound(events.begin(), events.end(), at - tolerance,
                                        [](const auto& e, time_t t) { return e.second < t; });
    const auto last = std::upper_bound(first, events.end(), at + tolerance,
                                       [](time_t t, const auto& e) { return t < e.second; });
    return {first, last};
}

// With the six-minute tolerance, a programme at 20:00 needs an event that has begun by 20:06 and
// is still on air then. If the last event held ends at 20:05, the programme is not covered; if
// another follows from 20:05 to 21:00, it is.
bool cAirEvidence::covers(size_t service, time_t start, time_t tolerance) const {
    if (!hasEvents(service)) return false;
    const std::vector<tEvent>& events = _events[service];
    // The event on air at the start, or starting a slip after it; a
    // programme further before the box's first event is not in its time.
    auto after = std::upper_bound(events.begin(), events.end(), start + tolerance,
                                  [](time_t t, const tEvent& e) { return t < e.start; });
    if (after == events.begin()) return false;
    // And the events go on past the latest start a slip could give it: at
    // the end of what the box holds, its event may be yet to come.
    return start + tolerance < std::prev(after)->stop;
}

// Counts the services whose first event has started and subtracts those whose last has ended: 10
// started and 3 ended leave 7. Gaps between a service's events count as covered here, unlike in
// covers.
size_t cAirEvidence::servicesCovering(time_t at) const {
    const auto started = std::upper_bound(_firstStarts.begin(), _firstStarts.end(), at);
    const auto ended = std::upper_bound(_lastStops.begin(), _lastStops.end(), at);
    const long count = (started - _firstStarts.begin()) - (ended - _lastStops.begin());
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// Counts services, not events: one that starts the title twice within the tolerance counts once.
size_t cAirEvidence::servicesAiring(const std::string& title, time_t at) const {
    const auto near = startingNear(title, at, kMatchTolerance);
    std::vector<size_t> airing;
    for (auto event = near.first; event != near.second; ++event)
        if (std::find(airing.begin(), airing.end(), event->first) == airing.end())
            airing.push_back(event->first);
    return airing.size();
}

// Looks in the service's own events rather than the title index, with the same inclusive tolerance
// as servicesAiring, so a service that airs a title is also among those counted there.
bool cAirEvidence::airs(size_t service, const std::string& title, time_t at) const {
    if (title.empty() || !hasEvents(service)) return false;
    const std::vector<tEvent>& events = _events[service];
    auto near = std::lower_bound(events.begin(), events.end(), at - kMatchTolerance,
                                 [](const tEvent& e, time_t t) { return e.start < t; });
    for (; near != events.end() && near->start <= at + kMatchTolerance; ++near)
        if (near->title == title) return true;
    return false;
}

// The result does not depend on a service, so one call serves for weighing against many. Each
// entry points at the title inside `programmes`, which therefore has to stay alive and unchanged
// while the result is in use.
std::vector<tPreparedProgramme> cAirEvidence::prepare(
    const std::vector<tAiredProgramme>& programmes, time_t offset) const {
    std::vector<tPreparedProgramme> prepared;
    prepared.reserve(programmes.size());
    for (const tAiredProgramme& programme : programmes) {
        tPreparedProgramme p;
        p.at = programme.start + offset;
        p.title = &programme.title;
        // Of the other services with events then, how many air it: the
        // chance that a channel not this service's agrees with it anyway.
        const double others = static_cast<double>(std::max<size_t>(servicesCovering(p.at), 2) - 1);
        p.airing = servicesAiring(programme.title, p.at);
        // One is taken off for the channel's own service. The floor of 0.5 keeps the chance above
        // zero when one service or none airs the title, as the logarithm below divides by it.
        const double byChance = std::max(static_cast<double>(p.airing) - 1, 0.5) / others;
        // With 11 services covering the time and one airing the title, the chance is 0.5 / 10 =
        // 0.05 and agreement weighs ln(0.85 / 0.05), about 2.8.
        p.agreeing = std::log(kAgreeRate / std::min(byChance, 1.0));
        // The cap of 0.99 keeps the divisor below from reaching zero. In the same example the
        // share is 1 / 10, and a difference weighs ln(0.15 / 0.9), about -1.8.
        const double airs = std::min(static_cast<double>(p.airing) / others, 0.99);
        p.differing = std::log((1 - kAgreeRate) / (1 - airs));
        prepared.push_back(p);
    }
    return prepared;
}

// Where the result is false, `weight` and `agrees` are left as the caller set them.
bool cAirEvidence::weighProgramme(const tPreparedProgramme& programme, size_t service,
                                  double& weight, bool& agrees) const {
    if (!covers(service, programme.at, kMatchTolerance)) return false;
    agrees = airs(service, *programme.title, programme.at);
    weight = agrees ? programme.agreeing : programme.differing;
    return true;
}

tAirWeight cAirEvidence::weigh(const std::vector<tAiredProgramme>& programmes, size_t service,
                               time_t offset) const {
    return weigh(prepare(programmes, offset), service);
}

tAirWeight cAirEvidence::weigh(const std::vector<tPreparedProgramme>& programmes,
                               size_t service) const {
    tAirWeight weighed;
    if (!hasEvents(service)) return weighed;
    for (const tPreparedProgramme& programme : programmes) {
        double weight = 0;
        bool agrees = false;
        if (!weighProgramme(programme, service, weight, agrees)) continue;
        ++weighed.compared;
        if (agrees) ++weighed.agree;
        (agrees ? weighed.agreeing : weighed.differing) += weight;
    }
    return weighed;
}

// A positive result speaks for `a`, a negative one for `b`. For AIR_ALWAYS_ALIKE only programmes
// that the events of both cover count.
double cAirEvidence::weighAgainst(const std::vector<tPreparedProgramme>& programmes, size_t a,
                                  size_t b, tAlike alike) const {
    double lead = 0;
    for (const tPreparedProgramme& programme : programmes) {
        double forA = 0, forB = 0;
        bool agreesA = false, agreesB = false;
        const bool coversA = weighProgramme(programme, a, forA, agreesA);
        const bool coversB = weighProgramme(programme, b, forB, agreesB);
        if (coversA && coversB) {
            // Both weights come from the same prepared programme, so they cancel where both
            // services agree or both differ. Where only `a` agrees, weights of 2.8 and -1.8 add
            // 4.6 to its lead.
            lead += forA - forB;
        } else if (alike == AIR_APART) {
            lead += coversA ? forA : coversB ? -forB : 0;
        } else if (alike == AIR_IN_COMMON_HOURS) {
            // Services that air alike do so in their common hours; what one
            // of them alone airs is its own, and the other would not have.
            const bool own = programme.airing <= 1;
            if (coversA && agreesA && own) lead += forA;
            if (coversB && agreesB && own) lead -= forB;
        }
    }
    return lead;
}

tAirVerdict cAirEvidence::verdict(const std::vector<tAiredProgramme>& programmes, size_t service,
                                  time_t offset) const {
    tAirVerdict verdict;
    if (!hasEvents(service)) return verdict;
    const std::vector<tEvent>& events = _events[service];
    for (const tAiredProgramme& programme : programmes) {
        const time_t start = programme.start + offset;
        if (!covers(service, start)) continue;
        // Counted before the title is looked at, so a programme without a comparable title is a
        // miss.
        ++verdict.compared;
        // An event of its title that starts near its start.
        auto near = std::lower_bound(events.begin(), events.end(), start - kStartTolerance,
                                     [](const tEvent& e, time_t t) { return e.start < t; });
        for (; near != events.end() && near->start <= start + kStartTolerance; ++near) {
            if (!programme.title.empty() && near->title == programme.title) {
                ++verdict.agree;
                // One match settles the programme, which keeps `agree` from exceeding `compared`.
                break;
            }
        }
    }
    return verdict;
}

// Shifted times are tried only when the programmes disagree as they stand, and the counts returned
// remain the unshifted ones. If the guide says 21:00 for what is broadcast at 20:00, the shift of
// -3600 agrees and is noted.
tAirVerdict cAirEvidence::verdictWithZoneHint(const std::vector<tAiredProgramme>& programmes,
                                              size_t service) const {
    tAirVerdict found = verdict(programmes, service);
    if (!found.disagrees()) return found;
    // A guide whose times are local time labelled UTC (or the reverse) is
    // an hour off for half the year.
    for (const time_t offset : {static_cast<time_t>(-3600), static_cast<time_t>(3600)}) {
        if (verdict(programmes, service, offset).agrees()) {
            found.offBy = offset;
            break;
        }
    }
    return found;
}

// Not symmetric: the share is of those events of `a` that lie in the time of `b`. If 50 of them do
// and `b` airs 40, it is 0.8. No common time gives 0, like no events at all.
double cAirEvidence::sharedShare(size_t a, size_t b) const {
    if (!hasEvents(a) || !hasEvents(b)) return 0;
    size_t shared = 0, compared = 0;
    for (const tEvent& event : _events[a]) {
        if (!covers(b, event.start, kMatchTolerance)) continue;
        ++compared;
        if (airs(b, event.title, event.start)) ++shared;
    }
    return compared == 0 ? 0 : static_cast<double>(shared) / static_cast<double>(compared);
}

// An event that starts exactly at `at` is the current one, and one that stops then is over.
// Between an event ending at 20:15 and the next at 20:20, the time 20:17 gives an empty current
// title and the 20:20 event as next.
std::pair<std::string, std::string> cAirEvidence::nowAndNext(size_t service, time_t at) const {
    if (!hasEvents(service)) return {};
    const std::vector<tEvent>& events = _events[service];
    auto next = std::upper_bound(events.begin(), events.end(), at,
                                 [](time_t t, const tEvent& e) { return t < e.start; });
    std::string now;
    if (next != events.begin() && std::prev(next)->stop > at) now = std::prev(next)->shown;
    return {now, next == events.end() ? std::string() : next->shown};
}
