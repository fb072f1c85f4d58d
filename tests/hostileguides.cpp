/*
 * Builds guides that strain an XML reader and writes them out piece by piece. One table, cases(),
 * pairs each guide's description and expected results with a function that writes its text.
 * hostileGuides() hands out the descriptions alone, and writeHostileGuide() finds the function
 * again by the guide's name, so names must be unique. The text goes through cWriter either
 * straight to a file or into the pipe of a packer, which keeps even the largest guides out of
 * memory.
 */
#include "hostileguides.h"

#include <cstdio>
#include <functional>

namespace {

// The time is written in UTC to match the fixed +0000, whatever the local zone: 0 gives
// "19700101000000 +0000".
std::string xmltvTime(time_t t) {
    char text[32];
    struct tm utc;
    gmtime_r(&t, &utc);
    strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &utc);
    return text;
}

// Writes the guide's parts as they come.
class cWriter {
  public:
    // The stream is borrowed: whoever opened it closes it, since a file and a pipe need different
    // calls.
    explicit cWriter(FILE* file) : _file(file) {}
    cWriter& operator<<(const std::string& text) {
        fwrite(text.data(), 1, text.size(), _file);
        return *this;
    }
    // `text` `count` times over, in large writes.
    void repeat(const std::string& text, long count) {
        // Up to 4096 copies are gathered into one block to save on writes. For 400,000 copies the
        // block goes out 97 times (397,312 copies) and the remaining 2,688 follow singly. A count
        // below 4096 is one block with no rest. The count must be at least 1, as the block's size
        // is also the loop's step and the divisor.
        std::string block;
        for (int i = 0; i < 4096 && i < count; ++i) block += text;
        const long perBlock = count < 4096 ? count : 4096;
        for (long done = 0; done + perBlock <= count; done += perBlock) *this << block;
        for (long rest = count % perBlock; rest > 0; --rest) *this << text;
    }

  private:
    FILE* _file;
};

// Writes a whole guide; the time is the start of its first programme.
typedef std::function<void(cWriter&, time_t)> tBody;

// Leaves <tv> open, so a body that wants a well-formed guide has to close it. Bodies with a
// DOCTYPE write their own head, because it must stand before <tv>.
const char kHead[] = "<?xml version=\"1.0\"?>\n<tv>\n";
const char kChannel[] = "<channel id=\"h.ex\"><display-name>One</display-name></channel>\n";

// Gives the opening tag only, so that a body can stream the content or leave the programme
// unfinished. The attributes are inserted as they are and need a leading blank.
std::string programmeStart(time_t start, time_t stop, const std::string& attributes = "") {
    return "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) +
           "\" channel=\"h.ex\"" + attributes + ">";
}

std::string programme(time_t start, const std::string& inside) {
    return programmeStart(start, start + 1800) + inside + "</programme>\n";
}

// The guide around `inside`: its head, its channel, one programme with
// `inside`, its end.
tBody oneProgramme(const std::function<void(cWriter&)>& inside,
                   const std::string& attributes = "") {
    // Captures copies, because the returned function is stored in the table and runs long after
    // the arguments are gone.
    return [inside, attributes](cWriter& out, time_t start) {
        out << kHead << kChannel << programmeStart(start, start + 1800, attributes)
            << "<title>A</title>";
        inside(out);
        out << "</programme>\n</tv>\n";
    };
}

std::string entityDeclaration(const std::string& name, const std::string& value) {
    return "<!ENTITY " + name + " \"" + value + "\">";
}

struct tCase {
    tHostileGuide guide;
    tBody body;
};

