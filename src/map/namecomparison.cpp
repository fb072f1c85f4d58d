#include "map/namecomparison.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "guide/cchannelmap.h"
#include "map/namewords.h"

namespace {

bool isLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isLetters(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), isLetter);
}

// What the word tables say of a word, looked up once.
struct tWordFacts {
    std::string digits;  // the number a number word stands for
    bool channel = false, joining = false, article = false, platform = false;
    bool feed = false, temporary = false, radio = false;
    std::string country, countryCode;    // a country's name; a code, which counts at a name's end
    std::string language, languageCode;  // likewise
};

template <size_t N>
void mark(std::unordered_map<std::string, tWordFacts>& facts, const char* const (&list)[N],
          bool tWordFacts::*flag) {
    for (const char* word : list) facts[word].*flag = true;
}

const tWordFacts& factsOf(const std::string& word) {
    static const std::unordered_map<std::string, tWordFacts> facts = [] {
        std::unordered_map<std::string, tWordFacts> f;
        for (const auto& number : kNumberWords) f[number[0]].digits = number[1];
        mark(f, kChannelWords, &tWordFacts::channel);
        mark(f, kJoiningWords, &tWordFacts::joining);
        mark(f, kArticles, &tWordFacts::article);
        mark(f, kPlatformWords, &tWordFacts::platform);
        mark(f, kFeedWords, &tWordFacts::feed);
        mark(f, kTemporaryWords, &tWordFacts::temporary);
        mark(f, kRadioWords, &tWordFacts::radio);
        for (const tCountryNames& country : kCountries) {
            for (const char* name : country.names) {
                if (name == nullptr) break;
                (std::string(name).size() > 2 ? f[name].country : f[name].countryCode) =
                    country.code;
            }
        }
        for (const tLanguageNames& language : kLanguages) {
            for (const char* name : language.names) {
                if (name == nullptr) break;
                (std::string(name).size() > 3 ? f[name].language : f[name].languageCode) =
                    language.code;
            }
        }
        return f;
    }();
    static const tWordFacts none;
    const auto found = facts.find(word);
    return found == facts.end() ? none : found->second;
}

bool isLinkWord(const std::string& word) {
    const tWordFacts& facts = factsOf(word);
    return facts.joining || facts.article;
}

// The number words that spell each number.
const std::vector<std::string>& numberWordsOf(const std::string& digits) {
    static const std::unordered_map<std::string, std::vector<std::string>> words = [] {
        std::unordered_map<std::string, std::vector<std::string>> w;
        for (const auto& number : kNumberWords) w[number[1]].push_back(number[0]);
        return w;
    }();
    static const std::vector<std::string> none;
    const auto found = words.find(digits);
    return found == words.end() ? none : found->second;
}

// The forms a word takes as a number: itself, its digits, or for digits
// every number word that spells them.
std::vector<std::string> numberForms(const std::string& word) {
    std::vector<std::string> forms = {word};
    const std::string& digits = factsOf(word).digits;
    if (!digits.empty()) forms.push_back(digits);
    if (isNumberWord(word)) {
        const std::vector<std::string>& spelt = numberWordsOf(word);
        forms.insert(forms.end(), spelt.begin(), spelt.end());
    }
    return forms;
}

bool sameNumber(const std::string& a, const std::string& b) {
    const std::string& da = isNumberWord(a) ? a : factsOf(a).digits;
    const std::string& db = isNumberWord(b) ? b : factsOf(b).digits;
    return !da.empty() && da == db;
}

// Whether `word` from `at` on is `parts` from `first` on written together,
// a number in any of its forms ("prosieben" is "pro" "7").
bool joins(const std::string& word, size_t at, const std::vector<std::string>& parts, size_t first,
           size_t last) {
    if (first == last) return at == word.size();
    for (const std::string& form : numberForms(parts[first])) {
        if (word.compare(at, form.size(), form) == 0 &&
            joins(word, at + form.size(), parts, first + 1, last))
            return true;
    }
    return false;
}

