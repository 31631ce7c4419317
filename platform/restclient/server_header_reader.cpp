#include "server_header_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string.h>

#include <limits>
#include <map>
#include <memory>

#include "base64.h"

namespace varnorv::rest {

namespace {

constexpr char kV1Root[] = "wztdoc";
constexpr char kV1Fields[] = "serverHeader";
constexpr char kV1Signature[] = "HMAC";
constexpr char kV1VersionText[] = "1.0";
constexpr char kV2Root[] = "record";
constexpr char kV2FormatAttribute[] = "formatVersion";
constexpr char kV2FormatPrefix[] = "02.00";
constexpr char kV2Fields[] = "signedData";
constexpr char kV2Signature[] = "signature";
constexpr char kTagSeparator = ';';

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocHolder = std::unique_ptr<xmlDoc, DocDeleter>;

struct XmlTextDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlTextHolder = std::unique_ptr<xmlChar, XmlTextDeleter>;

bool Named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string TextOf(xmlDoc* doc, const xmlNode* node) {
    XmlTextHolder text(xmlNodeListGetString(doc, node->children, 1));
    return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

const xmlNode* FirstChild(const xmlNode* parent, const char* name) {
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (Named(child, name)) {
            return child;
        }
    }
    return nullptr;
}

// The texts of the element children of parent by name; false when a name repeats.
bool CollectFields(xmlDoc* doc, const xmlNode* parent, std::map<std::string, std::string>* fields) {
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        std::string name(reinterpret_cast<const char*>(child->name));
        if (!fields->emplace(name, TextOf(doc, child)).second) {
            return false;
        }
    }
    return true;
}

std::string Field(const std::map<std::string, std::string>& fields, const char* name) {
    auto found = fields.find(name);
    return found != fields.end() ? found->second : std::string();
}

// Where one form keeps the fields the service reads.
struct Format {
    uint32_t version;
    const char* fieldsElement;
    const char* signatureElement;
    const char* keyId;
    const char* algorithm;
    const char* wrappedKey;
};

constexpr Format kV1Format = {1, kV1Fields, kV1Signature, "keyId", "FEKAlgorithm", "eFEK"};
constexpr Format kV2Format = {2, kV2Fields, kV2Signature, "tenantKeyId", "fekAlgorithm", "blob"};

bool ReadFields(xmlDoc* doc, const xmlNode* root, const Format& format, ServerHeader* header,
                std::map<std::string, std::string>* fields) {
    const xmlNode* fieldsNode = FirstChild(root, format.fieldsElement);
    const xmlNode* signature = FirstChild(root, format.signatureElement);
    if (fieldsNode == nullptr || signature == nullptr || TextOf(doc, signature).empty() ||
        !CollectFields(doc, fieldsNode, fields)) {
        return false;
    }
    header->version = format.version;
    header->customerId = Field(*fields, "customerId");
    header->domainId = Field(*fields, "domainId");
    header->documentUuid = Field(*fields, "documentUuid");
    header->documentName = Field(*fields, "name");
    header->keyId = Field(*fields, format.keyId);
    header->fekAlgorithm = Field(*fields, format.algorithm);
    header->wrappedKey = Field(*fields, format.wrappedKey);
    return true;
}

bool ReadVersion1(xmlDoc* doc, const xmlNode* root, ServerHeader* header) {
    std::map<std::string, std::string> fields;
    if (!ReadFields(doc, root, kV1Format, header, &fields)) {
        return false;
    }
    if (Field(fields, "version") != kV1VersionText) {
        return false;
    }
    // The tag's Base64 may follow the wrapped key.
    header->wrappedKey = header->wrappedKey.substr(0, header->wrappedKey.find(kTagSeparator));
    return true;
}

bool ReadVersion2(xmlDoc* doc, const xmlNode* root, ServerHeader* header) {
    XmlTextHolder format(xmlGetProp(root, reinterpret_cast<const xmlChar*>(kV2FormatAttribute)));
    if (!format || strncmp(reinterpret_cast<const char*>(format.get()), kV2FormatPrefix,
                           sizeof(kV2FormatPrefix) - 1) != 0) {
        return false;
    }
    std::map<std::string, std::string> fields;
    return ReadFields(doc, root, kV2Format, header, &fields);
}

bool Complete(const ServerHeader& header) {
    return !header.customerId.empty() && !header.domainId.empty() && !header.documentUuid.empty() &&
           !header.documentName.empty() && !header.keyId.empty() && !header.fekAlgorithm.empty() &&
           !header.wrappedKey.empty();
}

}  // namespace

bool ReadServerHeader(const char* base64Text, size_t length, ServerHeader* header) {
    *header = ServerHeader();
    SecretBytes xml;
    if (!Base64Decode(base64Text, length, &xml) || xml.empty() ||
        xml.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    xmlInitParser();
    // No XML_PARSE_NOENT and no DTD loading: entities stay unexpanded and nothing is fetched.
    DocHolder doc(xmlReadMemory(reinterpret_cast<const char*>(xml.data()),
                                static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || doc->intSubset != nullptr || doc->extSubset != nullptr) {
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    ServerHeader parsed;
    bool read = false;
    if (Named(root, kV1Root)) {
        read = ReadVersion1(doc.get(), root, &parsed);
    } else if (Named(root, kV2Root)) {
        read = ReadVersion2(doc.get(), root, &parsed);
    }
    if (!read || !Complete(parsed)) {
        return false;
    }
    *header = parsed;
    return true;
}

}  // namespace varnorv::rest
