/*
 * Reads the command line, selects rows of the EPG cache and shows their decoded events as text,
 * JSON Lines, a list of problems, an HTML page or an XMLTV guide. run leads the way: options,
 * database, service names, selection, then either writeXmltv or listRows. listRows goes through
 * the rows once and carries what it knows of the current service from row to row, so the rows of a
 * service have to be adjacent. Functions that fail print their own message to _err, and the exit
 * status goes back up through run.
 */
#include "show/cshow.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "base/cmdline.h"
#include "base/toolcmdline.h"
#include "base/utf8.h"
#include "dvb/displaytext.h"
#include "guide/iepgreader.h"

namespace {

const char kVersion[] = "quarnel-show 0.1";

// Keeps the place of an empty field, so the columns of a text line can still be told apart.
std::string orDash(const std::string& text) { return text.empty() ? "-" : visibleText(text); }

}  // namespace

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = p[i];
        const size_t len = utf8SequenceLength(p + i, text.size() - i);
        // Tested before the printable characters, since both of these are printable too and would
        // go out without their backslash.
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (len == 1 && byte >= 0x20 && byte != 0x7F) {
            json += static_cast<char>(byte);
        } else if (isC1Control(p + i, len)) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", p[i + 1]);
            json += escape;
            i += len;
            continue;
        } else if (len > 1) {
            json.append(text, i, len);
            i += len;
            continue;
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
        }
        // Reached only by the branches that used one byte; the two for longer sequences have moved
        // i on themselves.
        ++i;
    }
    return json + "\"";
}

// The stream is the caller's choice: _out when help was asked for, _err after a mistake.
void cShow::showUsage(std::ostream& to) const {
    to << "Usage: quarnel-show -d FILE [-n NAME | -r KEY] [--long] [--json] [--check] "
          "[--html[=FILE]] [--xmltv[=FILE] [-w HOURS]]\n"
          "Lists the events of the receiver's EPG cache, decoded from their stored bytes.\n"
          "\n"
          "  -d, --db FILE     the receiver's database\n"
          "  -n, --name NAME   only the service of this name\n"
          "  -r, --ref KEY     only the service of this key (sid:onid:tsid)\n"
          "  -l, --long        add each event's description\n"
          "  -j, --json        one JSON object per event (JSON Lines)\n"
          "  -c, --check       report only problems and overlapping events; exit 1 if any\n"
          "      --html[=FILE] the cache as one self-contained HTML page, to FILE or stdout\n"
          "                    (--html FILE works too)\n"
          "      --xmltv[=FILE] the events from now on as an XMLTV guide, to FILE or stdout\n"
          "  -w, --hours HOURS with --xmltv: only events that start within HOURS from now\n"
          "  -h, -?, --help    show this help\n"
          "  -V, --version     show the version\n";
}

