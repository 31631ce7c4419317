#include "frame/xml_util.h"

#include <utility>

namespace xml_util {

namespace {

constexpr char kDumpEncoding[] = "UTF-8";

}  // namespace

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

ZAVerror DumpDocument(xmlDoc* document, XmlTextPtr* text, size_t* length) {
    xmlChar* dumped = nullptr;
    int dumpedLength = 0;
    xmlDocDumpMemoryEnc(document, &dumped, &dumpedLength, kDumpEncoding);
    text->reset(dumped);
    if (dumped == nullptr || dumpedLength <= 0) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    *length = static_cast<size_t>(dumpedLength);
    return ZAV_OK;
}

}  // namespace xml_util
