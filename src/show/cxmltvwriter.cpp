/*
 * Turns cached events into XMLTV elements, streamed through one libxml2 text writer. Text on its
 * way to an element's content passes through xmlText(), so the cleaning rules sit in one place.
 * The methods share a sticky failure flag: once a write fails, the later ones do nothing, and
 * close() reports it. Calls must run open(), the channels, the programmes, then close(), because
 * elements go out in call order and cannot be moved afterwards.
 */
#include "show/cxmltvwriter.h"

#include <cstdio>

#include "base/civiltime.h"
#include "base/utf8.h"
#include "dvb/genre.h"
#include "guide/cxmltvdata.h"

namespace {

// Only casts, since libxml2 takes unsigned characters; nothing is copied. A temporary string
// passed through here lives until the end of the full expression, so use the result within the
// same call.
const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// An instant as XMLTV writes it, in UTC.
std::string xmltvTimeOf(time_t t) {
    const tCivil c = civilFromSeconds(static_cast<long long>(t));
    char text[32];
    snprintf(text, sizeof text, "%04lld%02d%02d%02d%02d%02d +0000", static_cast<long long>(c.year),
             c.month, c.day, c.hour, c.minute, c.second);
    return text;
}

// The vocabulary's first name for a content byte ("" for none): a name the
// readers map back to the same byte.
std::string genreText(int content) {
    // The first match wins, so the order of the vocabulary decides which name is written when
    // several share a byte.
    for (size_t i = 0; i < kGenreVocabularySize; ++i)
        if (kGenreVocabulary[i].content == content) return kGenreVocabulary[i].text;
    return "";
}

// The rating system whose ratings the readers give `country`.
std::string ratingSystemOf(const std::string& country) {
    static const char* const kSystems[][2] = {
        {"GBR", "BBFC"}, {"DEU", "FSK"}, {"USA", "MPAA"}, {"FRA", "CSA"}, {"NLD", "Kijkwijzer"}};
    for (const auto& row : kSystems)
        if (country == row[0]) return row[1];
    // A country outside the table serves as its own system name: "AUT" gives "AUT".
    return country;
}

// Splits an event's short text into the sub-title and the season and
// episode the importer marks it with ("Title (S1 Ep8)", "S1 Ep8").
void splitEpisodeMarker(const std::string& text, std::string& subTitle, int& season, int& episode) {
    // Set before any check, so each early return leaves the whole text as sub-title and season 0,
    // which details() takes as no marker.
    subTitle = text;
    season = episode = 0;
    const bool inBrackets = !text.empty() && text.back() == ')';
    const size_t open = inBrackets ? text.rfind(" (S") : 0;
    if (inBrackets && open == std::string::npos) return;
    // For "Title (S1 Ep8)", 14 characters long, the bracket pattern is found at 5, so 6 characters
    // from 7 are taken: "S1 Ep8".
    const std::string marker = inBrackets ? text.substr(open + 2, text.size() - open - 3) : text;
    int s = 0, e = 0, used = 0;
    // sscanf alone is too lenient: it ignores what follows the numbers and accepts leading zeros
    // or extra blanks. The length check refuses "S1 Ep8 x", and rebuilding the marker refuses "S01
    // Ep8", so ordinary text that merely resembles a marker stays in the sub-title.
    if (sscanf(marker.c_str(), "S%d Ep%d%n", &s, &e, &used) != 2 ||
        static_cast<size_t>(used) != marker.size() || s < 1 || e < 1 ||
        marker != "S" + std::to_string(s) + " Ep" + std::to_string(e))
        return;
    subTitle = inBrackets ? text.substr(0, open) : "";
    season = s;
    episode = e;
}

}  // namespace

cXmltvWriter::~cXmltvWriter() {
    // Frees the writer when close() was not called; close() resets the pointer, so it is never
    // freed twice.
    if (_writer != nullptr) xmlFreeTextWriter(_writer);
}

bool cXmltvWriter::open(const std::string& file) {
    if (file == "-") {
        xmlOutputBufferPtr out = xmlOutputBufferCreateFile(stdout, nullptr);
        _writer = out != nullptr ? xmlNewTextWriter(out) : nullptr;
    } else {
        _writer = xmlNewTextWriterFilename(file.c_str(), 0);
    }
    if (_writer == nullptr) return false;
    xmlTextWriterSetIndent(_writer, 1);
    // The chain stops at the first failure. The root element stays open here, and channels and
    // programmes become its children until close() ends the document.
    _failed = xmlTextWriterStartDocument(_writer, "1.0", "UTF-8", nullptr) < 0 ||
              xmlTextWriterWriteDTD(_writer, x("tv"), nullptr, x("xmltv.dtd"), nullptr) < 0 ||
              xmlTextWriterStartElement(_writer, x("tv")) < 0 ||
              xmlTextWriterWriteAttribute(_writer, x("generator-info-name"), x("quarnel-show")) < 0;
    return !_failed;
}

