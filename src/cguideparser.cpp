#include "cguideparser.h"

#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "asciitext.h"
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

// The attributes that place a programme, in one walk over its attributes.
tProgrammeHead programmeHead(xmlTextReaderPtr reader) {
    tProgrammeHead head;
    while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
        const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
        std::string* slot = name == nullptr                ? nullptr
                            : strcmp(name, "channel") == 0 ? &head.channel
                            : strcmp(name, "start") == 0   ? &head.start
                            : strcmp(name, "stop") == 0    ? &head.stop
                                                           : nullptr;
        const xmlChar* value = slot != nullptr ? xmlTextReaderConstValue(reader) : nullptr;
        if (value != nullptr) *slot = reinterpret_cast<const char*>(value);
    }
    xmlTextReaderMoveToElement(reader);
    return head;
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
// of standard input only when it is a file (a pipe cannot be read again).
std::string leadingBytes(const std::string& filename, size_t count) {
    if (filename == "-") {
        std::string bytes(count, '\0');
        const ssize_t got = pread(0, &bytes[0], count, 0);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }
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

    static xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) {
        return nullptr;
    }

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
        return cleanText(std::move(text));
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
        // Standard input cannot be looked at again, but only zlib seeks on
        // it, and only when its stream ends early.
        const bool gzipOnPipe = errorDomain == XML_FROM_IO && errorCode == XML_IO_ESPIPE;
        if (noDocument && isEmptyFile(filename)) return "the file is empty";
        if ((gzip && (noDocument || readFailed)) || gzipOnPipe)
            return "the compressed data ends early";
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
    // Entities that the guide's own internal subset declares are expanded
    // (within libxml2's limits on amplification); anything external, an
    // entity or a DTD, is refused by the loader.
    const xmlExternalEntityLoader previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(tImpl::refuseExternal);
    impl.reader = xmlReaderForFile(filename.c_str(), nullptr,
                                   XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOENT);
    if (impl.reader == nullptr) {
        xmlSetExternalEntityLoader(previousLoader);
        tImpl::restoreErrorHandlers();
        _impl = nullptr;
        _error = "Unable to open file '" + filename + "'";
        return false;
    }
    xmlTextReaderSetStructuredErrorHandler(impl.reader, tImpl::onError, &impl);
    int rc;
    bool stopped = false;
    std::string notAGuide;
    while (!stopped && (rc = impl.nextNode()) == 1) {
        if (xmlTextReaderNodeType(impl.reader) != XML_READER_TYPE_ELEMENT) continue;
        impl.sawElement = true;
        if (xmlTextReaderDepth(impl.reader) == 0) {
            // A server's error page saved as the guide is well-formed often enough.
            const std::string root = nodeName(impl.reader);
            if (root != "tv") {
                notAGuide =
                    "'" + filename + "' is not an XMLTV guide (its root element is <" + root + ">)";
                break;
            }
            _sourceInfoUrl = attribute(impl.reader, "source-info-url");
            continue;
        }
        const std::string name = nodeName(impl.reader);
        if (name == "programme") {
            const tProgrammeHead head = programmeHead(impl.reader);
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
    xmlSetExternalEntityLoader(previousLoader);
    tImpl::restoreErrorHandlers();
    _impl = nullptr;
    if (!notAGuide.empty()) {
        _error = notAGuide;
        return false;
    }
    if (!stopped && rc != 0) {
        _error = "Unable to read XMLTV file '" + filename + "': " + impl.failure(filename);
        return false;
    }
    return true;
}

namespace {

// What a programme's elements say beyond its texts, gathered as they come.
struct tProgrammeFacts {
    std::string onscreen, xmltvNs, progId, crid;
    std::string year;
    std::vector<std::string> countries, directors, actors, presenters, writers, guests;
    std::string stars;
    bool repeat = false, isNew = false, premiere = false;
    bool wide = false, hd = false;
    std::vector<tComponent> sound, subtitles;
};

void addComponent(std::vector<tComponent>& list, U8 streamContent, U8 componentType) {
    for (const tComponent& c : list) {
        if (c.streamContent == streamContent && c.componentType == componentType) return;
    }
    list.push_back({streamContent, componentType});
}

// "Cast: A, B, C." — at most `most` names, a name's own final dot not doubled.
std::string sentence(const char* label, const std::vector<std::string>& names, size_t most) {
    std::string text = label;
    for (size_t i = 0; i < names.size() && i < most; ++i) text += (i ? ", " : " ") + names[i];
    if (text.back() != '.') text += '.';
    return text;
}

// The year a <date> gives: its first four characters, if they are digits.
std::string yearOf(const std::string& date) {
    if (date.size() < 4) return "";
    for (size_t i = 0; i < 4; ++i) {
        if (date[i] < '0' || date[i] > '9') return "";
    }
    return date.substr(0, 4);
}

const size_t kMostCast = 8;

// The sentences, components and CRIDs of a programme, from what its elements said.
void keepFacts(cXmltvData& record, const tProgrammeFacts& facts, const std::string& authority) {
    std::vector<std::string>& out = record.sentences;
    const size_t all = facts.countries.size() + facts.directors.size() + facts.presenters.size() +
                       facts.writers.size() + facts.guests.size();
    if (!facts.year.empty()) out.push_back("Year: " + facts.year + ".");
    if (!facts.countries.empty()) out.push_back(sentence("Country:", facts.countries, all));
    if (!facts.directors.empty()) out.push_back(sentence("Director:", facts.directors, all));
    if (!facts.actors.empty()) out.push_back(sentence("Cast:", facts.actors, kMostCast));
    if (!facts.presenters.empty()) out.push_back(sentence("Presenter:", facts.presenters, all));
    if (!facts.writers.empty()) out.push_back(sentence("Writer:", facts.writers, all));
    if (!facts.guests.empty()) out.push_back(sentence("Guest:", facts.guests, all));
    if (!facts.stars.empty()) out.push_back("Stars: " + facts.stars + ".");
    if (facts.premiere) {
        out.push_back("Premiere.");
    } else if (facts.isNew) {
        out.push_back("New.");
    } else if (facts.repeat) {
        out.push_back("Repeat.");
    }
    // HD video is 16:9 by definition: it replaces the 16:9 SD component.
    if (facts.hd) {
        record.components.push_back({0x05, 0x0B});
    } else if (facts.wide) {
        record.components.push_back({0x01, 0x03});
    }
    for (const tComponent& c : facts.sound) record.components.push_back(c);
    for (const tComponent& c : facts.subtitles) record.components.push_back(c);
    record.crids = cridsOfProgrammeId(facts.progId, authority);
    if (!facts.crid.empty()) {
        // The guide's own programme CRID, as it stands, in place of a made one.
        record.crids.erase(std::remove_if(record.crids.begin(), record.crids.end(),
                                          [](const tCrid& c) { return c.type == 0x01; }),
                           record.crids.end());
        record.crids.insert(record.crids.begin(), tCrid{0x01, facts.crid});
    }
}

}  // namespace

void cGuideParser::readProgrammeDetails(cXmltvData& record, const std::string& language,
                                        const std::string& authority) {
    tImpl& impl = *_impl;
    _detailsRead = true;
    std::vector<tLangText> titles, subTitles, descriptions;
    tProgrammeFacts facts;
    bool ratingFound = false;
    impl.forEachChild([&](const std::string& name) {
        if (name == "title" || name == "sub-title" || name == "desc") {
            const std::string lang = attribute(impl.reader, "lang");
            std::vector<tLangText>& texts = name == "title"       ? titles
                                            : name == "sub-title" ? subTitles
                                                                  : descriptions;
            texts.push_back({lang, impl.elementText()});
        } else if (name == "category") {
            U8 content = 0;
            // Every category that names a content, in guide order, once.
            if (lookupGenre(impl.elementText(), content) && content != 0 &&
                record.contents.size() < 4 &&
                std::find(record.contents.begin(), record.contents.end(), content) ==
                    record.contents.end())
                record.contents.push_back(content);
        } else if (name == "episode-num") {
            const std::string system = attribute(impl.reader, "system");
            const std::string number = impl.elementText();
            std::string* slot = system == "onscreen"                     ? &facts.onscreen
                                : system.empty() || system == "xmltv_ns" ? &facts.xmltvNs
                                : system == "dd_progid"                  ? &facts.progId
                                : system == "crid"                       ? &facts.crid
                                                                         : nullptr;
            if (slot != nullptr && slot->empty()) *slot = number;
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
        } else if (name == "credits") {
            impl.forEachChild([&](const std::string& role) {
                std::vector<std::string>* names = role == "director"    ? &facts.directors
                                                  : role == "actor"     ? &facts.actors
                                                  : role == "presenter" ? &facts.presenters
                                                  : role == "writer"    ? &facts.writers
                                                  : role == "guest"     ? &facts.guests
                                                                        : nullptr;
                if (names == nullptr) {
                    impl.skipSubtree();
                    return;
                }
                const std::string person = impl.elementText();
                if (!person.empty()) names->push_back(person);
            });
        } else if (name == "date") {
            if (facts.year.empty()) facts.year = yearOf(impl.elementText());
        } else if (name == "country") {
            const std::string country = impl.elementText();
            if (!country.empty()) facts.countries.push_back(country);
        } else if (name == "star-rating") {
            impl.forEachChild([&](const std::string& part) {
                if (part != "value") {
                    impl.skipSubtree();
                    return;
                }
                const std::string value = impl.elementText();
                if (facts.stars.empty()) facts.stars = value;
            });
        } else if (name == "previously-shown" || name == "new" || name == "premiere") {
            bool& flag = name == "new"        ? facts.isNew
                         : name == "premiere" ? facts.premiere
                                              : facts.repeat;
            flag = true;
            impl.skipSubtree();
        } else if (name == "video") {
            impl.forEachChild([&](const std::string& part) {
                const std::string value = part == "aspect" || part == "quality"
                                              ? impl.elementText()
                                              : (impl.skipSubtree(), std::string());
                if (part == "aspect") facts.wide = facts.wide || isWideAspect(value);
                if (part == "quality") facts.hd = facts.hd || isHighDefinition(value);
            });
        } else if (name == "audio") {
            impl.forEachChild([&](const std::string& part) {
                if (part != "stereo") {
                    impl.skipSubtree();
                    return;
                }
                const std::string value = asciiLowerText(impl.elementText());
                if (value == "stereo") addComponent(facts.sound, 0x02, 0x03);
                if (value == "surround" || value.find("dolby") != std::string::npos)
                    addComponent(facts.sound, 0x02, 0x05);
                if (value.find("descri") != std::string::npos)
                    addComponent(facts.sound, 0x02, 0x40);
            });
        } else if (name == "audio-described") {
            addComponent(facts.sound, 0x02, 0x40);
            impl.skipSubtree();
        } else if (name == "subtitles") {
            const std::string type = attribute(impl.reader, "type");
            // Subtitles on screen are burnt in: nothing for a receiver to switch on.
            if (type == "teletext") addComponent(facts.subtitles, 0x03, 0x01);
            if (type == "deaf-signed") addComponent(facts.subtitles, 0x03, 0x30);
            impl.skipSubtree();
        } else {
            impl.skipSubtree();
        }
    });
    if (const tLangText* title = chooseText(titles, language)) {
        record.title = title->text;
        record.language = iso639Part2(title->lang);
    }
    if (const tLangText* sub = chooseText(subTitles, language)) record.subTitle = sub->text;
    if (const tLangText* desc = chooseText(descriptions, language)) {
        record.description = desc->text;
        if (!desc->lang.empty()) record.descriptionLanguage = iso639Part2(desc->lang);
    }
    record.episode = !facts.onscreen.empty() ? facts.onscreen : xmltvNsEpisode(facts.xmltvNs);
    if (!onscreenSeasonEpisode(facts.onscreen, record.season, record.episodeNumber))
        xmltvNsSeasonEpisode(facts.xmltvNs, record.season, record.episodeNumber);
    keepFacts(record, facts, authority);
}