// A German spelling without its umlaut ("oe" for "ö", which folding makes "o").
std::string withoutUmlautE(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == 'e' && i > 0 &&
            (word[i - 1] == 'a' || word[i - 1] == 'o' || word[i - 1] == 'u'))
            continue;
        out += word[i];
    }
    return out;
}

// Whether two long words differ by one letter changed, added or left out.
bool oneLetterOff(const std::string& a, const std::string& b) {
    if (a.size() < 6 || b.size() < 6 || !isLetters(a) || !isLetters(b)) return false;
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& shorter = a.size() >= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1) return false;
    size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i]) ++i;
    if (longer.size() == shorter.size())
        return longer.compare(i + 1, std::string::npos, shorter, i + 1, std::string::npos) == 0;
    return longer.compare(i + 1, std::string::npos, shorter, i, std::string::npos) == 0;
}

// Whether the letters of `shorter` are in `longer` in order, the first
// first: a broadcaster's shortening ("nds" of "niedersachsen").
bool lettersInOrder(const std::string& shorter, const std::string& longer) {
    if (shorter.size() < 2 || shorter.size() >= longer.size() || shorter[0] != longer[0])
        return false;
    size_t at = 0;
    for (const char c : longer)
        if (at < shorter.size() && c == shorter[at]) ++at;
    return at == shorter.size();
}

// How one word stands for another, if it does; kWordLinks for not at all.
// Whether two words name one language or one country ("Deutsch",
// "German"; "Österreich", "AT").
bool sameLanguageOrCountry(const std::string& a, const std::string& b) {
    const tWordFacts& x = factsOf(a);
    const tWordFacts& y = factsOf(b);
    const std::string& lx = x.language.empty() ? x.languageCode : x.language;
    const std::string& ly = y.language.empty() ? y.languageCode : y.language;
    const std::string& cx = x.country.empty() ? x.countryCode : x.country;
    const std::string& cy = y.country.empty() ? y.countryCode : y.country;
    return (!lx.empty() && lx == ly) || (!cx.empty() && cx == cy);
}

// Whether `longer` is `shorter` and a number written together ("bbcone"
// is "bbc" "one"): not a shortening, another channel's name.
bool goesOnWithANumber(const std::string& shorter, const std::string& longer) {
    if (longer.compare(0, shorter.size(), shorter) != 0) return false;
    const std::string rest = longer.substr(shorter.size());
    return !factsOf(rest).digits.empty();
}

// How one word stands for another, if it does; kWordLinks for not at all.
// A word of one letter stands for a word it begins only as an initial
// (LINK_INITIALS), which a name's other words must bear out.
tWordLink linkOfWords(const std::string& a, const std::string& b, bool letters) {
    if (a == b) return LINK_SAME;

    if (sameNumber(a, b)) return LINK_NUMBER;
    if (sameLanguageOrCountry(a, b)) return LINK_SPELLING;
    if (!isLetters(a) || !isLetters(b)) return kWordLinks;
    if (withoutUmlautE(a) == withoutUmlautE(b) || oneLetterOff(a, b)) return LINK_SPELLING;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    // "TV" is not the start of "TVSud" (though "FS" may be "Fernsehen").
    if (factsOf(shorter).channel) return kWordLinks;
    if (shorter.size() == 1) return letters && longer[0] == shorter[0] ? LINK_INITIALS : kWordLinks;
    if (goesOnWithANumber(shorter, longer)) return kWordLinks;
    // A word cut short keeps a fair part of it ("Lon", "Scot", "Sp" of
    // "Sports"), not two letters of a long one ("TV" of "TVIlede").
    if (longer.compare(0, shorter.size(), shorter) == 0)
        return shorter.size() * 5 < longer.size() * 2 && longer.size() > 6 ? kWordLinks
                                                                           : LINK_PREFIX;
    if (lettersInOrder(shorter, longer)) return LINK_ABBREVIATION;
    return kWordLinks;
}

