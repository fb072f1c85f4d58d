#include "base/asciitext.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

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

bool equalsLowerIgnoringCase(const char* text, size_t length, const std::string& lower) {
    if (length != lower.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        if (asciiLower(text[i]) != lower[i]) return false;
    }
    return true;
}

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
