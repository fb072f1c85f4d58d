#ifndef QUARNEL_ASCIITEXT_H
#define QUARNEL_ASCIITEXT_H

#include <cstddef>
#include <string>

// Comparisons of texts that people type the same way in different ways:
// ASCII case and surrounding blanks (space, tab) do not count. Bytes above
// 0x7F compare as they are, but where foldedLetters folds the Latin letters.

char asciiLower(char c);
// `text` with its ASCII letters in lower case.
std::string asciiLowerText(std::string text);

// `text` in lower case, Latin accents folded ("é" is "e", "ß" is "ss");
// bytes of other characters kept as they are.
std::string foldedLetters(const std::string& text);

// `text` without blanks at either end, as a copy or as its bounds in `text`.
std::string trimBlanks(const std::string& text);
void blankFreeRange(const std::string& text, size_t& begin, size_t& end);

// Whether the `length` bytes at `text` equal `lower`, itself in lower case,
// ignoring ASCII case.
bool equalsLowerIgnoringCase(const char* text, size_t length, const std::string& lower);

// Whether `a` and `b` are the same text ignoring ASCII case and surrounding blanks.
bool sameIgnoringCaseAndBlanks(const std::string& a, const std::string& b);

#endif