// Both channel() and programme() take their id from here, which keeps a programme's channel
// attribute equal to the id of its channel: "1:2:3" gives "1.2.3.dvb" in both.
std::string cXmltvWriter::channelId(const std::string& key) {
    std::string id = key;
    for (char& c : id)
        if (c == ':') c = '.';
    return id + ".dvb";
}

std::string cXmltvWriter::xmlText(const std::string& text) {
    std::string raw = text;
    // A character-table selector (EN 300 468 annex A) first: one byte, or
    // three for 0x10, two for 0x1F.
    if (!raw.empty() && static_cast<unsigned char>(raw[0]) < 0x20) {
        const unsigned char selector = static_cast<unsigned char>(raw[0]);
        // erase() stops at the end of the string, so a text shorter than its selector just becomes
        // empty.
        raw.erase(0, selector == 0x10 ? 3 : selector == 0x1F ? 2 : 1);
    }
    std::string cleaned;
    // Judged once, after the selector is gone and before any byte is dropped. In UTF-8 the bytes
    // 0x80 to 0x9F are parts of characters: "Ê" is C3 8A, and treating its second byte as a DVB
    // line break would destroy it.
    const bool utf8 = isValidUtf8(raw);
    for (const char c : raw) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!utf8 && u == 0x8A) {
            cleaned += '\n';
        } else if (!utf8 && u >= 0x80 && u < 0xA0) {
            continue;  // DVB control codes: emphasis on and off
        } else if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
            // XML 1.0 does not allow most of these control characters, even escaped. A carriage
            // return is dropped too; only tab and new line stay.
            continue;
        } else {
            cleaned += c;
        }
    }
    return asUtf8(cleaned);
}

void cXmltvWriter::element(const char* name, const std::string& text, const std::string& lang) {
    // Callers may therefore call this without checking the flag first. Markup characters such as &
    // and < are escaped by the libxml2 string call, not by xmlText().
    if (_failed) return;
    _failed =
        xmlTextWriterStartElement(_writer, x(name)) < 0 ||
        (!lang.empty() && xmlTextWriterWriteAttribute(_writer, x("lang"), x(lang.c_str())) < 0) ||
        xmlTextWriterWriteString(_writer, x(xmlText(text).c_str())) < 0 ||
        xmlTextWriterEndElement(_writer) < 0;
}

void cXmltvWriter::channel(const std::string& key, const std::string& name) {
    if (_failed) return;
    _failed = xmlTextWriterStartElement(_writer, x("channel")) < 0 ||
              xmlTextWriterWriteAttribute(_writer, x("id"), x(channelId(key).c_str())) < 0;
    element("display-name", name.empty() ? key : name);
    // The flag is tested first so that a failure inside element() is not overwritten by a
    // successful end.
    _failed = _failed || xmlTextWriterEndElement(_writer) < 0;
}

void cXmltvWriter::programme(const tEpgData& row, const cEventView& view) {
    // The title is also tested after cleaning, since one made only of control codes would come out
    // empty. All this happens before the element starts, so a skipped event leaves nothing behind.
    if (_failed || view.title().empty() || xmlText(view.title()).empty() ||
        row.stopTime <= row.startTime)
        return;
    _failed =
        xmlTextWriterStartElement(_writer, x("programme")) < 0 ||
        xmlTextWriterWriteAttribute(_writer, x("start"), x(xmltvTimeOf(row.startTime).c_str())) <
            0 ||
        xmlTextWriterWriteAttribute(_writer, x("stop"), x(xmltvTimeOf(row.stopTime).c_str())) < 0 ||
        xmlTextWriterWriteAttribute(_writer, x("channel"), x(channelId(row.serviceKey).c_str())) <
            0;
    const std::string lang = iso639Part1(view.language());
    element("title", view.title(), lang);
    details(view, lang);
    _failed = _failed || xmlTextWriterEndElement(_writer) < 0;
}

