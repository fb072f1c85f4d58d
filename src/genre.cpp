/*
 * Turns a genre text of a guide into an EN 300 468 content byte by trimming it and searching one
 * table from the top, without regard to ASCII case.
 */
#include "genre.h"

#include <cstring>

// Each text maps to the EN 300 468 content nibbles that name the same thing.
// "Entertainment" and "No Genre" say nothing about the content, hence 0x00.
const tGenre kGenreVocabulary[] = {
    // The Radio Times feed's documented genres.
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
    // Genres the feed writes besides those.
    {"Drama", 0x10},
    {"Sci-fi", 0x13},
    {"Comedy", 0x14},
    {"Sitcom", 0x14},
    {"Soap", 0x15},
    {"Current affairs", 0x20},
    {"Discussion/Debate", 0x24},
    {"Reality", 0x30},
    {"Talk show", 0x33},
    {"Music", 0x60},
    {"Arts and culture", 0x70},
    {"Factual", 0x90},
    {"Education", 0x90},
    {"Nature", 0x91},
    {"Home and property", 0xA0},
    {"Motoring", 0xA3},
    {"Food", 0xA5},
};
// Taken from the array itself, so a new row changes the search range by itself.
const size_t kGenreVocabularySize = sizeof kGenreVocabulary / sizeof kGenreVocabulary[0];

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes outside A to Z, those of UTF-8 characters among them, pass unchanged whatever the locale.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `a` comes with a length because it is a slice of a longer string. Comparing the lengths first
// keeps b[i] inside `b`.
bool equalsIgnoringCase(const char* a, size_t aLen, const char* b) {
    if (strlen(b) != aLen) return false;
    for (size_t i = 0; i < aLen; ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Without a match `content` keeps its old value, so the caller must look at the result. True may
// still come with 0x00, as for "No Genre".
bool lookupGenre(const std::string& text, U8& content) {
    // For " Film " the two loops leave begin 1 and end 5, so four bytes are compared. A text of
    // blanks alone shrinks to length 0 and matches no row.
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    for (size_t i = 0; i < kGenreVocabularySize; ++i) {
        if (equalsIgnoringCase(text.data() + begin, end - begin, kGenreVocabulary[i].text)) {
            content = kGenreVocabulary[i].content;
            return true;
        }
    }
    return false;
}
