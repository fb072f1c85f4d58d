#include "cguideparser.h"

#include <libxml/xmlreader.h>
#include <sys/stat.h>

#include <cstdio>

#include "cxmltvdata.h"
#include "genre.h"

namespace {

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

// The first bytes of a file, to tell what it is when libxml2 cannot read it;
// empty for standard input.
std::string leadingBytes(const std::string& filename, size_t count) {
    if (filename == "-") return std::string();
    FILE* file = fopen(filename.c_str(), "rb");
    if (file == nullptr) return std::string();
    std::string bytes(count, '\0');
    bytes.resize(fread(&bytes[0], 1, count, file));
    fclose(file);
    return bytes;
}

bool isEmptyFile(const std::string& filename) {
    struct stat info;
    return filename != "-" && stat(filename.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == 0;
}

}  // namespace

struct cGuideParser::tImpl {
    xmlTextReaderPtr reader = nullptr;
    // The reader stands on a node that nextNode has not handed out yet.
    bool positioned = false;
    bool failed = false;
    bool sawElement = false;
    std::string errorReason;
    int errorLine = 0;
    int errorCode = 0;
    int errorDomain = 0;

    static void ignoreGenericError(void*, const char*, ...) {}

    static void onError(void* arg, xmlErrorPtr error) {
        tImpl* impl = static_cast<tImpl*>(arg);
        if (error == nullptr || error->level < XML_ERR_ERROR || !impl->errorReason.empty()) return;
        // A namespace error is not a well-formedness error: the guide reads on.
        if (error->domain == XML_FROM_NAMESPACE) return;
        impl->errorReason = reasonOf(error);
        impl->errorLine = error->line;
        impl->errorCode = error->code;
        impl->errorDomain = error->domain;
        impl->failed = true;
    }

    static void restoreErrorHandlers() {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
    }

    // Moves to the next node; 1, 0 at the end of the guide, -1 on an error.
    int nextNode() {
        if (failed) return -1;
        if (positioned) {
            positioned = false;
            return 1;
        }
        const int rc = xmlTextReaderRead(reader);
        if (rc < 0) failed = true;
        return failed ? -1 : rc;
    }

    // Passes over the current element and everything inside it, unread.
    void skipSubtree() {
        if (xmlTextReaderIsEmptyElement(reader)) return;
        const int rc = xmlTextReaderNext(reader);
        if (rc < 0) failed = true;
        // Next stops on the node after the element, which is still to be seen.
        positioned = rc == 1;
    }

    // Reads the text inside the current element up to its end.
    std::string elementText() {
        std::string text;
        if (xmlTextReaderIsEmptyElement(reader)) return text;
        const int depth = xmlTextReaderDepth(reader);
        while (nextNode() == 1) {
            const int type = xmlTextReaderNodeType(reader);
            if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == depth) break;
            if (isText(type)) {
                const xmlChar* value = xmlTextReaderConstValue(reader);
                if (value != nullptr) text += reinterpret_cast<const char*>(value);
            }
        }
        return cleanText(text);
    }

    // Calls `child` for each element directly inside the current one.
    template <class F>
    void forEachChild(F child) {
        if (xmlTextReaderIsEmptyElement(reader)) return;
        const int depth = xmlTextReaderDepth(reader);
        while (nextNode() == 1) {
            const int type = xmlTextReaderNodeType(reader);
            if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == depth) return;
            if (type == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(reader) == depth + 1) {
                child(nodeName(reader));
            }
        }
    }

    // The display names of the current <channel>.
    std::vector<std::string> displayNames() {
        std::vector<std::string> names;
        forEachChild([&](const std::string& name) {
            if (name == "display-name") {
                names.push_back(elementText());
            } else {
                skipSubtree();
            }
        });
        return names;
    }

    // The reason to give for a failed read, in words a user can act on
    // where libxml2's would mislead.
    std::string failure(const std::string& filename) const {
        // libxml2 reads gzip by its magic bytes; a stream cut short ends in
        // a failed read that it gives no reason for.
        const bool gzip = leadingBytes(filename, 2) == "\x1F\x8B";
        const bool noDocument = !sawElement && (errorCode == XML_ERR_DOCUMENT_EMPTY ||
                                                errorCode == XML_ERR_DOCUMENT_END);
        // A gzip stream cut short is an I/O error at line 0, or no reason at all.
        const bool readFailed = errorReason.empty() || errorDomain == XML_FROM_IO;
        if (noDocument && isEmptyFile(filename)) return "the file is empty";
        if (gzip && (noDocument || readFailed)) return "the compressed data ends early";
        if (noDocument)
            return filename == "-" ? "the input is empty or not an XML document"
                                   : "not an XML document";
        if (errorReason.empty()) return "the input could not be read to its end";
        return "line " + std::to_string(errorLine) + ": " + errorReason;
    }
};

