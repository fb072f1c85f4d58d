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
    struct Component {
        int streamContent, type;
        std::string language;
    };
    std::vector<Component> components;
    struct Crid {
        int type;
        std::string crid;
    };
    std::vector<Crid> crids;
    std::vector<int> tags;  // descriptor tags in loop order
};

// Decodes `bytes` (header and descriptor loop); fails the current test when
// the loop length or a descriptor does not fit, or a decoder refuses one.
DecodedEvent decodeEvent(const std::vector<unsigned char>& bytes);

// Wireshark's DVB dissectors on `event`, wrapped in an EIT section carried in
// MPEG-2 transport stream packets: tshark's value of each field (several
// occurrences joined by ','), one per line in the order asked.
std::vector<std::string> tsharkFields(const std::vector<unsigned char>& event,
                                      const std::vector<std::string>& fields);
// The same as tshark details the EIT in words (-O dvb_eit).
std::string tsharkDetails(const std::vector<unsigned char>& event);

#endif
