#ifndef QUARNEL_CLINECAPTURE_H
#define QUARNEL_CLINECAPTURE_H

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// Takes what is written to a stream (std::cout) while it lives, line by
// line, from any thread: the messages of the readers and the cache, which
// a caller then says in its own way. The stream writes where it did after.
class cLineCapture : public std::streambuf {
  public:
    explicit cLineCapture(std::ostream& stream);
    ~cLineCapture() override;
    cLineCapture(const cLineCapture&) = delete;
    cLineCapture& operator=(const cLineCapture&) = delete;

    // The whole lines written since the last call.
    std::vector<std::string> take();

  protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

  private:
    std::ostream& _stream;
    std::streambuf* _previous;
    std::mutex _mutex;
    std::string _pending;
    std::vector<std::string> _lines;
};

#endif
