/*
 * Collects decoded EPG events per service and writes them as one HTML document with style and
 * script inline. Events are first copied into rows, and service names are looked up only when the
 * page is written. Writing fixes the time span first, because the axis, the boxes and the count of
 * problems all depend on it. The axis and the rows share one scale and one offset for the name
 * column, so a box lines up with its hour mark. Titles, names and keys are made visible and then
 * escaped on their way into the page.
 */
#include "show/chtmlpage.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "dvb/displaytext.h"

namespace {

// One hour is this wide; three days make 8,640 pixels.
const double kPixelsPerSecond = 120.0 / 3600;
// Beyond this the grid would be unreadable: only its last part is drawn.
const time_t kMaxSpan = 31 * 86400;
// Width in pixels of the sticky name column. Ticks and event boxes add it to their left position;
// hour marks do not, because their lane already starts there.
const int kNameWidth = 220;

// A colour for each first-level genre, light enough under dark text, and
// chosen to stay apart (CIELAB distance 15 at least, the problem red
// included) for normal vision and as protanopia, deuteranopia and
// tritanopia see them.
const char* const kLevel1Colours[16] = {
    "#c8c8c8", "#f98c1f", "#369de2", "#42fa8c", "#c0917c", "#f9e31f", "#d7fed7", "#a8c7e6",
    "#7c97c0", "#90e755", "#94b464", "#fa6742", "#c8c8c8", "#c8c8c8", "#c8c8c8", "#c8c8c8"};
// Used for nothing but events with problems.
const char kProblemColour[] = "#d00000";

// One decimal is enough for the grid: at 30 seconds a pixel, 0.1 pixel is 3 seconds.
std::string pixels(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Some sizes here are repeated in the code. A row is 28 pixels plus a 1 pixel border, which
// writeAxis multiplies out as 29 per service, and the axis height of 34 is the lane's top. The
// stripes of a problem box start from the same red as kProblemColour, which the legend shows.
const char kStyle[] = R"(
body { margin: 0; font: 13px/1.3 system-ui, sans-serif; color: #222; background: #fff; }
header { padding: 8px 12px; border-bottom: 1px solid #ccc; }
h1 { font-size: 17px; margin: 0 0 4px; }
.legend span { display: inline-block; margin: 2px 10px 2px 0; }
.legend i { display: inline-block; width: 12px; height: 12px; margin-right: 4px;
  vertical-align: -2px; border: 1px solid #888; }
.grid { position: relative; overflow: auto; height: calc(100vh - 96px); }
.axis { position: sticky; top: 0; z-index: 3; height: 34px; background: #f7f7f7;
  border-bottom: 1px solid #aaa; }
.corner { position: sticky; left: 0; z-index: 4; height: 34px; background: #f7f7f7;
  border-right: 1px solid #aaa; box-sizing: border-box; padding: 8px; font-weight: bold; }
.row { position: relative; height: 28px; border-bottom: 1px solid #e4e4e4;
  content-visibility: auto; contain-intrinsic-size: auto 28px; }
.name { position: sticky; left: 0; z-index: 2; height: 28px; background: #fff;
  border-right: 1px solid #aaa; box-sizing: border-box; padding: 2px 6px; overflow: hidden;
  white-space: nowrap; text-overflow: ellipsis; }
.name small { color: #666; margin-left: 4px; }
.lane { position: absolute; top: 0; bottom: 0; }
.ev { position: absolute; top: 2px; height: 22px; box-sizing: border-box;
  border: 1px solid rgba(0,0,0,.35); border-radius: 3px; padding: 2px 4px; overflow: hidden;
  white-space: nowrap; text-overflow: ellipsis; cursor: pointer; contain: layout paint style; }
.ev.problem { background: repeating-linear-gradient(45deg, #d00000 0 6px, #ff6b6b 6px 12px);
  color: #fff; font-weight: bold; }
.ev.selected { outline: 2px solid #000; z-index: 1; }
.mark { position: absolute; top: 0; bottom: 0; border-left: 1px solid #e8e8e8; }
.mark.day { border-left: 2px solid #888; }
.now { position: absolute; top: 0; bottom: 0; border-left: 2px solid #0a0; z-index: 1; }
.tick { position: absolute; top: 2px; font-size: 11px; padding-left: 3px; white-space: nowrap; }
.tick.day { font-weight: bold; }
#details { position: fixed; right: 12px; bottom: 12px; max-width: 420px; max-height: 50vh;
  overflow: auto; background: #fffef0; border: 1px solid #999; padding: 8px 10px;
  white-space: pre-wrap; box-shadow: 0 2px 8px rgba(0,0,0,.3); z-index: 5; }
#details[hidden] { display: none; }
)";

// A click copies the box's title into the details panel as textContent, so nothing in it is parsed
// as HTML; a click outside any box hides the panel. At the start the grid scrolls so that now
// stands 300 pixels, or two and a half hours, right of the name column. Without a now mark it
// stays at the left edge.
const char kScript[] = R"(
(function () {
  var details = document.getElementById('details');
  var selected = null;
  document.addEventListener('click', function (e) {
    var box = e.target.closest ? e.target.closest('.ev') : null;
    if (selected) selected.classList.remove('selected');
    if (!box) { details.hidden = true; selected = null; return; }
    selected = box;
    box.classList.add('selected');
    details.textContent = box.title;
    details.hidden = false;
  });
  var now = document.querySelector('.now');
  if (now) {
    var grid = document.querySelector('.grid');
    grid.scrollLeft = Math.max(0, now.offsetLeft - 300);
  }
})();
)";

}  // namespace

std::string htmlText(const std::string& text) { return htmlEscape(visibleText(text)); }

// Goes byte by byte, which leaves UTF-8 intact: the bytes of a multi-byte character are all 0x80
// or above and match none of the cases. Each input byte is replaced once, so the ampersand of a
// new reference is not escaped again.
std::string htmlEscape(const std::string& text) {
    std::string html;
    html.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\'':
                html += "&#39;";
                break;
            default:
                html += c;
        }
    }
    return html;
}

// Copies what the page needs out of the view, since write runs after the caller's loop has moved
// on to other rows.
void cHtmlPage::add(const std::string& serviceKey, int eventIdColumn, const cEventView& view,
                    const std::vector<std::string>& problems) {
    // Only the last row is compared, so a service's events must arrive together. A key that came
    // back after another service would open a second row.
    if (_services.empty() || _services.back().key != serviceKey) {
        _services.push_back({serviceKey, {}});
    }
    // The id stored in the event wins; the database column stands in when the event has no
    // readable header.
    tEvent event{view.hasHeader() ? view.eventId() : eventIdColumn,
                 view.start(),
                 view.duration(),
                 view.title(),
                 view.shortText(),
                 view.description(),
                 view.minimumAge(),
                 view.content(),
                 view.marks(),
                 view.crids(),
                 problems};
    _services.back().events.push_back(std::move(event));
    ++_events;
}

// The span is half open: a start equal to from is placed, one equal to to is not. A length of zero
// still counts as known.
bool cHtmlPage::isPlaced(const tEvent& e, time_t from, time_t to) {
    return e.start >= from && e.start < to && e.duration >= 0;
}

// Meant for events that isPlaced refused. An unknown start or length is tested first, since a
// negative start would otherwise be reported as a date outside the span.
std::string cHtmlPage::unplacedReason(const tEvent& e, time_t from, time_t to) {
    if (e.start < 0 || e.duration < 0) return "no start or length to place it by";
    return "starts outside the " + std::to_string(kMaxSpan / 86400) + " days the page shows (" +
           localTime(from, "%Y-%m-%d") + " to " + localTime(to, "%Y-%m-%d") + ")";
}

// Builds plain text, not HTML. Database fields pass visibleText one at a time, so the line breaks
// put between them here survive; the caller escapes the whole. serviceText has to be visible text
// already.
std::string cHtmlPage::details(const tEvent& e, const std::string& serviceText) {
    std::string text = visibleText(e.title.empty() ? "(no title)" : e.title);
    if (!e.shortText.empty()) text += "\n" + visibleText(e.shortText);
    text += "\n" + (e.start >= 0 ? localTime(e.start, "%a %Y-%m-%d %H:%M") : "start unknown");
    text += e.duration >= 0 ? ", " + durationText(e.duration) : "";
    text += "\n" + serviceText + ", event " + std::to_string(e.eventId);
    if (e.content >= 0) text += "\ngenre: " + cEventView::genreName(e.content);
    if (e.minimumAge > 0) text += "\nminimum age: " + std::to_string(e.minimumAge);
    // All marks share one line: the first opens it, the others follow after a space.
    for (size_t i = 0; i < e.marks.size(); ++i) text += (i ? " " : "\n") + e.marks[i];
    for (const std::string& crid : e.crids) text += "\n" + visibleText(crid);
    if (!e.description.empty()) text += "\n\n" + visibleText(e.description);
    for (const std::string& p : e.problems) text += "\n!! " + p;
    return text;
}

// Ticks go straight into the sticky axis, while the vertical marks are gathered in a second
// stream, because they belong in the lane that can only open once the axis is closed.
void cHtmlPage::writeAxis(std::ostream& out, time_t from, time_t to, time_t now) const {
    const double width = (to - from) * kPixelsPerSecond;
    out << "<div class=\"axis\" style=\"width:" << pixels(width + kNameWidth)
        << "px\"><div class=\"corner\" style=\"width:" << kNameWidth << "px\">Service</div>";
    // Hour marks, day boundaries and now, drawn once behind every row.
    std::ostringstream marks;
    // The steps are real hours from a start that write has rounded to the hour, so a local day of
    // 25 hours gets 25 marks. Day boundaries come from the local hour and not from counting to 24,
    // and so stay right across a clock change.
    for (time_t hour = from; hour <= to; hour += 3600) {
        const bool day = localTime(hour, "%H") == "00";
        const double left = (hour - from) * kPixelsPerSecond;
        // The left edge says its day too, wherever the axis starts.
        const char* format = day ? "%a %d %b" : hour == from ? "%a %d %b %H:00" : "%H:00";
        // The tick counts from the axis, names included: one hour after from it stands at 220 +
        // 120 = 340 pixels, while its mark stands at 120 within the lane.
        out << "<span class=\"tick" << (day || hour == from ? " day" : "")
            << "\" style=\"left:" << pixels(kNameWidth + left) << "px\">"
            << htmlText(localTime(hour, format)) << "</span>";
        marks << "<div class=\"mark" << (day ? " day" : "") << "\" style=\"left:" << pixels(left)
              << "px\"></div>";
    }
    // Outside the span there is no mark, and the script then finds none to scroll to.
    if (now >= from && now <= to) {
        marks << "<div class=\"now\" title=\"now\" style=\"left:"
              << pixels((now - from) * kPixelsPerSecond) << "px\"></div>";
    }
    // The lane is absolutely positioned and does not grow with the rows, so its height is worked
    // out: two services give 58 pixels.
    out << "</div>\n<div class=\"lane\" style=\"left:" << kNameWidth
        << "px;top:34px;width:" << pixels(width) << "px;height:" << _services.size() * 29 << "px\">"
        << marks.str() << "</div>\n";
}

// Writes the heading and then the boxes in the order they were added. A service with no name, or
// an empty one, is headed by its key.
void cHtmlPage::writeService(std::ostream& out, const tService& service, time_t from,
                             time_t to) const {
    const auto named = _names.find(service.key);
    const std::string name = named == _names.end() ? "" : named->second;
    const std::string serviceText =
        (name.empty() ? "" : visibleText(name) + " ") + "(" + visibleText(service.key) + ")";
    out << "<div class=\"row\" data-service=\"" << htmlText(service.key)
        << "\" style=\"width:" << pixels((to - from) * kPixelsPerSecond + kNameWidth)
        << "px\"><div class=\"name\" style=\"width:" << kNameWidth << "px\" title=\""
        << htmlText(serviceText) << "\">" << htmlText(name.empty() ? service.key : name)
        << "<small>" << htmlText(service.key) << "</small></div>";
    for (const tEvent& e : service.events) {
        const bool placed = isPlaced(e, from, to);
        // An event that cannot be placed still shows, as a problem at the row's start.
        const double left = placed ? (e.start - from) * kPixelsPerSecond : 0;
        // An event of 45 minutes that starts two hours after from gets left 240 and width 90.
        // Anything shorter than a minute is widened to 2 pixels, or it could hardly be seen or
        // clicked.
        const double width = placed ? std::max(e.duration * kPixelsPerSecond, 2.0) : 12;
        // The same test as the count in write, so the number in the heading equals the number of
        // red boxes.
        const bool problem = !e.problems.empty() || !placed;
        std::string text = details(e, serviceText);
        if (!placed) text += "\n!! " + unplacedReason(e, from, to);
        out << "<div class=\"ev" << (problem ? " problem" : "") << "\" data-id=\"" << e.eventId
            << "\" data-duration=\"" << e.duration
            << "\" style=\"left:" << pixels(kNameWidth + left) << "px;width:" << pixels(width)
            << "px";
        // A problem box gets no inline colour, since that would override the stripes of the style
        // sheet. The colour index is the upper half of the content byte: 0x45 gives 4. A negative
        // content, meaning no genre, takes the grey of entry 0.
        if (!problem)
            out << ";background:" << kLevel1Colours[e.content < 0 ? 0 : (e.content >> 4) & 15];
        // The details are visible text already; only their line breaks remain.
        out << "\" title=\"" << htmlEscape(text) << "\">" << htmlText(e.title) << "</div>";
    }
    out << "</div>\n";
}

// The order of the steps matters: find the span, stretch it to now, round it, cut it, and only
// then count and draw, because isPlaced needs the final span.
void cHtmlPage::write(std::ostream& out, time_t now) const {
    time_t from = 0, to = 0;
    bool any = false;
    for (const tService& s : _services) {
        for (const tEvent& e : s.events) {
            // An event without a start or length must not stretch the axis; a negative start would
            // pull from back before 1970.
            if (e.start < 0 || e.duration < 0) continue;
            from = any ? std::min(from, e.start) : e.start;
            to = any ? std::max(to, e.start + e.duration) : e.start + e.duration;
            any = true;
        }
    }
    // With nothing to place, the rounding below still leaves an axis around now.
    if (!any) from = to = now;
    // Now shows when it is near what the cache holds.
    if (now < from && from - now < 86400) from = now;
    if (now > to && now - to < 86400) to = now;
    // from goes down to the hour and to goes up, a full hour if it is already on one: 7300 and
    // 7200 both become 10800. The span is therefore never empty, and the latest event ends before
    // to.
    from -= from % 3600;
    to += 3600 - to % 3600;
    // The latest part is kept. The limit is a whole number of hours, so from stays on the hour.
    if (to - from > kMaxSpan) from = to - kMaxSpan;
    // Events the grid cannot place count as problems, and say why.
    int withProblems = 0;
    // Counts events, not problems: an event with three problems adds one.
    for (const tService& s : _services) {
        for (const tEvent& e : s.events)
            withProblems += !e.problems.empty() || !isPlaced(e, from, to);
    }

    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << htmlText(_title) << "</title>\n<style>" << kStyle << "</style>\n"
        << "</head>\n<body>\n<header>\n<h1>" << htmlText(_title) << ": " << _events
        << (_events == 1 ? " event, " : " events, ") << _services.size()
        << (_services.size() == 1 ? " service" : " services") << ", <span id=\"problems\">"
        << withProblems << "</span> with problems</h1>\n<div class=\"legend\">";
    // The legend covers genres 0 to 11; the last four colours repeat the grey of entry 0. Shifting
    // the level by four makes the content byte that genreName takes, so 3 becomes 48.
    for (int level = 0; level < 12; ++level) {
        out << "<span><i style=\"background:" << kLevel1Colours[level] << "\"></i>"
            << htmlText(cEventView::genreName(level << 4)) << "</span>";
    }
    out << "<span><i style=\"background:" << kProblemColour
        << "\"></i>problem: malformed, start not as stored, overlapping, or outside the "
        << kMaxSpan / 86400 << " days shown</span>"
        << "<span><i style=\"background:#0a0\"></i>now</span></div>\n</header>\n"
        << "<div class=\"grid\">\n";
    writeAxis(out, from, to, now);
    for (const tService& s : _services) writeService(out, s, from, to);
    // The script comes after the grid and the details panel, because it looks both up as soon as
    // it runs.
    out << "</div>\n<div id=\"details\" hidden></div>\n<script>" << kScript
        << "</script>\n</body>\n</html>\n";
}
