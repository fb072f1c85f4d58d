/*
 * Translates between genre words and DVB content bytes, in both directions. Going in, lookupGenre
 * trims a text and walks a lower-cased copy of the vocabulary, and the first row that matches
 * supplies the byte. Going out, contentName searches the second-level names for the exact byte and
 * otherwise falls back to the name of its high nibble. The two directions use separate tables, so
 * a trip through both normalises the wording: "Sitcom" becomes 0x14, which reads back as "comedy".
 * A byte added to one table does not appear in the other.
 */
#include "dvb/genre.h"

#include <string>
#include <vector>

#include "base/asciitext.h"

// Each text maps to the EN 300 468 content nibbles that name the same thing.
// "Entertainment" and "No Genre" say nothing about the content, hence 0x00.
const tGenre kGenreVocabulary[] = {
    // The Radio Times feed's documented genres.
    {"Film", 0x10},
    {"News and Current Affairs", 0x20},
    {"Interests", 0x23},
    {"Documentary", 0x23},
    {"Game show", 0x30},
    {"Sport", 0x40},
    {"Children", 0x50},
    {"Animation", 0x55},
    {"Music and Arts", 0x60},
    {"Religion", 0x73},
    {"Consumer", 0x82},
    {"Science", 0x90},
    {"Environment", 0x91},
    {"Travel", 0xA1},
    {"Cookery", 0xA5},
    {"Entertainment", 0x00},
    {"No Genre", 0x00},
    // Genres the feed writes besides those.
    {"Drama", 0x10},
    {"Sci-fi", 0x13},
    {"Comedy", 0x14},
    {"Sitcom", 0x14},
    {"Soap", 0x15},
    {"Current affairs", 0x20},
    {"Discussion/Debate", 0x24},
    {"Reality", 0x30},
    {"Talk show", 0x33},
    {"Music", 0x60},
    {"Arts and culture", 0x70},
    {"Factual", 0x90},
    {"Education", 0x90},
    {"Nature", 0x91},
    {"Home and property", 0xA0},
    {"Motoring", 0xA3},
    {"Food", 0xA5},
    // Categories that XMLTV guides of UK channels use.
    {"News", 0x20},
    {"Childrens", 0x50},
    {"Children's", 0x50},
    {"Lifestyle", 0xA0},
    {"Property", 0xA0},
    {"Arts", 0x70},
    {"History", 0x90},
    {"Crime", 0x11},
    {"Thriller", 0x11},
    {"Action", 0x12},
    {"Adventure", 0x12},
    {"Western", 0x12},
    {"War", 0x12},
    {"Horror", 0x13},
    {"Fantasy", 0x13},
    {"Romance", 0x16},
    {"Weather", 0x21},
    {"Quiz", 0x31},
    {"Politics", 0x80},
    {"Business", 0x82},
    {"Technology", 0x92},
    {"Health", 0xA4},
    {"Gardening", 0xA7},
    {"Shopping", 0xA6},
    {"Football", 0x43},
    // The content names of EN 300 468 themselves.
    {"Movie/Drama", 0x10},
    {"Detective/Thriller", 0x11},
    {"Adventure/Western/War", 0x12},
    {"Science fiction/Fantasy/Horror", 0x13},
    {"Soap/Melodrama/Folklore", 0x15},
    {"Serious/Classical/Religious/Historical movie/drama", 0x17},
    {"Adult movie/drama", 0x18},
    {"News/Current affairs", 0x20},
    {"News/Weather report", 0x21},
    {"News magazine", 0x22},
    {"Discussion/Interview/Debate", 0x24},
    {"Show/Game show", 0x30},
    {"Game show/Quiz/Contest", 0x31},
    {"Variety show", 0x32},
    {"Sports", 0x40},
    {"Special events", 0x41},
    {"Sports magazines", 0x42},
    {"Football/Soccer", 0x43},
    {"Tennis/Squash", 0x44},
    {"Team sports (excluding football)", 0x45},
    {"Athletics", 0x46},
    {"Motor sport", 0x47},
    {"Water sport", 0x48},
    {"Winter sports", 0x49},
    {"Equestrian", 0x4A},
    {"Martial sports", 0x4B},
    {"Children's/Youth programmes", 0x50},
    {"Pre-school children's programmes", 0x51},
    {"Entertainment programmes for 6 to 14", 0x52},
    {"Entertainment programmes for 10 to 16", 0x53},
    {"Informational/Educational/School programmes", 0x54},
    {"Cartoons/Puppets", 0x55},
    {"Music/Ballet/Dance", 0x60},
    {"Rock/Pop", 0x61},
    {"Serious music/Classical music", 0x62},
    {"Folk/Traditional music", 0x63},
    {"Jazz", 0x64},
    {"Musical/Opera", 0x65},
    {"Ballet", 0x66},
    {"Arts/Culture (without music)", 0x70},
    {"Performing arts", 0x71},
    {"Fine arts", 0x72},
    {"Popular culture/Traditional arts", 0x74},
    {"Literature", 0x75},
    {"Film/Cinema", 0x76},
    {"Experimental film/video", 0x77},
    {"Broadcasting/Press", 0x78},
    {"New media", 0x79},
    {"Arts/Culture magazines", 0x7A},
    {"Fashion", 0x7B},
    {"Social/Political issues/Economics", 0x80},
    {"Magazines/Reports/Documentary", 0x81},
    {"Economics/Social advisory", 0x82},
    {"Remarkable people", 0x83},
    {"Education/Science/Factual topics", 0x90},
    {"Nature/Animals/Environment", 0x91},
    {"Technology/Natural sciences", 0x92},
    {"Medicine/Physiology/Psychology", 0x93},
    {"Foreign countries/Expeditions", 0x94},
    {"Social/Spiritual sciences", 0x95},
    {"Further education", 0x96},
    {"Languages", 0x97},
    {"Leisure hobbies", 0xA0},
    {"Tourism/Travel", 0xA1},
    {"Handicraft", 0xA2},
    {"Fitness and health", 0xA4},
    {"Cooking", 0xA5},
    {"Advertisement/Shopping", 0xA6},
};
// The count has to be taken here, where the array's bound is known: the header declares the array
// without one, so sizeof cannot be applied to it elsewhere. Rows added above are counted without
// further change.
const size_t kGenreVocabularySize = sizeof kGenreVocabulary / sizeof kGenreVocabulary[0];

