/*
 * Turns stored times, durations and texts into what people read, with "?" or an escape in place of
 * what cannot be shown.
 */
#include "dvb/displaytext.h"

#include <cstdio>

#include "base/utf8.h"

std::string localTime(time_t t, const char* format) {
    struct tm local;
    if (t < 0 || localtime_r(&t, &local) == nullptr) return "?";
    char text[64];
    strftime(text, sizeof text, format, &local);
    return text;
}

std::string durationText(int seconds) {
    if (seconds < 0) return "?";
    char text[32];
    // Seconds are dropped, not rounded: 5399 gives "1:29".
    snprintf(text, sizeof text, "%d:%02d", seconds / 3600, seconds / 60 % 60);
    return text;
}

std::string visibleText(const std::string& text) {
    std::string shown;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = p[i];
        const size_t len = utf8SequenceLength(p + i, text.size() - i);
        if (len == 0 || byte < 0x20 || byte == 0x7F) {
            // Control characters and bytes that are not UTF-8 would garble
            // the terminal or the pipe; show them as escapes.
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
            // Steps over this one byte only, so that a valid sequence right after a bad byte is
            // still shown as text.
            ++i;
        } else if (isC1Control(p + i, len)) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04X", p[i + 1]);
            shown += escape;
            i += len;
        } else {
            shown.append(text, i, len);
            i += len;
        }
    }
    return shown;
}
