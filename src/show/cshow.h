#ifndef QUARNEL_CSHOW_H
#define QUARNEL_CSHOW_H

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cache/cairevidence.h"
#include "cache/cdbiface.h"
#include "dvb/ceventview.h"
#include "show/chtmlpage.h"
#include "show/cxmltvwriter.h"

// quarnel-show: lists what the EPG cache holds, decoded from the stored
// event bytes, as text for people or JSON Lines for scripts, or checks it.
class cShow {
  public:
    cShow(std::ostream& out, std::ostream& err) : _out(out), _err(err) {}
    // Runs the whole program; returns its exit status.
    int run(int argc, char* argv[]);

    static const int kExitOk = 0;
    static const int kExitProblems = 1;
    static const int kExitError = 2;

  private:
    static const int kContinue = -1;

    // What a listed row keeps of its predecessor and its columns.
    struct tRow {
        std::string serviceKey;
        int eventId = 0;
        int startColumn = 0;
        time_t start = -1;
        int duration = -1;
        int source = 0;
    };

    // What the checks keep of a service's earlier events.
    struct tServiceChecks {
        std::string previousKey;
        // Of the service's events so far, the one that ends last: an event
        // overlaps the earlier ones exactly when it starts before that end.
        tRow latestEnding;
        std::set<int> idsSeen;
        // The service's imported events (the first of them) and the box's
        // own, to compare where they cover the same time.
        std::vector<tAiredProgramme> imported;
        cAirEvidence own;
        bool anyOwn = false;
    };

    // kContinue, or the exit status when the options end the run.
    int parseOptions(int argc, char* argv[]);
    void showUsage(std::ostream& to) const;
    bool selectRows(cDbIface* db);
    // Reads the selected rows to their end, checks and shows each; the exit status.
    int listRows(cDbIface* db);
    // --xmltv: the selected rows in the window as an XMLTV guide; the exit status.
    int writeXmltv(cDbIface* db);
    // -w: false (with a message) for a number of hours it cannot take.
    bool readHours(const char* text);
    // Every problem of one event, its service's earlier events included.
    static std::vector<std::string> checkRow(tServiceChecks& checks, const tRow& row,
                                             const cEventView& view, bool newService);
    // Notes the event for the service's comparison with the box's own events.
    static void noteForComparison(tServiceChecks& checks, const tRow& row, const cEventView& view);
    // What the comparison of the service's imported events with the box's
    // own found, said on the output under --check; how many problems (0 or 1).
    int endService(tServiceChecks& checks);
    // One event in the view asked for.
    void showRow(const tRow& row, const cEventView& view, const std::vector<std::string>& problems,
                 bool newService, bool first, cHtmlPage& page);
    void printServiceHeading(const std::string& key);
    // Every problem of one event: its bytes, and their agreement with the columns.
    static std::vector<std::string> problemsOf(const tRow& row, const cEventView& view);
    // Whether `row` ends after `than`; an event without a readable time never does.
    static bool endsLater(const tRow& row, const tRow& than);
    static std::string overlapOf(const tRow& previous, const cEventView& view);
    void printText(const cEventView& view, const std::vector<std::string>& problems);
    // Writes the collected page; false (with a message) when the file fails.
    bool writePage(cHtmlPage& page);
    void printJson(const tRow& row, const cEventView& view,
                   const std::vector<std::string>& problems);
    static std::string jsonList(const std::vector<std::string>& texts);

    std::ostream& _out;
    std::ostream& _err;
    std::string _dbFile;
    std::string _name;
    std::string _ref;
    bool _long = false;
    bool _json = false;
    bool _check = false;
    // A service's imported events beyond this many are not compared.
    static const size_t kMostCompared = 400;
    // --html: the page goes to standard output, or to _htmlFile when given.
    bool _html = false;
    std::string _htmlFile;
    // --xmltv: the guide goes to _xmltvFile ("-": standard output); -w.
    bool _xmltv = false;
    std::string _xmltvFile;
    long _hours = 0;
    // Every service's name, by key, and whether the services table was read.
    std::map<std::string, std::string> _serviceNames;
    bool _servicesRead = false;
};

// A text as a JSON string literal; bytes that are not UTF-8 become \u00NN.
std::string jsonString(const std::string& text);

#endif
