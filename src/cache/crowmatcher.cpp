#include "cache/crowmatcher.h"

#include <algorithm>
#include <unordered_map>

#include "base/asciitext.h"

namespace {

const int kHeaderSize = 12;
const U8 kShortEventTag = 0x4D;
const U8 kContentIdTag = 0x76;
const U8 kProgrammeCridType = 0x01;

// A text of a descriptor without its leading character table selector,
// which says how it is written, not what.
std::string descriptorText(const U8* text, int length) {
    if (length > 0 && text[0] < 0x20) {
        ++text;
        --length;
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

// The name and short text of a short event descriptor's body.
void readShortEvent(const U8* body, int size, tEventIdentity& identity) {
    if (size < 4) return;
    const int nameLength = std::min(static_cast<int>(body[3]), size - 4);
    identity.title = descriptorText(body + 4, nameLength);
    const int textAt = 4 + nameLength;
    if (textAt >= size) return;
    const int textLength = std::min(static_cast<int>(body[textAt]), size - textAt - 1);
    identity.episode.text = foldedTitle(descriptorText(body + textAt + 1, textLength));
}

// The programme CRID of a content identifier descriptor's body, if carried inline.
void readContentId(const U8* body, int size, tEpisode& episode) {
    int at = 0;
    while (at < size) {
        const int type = body[at] >> 2, location = body[at] & 0x03;
        if (location != 0) {
            at += 3;  // a reference to a CRID table: two bytes
            continue;
        }
        if (at + 1 >= size) return;
        const int length = std::min(static_cast<int>(body[at + 1]), size - at - 2);
        if (type == kProgrammeCridType && episode.crid.empty())
            episode.crid.assign(reinterpret_cast<const char*>(body + at + 2),
                                static_cast<size_t>(length));
        at += 2 + length;
    }
}

// Who gets ahead in the pairing of one title: more episodes kept on their
// own rows, then more pairs, then less movement.
struct tScore {
    int own = 0;
    int pairs = 0;
    long long moved = 0;

    bool operator<(const tScore& other) const {
        if (own != other.own) return own < other.own;
        if (pairs != other.pairs) return pairs < other.pairs;
        return moved > other.moved;
    }
};

// A title's programmes times its rows within reach beyond this are paired
// first come first paired (the choices take a byte each).
const size_t kMostCells = size_t(1) << 23;

}  // namespace

std::string foldedTitle(const std::string& title) { return asciiLowerText(trimBlanks(title)); }

std::string encodedEventName(const U8* data, int len) {
    if (data == nullptr || len < kHeaderSize) return std::string();
    int pos = kHeaderSize;
    while (pos + 2 <= len) {
        const int size = data[pos + 1];
        if (pos + 2 + size > len) break;
        if (data[pos] == kShortEventTag && size >= 4) {
            const int nameLen = std::min(static_cast<int>(data[pos + 5]), size - 4);
            return descriptorText(data + pos + 6, nameLen);
        }
        pos += 2 + size;
    }
    return std::string();
}

tEventIdentity readEventIdentity(const U8* data, int len) {
    tEventIdentity identity;
    if (data == nullptr || len < kHeaderSize) return identity;
    bool named = false;
    for (int pos = kHeaderSize; pos + 2 <= len;) {
        const int size = data[pos + 1];
        if (pos + 2 + size > len) break;
        if (data[pos] == kShortEventTag && !named) {
            readShortEvent(data + pos + 2, size, identity);
            named = true;
        } else if (data[pos] == kContentIdTag) {
            readContentId(data + pos + 2, size, identity.episode);
        }
        pos += 2 + size;
    }
    identity.title = foldedTitle(identity.title);
    return identity;
}

int compareEpisodes(const tEpisode& a, const tEpisode& b) {
    if (!a.crid.empty() && !b.crid.empty()) return a.crid == b.crid ? 1 : -1;
    if (!a.text.empty() && !b.text.empty()) return a.text == b.text ? 1 : -1;
    return 0;
}

void cRowMatcher::match(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                        time_t moveWindow) {
    matchUnchanged(programmes, rows);
    matchSameEpisode(programmes, rows, moveWindow);
    matchSameSlot(programmes, rows);
    matchMoved(programmes, rows, moveWindow);
}

void cRowMatcher::pair(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                       size_t programme, size_t row) {
    programmes[programme].row = static_cast<int>(row);
    rows[row].matchedTo = static_cast<int>(programme);
}

namespace {

// The first row that starts at or after `t`.
std::vector<tStoredRow>::iterator firstRowFrom(std::vector<tStoredRow>& rows, time_t t) {
    return std::lower_bound(rows.begin(), rows.end(), t,
                            [](const tStoredRow& row, time_t at) { return row.start < at; });
}

}  // namespace

// A programme whose row has the same start, stop and bytes is unchanged.
// This pass comes first, so that no other match can take its row.
void cRowMatcher::matchUnchanged(std::vector<tProgrammeSlot>& programmes,
                                 std::vector<tStoredRow>& rows) {
    for (size_t i = 0; i < programmes.size(); ++i) {
        for (auto r = firstRowFrom(rows, programmes[i].start);
             r != rows.end() && r->start == programmes[i].start; ++r) {
            if (r->matchedTo >= 0 || !r->usable || r->sameAs != static_cast<int>(i)) continue;
            pair(programmes, rows, i, static_cast<size_t>(r - rows.begin()));
            programmes[i].unchanged = true;
            break;
        }
    }
}

bool sameTitle(const tEventIdentity& row, const tEventIdentity& programme) {
    return row.title == programme.title ||
           std::find(programme.otherTitles.begin(), programme.otherTitles.end(), row.title) !=
               programme.otherTitles.end();
}

// Where a programme and a row of its title both know their episode and it
// is the same, the row is the programme's wherever it moved: the episode
// decides before the order and before the start. Pairs are made nearest
// first, so that an episode shown twice keeps each showing's row.
void cRowMatcher::matchSameEpisode(std::vector<tProgrammeSlot>& programmes,
                                   std::vector<tStoredRow>& rows, time_t moveWindow) {
    struct tCandidate {
        time_t apart;
        size_t programme, row;
    };
    std::vector<tCandidate> candidates;
    for (size_t i = 0; i < programmes.size(); ++i) {
        const tProgrammeSlot& p = programmes[i];
        if (p.row >= 0 || (p.identity.episode.crid.empty() && p.identity.episode.text.empty()))
            continue;
        for (auto r = firstRowFrom(rows, p.start - moveWindow);
             r != rows.end() && r->start <= p.start + moveWindow; ++r) {
            if (r->matchedTo >= 0 || !r->usable || !sameTitle(r->identity, p.identity) ||
                compareEpisodes(r->identity.episode, p.identity.episode) <= 0)
                continue;
            const time_t apart = r->start > p.start ? r->start - p.start : p.start - r->start;
            candidates.push_back({apart, i, static_cast<size_t>(r - rows.begin())});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const tCandidate& a, const tCandidate& b) { return a.apart < b.apart; });
    for (const tCandidate& c : candidates) {
        if (programmes[c.programme].row >= 0 || rows[c.row].matchedTo >= 0) continue;
        pair(programmes, rows, c.programme, c.row);
    }
}

// A programme keeps the row of its start and title, unless the two name
// different episodes: then the pairing in order decides.
void cRowMatcher::matchSameSlot(std::vector<tProgrammeSlot>& programmes,
                                std::vector<tStoredRow>& rows) {
    for (size_t i = 0; i < programmes.size(); ++i) {
        tProgrammeSlot& p = programmes[i];
        if (p.row >= 0) continue;
        for (auto r = firstRowFrom(rows, p.start); r != rows.end() && r->start == p.start; ++r) {
            if (r->matchedTo >= 0 || !r->usable || !sameTitle(r->identity, p.identity) ||
                compareEpisodes(r->identity.episode, p.identity.episode) < 0)
                continue;
            pair(programmes, rows, i, static_cast<size_t>(r - rows.begin()));
            break;
        }
    }
}

void cRowMatcher::matchMoved(std::vector<tProgrammeSlot>& programmes, std::vector<tStoredRow>& rows,
                             time_t moveWindow) {
    // The unpaired programmes and rows of each title, in start order.
    std::unordered_map<std::string, std::pair<std::vector<size_t>, std::vector<size_t>>> titles;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].matchedTo < 0 && rows[r].usable)
            titles[rows[r].identity.title].second.push_back(r);
    }
    if (titles.empty()) return;
    for (size_t i = 0; i < programmes.size(); ++i) {
        if (programmes[i].row >= 0) continue;
        const auto found = titles.find(programmes[i].identity.title);
        if (found != titles.end()) found->second.first.push_back(i);
    }
    for (const auto& title : titles) {
        if (title.second.first.empty()) continue;
        pairInOrder(programmes, rows, title.second.first, title.second.second, moveWindow);
    }
}

