/*
 * Gives tests two independent readings of an encoded event. One path walks the event's header and
 * descriptor loop itself and hands each descriptor to libdvbpsi, collecting the results in a
 * DecodedEvent. The other wraps the same bytes in an EIT section, splits that into transport
 * packets inside a pcap file, and runs tshark on it. Both report trouble as test failures, so they
 * must be called from a running GoogleTest test.
 */
#include "dvbdecode.h"

#include <gtest/gtest.h>
#include <stdbool.h>
#include <stdint.h>

#include <algorithm>

#include "dvb/si.h"
#include "testutil.h"
// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/dr_55.h>
#include <dvbpsi/dr_50.h>
#include <dvbpsi/dr_76.h>
// clang-format on

namespace {

// Takes the length explicitly because these byte fields carry no terminator, and zero or control
// bytes inside them must survive.
std::string text(const uint8_t* bytes, int len) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(len));
}

// Returns void because the ASSERT macros need it, so results go out through `event`. A failed
// ASSERT leaves this function alone; the caller still frees the descriptor and goes on to the
// next. Everything kept is copied, since the decoded structures are freed along with `desc`.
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
            // Texts are joined in loop order, not sorted by descriptor number, so a misordered
            // encoding shows up in the description.
            event.description += ext.text;
            event.extended.push_back(ext);
            break;
        }
        case 0x55: {
            dvbpsi_parental_rating_dr_t* pr = dvbpsi_DecodeParentalRatingDr(desc);
            ASSERT_NE(pr, nullptr) << "parental rating descriptor refused";
            for (int i = 0; i < pr->i_ratings_number; ++i) {
                const uint32_t cc = pr->p_parental_rating[i].i_country_code;
                // The code packs three letters into the low 24 bits, first letter highest:
                // 0x474252 gives "GBR". With several entries the last country stays, while the
                // ratings accumulate.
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
        case 0x50: {
            dvbpsi_component_dr_t* cp = dvbpsi_DecodeComponentDr(desc);
            ASSERT_NE(cp, nullptr) << "component descriptor refused";
            event.components.push_back(
                {cp->i_stream_content, cp->i_component_type, text(cp->i_iso_639_code, 3)});
            break;
        }
        case 0x76: {
            dvbpsi_content_id_dr_t* ci = dvbpsi_DecodeContentIdDr(desc);
            ASSERT_NE(ci, nullptr) << "content identifier descriptor refused";
            for (int i = 0; i < ci->i_number_of_entries; ++i) {
                const dvbpsi_crid_entry_t& e = ci->p_entries[i];
                ASSERT_EQ(e.i_location, 0) << "CRID not carried inline";
                // The path is the CRID's bytes, as long as its length byte said.
                const uint8_t* raw = &desc->p_data[0];
                size_t at = 0;
                // Entries vary in length, so reaching entry i means stepping over the earlier
                // ones: a type and location byte, a length byte, then the CRID. If entry 0 has
                // length 5, entry 1 starts at 7 and its text at 9. This layout holds for inline
                // CRIDs, which the assertion has already established for every entry passed over.
                for (int k = 0; k < i; ++k) at += 2 + raw[at + 1];
                event.crids.push_back({e.i_type, text(raw + at + 2, raw[at + 1])});
            }
            break;
        }
        default:
            FAIL() << "unexpected descriptor tag " << int(desc->i_tag);
    }
}

}  // namespace

