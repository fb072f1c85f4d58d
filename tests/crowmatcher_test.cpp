/*
 * Checks which stored row each programme of a guide is given, by title, episode text, distance in
 * time and order. Both tests build rows and programmes from the same short slots, let the matcher
 * write a row index into the programmes, and compare the indexes with the expected ones. One test
 * is a table of small cases, the other a single title repeated for a month.
 */
#include "cache/crowmatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const time_t kM = 60, kH = 3600;

// A row or programme: its start in minutes, title and episode text.
struct Slot {
    int minute;
    std::string title;
    std::string episode = "";
};

std::vector<tStoredRow> rowsOf(const std::vector<Slot>& slots) {
    std::vector<tStoredRow> rows;
    for (const Slot& s : slots) {
        tStoredRow row;
        // Slots count minutes and starts count seconds: minute 170 becomes 10200.
        row.start = s.minute * kM;
        row.usable = true;
        row.identity.title = s.title;
        row.identity.episode.text = s.episode;
        rows.push_back(row);
    }
    return rows;
}

std::vector<tProgrammeSlot> programmesOf(const std::vector<Slot>& slots) {
    std::vector<tProgrammeSlot> programmes;
    for (const Slot& s : slots) {
        tProgrammeSlot p;
        p.start = s.minute * kM;
        p.identity.title = s.title;
        p.identity.episode.text = s.episode;
        programmes.push_back(p);
    }
    return programmes;
}

// Which row each programme keeps.
TEST(RowMatcher, TableOfPairings) {
    // Entry i of expected is the row of programme i, or -1 for none. In the first case the
    // programme at 20 is 10 minutes from row 30 and 20 from row 0, yet it takes row 0, which
    // leaves the later rows to the later programmes.
    const struct {
        const char* name;
        std::vector<Slot> rows, programmes;
        std::vector<int> expected;
    } cases[] = {
        {"all moved by 20 minutes: in order, not each to the nearest",
         {{0, "F"}, {30, "F"}, {60, "F"}},
         {{20, "F"}, {50, "F"}, {80, "F"}},
         {0, 1, 2}},
        {"the start and title first, the rest in order",
         {{0, "N"}, {120, "N"}},
         {{30, "N"}, {120, "N"}},
         {0, 1}},
        {"nearest when one is paired", {{0, "N"}, {170, "N"}}, {{160, "N"}}, {1}},
        {"another episode at the slot: its own row, further away",
         {{0, "F", "a"}, {30, "F", "b"}, {60, "F", "c"}},
         {{0, "F", "a"}, {30, "F", "c"}},
         {0, 2}},
        {"an episode moved to the slot before: its own row, not the slot's (a timer follows it)",
         {{0, "F"}, {30, "F", "b"}},
         {{0, "F", "b"}, {30, "F", "c"}},
         {1, 0}},
        {"two episodes that swap slots keep their rows",
         {{0, "F", "a"}, {30, "F", "b"}},
         {{0, "F", "b"}, {30, "F", "a"}},
         {1, 0}},
        {"an episode shown twice: each showing its nearest row",
         {{0, "F", "a"}, {120, "F", "a"}},
         {{10, "F", "a"}, {130, "F", "a"}},
         {0, 1}},
        {"an unknown episode does not outweigh a known one",
         {{0, "F", "b"}, {30, "F"}},
         {{30, "F", "b"}},
         {0}},
        {"a changed episode text with nothing better keeps its row",
         {{0, "F", "the one wiht x"}},
         {{0, "F", "the one with x"}},
         {0}},
        {"beyond three hours, and other titles, nothing",
         {{0, "N"}, {10, "Other"}},
         {{181, "N"}, {10, "Else"}},
         {-1, -1}},
        {"rows without an id a timer can hold are not given", {{0, "N"}}, {{0, "N"}}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tStoredRow> rows = rowsOf(c.rows);
        // The case is found by words in its name, so renaming it would leave the row usable and
        // the expected -1 would no longer come out.
        if (std::string(c.name).find("without an id") != std::string::npos) rows[0].usable = false;
        std::vector<tProgrammeSlot> programmes = programmesOf(c.programmes);
        // The limit is 180 minutes: the programme at 181 gets nothing from row 0, while the one at
        // 160 has rows 0 and 170 both in reach and takes the nearer.
        cRowMatcher::match(programmes, rows, 3 * kH);
        std::vector<int> got;
        for (const tProgrammeSlot& p : programmes) got.push_back(p.row);
        EXPECT_EQ(got, c.expected);
    }
}

// A title every minute for a month, every programme half a minute late: too
// many pairings to weigh, paired in order all the same.
TEST(RowMatcher, AVeryFrequentTitleIsPairedInOrder) {
    std::vector<Slot> rows;
    for (int i = 0; i < 31 * 24 * 60; ++i) rows.push_back({i, "shop"});
    std::vector<tStoredRow> stored = rowsOf(rows);
    std::vector<tProgrammeSlot> slots = programmesOf(rows);
    // Half a minute puts programme i 30 seconds from row i and 30 from row i + 1, so distance
    // alone cannot decide between them.
    for (tProgrammeSlot& p : slots) p.start += 30;
    cRowMatcher::match(slots, stored, 3 * kH);
    // A fatal check: one slip near the start would shift the rest, and 44640 slots could each
    // print a failure.
    for (size_t i = 0; i < slots.size(); ++i) ASSERT_EQ(slots[i].row, static_cast<int>(i)) << i;
}

}  // namespace