// The best pairing that keeps the order: a table over the programmes and the
// rows within reach of each (a band, as both are in start order), each cell
// the best score of the programmes and rows up to it. The scores of two
// bands are kept, and a byte per cell says which way the best came.
void cRowMatcher::pairInOrder(std::vector<tProgrammeSlot>& programmes,
                              std::vector<tStoredRow>& rows, const std::vector<size_t>& ofTitle,
                              const std::vector<size_t>& rowsOfTitle, time_t moveWindow) {
    struct tBand {
        size_t programme;
        long lo, hi;  // the rows within reach, as indexes into rowsOfTitle
    };
    std::vector<tBand> bands;
    size_t cells = 0;
    long lo = 0, hi = -1;
    const long rowCount = static_cast<long>(rowsOfTitle.size());
    const auto startOf = [&](long r) { return rows[rowsOfTitle[static_cast<size_t>(r)]].start; };
    for (const size_t p : ofTitle) {
        const time_t start = programmes[p].start;
        while (lo < rowCount && startOf(lo) < start - moveWindow) ++lo;
        while (hi + 1 < rowCount && startOf(hi + 1) <= start + moveWindow) ++hi;
        if (lo > hi) continue;
        bands.push_back({p, lo, hi});
        cells += static_cast<size_t>(hi - lo + 2);
    }
    if (bands.empty()) return;
    if (cells > kMostCells) {
        pairGreedily(programmes, rows, ofTitle, rowsOfTitle, moveWindow);
        return;
    }
    enum : unsigned char { UP, LEFT, DIAGONAL };
    // Cell c of band k stands for row lo + c - 1: its first cell is the
    // best without any row of the band.
    std::vector<std::vector<unsigned char>> ways(bands.size());
    std::vector<tScore> previous, current;
    for (size_t k = 0; k < bands.size(); ++k) {
        const tBand& band = bands[k];
        // The best of the programmes before band k with the rows up to j.
        const auto before = [&](long j) {
            if (k == 0 || j < 0) return tScore();
            const tBand& last = bands[k - 1];
            // j is never before the last band's first row less one: bands
            // move on in start order.
            return previous[static_cast<size_t>(std::max(std::min(j, last.hi), last.lo - 1) -
                                                last.lo + 1)];
        };
        const tProgrammeSlot& p = programmes[band.programme];
        current.assign(static_cast<size_t>(band.hi - band.lo + 2), tScore());
        ways[k].assign(current.size(), UP);
        current[0] = before(band.lo - 1);
        for (long j = band.lo; j <= band.hi; ++j) {
            const size_t c = static_cast<size_t>(j - band.lo + 1);
            const tStoredRow& row = rows[rowsOfTitle[static_cast<size_t>(j)]];
            tScore diagonal = before(j - 1);
            diagonal.own += compareEpisodes(row.identity.episode, p.identity.episode) > 0;
            ++diagonal.pairs;
            diagonal.moved += row.start > p.start ? row.start - p.start : p.start - row.start;
            const tScore up = before(j), left = current[c - 1];
            current[c] = diagonal;
            ways[k][c] = DIAGONAL;
            if (current[c] < up) {
                current[c] = up;
                ways[k][c] = UP;
            }
            if (current[c] < left) {
                current[c] = left;
                ways[k][c] = LEFT;
            }
        }
        previous.swap(current);
    }
    // Back from the last cell along the ways the best came.
    long k = static_cast<long>(bands.size()) - 1;
    long j = bands.back().hi;
    while (k >= 0 && j >= 0) {
        const tBand& band = bands[static_cast<size_t>(k)];
        j = std::min(j, band.hi);
        if (j < band.lo) {
            // No row of its band is left: the programme goes without.
            --k;
            continue;
        }
        const unsigned char way =
            ways[static_cast<size_t>(k)][static_cast<size_t>(j - band.lo + 1)];
        if (way == DIAGONAL)
            pair(programmes, rows, band.programme, rowsOfTitle[static_cast<size_t>(j)]);
        if (way != LEFT) --k;
        if (way != UP) --j;
    }
}

void cRowMatcher::pairGreedily(std::vector<tProgrammeSlot>& programmes,
                               std::vector<tStoredRow>& rows, const std::vector<size_t>& ofTitle,
                               const std::vector<size_t>& rowsOfTitle, time_t moveWindow) {
    size_t next = 0;
    for (const size_t p : ofTitle) {
        const time_t start = programmes[p].start;
        while (next < rowsOfTitle.size() && rows[rowsOfTitle[next]].start < start - moveWindow)
            ++next;
        if (next == rowsOfTitle.size()) return;
        if (rows[rowsOfTitle[next]].start > start + moveWindow) continue;
        pair(programmes, rows, p, rowsOfTitle[next++]);
    }
}