const std::vector<tCase>& cases() {
    // Built once, on the first call. The fields of each guide are name, packing, quarnel's status,
    // quarnel-map's status, the expected part of the message, and whether it is large.
    static const std::vector<tCase> all = {
        {{"elements nested 400,000 deep in a title", "", 255, 2,
          "elements nested more than 32 deep", false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel << programmeStart(start, start + 1800) << "<title>";
             out.repeat("<b>", 400000);
             out << "x";
             out.repeat("</b>", 400000);
             out << "</title></programme>\n</tv>\n";
         }},
        {{"elements nested 400,000 deep in a display-name", "", 255, 2,
          "elements nested more than 32 deep", false},
         [](cWriter& out, time_t start) {
             out << kHead << "<channel id=\"h.ex\"><display-name>";
             out.repeat("<b>", 400000);
             out << "One";
             out.repeat("</b>", 400000);
             out << "</display-name></channel>\n"
                 << programme(start, "<title>A</title>") << "</tv>\n";
         }},
        {{"an entity of 40 KB referenced 20,000 times", "", 255, 2, "entity expansion", false},
         [](cWriter& out, time_t start) {
             // About 100 KB of file stands for 800 MB of text: 20,000 references of three bytes,
             // each expanding to 40,000.
             out << "<?xml version=\"1.0\"?>\n<!DOCTYPE tv ["
                 << entityDeclaration("e", std::string(40000, 'x')) << "]>\n<tv>\n"
                 << kChannel << programmeStart(start, start + 1800) << "<title>A</title><desc>";
             out.repeat("&e;", 20000);
             out << "</desc></programme>\n</tv>\n";
         }},
        {{"entities within entities (a billion laughs)", "", 255, 2, "entity", false},
         [](cWriter& out, time_t start) {
             out << "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [" << entityDeclaration("l0", "lol");
             // Each entity holds ten references to the one before, so l9 expands to a thousand
             // million copies of "lol", some 3 GB from a tiny file.
             for (int i = 1; i < 10; ++i) {
                 std::string value;
                 for (int j = 0; j < 10; ++j) value += "&l" + std::to_string(i - 1) + ";";
                 out << entityDeclaration("l" + std::to_string(i), value);
             }
             out << "]>\n<tv>\n"
                 << kChannel << programme(start, "<title>A</title><desc>&l9;</desc>") << "</tv>\n";
         }},
        {{"3 million comments between programmes", "", 0, 0, "", false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel << programme(start, "<title>A</title>");
             out.repeat("<!---->", 3000000);
             out << programme(start + 1800, "<title>B</title>") << "</tv>\n";
         }},
        {{"a desc of 120 MB", "", 0, 0, "", true}, oneProgramme([](cWriter& out) {
             out << "<desc>";
             out.repeat(std::string(1000, 'x'), 120000);
             out << "</desc>";
         })},
        {{"3 million empty children in one programme", "", 0, 0, "", false},
         oneProgramme([](cWriter& out) { out.repeat("<x/>", 3000000); })},
        {{"a million categories in one programme", "", 0, 0, "", false},
         oneProgramme([](cWriter& out) { out.repeat("<category>Film</category>", 1000000); })},
        {{"a million attributes on a programme", "", 255, 2, "longer than 10 MB", false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel << "<programme channel=\"h.ex\" start=\"" << xmltvTime(start)
                 << "\"";
             // Each attribute takes about 12 bytes, so this one start tag grows to some 11.9 MB
             // and passes the 10 MB named in the message.
             for (int i = 0; i < 1000000; ++i) out << " a" + std::to_string(i) + "=\"x\"";
             out << "><title>A</title></programme>\n</tv>\n";
         }},
        {{"20,001 channels", "", 255, 2, "more than 20000 channels", false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel;
             // Together with kChannel these make 20,001, one more than the message allows.
             for (int i = 0; i < 20000; ++i)
                 out << "<channel id=\"c" + std::to_string(i) + ".ex\"><display-name>Channel " +
                            std::to_string(i) + "</display-name></channel>\n";
             out << programme(start, "<title>A</title>") << "</tv>\n";
         }},
        {{"4,000 channels with ids of 100 KB, xz", "xz", 0, 0, "", false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel;
             const std::string id(100 * 1024, 'i');
             // The number in front keeps the ids distinct. Unpacked they come to about 400 MB, so
             // a reader that kept them all would show it in its memory use.
             for (int i = 0; i < 4000; ++i)
                 out << "<channel id=\"" + std::to_string(i) + id +
                            "\"><display-name>Long</display-name></channel>\n";
             out << programme(start, "<title>A</title>") << "</tv>\n";
         }},
        {{"a million programmes, each of another channel without its element, xz", "xz", 0, 0, "",
          false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel << programme(start, "<title>A</title>");
             // Starts with the quote that closes the channel attribute, and is made once because
             // only the channel changes from programme to programme.
             const std::string times =
                 "\" start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + 1800) + "\">";
             for (int i = 0; i < 1000000; ++i)
                 out << "<programme channel=\"u" + std::to_string(i) + ".ex" + times +
                            "<title>A</title></programme>\n";
             out << "</tv>\n";
         }},
        {{"2 million programmes of one channel at one time, xz", "xz", 0, 0, "", true},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel;
             // Same start, stop and title every time, so the guide is all duplicates.
             out.repeat(programme(start, "<title>A</title>"), 2000000);
             out << "</tv>\n";
         }},
        {{"a guide packed with xz -9", "xz9", 255, 2,
          "its xz compression needs more than 20 MiB to unpack", false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel;
             // A small guide is enough: the preset -9 asks for a 64 MiB dictionary whatever the
             // amount of data, so the packing alone causes the refusal.
             out.repeat(programme(start, "<title>A</title>"), 1000);
             out << "</tv>\n";
         }},
        {{"4 million comments, gzip", "gz", 0, 0, "", false},
         [](cWriter& out, time_t start) {
             out << kHead << kChannel << programme(start, "<title>A</title>");
             out.repeat("<!---->", 4000000);
             out << "</tv>\n";
         }},
        {{"a programme inside a programme", "", 0, 0, "", false},
         oneProgramme([](cWriter& out) { out << programme(0, "<title>Inner</title>"); })},
        {{"a guide cut short inside a programme", "", 255, 2, "ends inside <title> (cut short?)",
          false},
         [](cWriter& out, time_t start) {
             // The second programme stops inside its title and nothing is closed after it, so the
             // input ends with <title> as the innermost open element.
             out << kHead << kChannel << programme(start, "<title>A</title>")
                 << programmeStart(start + 1800, start + 3600) << "<title>B";
         }},
    };
    return all;
}

}  // namespace

