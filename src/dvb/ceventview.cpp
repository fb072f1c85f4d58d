/*
 * Decodes one stored EIT event in a single pass when the object is constructed: the 12-byte header
 * first, then the descriptor loop, where the tag of each descriptor picks the method that decodes
 * its body. Results gather in members that the accessors return unchanged afterwards. Malformed
 * input is recorded as a problem text, and decoding goes on wherever the next position is still
 * known. Each method checks lengths before it reads the bytes they cover, which is what keeps
 * reads inside the buffer.
 */
#include "dvb/ceventview.h"

#include <cstdio>

#include "dvb/genre.h"
#include "dvb/si.h"

namespace {

// Also added to positions in the loop, so that the offsets in problem texts count from the start
// of the event.
const int kHeaderSize = 12;

std::string bytesText(const U8* p, int len) {
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
}

// A DVB text: a leading selector 0x15 says UTF-8 follows, and is not part of
// the text; any other text is shown as its bytes.
std::string dvbText(const U8* p, int len) {
    if (len > 0 && p[0] == 0x15) return bytesText(p + 1, len - 1);
    return bytesText(p, len);
}

std::string at(int offset) { return " at byte " + std::to_string(offset); }

}  // namespace

// On null or short data only the problem is recorded: every other member keeps its default and
// hasHeader() stays false.
cEventView::cEventView(const U8* data, int len) {
    if (data == nullptr || len < kHeaderSize) {
        problem("event data is " + std::to_string(data ? len : 0) +
                " bytes, shorter than the 12-byte header");
        return;
    }
    decodeHeader(data, len);
}

void cEventView::decodeHeader(const U8* data, int len) {
    _hasHeader = true;
    _eventId = data[0] << 8 | data[1];
    const int h = fromBCD(data[4]), m = fromBCD(data[5]), s = fromBCD(data[6]);
    // A bad start leaves _start at -1, but the duration and the descriptors are still decoded.
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59) {
        problem("start time is not a valid time of day");
    } else {
        _start = parseDVBtime(data[2], data[3], data[4], data[5], data[6]);
    }
    // Hours have no upper limit here, unlike those of the start time. Bytes 0x01 0x30 0x00 give
    // 3600 + 30 * 60 = 5400 seconds.
    const int dh = fromBCD(data[7]), dm = fromBCD(data[8]), ds = fromBCD(data[9]);
    if (dh < 0 || dm < 0 || ds < 0 || dm > 59 || ds > 59) {
        problem("duration is not valid BCD");
    } else {
        _duration = dh * 3600 + dm * 60 + ds;
    }
    // Twelve bits; the upper half of byte 10 holds the running status and the CA flag and must be
    // masked off.
    const int loopLength = (data[10] & 0x0F) << 8 | data[11];
    const int follows = len - kHeaderSize;
    if (loopLength != follows) {
        problem("descriptor loop length is " + std::to_string(loopLength) + " but " +
                std::to_string(follows) + " bytes follow the header");
    }
    // The smaller length wins: with 40 announced and 30 present, 30 are decoded; with 30 announced
    // and 40 present, the last 10 are ignored.
    decodeLoop(data + kHeaderSize, loopLength < follows ? loopLength : follows);
}

void cEventView::decodeLoop(const U8* loop, int len) {
    int pos = 0;
    while (pos < len) {
        // The first test must come first, since it makes the length byte readable for the second.
        // After a failure there is no reliable start for a next descriptor, so the loop ends.
        if (len - pos < 2 || len - pos < 2 + loop[pos + 1]) {
            problem("descriptor" + at(kHeaderSize + pos) + " runs past the end of the loop");
            return;
        }
        decodeDescriptor(kHeaderSize + pos, loop + pos, 2 + loop[pos + 1]);
        pos += 2 + loop[pos + 1];
    }
}

void cEventView::decodeDescriptor(int offset, const U8* d, int len) {
    const U8* body = d + 2;
    const int bodyLen = len - 2;
    switch (d[0]) {
        case 0x4D:
            decodeShortEvent(offset, body, bodyLen);
            break;
        case 0x4E:
            decodeExtendedEvent(offset, body, bodyLen);
            break;
        case 0x55:
            // Entries are four bytes, three of country code and one of rating, hence the start at
            // 3 and the step of 4 below.
            if (bodyLen < 4 || bodyLen % 4 != 0) {
                problem("parental rating descriptor" + at(offset) + " has a bad length");
                break;
            }
            for (int i = 3; i < bodyLen; i += 4) {
                if (body[i] > 0x0F) {
                    char rating[8];
                    snprintf(rating, sizeof rating, "0x%02X", body[i]);
                    problem("parental rating " + std::string(rating) + at(offset) +
                            " is reserved for the broadcaster, not a minimum age");
                }
            }
            // Only the first entry of a descriptor can set the age, and an age once set is kept.
            // Rating 0x09 gives 12, 0x0F gives 18; 0 sets none.
            if (_minimumAge == 0 && body[3] >= 0x01 && body[3] <= 0x0F) {
                _minimumAge = body[3] + 3;
                _ratingCountry = bytesText(body, 3);
            }
            break;
        case 0x54:
            if (bodyLen < 2 || bodyLen % 2 != 0) {
                problem("content descriptor" + at(offset) + " has a bad length");
            } else {
                if (_content < 0) _content = body[0];
                // Entries are pairs; only the first byte of each is kept.
                for (int i = 0; i < bodyLen; i += 2) _contents.push_back(body[i]);
            }
            break;
        case 0x50:
            decodeComponent(offset, body, bodyLen);
            break;
        case 0x76:
            decodeContentIdentifier(offset, body, bodyLen);
            break;
        default:
            break;  // descriptors the importer does not write are passed over
    }
}

