#ifndef QUARNEL_READERSETTINGS_H
#define QUARNEL_READERSETTINGS_H

#include <memory>
#include <string>

#include "guide/zonetime.h"

// How a reader is asked to read its guide, one value for what quarnel's
// command line gives and what a [source] section of quarnel-sync's
// configuration gives: one channel into one service, or a map; the
// language preferred among a programme's texts; the CRID authority of
// programme ids when the guide names no source; the zone whose wall-clock
// times the guide's times are.
struct tReaderSettings {
    std::string channelId;
    std::string serviceName;
    std::string serviceRef;
    std::string mapFile;
    std::string language;
    std::string authority;
    bool channelFound = false;
    bool nameFound = false;
    bool serviceRefFound = false;
    bool mapFound = false;
    // Null: the guide's times are the instants they say, by their offsets.
    std::shared_ptr<const cZoneClock> zone;
};

#endif
