#include "guide/cguideparser.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/asciitext.h"
#include "guide/cguideinput.h"
#include "guide/cxmltvdata.h"

namespace {

// The libxml2 message of a parse error, without its line end.
std::string reasonOf(const xmlError* error) {
    std::string reason = error->message ? error->message : "unknown error";
    for (char& c : reason) {
        if (c == '\n') c = ' ';
    }
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    return reason;
}

}  // namespace

// One element of the channel or programme being read that the reader knows,
// kept until the channel or programme ends: its name, attributes, its text
// (with that of elements inside it it does not know) and the known elements
// inside it. The nodes are reused from element to element, so that reading a
// guide allocates next to nothing once the first programmes are read.
struct tNode {
    std::string name;
    // "name\0value\0" for each attribute without a namespace prefix.
    std::string attributes;
    std::string text;
    std::vector<size_t> children;
};

namespace {

// What a guide may hold, beyond which it is no guide: a programme's content
// is a few elements deep, an event carries at most 4,066 bytes of text.
const int kMostDepth = 32;
const size_t kMostTextPerElement = 64 * 1024;
const size_t kMostTextPerProgramme = 1024 * 1024;
const size_t kMostNodesPerProgramme = 1024;
// Entities may expand the guide's text to this many times its size, and 1 MB more.
const long long kEntityExpansionFactor = 4;
const long long kEntityExpansionMargin = 1024 * 1024;
// The internal subset's entities together.
const size_t kMostEntityBytes = 1024 * 1024;
// A channel's display names: so many, so long (longer ones are cut, at a
// character's start) are all a map can use.
const size_t kMostDisplayNames = 6;
const size_t kMostDisplayNameBytes = 64;

// `text` cut to at most `most` bytes, not inside a UTF-8 character.
std::string cutAtCharacter(std::string text, size_t most) {
    if (text.size() <= most) return text;
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

// The guide is read with libxml2's SAX parser, fed from libxml2's own input
// (which reads gzip and xz by their magic bytes, and "-" as standard input):
// no tree is built, only the known elements of the channel or programme being
// read are kept, and every text within bounds.
struct cGuideParser::tImpl {
    cGuideParser& owner;
    xmlParserCtxtPtr ctxt = nullptr;
    bool failed = false;
    bool sawElement = false;
    bool stopped = false;
    std::string notAGuide;
    // Why the guide is refused though libxml2 read it well.
    std::string refusal;
    std::string errorReason;
    int errorLine = 0;
    int errorCode = 0;
    int errorDomain = 0;
    // Elements open above the one being started: the root is at depth 0.
    int depth = 0;
    // The elements open, by name, for saying where a guide cut short ends.
    std::vector<std::string> openNames;
    // The <channel> or <programme> being read, node 0 its element.
    std::vector<tNode> nodes;
    size_t used = 0;
    // For each element open inside it: its node, or -1 for one not kept
    // (its text goes to the nearest kept one).
    std::vector<long> open;
    bool collecting = false;
    size_t programmeText = 0;
    // The node the details are being read from.
    size_t current = 0;
    // The input has ended: what fails now, fails for want of the rest.
    bool atEnd = false;
    // Bytes of the guide read (decompressed), and of text it gave.
    long long inputBytes = 0;
    long long textBytes = 0;
    size_t entityBytes = 0;
    // <channel> elements read.
    size_t channels = 0;

    explicit tImpl(cGuideParser& parser) : owner(parser) {}

    static tImpl& of(void* context) {
        return *static_cast<tImpl*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static void ignoreGenericError(void*, const char*, ...) {}

    static xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) {
        return nullptr;
    }

    void noteError(const xmlError* error) {
        if (error == nullptr || error->level < XML_ERR_ERROR || !errorReason.empty()) return;
        // A namespace error is not a well-formedness error: the guide reads on.
        if (error->domain == XML_FROM_NAMESPACE) return;
        errorReason = reasonOf(error);
        errorLine = error->line;
        errorCode = error->code;
        errorDomain = error->domain;
        failed = true;
    }

    // Errors of the parser come with its context; those of the input without.
    static void onParserError(void* context, xmlErrorPtr error) { of(context).noteError(error); }
    static void onInputError(void* impl, xmlErrorPtr error) {
        static_cast<tImpl*>(impl)->noteError(error);
    }

    static void restoreErrorHandlers() {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
    }

    // Stops reading: the guide is refused for `why`.
    void refuse(const std::string& why) {
        if (refusal.empty())
            refusal = why + " (line " + std::to_string(xmlSAX2GetLineNumber(ctxt)) + ")";
        stop();
    }

    size_t newNode(const xmlChar* name) {
        if (used == nodes.size()) nodes.emplace_back();
        tNode& node = nodes[used];
        node.name.assign(reinterpret_cast<const char*>(name));
        node.attributes.clear();
        node.text.clear();
        node.children.clear();
        return used++;
    }

    // SAX2 gives each attribute as five pointers: name, prefix, URI, value
    // and the end of the value. One of another namespace is another's.
    static void keepAttributes(tNode& node, int count, const xmlChar** attributes) {
        for (int i = 0; i < count; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            if (attribute[1] != nullptr) continue;
            node.attributes.append(reinterpret_cast<const char*>(attribute[0]));
            node.attributes += '\0';
            node.attributes.append(reinterpret_cast<const char*>(attribute[3]),
                                   static_cast<size_t>(attribute[4] - attribute[3]));
            node.attributes += '\0';
        }
    }

    static std::string attributeOf(const tNode& node, const char* name) {
        const std::string& all = node.attributes;
        size_t at = 0;
        while (at < all.size()) {
            const size_t nameEnd = all.find('\0', at);
            const size_t valueEnd = all.find('\0', nameEnd + 1);
            if (all.compare(at, nameEnd - at, name) == 0)
                return all.substr(nameEnd + 1, valueEnd - nameEnd - 1);
            at = valueEnd + 1;
        }
        return std::string();
    }

    static void onStart(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar*,
                        int, const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        tImpl& impl = of(context);
        impl.sawElement = true;
        impl.openNames.emplace_back(reinterpret_cast<const char*>(name));
        if (impl.depth++ == 0) {
            impl.startRoot(name, attributeCount, attributes);
            return;
        }
        if (impl.depth > kMostDepth) {
            impl.refuse("elements nested more than " + std::to_string(kMostDepth) + " deep");
            return;
        }
        const char* text = reinterpret_cast<const char*>(name);
        if (impl.depth == 2) {
            impl.collecting =
                prefix == nullptr &&
                (strcmp(text, "programme") == 0 ||
                 (strcmp(text, "channel") == 0 && impl.owner._handler.wantsChannels()));
            impl.used = 0;
            impl.programmeText = 0;
            impl.open.clear();
            if (!impl.collecting) return;
            impl.open.push_back(static_cast<long>(impl.newNode(name)));
            keepAttributes(impl.nodes[0], attributeCount, attributes);
            return;
        }
        if (!impl.collecting) return;
        impl.startInside(name, prefix, attributeCount, attributes);
    }

    // An element inside the channel or programme being read.
    void startInside(const xmlChar* name, const xmlChar* prefix, int attributeCount,
                     const xmlChar** attributes) {
        const char* text = reinterpret_cast<const char*>(name);
        if (prefix == nullptr && strcmp(text, "programme") == 0 && nodes[0].name == "programme") {
            // Not a programme of the guide's: said, and passed over.
            owner._handler.onRefusedProgramme(
                attributeOfAttributes(attributeCount, attributes, "channel"),
                "a <programme> inside a <programme>");
            open.push_back(-1);
            return;
        }
        // Known elements are kept inside known ones only: inside another,
        // their text is that one's.
        const long parent = open.back();
        if (parent < 0 || prefix != nullptr || !isKnownElement(text) ||
            used >= kMostNodesPerProgramme) {
            open.push_back(-1);
            return;
        }
        const size_t node = newNode(name);
        keepAttributes(nodes[node], attributeCount, attributes);
        nodes[static_cast<size_t>(parent)].children.push_back(node);
        open.push_back(static_cast<long>(node));
    }

    static std::string attributeOfAttributes(int count, const xmlChar** attributes,
                                             const char* name) {
        for (int i = 0; i < count; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            if (attribute[1] == nullptr &&
                strcmp(reinterpret_cast<const char*>(attribute[0]), name) == 0)
                return std::string(reinterpret_cast<const char*>(attribute[3]),
                                   static_cast<size_t>(attribute[4] - attribute[3]));
        }
        return std::string();
    }

    void startRoot(const xmlChar* name, int attributeCount, const xmlChar** attributes) {
        const std::string root = reinterpret_cast<const char*>(name);
        // A server's error page saved as the guide is well-formed often enough.
        if (root != "tv") {
            notAGuide = "is not an XMLTV guide (its root element is <" + root + ">)";
            stop();
            return;
        }
        tNode element;
        keepAttributes(element, attributeCount, attributes);
        owner._sourceInfoUrl = attributeOf(element, "source-info-url");
    }

    static void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        tImpl& impl = of(context);
        --impl.depth;
        if (!impl.openNames.empty()) impl.openNames.pop_back();
        if (!impl.collecting || impl.open.empty()) return;
        impl.open.pop_back();
        if (impl.open.empty()) {
            impl.collecting = false;
            impl.dispatch();
        }
    }

    static void onText(void* context, const xmlChar* text, int length) {
        tImpl& impl = of(context);
        impl.textBytes += length;
        if (impl.textBytes > impl.inputBytes * kEntityExpansionFactor + kEntityExpansionMargin) {
            impl.refuse("entity expansion beyond " + std::to_string(kEntityExpansionFactor) +
                        " times the guide's size");
            return;
        }
        if (!impl.collecting || impl.open.empty()) return;
        // The text goes to the nearest element kept.
        long at = -1;
        for (auto o = impl.open.rbegin(); o != impl.open.rend() && at < 0; ++o) at = *o;
        std::string& kept = impl.nodes[static_cast<size_t>(at)].text;
        const size_t room =
            std::min(kMostTextPerElement - std::min(kMostTextPerElement, kept.size()),
                     kMostTextPerProgramme - impl.programmeText);
        const size_t taken = std::min(room, static_cast<size_t>(length));
        kept.append(reinterpret_cast<const char*>(text), taken);
        impl.programmeText += taken;
    }

    // Entities of the guide's own internal subset, within bounds.
    static void onEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                             const xmlChar* systemId, xmlChar* content) {
        tImpl& impl = of(context);
        impl.entityBytes += content == nullptr ? 0 : strlen(reinterpret_cast<const char*>(content));
        if (impl.entityBytes > kMostEntityBytes) {
            impl.refuse("entity declarations of more than 1 MB");
            return;
        }
        xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
    }

