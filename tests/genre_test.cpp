/*
 * Checks the genre table in both directions: lookupGenre turns a guide's text into a content byte,
 * and contentName turns such a byte into words. The high four bits of the byte choose the main
 * group and the low four a genre within it, so 0x14 is a genre of group 0x10. Some tests use fixed
 * pairs, and one loop walks kGenreVocabulary itself, so rows added there are checked without a
 * change here.
 */
#include "dvb/genre.h"

#include <gtest/gtest.h>

namespace {

TEST(GenreVocabulary, MapsEveryRowIgnoringCaseAndBlanks) {
    const std::pair<const char*, int> cases[] = {
        // The original rows keep their values.
        {"Film", 0x10},
        {"News and Current Affairs", 0x20},
        {"Interests", 0x23},
        {"Documentary", 0x23},
        {"Game show", 0x30},
        {"Sport", 0x40},
        {"Children", 0x50},
        {"Animation", 0x55},
        {"Music and Arts", 0x60},
        {"Religion", 0x73},
        {"Consumer", 0x82},
        {"Science", 0x90},
        {"Environment", 0x91},
        {"Travel", 0xA1},
        {"Cookery", 0xA5},
        {"Entertainment", 0x00},
        {"No Genre", 0x00},
        // The feed's own genres.
        {"Drama", 0x10},
        {"Sci-fi", 0x13},
        {"Comedy", 0x14},
        {"Sitcom", 0x14},
        {"Soap", 0x15},
        {"Current affairs", 0x20},
        {"Discussion/Debate", 0x24},
        {"Reality", 0x30},
        {"Talk show", 0x33},
        {"Arts and culture", 0x70},
        {"Factual", 0x90},
        {"Education", 0x90},
        {"Nature", 0x91},
        {"Home and property", 0xA0},
        {"Motoring", 0xA3},
        {"Food", 0xA5},
        {"Music", 0x60},
        // Categories of XMLTV guides, and the standard's own names.
        {"News", 0x20},
        {"Childrens", 0x50},
        {"Lifestyle", 0xA0},
        {"Property", 0xA0},
        {"Arts", 0x70},
        {"History", 0x90},
        {"Movie/Drama", 0x10},
        {"nature/animals/environment", 0x91},
        {"Arts/Culture (without music)", 0x70},
        // Case and surrounding blanks do not count.
        {"News and current affairs", 0x20},
        {"film", 0x10},
        {" FILM\t", 0x10},
        {"sci-FI ", 0x13},
    };
    for (const auto& c : cases) {
        // Preset to a value that no row expects, so a lookup that returns true without storing a
        // byte is noticed.
        U8 content = 0xEE;
        EXPECT_TRUE(lookupGenre(c.first, content)) << c.first;
        EXPECT_EQ(content, c.second) << c.first;
    }
}

TEST(GenreVocabulary, UnknownTextsAreNotMapped) {
    // Blanks inside a text count, and so does a line feed at its end, although the test above
    // accepts a tab there.
    for (const char* text : {"", " ", "Films", "Fil m", "Newsy", "Sci fi", "Film\n"}) {
        U8 content = 0xEE;
        EXPECT_FALSE(lookupGenre(text, content)) << text;
        // A failed lookup must leave the caller's byte as it was.
        EXPECT_EQ(content, 0xEE) << text;
    }
}

}  // namespace

namespace {

// What quarnel-show and the page call a genre: the second level of the
// table wherever the readers set one, so that a comedy is no "movie/drama".
TEST(ContentName, EveryGenreTheReadersSetHasItsOwnName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Comedy", "comedy"},
        {"Soap", "soap/melodrama/folklore"},
        {"Crime", "detective/thriller"},
        {"Sci-fi", "science fiction/fantasy/horror"},
        {"Quiz", "game show/quiz/contest"},
        {"Motoring", "motoring"},
        {"Film", "movie/drama"},
        {"News", "news/current affairs"},
    };
    for (const auto& c : cases) {
        U8 content = 0;
        // Fatal, because without a mapping the name of byte 0 would be compared below.
        ASSERT_TRUE(lookupGenre(c.first, content)) << c.first;
        EXPECT_EQ(contentName(content), c.second) << c.first;
    }
    for (size_t i = 0; i < kGenreVocabularySize; ++i) {
        const int content = kGenreVocabulary[i].content;
        // A byte with low bits of zero is its own main group, so the comparison below would set a
        // name against itself.
        if ((content & 0x0F) == 0) continue;
        // For 0x14 this compares the name of 0x14, "comedy", with that of 0x10, "movie/drama".
        // Equal names would mean that the second level has no entry for a genre the table can
        // produce.
        EXPECT_NE(contentName(content), contentName(content & 0xF0)) << kGenreVocabulary[i].text;
    }
    // A negative value gives an empty name instead of being used as a content byte.
    EXPECT_EQ(contentName(-1), "");
    EXPECT_EQ(contentName(0xF3), "user defined");
}

}  // namespace
