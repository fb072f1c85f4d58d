#include "sync/cguidemerge.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dvb/cencodedevent.h"
#include "testutil.h"

namespace {

// One programme a guide offers, told apart by its tag.
struct Offer {
    std::string key;
    time_t start;
    time_t stop;
    uint32_t tag;
};

// What a guide gives: its programmes in the order read, and for each
// service the programme on air when the run began, if any.
struct Guide {
    std::vector<Offer> offers;
    std::map<std::string, tTimeSpan> onAir;
};

iEpgData* recordOf(const Offer& offer) {
    U8 bytes[12] = {};
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<U8>(offer.tag >> (8 * i));
    return new cEncodedEvent(offer.key, bytes, sizeof bytes, offer.start, offer.stop, 1);
}

uint32_t tagOf(iEpgData* record) {
    int length = 0;
    const U8* bytes = record->heldEvent(length);
    uint32_t tag = 0;
    for (int i = 3; i >= 0; --i) tag = tag << 8 | bytes[i];
    return tag;
}

// Takes what the merge hands on, as the run's store would, and keeps what
// stays of it: the tags of each service's programmes, and its times.
class RecordingSink : public iServiceSink {
  public:
    bool store(std::list<iEpgData*>& records, const tGuideTimes& times,
               const std::set<std::string>&) override {
        for (const auto& said : times) {
            EXPECT_EQ(whole.count(said.first), 0u) << "service " << said.first << " handed twice";
            whole.insert(said.first);
            timesOf[said.first] = said.second;
        }
        return storePart(records, {});
    }
    bool storePart(std::list<iEpgData*>& records, const std::set<std::string>&) override {
        for (iEpgData* record : records) {
            tags[record->getKey()].insert(tagOf(record));
            delete record;
        }
        records.clear();
        return true;
    }
    void startAgain() override {
        tags.clear();
        timesOf.clear();
        whole.clear();
        ++restarts;
    }

