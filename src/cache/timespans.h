#ifndef QUARNEL_TIMESPANS_H
#define QUARNEL_TIMESPANS_H

#include <ctime>
#include <vector>

// A stretch of time from `start` up to (not including) `stop`.
struct tTimeSpan {
    time_t start;
    time_t stop;
};

// A set of time spans, asked whether a span overlaps any of them. Spans
// closer than `joinGap` seconds count as one, so that the gap between them
// belongs to the set too.
class cSpanSet {
  public:
    explicit cSpanSet(std::vector<tTimeSpan> spans, time_t joinGap = 0);

    // Whether [start, stop) shares time with the set; a span without length
    // counts as its first second.
    bool overlaps(time_t start, time_t stop) const;

  private:
    // Disjoint and in start order, so that stops are in order as well.
    std::vector<tTimeSpan> _joined;
};

// One programme offered for a service by a source of some rank (0 first).
struct tRankedSpan {
    tTimeSpan span;
    int rank;
};

// Which of `offered` a service keeps when sources are merged by priority: all
// of rank 0, and of each later rank those that overlap nothing kept of an
// earlier rank. A source's own overlaps are its business and stay.
std::vector<bool> keepByPriority(const std::vector<tRankedSpan>& offered);

#endif
