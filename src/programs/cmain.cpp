/*
 * Runs one import from the command line: it parses the general options, builds the reader named by
 * the type, opens the database, lets the reader load the guide into a run store, and turns the
 * outcome into 0 or -1. The option parser is a small state machine, where an option selects the
 * state and the next value is stored according to it and returns the state to idle. The same
 * arguments are then given to the reader, which parses them again for options of its own. Encoding
 * and window are checked before a reader or the database is touched.
 */
#include "programs/cmain.h"

#include <iostream>

#include "cache/creceivercheck.h"
#include "dvb/eventencoding.h"
#include "guide/creaderfactory.h"

namespace {

// 'a' and 'b', or 'a', 'b' and 'c'.
std::string quotedList(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes in front of an item, so the first gets none. With three items, i = 1
        // adds ", " and i = 2, the last, adds " and ". An empty list gives an empty text.
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += "'" + items[i] + "'";
    }
    return text;
}

}  // namespace

cMain::cMain()
    : db(nullptr),
      state(IDLE),
      window(kImportWindowSeconds),
      reader(nullptr),
      dbFound(false),
      fileFound(false),
      typeFound(false),
      helpRequested(false),
      verbose(false),
      clock(systemClock) {}

// The reader belongs to this object, and deleting it is harmless when none was created. The
// database comes from getInstance and is not deleted here.
cMain::~cMain() { delete reader; }

int cMain::start(int argc, char* argv[]) {
    if (!parseCmdLine(argc, argv)) {
        showHelpMessage();
        return -1;
    }
    // Both steps print their own message and the help text before they fail, so nothing more is
    // printed here.
    if (!applyEncoding() || !applyWindow()) return -1;
    if (typeFound) {
        reader = cReaderFactory::createReader(type);
        if (reader == nullptr) {
            std::cout << "Unknown type of reader '" << type << "'" << std::endl;
            showHelpMessage();
        } else if (helpRequested) {
            reader->showHelpMessage();
        }
    } else {
        if (!helpRequested) {
            std::cout << "Please specify filetype";
            if (!dbFound) std::cout << " and database location";
            std::cout << std::endl;
        }
        showHelpMessage();
    }
    // typeFound says only that a type was given. An unknown type passes this check with a null
    // reader.
    if (!dbFound || !typeFound) return -1;

    db = cDbIface::getInstance();
    if (!db->openDb(db_filename)) {
        std::cout << "Unable to open database '" << db_filename << "'" << std::endl;
        std::cout << "Message from sqlite: " << db->getLastErrorMsg() << std::endl;
        return -1;
    }
    // The null check covers the unknown type reported above, for which the run ends with -1
    // without an import. The result is kept so that the database is closed before returning.
    const int result = reader != nullptr ? importWithReader(argc, argv) : -1;
    db->closeDb();
    return result;
}

// Depends on the type as well as on -e, so the command line must have been parsed first. An
// explicit "raw" overrides the default for xmltv.
bool cMain::applyEncoding() {
    // An XMLTV guide's texts are UTF-8 once parsed: without the selector a
    // receiver would read them as its default table.
    if (encoding.empty() && type == "xmltv") {
        textEncoding = TEXT_UTF8;
    } else if (encoding.empty() || encoding == "raw") {
        textEncoding = TEXT_RAW;
    } else if (encoding == "utf8") {
        textEncoding = TEXT_UTF8;
    } else {
        std::cout << "Unknown text encoding '" << encoding << "'" << std::endl;
        showHelpMessage();
        return false;
    }
    return true;
}

bool cMain::applyWindow() {
    // Without -w the default set in the constructor stays.
    if (windowText.empty()) return true;
    long long hours = 0;
    // The limit of three characters keeps the sum small: at most 999 hours, or 3596400 seconds. A
    // leading zero is refused, and so "0" is too.
    bool digits = windowText.size() <= 3 && windowText[0] != '0';
    for (const char c : windowText) {
        // Once false, digits stays false, so a text such as "4x8" is refused whatever was summed
        // before the x. For "48" hours goes from 4 to 48, which makes 172800 seconds.
        digits = digits && c >= '0' && c <= '9';
        if (digits) hours = hours * 10 + (c - '0');
    }
    window = hours * 3600;
    if (digits && window >= kMinImportWindowSeconds && window <= kMaxImportWindowSeconds)
        return true;
    std::cout << "Invalid window '" << windowText << "'" << std::endl;
    showHelpMessage();
    return false;
}

int cMain::importWithReader(int argc, char* argv[]) {
    // The reader gets the whole command line, general options included, and the database is
    // already open at this point.
    if (!reader->parseCmdLine(argc, argv)) {
        std::cout << "Unsupported argument for this type of reader" << std::endl;
        showHelpMessage();
        reader->showHelpMessage();
        return -1;
    }
    // One value of now for the whole run: a programme that starts while the
    // guide is read is either in the run or has started for the store too.
    const time_t now = clock();
    // Window, time, encoding and sink are all set before loadFile, as records may reach the store
    // while the file is still being read.
    reader->setWindow(window);
    reader->setNow(now);
    reader->setTextEncoding(textEncoding);
    cRunStore store(*db, now);
    reader->setSink(&store);
    const bool loaded = reader->loadFile(filename);
    // A load that fails stores nothing, also of the services it finished.
    // What the reader still holds goes over with the end of the run.
    const bool stored = loaded && reader->handOver() && store.finish();
    if (!loaded) store.abandon();
    // The summary is printed after a failed run too, so its counts do not by themselves mean
    // success; the exit status does.
    if (verbose) printSummary(store);
    return stored ? 0 : -1;
}

