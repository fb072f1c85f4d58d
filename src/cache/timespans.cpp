/*
 * Keeps time spans sorted by start and joined where they lie close together, and uses such sets to
 * choose among ranked offers. Spans added in start order are joined at once; others wait in
 * `_pending` until a query or their number makes `settle` sort everything again. Queries may
 * therefore rewrite the set, although they are const.
 */
#include "cache/timespans.h"

#include <algorithm>

cSpanSet::cSpanSet(std::vector<tTimeSpan> spans, time_t joinGap) : _joinGap(joinGap) {
    join(std::move(spans));
}

void cSpanSet::join(std::vector<tTimeSpan> spans) const {
    std::sort(spans.begin(), spans.end(),
              [](const tTimeSpan& a, const tTimeSpan& b) { return a.start < b.start; });
    _joined.clear();
    for (const tTimeSpan& span : spans) append(span);
}

void cSpanSet::add(const tTimeSpan& span) {
    if (_pending.empty() && (_joined.empty() || span.start >= _joined.back().start)) {
        append(span);
        return;
    }
    // Out of order: joined with the rest once asked, or once there are
    // many, so that a guide in reverse order costs no more than sorting.
    _pending.push_back(span);
    if (_pending.size() > 64 + _joined.size()) settle();
}

void cSpanSet::settle() const {
    if (_pending.empty()) return;
    std::vector<tTimeSpan> spans = std::move(_joined);
    spans.insert(spans.end(), _pending.begin(), _pending.end());
    _pending.clear();
    join(std::move(spans));
}

void cSpanSet::append(const tTimeSpan& span) const {
    const time_t stop = std::max(span.stop, span.start);
    // Needs spans in start order. With a gap of 60, 100-200 and 250-300 become 100-300; an overlap
    // gives a negative difference and joins too.
    if (!_joined.empty() && span.start - _joined.back().stop <= _joinGap) {
        _joined.back().stop = std::max(_joined.back().stop, stop);
    } else {
        _joined.push_back({span.start, stop});
    }
}

void cSpanSet::add(const cSpanSet& other) {
    for (const tTimeSpan& span : other.spans()) _pending.push_back(span);
    settle();
}

// The reference is to the set's own vector, so a later `add` may change what it shows.
const std::vector<tTimeSpan>& cSpanSet::spans() const {
    settle();
    return _joined;
}

bool cSpanSet::overlaps(time_t start, time_t stop) const {
    settle();
    // An empty or reversed range is asked about as one second.
    if (stop <= start) stop = start + 1;
    // The last span that starts before `stop` reaches furthest of all that do.
    const auto after = std::lower_bound(_joined.begin(), _joined.end(), stop,
                                        [](const tTimeSpan& s, time_t t) { return s.start < t; });
    // Spans that only touch do not overlap: 200-300 is free beside 100-200.
    return after != _joined.begin() && std::prev(after)->stop > start;
}

std::vector<bool> keepByPriority(const std::vector<tRankedSpan>& offered) {
    std::vector<bool> keep(offered.size(), false);
    int lastRank = 0;
    for (const tRankedSpan& s : offered) lastRank = std::max(lastRank, s.rank);
    std::vector<tTimeSpan> kept;
    for (int rank = 0; rank <= lastRank; ++rank) {
        // Built before this rank is judged, so spans of equal rank never exclude each other, and a
        // dropped span blocks nothing: after 100-200 at rank 0, 150-250 at rank 1 is dropped and
        // 200-300 at rank 2 kept.
        const cSpanSet earlier(kept);
        for (size_t i = 0; i < offered.size(); ++i) {
            if (offered[i].rank != rank) continue;
            const tTimeSpan& span = offered[i].span;
            keep[i] = rank == 0 || !earlier.overlaps(span.start, span.stop);
        }
        for (size_t i = 0; i < offered.size(); ++i)
            if (keep[i] && offered[i].rank == rank) kept.push_back(offered[i].span);
    }
    return keep;
}
