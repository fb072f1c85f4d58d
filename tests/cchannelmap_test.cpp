/*
 * Checks when two channel names count as the same, first by comparing the keys of name pairs, then
 * by looking names up in a small fixed line-up.
 */
#include "guide/cchannelmap.h"

#include <gtest/gtest.h>

namespace {

TEST(StrictNameKey, FoldsCaseAccentsAmpersandsAndPunctuation) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"ITV1 +1", "ITV1+1", true},
        {"ITV +1", "ITV1", false},
        {"ITV +1", "itv+1", true},
        {"Film4 + 1", "Film4+1", true},
        {" Caf\xC3\xA9  Society ", "CAFE SOCIETY", true},
        {"Tom & Jerry", "tom and jerry", true},
        {"S\xC3\xB8ren's TV", "Sorens TV", false},  // the apostrophe separates words
        {"S\xC3\xB8ren TV!", "soren tv", true},
        {"Sky Sports 1", "Sky Sports1", true},
        {"BBC One", "BBC1", false},
        {"Channel 4", "Channel 5", false},
        {"\xC5\xBD"
         "ena TV",
         "Zena TV", true},
    };
    for (const auto& c : cases) {
        // Only equality of the two keys is compared, so the form of a key may change without
        // breaking a row.
        EXPECT_EQ(strictNameKey(c.a) == strictNameKey(c.b), c.same) << c.a << " | " << c.b;
    }
}

// A receiver's services in the broadcast's own names, as a box lists them.
const std::vector<tBoxService> kBox = {
    {"1:1:1", "BBC ONE Lon"}, {"2:1:1", "BBC ONE NE&CHD"},
    {"3:1:1", "BBC TWO"},     {"4:1:1", "5"},
    {"5:1:1", "ITV1+1"},      {"6:1:1", "ITV1"},
    {"7:1:1", "Channel 4"},   {"8:1:1", "Film4"},
    {"9:1:1", "Film4+1"},     {"10:1:1", "BBC ONE Scot"},
    {"11:1:1", "E4"},         {"12:1:1", "Caf\xC3\xA9 TV"},
};

TEST(ServiceNames, StrictMatchIsTheImportersRule) {
    const cServiceNames matcher(kBox);
    // The result is a position in kBox counted from 0, so reordering kBox breaks these numbers:
    // ITV1+1 stands fifth, hence 4. The unmatched "x" does not keep the second name from matching.
    EXPECT_EQ(matcher.strictMatch({"x", "itv1 +1"}), 4);
    EXPECT_EQ(matcher.strictMatch({"cafe tv"}), 11);
    EXPECT_EQ(matcher.strictMatch({"ITV1 +1 London"}), -1) << "no loose rule";
    // -1 means no match: "Lon" in kBox is not taken for "London".
    EXPECT_EQ(matcher.strictMatch({"BBC One London"}), -1);
}

}  // namespace
