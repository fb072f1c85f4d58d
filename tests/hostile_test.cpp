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
    makeDatabase(db, "insert into services values ('1:2:3', 'One', 'P')");
    const time_t now = time(nullptr);
    for (const tHostileGuide& guide : hostileGuides()) {
        SCOPED_TRACE(guide.name);
        // Read as the others are: only their size differs.
        if (guide.large && !peakMemoryMeansWhatItSays()) continue;
        const std::string file = dir.path("guide.xml");
        ASSERT_TRUE(writeHostileGuide(guide, file, now));
        const RunResult quarnel = runMeasured(
            QUARNEL_BIN, {"-t", "xmltv", "-d", db, "-f", file, "-c", "h.ex", "-n", "One"});
        const RunResult map = runMeasured(QUARNEL_MAP_BIN, {"-d", db, "-f", file});
        EXPECT_EQ(quarnel.status, guide.quarnelStatus) << quarnel.out;
        EXPECT_EQ(map.status, guide.mapStatus) << map.err;
        if (guide.quarnelStatus != 0) {
            EXPECT_NE(quarnel.out.find(guide.says), std::string::npos) << quarnel.out;
        }
        if (guide.mapStatus != 0) {
            EXPECT_NE(map.err.find(guide.says), std::string::npos) << map.err;
        }
        if (peakMemoryMeansWhatItSays()) {
            EXPECT_LE(quarnel.peakKb, kMostPeakKb);
            EXPECT_LE(map.peakKb, kMostPeakKb);
        }
        unlink(file.c_str());
    }
}

}  // namespace