// Whether `word` from `at` on is spelt by the beginnings of `full` from
// `first` to `last`, each word giving one letter at least (a joining word
// or article may give none); `initials` tells whether each gave one only.
bool spells(const std::string& word, size_t at, const std::vector<std::string>& full, size_t first,
            size_t last, bool& initials) {
    // An acronym may end in "TV", which the full name leaves out ("HGTV" of
    // "Home & Garden").
    if (first == last) return at == word.size() || word.compare(at, std::string::npos, "tv") == 0;
    if (at == word.size()) return false;
    const std::string& next = full[first];
    // A joining word or article between two others may give no letter.
    if (isLinkWord(next) && first + 1 < last && spells(word, at, full, first + 1, last, initials))
        return true;
    for (size_t n = std::min(next.size(), word.size() - at); n > 0; --n) {
        if (word.compare(at, n, next, 0, n) != 0) continue;
        bool rest = true;
        if (spells(word, at + n, full, first + 1, last, rest)) {
            initials = rest && n == 1;
            return true;
        }
    }
    return false;
}

// Whether `word` from `at` on is made of letters of each of `full`'s words
// from `first` to `last` in turn, each part beginning with its word's first
// letter, its other letters in that word in order ("RhlPf" of "Rheinland
// Pfalz", "NRW" of "Nordrhein Westfalen"); a joining word or article may
// give none.
bool lettersOfEach(const std::string& word, size_t at, const std::vector<std::string>& full,
                   size_t first, size_t last) {
    if (first == last) return at == word.size();
    if (at == word.size()) return false;
    const std::string& next = full[first];
    if (isLinkWord(next) && first + 1 < last && lettersOfEach(word, at, full, first + 1, last))
        return true;
    if (word[at] != next[0]) return false;
    // The part taken from `next`: its first letter, then letters of it in order.
    size_t end = at + 1, inNext = 1;
    if (lettersOfEach(word, end, full, first + 1, last)) return true;
    while (end < word.size()) {
        while (inNext < next.size() && next[inNext] != word[end]) ++inNext;
        if (inNext == next.size()) return false;
        ++inNext;
        ++end;
        if (lettersOfEach(word, end, full, first + 1, last)) return true;
    }
    return false;
}

// How `word` stands for the run of words `full[first, last)`, if it does.
tWordLink linkOfRun(const std::string& word, const std::vector<std::string>& full, size_t first,
                    size_t last) {
    if (joins(word, 0, full, first, last)) return LINK_JOINED;
    // Written together with an umlaut one way and without the other ("TeleZüri", "Tele Zueri").
    std::vector<std::string> plain;
    for (size_t i = first; i < last; ++i) plain.push_back(withoutUmlautE(full[i]));
    if (joins(withoutUmlautE(word), 0, plain, 0, plain.size())) return LINK_JOINED;
    // "TV" is no one's initials ("Toulon Var").
    if (factsOf(word).channel) return kWordLinks;
    if (!isLetters(word) || word.size() < 2 || word.size() > 6) return kWordLinks;
    // An abbreviation keeps the first letter of its first and last words.
    bool initials = true;
    if (word[0] != full[first][0]) return kWordLinks;
    if (spells(word, 0, full, first, last, initials))
        return initials ? LINK_INITIALS : LINK_ABBREVIATION;
    return lettersOfEach(word, 0, full, first, last) ? LINK_ABBREVIATION : kWordLinks;
}

// How strongly the alignment prefers a link of each kind, and what a lone
// word costs it: an order of preference, not evidence.
int alignmentGain(tWordLink link) {
    static const int kGain[kWordLinks] = {10, 9, 9, 7, 5, 5, 6};
    return kGain[link];
}

// A brand leaves its names only where it is this short (a broadcaster's
// initials: "U&").
constexpr size_t kLongestBrand = 2;

