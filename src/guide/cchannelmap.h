#ifndef QUARNEL_CCHANNELMAP_H
#define QUARNEL_CCHANNELMAP_H

#include <map>
#include <string>
#include <vector>

// A service of the receiver, as its `services` table names it.
struct tBoxService {
    std::string key;
    std::string name;
    std::string provider = "";
};

// One line of a map file that maps a channel: "<channel id> <service>",
// perhaps followed by a shift in minutes ("+60", "-30").
struct tMapLine {
    std::string channel;
    std::string service;  // a service name or key, as written
    int lineNumber;
    // Where the line's last word reads as a shift (a sign and minutes, a
    // multiple of 5, so that the "+1" of "Film4 +1" stays part of the
    // name): the service before it, and the shift in seconds. Which one the
    // line means, the receiver's services tell: a service named as written
    // comes first.
    std::string unshifted = "";
    long long shift = 0;
};

// The most a map line may shift its channel's programmes: a week.
const long long kMostMapShift = 7 * 24 * 3600;

// Reads the lines of a map file that map a channel (blank lines and comments
// skipped); false when the file cannot be read. A comment starts with `#` at
// the start of a line or after a blank: inside a word `#` belongs to it, as
// in channel ids such as "sky.com:GB#1263".
bool readMapFile(const std::string& file, std::vector<tMapLine>& lines);

// The transport stream a service key ("sid:onid:tsid") names: "onid:tsid";
// "" for a key of another form.
std::string transportStreamOf(const std::string& key);

// Case and accents folded ("é" is "e"), "&" as "and", punctuation dropped,
// blanks collapsed and dropped between letters and digits: the key under
// which the importer takes two names to be the same ("ITV1 +1" = "ITV1+1").
std::string strictNameKey(const std::string& name);

// The importer's matching of a guide's display names to the receiver's
// services, where no map says which: a name equal to a service's by
// strictNameKey, no looser.
class cServiceNames {
  public:
    explicit cServiceNames(std::vector<tBoxService> services);

    const std::vector<tBoxService>& services() const { return _services; }
    // The first service whose name equals one of the display names by
    // strictNameKey; -1 when none does.
    int strictMatch(const std::vector<std::string>& displayNames) const;

  private:
    std::vector<tBoxService> _services;
    // strictNameKey of each name to its first service.
    std::map<std::string, size_t> _strict;
};

#endif
