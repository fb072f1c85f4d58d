#ifndef QUARNEL_NAMEWORDS_H
#define QUARNEL_NAMEWORDS_H

// The words channel names are made of in the languages of Europe's line-ups,
// as data: what a word says of the channel (its number, its picture, that
// it is radio, a language, a country, a platform) rather than naming it.
// Every word is folded as foldedLetters folds it: lower case, no accents.

// Number words, spelt out or written as digits ("BBC One" is "BBC 1",
// "ProSieben" is "Pro 7", "RTLZWEI" is "RTL 2"), and Roman numerals of
// two letters or more ("RTL II").
inline const char* const kNumberWords[][2] = {
    // English
    {"one", "1"},
    {"two", "2"},
    {"three", "3"},
    {"four", "4"},
    {"five", "5"},
    {"six", "6"},
    {"seven", "7"},
    {"eight", "8"},
    {"nine", "9"},
    {"ten", "10"},
    // German
    {"eins", "1"},
    {"zwei", "2"},
    {"drei", "3"},
    {"vier", "4"},
    {"funf", "5"},
    {"sechs", "6"},
    {"sieben", "7"},
    {"acht", "8"},
    {"neun", "9"},
    {"zehn", "10"},
    // French
    {"deux", "2"},
    {"trois", "3"},
    {"quatre", "4"},
    {"cinq", "5"},
    {"sept", "7"},
    {"huit", "8"},
    {"neuf", "9"},
    {"dix", "10"},
    // Spanish, Italian, Portuguese
    {"uno", "1"},
    {"dos", "2"},
    {"tres", "3"},
    {"cuatro", "4"},
    {"cinco", "5"},
    {"seis", "6"},
    {"siete", "7"},
    {"ocho", "8"},
    {"nueve", "9"},
    {"diez", "10"},
    {"due", "2"},
    {"quattro", "4"},
    {"cinque", "5"},
    {"sette", "7"},
    {"otto", "8"},
    {"nove", "9"},
    {"dieci", "10"},
    // Dutch
    {"een", "1"},
    {"twee", "2"},
    {"drie", "3"},
    {"vijf", "5"},
    {"zes", "6"},
    {"zeven", "7"},
    {"negen", "9"},
    {"tien", "10"},
    // Roman numerals
    {"ii", "2"},
    {"iii", "3"},
    {"iv", "4"},
};

// Picture-quality markers and what they say ("" is standard definition).
inline const char* const kQualityWords[][2] = {
    {"hd", "hd"},  {"uhd", "uhd"},
    {"4k", "uhd"}, {"hdr", "uhd"},  // high dynamic range, which only UHD channels carry
    {"sd", ""},
};

// Words that say a name is a television channel's, which one side of a
// pair may leave out ("Together" is "Together TV", "WDR Fernsehen Köln" is
// "WDR Köln", "La Chaîne L'Équipe" is "L'Équipe").
inline const char* const kChannelWords[] = {
    "tv",        "television", "televisie", "televisao", "televisione", "telewizja",
    "fernsehen", "channel",    "chaine",    "kanal",     "network",
};

// Words that join two others and add nothing ("Chasse et Pêche" is
// "Chasse Pêche"), and articles ("La Chaîne L'Équipe" is "L'Équipe"); a
// name may leave them out between its words, never at its end or before
// a number ("E4" is not "4").
inline const char* const kJoiningWords[] = {"and", "und", "et", "y", "e", "en", "i", "og", "och"};
inline const char* const kArticles[] = {"the", "la", "le", "les", "l",   "die", "der",
                                        "das", "el", "il", "lo",  "los", "las", "het"};

// Words by which a name says it is radio ("Smooth Radio", "Classic FM",
// "NAIZ irratia").
inline const char* const kRadioWords[] = {"radio", "fm", "radyo", "irratia", "radiou"};

// Words that mark a service as for a while: new on the line-up ("RiC NEU"),
// a notice, or a season's channel ("GREAT! Christmas").
inline const char* const kTemporaryWords[] = {
    "neu",  "new",  "nouveau",     "nouvelle", "nuevo",  "nuovo",     "christmas",
    "xmas", "noel", "weihnachten", "navidad",  "natale", "halloween",
};

// Words that name a feed for a part of the world rather than a country
// ("Bloomberg Europe", "CNN International").
inline const char* const kFeedWords[] = {
    "international", "internacional", "internazionale", "europe", "european", "world", "worldwide",
    "global",        "asia",          "africa",         "latam",  "mena",     "arabia"};