// One name's words as the comparison sees them.
enum tSideOf { kGuideSide, kServiceSide };
struct tSide {
    const std::vector<std::string>& words;
    const std::set<std::string>* brands;
    tSideOf words_;
    std::vector<tLoneWord> kinds = {};  // of each word, what it is alone (loneKind)
};
tLoneWord loneKind(const tSide& side, size_t at, const tNameContext& context) {
    const std::vector<std::string>& words = side.words;
    const std::string& word = words[at];
    const tWordFacts& facts = factsOf(word);
    const bool last = at + 1 == words.size();
    const bool beforeNumber = !last && isNumberWord(words[at + 1]);
    // "Radio" says what kind of channel it is, as "TV" does; the radio
    // marker weighs that (tNameEvidence::otherRadio).
    if (facts.channel || facts.radio) return LONE_CHANNEL;
    if ((facts.joining || facts.article) && !last && !beforeNumber && (at > 0 || facts.article))
        return LONE_LINK;
    if (facts.platform) return LONE_PLATFORM;
    // A brand of a letter or two that leads names of their own: "U&Yesterday"
    // is "Yesterday", but "MULTISPORTS 1" is not "1", nor "rbb Berlin" "Berlin".
    if (at == 0 && word.size() <= kLongestBrand && side.brands != nullptr &&
        side.brands->count(word) != 0 &&
        std::any_of(words.begin() + 1, words.end(),
                    [](const std::string& w) { return w.size() > 1 && !isNumberWord(w); }))
        return LONE_BRAND;
    // A country or language that begins a name is the name's ("France 3").
    if (at > 0) {
        const std::string& country = !facts.country.empty() ? facts.country
                                     : last                 ? facts.countryCode
                                                            : facts.country;
        if (!country.empty()) return country == context.homeCountry ? LONE_HOME : LONE_FOREIGN;
        const std::string& language = !facts.language.empty() ? facts.language
                                      : last                  ? facts.languageCode
                                                              : facts.language;
        if (!language.empty()) {
            const bool home = std::find(context.homeLanguages.begin(), context.homeLanguages.end(),
                                        language) != context.homeLanguages.end();
            return home ? LONE_HOME : LONE_FOREIGN;
        }
        if (facts.feed) return LONE_FEED;
    }
    if (facts.temporary) return LONE_TEMPORARY;
    if (word == "1") return LONE_ONE;
    // A number of two digits or more is part of a brand ("HSE24"), not a
    // channel's place in a family ("ITV2").
    if (isNumberWord(word) && word.size() > 1) return LONE_LARGE_NUMBER;
    if (isNumberWord(word) || !facts.digits.empty()) return LONE_NUMBER;
    if (side.words_ == kGuideSide && word.size() >= 3 && context.serviceWords != nullptr &&
        context.serviceWords->count(word) != 0)
        return LONE_NAMING;
    return LONE_OTHER;
}

bool tellsApart(tLoneWord kind) {
    return kind == LONE_FOREIGN || kind == LONE_FEED || kind == LONE_TEMPORARY ||
           kind == LONE_NUMBER || kind == LONE_LARGE_NUMBER || kind == LONE_TRAILING ||
           kind == LONE_NAMING || kind == LONE_OTHER;
}

// Words that add nothing where they lead a name ("Channel 5" is "5").
bool addsNothing(tLoneWord kind) {
    return kind == LONE_CHANNEL || kind == LONE_LINK || kind == LONE_PLATFORM ||
           kind == LONE_BRAND || kind == LONE_HOME;
}

int loneCost(tLoneWord kind) {
    return kind == LONE_OTHER || kind == LONE_NAMING || kind == LONE_NUMBER ? 3 : 1;
}

// The best alignment of two names' words, as the steps it takes.
struct tStep {
    enum { GUIDE_LONE, SERVICE_LONE, LINK } kind;
    size_t guideWords, serviceWords;  // how many of each the step takes
    tWordLink link;
    bool guideShortens;  // a shortening link whose short side is the guide's
};