namespace {

// The vocabulary's texts in lower case with their lengths, made once, so that
// a lookup compares lengths before it compares letters.
struct tFolded {
    // Holds the row's text already lowered; its size() is the length that a lookup can compare
    // first.
    std::string text;
    U8 content;
};

// Hands out one shared list, in the same order as kGenreVocabulary. That order matters because
// lookupGenre stops at the first match, so an earlier row would win over a later one with the same
// text.
const std::vector<tFolded>& foldedVocabulary() {
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even if several threads arrive together. Later calls only return the reference,
    // which stays valid until the program's static objects are destroyed.
    static const std::vector<tFolded> folded = [] {
        std::vector<tFolded> rows;
        for (size_t i = 0; i < kGenreVocabularySize; ++i) {
            std::string text = kGenreVocabulary[i].text;
            // Lowers the std::string copy in place; the vocabulary's own literals are constant and
            // keep the spelling they were given.
            for (char& c : text) c = asciiLower(c);
            rows.push_back({text, kGenreVocabulary[i].content});
        }
        return rows;
    }();
    return folded;
}

}  // namespace

// The return value and the byte answer different questions. "Entertainment" returns true with
// content 0x00, a known genre that says nothing, whereas an unlisted word returns false and leaves
// `content` as the caller had it. Callers must therefore test the result and not the byte. Only
// whole texts match: " SITCOM " gives 0x14, but "Sitcom, UK" matches no row.
bool lookupGenre(const std::string& text, U8& content) {
    size_t begin, end;
    // Narrows the comparison to a range inside `text`, so no trimmed copy is needed for a lookup.
    blankFreeRange(text, begin, end);
    for (const tFolded& row : foldedVocabulary()) {
        // The range is passed as pointer and length because it can end before the string does, at
        // a trailing blank rather than at a terminator.
        if (equalsLowerIgnoringCase(text.data() + begin, end - begin, row.text)) {
            content = row.content;
            return true;
        }
    }
    return false;
}

