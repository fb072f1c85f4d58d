#ifndef QUARNEL_CHTMLPAGE_H
#define QUARNEL_CHTMLPAGE_H

#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dvb/ceventview.h"

// The EPG cache as one self-contained HTML page: a grid with a row per
// service and a box per event on a time axis in local time, coloured by
// genre, problems marked, every detail on hover and on click. Nothing is
// fetched when it is opened.
class cHtmlPage {
  public:
    explicit cHtmlPage(std::string title) : _title(std::move(title)) {}

    // Service names by key, for the row headings.
    void setServiceNames(std::map<std::string, std::string> names) { _names = std::move(names); }
    void add(const std::string& serviceKey, int eventIdColumn, const cEventView& view,
             const std::vector<std::string>& problems);
    void write(std::ostream& out, time_t now) const;

  private:
    struct tEvent {
        int eventId;
        time_t start;
        int duration;
        std::string title, shortText, description;
        int minimumAge;
        int content;
        std::vector<std::string> marks, crids;
        std::vector<std::string> problems;
    };
    struct tService {
        std::string key;
        std::vector<tEvent> events;
    };

    void writeAxis(std::ostream& out, time_t from, time_t to, time_t now) const;
    void writeService(std::ostream& out, const tService& service, time_t from, time_t to) const;
    static std::string details(const tEvent& event, const std::string& serviceText);
    // Whether the grid from `from` to `to` can place the event, and if not, why.
    static bool isPlaced(const tEvent& event, time_t from, time_t to);
    static std::string unplacedReason(const tEvent& event, time_t from, time_t to);

    std::string _title;
    std::map<std::string, std::string> _names;
    std::vector<tService> _services;
    int _events = 0;
};

// & < > " ' of `text` as character references, for HTML text and attributes.
std::string htmlEscape(const std::string& text);
// `text` from the database for HTML: bytes that are not UTF-8 and control
// characters as \xNN, then escaped.
std::string htmlText(const std::string& text);

#endif