// Returns kContinue when the run should go on, otherwise the exit status to end with, which is
// kExitOk after help or version. Combinations are checked after the whole line is read, so the
// order of the options does not matter.
int cShow::parseOptions(int argc, char* argv[]) {
    static const struct option kOptions[] = {
        {"db", required_argument, nullptr, 'd'},    {"name", required_argument, nullptr, 'n'},
        {"ref", required_argument, nullptr, 'r'},   {"long", no_argument, nullptr, 'l'},
        {"json", no_argument, nullptr, 'j'},        {"check", no_argument, nullptr, 'c'},
        {"html", optional_argument, nullptr, 'H'},  {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},     {"xmltv", optional_argument, nullptr, 'X'},
        {"hours", required_argument, nullptr, 'w'}, {nullptr, 0, nullptr, 0},
    };
    // -? asks for help, as it does of the importer.
    if (asksForHelp(argc, argv)) {
        // Handled ahead of getopt_long, which returns the same '?' for an unknown option and could
        // not tell the two apart.
        showUsage(_out);
        return kExitOk;
    }
    // getopt keeps its position in globals, so the scan is set back to the first argument. Its own
    // messages are turned off because reportUsageError writes them.
    optind = 1;
    opterr = 0;
    int opt;
    // The leading colon makes getopt return ':' for a missing argument and '?' for an unknown
    // option; both end in the default case. The letters H and X are left out, so --html and
    // --xmltv have no short form.
    while ((opt = getopt_long(argc, argv, ":d:n:r:ljchVw:", kOptions, nullptr)) != -1) {
        switch (opt) {
            case 'd':
                _dbFile = optarg;
                break;
            case 'n':
                _name = optarg;
                break;
            case 'r':
                _ref = optarg;
                break;
            case 'l':
                _long = true;
                break;
            case 'j':
                _json = true;
                break;
            case 'c':
                _check = true;
                break;
            case 'H':
                _html = true;
                // getopt fills optarg for an optional argument only when it is joined with '='.
                // For "--html out.html" it is null, and the next word is taken by hand if it does
                // not start with a dash. Moving optind past it keeps it from being refused below
                // as a stray argument. An empty name stands for standard output in writePage.
                _htmlFile = optarg ? optarg : "";
                // "--html FILE" as well as "--html=FILE".
                if (optarg == nullptr && optind < argc && argv[optind][0] != '-')
                    _htmlFile = argv[optind++];
                break;
            case 'X':
                _xmltv = true;
                // The default here is a dash and not an empty name as for --html, because the name
                // goes straight to the XMLTV writer's open.
                _xmltvFile = optarg ? optarg : "-";
                if (optarg == nullptr && optind < argc && argv[optind][0] != '-')
                    _xmltvFile = argv[optind++];
                break;
            case 'w':
                // readHours has already said what is wrong, so nothing more is printed.
                if (!readHours(optarg)) return kExitError;
                break;
            case 'h':
                showUsage(_out);
                return kExitOk;
            case 'V':
                _out << kVersion << "\n";
                return kExitOk;
            default:
                reportUsageError(_err, "quarnel-show", opt, argv);
                showUsage(_err);
                return kExitError;
        }
    }
    // Whatever is left over is an error, so a forgotten -n before a name does not list the whole
    // cache.
    if (optind < argc) {
        reportUsageError(_err, "quarnel-show", 0, argv);
        return kExitError;
    }
    if (_dbFile.empty()) {
        _err << "quarnel-show: no database given (-d FILE)\n";
        showUsage(_err);
        return kExitError;
    }
    if (!_name.empty() && !_ref.empty()) {
        _err << "quarnel-show: give either -n or -r, not both\n";
        return kExitError;
    }
    // Only one clashing option is named, in the order --json, --check, --html.
    if (_xmltv && (_json || _check || _html)) {
        _err << "quarnel-show: --xmltv cannot go with "
             << (_json    ? "--json"
                 : _check ? "--check"
                          : "--html")
             << "\n";
        return kExitError;
    }
    // readHours refuses 0, so a positive value means that -w was given.
    if (_hours > 0 && !_xmltv) {
        _err << "quarnel-show: -w goes with --xmltv\n";
        return kExitError;
    }
    if (_json && (_check || _html)) {
        _err << "quarnel-show: --json cannot go with " << (_check ? "--check" : "--html") << "\n";
        return kExitError;
    }
    // Checks the form only. Whether such a service exists is found out in listRows, once the
    // database has been read.
    if (!_ref.empty() && !isServiceReference(_ref)) {
        _err << "quarnel-show: invalid service reference '" << visibleText(_ref)
             << "' (sid:onid:tsid, decimal, without leading zeros)\n";
        return kExitError;
    }
    return kContinue;
}

// The services are read before selectRows, which needs both _servicesRead and _serviceNames. Once
// the database is open, all outcomes pass through closeDb.
int cShow::run(int argc, char* argv[]) {
    const int parsed = parseOptions(argc, argv);
    if (parsed != kContinue) return parsed;
    cDbIface* db = cDbIface::getInstance();
    if (!db->openDb(_dbFile, true)) {
        _err << "quarnel-show: cannot open database '" << _dbFile << "': " << db->getLastErrorMsg()
             << "\n";
        return kExitError;
    }
    std::vector<std::pair<std::string, std::string>> services;
    // A cache without a services table is still shown, in key order.
    _servicesRead = db->getServices(services);
    // emplace keeps the first name if a key turns up twice.
    for (const auto& service : services) _serviceNames.emplace(service.first, service.second);
    const int status = !selectRows(db) ? kExitError : _xmltv ? writeXmltv(db) : listRows(db);
    db->closeDb();
    return status;
}

