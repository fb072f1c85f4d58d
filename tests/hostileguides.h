#ifndef QUARNEL_TESTS_HOSTILEGUIDES_H
#define QUARNEL_TESTS_HOSTILEGUIDES_H

#include <ctime>
#include <string>
#include <vector>

// Guides built to break a reader: deep, expanding, long, numerous, packed.
// Each is written as a stream, so that a test or a benchmark makes it
// without holding it; its one channel is "h.ex", named "One".
struct tHostileGuide {
    const char* name;
    // How the file is packed: "" (plain), "gz", "xz" (xz -6) or "xz9" (xz -9).
    const char* packing;
    // What quarnel and quarnel-map end with: 0, or their failure status and
    // a part of the message that says what is wrong.
    int quarnelStatus;
    int mapStatus;
    const char* says;
    // Big enough to take minutes under an emulator or the sanitizers.
    bool large;
};

const std::vector<tHostileGuide>& hostileGuides();

// Writes `guide` to `path` (packed as it says), its programmes from an hour
// after `now`; false when it cannot.
bool writeHostileGuide(const tHostileGuide& guide, const std::string& path, time_t now);

#endif