namespace {

// EN 300 468 table 28: the first level of each content nibble.
const char* const kLevel1[16] = {
    "undefined content",
    "movie/drama",
    "news/current affairs",
    "show/game show",
    "sports",
    "children's/youth programmes",
    "music/ballet/dance",
    "arts/culture",
    "social/political issues/economics",
    "education/science/factual topics",
    "leisure hobbies",
    "special characteristics",
    "reserved",
    "reserved",
    "reserved",
    "user defined",
};

// ... and its second level, where the table names one.
const struct {
    // Kept as int, like contentName's parameter, so that the comparison sees the whole value:
    // 0x114 does not pass for 0x14.
    int content;
    // Bytes whose name is just that of their first level, such as 0x10 or 0x20, need no row here,
    // because contentName takes those words from kLevel1.
    const char* words;
} kLevel2[] = {
    {0x11, "detective/thriller"},
    {0x12, "adventure/western/war"},
    {0x13, "science fiction/fantasy/horror"},
    {0x14, "comedy"},
    {0x15, "soap/melodrama/folklore"},
    {0x16, "romance"},
    {0x17, "serious/classical/religious/historical movie/drama"},
    {0x18, "adult movie/drama"},
    {0x21, "news/weather report"},
    {0x22, "news magazine"},
    {0x23, "documentary"},
    {0x24, "discussion/interview/debate"},
    {0x31, "game show/quiz/contest"},
    {0x32, "variety show"},
    {0x33, "talk show"},
    {0x41, "special events"},
    {0x42, "sports magazines"},
    {0x43, "football/soccer"},
    {0x44, "tennis/squash"},
    {0x45, "team sports (excluding football)"},
    {0x46, "athletics"},
    {0x47, "motor sport"},
    {0x48, "water sport"},
    {0x49, "winter sports"},
    {0x4A, "equestrian"},
    {0x4B, "martial sports"},
    {0x51, "pre-school children's programmes"},
    {0x52, "entertainment programmes for 6 to 14"},
    {0x53, "entertainment programmes for 10 to 16"},
    {0x54, "informational/educational/school programmes"},
    {0x55, "cartoons/puppets"},
    {0x61, "rock/pop"},
    {0x62, "serious music/classical music"},
    {0x63, "folk/traditional music"},
    {0x64, "jazz"},
    {0x65, "musical/opera"},
    {0x66, "ballet"},
    {0x71, "performing arts"},
    {0x72, "fine arts"},
    {0x73, "religion"},
    {0x74, "popular culture/traditional arts"},
    {0x75, "literature"},
    {0x76, "film/cinema"},
    {0x77, "experimental film/video"},
    {0x78, "broadcasting/press"},
    {0x79, "new media"},
    {0x7A, "arts/culture magazines"},
    {0x7B, "fashion"},
    {0x81, "magazines/reports/documentary"},
    {0x82, "economics/social advisory"},
    {0x83, "remarkable people"},
    {0x91, "nature/animals/environment"},
    {0x92, "technology/natural sciences"},
    {0x93, "medicine/physiology/psychology"},
    {0x94, "foreign countries/expeditions"},
    {0x95, "social/spiritual sciences"},
    {0x96, "further education"},
    {0x97, "languages"},
    {0xA1, "tourism/travel"},
    {0xA2, "handicraft"},
    {0xA3, "motoring"},
    {0xA4, "fitness and health"},
    {0xA5, "cooking"},
    {0xA6, "advertisement/shopping"},
    {0xA7, "gardening"},
    {0xB0, "original language"},
    {0xB1, "black and white"},
    {0xB2, "unpublished"},
    {0xB3, "live broadcast"},
    {0xB4, "plano-stereoscopic"},
    {0xB5, "local or regional"},
};

}  // namespace

// Goes from the specific to the general. 0x14 has a row in kLevel2 and gives "comedy"; 0x10 has
// none, so its high nibble 1 selects "movie/drama". An unlisted low nibble ends the same way: 0x19
// also gives "movie/drama", and 0xB6 gives "special characteristics". 0x00 is a real value here
// and gives "undefined content", not an empty text.
std::string contentName(int content) {
    // Negative means that there is no content byte. This must come before the masking below, which
    // would turn -1 into index 15 and so into "user defined".
    if (content < 0) return "";
    // A linear search is enough for a table this small, and it puts no demand on the order of the
    // rows.
    for (const auto& named : kLevel2)
        if (named.content == content) return named.words;
    // The mask keeps the index within the table's 16 entries for whatever non-negative value
    // arrives, even one above 0xFF.
    return kLevel1[(content >> 4) & 0x0F];
}
