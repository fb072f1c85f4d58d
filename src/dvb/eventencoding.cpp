#include "dvb/eventencoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/utf8.h"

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
// Video, audio, subtitles and signing: more than any programme has.
const size_t kMaxComponents = 8;
// EN 300 468 Annex A: the text that follows is UTF-8.
const char kUtf8Selector = 0x15;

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
    cDescriptionPieces(const std::string& description, const char* language, int room,
                       tTextEncoding encoding)
        : _language(language),
          _utf8(encoding == TEXT_UTF8),
          _text(_utf8 ? asUtf8(description) : std::string()),
          _source(_utf8 ? _text : description),
          _room(room) {
        while (_used < _source.size() && _count < kMaxExtendedDescriptors &&
               _room > kExtendedOverhead) {
            if (!addPiece()) break;
        }
        for (size_t i = 0; i < _count; ++i) piece(i).setIndexNumbers(static_cast<U8>(_count - 1));
    }

    ~cDescriptionPieces() {
        for (size_t i = 0; i < _count; ++i) piece(i).~LongDesc();
    }
    cDescriptionPieces(const cDescriptionPieces&) = delete;
    cDescriptionPieces& operator=(const cDescriptionPieces&) = delete;

    size_t count() const { return _count; }
    // Whether every byte of the text found room.
    bool tookAll() const { return _used >= _source.size(); }
    LongDesc& piece(size_t i) const {
        return *std::launder(reinterpret_cast<LongDesc*>(_storage[i]));
    }

  private:
    // Adds the next piece; false when it took no text.
    bool addPiece() {
        LongDesc& piece = *new (_storage[_count]) LongDesc(static_cast<int>(_count), _language);
        ++_count;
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
            // The rest of the text as far as the loop has room, uncopied.
            const size_t rest = std::min(fits, _source.size() - _used);
            taken = static_cast<size_t>(piece.addDescription(_source.data() + _used, rest));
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
    size_t _count = 0;
    // Room for the pieces, built in place as they are needed: most events
    // have one, and building sixteen each time would cost more than the rest.
    alignas(LongDesc) mutable unsigned char _storage[kMaxExtendedDescriptors][sizeof(LongDesc)];
};

}  // namespace

namespace {

// The description followed by the first `count` sentences.
std::string extendedText(const tEventTexts& texts, size_t count) {
    std::string text = texts.description;
    for (size_t i = 0; i < count; ++i) {
        if (!text.empty()) text += ' ';
        text += (*texts.sentences)[i];
    }
    return text;
}

}  // namespace

namespace {

// The event's bytes: the header, the short event descriptor, the pieces of
// the description, then `after`, in a new array of `length` bytes.
void assembleEvent(int eventId, time_t start, int duration, const AbstractDesc& shortDesc,
                   const cDescriptionPieces& extended, const AbstractDesc* const* after,
                   size_t afterCount, U8*& data, int& length) {
    const AbstractDesc* d[1 + kMaxExtendedDescriptors + kMaxComponents + 3];
    size_t count = 0;
    d[count++] = &shortDesc;
    for (size_t i = 0; i < extended.count(); ++i) d[count++] = &extended.piece(i);
    for (size_t i = 0; i < afterCount; ++i) d[count++] = after[i];

    length = 12;
    for (size_t i = 0; i < count; ++i) length += descriptorLength(*d[i]);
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
    for (size_t i = 0; i < count; ++i) {
        U8* bytes = nullptr;
        int size = 0;
        d[i]->getData(bytes, size);
        if (size > 0) memcpy(data + position, bytes, static_cast<size_t>(size));
        position += size;
    }
}

}  // namespace

void encodeEvent(const tEventTexts& texts, int eventId, time_t start, int duration, U8*& data,
                 int& length) {
    std::optional<ShortDesc> shortDesc;
    if (texts.encoding == TEXT_UTF8) {
        const std::string name = markedUtf8(texts.name, kMaxShortEventText);
        const size_t left = kMaxShortEventText - std::min(name.size(), kMaxShortEventText);
        shortDesc.emplace(name, markedUtf8(texts.shortText, left), texts.language);
    } else {
        shortDesc.emplace(texts.name, texts.shortText, texts.language);
    }
    std::optional<ParentalDesc> parental;
    if (texts.minimumAge > 0) parental.emplace(texts.minimumAge, texts.country);
    std::optional<ContentDesc> content;
    if (texts.contents != nullptr) {
        if (!texts.contents->empty()) content.emplace(*texts.contents);
    } else if (texts.content >= 0) {
        content.emplace(static_cast<U8>(texts.content), 0);
    }
    // Built only where an event has them: most events have none.
    std::vector<std::unique_ptr<ComponentDesc>> components;
    if (texts.components != nullptr) {
        for (const tComponent& c : *texts.components) {
            if (components.size() == kMaxComponents) break;
            components.emplace_back(
                new ComponentDesc(c.streamContent, c.componentType, texts.language));
        }
    }
    std::unique_ptr<ContentIdDesc> crids;
    if (texts.crids != nullptr && !texts.crids->empty())
        crids.reset(new ContentIdDesc(*texts.crids));

    // The descriptors after the description, in loop order.
    const AbstractDesc* after[kMaxComponents + 3];
    size_t afterCount = 0;
    for (const auto& c : components) after[afterCount++] = c.get();
    if (parental) after[afterCount++] = &*parental;
    if (content) after[afterCount++] = &*content;
    if (crids) after[afterCount++] = crids.get();

    int room = kMaxLoopLength - descriptorLength(*shortDesc);
    for (size_t i = 0; i < afterCount; ++i) room -= descriptorLength(*after[i]);
    const char* descriptionLanguage =
        texts.descriptionLanguage != nullptr ? texts.descriptionLanguage : texts.language;
    size_t sentences = texts.sentences != nullptr ? texts.sentences->size() : 0;
    if (sentences == 0) {
        const cDescriptionPieces extended(texts.description, descriptionLanguage, room,
                                          texts.encoding);
        assembleEvent(eventId, start, duration, *shortDesc, extended, after, afterCount, data,
                      length);
        return;
    }
    // The sentences go whole or not at all, the last first; the description
    // itself is cut as it always was. The pieces refer to their text, which
    // lives here as long as they do.
    std::string withSentences;
    std::optional<cDescriptionPieces> extended;
    while (true) {
        if (sentences > 0) withSentences = extendedText(texts, sentences);
        extended.emplace(sentences > 0 ? withSentences : texts.description, descriptionLanguage,
                         room, texts.encoding);
        if (sentences == 0 || extended->tookAll()) break;
        --sentences;
    }
    assembleEvent(eventId, start, duration, *shortDesc, *extended, after, afterCount, data, length);
}
