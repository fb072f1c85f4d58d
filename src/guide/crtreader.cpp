#include "guide/crtreader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "cache/cdbiface.h"
#include "dvb/cencodedevent.h"
#include "guide/ctovreldata.h"

namespace {

// Reads a file line by line (a line ends at a line feed, which is not part
// of it; the last may lack it) through one buffer, without a copy per line.
// A line longer than any listing is given as its first 64 KB, said too long,
// and the rest of it passed over.
class cLineReader {
  public:
    explicit cLineReader(const std::string& filename) : _file(fopen(filename.c_str(), "rb")) {}
    ~cLineReader() {
        if (_file) fclose(_file);
    }
    cLineReader(const cLineReader&) = delete;
    cLineReader& operator=(const cLineReader&) = delete;

    // The next line as [begin, end), valid until the next call; false at the end.
    bool next(const char*& begin, const char*& end) {
        if (_tooLong && !skipRestOfLine()) return false;
        _tooLong = false;
        while (true) {
            const char* start = _buffer.data() + _pos;
            const size_t left = _used - _pos;
            const char* newline =
                left > 0 ? static_cast<const char*>(memchr(start, '\n', left)) : nullptr;
            if (newline != nullptr || left >= kMostLine) {
                begin = start;
                _tooLong = newline == nullptr;
                end = _tooLong ? start + kMostLine : newline;
                _pos += static_cast<size_t>(end - start) + (_tooLong ? 0 : 1);
                return true;
            }
            if (!fill()) {
                if (_pos == _used) return false;
                // The last line, without a line feed.
                begin = _buffer.data() + _pos;
                end = _buffer.data() + _used;
                _pos = _used;
                return true;
            }
        }
    }

    // Whether the file opened and was read to its end without an error.
    bool wasRead() const { return _file != nullptr && !ferror(_file); }
    // Whether the line given last was longer than 64 KB.
    bool tooLong() const { return _tooLong; }
    // The bytes read from the file so far.
    long long bytesRead() const { return _bytesRead; }

    static const size_t kMostLine = 64 * 1024;

  private:
    // Passes over what is left of a line too long, up to its line feed;
    // false when the file ends first.
    bool skipRestOfLine() {
        while (true) {
            const size_t left = _used - _pos;
            const void* newline = left > 0 ? memchr(_buffer.data() + _pos, '\n', left) : nullptr;
            if (newline != nullptr) {
                _pos = static_cast<size_t>(static_cast<const char*>(newline) - _buffer.data()) + 1;
                return true;
            }
            _pos = _used;
            if (!fill()) return false;
        }
    }

    // Keeps the unread rest and reads more after it; false when nothing came.
    bool fill() {
        if (_file == nullptr) return false;
        if (_pos > 0) memmove(_buffer.data(), _buffer.data() + _pos, _used - _pos);
        _used -= _pos;
        _pos = 0;
        // The buffer grows only for a line up to its longest.
        if (_buffer.size() - _used < kChunk / 2) _buffer.resize(_used + kChunk);
        const size_t got = fread(_buffer.data() + _used, 1, _buffer.size() - _used, _file);
        _used += got;
        _bytesRead += static_cast<long long>(got);
        return got > 0;
    }

    static const size_t kChunk = 1 << 16;
    FILE* _file;
    std::vector<char> _buffer;
    size_t _used = 0;
    size_t _pos = 0;
    bool _tooLong = false;
    long long _bytesRead = 0;
};

// Why `record` refused `line`, for -v.
std::string refusalText(const cTovrelData& record, const std::string& line) {
    switch (record.getRefusal()) {
        case cTovrelData::FIELD_COUNT:
            return std::to_string(std::count(line.begin(), line.end(), '~') + 1) +
                   " fields instead of 23";
        case cTovrelData::UNREADABLE_TIME:
            return "unreadable date or time";
        case cTovrelData::DURATION:
            return "duration out of range";
        case cTovrelData::NOT_REFUSED:
            break;
    }
    return "refused";
}

}  // namespace

cRadioTimesReader::cRadioTimesReader()
    : state(IDLE), nameFound(false), serviceRefFound(false), verbose(false) {}

cRadioTimesReader::~cRadioTimesReader() = default;

void cRadioTimesReader::showHelpMessage() {
    std::cout << "Radiotimes file format (type uk_rt)\n"
                 "Required options:\n"
                 " -r <service_reference>    format \"sid:onid:tsid\", without leading 0's or 0x\n"
                 " -n <service_name>         name of service\n"
                 "Either -r or -n must be given.\n"
              << std::endl;
}

bool cRadioTimesReader::parseCmdLine(int argc, char* argv[]) {
    state = IDLE;
    for (int i = 1; i < argc && state != ERROR; ++i) {
        if (argv[i][0] == '-') {
            handleOption(argv[i] + 1);
        } else {
            handleOptionValue(argv[i]);
        }
    }
    return state == IDLE && (nameFound || serviceRefFound);
}

bool cRadioTimesReader::useSettings(const tReaderSettings& settings) {
    serviceName = settings.serviceName;
    serviceRef = settings.serviceRef;
    nameFound = settings.nameFound;
    serviceRefFound = settings.serviceRefFound;
    // One service, by -n or -r: listings have no channels to map.
    return (nameFound || serviceRefFound) && !settings.channelFound && !settings.mapFound;
}