void cEventView::decodeShortEvent(int offset, const U8* body, int len) {
    // The fixed 5 bytes are the language and two length bytes. The second test makes the text
    // length at body[4 + body[3]] readable, so the order matters. A 10-byte name and a 20-byte
    // text need exactly 35 bytes.
    if (len < 5 || len < 5 + body[3] || len != 5 + body[3] + body[4 + body[3]]) {
        problem("short event descriptor" + at(offset) + " has inconsistent lengths");
        return;
    }
    _language = bytesText(body, 3);
    const int nameLen = body[3];
    _title = dvbText(body + 4, nameLen);
    _shortText = dvbText(body + 5 + nameLen, body[4 + nameLen]);
}

void cEventView::decodeExtendedEvent(int offset, const U8* body, int len) {
    if (len < 6 || len < 6 + body[4] || len != 6 + body[4] + body[5 + body[4]]) {
        problem("extended event descriptor" + at(offset) + " has inconsistent lengths");
        return;
    }
    const int number = body[0] >> 4;
    // A wrong number is only reported; the text is still appended, in loop order. The count
    // advances by one regardless, so numbers 0, 2, 3 give two problems.
    if (number != _extendedSeen) {
        problem("extended event descriptor" + at(offset) + " is number " + std::to_string(number) +
                ", expected " + std::to_string(_extendedSeen));
    }
    if (_extendedSeen == 0) _descriptionLanguage = bytesText(body + 1, 3);
    ++_extendedSeen;
    const int itemsLen = body[4];
    // The selector is stripped from each piece separately, as each may carry its own. The items
    // before the text are skipped.
    _description += dvbText(body + 6 + itemsLen, body[5 + itemsLen]);
}

void cEventView::mark(const char* text) {
    for (const std::string& m : _marks) {
        if (m == text) return;
    }
    _marks.push_back(text);
}

void cEventView::decodeComponent(int offset, const U8* body, int len) {
    if (len < 6) {
        problem("component descriptor" + at(offset) + " has a bad length");
        return;
    }
    const int content = body[0] & 0x0F, type = body[1];
    // Kept even when no mark below applies to it.
    _components.emplace_back(content, type);
    const bool video = content == 0x01 || content == 0x05;
    // Tested before the 16:9 types, so one component yields at most one of the two marks.
    if (video && type >= 0x09 && type <= 0x10) {
        mark("HD");
    } else if (video && (type == 0x02 || type == 0x03 || type == 0x04 || type == 0x06 ||
                         type == 0x07 || type == 0x08)) {
        mark("16:9");
    }
    if (content == 0x03 &&
        (type == 0x01 || (type >= 0x10 && type <= 0x15) || (type >= 0x20 && type <= 0x25)))
        mark("S");
    if (content == 0x03 && (type == 0x30 || type == 0x31)) mark("SL");
    if (content == 0x02 && (type == 0x40 || type == 0x47 || type == 0x48)) mark("AD");
}

void cEventView::decodeContentIdentifier(int offset, const U8* body, int len) {
    int pos = 0;
    while (pos < len) {
        // The upper six bits are the type, the lower two the location: 0xC4 gives type 0x31 and
        // location 0, an inline programme CRID.
        const int type = body[pos] >> 2, location = body[pos] & 0x03;
        if (location == 0 && pos + 2 <= len && pos + 2 + body[pos + 1] <= len) {
            const std::string kind = type == 0x01 || type == 0x31 ? "programme"
                                     : type == 0x02 || type == 0x32
                                         ? "series"
                                         : "type " + std::to_string(type);
            const std::string crid = bytesText(body + pos + 2, body[pos + 1]);
            _crids.push_back(crid + " (" + kind + ")");
            if (kind == "programme" && _programmeCrid.empty()) _programmeCrid = crid;
            pos += 2 + body[pos + 1];
        } else if (location == 1 && pos + 3 <= len) {
            pos += 3;  // a reference into a CRID table the cache does not hold
        } else {
            // Reached for an entry cut short or another location, whose size is unknown here;
            // CRIDs already collected stay.
            problem("content identifier descriptor" + at(offset) + " has a bad length");
            return;
        }
    }
}

std::string cEventView::genreName(int content) { return contentName(content); }