    std::map<std::string, std::multiset<uint32_t>> tags;
    std::map<std::string, tServiceTimes> timesOf;
    std::set<std::string> whole;
    int restarts = 0;
};

// Hands `guide` to `merge` as a reader does: each service's first half as a
// part (where `parts`), the rest whole with its times; stops after `upTo`
// services, as a reader that starts again.
void feed(cGuideMerge& merge, const Guide& guide, bool parts, size_t upTo = SIZE_MAX) {
    std::map<std::string, std::vector<Offer>> byService;
    for (const Offer& offer : guide.offers) byService[offer.key].push_back(offer);
    size_t handed = 0;
    for (const auto& service : byService) {
        if (handed++ == upTo) return;
        std::list<iEpgData*> part, rest;
        for (size_t i = 0; i < service.second.size(); ++i)
            (parts && i < service.second.size() / 2 ? part : rest)
                .push_back(recordOf(service.second[i]));
        tGuideTimes times;
        const auto onAir = guide.onAir.find(service.first);
        times[service.first];
        if (onAir != guide.onAir.end()) times[service.first].onAir.push_back(onAir->second);
        if (!part.empty()) {
            ASSERT_TRUE(merge.storePart(part, {}));
        }
        ASSERT_TRUE(merge.store(rest, times, {}));
    }
}

std::set<std::string> servicesOf(const Guide& guide) {
    std::set<std::string> keys;
    for (const Offer& offer : guide.offers) keys.insert(offer.key);
    for (const auto& onAir : guide.onAir) keys.insert(onAir.first);
    return keys;
}

// Random guides of the same services: each guide a schedule of its own,
// with gaps, and some services only some guides feed.
std::vector<Guide> randomGuides(unsigned seed, int guides, int services, int programmes) {
    std::mt19937 random(seed);
    std::vector<Guide> result(static_cast<size_t>(guides));
    uint32_t tag = 0;
    for (int g = 0; g < guides; ++g) {
        for (int s = 0; s < services; ++s) {
            // Service s is fed by guide g unless it is one of a guide's own.
            if (s == services - 1 && g != guides - 1) continue;
            if (s == services - 2 && g != 1) continue;
            const std::string key = std::to_string(s + 1) + ":1:1";
            time_t at = static_cast<time_t>(random() % 120) * 60;
            if (random() % 2 == 0) result[static_cast<size_t>(g)].onAir[key] = {at - 1800, at};
            for (int p = 0; p < programmes; ++p) {
                const time_t length = static_cast<time_t>(10 + random() % 80) * 60;
                // A gap now and then, and now and then a programme out of order.
                if (random() % 5 == 0) at += static_cast<time_t>(random() % 120) * 60;
                result[static_cast<size_t>(g)].offers.push_back({key, at, at + length, ++tag});
                at += length;
            }
            auto& offers = result[static_cast<size_t>(g)].offers;
            if (offers.size() > 3 && random() % 3 == 0)
                std::swap(offers[offers.size() - 1], offers[offers.size() - 3]);
        }
    }
    return result;
}

// What merging by priority keeps of every service, worked out from all the
// guides at once.
std::map<std::string, std::multiset<uint32_t>> keptOf(const std::vector<Guide>& guides,
                                                      std::vector<long>& lost) {
    std::map<std::string, std::vector<tRankedSpan>> spans;
    std::map<std::string, std::vector<uint32_t>> tags;
    for (size_t rank = 0; rank < guides.size(); ++rank)
        for (const Offer& offer : guides[rank].offers) {
            spans[offer.key].push_back({{offer.start, offer.stop}, static_cast<int>(rank)});
            tags[offer.key].push_back(offer.tag);
        }
    lost.assign(guides.size(), 0);
    std::map<std::string, std::multiset<uint32_t>> kept;
    for (auto& service : spans) {
        std::vector<tRankedSpan> all = service.second;
        for (size_t rank = 0; rank < guides.size(); ++rank) {
            const auto onAir = guides[rank].onAir.find(service.first);
            if (onAir != guides[rank].onAir.end())
                all.push_back({onAir->second, static_cast<int>(rank)});
        }
        const std::vector<bool> keep = keepByPriority(all);
        for (size_t i = 0; i < service.second.size(); ++i) {
            if (keep[i])
                kept[service.first].insert(tags[service.first][i]);
            else
                ++lost[static_cast<size_t>(service.second[i].rank)];
        }
    }
    return kept;
}

// How each guide's reading goes.
struct Reading {
    const char* name;
    bool parts;           // services come in parts as well
    bool firstReadTwice;  // the first guide's reader starts again
    bool lastReadTwice;   // the last guide's reader starts again
    bool spoolsToFile;    // what waits outgrows the memory it may take
};

// The merge keeps what merging all the guides at once keeps, hands each
// service on once with every guide's times, and reads the first guide
// again only when it did not keep it.
TEST(GuideMerge, KeepsWhatMergingAllAtOnceKeeps) {
    const Reading readings[] = {
        {"services whole", false, false, false, false},
        {"services in parts", true, false, false, false},
        {"the first guide read twice by its reader", true, true, false, false},
        {"the last guide read twice by its reader", false, false, true, false},
        {"what waits outgrows its memory", true, false, false, true},
    };
    TempDir dir;
    for (const Reading& reading : readings) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::string(reading.name) + ", seed " + std::to_string(seed));
            // Blocks of what waits fill only with more programmes.
            const std::vector<Guide> guides =
                randomGuides(seed, 3, 6, reading.spoolsToFile ? 200 : 40);
            cGuideMerge merge;
            RecordingSink sink;
            merge.mergeInto(&sink);
            merge.setSpoolFolder(dir.path("."),
                                 reading.spoolsToFile ? 200 : cGuideMerge::kWaitingInMemory);
            for (size_t g = 0; g < guides.size(); ++g) {
                merge.beginSource(g + 1 == guides.size());
                const bool twice = (g == 0 && reading.firstReadTwice) ||
                                   (g + 1 == guides.size() && reading.lastReadTwice);
                if (twice) {
                    // The first stops halfway; the last reads to its end.
                    feed(merge, guides[g], reading.parts, g == 0 ? 3 : SIZE_MAX);
                    merge.startAgain();
                }
                feed(merge, guides[g], reading.parts);
                merge.noteServices(servicesOf(guides[g]));
            }
            int readAgain = 0;
            ASSERT_TRUE(merge.finish({}, [&]() {
                ++readAgain;
                feed(merge, guides[0], reading.parts);
                return true;
            })) << merge.failure();
            EXPECT_EQ(readAgain, reading.firstReadTwice ? 0 : 1);
            EXPECT_EQ(sink.restarts, reading.lastReadTwice ? 1 : 0);
            EXPECT_EQ(merge.spooledToFile(), reading.spoolsToFile);