const std::vector<tHostileGuide>& hostileGuides() {
    // Keeps the order of cases(). The list is static, so the returned reference stays valid
    // between calls.
    static const std::vector<tHostileGuide> guides = [] {
        std::vector<tHostileGuide> list;
        for (const tCase& c : cases()) list.push_back(c.guide);
        return list;
    }();
    return guides;
}

bool writeHostileGuide(const tHostileGuide& guide, const std::string& path, time_t now) {
    for (const tCase& c : cases()) {
        // Compares the characters, not the pointers, so a copied guide is found too. An unknown
        // name falls through to false and no file is made.
        if (std::string(c.guide.name) != guide.name) continue;
        const std::string packing = guide.packing;
        // Any packing other than "gz" and "xz" ends up as xz -9; for a plain guide the command is
        // built but not used.
        const std::string packer = packing == "gz"   ? "gzip -c"
                                   : packing == "xz" ? "xz -6 -c"
                                                     : "xz -9 -c";
        FILE* file = packing.empty() ? fopen(path.c_str(), "wb")
                                     : popen((packer + " > '" + path + "'").c_str(), "w");
        if (file == nullptr) return false;
        cWriter out(file);
        c.body(out, now + 3600);
        // A stream from popen has to be closed with pclose, which waits for the packer and returns
        // its status. The file is therefore complete when this returns, and a failed packer gives
        // false. For a plain file fclose reports a failed last flush.
        return packing.empty() ? fclose(file) == 0 : pclose(file) == 0;
    }
    return false;
}
