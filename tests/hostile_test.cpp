// Guides built to break a reader, made by the test itself: every program
// that reads guides ends by itself within 64 MB, storing what it could read
// or saying what is wrong with the guide.
#include <gtest/gtest.h>

#include "hostileguides.h"
#include "testutil.h"

namespace {

const long kMostPeakKb = 64 * 1024;

TEST(HostileGuides, EachEndsWithinBoundsInQuarnelAndQuarnelMap) {
    TempDir dir;
    const std::string db = dir.path("guide.db");
    const time_t now = time(nullptr);
    // The box holds events of its own (of another service) for the guides'
    // hours, so that quarnel-map reads their programmes too.
    makeDatabase(db,
                 "insert into services values ('1:2:3', 'One', 'P');"
                 "insert into services values ('9:9:9', 'Other', 'P');"
                 "insert into epgcache values ('9:9:9', 1, " +
                     std::to_string(now) + ", " + std::to_string(now + 6 * 3600) + ", 0, x'0001')");
    for (const tHostileGuide& guide : hostileGuides()) {
        SCOPED_TRACE(guide.name);
        // Read as the others are: only their size differs.
        if (guide.large && !peakMemoryMeansWhatItSays()) continue;
        const std::string file = dir.path("guide.xml");
        ASSERT_TRUE(writeHostileGuide(guide, file, now));
        const RunResult quarnel = runMeasured(
            QUARNEL_BIN, {"-t", "xmltv", "-d", db, "-f", file, "-c", "h.ex", "-n", "One"});
        // Matching by display names keeps what it learns of each channel.
        const RunResult byNames = runMeasured(QUARNEL_BIN, {"-t", "xmltv", "-d", db, "-f", file});
        const RunResult map = runMeasured(QUARNEL_MAP_BIN, {"-d", db, "-f", file});
        EXPECT_EQ(quarnel.status, guide.quarnelStatus) << quarnel.out;
        EXPECT_EQ(byNames.status, guide.quarnelStatus) << byNames.out;
        EXPECT_EQ(map.status, guide.mapStatus) << map.err;
        if (guide.quarnelStatus != 0) {
            EXPECT_NE(quarnel.out.find(guide.says), std::string::npos) << quarnel.out;
        }
        if (guide.mapStatus != 0) {
            EXPECT_NE(map.err.find(guide.says), std::string::npos) << map.err;
        }
        if (peakMemoryMeansWhatItSays()) {
            EXPECT_LE(quarnel.peakKb, kMostPeakKb);
            EXPECT_LE(byNames.peakKb, kMostPeakKb);
            EXPECT_LE(map.peakKb, kMostPeakKb);
        }
        unlink(file.c_str());
    }
}

}  // namespace