// Languages: ISO 639-1 code, then the language's names and codes as
// channel names use them, in the languages of Europe ("Euronews Deutsch",
// "France 24 anglais", "AL JAZEERA ENG").
struct tLanguageNames {
    const char* code;
    const char* names[10];
};
inline const tLanguageNames kLanguages[] = {
    {"en", {"english", "englisch", "anglais", "ingles", "inglese", "engels", "eng"}},
    {"de", {"german", "deutsch", "allemand", "aleman", "tedesco", "duits", "ger", "deu"}},
    {"fr", {"french", "franzosisch", "francais", "frances", "francese", "frans", "fra", "fre"}},
    {"it", {"italian", "italienisch", "italien", "italiano", "ita"}},
    {"es", {"spanish", "spanisch", "espagnol", "espanol", "spagnolo", "spa", "esp"}},
    {"ar", {"arabic", "arabisch", "arabe", "ara"}},
    {"nl", {"dutch", "niederlandisch", "neerlandais", "nederlands"}},
    {"pt", {"portuguese", "portugiesisch", "portugais", "portugues", "por"}},
    {"pl", {"polish", "polnisch", "polonais", "polski"}},
    {"tr", {"turkish", "turkisch", "turc", "turkce"}},
    {"ru", {"russian", "russisch", "russe", "rus"}},
};

// Countries: ISO 3166 code (the UK's "uk"), then the country's names in
// the languages of Europe, and the languages its line-ups speak first.
// A code is also a word of a name where it ends one ("DMAX UK", "Sky
// Sport AT").
struct tCountryNames {
    const char* code;
    const char* names[10];
    const char* languages[3];
};
inline const tCountryNames kCountries[] = {
    {"uk", {"uk", "gb", "britain", "british"}, {"en"}},
    {"ie", {"ireland", "irland", "irlande", "eire"}, {"en"}},
    {"us", {"usa", "us"}, {"en"}},
    {"de", {"germany", "deutschland", "allemagne", "alemania", "germania", "de"}, {"de"}},
    {"at", {"austria", "osterreich", "oesterreich", "autriche", "at"}, {"de"}},
    {"ch", {"switzerland", "schweiz", "suisse", "svizzera", "ch"}, {"de", "fr", "it"}},
    {"fr", {"france", "frankreich", "francia", "fr"}, {"fr"}},
    {"be", {"belgium", "belgique", "belgie", "belgien", "be"}, {"fr", "nl"}},
    {"nl", {"netherlands", "nederland", "niederlande", "holland", "nl"}, {"nl"}},
    {"it", {"italy", "italia", "italien", "italie"}, {"it"}},
    {"es", {"spain", "espana", "spanien", "espagne", "es"}, {"es"}},
    {"pt", {"portugal", "pt"}, {"pt"}},
    {"pl", {"poland", "polska", "polen", "pologne", "pl"}, {"pl"}},
    {"se", {"sweden", "sverige", "schweden", "suede"}, {"sv"}},
    {"dk", {"denmark", "danmark", "danemark", "dk"}, {"da"}},
    {"no", {"norway", "norge", "norwegen", "norvege"}, {"no"}},
    {"fi", {"finland", "suomi", "finnland", "finlande"}, {"fi"}},
    {"cz", {"czech", "cesko", "tschechien", "cz"}, {"cs"}},
    {"hu", {"hungary", "magyar", "ungarn", "hongrie", "hu"}, {"hu"}},
    {"ro", {"romania", "rumanien", "roumanie", "ro"}, {"ro"}},
    {"gr", {"greece", "griechenland", "grece", "gr"}, {"el"}},
    {"tr", {"turkey", "turkiye", "turkei", "turquie", "tr"}, {"tr"}},
    {"ru", {"russia", "russland", "russie", "ru"}, {"ru"}},
    {"ma", {"maroc", "morocco", "marokko"}, {"ar", "fr"}},
    {"dz", {"algerie", "algeria", "algerien"}, {"ar", "fr"}},
    {"tn", {"tunisie", "tunisia", "tunesien"}, {"ar", "fr"}},
};

// The platforms guides list a channel for, which are not part of its
// name: "Blaze (Freeview)", "Talk [VM]", "ITV1 London HD (VM Custom)".
// The first is the one a DVB box receives itself: a guide's row for it is
// the box's feed.
// "National" and "England" mark a nation's feed of a channel whose main
// feed is England's ("BBC Two HD (National England)").
inline const char* const kPlatformWords[] = {"freeview", "vm",       "custom", "tivo",
                                             "freesat",  "national", "england"};
inline constexpr char kOwnPlatform[] = "freeview";

#endif
