/*
 * Builds raw events byte by byte, stores them as eventData entries and checks that get() gives the
 * same bytes back. The store splits an event into its 12-byte header and its descriptors, and
 * holds equal descriptors once, counted, in a static table. That table outlives the tests, so the
 * checks on its size and counts hold only if earlier entries were destroyed; several tests end by
 * checking that it is empty. The inspector struct at the top reads the members that the public
 * calls do not show.
 */
#include "dvb/epgcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "guide/ctovreldata.h"
#include "testutil.h"

// Reaches the shared descriptor table and an entry's size.
struct eventDataInspector {
    static size_t tableSize() { return eventData::descriptors.size(); }
    static int byteSize(const eventData& e) { return e.ByteSize; }
    // Reference counts of the table, in key order.
    static std::vector<int> counts() {
        std::vector<int> c;
        for (const auto& d : eventData::descriptors) c.push_back(d.second.refCount);
        return c;
    }
};

namespace {

typedef std::vector<__u8> Bytes;
typedef eventDataInspector Inspect;

// The length field is one byte, so a body may have at most 255 bytes; a longer one would wrap and
// the descriptor would no longer describe itself.
Bytes descriptor(__u8 tag, const Bytes& body) {
    Bytes d(body.size() + 2);
    d[0] = tag;
    d[1] = static_cast<__u8>(body.size());
    std::copy(body.begin(), body.end(), d.begin() + 2);
    return d;
}

// An event with header bytes and the given loop (its length written in).
Bytes event(const std::vector<Bytes>& loop, int id = 7) {
    Bytes e = {0,   static_cast<__u8>(id), 0xD1, 0xF6, 0x12, 0x45, 0x00, 0x01, 0x30, 0x00, 0x20,
               0x00};
    for (const Bytes& d : loop) e.insert(e.end(), d.begin(), d.end());
    const size_t len = e.size() - 12;
    // The loop length is split over two bytes, the upper one shared with other bits. A loop of 271
    // bytes (0x10F) gives 0x21 and 0x0F.
    e[10] = static_cast<__u8>(0x20 | (len >> 8));
    e[11] = static_cast<__u8>(len);
    return e;
}

const eit_event_struct* header(const Bytes& e) {
    return reinterpret_cast<const eit_event_struct*>(e.data());
}

// get() returns a bare pointer without a length, so the caller passes the size it expects. An
// entry without data gives an empty vector.
Bytes rebuilt(const eventData& entry, size_t size) {
    const __u8* p = reinterpret_cast<const __u8*>(entry.get());
    return p ? Bytes(p, p + size) : Bytes();
}

TEST(EventStore, SharesADescriptorBetweenEventsUntilTheLastGoes) {
    const Bytes title = descriptor(0x4D, {'e', 'n', 'g', 1, 'A', 0});
    const Bytes a = event({title, descriptor(0x54, {0x10, 0})}), b = event({title}, 8);
    auto first = std::make_unique<eventData>(header(a), 0, 1);
    auto second = std::make_unique<eventData>(header(b), 0, 2);
    EXPECT_EQ(Inspect::tableSize(), 2u);
    EXPECT_EQ(rebuilt(*first, a.size()), a);
    EXPECT_EQ(rebuilt(*second, b.size()), b);
    EXPECT_EQ(second->type, 2);
    first.reset();
    // The 0x54 descriptor went with its only event, and the title's count fell from two to one.
    EXPECT_EQ(Inspect::counts(), std::vector<int>{1});
    EXPECT_EQ(rebuilt(*second, b.size()), b);
    second.reset();
    EXPECT_EQ(Inspect::tableSize(), 0u);
}

TEST(EventStore, OneEventCarryingADescriptorTwice) {
    const Bytes rating = descriptor(0x55, {'G', 'B', 'R', 9});
    const Bytes e = event({rating, descriptor(0x54, {0x10, 0}), rating});
    {
        eventData entry(header(e));
        // Each descriptor in the loop takes four bytes in the entry, a repeated one included,
        // while the table holds the two distinct ones.
        EXPECT_EQ(Inspect::byteSize(entry), 12 + 3 * 4);
        EXPECT_EQ(Inspect::tableSize(), 2u);
        EXPECT_EQ(rebuilt(entry, e.size()), e);
    }
    EXPECT_EQ(Inspect::tableSize(), 0u);
}

TEST(EventStore, DescriptorLengthsAndEmptyLoops) {
    // Covers the shortest and longest bodies, 0 and 255 bytes. The loop is 12 + 2 + 257 = 271
    // bytes, so its length needs both header bytes.
    const Bytes e = event({descriptor(0x4E, Bytes(10, 'x')), descriptor(0x54, {}),
                           descriptor(0x4E, Bytes(255, 'y'))});
    ASSERT_EQ(e.size(), 12u + 12 + 2 + 257);
    eventData entry(header(e));
    EXPECT_EQ(Inspect::byteSize(entry), 24);
    EXPECT_EQ(rebuilt(entry, e.size()), e);

    const Bytes bare = event({});
    eventData headerOnly(header(bare));
    EXPECT_EQ(Inspect::byteSize(headerOnly), 12);
    EXPECT_EQ(rebuilt(headerOnly, 12), bare);

    eventData empty(nullptr, 99, 3);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty.getEventID(), -1);
}