    // Hands the channel or programme just read to the handler.
    void dispatch() {
        current = 0;
        const tNode& element = nodes[0];
        if (element.name == "channel") {
            if (++channels > kMostGuideChannels) {
                refuse("more than " + std::to_string(kMostGuideChannels) + " channels");
                return;
            }
            const std::string id = attributeOf(element, "id");
            if (id.size() <= kMostChannelIdBytes) owner._handler.onChannel(id, displayNames());
            return;
        }
        tProgrammeHead head;
        head.channel = attributeOf(element, "channel");
        if (head.channel.size() > kMostChannelIdBytes) return;
        head.start = attributeOf(element, "start");
        head.stop = attributeOf(element, "stop");
        if (!owner._handler.onProgramme(owner, head)) stop();
    }

    void stop() {
        stopped = true;
        xmlStopParser(ctxt);
    }

    std::string currentAttribute(const char* name) const {
        return attributeOf(nodes[current], name);
    }

    // The text inside the current element, cleaned.
    std::string elementText() const { return cleanText(nodes[current].text); }

    // Calls `child` with the name of each element directly inside the
    // current one, which it stands on meanwhile.
    template <class F>
    void forEachChild(F child) {
        const size_t parent = current;
        for (size_t i = 0; i < nodes[parent].children.size(); ++i) {
            current = nodes[parent].children[i];
            child(nodes[current].name);
        }
        current = parent;
    }

