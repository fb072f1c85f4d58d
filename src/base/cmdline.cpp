/*
 * Checks option values and service keys by their form alone; nothing is converted or looked up.
 */
#include "base/cmdline.h"

#include <cstring>

bool hasAcceptedLength(const char* text) {
    const size_t len = strnlen(text, 255);
    return len >= 1 && len <= 254;
}

bool hasAttachedValue(const char* option) {
    // The test for an empty option keeps option + 1 from pointing past the terminator.
    return option[0] != '\0' && hasAcceptedLength(option + 1);
}

namespace {

// Reads one number of a service key at `pos`, up to the next ':' or the end.
bool readKeyNumber(const std::string& text, size_t& pos) {
    const size_t begin = pos;
    long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        // Stopping at the first value above 65535 also keeps a long run of digits from
        // overflowing.
        if (value > 0xFFFF) return false;
        ++pos;
    }
    const size_t digits = pos - begin;
    return digits > 0 && (digits == 1 || text[begin] != '0');
}

}  // namespace

bool isServiceReference(const std::string& text) {
    size_t pos = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != ':') return false;
            ++pos;
        }
        if (!readKeyNumber(text, pos)) return false;
    }
    // Refuses anything left over, such as "1:2:3:".
    return pos == text.size();
}
