#ifndef QUARNEL_UTF8_H
#define QUARNEL_UTF8_H

#include <cstddef>
#include <string>

// Length of the well-formed UTF-8 sequence that starts at `p` (at most `n`
// bytes available), or 0 when none does: a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF or a cut sequence.
size_t utf8SequenceLength(const unsigned char* p, size_t n);

// Whether the sequence of `len` bytes at `p` is a C1 control character
// (U+0080 to U+009F), which terminals act on as they do on C0 ones.
inline bool isC1Control(const unsigned char* p, size_t len) {
    return len == 2 && p[0] == 0xC2 && p[1] < 0xA0;
}

bool isValidUtf8(const std::string& text);
bool isAscii(const std::string& text);

// `text` as UTF-8: unchanged when it is valid UTF-8, otherwise every byte
// read as ISO-8859-1.
std::string asUtf8(const std::string& text);

// The longest prefix of the UTF-8 text from `pos` that is at most `maxBytes`
// long and ends on a character boundary; its length in bytes.
size_t utf8PrefixLength(const std::string& text, size_t pos, size_t maxBytes);

#endif