// Starts the query whose rows getEpgCacheData then hands out. writeXmltv calls it a second time to
// begin again from the first row, so it must give the same selection each time.
bool cShow::selectRows(cDbIface* db) {
    std::string key = _ref;
    if (!_name.empty()) {
        std::string provider;
        if (!db->getServiceInfo(_name, key, provider)) {
            _err << "quarnel-show: cannot look the service up: " << db->getLastErrorMsg() << "\n";
            return false;
        }
        // A successful lookup can still find nothing. key was empty before it, as -n and -r
        // exclude each other, and going on with an empty key would select all services.
        if (key.empty()) {
            _err << "quarnel-show: no service named '" << visibleText(_name) << "'\n";
            return false;
        }
        // A name several services share (a region's ITV1 and the others')
        // names none of them: which one the key says.
        std::vector<std::string> named;
        // Counts in the names read by run. If these could not be read the map is empty, and the
        // key from the lookup is used as it is.
        for (const auto& service : _serviceNames)
            if (service.second == _name) named.push_back(service.first);
        if (named.size() > 1) {
            _err << "quarnel-show: " << named.size() << " services are named '"
                 << visibleText(_name) << "':";
            for (const std::string& each : named) _err << " " << visibleText(each);
            _err << "; name one with -r KEY\n";
            return false;
        }
    }
    const bool selected =
        key.empty() ? db->selectAllEpgCacheData(_servicesRead) : db->selectEpgCacheData(key);
    if (!selected)
        _err << "quarnel-show: cannot read the EPG cache: " << db->getLastErrorMsg() << "\n";
    return selected;
}

// Sets _hours only when the text is accepted.
bool cShow::readHours(const char* text) {
    char* end = nullptr;
    const long hours = strtol(text, &end, 10);
    // Refuses text without digits, anything after the number as in "12h", and values outside one
    // hour to 366 days. A number too large for long comes back from strtol as the largest long and
    // fails the range test.
    if (end == text || *end != '\0' || hours < 1 || hours > 24 * 366) {
        _err << "quarnel-show: -w takes hours from 1 to 8784, not '" << visibleText(text) << "'\n";
        return false;
    }
    _hours = hours;
    return true;
}

// Reads the rows twice, first for the channels and then for the programmes, because the guide
// names its channels before the first programme.
int cShow::writeXmltv(cDbIface* db) {
    // Taken once for both passes. With a second reading of the clock an event could end in
    // between, and a channel would be left without its programme.
    const time_t now = systemClock();
    // Zero stands for no limit.
    const time_t end = _hours > 0 ? now + static_cast<time_t>(_hours) * 3600 : 0;
    // An event that is already running stays in. With -w 2 at 20:00, one from 19:30 to 20:15 is
    // kept, as is one starting at 21:59, but not one starting at 22:00.
    const auto inWindow = [&](const tEpgData& row) {
        return row.stopTime > now && (end == 0 || row.startTime < end);
    };
    // The channels come first: the services with an event in the window.
    std::vector<std::string> keys;
    tEpgData data;
    // Comparing with the last key is enough to list a service once, as its rows follow one
    // another.
    while (db->getEpgCacheData(data))
        if (inWindow(data) && (keys.empty() || keys.back() != data.serviceKey))
            keys.push_back(data.serviceKey);
    // The loop above ends the same way after the last row and after a read error;
    // epgCacheDataReadToEnd tells them apart. Then the selection is started again for the second
    // pass.
    if (!db->epgCacheDataReadToEnd() || !selectRows(db)) {
        _err << "quarnel-show: cannot read the EPG cache: " << db->getLastErrorMsg() << "\n";
        return kExitError;
    }
    cXmltvWriter writer;
    // Opened only after the first pass has succeeded, so a cache that cannot be read does not
    // touch the output file.
    if (!writer.open(_xmltvFile)) {
        _err << "quarnel-show: cannot write '" << visibleText(_xmltvFile) << "'\n";
        return kExitError;
    }
    for (const std::string& key : keys) {
        const auto name = _serviceNames.find(key);
        writer.channel(key, name != _serviceNames.end() ? name->second : key);
    }
    // The same window as in the first pass, so each programme written has its channel.
    while (db->getEpgCacheData(data))
        if (inWindow(data)) writer.programme(data, cEventView(data.eitData, data.eitLen));
    const bool read = db->epgCacheDataReadToEnd();
    // close stands first in the condition so that it runs even when reading failed. If both went
    // wrong, the read error is the one reported.
    if (!writer.close() || !read) {
        _err << "quarnel-show: "
             << (read ? "cannot write '" + visibleText(_xmltvFile) + "'"
                      : "cannot read the EPG cache: " + db->getLastErrorMsg())
             << "\n";
        return kExitError;
    }
    return kExitOk;
}

