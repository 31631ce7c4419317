#include "frame/xml_util.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <limits.h>

#include <utility>

namespace varnorv {

namespace xml {

namespace {

constexpr char kDumpEncoding[] = "UTF-8";

// The messages of one parse have no reader: the callers answer the failure with their own code.
void DropMessage(void* /*context*/, xmlErrorPtr /*error*/) {}
void DropGenericMessage(void* /*context*/, const char* /*format*/, ...) {}

// Marks the parse as refused and stops it where the declaration's internal subset would begin.
void RefuseDocumentType(void* context, const xmlChar* /*name*/, const xmlChar* /*externalId*/,
                        const xmlChar* /*systemId*/) {
    xmlParserCtxtPtr parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

struct ParserCtxtFree {
    void operator()(xmlParserCtxt* context) const noexcept { xmlFreeParserCtxt(context); }
};
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtFree>;

// Which of libxml2's two parsers a text is read with.
enum class Markup { kXml, kHtml };

// A parser context of its own for a text of length bytes, whose messages are dropped; null when
// the text is too long for libxml2 or no context can be made.
ParserCtxtPtr QuietContext(size_t length, Markup markup) {
    if (length > static_cast<size_t>(INT_MAX)) {
        return nullptr;
    }
    xmlInitParser();
    ParserCtxtPtr context(markup == Markup::kHtml ? htmlNewParserCtxt() : xmlNewParserCtxt());
    if (context) {
        context->sax->serror = DropMessage;
    }
    return context;
}

}  // namespace

XmlDocPtr ReadOutsideXml(const char* text, size_t length, int options) {
    ParserCtxtPtr context = QuietContext(length, Markup::kXml);
    if (!context) {
        return nullptr;
    }
    bool documentType = false;
    context->_private = &documentType;
    context->sax->internalSubset = RefuseDocumentType;
    // A byte-order mark still switches the parser to another encoding, whose conversion errors
    // libxml2 reports without any context: only the thread's handlers can take them.
    QuietThreadMessages quiet;
    XmlDocPtr document(xmlCtxtReadMemory(context.get(), text, static_cast<int>(length), nullptr,
                                         nullptr,
                                         options | XML_PARSE_NONET | XML_PARSE_IGNORE_ENC));
    if (documentType) {
        return nullptr;
    }
    return document;
}

XmlDocPtr ReadOutsideHtml(const char* text, size_t length, int options) {
    ParserCtxtPtr context = QuietContext(length, Markup::kHtml);
    if (!context) {
        return nullptr;
    }
    QuietThreadMessages quiet;
    return XmlDocPtr(htmlCtxtReadMemory(context.get(), text, static_cast<int>(length), nullptr,
                                        nullptr, options | HTML_PARSE_IGNORE_ENC));
}

xmlNode* FirstChildNamed(xmlNode* parent, const char* element) {
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, element)) {
            return child;
        }
    }
    return nullptr;
}

xmlNode* FirstOnFirstChildPath(xmlNode* root, const char* element) {
    for (xmlNode* node = root; node != nullptr; node = node->children) {
        if (IsElementNamed(node, element)) {
            return node;
        }
    }
    return nullptr;
}

bool AddText(xmlNode* parent, const char* element, const char* text) {
    return xmlNewTextChild(parent, nullptr, Xml(element), Xml(text)) != nullptr;
}

ZAVerror AddRequired(xmlNode* parent, const char* element, const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return ZAV_ERR_MISSING_FIELD;
    }
    return AddText(parent, element, text) ? ZAV_OK : ZAV_ERR_XML_BUILD;
}

ZAVerror NewDocument(const char* rootElement, XmlDocPtr* document, xmlNode** root) {
    XmlDocPtr created(xmlNewDoc(Xml(kXmlVersion)));
    if (!created) {
        return ZAV_ERR_XML_BUILD;
    }
    xmlNode* node = xmlNewNode(nullptr, Xml(rootElement));
    if (node == nullptr) {
        return ZAV_ERR_XML_BUILD;
    }
    xmlDocSetRootElement(created.get(), node);
    *document = std::move(created);
    *root = node;
    return ZAV_OK;
}

QuietThreadMessages::QuietThreadMessages()
    : generic_(xmlGenericError),
      genericContext_(xmlGenericErrorContext),
      structured_(xmlStructuredError),
      structuredContext_(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, DropGenericMessage);
    xmlSetStructuredErrorFunc(nullptr, DropMessage);
}

QuietThreadMessages::~QuietThreadMessages() {
    xmlSetGenericErrorFunc(genericContext_, generic_);
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
}

ZAVerror DumpDocument(xmlDoc* document, XmlTextPtr* text, size_t* length) {
    xmlChar* dumped = nullptr;
    int dumpedLength = 0;
    QuietThreadMessages quiet;
    xmlDocDumpMemoryEnc(document, &dumped, &dumpedLength, kDumpEncoding);
    text->reset(dumped);
    if (dumped == nullptr || dumpedLength <= 0) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    *length = static_cast<size_t>(dumpedLength);
    return ZAV_OK;
}

}  // namespace xml

}  // namespace varnorv
