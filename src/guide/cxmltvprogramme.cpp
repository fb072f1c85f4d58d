/*
 * Reads the child elements of one programme and assembles them into a cXmltvData. As the elements
 * may come in any order, readProgrammeDetails first gathers the texts by kind and most other facts
 * in a tProgrammeFacts, and settles the choices between them after the walk; genres and the age
 * rating go into the record at once. chooseText then picks the language, and keepFacts turns the
 * facts into sentences, components and CRIDs. The record's lists are appended to, so it should
 * come in fresh. readProgrammeTitle walks the same elements for the title alone.
 */
#include "guide/cxmltvprogramme.h"

#include <algorithm>
#include <vector>

#include "base/asciitext.h"
#include "dvb/genre.h"

namespace {

// The titles of other languages a programme keeps, for its id to follow it
// when the run's language changes; guides give two or three.
const size_t kMostOtherTitles = 8;

// A text in one language, as a guide gives titles, sub-titles and descriptions.
struct tLangText {
    // As the guide writes it, possibly empty; compared through iso639Part2, not as it stands.
    std::string lang;
    std::string text;
};

// The text in the preferred language, else the first.
const tLangText* chooseText(const std::vector<tLangText>& texts, const std::string& preferred) {
    // The result points into `texts`, so it holds as long as that vector lives unchanged.
    if (texts.empty()) return nullptr;
    if (!preferred.empty()) {
        // Both codes go through iso639Part2, so that two spellings of one language can meet. A
        // text without a language matches no preference; it can still be taken as the first one.
        const std::string wanted = iso639Part2(preferred);
        for (const tLangText& t : texts) {
            if (!t.lang.empty() && iso639Part2(t.lang) == wanted) return &t;
        }
    }
    return &texts.front();
}

// What a programme's elements say beyond its texts, gathered as they come.
struct tProgrammeFacts {
    // Each takes the first non-empty number of its numbering system; a later one does not replace
    // it.
    std::string onscreen, xmltvNs, progId, crid;
    std::string year;
    std::vector<std::string> countries, directors, actors, presenters, writers, guests;
    std::string stars;
    // More than one may be set; keepFacts decides which of them is told.
    bool repeat = false, isNew = false, premiere = false;
    bool wide = false, hd = false;
    std::vector<tComponent> sound, subtitles;
};

// Adds the pair unless the list has it. An audio text with "descri" in it and an <audio-described>
// element both give 0x02/0x40, which is kept once.
void addComponent(std::vector<tComponent>& list, U8 streamContent, U8 componentType) {
    for (const tComponent& c : list) {
        if (c.streamContent == streamContent && c.componentType == componentType) return;
    }
    list.push_back({streamContent, componentType});
}

// "Cast: A, B, C." — at most `most` names, a name's own final dot not doubled.
std::string sentence(const char* label, const std::vector<std::string>& names, size_t most) {
    // The label must not be empty, since back() needs a character. "Cast:" with "A" and "B Jr."
    // gives "Cast: A, B Jr." with a single dot at the end.
    std::string text = label;
    for (size_t i = 0; i < names.size() && i < most; ++i) text += (i ? ", " : " ") + names[i];
    if (text.back() != '.') text += '.';
    return text;
}

// The year a <date> gives: its first four characters, if they are digits.
std::string yearOf(const std::string& date) {
    // "20240131" gives "2024"; "199" and "May 1999" give "", which leaves the caller's year open
    // for a later <date>.
    if (date.size() < 4) return "";
    for (size_t i = 0; i < 4; ++i) {
        if (date[i] < '0' || date[i] > '9') return "";
    }
    return date.substr(0, 4);
}

// Cuts the actors alone; the other lists are passed a limit they cannot exceed.
const size_t kMostCast = 8;

// The sentences, components and CRIDs of a programme, from what its elements said.
void keepFacts(cXmltvData& record, const tProgrammeFacts& facts, const std::string& authority) {
    std::vector<std::string>& out = record.sentences;
    // The sum of the five lists is no smaller than any one of them, so as a limit it cuts nothing.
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
    // At most one of the three is told: a programme marked both <premiere> and <new> gets
    // "Premiere." and nothing more.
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
    // Sound and subtitles follow the video component, each in the order the guide gave them.
    for (const tComponent& c : facts.sound) record.components.push_back(c);
    for (const tComponent& c : facts.subtitles) record.components.push_back(c);
    // Made from the dd_progid number. If the guide has a CRID of its own, those of type 0x01 give
    // way to it below and the other types stay.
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

std::string readProgrammeTitle(cGuideParser& impl, const std::string& language) {
    std::vector<tLangText> titles;
    impl.forEachChild([&](const std::string& name) {
        if (name == "title") titles.push_back({impl.attribute("lang"), impl.text()});
    });
    // The pointer goes into the local list, so the text is copied out before the list is gone.
    const tLangText* title = chooseText(titles, language);
    return title == nullptr ? std::string() : title->text;
}

void readProgrammeDetails(cGuideParser& impl, cXmltvData& record, const std::string& language,
                          const std::string& authority) {
    std::vector<tLangText> titles, subTitles, descriptions;
    tProgrammeFacts facts;
    // Set by the first rating that yields an age; the <rating> elements after it are then passed
    // over.
    bool ratingFound = false;
    impl.forEachChild([&](const std::string& name) {
        if (name == "title" || name == "sub-title" || name == "desc") {
            const std::string lang = impl.attribute("lang");
            std::vector<tLangText>& texts = name == "title"       ? titles
                                            : name == "sub-title" ? subTitles
                                                                  : descriptions;
            texts.push_back({lang, impl.text()});
        } else if (name == "category") {
            // At most four contents are kept. A category that lookupGenre does not know, or that
            // gives 0, takes up no place.
            U8 content = 0;
            // Every category that names a content, in guide order, once.
            if (lookupGenre(impl.text(), content) && content != 0 && record.contents.size() < 4 &&
                std::find(record.contents.begin(), record.contents.end(), content) ==
                    record.contents.end())
                record.contents.push_back(content);
        } else if (name == "episode-num") {
            const std::string system = impl.attribute("system");
            const std::string number = impl.text();
            // An episode-num without a system counts as xmltv_ns; one of an unlisted system has no
            // slot and is dropped.
            std::string* slot = system == "onscreen"                     ? &facts.onscreen
                                : system.empty() || system == "xmltv_ns" ? &facts.xmltvNs
                                : system == "dd_progid"                  ? &facts.progId
                                : system == "crid"                       ? &facts.crid
                                                                         : nullptr;
            // An empty number leaves the slot open for the next element of the same system.
            if (slot != nullptr && slot->empty()) *slot = number;
        } else if (name == "rating" && !ratingFound) {
            // Read before going into the children, where attribute() would speak for the child.
            const std::string system = impl.attribute("system");
            impl.forEachChild([&](const std::string& part) {
                if (part != "value") return;
                const int age = minimumAgeOfRating(impl.text());
                // An age of 0 or less does not settle the matter: the next value, or the next
                // <rating>, gets its turn. Age and country are set together, so they come from the
                // same rating.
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
                // Roles outside the five are left out of the record.
                if (names == nullptr) return;
                const std::string person = impl.text();
                // An empty name would leave a gap between the commas of the sentence.
                if (!person.empty()) names->push_back(person);
            });
        } else if (name == "date") {
            // A date without a usable year leaves this empty, so the next <date> is tried.
            if (facts.year.empty()) facts.year = yearOf(impl.text());
        } else if (name == "country") {
            const std::string country = impl.text();
            if (!country.empty()) facts.countries.push_back(country);
        } else if (name == "star-rating") {
            impl.forEachChild([&](const std::string& part) {
                if (part != "value") return;
                const std::string value = impl.text();
                if (facts.stars.empty()) facts.stars = value;
            });
        } else if (name == "previously-shown" || name == "new" || name == "premiere") {
            // The element's presence is enough; its text and attributes are not looked at.
            bool& flag = name == "new"        ? facts.isNew
                         : name == "premiere" ? facts.premiere
                                              : facts.repeat;
            flag = true;
        } else if (name == "video") {
            impl.forEachChild([&](const std::string& part) {
                const std::string value =
                    part == "aspect" || part == "quality" ? impl.text() : std::string();
                // Once set, both flags stay set, also over several <video> elements. If both are,
                // keepFacts lets HD win.
                if (part == "aspect") facts.wide = facts.wide || isWideAspect(value);
                if (part == "quality") facts.hd = facts.hd || isHighDefinition(value);
            });
        } else if (name == "audio") {
            impl.forEachChild([&](const std::string& part) {
                if (part != "stereo") return;
                // In lower case, "Dolby Digital" becomes "dolby digital" and gives 0x02/0x05. The
                // tests are not exclusive: one text may add both surround and description.
                const std::string value = asciiLowerText(impl.text());
                if (value == "stereo") addComponent(facts.sound, 0x02, 0x03);
                if (value == "surround" || value.find("dolby") != std::string::npos)
                    addComponent(facts.sound, 0x02, 0x05);
                if (value.find("descri") != std::string::npos)
                    addComponent(facts.sound, 0x02, 0x40);
            });
        } else if (name == "audio-described") {
            addComponent(facts.sound, 0x02, 0x40);
        } else if (name == "subtitles") {
            const std::string type = impl.attribute("type");
            // Subtitles on screen are burnt in: nothing for a receiver to switch on.
            if (type == "teletext") addComponent(facts.subtitles, 0x03, 0x01);
            if (type == "deaf-signed") addComponent(facts.subtitles, 0x03, 0x30);
        }
    });
    // Without a title the record's title, language and other titles stay as they were.
    if (const tLangText* title = chooseText(titles, language)) {
        record.title = title->text;
        record.language = iso639Part2(title->lang);
        // The chosen title is told from the others by its address in the list; one with the same
        // words in another language is left out too.
        for (const tLangText& other : titles)
            if (&other != title && !other.text.empty() && other.text != title->text &&
                record.otherTitles.size() < kMostOtherTitles)
                record.otherTitles.push_back(other.text);
    }
    // Title, sub-title and description are chosen separately, so they may end up in different
    // languages when the guide lacks some.
    if (const tLangText* sub = chooseText(subTitles, language)) record.subTitle = sub->text;
    if (const tLangText* desc = chooseText(descriptions, language)) {
        record.description = desc->text;
        // A description without a language leaves descriptionLanguage untouched.
        if (!desc->lang.empty()) record.descriptionLanguage = iso639Part2(desc->lang);
    }
    // The on-screen number is shown as it stands; the xmltv_ns one is put into words only in its
    // absence.
    record.episode = !facts.onscreen.empty() ? facts.onscreen : xmltvNsEpisode(facts.xmltvNs);
    // The numbers are chosen apart from the text above: an on-screen form that yields no season
    // and episode falls back on xmltv_ns, though it is still the one shown.
    if (!onscreenSeasonEpisode(facts.onscreen, record.season, record.episodeNumber))
        xmltvNsSeasonEpisode(facts.xmltvNs, record.season, record.episodeNumber);
    // Last, because the precedence of flags and CRIDs needs all elements to have been seen.
    keepFacts(record, facts, authority);
}