// Checks and shows each row as it is read, but an HTML page is only collected here and written at
// the end. The sum of problems counts each finding, so an event with two adds two; the page's
// heading counts events instead.
int cShow::listRows(cDbIface* db) {
    tEpgData data;
    tServiceChecks checks;
    int events = 0, problems = 0;
    cHtmlPage page("EPG cache " + _dbFile);
    while (db->getEpgCacheData(data)) {
        tRow row;
        row.serviceKey = data.serviceKey;
        row.eventId = data.eventId;
        row.startColumn = data.startTime;
        const cEventView view(data.eitData, data.eitLen);
        row.start = view.start();
        row.duration = view.duration();
        row.source = data.source;
        // The first row opens a service whatever its key is, even one equal to the initial
        // previousKey.
        const bool newService = checks.previousKey != row.serviceKey || events == 0;
        // Must come before checkRow and noteForComparison: the first overwrites previousKey, which
        // endService prints, and the second would add the new service's event to the old one's
        // evidence.
        if (newService && events > 0) problems += endService(checks);
        const std::vector<std::string> found = checkRow(checks, row, view, newService);
        noteForComparison(checks, row, view);
        ++events;
        problems += static_cast<int>(found.size());
        showRow(row, view, found, newService, events == 1, page);
    }
    // Rows shown so far stay on the output, but a read that broke off ends in an error and not in
    // a summary of half the cache.
    if (!db->epgCacheDataReadToEnd()) {
        _err << "quarnel-show: cannot read the EPG cache: " << db->getLastErrorMsg() << "\n";
        return kExitError;
    }
    // No further row follows the last service to close it inside the loop.
    if (events > 0) problems += endService(checks);
    // A key that neither a service nor any event has is a mistake, not an
    // empty service.
    if (events == 0 && !_ref.empty() && _serviceNames.count(_ref) == 0) {
        _err << "quarnel-show: no service has the key '" << _ref << "'\n";
        return kExitError;
    }
    // Decided before --check, so with both options the status says only whether the page was
    // written.
    if (_html) return writePage(page) ? kExitOk : kExitError;
    if (_check) {
        _out << "checked " << events << " events: " << problems << " problem"
             << (problems == 1 ? "" : "s") << "\n";
        return problems > 0 ? kExitProblems : kExitOk;
    }
    return kExitOk;
}

// Joins the problems of the row itself with those it has beside earlier rows of its service, and
// then updates checks for the next row.
std::vector<std::string> cShow::checkRow(tServiceChecks& checks, const tRow& row,
                                         const cEventView& view, bool newService) {
    std::vector<std::string> found = problemsOf(row, view);
    if (newService) {
        checks.idsSeen.clear();
    } else {
        // The comparison is with the earlier event that ends last, not with the row just before.
        // After 20:00 to 22:00 and 20:30 to 21:00, an event at 21:30 still overlaps the first one.
        const std::string overlap = overlapOf(checks.latestEnding, view);
        if (!overlap.empty()) found.push_back(overlap);
    }
    // A receiver keys a service's events and timers by the 16-bit id.
    if (view.hasHeader() && !checks.idsSeen.insert(view.eventId()).second)
        found.push_back("event id " + std::to_string(view.eventId()) +
                        " is held by another event of the service");
    // Comes after the overlap test, or an event would be compared with itself. A new service
    // replaces the old row even when its own times are unknown, so nothing is compared across
    // services.
    if (newService || endsLater(row, checks.latestEnding)) checks.latestEnding = row;
    checks.previousKey = row.serviceKey;
    return found;
}

// Sorts the event into one of two sets for endService: source 1 is the imported side, any other
// source the box's own. Events without a start or length cannot be matched by time and are left
// out, as are imported ones beyond kMostCompared.
void cShow::noteForComparison(tServiceChecks& checks, const tRow& row, const cEventView& view) {
    if (row.start < 0 || row.duration < 0) return;
    if (row.source != 1) {
        checks.own.addEvent(0, row.start, row.start + row.duration, view.title());
        checks.anyOwn = true;
    } else if (checks.imported.size() < kMostCompared) {
        checks.imported.push_back({row.start, comparableTitle(view.title())});
    }
}

