#include "cxmltvreader.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>

#include "asciitext.h"
#include "cdbiface.h"
#include "genre.h"

namespace {

// Programmes may last up to 99:59:59, the most a DVB duration holds.
const time_t kMaxDuration = 99 * 3600 + 59 * 60 + 59;

// A text in one language, as a guide gives titles, sub-titles and descriptions.
struct tLangText {
    std::string lang;
    std::string text;
};

// The text in the preferred language, else the first.
const tLangText* chooseText(const std::vector<tLangText>& texts, const std::string& preferred) {
    if (texts.empty()) return nullptr;
    if (!preferred.empty()) {
        const std::string wanted = iso639Part2(preferred);
        for (const tLangText& t : texts) {
            if (!t.lang.empty() && iso639Part2(t.lang) == wanted) return &t;
        }
    }
    return &texts.front();
}

std::string attribute(xmlTextReaderPtr reader, const char* name) {
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::string();
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string nodeName(xmlTextReaderPtr reader) {
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    return name ? reinterpret_cast<const char*>(name) : std::string();
}

bool isText(int type) {
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
           type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE;
}

// The libxml2 message of a parse error, without its line end.
std::string reasonOf(const xmlError* error) {
    std::string reason = error->message ? error->message : "unknown error";
    for (char& c : reason) {
        if (c == '\n') c = ' ';
    }
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    return reason;
}

}  // namespace

// Reads a guide with libxml2's pull parser: no DTD and no external entity is
// loaded, no network is touched, entities other than the predefined ones are
// not expanded. Programmes of unmapped channels are skipped unread.
class cGuideParser {
  public:
    cGuideParser(cXmltvReader& owner, std::vector<cXmltvReader::tCandidate>& candidates)
        : _owner(owner), _candidates(candidates), _now(owner._clock()) {}

    bool parse(const std::string& filename) {
        // Errors come to this object, never to standard error.
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
        xmlSetStructuredErrorFunc(this, onError);
        // "-" is standard input; libxml2 decompresses gzip by its magic bytes.
        _reader = xmlReaderForFile(filename.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT);
        if (_reader == nullptr) {
            restoreErrorHandlers();
            std::cout << "Unable to open file '" << filename << "'" << std::endl;
            return false;
        }
        xmlTextReaderSetStructuredErrorHandler(_reader, onError, this);
        int rc;
        while ((rc = nextNode()) == 1) {
            if (xmlTextReaderNodeType(_reader) != XML_READER_TYPE_ELEMENT) continue;
            if (xmlTextReaderDepth(_reader) == 0) continue;  // <tv>
            const std::string name = nodeName(_reader);
            if (name == "programme") {
                readProgramme();
            } else if (name == "channel" && _owner.byDisplayName) {
                readChannel();
            } else {
                skipSubtree();
            }
        }
        xmlFreeTextReader(_reader);
        restoreErrorHandlers();
        if (rc != 0) {
            std::cout << "Unable to read XMLTV file '" << filename << "': line " << _errorLine
                      << ": " << (_errorReason.empty() ? "not well-formed" : _errorReason)
                      << std::endl;
            return false;
        }
        return true;
    }

  private:
    static void ignoreGenericError(void*, const char*, ...) {}

    static void onError(void* arg, xmlErrorPtr error) {
        cGuideParser* parser = static_cast<cGuideParser*>(arg);
        if (error == nullptr || error->level < XML_ERR_ERROR || !parser->_errorReason.empty())
            return;
        parser->_errorReason = reasonOf(error);
        parser->_errorLine = error->line;
        parser->_failed = true;
    }

    static void restoreErrorHandlers() {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
    }

    // Moves to the next node; 1, 0 at the end of the guide, -1 on an error.
    int nextNode() {
        if (_failed) return -1;
        if (_positioned) {
            _positioned = false;
            return 1;
        }
        const int rc = xmlTextReaderRead(_reader);
        if (rc < 0) _failed = true;
        return _failed ? -1 : rc;
    }