            std::vector<long> lost;
            EXPECT_EQ(sink.tags, keptOf(guides, lost));
            for (size_t g = 0; g < guides.size(); ++g)
                EXPECT_EQ(merge.counts()[merge.counts().size() - guides.size() + g].lost, lost[g])
                    << "guide " << g;
            for (const auto& kept : sink.tags) EXPECT_EQ(sink.whole.count(kept.first), 1u);

            // Each guide that feeds a service of several covers its
            // programmes, those lost included, and the one on air.
            for (const auto& service : sink.timesOf) {
                std::vector<std::vector<tTimeSpan>> feeds;
                for (const Guide& guide : guides) {
                    if (servicesOf(guide).count(service.first) == 0) continue;
                    std::vector<tTimeSpan> feed;
                    for (const Offer& offer : guide.offers)
                        if (offer.key == service.first) feed.push_back({offer.start, offer.stop});
                    const auto onAir = guide.onAir.find(service.first);
                    if (onAir != guide.onAir.end()) feed.push_back(onAir->second);
                    feeds.push_back(cSpanSet(feed).spans());
                }
                if (feeds.size() == 1) feeds.clear();
                std::vector<std::vector<tTimeSpan>> got;
                for (const auto& feed : service.second.feeds) got.push_back(cSpanSet(feed).spans());
                ASSERT_EQ(got.size(), feeds.size()) << service.first;
                for (size_t i = 0; i < got.size(); ++i) {
                    ASSERT_EQ(got[i].size(), feeds[i].size()) << service.first;
                    for (size_t j = 0; j < got[i].size(); ++j) {
                        EXPECT_EQ(got[i][j].start, feeds[i][j].start);
                        EXPECT_EQ(got[i][j].stop, feeds[i][j].stop);
                    }
                }
            }
        }
    }
}

// The first guide read again must read as it did: one that starts again
// then stops the merge, and nothing of the second reading goes on.
TEST(GuideMerge, AFirstGuideReadOtherwiseTheSecondTimeStopsTheMerge) {
    TempDir dir;
    const std::vector<Guide> guides = randomGuides(7, 2, 3, 10);
    cGuideMerge merge;
    RecordingSink sink;
    merge.mergeInto(&sink);
    merge.setSpoolFolder(dir.path("."));
    for (size_t g = 0; g < guides.size(); ++g) {
        merge.beginSource(g + 1 == guides.size());
        feed(merge, guides[g], false);
        merge.noteServices(servicesOf(guides[g]));
    }
    const size_t before = sink.tags.size();
    EXPECT_FALSE(merge.finish({}, [&]() {
        merge.startAgain();
        std::list<iEpgData*> records = {recordOf(guides[0].offers[0])};
        EXPECT_FALSE(merge.store(records, {}, {}));
        EXPECT_TRUE(records.empty());
        return true;
    }));
    EXPECT_EQ(merge.failure(), "the first guide read otherwise the second time");
    EXPECT_EQ(sink.tags.size(), before);
}

}  // namespace
