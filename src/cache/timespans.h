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
    explicit cSpanSet(std::vector<tTimeSpan> spans = {}, time_t joinGap = 0);

    // Whether [start, stop) shares time with the set; a span without length
    // counts as its first second.
    bool overlaps(time_t start, time_t stop) const;
    // Adds `span`: cheaply where it starts after every span of the set, as
    // a guide's programmes mostly come.
    void add(const tTimeSpan& span);
    void add(const cSpanSet& other);
    // The set's spans, joined.
    const std::vector<tTimeSpan>& spans() const;

  private:
    void join(std::vector<tTimeSpan> spans) const;
    // Adds a span that starts after every span of the set.
    void append(const tTimeSpan& span) const;
    // Joins the spans added out of order.
    void settle() const;

    time_t _joinGap;
    // Disjoint and in start order, so that stops are in order as well.
    // (Mutable so that asking joins what was added out of order.)
    mutable std::vector<tTimeSpan> _joined;
    mutable std::vector<tTimeSpan> _pending;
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
