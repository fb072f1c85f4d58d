/*
 * Encodes events with encodeEvent and checks the bytes by reading them back, through decodeEvent
 * and in one test through cEventView too. The first two tests cover the text encodings and where
 * long texts are cut, the next the UTF-8 helpers by themselves, the last the sentences that follow
 * a description. The buffer encodeEvent hands back belongs to the caller, so it is copied and then
 * released with delete[].
 */
#include "dvb/eventencoding.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "dvb/ceventview.h"
#include "dvbdecode.h"

namespace {

typedef std::vector<U8> Bytes;

Bytes encode(const std::string& name, const std::string& shortText, const std::string& description,
             tTextEncoding encoding) {
    tEventTexts texts = {name, shortText, description, "eng", 0, "GBR", -1};
    texts.encoding = encoding;
    U8* data = nullptr;
    int len = 0;
    encodeEvent(texts, 7, 1137329100, 60, data, len);
    Bytes bytes(data, data + len);
    delete[] data;
    return bytes;
}

TEST(TextEncoding, Utf8MarksTextsThatAreNotAscii) {
    // The literal is split before "ber" because b and e are hex digits: unsplit, they would be
    // read as part of the \x9C escape.
    const std::string cafe =
        "Caf\xC3\xA9 \xE2\x80\x93 \xC3\x9C"
        "ber";
    const struct {
        tTextEncoding encoding;
        std::string text, stored;
    } cases[] = {
        {TEXT_UTF8, cafe, "\x15" + cafe},
        {TEXT_UTF8, "Plain news", "Plain news"},
        {TEXT_UTF8, "Caf\xE9",
         "\x15"
         "Caf\xC3\xA9"},  // ISO-8859-1 converted
        {TEXT_UTF8, "", ""},
        {TEXT_RAW, cafe, cafe},
        {TEXT_RAW, "Caf\xE9", "Caf\xE9"},
    };
    for (const auto& c : cases) {
        // libdvbpsi reads the texts back, selector included.
        const DecodedEvent event = decodeEvent(encode(c.text, c.text, c.text, c.encoding));
        EXPECT_EQ(event.name, c.stored) << c.text;
        EXPECT_EQ(event.shortText, c.stored) << c.text;
        EXPECT_EQ(event.description, c.stored) << c.text;
        // quarnel-show's decoder drops the selector.
        const Bytes bytes = encode(c.text, "", "", c.encoding);
        const cEventView view(bytes.data(), static_cast<int>(bytes.size()));
        // TEXT_UTF8 titles come back as UTF-8 even when the input was ISO-8859-1, while TEXT_RAW
        // titles come back byte for byte.
        EXPECT_EQ(view.title(), c.encoding == TEXT_UTF8 ? asUtf8(c.text) : c.text);
    }
}

TEST(TextEncoding, Utf8CutsNeverSplitACharacter) {
    std::string e300, mixed;
    for (int i = 0; i < 300; ++i) e300 += "\xC3\xA9";
    // Every third character takes three bytes, so 134 euro signs and 266 letters make 668 bytes.
    // With at most 245 bytes of text after each selector, that needs several extended pieces.
    for (int i = 0; i < 400; ++i) mixed += i % 3 ? "a" : "\xE2\x82\xAC";  // euro signs
    const DecodedEvent event = decodeEvent(encode(e300, "\xC3\xA9t\xC3\xA9", mixed, TEXT_UTF8));
    // The name fills the short event's 248 bytes: the selector and 123 characters.
    EXPECT_EQ(event.name, "\x15" + e300.substr(0, 246));
    // The name takes 247 of the 248 bytes, since one more would be half a character. The byte left
    // cannot hold a selector and a character, so no short text is stored.
    EXPECT_EQ(event.shortText, "");
    ASSERT_GE(event.extended.size(), 2u);
    std::string joined;
    for (const auto& piece : event.extended) {
        // Must be fatal: the lines below index the first byte and call substr(1), which throws on
        // an empty string.
        ASSERT_FALSE(piece.text.empty());
        EXPECT_EQ(piece.text[0], '\x15');
        EXPECT_LE(piece.text.size(), 246u);
        EXPECT_TRUE(isValidUtf8(piece.text.substr(1)));
        joined += piece.text.substr(1);
    }
    EXPECT_EQ(joined, mixed);
}

TEST(Utf8, PrefixesAndConversion) {
    const std::string text =
        "a\xC3\xA9\xE2\x82\xAC"
        "b";  // a é € b
    // Pairs of byte limit and expected length. A limit of 5 ends inside the euro sign (bytes 3 to
    // 5), so the prefix falls back to 3.
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3},
                                               {5, 3}, {6, 6}, {7, 7}, {99, 7}};
    for (const auto& c : cases) EXPECT_EQ(utf8PrefixLength(text, 0, c.first), c.second) << c.first;
    // The limit and the result count from the start offset: the euro sign at 3 gives 3, not the
    // end offset 6.
    EXPECT_EQ(utf8PrefixLength(text, 3, 3), 3u);
    EXPECT_EQ(asUtf8("\xA3"
                     "5"),
              "\xC2\xA3"
              "5");
    EXPECT_EQ(asUtf8(text), text);
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(isValidUtf8("\xE2\x82"));      // cut
}

// The sentences after a description go whole or not at all, the last first,
// and never at the description's cost.
TEST(EventEncoding, SentencesAfterTheDescriptionAreDroppedWholeAtTheCut) {
    const std::vector<std::string> sentences = {"Year: 2019.", "Country: GB.",
                                                "Cast: " + std::string(200, 'c') + ".", "Repeat."};
    auto encodeWith = [&](const std::string& description) {
        tEventTexts texts = {"T", "", description, "eng", 0, "GBR", -1};
        // Only the address is stored here, so the vector has to outlive the encodeEvent call.
        texts.sentences = &sentences;
        texts.descriptionLanguage = "ger";
        U8* data = nullptr;
        int len = 0;
        encodeEvent(texts, 7, 1137329100, 60, data, len);
        const DecodedEvent event = decodeEvent(Bytes(data, data + len));
        delete[] data;
        return event;
    };
    const std::string all = "Year: 2019. Country: GB. Cast: " + std::string(200, 'c') + ". Repeat.";
    EXPECT_EQ(encodeWith("Plot.").description, "Plot. " + all);
    EXPECT_EQ(encodeWith("").description, all);
    EXPECT_EQ(encodeWith("Plot.").extended[0].language, "ger");
    // Room for the description and the first two sentences only.
    const std::string near(3700, 'd');
    // With the two sentences the text is 3725 bytes; the cast would make it 3933. The short
    // "Repeat." goes too, because nothing is kept behind a dropped sentence.
    EXPECT_EQ(encodeWith(near).description, near + " Year: 2019. Country: GB.");
    // A description that fills the event alone is cut as ever, with no sentence.
    const std::string full(5000, 'd');
    const std::string kept = encodeWith(full).description;
    EXPECT_GT(kept.size(), 3700u);
    EXPECT_EQ(kept, full.substr(0, kept.size()));
}

}  // namespace
