// libxml2 holders and the small element helpers that the library's XML units share.
//
// Contract: XmlDocPtr and XmlTextPtr own what libxml2 allocated and give it back with libxml2's
// own free functions. The helpers in varnorv::xml hold no state and are safe from any thread; they
// sit in a namespace of their own so that units with local helpers of the same names (the
// envelope reader's Xml, say) can include this header unchanged.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>
#include <stddef.h>

#include <memory>

#include "varnorv/zav_error.h"

namespace varnorv {

// Owner of a libxml2 document.
struct XmlDocFree {
    void operator()(xmlDoc* document) const noexcept { xmlFreeDoc(document); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Owner of a text that libxml2 allocated (a dump, an attribute or element text).
struct XmlTextFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using XmlTextPtr = std::unique_ptr<xmlChar, XmlTextFree>;

namespace xml {

// The XML version that every document the library builds declares.
constexpr char kXmlVersion[] = "1.0";

inline const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

inline bool IsElementNamed(const xmlNode* node, const char* element) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, Xml(element)) == 0;
}

// The element's direct text and CDATA children joined, entity references replaced by their text;
// null when it has none.
inline XmlTextPtr ElementText(xmlDoc* document, const xmlNode* node) {
    return XmlTextPtr(xmlNodeListGetString(document, node->children, 1));
}

// The first child element of parent named element, or null.
xmlNode* FirstChildNamed(xmlNode* parent, const char* element);

// The element named element that is root itself or the first one met walking down through first
// children; null when there is none on that path.
xmlNode* FirstOnFirstChildPath(xmlNode* root, const char* element);

// Appends a text element; false when libxml2 could not create it.
bool AddText(xmlNode* parent, const char* element, const char* text);

// Appends a required value: -30107 when it is null or empty, -30023 when it cannot be added.
ZAVerror AddRequired(xmlNode* parent, const char* element, const char* text);

// A new document with its root element, both owned by the holder; -30023 when libxml2 cannot make
// them. *document and *root are written only on success.
ZAVerror NewDocument(const char* rootElement, XmlDocPtr* document, xmlNode** root);

// Reads XML that comes from outside the library (records of a container or an envelope) in a
// parser context of its own: its messages go to a handler that drops them (nothing reaches the
// host's standard error, nothing process-wide changes), the text is read as UTF-8, the records'
// encoding, whatever it declares, nothing is fetched, and a document type declaration stops the
// parse before anything in it is read, since its entities could grow the document without bound.
// Null for all of these and for text that is not well-formed.
XmlDocPtr ReadOutsideXml(const char* text, size_t length, int options);

// Reads HTML from outside (an envelope, a template's tag) in the same kind of quiet context, read
// as UTF-8 whatever a meta element declares.
XmlDocPtr ReadOutsideHtml(const char* text, size_t length, int options);

// Keeps the libxml2 messages raised on this thread while it lives away from the host's standard
// error. A serialiser has no parser context whose handler could take its messages; libxml2 keeps
// its generic and structured handlers per thread, so swapping them for the guard's life changes
// nothing for other threads or the process, and the caller's own handlers come back at the end.
class QuietThreadMessages {
  public:
    QuietThreadMessages();
    ~QuietThreadMessages();
    QuietThreadMessages(const QuietThreadMessages&) = delete;
    QuietThreadMessages& operator=(const QuietThreadMessages&) = delete;

  private:
    xmlGenericErrorFunc generic_;
    void* genericContext_;
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
};

// The UTF-8 dump of document, with its declaration and no indentation, in *text and its length in
// *length; -30012 when libxml2 gives no text. Its messages stay quiet (QuietThreadMessages).
ZAVerror DumpDocument(xmlDoc* document, XmlTextPtr* text, size_t* length);

}  // namespace xml

}  // namespace varnorv