bool isShortening(tWordLink link) {
    return link == LINK_PREFIX || link == LINK_ABBREVIATION || link == LINK_INITIALS;
}

class cAlignment {
  public:
    // `letters`: whether a letter may stand for a word it begins.
    cAlignment(const tSide& guide, const tSide& service, bool letters)
        : _guide(guide), _service(service), _letters(letters) {}

    std::vector<tStep> best() {
        const size_t n = _guide.words.size(), m = _service.words.size();
        _gain.assign((n + 1) * (m + 1), 0);
        _choice.assign((n + 1) * (m + 1), tStep{tStep::GUIDE_LONE, 0, 0, kWordLinks, false});
        for (size_t i = n + 1; i-- > 0;) {
            for (size_t j = m + 1; j-- > 0;) {
                if (i == n && j == m) continue;
                solve(i, j);
            }
        }
        std::vector<tStep> steps;
        for (size_t i = 0, j = 0; i < n || j < m;) {
            const tStep step = _choice[at(i, j)];
            steps.push_back(step);
            i += step.guideWords;
            j += step.serviceWords;
        }
        return steps;
    }

  private:
    static const size_t kLongestRun = 4;

    size_t at(size_t i, size_t j) const { return i * (_service.words.size() + 1) + j; }

    void consider(size_t i, size_t j, const tStep& step, int gain, bool& any) {
        const int total = gain + _gain[at(i + step.guideWords, j + step.serviceWords)];
        if (!any || total > _gain[at(i, j)]) {
            _gain[at(i, j)] = total;
            _choice[at(i, j)] = step;
            any = true;
        }
    }

    void solve(size_t i, size_t j) {
        const std::vector<std::string>& g = _guide.words;
        const std::vector<std::string>& s = _service.words;
        bool any = false;
        if (i < g.size())
            consider(i, j, {tStep::GUIDE_LONE, 1, 0, kWordLinks, false}, -loneCost(_guide.kinds[i]),
                     any);
        if (j < s.size())
            consider(i, j, {tStep::SERVICE_LONE, 0, 1, kWordLinks, false},
                     -loneCost(_service.kinds[j]), any);
        if (i == g.size() || j == s.size()) return;
        const tWordLink one = linkOfWords(g[i], s[j], _letters);
        if (one != kWordLinks)
            consider(i, j, {tStep::LINK, 1, 1, one, isShortening(one) && g[i].size() < s[j].size()},
                     alignmentGain(one), any);
        for (size_t k = 2; k <= kLongestRun; ++k) {
            if (j + k <= s.size()) {
                const tWordLink run = linkOfRun(g[i], s, j, j + k);
                if (run != kWordLinks)
                    consider(i, j, {tStep::LINK, 1, k, run, isShortening(run)}, alignmentGain(run),
                             any);
            }
            if (i + k <= g.size()) {
                const tWordLink run = linkOfRun(s[j], g, i, i + k);
                if (run != kWordLinks)
                    consider(i, j, {tStep::LINK, k, 1, run, false}, alignmentGain(run), any);
            }
        }
    }

    const tSide& _guide;
    const tSide& _service;
    const bool _letters;
    std::vector<int> _gain;
    std::vector<tStep> _choice;
};

// One more word in a count, which stays at its largest past it.
void count(tWordCount& words) {
    if (words < std::numeric_limits<tWordCount>::max()) ++words;
}

