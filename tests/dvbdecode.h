#ifndef QUARNEL_DVBDECODE_H
#define QUARNEL_DVBDECODE_H

#include <string>
#include <vector>

// An EIT event as libdvbpsi's descriptor decoders read it back.
struct DecodedEvent {
    int eventId = -1;
    std::vector<unsigned char> startTime;  // the five start_time bytes
    std::vector<unsigned char> duration;   // the three BCD duration bytes
    int runningStatus = -1;
    int freeCaMode = -1;
    std::string language;
    std::string name;
    std::string shortText;
    struct Extended {
        int number, last;
        std::string language, text;
        int items;
    };
    std::vector<Extended> extended;
    std::string description;  // the extended texts joined
    std::vector<int> ratings;
    std::string ratingCountry;
    std::vector<int> contents;  // content byte of each entry
    std::vector<int> tags;      // descriptor tags in loop order
};

// Decodes `bytes` (header and descriptor loop); fails the current test when
// the loop length or a descriptor does not fit, or a decoder refuses one.
DecodedEvent decodeEvent(const std::vector<unsigned char>& bytes);

#endif
