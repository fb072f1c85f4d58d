#ifndef QUARNEL_GENRE_H
#define QUARNEL_GENRE_H

#include <string>

#include "dvb/iepgdata.h"

// One row of the genre vocabulary: a genre text and the DVB content byte
// (content_nibble_level_1 high, content_nibble_level_2 low) it stands for.
struct tGenre {
    const char* text;
    U8 content;
};

// The vocabulary every reader maps genre texts with, in lookup order.
extern const tGenre kGenreVocabulary[];
extern const size_t kGenreVocabularySize;

// The content byte of `text`, compared with the vocabulary ignoring ASCII
// case and leading and trailing blanks; false when no row names it.
bool lookupGenre(const std::string& text, U8& content);

// The meaning of a content byte in words, as EN 300 468 names it: the
// second level where the table has one ("comedy", "quiz" as "game
// show/quiz/contest"), else the first ("movie/drama"); "" for none (< 0).
std::string contentName(int content);

#endif