    // Passes over the current element and everything inside it, unread.
    void skipSubtree() {
        if (xmlTextReaderIsEmptyElement(_reader)) return;
        const int rc = xmlTextReaderNext(_reader);
        if (rc < 0) _failed = true;
        // Next stops on the node after the element, which is still to be seen.
        _positioned = rc == 1;
    }

    // Reads the text inside the current element up to its end.
    std::string elementText() {
        std::string text;
        if (xmlTextReaderIsEmptyElement(_reader)) return text;
        const int depth = xmlTextReaderDepth(_reader);
        while (nextNode() == 1) {
            const int type = xmlTextReaderNodeType(_reader);
            if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(_reader) == depth) break;
            if (isText(type)) {
                const xmlChar* value = xmlTextReaderConstValue(_reader);
                if (value != nullptr) text += reinterpret_cast<const char*>(value);
            }
        }
        return cleanText(text);
    }

    // Calls `child` for each element directly inside the current one.
    template <class F>
    void forEachChild(F child) {
        if (xmlTextReaderIsEmptyElement(_reader)) return;
        const int depth = xmlTextReaderDepth(_reader);
        while (nextNode() == 1) {
            const int type = xmlTextReaderNodeType(_reader);
            if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(_reader) == depth) return;
            if (type == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(_reader) == depth + 1) {
                child(nodeName(_reader));
            }
        }
    }

    void readChannel() {
        const std::string id = attribute(_reader, "id");
        forEachChild([&](const std::string& name) {
            if (name != "display-name") {
                skipSubtree();
                return;
            }
            const std::string shown = elementText();
            if (_owner.channels.count(id) != 0) return;
            for (const auto& service : _owner.namedServices) {
                if (!service.first.empty() && sameIgnoringCaseAndBlanks(service.second, shown)) {
                    _owner.channels[id] = _owner.serviceFor(service.first, service.second);
                    return;
                }
            }
        });
    }

    void readProgramme() {
        const std::string channel = attribute(_reader, "channel");
        const auto mapped = _owner.channels.find(channel);
        if (mapped == _owner.channels.end()) {
            skipSubtree();
            return;
        }
        cXmltvReader::tService& service = _owner.services[mapped->second];
        const time_t start = parseXmltvTime(attribute(_reader, "start"));
        const std::string stopText = attribute(_reader, "stop");
        const time_t stop = stopText.empty() ? -1 : parseXmltvTime(stopText);
        if (start == -1 || (!stopText.empty() && stop == -1)) {
            ++service.report.refused;
            skipSubtree();
            return;
        }
        _owner.channelStarts[channel].push_back(start);
        if (!inImportWindow(start, _now, _owner._window)) {
            ++service.report.skipped;
            skipSubtree();
            return;
        }
        std::unique_ptr<cXmltvData> record(new cXmltvData(service.key));
        readProgrammeDetails(*record);
        // Without a stop, the next start on the channel gives it, once all are read.
        record->setTimes(start, stopText.empty() ? start : stop);
        _candidates.push_back({std::move(record), channel, !stopText.empty()});
    }

    void readProgrammeDetails(cXmltvData& record) {
        std::vector<tLangText> titles, subTitles, descriptions;
        std::string onscreen, xmltvNs;
        bool contentFound = false;
        bool ratingFound = false;
        forEachChild([&](const std::string& name) {
            if (name == "title" || name == "sub-title" || name == "desc") {
                const std::string lang = attribute(_reader, "lang");
                std::vector<tLangText>& texts = name == "title"       ? titles
                                                : name == "sub-title" ? subTitles
                                                                      : descriptions;
                texts.push_back({lang, elementText()});
            } else if (name == "category") {
                const std::string category = elementText();
                U8 content = 0;
                // The first category that names a content.
                if (!contentFound && lookupGenre(category, content) && content != 0) {
                    record.content = content;
                    contentFound = true;
                }
            } else if (name == "episode-num") {
                const std::string system = attribute(_reader, "system");
                const std::string number = elementText();
                if (system == "onscreen" && onscreen.empty()) onscreen = number;
                if ((system.empty() || system == "xmltv_ns") && xmltvNs.empty()) xmltvNs = number;
            } else if (name == "rating" && !ratingFound) {
                const std::string system = attribute(_reader, "system");
                forEachChild([&](const std::string& part) {
                    if (part != "value") {
                        skipSubtree();
                        return;
                    }
                    const int age = minimumAgeOfRating(elementText());
                    if (age > 0 && !ratingFound) {
                        record.minimumAge = age;
                        record.ratingCountry = countryOfRatingSystem(system);
                        ratingFound = true;
                    }
                });
            } else {
                skipSubtree();
            }
        });
        const std::string& preferred = _owner.language;
        if (const tLangText* title = chooseText(titles, preferred)) {
            record.title = title->text;
            record.language = iso639Part2(title->lang);
        }
        if (const tLangText* sub = chooseText(subTitles, preferred)) record.subTitle = sub->text;
        if (const tLangText* desc = chooseText(descriptions, preferred))
            record.description = desc->text;
        record.episode = !onscreen.empty() ? onscreen : xmltvNsEpisode(xmltvNs);
    }

    cXmltvReader& _owner;
    std::vector<cXmltvReader::tCandidate>& _candidates;
    const time_t _now;
    xmlTextReaderPtr _reader = nullptr;
    // The reader stands on a node that nextNode has not handed out yet.
    bool _positioned = false;
    bool _failed = false;
    std::string _errorReason;
    int _errorLine = 0;
};