// Compares the two sets of the service just finished and returns 1 if they disagree, else 0, so a
// service adds at most one problem here however many events differ.
int cShow::endService(tServiceChecks& checks) {
    // The sets are moved out and reset before any return, so the next service starts empty even
    // when this one had nothing to compare. A moved-from vector has no promised content, hence the
    // clear.
    std::vector<tAiredProgramme> imported = std::move(checks.imported);
    cAirEvidence own = std::move(checks.own);
    const bool anyOwn = checks.anyOwn;
    checks.imported.clear();
    checks.own = cAirEvidence();
    checks.anyOwn = false;
    // A verdict takes both sides; with only one there is nothing to disagree.
    if (!anyOwn || imported.empty()) return 0;
    // The evidence is completed and the imported programmes are put in order of start before the
    // verdict is asked for. Equal starts keep the order in which they were read.
    own.finish();
    std::stable_sort(
        imported.begin(), imported.end(),
        [](const tAiredProgramme& a, const tAiredProgramme& b) { return a.start < b.start; });
    const tAirVerdict verdict = own.verdict(imported, 0);
    if (!verdict.disagrees()) return 0;
    // Printed only with --check, whose lines name the service, since this finding belongs to no
    // single event.
    if (_check) {
        _out << visibleText(checks.previousKey)
             << ": its imported events disagree with the box's own events (" << verdict.agree
             << " of " << verdict.compared << " agree; is its map line right?)\n";
    }
    return 1;
}

// Exactly one form is used per row, tried in the order page, check, JSON, text. The column line
// appears once for the whole list, a heading once per service.
void cShow::showRow(const tRow& row, const cEventView& view,
                    const std::vector<std::string>& problems, bool newService, bool first,
                    cHtmlPage& page) {
    if (_html) {
        page.add(row.serviceKey, row.eventId, view, problems);
    } else if (_check) {
        for (const std::string& p : problems) {
            _out << visibleText(row.serviceKey) << " event " << row.eventId << ": "
                 << visibleText(p) << "\n";
        }
    } else if (_json) {
        printJson(row, view, problems);
    } else {
        if (first) {
            _out << "    id  start                 length  title | short text | minimum age | "
                    "genre | marks\n";
        }
        if (newService) printServiceHeading(row.serviceKey);
        printText(view, problems);
    }
}

void cShow::printServiceHeading(const std::string& key) {
    const auto named = _serviceNames.find(key);
    _out << "== service " << visibleText(key);
    // The brackets are left out when the name is unknown or empty.
    if (named != _serviceNames.end() && !named->second.empty())
        _out << " (" << visibleText(named->second) << ")";
    _out << "\n";
}

// The names are handed over just before writing, as the page looks them up by key only then.
bool cShow::writePage(cHtmlPage& page) {
    page.setServiceNames(_serviceNames);
    if (_htmlFile.empty()) {
        page.write(_out, time(nullptr));
        return true;
    }
    // Binary mode keeps the line ends as written on platforms that would translate them.
    std::ofstream file(_htmlFile, std::ios::binary);
    if (file) page.write(file, time(nullptr));
    // The flush belongs to the test: a full disk may show only when the buffer is written out, and
    // the destructor would not report it.
    if (!file || !file.flush()) {
        _err << "quarnel-show: cannot write '" << _htmlFile << "'\n";
        return false;
    }
    return true;
}

// Adds to what the view finds in the event's own bytes the places where these contradict the
// database columns.
std::vector<std::string> cShow::problemsOf(const tRow& row, const cEventView& view) {
    std::vector<std::string> found = view.problems();
    if (view.start() >= 0 && view.start() != row.startColumn) {
        found.push_back("start " + localTime(view.start(), "%Y-%m-%d %H:%M:%S") +
                        " differs from the startTime column " +
                        localTime(row.startColumn, "%Y-%m-%d %H:%M:%S"));
    }
    // The event holds a 16-bit id, so only the low 16 bits of the column are compared: a column of
    // 65541 matches the id 5.
    if (view.hasHeader() && view.eventId() != (row.eventId & 0xFFFF)) {
        found.push_back("event id " + std::to_string(view.eventId()) +
                        " differs from the eventId column");
    }
    return found;
}

