#include "eventencoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "utf8.h"

namespace {

// Room for descriptors in one event and for extended event descriptors (4
// bits of descriptor_number). An EIT section of at most 4,096 bytes carries
// 14 bytes of section header, 4 of CRC and the 12-byte event header besides
// the loop, so a loop longer than 4,066 bytes fits in no section.
const int kMaxLoopLength = 4066;
const size_t kMaxExtendedDescriptors = 16;
const int kExtendedOverhead = 8;
const size_t kMaxExtendedText = 246;
const size_t kMaxShortEventText = 248;
// EN 300 468 Annex A: the text that follows is UTF-8.
const char kUtf8Selector = 0x15;

tTextEncoding gTextEncoding = TEXT_RAW;

int descriptorLength(const AbstractDesc& desc) {
    int len = 0;
    return desc.getLen(len) ? len : 0;
}

// `text` as it is written in UTF-8 mode within `budget` bytes, selector
// included; a text without bytes above 0x7F stays as it is.
std::string markedUtf8(const std::string& text, size_t budget) {
    if (isAscii(text)) return text;
    const std::string utf8 = asUtf8(text);
    if (budget < 2) return std::string();
    return kUtf8Selector + utf8.substr(0, utf8PrefixLength(utf8, 0, budget - 1));
}

// Cuts the description into extended event descriptors that fit `room`
// bytes, numbered in text order.
class cDescriptionPieces {
  public:
    cDescriptionPieces(const std::string& description, const char* language, int room)
        : _language(language),
          _utf8(gTextEncoding == TEXT_UTF8),
          _text(_utf8 ? asUtf8(description) : std::string()),
          _source(_utf8 ? _text : description),
          _room(room) {
        while (_used < _source.size() && _pieces.size() < kMaxExtendedDescriptors &&
               _room > kExtendedOverhead) {
            if (!addPiece()) break;
        }
        for (const auto& piece : _pieces) {
            piece->setIndexNumbers(static_cast<U8>(_pieces.size() - 1));
        }
    }

    const std::vector<std::unique_ptr<LongDesc>>& pieces() const { return _pieces; }

  private:
    // Adds the next piece; false when it took no text.
    bool addPiece() {
        _pieces.emplace_back(new LongDesc(static_cast<int>(_pieces.size()), _language));
        LongDesc& piece = *_pieces.back();
        const size_t fits = static_cast<size_t>(_room - kExtendedOverhead);
        size_t taken;
        if (_utf8) {
            const size_t most = std::min(fits, kMaxExtendedText);
            taken = utf8PrefixLength(_source, _used, most);
            std::string chunk = _source.substr(_used, taken);
            if (!isAscii(chunk)) {
                taken = utf8PrefixLength(_source, _used, most - 1);
                chunk = kUtf8Selector + _source.substr(_used, taken);
            }
            piece.addDescription(chunk);
        } else {
            taken = static_cast<size_t>(piece.addDescription(_source.substr(_used, fits)));
        }
        _used += taken;
        _room -= descriptorLength(piece);
        return taken > 0;
    }

    const char* const _language;
    const bool _utf8;
    const std::string _text;  // the description as UTF-8, in UTF-8 mode
    const std::string& _source;
    int _room;
    size_t _used = 0;
    std::vector<std::unique_ptr<LongDesc>> _pieces;
};

}  // namespace

void setTextEncoding(tTextEncoding encoding) { gTextEncoding = encoding; }

tTextEncoding getTextEncoding() { return gTextEncoding; }

void encodeEvent(const tEventTexts& texts, int eventId, time_t start, int duration, U8*& data,
                 int& length) {
    std::unique_ptr<ShortDesc> shortDesc;
    if (gTextEncoding == TEXT_UTF8) {
        const std::string name = markedUtf8(texts.name, kMaxShortEventText);
        const size_t left = kMaxShortEventText - std::min(name.size(), kMaxShortEventText);
        shortDesc.reset(new ShortDesc(name, markedUtf8(texts.shortText, left), texts.language));
    } else {
        shortDesc.reset(new ShortDesc(texts.name, texts.shortText, texts.language));
    }
    std::unique_ptr<ParentalDesc> parental;
    if (texts.minimumAge > 0) parental.reset(new ParentalDesc(texts.minimumAge, texts.country));
    std::unique_ptr<ContentDesc> content;
    if (texts.content >= 0) content.reset(new ContentDesc(static_cast<U8>(texts.content), 0));

    const int room = kMaxLoopLength - descriptorLength(*shortDesc) -
                     (parental ? descriptorLength(*parental) : 0) -
                     (content ? descriptorLength(*content) : 0);
    const cDescriptionPieces extended(texts.description, texts.language, room);

    std::vector<const AbstractDesc*> d;
    d.reserve(extended.pieces().size() + 3);
    d.push_back(shortDesc.get());
    for (const auto& piece : extended.pieces()) d.push_back(piece.get());
    if (parental) d.push_back(parental.get());
    if (content) d.push_back(content.get());

    length = 12;
    for (const AbstractDesc* desc : d) length += descriptorLength(*desc);
    data = new U8[length];

    const unsigned id = static_cast<unsigned>(eventId);
    data[0] = static_cast<U8>(id >> 8);
    data[1] = static_cast<U8>(id);
    iEpgData::toDVBTime(data + 2, start);
    iEpgData::toBCDTime(data + 7, duration);
    const int loopLength = length - 12;
    data[10] = static_cast<U8>(0x20 | ((loopLength >> 8) & 0x0F));
    data[11] = static_cast<U8>(loopLength & 0xFF);

    int position = 12;
    for (const AbstractDesc* desc : d) {
        U8* bytes = nullptr;
        int count = 0;
        desc->getData(bytes, count);
        if (count > 0) memcpy(data + position, bytes, static_cast<size_t>(count));
        position += count;
    }
}