namespace {

const int kPacket = 188;

void put16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void put32le(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// An EIT actual present/following section of service 1 holding `event`.
std::vector<unsigned char> eitSection(const std::vector<unsigned char>& event) {
    std::vector<unsigned char> s = {0x4E};
    // The length counts what follows this field: 11 header bytes, the event and 4 CRC bytes. A
    // 20-byte event gives 35, written as F0 23. The field has 12 bits, so the event may be at most
    // 4080 bytes.
    put16(s, 0xF000 | static_cast<unsigned>(11 + event.size() + 4));
    put16(s, 1);        // service_id
    s.push_back(0xC1);  // version 0, current
    s.push_back(0);     // section_number
    s.push_back(0);     // last_section_number
    put16(s, 1);        // transport_stream_id
    put16(s, 1);        // original_network_id
    s.push_back(0);     // segment_last_section_number
    s.push_back(0x4E);  // last_table_id
    s.insert(s.end(), event.begin(), event.end());
    uint32_t crc = 0xFFFFFFFF;
    // Runs highest bit first over everything from the table id on, and must come before the CRC
    // bytes are appended.
    for (const unsigned char b : s) crc = (crc << 8) ^ crc32_table[((crc >> 24) ^ b) & 0xFF];
    put16(s, crc >> 16);
    put16(s, crc & 0xFFFF);
    return s;
}

// A pcap file of transport stream packets (PID 0x12) carrying `section`.
std::string pcapOf(const std::vector<unsigned char>& section) {
    std::string file;
    // Written low byte first, this magic number tells readers that all the pcap header fields are
    // little-endian.
    put32le(file, 0xA1B2C3D4);
    // The explicit length keeps the zero bytes, at which a plain literal would be cut off.
    file += std::string("\x02\x00\x04\x00", 4);
    put32le(file, 0);
    put32le(file, 0);
    put32le(file, 65535);
    put32le(file, 243);  // DLT_MPEG_2_TS
    size_t at = 0;
    for (int counter = 0; at < section.size(); ++counter) {
        // 0x40 marks the packet where the section starts. The low four bits of the last byte are
        // the continuity counter, which wraps after 15; a gap would stop reassembly.
        std::string packet = {'\x47', static_cast<char>(counter == 0 ? 0x40 : 0x00), '\x12',
                              static_cast<char>(0x10 | (counter & 0x0F))};
        if (counter == 0) packet += '\0';  // pointer_field
        // The first packet has room for 183 section bytes because of the pointer field, later ones
        // for 184. A 200-byte section thus splits into 183 and 17, and the second packet gets 167
        // stuffing bytes.
        const size_t take =
            std::min(section.size() - at, static_cast<size_t>(kPacket) - packet.size());
        packet.append(reinterpret_cast<const char*>(section.data() + at), take);
        at += take;
        packet.resize(kPacket, '\xFF');
        put32le(file, static_cast<uint32_t>(counter));
        put32le(file, 0);
        put32le(file, kPacket);
        put32le(file, kPacket);
        file += packet;
    }
    return file;
}

}  // namespace

std::string tsharkDetails(const std::vector<unsigned char>& event) {
    TempDir dir;
    writeFile(dir.path("eit.pcap"), pcapOf(eitSection(event)));
    const RunResult run = runProgram("/usr/bin/tshark", {"-n", "-2", "-r", dir.path("eit.pcap"),
                                                         "-Y", "dvb_eit", "-O", "dvb_eit"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

std::vector<std::string> tsharkFields(const std::vector<unsigned char>& event,
                                      const std::vector<std::string>& fields) {
    TempDir dir;
    writeFile(dir.path("eit.pcap"), pcapOf(eitSection(event)));
    // Two-pass reading (-2) lets the section be reassembled across packets
    // before it is dissected.
    std::vector<std::string> args = {
        "-n", "-2",           "-r", dir.path("eit.pcap"), "-Y", "dvb_eit",     "-T", "fields",
        "-E", "separator=/t", "-E", "occurrence=a",       "-E", "aggregator=,"};
    for (const std::string& f : fields) {
        args.push_back("-e");
        args.push_back(f);
    }
    const RunResult run = runProgram("/usr/bin/tshark", args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> values;
    // One line is printed per matching frame, and the first is used.
    std::string line = run.out.substr(0, run.out.find('\n'));
    size_t start = 0;
    // Runs one step past the end so that the last field, which has no tab after it, is stored too.
    // Empty fields keep their place: "A", tab, tab, "B" gives three values.
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
            values.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    // Guarantees one value per requested field, so callers can index the result even when tshark
    // printed nothing.
    values.resize(fields.size());
    return values;
}

DecodedEvent decodeEvent(const std::vector<unsigned char>& bytes) {
    DecodedEvent event;
    EXPECT_GE(bytes.size(), 12u);
    if (bytes.size() < 12) return event;
    event.eventId = bytes[0] << 8 | bytes[1];
    event.startTime.assign(bytes.begin() + 2, bytes.begin() + 7);
    event.duration.assign(bytes.begin() + 7, bytes.begin() + 10);
    // Byte 10 shares three values: 3 bits of running status, 1 bit of CA mode and the top 4 bits
    // of the loop length. Bytes 90 1A give status 4, CA mode 1 and length 26, so the event must be
    // 38 bytes long.
    event.runningStatus = bytes[10] >> 5;
    event.freeCaMode = (bytes[10] >> 4) & 1;
    const size_t loop = static_cast<size_t>((bytes[10] & 0x0F) << 8 | bytes[11]);
    EXPECT_EQ(loop, bytes.size() - 12) << "descriptors_loop_length";
    size_t pos = 12;
    // Needs a tag and a length byte to go on. A single stray byte ends the loop and is caught by
    // the final check on `pos`.
    while (pos + 2 <= bytes.size()) {
        const uint8_t tag = bytes[pos], len = bytes[pos + 1];
        EXPECT_LE(pos + 2 + len, bytes.size()) << "descriptor runs past the event";
        if (pos + 2 + len > bytes.size()) break;
        // Recorded before decoding, so the tag is listed even if its decoder refuses the
        // descriptor.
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