void cRadioTimesReader::handleOption(const char* argv) {
    if (argv[0] == '\0') return;
    switch (argv[0]) {
        case 'n':
            state = SERVICE_NAME;
            break;
        case 'r':
            state = SERVICE_REF;
            break;
        case kVerboseOption:
            // A general option without a value: the state stays as it was.
            verbose = true;
            break;
        default:
            state = UNKNOWN;
            break;
    }
    if (hasAttachedValue(argv)) handleOptionValue(argv + 1);
}

void cRadioTimesReader::handleOptionValue(const char* argv) {
    if (!hasAcceptedLength(argv)) return;
    switch (state) {
        case ERROR:
            break;
        case IDLE:
            error = "Invalid option";
            state = ERROR;
            break;
        case UNKNOWN:
            state = IDLE;
            break;
        case SERVICE_NAME:
            serviceName = argv;
            nameFound = true;
            state = IDLE;
            break;
        case SERVICE_REF:
            serviceRef = argv;
            serviceRefFound = true;
            state = IDLE;
            break;
    }
}

void cRadioTimesReader::applyShift(iEpgData& record) const {
    if (_shift == 0 || record.getStartTime() == -1) return;
    const time_t start = shifted(record.getStartTime()), stop = shifted(record.getStopTime());
    record.setStartTime(start);
    record.setStopTime(start == -1 ? -1 : stop);
}

cRadioTimesReader::tKept cRadioTimesReader::keepIfInWindow(std::unique_ptr<iEpgData> record) {
    if (!inImportWindow(record->getStartTime(), _now, _window)) {
        if (record->getStartTime() > _now) ++afterWindow;
        return OUTSIDE;
    }
    // What is stored needs only the bytes: encoded here, while the storing
    // thread writes what came before.
    if (_sink != nullptr) record.reset(new cEncodedEvent(*record));
    int length = 0;
    record->heldEvent(length);
    const size_t size = static_cast<size_t>(length) + sizeof(cEncodedEvent);
    if (kept >= kMostProgrammesPerService || keptBytes + size > kMostBytesPerService)
        return TOO_MANY;
    epgEntries.push_back(record.release());
    ++kept;
    keptBytes += size;
    return KEPT;
}

bool cRadioTimesReader::loadFile(const std::string& filename) {
    tServiceReport report;
    if (!lookUpService(nameFound, serviceName, serviceRefFound, serviceRef, report.key,
                       report.service)) {
        return false;
    }
    const std::string& key = report.key;

    cLineReader file(filename);
    const char* begin;
    const char* end;
    time_t previousEnd = -1;
    // Lines read as listings, and of those the programmes that start after now.
    long read = 0, ahead = 0;
    for (long lineNumber = 1; file.next(begin, end); ++lineNumber) {
        if (_maxBytes > 0 && file.bytesRead() > _maxBytes) {
            std::cout << "Unable to read file '" << filename << "': larger than "
                      << _maxBytes / (1024 * 1024) << " MiB" << std::endl;
            reports.push_back(report);
            return false;
        }
        if (file.tooLong()) {
            refuseLine(report, lineNumber, "a line longer than 64 KB");
            continue;
        }
        std::unique_ptr<cTovrelData> record(new cTovrelData(key));
        record->setTextEncoding(_encoding);
        const bool readable =
            record->setEventData(begin, static_cast<size_t>(end - begin), 0, previousEnd);
        // Which reading of a time shown twice the next line takes follows
        // from this one's end, as the file gives it.
        if (readable) previousEnd = record->getStopTime();
        applyShift(*record);
        if (!readable) {
            refuseLine(report, lineNumber, refusalText(*record, std::string(begin, end)));
            if (record->getStartTime() != -1)
                refuseSlot(key, record->getStartTime(), record->getStopTime());
            continue;
        }
        ++read;
        if (record->getStartTime() > _now) ++ahead;
        // On air: not stored, but its time is not another guide's.
        std::vector<tTimeSpan>& onAir = times[key].onAir;
        if (record->getStartTime() <= _now && record->getStopTime() > _now &&
            onAir.size() < kMostOnAir)
            onAir.push_back({record->getStartTime(), record->getStopTime()});
        const time_t start = record->getStartTime();
        switch (keepIfInWindow(std::move(record))) {
            case OUTSIDE:
                ++report.skipped;
                break;
            case TOO_MANY:
                refuseLine(report, lineNumber, kTooManyProgrammes);
                refuseSlot(key, start, start);
                break;
            case KEPT:
                break;
        }
        // The service is stored in parts while the file is read.
        if (epgEntries.size() >= kPartSize && !handOverPart()) {
            reports.push_back(report);
            return false;
        }
    }
    reports.push_back(report);
    if (!file.wasRead()) {
        std::cout << "Unable to open file '" << filename << "'" << std::endl;
        return false;
    }
    return saysWhyNothingIsKept(filename, read, ahead);
}

void cRadioTimesReader::refuseLine(tServiceReport& report, long lineNumber,
                                   const std::string& why) {
    std::cout << "error setting data" << std::endl;
    if (verbose) std::cout << "line " << lineNumber << ": " << why << std::endl;
    ++report.refused;
}

bool cRadioTimesReader::saysWhyNothingIsKept(const std::string& filename, long read,
                                             long ahead) const {
    if (kept > 0) return true;
    const std::string file = "'" + filename + "'";
    if (read == 0) {
        std::cout << "No line of " << file << " is a listing" << std::endl;
    } else if (ahead == 0) {
        std::cout << "Every programme of " << file << " is in the past" << std::endl;
    } else {
        std::cout << "Every programme of " << file << " starts after the window ("
                  << lastDayOfWindow(_now, _window) << ")" << std::endl;
    }
    return false;
}
