#include "dvbdecode.h"

#include <gtest/gtest.h>
#include <stdbool.h>
#include <stdint.h>
// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/dr_55.h>
// clang-format on

namespace {

std::string text(const uint8_t* bytes, int len) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(len));
}

void decodeDescriptor(dvbpsi_descriptor_t* desc, DecodedEvent& event) {
    switch (desc->i_tag) {
        case 0x4D: {
            dvbpsi_short_event_dr_t* se = dvbpsi_DecodeShortEventDr(desc);
            ASSERT_NE(se, nullptr) << "short event descriptor refused";
            event.language = text(se->i_iso_639_code, 3);
            event.name = text(se->i_event_name, se->i_event_name_length);
            event.shortText = text(se->i_text, se->i_text_length);
            break;
        }
        case 0x4E: {
            dvbpsi_extended_event_dr_t* ee = dvbpsi_DecodeExtendedEventDr(desc);
            ASSERT_NE(ee, nullptr) << "extended event descriptor refused";
            DecodedEvent::Extended ext{ee->i_descriptor_number, ee->i_last_descriptor_number,
                                       text(ee->i_iso_639_code, 3),
                                       text(ee->i_text, ee->i_text_length), ee->i_entry_count};
            event.description += ext.text;
            event.extended.push_back(ext);
            break;
        }
        case 0x55: {
            dvbpsi_parental_rating_dr_t* pr = dvbpsi_DecodeParentalRatingDr(desc);
            ASSERT_NE(pr, nullptr) << "parental rating descriptor refused";
            for (int i = 0; i < pr->i_ratings_number; ++i) {
                const uint32_t cc = pr->p_parental_rating[i].i_country_code;
                event.ratingCountry = std::string{
                    static_cast<char>(cc >> 16), static_cast<char>(cc >> 8), static_cast<char>(cc)};
                event.ratings.push_back(pr->p_parental_rating[i].i_rating);
            }
            break;
        }
        case 0x54: {
            dvbpsi_content_dr_t* ct = dvbpsi_DecodeContentDr(desc);
            ASSERT_NE(ct, nullptr) << "content descriptor refused";
            for (int i = 0; i < ct->i_contents_number; ++i)
                event.contents.push_back(ct->p_content[i].i_type);
            break;
        }
        default:
            FAIL() << "unexpected descriptor tag " << int(desc->i_tag);
    }
}

}  // namespace

DecodedEvent decodeEvent(const std::vector<unsigned char>& bytes) {
    DecodedEvent event;
    EXPECT_GE(bytes.size(), 12u);
    if (bytes.size() < 12) return event;
    event.eventId = bytes[0] << 8 | bytes[1];
    event.startTime.assign(bytes.begin() + 2, bytes.begin() + 7);
    event.duration.assign(bytes.begin() + 7, bytes.begin() + 10);
    event.runningStatus = bytes[10] >> 5;
    event.freeCaMode = (bytes[10] >> 4) & 1;
    const size_t loop = static_cast<size_t>((bytes[10] & 0x0F) << 8 | bytes[11]);
    EXPECT_EQ(loop, bytes.size() - 12) << "descriptors_loop_length";
    size_t pos = 12;
    while (pos + 2 <= bytes.size()) {
        const uint8_t tag = bytes[pos], len = bytes[pos + 1];
        EXPECT_LE(pos + 2 + len, bytes.size()) << "descriptor runs past the event";
        if (pos + 2 + len > bytes.size()) break;
        event.tags.push_back(tag);
        dvbpsi_descriptor_t* desc =
            dvbpsi_NewDescriptor(tag, len, const_cast<uint8_t*>(&bytes[pos + 2]));
        decodeDescriptor(desc, event);
        dvbpsi_DeleteDescriptors(desc);
        pos += 2 + len;
    }
    EXPECT_EQ(pos, bytes.size()) << "bytes left after the last descriptor";
    return event;
}
