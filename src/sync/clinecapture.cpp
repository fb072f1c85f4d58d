/*
 * Puts itself in place of a stream's buffer, cuts the text written into lines under a mutex, and
 * gives the stream its old buffer back when destroyed.
 */
#include "sync/clinecapture.h"

cLineCapture::cLineCapture(std::ostream& stream) : _stream(stream), _previous(stream.rdbuf(this)) {}

cLineCapture::~cLineCapture() { _stream.rdbuf(_previous); }

std::vector<std::string> cLineCapture::take() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> lines;
    lines.swap(_lines);
    return lines;
}

int cLineCapture::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char text = static_cast<char>(c);
    // No lock is taken here: xsputn takes the mutex, which cannot be locked twice.
    xsputn(&text, 1);
    return c;
}

std::streamsize cLineCapture::xsputn(const char* text, std::streamsize count) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            _lines.push_back(_pending);
            _pending.clear();
        } else {
            _pending += text[i];
        }
    }
    return count;
}