    // The display names of the current <channel>.
    std::vector<std::string> displayNames() {
        std::vector<std::string> names;
        forEachChild([&](const std::string& name) {
            if (name == "display-name" && names.size() < kMostDisplayNames)
                names.push_back(cutAtCharacter(elementText(), kMostDisplayNameBytes));
        });
        return names;
    }

    // Feeds the parser from `input` to its end; false when reading failed.
    bool feed(cGuideInput& input) {
        char chunk[65536];
        while (!stopped) {
            const long got = input.read(chunk, sizeof chunk);
            if (got < 0) return false;
            inputBytes += got;
            if (owner._maxBytes > 0 && inputBytes > owner._maxBytes) {
                refusal = "larger than " + std::to_string(owner._maxBytes / (1024 * 1024)) +
                          " MiB once decompressed";
                return false;
            }
            atEnd = got == 0;
            if (xmlParseChunk(ctxt, chunk, static_cast<int>(got), got == 0) != XML_ERR_OK || failed)
                return false;
            if (got == 0) return true;
        }
        return true;
    }

    // The reason to give for a failed read, in words a user can act on
    // where libxml2's would mislead.
    std::string failure(const std::string& filename, const cGuideInput& input) const {
        if (!input.error().empty()) return input.error();
        const bool noDocument = !sawElement && (errorCode == XML_ERR_DOCUMENT_EMPTY ||
                                                errorCode == XML_ERR_DOCUMENT_END);
        if (noDocument && input.wasEmpty())
            return filename == "-" ? "the input is empty" : "the file is empty";
        if (noDocument)
            return filename == "-" ? "the input is empty or not an XML document"
                                   : "not an XML document";
        // The end came with elements still open: the guide was cut short.
        if (atEnd && !openNames.empty())
            return "line " + std::to_string(errorLine) + ": it ends inside <" + openNames.back() +
                   "> (cut short?)";
        if (errorReason.empty()) return "the input could not be read to its end";
        // libxml2 looks no further ahead than 10 MB for the end of a tag.
        if (errorCode == XML_ERR_INTERNAL_ERROR &&
            errorReason.find("Huge input lookup") != std::string::npos)
            return "line " + std::to_string(errorLine) + ": a tag or declaration longer than 10 MB";
        return "line " + std::to_string(errorLine) + ": " + errorReason;
    }
};

