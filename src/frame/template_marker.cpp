#include "frame/template_marker.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>
#include <limits.h>
#include <string.h>

#include <memory>
#include <new>

#include "frame/xml_util.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

using xml::IsElementNamed;
using xml::Xml;

constexpr char kMetaOpening[] = "<meta";
constexpr size_t kMetaOpeningLength = sizeof(kMetaOpening) - 1;
constexpr char kMarkerName[] = "varnorv-template";
constexpr char kMarkerContent[] = "template-details";
constexpr char kNameAttribute[] = "name";
constexpr char kContentAttribute[] = "content";
constexpr char kVersionAttribute[] = "data-varnorv-version";
constexpr char kUsageAttribute[] = "data-varnorv-usage";
constexpr char kVersion1Value[] = "v1.1";
constexpr char kVersion2Value[] = "v2.0";
constexpr char kUsageDefaultValue[] = "default";
constexpr char kUsageAgentlessValue[] = "agentless";
constexpr char kHtmlElement[] = "html";
constexpr char kMetaElement[] = "meta";

// A lone tag, quietly and without any network access.
constexpr int kTagParseOptions =
    HTML_PARSE_NOBLANKS | HTML_PARSE_NONET | HTML_PARSE_NOWARNING | HTML_PARSE_NOERROR;
static_assert(kTagParseOptions == 2400, "options of the marker-tag parse");

XmlTextPtr Attribute(xmlNode* node, const char* name) {
    return XmlTextPtr(xmlGetProp(node, Xml(name)));
}

bool AttributeIs(xmlNode* node, const char* name, const char* value) {
    const XmlTextPtr text = Attribute(node, name);
    return text != nullptr && xmlStrcmp(text.get(), Xml(value)) == 0;
}

bool IsMarker(xmlNode* node) {
    return IsElementNamed(node, kMetaElement) && AttributeIs(node, kNameAttribute, kMarkerName) &&
           AttributeIs(node, kContentAttribute, kMarkerContent);
}

// What one parsed candidate tag yields.
enum class TagOutcome { kNotMarker, kMarker, kFailed };

// The values an attribute of the marker may name, and what each is reported as; any other value
// is reported as 0.
struct NamedValue {
    const char* text;
    uint32_t result;
};
constexpr NamedValue kVersionValues[] = {{kVersion1Value, kTemplateVersion1},
                                         {kVersion2Value, kTemplateVersion2}};
constexpr NamedValue kUsageValues[] = {{kUsageDefaultValue, kTemplateUsageDefault},
                                       {kUsageAgentlessValue, kTemplateUsageAgentless}};

// false when the attribute is missing.
template <size_t N>
bool ReadValue(xmlNode* marker, const char* name, const NamedValue (&values)[N], uint32_t* result) {
    const XmlTextPtr text = Attribute(marker, name);
    if (text == nullptr) {
        return false;
    }
    *result = 0;
    for (const NamedValue& value : values) {
        if (xmlStrcmp(text.get(), Xml(value.text)) == 0) {
            *result = value.result;
        }
    }
    return true;
}

// Reads the requested attributes of a marker element. The version is stored as soon as it is
// read, so that a marker lacking only its usage still reports its version.
TagOutcome ReadMarker(xmlNode* marker, uint32_t* version, uint32_t* usage) {
    uint32_t value = 0;
    if (version != nullptr) {
        if (!ReadValue(marker, kVersionAttribute, kVersionValues, &value)) {
            return TagOutcome::kFailed;
        }
        *version = value;
    }
    if (usage != nullptr) {
        if (!ReadValue(marker, kUsageAttribute, kUsageValues, &value)) {
            return TagOutcome::kFailed;
        }
        *usage |= value;
    }
    return TagOutcome::kMarker;
}

// The parser puts a lone meta tag below implied html and head elements; the marker is on the
// chain of first children below an html element.
TagOutcome ReadParsedTag(xmlDoc* document, uint32_t* version, uint32_t* usage) {
    bool found = false;
    for (xmlNode* top = xmlDocGetRootElement(document); top != nullptr; top = top->next) {
        if (xmlStrcmp(top->name, Xml(kHtmlElement)) != 0) {
            continue;
        }
        for (xmlNode* node = top->children; node != nullptr; node = node->children) {
            if (!IsMarker(node)) {
                continue;
            }
            if (ReadMarker(node, version, usage) == TagOutcome::kFailed) {
                return TagOutcome::kFailed;
            }
            found = true;
        }
    }
    return found ? TagOutcome::kMarker : TagOutcome::kNotMarker;
}

TagOutcome ParseCandidate(const char* tag, size_t length, uint32_t* version, uint32_t* usage) {
    if (length > static_cast<size_t>(INT_MAX)) {
        return TagOutcome::kFailed;
    }
    XmlDocPtr document = xml::ReadOutsideHtml(tag, length, kTagParseOptions);
    if (document == nullptr || xmlDocGetRootElement(document.get()) == nullptr) {
        return TagOutcome::kFailed;
    }
    return ReadParsedTag(document.get(), version, usage);
}

bool Contains(const char* begin, size_t length, const char* word) {
    const size_t wordLength = strlen(word);
    for (size_t i = 0; i + wordLength <= length; ++i) {
        if (memcmp(begin + i, word, wordLength) == 0) {
            return true;
        }
    }
    return false;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVGetHtmlTemplateVersionAndUsage(const char* templateText, uint32_t* version,
                                           uint32_t* usage) {
    if (templateText == nullptr || (version == nullptr && usage == nullptr)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (usage != nullptr) {
        *usage = 0;
    }
    const size_t length = strlen(templateText);
    if (length == 0) {
        return ZAV_ERR_NO_TEMPLATE;
    }
    std::unique_ptr<char[]> lowered(new (std::nothrow) char[length + 1]);
    if (lowered == nullptr) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < length; ++i) {
        lowered[i] = AsciiLower(templateText[i]);
    }
    lowered[length] = '\0';

    const char* cursor = lowered.get();
    while (true) {
        const char* start = strstr(cursor, kMetaOpening);
        if (start == nullptr) {
            return ZAV_ERR_MISSING_FIELD;
        }
        const char* close = strchr(start + kMetaOpeningLength, '>');
        if (close == nullptr) {
            return ZAV_ERR_TEMPLATE_INVALID;
        }
        const size_t tagLength = static_cast<size_t>(close - start) + 1;
        cursor = close + 1;
        if (!Contains(start, tagLength, kMarkerName) ||
            !Contains(start, tagLength, kMarkerContent)) {
            continue;
        }
        switch (ParseCandidate(start, tagLength, version, usage)) {
            case TagOutcome::kMarker:
                return ZAV_OK;
            case TagOutcome::kFailed:
                if (usage != nullptr) {
                    *usage = 0;
                }
                return ZAV_ERR_TEMPLATE_INVALID;
            case TagOutcome::kNotMarker:
                break;
        }
    }
}