cXmltvReader::cXmltvReader()
    : state(IDLE), channelFound(false), nameFound(false), serviceRefFound(false), mapFound(false) {}

cXmltvReader::~cXmltvReader() = default;

void cXmltvReader::showHelpMessage() {
    std::cout << "XMLTV file format (type xmltv)\n"
                 "Options:\n"
                 " -c <channel id>           one channel, into the service of -n or -r\n"
                 " -n <service_name>         name of service\n"
                 " -r <service_reference>    format \"sid:onid:tsid\", without leading 0's or 0x\n"
                 " -m <map file>             lines \"<channel id> <service name or reference>\"\n"
                 " -l <language>             preferred language (ISO 639-1 or 639-2)\n"
                 "Without -c or -m, a channel goes into the service its display name names.\n"
                 "-f - reads standard input; a gzip-compressed guide is read as it is.\n"
              << std::endl;
}

bool cXmltvReader::parseCmdLine(int argc, char* argv[]) {
    state = IDLE;
    for (int i = 1; i < argc && state != ERROR; ++i) {
        if (argv[i][0] == '-') {
            handleOption(argv[i] + 1);
        } else {
            handleOptionValue(argv[i]);
        }
    }
    if (state != IDLE) return false;
    if (channelFound) return !mapFound && (nameFound || serviceRefFound);
    // -n and -r name the service of one channel only.
    return !nameFound && !serviceRefFound;
}

void cXmltvReader::handleOption(const char* argv) {
    if (argv[0] == '\0') {
        // "-f -": the lone "-" is the driver's value for standard input.
        if (state == UNKNOWN) state = IDLE;
        return;
    }
    switch (argv[0]) {
        case 'c':
            state = CHANNEL;
            break;
        case 'n':
            state = SERVICE_NAME;
            break;
        case 'r':
            state = SERVICE_REF;
            break;
        case 'm':
            state = MAP_FILE;
            break;
        case 'l':
            state = LANGUAGE;
            break;
        case 'v':
        case '?':
            // Options without a value: the state stays as it was.
            return;
        default:
            state = UNKNOWN;
            break;
    }
    if (hasAcceptedLength(argv)) handleOptionValue(argv + 1);
}

void cXmltvReader::handleOptionValue(const char* argv) {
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
        case CHANNEL:
            channelId = argv;
            channelFound = true;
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
        case MAP_FILE:
            mapFile = argv;
            mapFound = true;
            state = IDLE;
            break;
        case LANGUAGE:
            language = argv;
            state = IDLE;
            break;
    }
}