void cMain::printSummary(const cRunStore& store) const {
    const std::map<std::string, tReconcileCounts>& counts = store.counts();
    for (const tServiceReport& report : reader->getReports()) {
        const auto found = counts.find(report.key);
        // A service the reader reports may have no entry in the store's counts; it is then printed
        // with default counts instead of being left out.
        const tReconcileCounts done = found == counts.end() ? tReconcileCounts() : found->second;
        if (report.feeds.size() > 1)
            std::cout << "Channels " << quotedList(report.feeds) << " both feed service '"
                      << report.key << "'" << std::endl;
        const int stored = done.added + done.updated;
        // The figures join two sources: the reader's report has what it skipped or refused, the
        // store's counts what happened to the rest. With 3 added and 2 updated the line reads "5
        // events stored (3 new, 2 updated)".
        std::cout << report.service << ": " << stored << (stored == 1 ? " event" : " events")
                  << " stored (" << done.added << " new, " << done.updated << " updated), "
                  << done.unchanged << " unchanged, " << done.removed << " removed, "
                  << report.skipped + done.underReceiver
                  << " outside the window or where the receiver has its own events, "
                  << report.refused + done.duplicates << " refused" << std::endl;
        if (done.receiver.disagrees())
            for (const std::string& line :
                 disagreementLines(report.feeds, report.key, done.receiver.offBy))
                std::cout << "Warning: " << line << std::endl;
    }
    if (store.pruned() > 0)
        std::cout << store.pruned() << (store.pruned() == 1 ? " row" : " rows")
                  << " of programmes that ended over a day ago removed" << std::endl;
}

bool cMain::parseCmdLine(int argc, char* argv[]) {
    state = IDLE;
    // No arguments is not a parse error: start then finds no type and asks for one.
    if (argc <= 1) return true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            handleOption(argv[i] + 1);
        } else {
            handleOptionValue(argv[i]);
        }
        if (state == ERROR) return false;
    }
    // An option still waiting for its value fails the parse, as when "-d" comes last.
    return state == IDLE;
}

// Takes the argument without its leading dash. An option that follows one still waiting for a
// value replaces the state, and the earlier option stays unset.
void cMain::handleOption(const char* opt) {
    if (opt == nullptr) return;
    if (opt[0] == '\0') {
        // "-f -" reads standard input; a lone "-" is nothing else.
        if (state == FILENAME) {
            filename = "-";
            fileFound = true;
            state = IDLE;
        }
        return;
    }
    switch (opt[0]) {
        case 'f':
            state = FILENAME;
            break;
        case 'd':
            state = DB_FILENAME;
            break;
        case 't':
            state = TYPE;
            break;
        case 'e':
            state = ENCODING;
            break;
        case 'w':
            state = WINDOW;
            break;
        case kHelpOption:
            helpRequested = true;
            break;
        case kVerboseOption:
            // Takes no value, like -?: the state stays as it was.
            verbose = true;
            break;
        default:
            state = UNKNOWN;
            break;
    }
    // A value written together with its option, as in "-w48", takes the same path as a separate
    // one: the state is already WINDOW when "48" is handled.
    if (hasAttachedValue(opt)) handleOptionValue(opt + 1);
}

void cMain::handleOptionValue(const char* value) {
    if (value == nullptr || !hasAcceptedLength(value)) return;
    switch (state) {
        case ERROR:
            break;
        // A value that no option asked for, such as a bare file name, stops the parse.
        case IDLE:
            state = ERROR;
            error = "Invalid option";
            break;
        case UNKNOWN:
            // The value of an option not known here is dropped without an error, because the
            // option may be one of the reader's, which sees the same arguments later.
            state = IDLE;
            break;
        case FILENAME:
            // When an option is repeated, the last value wins.
            filename = value;
            fileFound = true;
            state = IDLE;
            break;
        case DB_FILENAME:
            db_filename = value;
            dbFound = true;
            state = IDLE;
            break;
        case TYPE:
            type = value;
            typeFound = true;
            state = IDLE;
            break;
        case ENCODING:
            encoding = value;
            state = IDLE;
            break;
        case WINDOW:
            windowText = value;
            state = IDLE;
            break;
    }
}

void cMain::showHelpMessage() {
    std::cout << "Quarnel 0.1\n"
                 "General options:\n"
                 " -?            help (this page)\n"
                 " -d <file>     location of database\n"
                 " -f <file>     file to import\n"
                 " -t <type>     type of file to import\n"
                 "Some readers may require additional arguments. \n"
                 "Use -? with the selected type to see a list of options\n"
              << std::endl;
}