// A row with unknown times never replaces another, and one with known times replaces any that has
// none. On equal ends the earlier row stays.
bool cShow::endsLater(const tRow& row, const tRow& than) {
    if (row.start < 0 || row.duration < 0) return false;
    if (than.start < 0 || than.duration < 0) return true;
    return row.start + row.duration > than.start + than.duration;
}

// Returns an empty string for no overlap, also when the times needed are unknown. An event that
// starts exactly when the previous one ends does not overlap: after 20:00 with 3600 seconds, 21:00
// is fine and 20:59 is reported.
std::string cShow::overlapOf(const tRow& previous, const cEventView& view) {
    if (previous.start < 0 || previous.duration < 0 || view.start() < 0) return "";
    if (view.start() >= previous.start + previous.duration) return "";
    return "overlaps event " + std::to_string(previous.eventId) + " (" +
           localTime(previous.start, "%Y-%m-%d %H:%M") + ", " + durationText(previous.duration) +
           ")";
}

// One line per event, with problems at its end; --long adds the description and the crids on
// indented lines of their own.
void cShow::printText(const cEventView& view, const std::vector<std::string>& problems) {
    char id[16];
    snprintf(id, sizeof id, "%6d", view.eventId());
    _out << id << "  " << localTime(view.start(), "%a %Y-%m-%d %H:%M") << "  "
         << durationText(view.duration()) << "  " << orDash(view.title()) << " | "
         << orDash(view.shortText()) << " | "
         << (view.minimumAge() > 0 ? std::to_string(view.minimumAge()) + "+" : "-") << " | "
         << (view.content() >= 0 ? cEventView::genreName(view.content()) : "-");
    // Marks form a column only if there are any: the first brings the separator, the others a
    // space.
    for (size_t i = 0; i < view.marks().size(); ++i)
        _out << (i == 0 ? " | " : " ") << view.marks()[i];
    for (size_t i = 0; i < problems.size(); ++i) _out << (i == 0 ? "  !! " : "; ") << problems[i];
    _out << "\n";
    if (_long && !view.description().empty())
        _out << "        " << visibleText(view.description()) << "\n";
    if (_long) {
        for (const std::string& crid : view.crids())
            _out << "        " << visibleText(crid) << "\n";
    }
}

// A JSON array of strings; no texts give an empty array, not null.
std::string cShow::jsonList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (size_t i = 0; i < texts.size(); ++i) list += (i ? "," : "") + jsonString(texts[i]);
    return list + "]";
}

// Writes the same keys for each event, so a reader need not test for missing ones. Unknown numbers
// become null, while missing texts stay empty strings.
void cShow::printJson(const tRow& row, const cEventView& view,
                      const std::vector<std::string>& problems) {
    // The flag is passed separately because what counts as known differs: a start of 0 is a value,
    // a minimum age of 0 is none.
    const auto numberOrNull = [](bool known, long long value) {
        return known ? std::to_string(value) : std::string("null");
    };
    _out << "{\"service\":" << jsonString(row.serviceKey)
         << ",\"eventId\":" << numberOrNull(view.hasHeader(), view.eventId())
         << ",\"start\":" << numberOrNull(view.start() >= 0, view.start()) << ",\"startLocal\":"
         << (view.start() >= 0 ? jsonString(localTime(view.start(), "%Y-%m-%dT%H:%M:%S%z"))
                               : "null")
         << ",\"duration\":" << numberOrNull(view.duration() >= 0, view.duration())
         << ",\"language\":" << jsonString(view.language())
         << ",\"title\":" << jsonString(view.title())
         << ",\"shortText\":" << jsonString(view.shortText())
         << ",\"description\":" << jsonString(view.description())
         << ",\"minimumAge\":" << numberOrNull(view.minimumAge() > 0, view.minimumAge())
         << ",\"content\":" << numberOrNull(view.content() >= 0, view.content()) << ",\"genre\":"
         << (view.content() >= 0 ? jsonString(cEventView::genreName(view.content())) : "null")
         << ",\"marks\":" << jsonList(view.marks()) << ",\"crids\":" << jsonList(view.crids())
         << ",\"problems\":[";
    for (size_t i = 0; i < problems.size(); ++i) _out << (i ? "," : "") << jsonString(problems[i]);
    _out << "]}\n";
}