bool cGuideParser::parse(const std::string& filename) {
    tImpl impl(*this);
    _impl = &impl;
    // Errors come to this object, never to standard error.
    xmlSetGenericErrorFunc(nullptr, tImpl::ignoreGenericError);
    xmlSetStructuredErrorFunc(&impl, tImpl::onInputError);
    // Entities that the guide's own internal subset declares are expanded
    // (within a budget against the guide's size); anything external, an
    // entity or a DTD, is refused by the loader.
    const xmlExternalEntityLoader previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(tImpl::refuseExternal);
    cGuideInput input;
    const bool opened = input.open(filename);
    xmlSAXHandler sax;
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = tImpl::onStart;
    sax.endElementNs = tImpl::onEnd;
    sax.characters = tImpl::onText;
    sax.ignorableWhitespace = tImpl::onText;
    sax.cdataBlock = tImpl::onText;
    sax.serror = tImpl::onParserError;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    // Nothing is built of what a guide does not need: comments, processing
    // instructions, declarations of elements and attributes.
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.elementDecl = nullptr;
    sax.attributeDecl = nullptr;
    sax.notationDecl = nullptr;
    sax.unparsedEntityDecl = nullptr;
    sax.entityDecl = tImpl::onEntityDecl;
    impl.ctxt =
        opened ? xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, filename.c_str()) : nullptr;
    bool read = false;
    if (impl.ctxt != nullptr) {
        impl.ctxt->_private = &impl;
        xmlCtxtUseOptions(impl.ctxt, XML_PARSE_NONET | XML_PARSE_NOENT);
        read = impl.feed(input);
        if (impl.ctxt->myDoc != nullptr) xmlFreeDoc(impl.ctxt->myDoc);
        xmlFreeParserCtxt(impl.ctxt);
    }
    xmlSetExternalEntityLoader(previousLoader);
    tImpl::restoreErrorHandlers();
    _impl = nullptr;
    if (impl.ctxt == nullptr) {
        _error = "Unable to open file '" + filename + "'";
        return false;
    }
    if (!impl.notAGuide.empty()) {
        _error = "'" + filename + "' " + impl.notAGuide;
        return false;
    }
    if (!impl.refusal.empty()) {
        _error = "Unable to read XMLTV file '" + filename + "': " + impl.refusal;
        return false;
    }
    if (!impl.stopped && !read) {
        _error = "Unable to read XMLTV file '" + filename + "': " + impl.failure(filename, input);
        return false;
    }
    return true;
}

void cGuideParser::forEachChild(const std::function<void(const std::string&)>& child) {
    _impl->forEachChild(child);
}

std::string cGuideParser::attribute(const char* name) const {
    return _impl->currentAttribute(name);
}

std::string cGuideParser::text() const { return _impl->elementText(); }
