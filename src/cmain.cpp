/*
 * Runs an import from the command line: options are parsed into fields, a reader is created for
 * the given type, and its records are written to the database as event rows. The general options
 * are parsed first, then the reader parses the same arguments for its own. The database must be
 * open before the reader loads, and the whole import runs in one transaction. Outcomes and
 * per-service counts collect in a tStoreResult that the storing functor updates through a pointer,
 * and they decide between commit and rollback and the exit code, 0 or -1.
 */
#include "cmain.h"

#include <iostream>

#include "crtreader.h"
#include "eventencoding.h"

void storeToDb::operator()(const iEpgData* data) const {
    // The functor returns nothing, so it cannot stop the iteration; after an abort it ignores the
    // remaining records.
    if (_result->aborted) return;
    cDbIface* inst = cDbIface::getInstance();
    U8* eventStruct = nullptr;
    int len = 0;
    // The buffer handed back here belongs to this function, which frees it with delete[] whether
    // or not the insert worked.
    data->getEventStruct(eventStruct, len);
    const bool inserted = inst->insertEpgData(
        data->getKey(), data->getEventId(), static_cast<int>(data->getStartTime()),
        static_cast<int>(data->getStopTime()), data->getSource(), eventStruct, len);
    delete[] eventStruct;
    if (inserted) {
        // Runs of one service follow each other: count them without a lookup.
        if (_result->lastCount == nullptr || _result->lastKey != data->getKey()) {
            _result->lastKey = data->getKey();
            // operator[] starts a new key at 0, and map entries do not move on later inserts, so
            // the pointer stays valid. For keys A, A, B the map is searched for A and B once each,
            // giving A=2 and B=1.
            _result->lastCount = &_result->inserted[_result->lastKey];
        }
        ++*_result->lastCount;
        return;
    }
    _result->allInserted = false;
    // A refused row inside a live transaction costs only that row. Any other failure, or a lost
    // transaction, ends the import.
    if (!inst->inTransaction() || !inst->lastErrorRefusedRow()) _result->aborted = true;
}

cMain::cMain()
    : db(nullptr),
      state(IDLE),
      reader(nullptr),
      dbFound(false),
      fileFound(false),
      typeFound(false),
      helpRequested(false),
      verbose(false) {}

// Only the reader is owned here; db points to the shared instance, which start closes after the
// import.
cMain::~cMain() { delete reader; }

int cMain::start(int argc, char* argv[]) {
    if (!parseCmdLine(argc, argv)) {
        showHelpMessage();
        return -1;
    }
    if (!applyEncoding()) return -1;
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
    if (!dbFound || !typeFound) return -1;

    db = cDbIface::getInstance();
    if (!db->openDb(db_filename)) {
        std::cout << "Unable to open database" << std::endl;
        std::cout << "Message from sqlite: " << db->getLastErrorMsg() << std::endl;
        return -1;
    }
    // The check above only proves that a type was given, so reader is still null here for an
    // unknown type.
    const int result = reader != nullptr ? importWithReader(argc, argv) : -1;
    db->closeDb();
    return result;
}

bool cMain::applyEncoding() {
    if (encoding.empty() || encoding == "raw") {
        setTextEncoding(TEXT_RAW);
    } else if (encoding == "utf8") {
        setTextEncoding(TEXT_UTF8);
    } else {
        std::cout << "Unknown text encoding '" << encoding << "'" << std::endl;
        showHelpMessage();
        return false;
    }
    return true;
}

int cMain::importWithReader(int argc, char* argv[]) {
    if (!reader->parseCmdLine(argc, argv)) {
        std::cout << "Unsupported argument for this type of reader" << std::endl;
        showHelpMessage();
        reader->showHelpMessage();
        return -1;
    }
    const bool loaded = reader->loadFile(filename);
    std::map<std::string, int> stored;
    // Records are stored even when loading failed, so what was read before the failure is kept,
    // but the result is still -1.
    const bool allStored = storeRecords(stored);
    if (verbose) printSummary(stored);
    return loaded && allStored ? 0 : -1;
}

bool cMain::storeRecords(std::map<std::string, int>& stored) {
    // The reader may have begun the transaction already, to hold the lock
    // from the moment it read where the cache ends.
    if (!db->beginTransaction()) return false;
    tStoreResult result;
    // The counts live in the local result, so they survive even if the functor is copied on the
    // way.
    reader->foreachentry(storeToDb(result));
    if (result.aborted) {
        db->rollbackTransaction();
        return false;
    }
    if (!db->commitTransaction()) return false;
    stored = result.inserted;
    // Refused rows do not undo the commit: the others stay stored, while false makes the run end
    // with -1.
    return result.allInserted;
}

void cMain::printSummary(const std::map<std::string, int>& stored) const {
    for (const tServiceReport& report : reader->getReports()) {
        const auto found = stored.find(report.key);
        // A service the reader reports but that has no stored rows is missing from the map and
        // prints as 0.
        const int events = found == stored.end() ? 0 : found->second;
        std::cout << report.service << ": " << events << (events == 1 ? " event" : " events")
                  << " stored, " << report.skipped
                  << " outside the window or before the latest stored start, " << report.refused
                  << " refused" << std::endl;
    }
}

bool cMain::parseCmdLine(int argc, char* argv[]) {
    state = IDLE;
    // No arguments at all is not a parse error: start then asks for the type and the database
    // location.
    if (argc <= 1) return true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            handleOption(argv[i] + 1);
        } else {
            handleOptionValue(argv[i]);
        }
        if (state == ERROR) return false;
    }
    // An option still waiting for its value at the end, such as a final -d, fails the parse.
    return state == IDLE;
}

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
        case '?':
            helpRequested = true;
            break;
        case 'v':
            // Takes no value, like -?: the state stays as it was.
            verbose = true;
            break;
        default:
            state = UNKNOWN;
            break;
    }
    // A value may be attached to its option: "-fguide.xml" sets FILENAME, then passes "guide.xml"
    // on as if it were the next argument.
    if (hasAcceptedLength(opt)) handleOptionValue(opt + 1);
}

void cMain::handleOptionValue(const char* value) {
    // A value that is not accepted leaves the state unchanged, so the option goes on waiting for
    // one.
    if (value == nullptr || !hasAcceptedLength(value)) return;
    switch (state) {
        case ERROR:
            break;
        case IDLE:
            // A plain word with no option before it is an error, and parseCmdLine stops at it.
            state = ERROR;
            error = "Invalid option";
            break;
        case UNKNOWN:
            // The value of an option not known here is swallowed without complaint, because the
            // reader parses the arguments again and may know it.
            state = IDLE;
            break;
        case FILENAME:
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
