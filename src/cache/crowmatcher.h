#ifndef QUARNEL_CROWMATCHER_H
#define QUARNEL_CROWMATCHER_H

#include <ctime>
#include <string>
#include <vector>

#include "dvb/iepgdata.h"

// What tells one programme of a title from another: the episode its event
// names, by its programme CRID, else by its short text.
struct tEpisode {
    std::string crid;
    std::string text;  // folded as titles are
};

// The title (folded: ASCII case and surrounding blanks dropped) and the
// episode of an encoded event.
struct tEventIdentity {
    std::string title;
    tEpisode episode;
    // A programme's titles in its guide's other languages, folded.
    std::vector<std::string> otherTitles;
};
// Whether a row of identity `row` has the title of programme `programme`,
// in the language the run reads or in another its guide gives.
bool sameTitle(const tEventIdentity& row, const tEventIdentity& programme);
tEventIdentity readEventIdentity(const U8* data, int len);

// The event name of an encoded event (its short event descriptor), without a
// leading character table selector; empty when it has none.
std::string encodedEventName(const U8* data, int len);

// A title as titles are compared: ASCII case and surrounding blanks dropped.
std::string foldedTitle(const std::string& title);

// Whether two episodes are known to be the same (1), known to differ (-1),
// or cannot be told apart (0): compared by CRID where both have one, else by
// short text where both have one.
int compareEpisodes(const tEpisode& a, const tEpisode& b);

// One of the importer's own rows that the run may keep, change or delete.
struct tStoredRow {
    long long rowid = 0;
    int eventId = 0;
    time_t start = 0, stop = 0;
    tEventIdentity identity;
    // Its id is one a receiver's timer can hold (1 to 65,535).
    bool usable = false;
    // The programme whose start, stop and bytes (apart from the id) it has;
    // -1 for none. Told as the row is read, so that its bytes are not kept.
    int sameAs = -1;
    // The programme it was given to, or -1.
    int matchedTo = -1;
    bool remove = false;
};

// A programme of the run as matching sees it.
struct tProgrammeSlot {
    time_t start = 0;
    tEventIdentity identity;
    // The row it keeps (its id), or -1 for a new one.
    int row = -1;
    // That row holds it already, byte for byte.
    bool unchanged = false;
};

// Gives a service's programmes the importer's rows they continue, so that
// each keeps the id a recording timer may hold: first the rows that hold a
// programme unchanged, then those of its title and episode where both know
// the episode (within `moveWindow` seconds, the nearest first: a timer set
// on an episode follows it to another slot), then those of its start and
// title (a changed description is still the same slot, another episode is
// not), then, among the rest, programmes and rows of one title paired in
// order within `moveWindow` seconds, the pairing that keeps the most
// episodes their own rows, then pairs the most, then moves them least.
class cRowMatcher {
  public:
    // `programmes` and `rows` in start order.
    static void match(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                      time_t moveWindow);

  private:
    static void pair(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                     size_t programme, size_t row);
    static void matchUnchanged(std::vector<tProgrammeSlot>& programmes,
                               std::vector<tStoredRow>& rows);
    static void matchSameEpisode(std::vector<tProgrammeSlot>& programmes,
                                 std::vector<tStoredRow>& rows, time_t moveWindow);
    static void matchSameSlot(std::vector<tProgrammeSlot>& programmes,
                              std::vector<tStoredRow>& rows);
    static void matchMoved(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                           time_t moveWindow);
    // Pairs, in order, the programmes and rows of one title (indexes in
    // start order).
    static void pairInOrder(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                            const std::vector<size_t>& ofTitle,
                            const std::vector<size_t>& rowsOfTitle, time_t moveWindow);
    // The same, first come first paired: for a title so frequent that
    // weighing every pairing would take too much memory.
    static void pairGreedily(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                             const std::vector<size_t>& ofTitle,
                             const std::vector<size_t>& rowsOfTitle, time_t moveWindow);
};

#endif
