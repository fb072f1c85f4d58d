/*
 * Reads a guide channel's id as text, for the name, country or region it spells. Two shapes are
 * told apart by a colon: a name, a dot, a country and perhaps a feed after "@" ("SkyNews.uk@HD"),
 * or a site's id, whose channel is a slug after the colon. No state is kept, so the functions may
 * be called in any order. An id that does not fit the shape asked for gives "", which callers must
 * take as the id saying nothing.
 */
#include "map/channelid.h"

#include <algorithm>
#include <cctype>

#include "base/asciitext.h"
#include "map/channelname.h"

namespace {

// The countries' two-letter codes (ISO 3166), and the UK's domain "uk",
// each between blanks.
const char kCountryCodes[] =
    " ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq"
    " br bs bt bv bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm"
    " do dz ec ee eg eh er es et fi fj fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs"
    " gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn"
    " kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo mp mq"
    " mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm"
    " pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv"
    " sx sy sz tc td tf tg th tj tk tl tm tn to tr tt tv tw tz ua ug uk um us uy uz va vc ve vg"
    " vi vn vu wf ws ye yt za zm zw ";

}  // namespace

// The feed is read as the end of a made-up name and counts only if readChannelName finds a region
// there. The feed comes back as the id spells it, not the region as read.
std::string regionOfFeed(const std::string& id) {
    const size_t at = id.rfind('@');
    if (at == std::string::npos || at + 1 == id.size()) return "";
    const std::string feed = id.substr(at + 1);
    return readChannelName("Channel " + feed).region.empty() ? "" : feed;
}

namespace {

// An id's name with blanks where a capital follows a small letter
// ("ProSiebenMaxx" is "Pro Sieben Maxx"). Capitals that run into small
// letters stay one word ("GREATromance", "BBCOne"): which capital starts
// the next word the id does not say, and a word may stand for two.
std::string partedAtCapitals(const std::string& name) {
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i > 0 && lower(name[i - 1]) && upper(name[i])) out += ' ';
        out += name[i];
    }
    return out;
}

// False for empty text, so an optional part must be tested for emptiness first, as nameOfId does
// with the feed.
bool isAlnumText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return isalnum(static_cast<unsigned char>(c)) != 0;
    });
}

}  // namespace

// "SkyNews.uk@HD" gives "Sky News HD". The country is checked for its form only, not against
// kCountryCodes; "a.b.uk" gives "", its country being read as "b.uk".
std::string nameOfId(const std::string& id) {
    const size_t dot = id.find('.');
    if (dot == 0 || dot == std::string::npos || isSitesId(id)) return "";
    const size_t at = id.find('@', dot);
    const std::string name = id.substr(0, dot);
    const std::string country = id.substr(dot + 1, at == std::string::npos ? at : at - dot - 1);
    if (!isAlnumText(name) || country.size() != 2 || !isAlnumText(country)) return "";
    const std::string feed = at == std::string::npos ? "" : id.substr(at + 1);
    if (!feed.empty() && !isAlnumText(feed)) return "";
    const std::string parted = partedAtCapitals(name);
    if (feed.empty() || feed == "UK" || feed == "SD") return parted;
    // "Plus1" becomes " +1". Without the size test a bare "Plus" would pass too, as all_of holds
    // for an empty range, and leave a lone "+".
    if (feed.compare(0, 4, "Plus") == 0 && feed.size() > 4 &&
        std::all_of(feed.begin() + 4, feed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return parted + " +" + feed.substr(4);
    return parted + " " + partedAtCapitals(feed);
}

std::string nameOfSlug(const std::string& id) {
    const size_t colon = id.rfind(':');
    if (colon == std::string::npos) return "";
    std::string slug = id.substr(colon + 1);
    const bool lowerWords = std::all_of(slug.begin(), slug.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    // A slug of one word gives "": without a hyphen nothing shows it to be a name in words.
    if (!lowerWords || slug.find('-') == std::string::npos) return "";
    std::replace(slug.begin(), slug.end(), '-', ' ');
    return slug;
}

// The countries' two-letter codes (ISO 3166), and the UK's domain "uk",
// each between blanks.

std::string countryOfChannel(const std::string& id) {
    const size_t colon = id.find(':');
    std::string country;
    if (colon != std::string::npos) {
        // The last dot before the colon counts, so "site.co.uk:film-four" gives "uk".
        const size_t dot = id.rfind('.', colon);
        if (dot != std::string::npos) country = id.substr(dot + 1, colon - dot - 1);
    } else {
        const size_t dot = id.find('.');
        // Without "@" the count wraps to a huge number, which substr cuts to the end of the id.
        if (dot != std::string::npos) country = id.substr(dot + 1, id.find('@', dot) - dot - 1);
    }
    country = asciiLowerText(country);
    // The length test keeps out text such as "ad ae", which the search alone would find.
    const bool known = country.size() == 2 &&
                       std::string(kCountryCodes).find(" " + country + " ") != std::string::npos;
    return known ? country : "";
}

bool namesOfTheUk(const std::string& country) { return country == "uk" || country == "ie"; }

bool isSitesId(const std::string& id) {
    const size_t colon = id.find(':');
    // Without "@" find gives npos, above every position, so a colon anywhere will do.
    return colon != std::string::npos && colon < id.find('@');
}