bool cGuideParser::parse(const std::string& filename) {
    tImpl impl;
    _impl = &impl;
    // Errors come to this object, never to standard error.
    xmlSetGenericErrorFunc(nullptr, tImpl::ignoreGenericError);
    xmlSetStructuredErrorFunc(&impl, tImpl::onError);
    impl.reader = xmlReaderForFile(filename.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT);
    if (impl.reader == nullptr) {
        tImpl::restoreErrorHandlers();
        _impl = nullptr;
        _error = "Unable to open file '" + filename + "'";
        return false;
    }
    xmlTextReaderSetStructuredErrorHandler(impl.reader, tImpl::onError, &impl);
    int rc;
    bool stopped = false;
    while (!stopped && (rc = impl.nextNode()) == 1) {
        if (xmlTextReaderNodeType(impl.reader) != XML_READER_TYPE_ELEMENT) continue;
        impl.sawElement = true;
        if (xmlTextReaderDepth(impl.reader) == 0) {
            _sourceInfoUrl = attribute(impl.reader, "source-info-url");
            continue;
        }
        const std::string name = nodeName(impl.reader);
        if (name == "programme") {
            const tProgrammeHead head = {attribute(impl.reader, "channel"),
                                         attribute(impl.reader, "start"),
                                         attribute(impl.reader, "stop")};
            _detailsRead = false;
            stopped = !_handler.onProgramme(*this, head);
            if (!_detailsRead && !stopped) impl.skipSubtree();
        } else if (name == "channel" && _handler.wantsChannels()) {
            const std::string id = attribute(impl.reader, "id");
            _handler.onChannel(id, impl.displayNames());
        } else {
            impl.skipSubtree();
        }
    }
    xmlFreeTextReader(impl.reader);
    tImpl::restoreErrorHandlers();
    _impl = nullptr;
    if (!stopped && rc != 0) {
        _error = "Unable to read XMLTV file '" + filename + "': " + impl.failure(filename);
        return false;
    }
    return true;
}

void cGuideParser::readProgrammeDetails(cXmltvData& record, const std::string& language) {
    tImpl& impl = *_impl;
    _detailsRead = true;
    std::vector<tLangText> titles, subTitles, descriptions;
    std::string onscreen, xmltvNs;
    bool contentFound = false;
    bool ratingFound = false;
    impl.forEachChild([&](const std::string& name) {
        if (name == "title" || name == "sub-title" || name == "desc") {
            const std::string lang = attribute(impl.reader, "lang");
            std::vector<tLangText>& texts = name == "title"       ? titles
                                            : name == "sub-title" ? subTitles
                                                                  : descriptions;
            texts.push_back({lang, impl.elementText()});
        } else if (name == "category") {
            const std::string category = impl.elementText();
            U8 content = 0;
            // The first category that names a content.
            if (!contentFound && lookupGenre(category, content) && content != 0) {
                record.content = content;
                contentFound = true;
            }
        } else if (name == "episode-num") {
            const std::string system = attribute(impl.reader, "system");
            const std::string number = impl.elementText();
            if (system == "onscreen" && onscreen.empty()) onscreen = number;
            if ((system.empty() || system == "xmltv_ns") && xmltvNs.empty()) xmltvNs = number;
        } else if (name == "rating" && !ratingFound) {
            const std::string system = attribute(impl.reader, "system");
            impl.forEachChild([&](const std::string& part) {
                if (part != "value") {
                    impl.skipSubtree();
                    return;
                }
                const int age = minimumAgeOfRating(impl.elementText());
                if (age > 0 && !ratingFound) {
                    record.minimumAge = age;
                    record.ratingCountry = countryOfRatingSystem(system);
                    ratingFound = true;
                }
            });
        } else {
            impl.skipSubtree();
        }
    });
    if (const tLangText* title = chooseText(titles, language)) {
        record.title = title->text;
        record.language = iso639Part2(title->lang);
    }
    if (const tLangText* sub = chooseText(subTitles, language)) record.subTitle = sub->text;
    if (const tLangText* desc = chooseText(descriptions, language)) record.description = desc->text;
    record.episode = !onscreen.empty() ? onscreen : xmltvNsEpisode(xmltvNs);
}