// Whether a letter that stands for a word ("F" of "F3" for "France") has a
// word of three letters or more linked beside it to bear it out: "E4" is
// not "Eurosport 4".
bool lettersBorneOut(const std::vector<tStep>& steps, const std::vector<std::string>& guide,
                     const std::vector<std::string>& service) {
    bool letter = false, borne = false;
    size_t i = 0, j = 0;
    for (const tStep& step : steps) {
        if (step.kind == tStep::LINK) {
            const bool single = step.guideWords == 1 && step.serviceWords == 1 &&
                                (guide[i].size() == 1 || service[j].size() == 1);
            if (single && step.link == LINK_INITIALS)
                letter = true;
            else if (step.link != LINK_NUMBER && guide[i].size() >= 3 && service[j].size() >= 3)
                borne = true;
        }
        i += step.guideWords;
        j += step.serviceWords;
    }
    return !letter || borne;
}

bool sameButForPlatform(const tNameEvidence& e, const tChannelName& guide,
                        const tChannelName& service) {
    if (e.guideLone[LONE_PLATFORM] == 0 || e.linked() != e.links[LINK_SAME]) return false;
    for (int kind = 0; kind < kLoneWords; ++kind)
        if ((kind != LONE_PLATFORM && e.guideLone[kind] != 0) || e.serviceLone[kind] != 0)
            return false;
    return guide.quality == service.quality && guide.timeshift == service.timeshift &&
           guide.region == service.region;
}

tQualityRelation qualityRelation(const tChannelName& guide, const tChannelName& service,
                                 bool boxNamesHd) {
    if (guide.quality == service.quality) return QUALITY_SAME;
    const auto rank = [](const std::string& q) { return q.empty() ? 0 : q == "hd" ? 1 : 2; };
    if (rank(guide.quality) > rank(service.quality))
        return boxNamesHd ? QUALITY_GUIDE_HIGHER : QUALITY_UNSAID;
    return QUALITY_GUIDE_LOWER;
}

tRegionRelation regionRelation(const tChannelName& guide, const tChannelName& service,
                               const std::set<std::string>& streamRegions) {
    if (guide.region.empty()) return service.region.empty() ? REGION_NONE : REGION_SERVICE_ONLY;
    if (!service.region.empty())
        return regionCovers(guide.region, service.region) ? REGION_SAME : REGION_OTHER;
    // A bare compass point names no one region: ITV's West is not the BBC's.
    if (streamRegions.empty() || guide.compassRegion) return REGION_GUIDE_ONLY;
    for (const std::string& region : streamRegions)
        if (regionCovers(guide.region, region)) return REGION_STREAM;
    return REGION_OTHER;
}

}  // namespace

bool isPlatformWord(const std::string& word) { return factsOf(word).platform; }
bool isChannelWord(const std::string& word) { return factsOf(word).channel; }

int tNameEvidence::linked() const {
    int count = 0;
    for (const int n : links) count += n;
    return count;
}

bool tNameEvidence::wordsAgree() const {
    for (int kind = 0; kind < kLoneWords; ++kind) {
        if (!tellsApart(static_cast<tLoneWord>(kind))) continue;
        // A service the box marks as new ("RiC NEU") is the channel all the same.
        if (guideLone[kind] != 0 || (serviceLone[kind] != 0 && kind != LONE_TEMPORARY))
            return false;
    }
    // Shortenings alone agree with too many names ("MTV" of "Moselle TV"):
    // some word must be the other's, in full.
    return linked() > 0 && (sameKey || serviceInFull || wholeLetters >= kWholeLetters);
}

std::string countryOfWord(const std::string& word, bool lastWord) {
    const tWordFacts& facts = factsOf(word);
    return !facts.country.empty() ? facts.country : lastWord ? facts.countryCode : "";
}

std::string languageOfWord(const std::string& word, bool lastWord) {
    const tWordFacts& facts = factsOf(word);
    return !facts.language.empty() ? facts.language : lastWord ? facts.languageCode : "";
}