TEST(EventStore, CutDescriptorsKeepExactlyTheLoopsBytes) {
    // The loop ends inside a body, and right after a tag.
    for (const size_t cut : {3u, 1u}) {
        Bytes e =
            event({descriptor(0x4D, {'e', 'n', 'g', 0, 0}), descriptor(0x4E, Bytes(20, 'z'))});
        // The first descriptor takes 2 + 5 = 7 bytes. A cut of 3 leaves the second its tag, its
        // length and one body byte; a cut of 1 leaves only the tag.
        const size_t loop = 7 + cut;
        e.resize(12 + loop);
        e[11] = static_cast<__u8>(loop);
        eventData entry(header(e));
        // The fragment takes a four-byte reference like a whole descriptor: 12 + 2 * 4.
        EXPECT_EQ(Inspect::byteSize(entry), 20);
        EXPECT_EQ(rebuilt(entry, e.size()), e) << cut;
    }
    EXPECT_EQ(Inspect::tableSize(), 0u);
}

TEST(EventStore, EqualKeysShareTheFirstDescriptorsBytes) {
    // The CRC starts from zero and is linear, so adding the generator
    // polynomial's own bytes to a body leaves the key unchanged.
    const Bytes zeros = descriptor(0x4D, {0, 0, 0, 0, 0});
    const Bytes poly = descriptor(0x4D, {0x01, 0x04, 0xC1, 0x1D, 0xB7});
    const Bytes a = event({zeros}), b = event({poly});
    eventData first(header(a));
    eventData second(header(b));
    EXPECT_EQ(Inspect::counts(), std::vector<int>{2});
    EXPECT_EQ(rebuilt(second, b.size()), a);
}

TEST(EventStore, AccessorsDecodeTheHeader) {
    ScopedTimeZone utc("UTC");
    cTovrelData record("k");
    ASSERT_TRUE(record.setEventData(listingLine({{0, "News"}}, "15/01/2006", "12:45", "95"), 0));
    record.setEventId(0x1234);
    U8* bytes = nullptr;
    int len = 0;
    record.getEventStruct(bytes, len);
    eventData entry(reinterpret_cast<const eit_event_struct*>(bytes));
    // Freed before the entry is read, so the entry must hold its own copy of the header.
    delete[] bytes;
    EXPECT_EQ(entry.getEventID(), 0x1234);
    EXPECT_EQ(entry.getStartTime(), 1137329100);
    EXPECT_EQ(entry.getDuration(), 95 * 60);
}

TEST(EventStore, RandomEventsComeBackByteForByte) {
    std::mt19937 rng(20261215);
    std::vector<Bytes> pool;
    for (int i = 0; i < 40; ++i) {
        Bytes body(rng() % 40);
        for (__u8& b : body) b = static_cast<__u8>(rng());
        pool.push_back(descriptor(static_cast<__u8>(0x40 + rng() % 32), body));
    }
    std::vector<Bytes> events;
    std::vector<std::unique_ptr<eventData>> entries;
    for (int i = 0; i < 300; ++i) {
        std::vector<Bytes> loop(rng() % 8);
        for (Bytes& d : loop) d = pool[rng() % pool.size()];
        events.push_back(event(loop, i));
        // More than 14 bytes means a loop of at least three, so taking off one or two still leaves
        // something in it.
        const bool cut = rng() % 5 == 0 && events.back().size() > 14;
        if (cut) events.back().resize(events.back().size() - 1 - rng() % 2);
        Bytes& e = events.back();
        // The cut changed the loop's size, so the length is written again; for an uncut event this
        // repeats the same values.
        const size_t len = e.size() - 12;
        e[10] = static_cast<__u8>(0x20 | (len >> 8));
        e[11] = static_cast<__u8>(len);
        entries.emplace_back(new eventData(header(e), static_cast<int>(e.size()), i));
    }
    // Compared only after the last event is stored, so an entry disturbed by a later one would
    // show.
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(rebuilt(*entries[i], events[i].size()), events[i]) << i;
    }
    entries.clear();
    EXPECT_EQ(Inspect::tableSize(), 0u);
}

}  // namespace