void cXmltvWriter::details(const cEventView& view, const std::string& lang) {
    std::string subTitle;
    int season = 0, episode = 0;
    splitEpisodeMarker(view.shortText(), subTitle, season, episode);
    if (!xmlText(subTitle).empty()) element("sub-title", subTitle, lang);
    if (!xmlText(view.description()).empty()) {
        // A description without a language of its own takes the title's.
        const std::string descLang =
            view.descriptionLanguage().empty() ? lang : iso639Part1(view.descriptionLanguage());
        element("desc", view.description(), descLang);
    }
    categories(view);
    // xmltv_ns counts from zero and its third field, the part, stays empty: season 1, episode 8
    // gives "0.7.".
    if (season > 0)
        episodeNumber("xmltv_ns",
                      std::to_string(season - 1) + "." + std::to_string(episode - 1) + ".");
    if (!view.programmeCrid().empty()) episodeNumber("crid", view.programmeCrid());
    pictureSoundAndSubtitles(view);
    rating(view);
}

void cXmltvWriter::episodeNumber(const char* system, const std::string& text) {
    if (_failed) return;
    _failed = xmlTextWriterStartElement(_writer, x("episode-num")) < 0 ||
              xmlTextWriterWriteAttribute(_writer, x("system"), x(system)) < 0 ||
              xmlTextWriterWriteString(_writer, x(xmlText(text).c_str())) < 0 ||
              xmlTextWriterEndElement(_writer) < 0;
}

void cXmltvWriter::categories(const cEventView& view) {
    for (const int content : view.contents()) {
        // A zero byte or one the vocabulary lacks gives no category. The names are tagged "en"
        // whatever the event's language.
        const std::string text = content != 0 ? genreText(content) : "";
        if (!text.empty()) element("category", text, "en");
    }
}

void cXmltvWriter::pictureSoundAndSubtitles(const cEventView& view) {
    bool hd = false, wide = false;
    int sound = -1;
    std::vector<const char*> subtitles;
    for (const auto& component : view.components()) {
        const int content = component.first, type = component.second;
        const bool video = content == 0x01 || content == 0x05;
        if (video && type >= 0x09 && type <= 0x10) hd = true;
        if (video && (type == 0x02 || type == 0x03 || type == 0x04 || type == 0x06 ||
                      type == 0x07 || type == 0x08))
            wide = true;
        // Only the first sound component counts, even when its type has no word below: types 0x01
        // then 0x05 give no audio element.
        if (content == 0x02 && sound < 0) sound = type;
        if (content == 0x03 && type == 0x01) subtitles.push_back("teletext");
        if (content == 0x03 && type == 0x30) subtitles.push_back("deaf-signed");
    }
    if ((hd || wide) && !_failed) {
        _failed = xmlTextWriterStartElement(_writer, x("video")) < 0;
        // High definition takes precedence: an event with both kinds of video component gets the
        // quality and no aspect.
        if (hd) {
            element("quality", "HDTV");
        } else {
            element("aspect", "16:9");
        }
        _failed = _failed || xmlTextWriterEndElement(_writer) < 0;
    }
    // One <audio> a programme: its first sound component.
    const char* stereo = sound == 0x03   ? "stereo"
                         : sound == 0x05 ? "surround"
                         : sound == 0x40 ? "audio described"
                                         : nullptr;
    if (stereo != nullptr && !_failed) {
        _failed = xmlTextWriterStartElement(_writer, x("audio")) < 0;
        element("stereo", stereo);
        _failed = _failed || xmlTextWriterEndElement(_writer) < 0;
    }
    for (const char* type : subtitles) {
        if (_failed) break;
        _failed = xmlTextWriterStartElement(_writer, x("subtitles")) < 0 ||
                  xmlTextWriterWriteAttribute(_writer, x("type"), x(type)) < 0 ||
                  xmlTextWriterEndElement(_writer) < 0;
    }
}

void cXmltvWriter::rating(const cEventView& view) {
    // An age of zero or less means no rating, so no element is started.
    if (view.minimumAge() <= 0 || _failed) return;
    _failed = xmlTextWriterStartElement(_writer, x("rating")) < 0 ||
              xmlTextWriterWriteAttribute(_writer, x("system"),
                                          x(ratingSystemOf(view.ratingCountry()).c_str())) < 0;
    element("value", std::to_string(view.minimumAge()));
    _failed = _failed || xmlTextWriterEndElement(_writer) < 0;
}

bool cXmltvWriter::close() {
    if (_writer == nullptr) return false;
    // Ending the document also closes the root element left open by open(). After an earlier
    // failure this is skipped, but the flush and the release below still run.
    const bool ended = !_failed && xmlTextWriterEndDocument(_writer) >= 0;
    const bool flushed = xmlTextWriterFlush(_writer) >= 0;
    xmlFreeTextWriter(_writer);
    _writer = nullptr;
    // A second call finds no writer and returns false, so the result of the first call is the one
    // to keep.
    return ended && flushed;
}