size_t cXmltvReader::serviceFor(const std::string& key, const std::string& shownAs) {
    for (size_t i = 0; i < services.size(); ++i) {
        if (services[i].key == key) return i;
    }
    services.emplace_back();
    services.back().key = key;
    services.back().report.key = key;
    services.back().report.service = shownAs;
    return services.size() - 1;
}

bool cXmltvReader::mapOneChannel() {
    std::string key, shownAs;
    if (!lookUpService(nameFound, serviceName, serviceRefFound, serviceRef, key, shownAs))
        return false;
    channels[channelId] = serviceFor(key, shownAs);
    return true;
}

bool cXmltvReader::readMapFile() {
    std::ifstream file(mapFile);
    if (!file) {
        std::cout << "Unable to open file '" << mapFile << "'" << std::endl;
        return false;
    }
    cDbIface* db = cDbIface::getInstance();
    std::string line;
    while (std::getline(file, line)) {
        line = trimBlanks(line.substr(0, line.find('#')));
        if (!line.empty() && line.back() == '\r')
            line = trimBlanks(line.substr(0, line.size() - 1));
        if (line.empty()) continue;
        const size_t blank = line.find_first_of(" \t");
        const std::string channel = line.substr(0, blank);
        const std::string service =
            blank == std::string::npos ? "" : trimBlanks(line.substr(blank));
        std::string key, provider;
        if (!service.empty() && db->getServiceInfo(service, key, provider) && !key.empty()) {
            channels[channel] = serviceFor(key, service);
        } else if (isServiceReference(service)) {
            channels[channel] = serviceFor(service, service);
        } else {
            std::cout << "Unable to find service '" << service << "' for channel '" << channel
                      << "'" << std::endl;
            return false;
        }
    }
    return true;
}

bool cXmltvReader::mapChannels() {
    if (channelFound) return mapOneChannel();
    if (mapFound) return readMapFile();
    byDisplayName = true;
    cDbIface* db = cDbIface::getInstance();
    if (!db->getServices(namedServices)) {
        std::cout << "Unable to read the services" << std::endl;
        std::cout << "Message from sqlite: " << db->getLastErrorMsg() << std::endl;
        return false;
    }
    return true;
}

bool cXmltvReader::readGuide(const std::string& filename, std::vector<tCandidate>& candidates) {
    cGuideParser parser(*this, candidates);
    return parser.parse(filename);
}

void cXmltvReader::keepCandidates(std::vector<tCandidate>& candidates) {
    for (auto& starts : channelStarts) std::sort(starts.second.begin(), starts.second.end());
    for (tCandidate& candidate : candidates) {
        cXmltvData& record = *candidate.record;
        tService& service = services[channels[candidate.channel]];
        const time_t start = record.getStartTime();
        time_t stop = record.getStopTime();
        if (!candidate.hasStop) {
            // The next programme's start on the same channel.
            const std::vector<time_t>& starts = channelStarts[candidate.channel];
            const auto next = std::upper_bound(starts.begin(), starts.end(), start);
            stop = next == starts.end() ? -1 : *next;
        }
        if (stop == -1 || stop <= start || stop - start > kMaxDuration || stop > INT32_MAX) {
            ++service.report.refused;
            continue;
        }
        record.setTimes(start, stop);
        service.kept.push_back(std::move(candidate.record));
    }
    candidates.clear();
    for (tService& service : services) {
        for (std::unique_ptr<cXmltvData>& record : service.kept)
            epgEntries.push_back(record.release());
        service.kept.clear();
    }
}

bool cXmltvReader::loadFile(const std::string& filename) {
    if (!mapChannels()) return false;
    std::vector<tCandidate> candidates;
    const bool read = readGuide(filename, candidates);
    if (!read) return false;
    if (byDisplayName && channels.empty()) {
        std::cout << "No channel of '" << filename << "' matches a service" << std::endl;
        return false;
    }
    keepCandidates(candidates);
    for (const tService& service : services) reports.push_back(service.report);
    return true;
}