tNameEvidence compareNames(const tChannelName& guide, const tChannelName& service,
                           const std::set<std::string>& streamRegions, const tNameContext& context,
                           tNameDifference* difference) {
    tNameEvidence evidence;
    evidence.sameKey = !guide.key.empty() && guide.key == service.key;
    tSide guideSide{guide.words, context.guideBrands, kGuideSide};
    tSide serviceSide{service.words, context.serviceBrands, kServiceSide};
    for (size_t i = 0; i < guide.words.size(); ++i)
        guideSide.kinds.push_back(loneKind(guideSide, i, context));
    for (size_t j = 0; j < service.words.size(); ++j)
        serviceSide.kinds.push_back(loneKind(serviceSide, j, context));
    std::vector<tStep> steps = cAlignment(guideSide, serviceSide, true).best();
    if (!context.lettersAlone && !lettersBorneOut(steps, guide.words, service.words))
        steps = cAlignment(guideSide, serviceSide, false).best();
    // Where the service's last word is linked: the guide's words after it
    // trail the service's whole name.
    size_t serviceLinkedTo = 0, guideAfterLast = guide.words.size();
    {
        size_t i = 0, j = 0;
        for (const tStep& step : steps) {
            i += step.guideWords;
            j += step.serviceWords;
            if (step.kind == tStep::LINK && j == service.words.size()) guideAfterLast = i;
            if (step.kind == tStep::LINK) serviceLinkedTo = j;
        }
    }
    const bool serviceWhole = serviceLinkedTo == service.words.size();
    bool leading = true;     // no word has been linked yet
    bool shortened = false;  // some link is a shortening
    bool trailing = false;
    size_t i = 0, j = 0;
    for (const tStep& step : steps) {
        if (step.kind == tStep::GUIDE_LONE) {
            tLoneWord kind = guideSide.kinds[i];
            if ((kind == LONE_OTHER || kind == LONE_NAMING) && serviceWhole &&
                i >= guideAfterLast && kind != LONE_NAMING)
                kind = LONE_TRAILING;
            // The words that trail the service's name are one finding.
            if (kind != LONE_TRAILING || !trailing) count(evidence.guideLone[kind]);
            trailing = trailing || kind == LONE_TRAILING;
            if (difference != nullptr && tellsApart(kind))
                difference->guideOnly.push_back(guide.words[i]);
            leading = leading && addsNothing(kind);
        } else if (step.kind == tStep::SERVICE_LONE) {
            const tLoneWord kind = serviceSide.kinds[j];
            count(evidence.serviceLone[kind]);
            if (difference != nullptr && tellsApart(kind))
                difference->serviceOnly.push_back(service.words[j]);
            leading = leading && addsNothing(kind);
        } else {
            count(evidence.links[step.link]);
            if (step.guideShortens) count(evidence.guideShortens);
            if (!isShortening(step.link) && step.link != LINK_INITIALS) {
                for (size_t k = i; k < i + step.guideWords; ++k)
                    if (!factsOf(guide.words[k]).channel)
                        evidence.wholeLetters += static_cast<int>(guide.words[k].size());
            } else {
                shortened = true;
            }
            if (leading) evidence.firstLinked = true;
            leading = false;
        }
        i += step.guideWords;
        j += step.serviceWords;
    }
    evidence.quality = qualityRelation(guide, service, context.boxNamesHd);
    evidence.otherTimeshift = guide.timeshift != service.timeshift;
    evidence.otherRadio = guide.radio != service.radio;
    evidence.region = regionRelation(guide, service, streamRegions);
    // Linked in full: every word of the service's name, none by a shortening
    // ("Channel 5" for "5", not "Hamburg 1" for "hr1").
    evidence.serviceInFull = !shortened && evidence.linked() > 0;
    for (int kind = 0; kind < kLoneWords && evidence.serviceInFull; ++kind)
        if (kind != LONE_CHANNEL && kind != LONE_LINK && evidence.serviceLone[kind] != 0)
            evidence.serviceInFull = false;
    // The same name but for the platform a guide lists it for.
    if (!evidence.sameKey) evidence.sameKey = sameButForPlatform(evidence, guide, service);
    return evidence;
}
