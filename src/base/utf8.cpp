/*
 * Decodes and checks UTF-8 one sequence at a time. utf8SequenceLength does the real work:
 * isValidUtf8 walks a text with it, asUtf8 converts only what that walk rejects, and
 * utf8PrefixLength uses it to cut between characters. A length of 0 means malformed, and each
 * caller handles it so that its loop still ends.
 */
#include "base/utf8.h"

#include <algorithm>

size_t utf8SequenceLength(const unsigned char* p, size_t n) {
    if (n == 0) return 0;
    size_t len;
    unsigned int cp;
    if (p[0] < 0x80) return 1;
    if ((p[0] & 0xE0) == 0xC0) {
        len = 2;
        cp = p[0] & 0x1F;
    } else if ((p[0] & 0xF0) == 0xE0) {
        len = 3;
        cp = p[0] & 0x0F;
    } else if ((p[0] & 0xF8) == 0xF0) {
        len = 4;
        cp = p[0] & 0x07;
    } else {
        return 0;
    }
    if (len > n) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    static const unsigned int kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by length, so an overlong form falls below its minimum: C0 AF decodes to 0x2F, less
    // than 0x80, and gives 0.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isValidUtf8(const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const size_t len = utf8SequenceLength(p + i, text.size() - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string asUtf8(const std::string& text) {
    if (isValidUtf8(text)) return text;
    std::string converted;
    converted.reserve(text.size() * 2);
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted += c;
        } else {
            // ISO-8859-1 values are the code points themselves, so two bytes suffice: E9 becomes
            // C3 A9.
            converted += static_cast<char>(0xC0 | byte >> 6);
            converted += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return converted;
}

size_t utf8PrefixLength(const std::string& text, size_t pos, size_t maxBytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    // ASCII bytes are characters of one byte: most texts end here.
    const size_t end = pos < text.size() ? pos + std::min(text.size() - pos, maxBytes) : pos;
    size_t taken = 0;
    while (pos + taken < end && p[pos + taken] < 0x80) ++taken;
    while (pos + taken < text.size()) {
        size_t len = utf8SequenceLength(p + pos + taken, text.size() - pos - taken);
        if (len == 0) len = 1;  // not UTF-8: a byte is a character
        // A first character longer than `maxBytes` gives 0, so a caller that advances by the
        // result must expect no progress.
        if (taken + len > maxBytes) break;
        taken += len;
    }
    return taken;
}
