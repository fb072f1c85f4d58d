/*
 * Compares and normalises short texts byte by byte, without the C locale. Trimming and the
 * blank-insensitive comparison both rest on one function that finds the bounds of the text between
 * its blanks. Accent folding is separate: it decodes two-byte UTF-8 sequences itself, looks the
 * letters up in two tables and lowers the remaining ASCII.
 */
#include "base/asciitext.h"

namespace {

// Line ends are not blanks here, so a trailing carriage return survives trimming.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Latin-1 letters U+00C0 to U+00FF without their accents; '*' marks the
// letters written with two ("ae", "th", "ss"), ' ' the signs × and ÷.
const char kLatin1Folded[] =
    "aaaaaa*ceeeeiiiidnooooo ouuuuy**"
    "aaaaaa*ceeeeiiiidnooooo ouuuuy*y";
// Latin Extended-A, U+0100 to U+017F, likewise (ĳ and œ by their first letter).
const char kExtendedAFolded[] =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooo"
    "oorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

}  // namespace

// For a text of blanks alone, begin runs up to end and both equal the size, which substr still
// accepts and turns into an empty string.
void blankFreeRange(const std::string& text, size_t& begin, size_t& end) {
    begin = 0;
    end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLowerText(std::string text) {
    for (char& c : text) c = asciiLower(c);
    return text;
}

std::string trimBlanks(const std::string& text) {
    size_t begin, end;
    blankFreeRange(text, begin, end);
    return text.substr(begin, end - begin);
}

// Only `text` is lowered, so a capital in `lower` can never match.
bool equalsLowerIgnoringCase(const char* text, size_t length, const std::string& lower) {
    if (length != lower.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        if (asciiLower(text[i]) != lower[i]) return false;
    }
    return true;
}

// Works on bounds, so neither text is copied.
bool sameIgnoringCaseAndBlanks(const std::string& a, const std::string& b) {
    size_t aBegin, aEnd, bBegin, bEnd;
    blankFreeRange(a, aBegin, aEnd);
    blankFreeRange(b, bBegin, bEnd);
    if (aEnd - aBegin != bEnd - bBegin) return false;
    for (size_t i = 0; i < aEnd - aBegin; ++i) {
        if (asciiLower(a[aBegin + i]) != asciiLower(b[bBegin + i])) return false;
    }
    return true;
}

std::string foldedLetters(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Zero is no continuation byte, so a lead byte that ends the text is copied unchanged.
        const unsigned char next =
            i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const bool continuation = (next & 0xC0) == 0x80;
        if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && continuation) {
            // These three lead bytes give codes from 0xC0 to 0x17F, just the range of the two
            // tables. For "é", 0xC3 0xA9 gives 0xE9, entry 41 of the first table, which is 'e'.
            const unsigned code = ((c & 0x1Fu) << 6) | (next & 0x3Fu);
            ++i;
            if (code < 0x100) {
                const char f = kLatin1Folded[code - 0xC0];
                if (f != '*') {
                    out += f;
                } else if (code == 0xDF) {
                    out += "ss";
                } else {
                    out += (code == 0xC6 || code == 0xE6) ? "ae" : "th";
                }
            } else {
                out += kExtendedAFolded[code - 0x100];
            }
            continue;
        }
        out += asciiLower(static_cast<char>(c));
    }
    return out;
}
