// Writer, printer and reader of the version-2 records document, and its canonical form.
#include "header/records_v2.h"

#include <libxml/parser.h>
#include <libxml/xmlstring.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <utility>

#include "frame/result.h"
#include "header/header_v2.h"
#include "header/signature.h"
#include "varnorv/os.h"

namespace varnorv {

namespace {

using xml::AddRequired;
using xml::AddText;
using xml::Chars;
using xml::ElementText;
using xml::FirstChildNamed;
using xml::IsElementNamed;
using xml::kXmlVersion;
using xml::Xml;

// The record's format attribute and element both carry versionText.
constexpr char kFormatVersionAttribute[] = "formatVersion";
constexpr char kSignatureElement[] = "signature";
constexpr char kUnsignedDataElement[] = "unsignedData";
constexpr char kCustomDataElement[] = "customData";

// The records come from an envelope: no network, no external entities or DTDs, and no messages
// on the host's standard error.
constexpr int kRecordsParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The mandatory fields of signedData, in the order the writer adds them.
enum MandatoryField {
    kFieldCustomerId,
    kFieldDomainId,
    kFieldOrvUrl,
    kFieldDocumentUuid,
    kFieldName,
    kFieldCreationTime,
    kFieldEncryptionTime,
    kFieldTenantKeyId,
    kFieldFekAlgorithm,
    kFieldBlob,
    kFieldNonce,
    kFieldFileEncryptionAlgorithm,
    kFieldFileEncodingAlgorithm,
    kFieldFileIntegrityAlgorithm,
    kFieldHeaderIntegrityAlgorithm,
    kFieldFormatVersion,
    kMandatoryFieldCount
};
constexpr const char* kMandatoryElements[kMandatoryFieldCount] = {
    "customerId",
    "domainId",
    "orvUrl",
    "documentUuid",
    "name",
    "creationTime",
    "encryptionTime",
    "tenantKeyId",
    "fekAlgorithm",
    "blob",
    "nonce",
    "fileEncryptionAlgorithm",
    "fileEncodingAlgorithm",
    "fileIntegrityAlgorithm",
    "headerIntegrityAlgorithm",
    "formatVersion",
};

// The optional fields of signedData, written only when they have a value.
enum OptionalField { kFieldIct, kFieldOwnerId, kFieldEncryptionChannel, kOptionalFieldCount };
constexpr const char* kOptionalElements[kOptionalFieldCount] = {"ict", "ownerId",
                                                                "encryptionChannel"};

// What the reader accepts besides the format version.
constexpr const char* kAcceptedFileEncryption[] = {"AES256/CBC/512", "AES256/CBC/4K"};
constexpr const char* kAcceptedFileEncoding[] = {"UTF-8/Base64"};
constexpr const char* kAcceptedIntegrity[] = {"SHA256", "SHA384"};
constexpr const char* kAcceptedFekAlgorithm[] = {kFekAlgorithm};

// The longest tenantKeyId a record may carry.
constexpr size_t kMaxTenantKeyIdLength = 256;

// 16 upper-case hexadecimal digits and the NUL.
constexpr size_t kNonceTextSize = 17;

// A document that cannot be sorted (one whose attributes sort behind its children, say) is
// answered with a result code; the library writes no messages of its own.
void DiscardTransformMessage(void*, const char*, ...) {}

bool HasText(const XmlTextPtr& text) { return text && text.get()[0] != '\0'; }

template <size_t N>
bool IsOneOf(const std::string& text, const char* const (&accepted)[N]) {
    for (const char* candidate : accepted) {
        if (text == candidate) {
            return true;
        }
    }
    return false;
}

// An element for one entry; an empty value gets no text child, so that the element reads back
// exactly as it was written.
bool AddEntry(xmlNode* parent, const CustomDataEntry& entry) {
    const xmlChar* value = entry.value.empty() ? nullptr : Xml(entry.value.c_str());
    return xmlNewTextChild(parent, nullptr, Xml(entry.name.c_str()), value) != nullptr;
}

bool AddCustomDataElement(xmlNode* parent, const CustomDataList& list) {
    xmlNode* element = xmlNewChild(parent, nullptr, Xml(kCustomDataElement), nullptr);
    if (element == nullptr) {
        return false;
    }
    for (const CustomDataEntry& entry : list) {
        if (!AddEntry(element, entry)) {
            return false;
        }
    }
    return true;
}

// Refills list from the element children of a customData element; other children add nothing.
void ReadCustomData(xmlDoc* document, const xmlNode* customData, CustomDataList* list) {
    list->clear();
    for (const xmlNode* child = customData->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        XmlTextPtr text = ElementText(document, child);
        list->push_back(CustomDataEntry{Chars(child->name), text ? Chars(text.get()) : ""});
    }
}

// A signed decimal 64-bit number after optional blanks and sign; false, *value untouched, when
// the text does not begin with one.
bool ParseDecimal64(const char* text, int64_t* value) {
    char* end = nullptr;
    const long long parsed = strtoll(text, &end, 10);
    if (end == text) {
        return false;
    }
    *value = static_cast<int64_t>(parsed);
    return true;
}

bool ParseHex64(const char* text, uint64_t* value) {
    char* end = nullptr;
    const unsigned long long parsed = strtoull(text, &end, 16);
    if (end == text) {
        return false;
    }
    *value = static_cast<uint64_t>(parsed);
    return true;
}

}  // namespace

// What the reader found in one record.
struct RecordsV2Texts {
    XmlTextPtr mandatory[kMandatoryFieldCount];
    bool foundMandatory[kMandatoryFieldCount] = {};
    XmlTextPtr optional[kOptionalFieldCount];
    bool foundOptional[kOptionalFieldCount] = {};
    XmlTextPtr signature;

    const char* Text(MandatoryField field) const { return Chars(mandatory[field].get()); }
};

namespace {

enum class SlotTaken { kNone, kTaken, kRepeated };

// Takes the text of child into the slot of the element name it bears, among the first count
// names; kRepeated when that slot is filled already.
SlotTaken TakeSlot(xmlDoc* document, const xmlNode* child, const char* const* elements, int count,
                   XmlTextPtr* texts, bool* found) {
    for (int field = 0; field < count; ++field) {
        if (IsElementNamed(child, elements[field])) {
            if (found[field]) {
                return SlotTaken::kRepeated;
            }
            found[field] = true;
            texts[field] = ElementText(document, child);
            return SlotTaken::kTaken;
        }
    }
    return SlotTaken::kNone;
}

// Fills texts from the element children of signedData; -30109 when a formatVersion element
// differs from the attribute, -30022 for a repeated field.
ZAVerror ReadSignedData(xmlDoc* document, const xmlNode* signedData, const xmlChar* attribute,
                        RecordsV2Texts* texts, CustomDataList* signedList) {
    for (const xmlNode* child = signedData->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (IsElementNamed(child, kMandatoryElements[kFieldFormatVersion])) {
            XmlTextPtr text = ElementText(document, child);
            if (!text || xmlStrcmp(text.get(), attribute) != 0) {
                return ZAV_ERR_INVALID_HEADER;
            }
            texts->mandatory[kFieldFormatVersion] = std::move(text);
            texts->foundMandatory[kFieldFormatVersion] = true;
            continue;
        }
        if (IsElementNamed(child, kCustomDataElement)) {
            ReadCustomData(document, child, signedList);
            continue;
        }
        // formatVersion is the one mandatory field that may repeat.
        const SlotTaken mandatory =
            TakeSlot(document, child, kMandatoryElements, kFieldFormatVersion, texts->mandatory,
                     texts->foundMandatory);
        const SlotTaken optional =
            mandatory != SlotTaken::kNone
                ? SlotTaken::kNone
                : TakeSlot(document, child, kOptionalElements, kOptionalFieldCount, texts->optional,
                           texts->foundOptional);
        if (mandatory == SlotTaken::kRepeated || optional == SlotTaken::kRepeated) {
            return ZAV_ERR_XML_PARSE;
        }
    }
    return ZAV_OK;
}

}  // namespace

ZAVerror FindRecordV2(xmlDoc* records, xmlNode** record) {
    xmlNode* root = xmlDocGetRootElement(records);
    if (root == nullptr) {
        return ZAV_ERR_XML_PARSE;
    }
    if (!IsElementNamed(root, kRecordsV2Element)) {
        return ZAV_ERR_MISSING_FIELD;
    }
    *record = FirstChildNamed(root, kRecordV2Element);
    return *record != nullptr ? ZAV_OK : ZAV_ERR_MISSING_FIELD;
}

namespace {

// The compiled sorting stylesheet; null when it does not parse or compile.
xsltStylesheetPtr ParseSortingStylesheet() {
    xmlDoc* sheetDocument =
        xmlReadMemory(kSortingStylesheet, static_cast<int>(sizeof(kSortingStylesheet) - 1), nullptr,
                      nullptr, kRecordsParseOptions);
    if (sheetDocument == nullptr) {
        return nullptr;
    }
    // On success the stylesheet owns its document; on failure it stays ours.
    xsltStylesheetPtr sheet = xsltParseStylesheetDoc(sheetDocument);
    if (sheet == nullptr) {
        xmlFreeDoc(sheetDocument);
    }
    return sheet;
}

// Compiling the stylesheet cost more than the transformation itself, so it is compiled once per
// process (the static's initialisation is thread-safe) and shared: libxslt only reads a compiled
// stylesheet while it transforms, each transformation in a context of its own. It lives until the
// process ends, since a library cannot know which of its callers uses it last.
xsltStylesheetPtr SortingStylesheet() {
    static const xsltStylesheetPtr sheet = ParseSortingStylesheet();
    return sheet;
}

}  // namespace

ZAVerror CanonicalizeDocument(xmlDoc* source, XmlDocPtr* out) {
    xsltStylesheetPtr sheet = SortingStylesheet();
    if (sheet == nullptr) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    // The transformation runs in a context of its own only so that its messages reach this
    // context's handler instead of the process-wide one, which writes to the host's standard
    // error; it is the same transformation, and its failure is answered below.
    xsltTransformContextPtr context = xsltNewTransformContext(sheet, source);
    if (context == nullptr) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    xsltSetTransformErrorFunc(context, nullptr, DiscardTransformMessage);
    xmlDoc* sorted = xsltApplyStylesheetUser(sheet, source, nullptr, nullptr, nullptr, context);
    xsltFreeTransformContext(context);
    if (sorted == nullptr) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    out->reset(sorted);
    return ZAV_OK;
}

ZAVerror CanonicalText(const xmlNode* node, XmlTextPtr* text, size_t* length) {
    XmlDocPtr single(xmlNewDoc(Xml(kXmlVersion)));
    if (!single) {
        return ZAV_ERR_XML_BUILD;
    }
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(node), single.get(), 1);
    if (copy == nullptr) {
        return ZAV_ERR_XML_BUILD;
    }
    xmlDocSetRootElement(single.get(), copy);
    XmlDocPtr sorted;
    const ZAVerror result = CanonicalizeDocument(single.get(), &sorted);
    if (result != ZAV_OK) {
        return result;
    }
    return xml::DumpDocument(sorted.get(), text, length);
}

ZAVerror DumpServerHeaderV2(xmlDoc* records, XmlTextPtr* text, size_t* length) {
    xmlNode* record = nullptr;
    const ZAVerror found = FindRecordV2(records, &record);
    if (found != ZAV_OK) {
        return found;
    }
    return CanonicalText(record, text, length);
}

ZAVerror ZAVDocumentHeaderV2Impl::BuildRecordsDocument(xmlDoc** out) {
    if (out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (keyBlock.fekLength == 0 && signature.empty()) {
        return ZAV_ERR_NOT_READY;
    }
    if (encryptedFek.empty()) {
        const ZAVerror wrapped = WrapFEK(serverInfo.GetPublicKey());
        if (wrapped != ZAV_OK) {
            return wrapped;
        }
    }
    XmlDocPtr document;
    xmlNode* root = nullptr;
    const ZAVerror created = xml::NewDocument(kRecordsV2Element, &document, &root);
    if (created != ZAV_OK) {
        return created;
    }
    xmlNode* record = xmlNewChild(root, nullptr, Xml(kRecordV2Element), nullptr);
    // The attribute carries the version text, as the element does: a header read from records
    // of a later minor format would otherwise be written with an attribute and an element that
    // disagree, and the reader refuses such records. Every header made here has the constant.
    if (record == nullptr ||
        xmlNewProp(record, Xml(kFormatVersionAttribute), Xml(versionText.c_str())) == nullptr) {
        return ZAV_ERR_XML_BUILD;
    }
    xmlNode* signedData = xmlNewChild(record, nullptr, Xml(kSignedDataElement), nullptr);
    if (signedData == nullptr) {
        return ZAV_ERR_XML_BUILD;
    }

    const std::string uuidText = UuidText();
    const std::string creation = std::to_string(creationTime);
    const std::string encryption = std::to_string(encryptionTime);
    char nonce[kNonceTextSize];
    snprintf(nonce, sizeof(nonce), "%016llX", static_cast<unsigned long long>(GetNonce()));
    const char* const mandatory[kMandatoryFieldCount] = {
        serverInfo.GetCustomerId(),
        serverInfo.GetDomainId(),
        serverInfo.GetAuthUrl(),
        uuidText.c_str(),
        name.c_str(),
        creation.c_str(),
        encryption.c_str(),
        serverInfo.GetKeyId(),
        fekAlgorithm.c_str(),
        blob.c_str(),
        nonce,
        fileEncryptionAlgorithm.c_str(),
        fileEncodingAlgorithm.c_str(),
        fileIntegrityAlgorithm.c_str(),
        headerIntegrityAlgorithm.c_str(),
        versionText.c_str(),
    };
    for (int field = 0; field < kMandatoryFieldCount; ++field) {
        const ZAVerror added = AddRequired(signedData, kMandatoryElements[field], mandatory[field]);
        if (added != ZAV_OK) {
            return added;
        }
    }
    const std::string* const optional[kOptionalFieldCount] = {&tag, &ownerId, &encryptionChannel};
    for (int field = 0; field < kOptionalFieldCount; ++field) {
        if (!optional[field]->empty() &&
            !AddText(signedData, kOptionalElements[field], optional[field]->c_str())) {
            return ZAV_ERR_XML_BUILD;
        }
    }
    if (!signedCustomData.empty() && !AddCustomDataElement(signedData, signedCustomData)) {
        return ZAV_ERR_XML_BUILD;
    }

    // The signature covers the signed part of exactly this document, so it is computed over it
    // while it stands in for the header's records.
    recordsDoc.swap(document);
    const ZAVerror signedResult = ComputeSignature(&signature, kSignatureKindSha384);
    recordsDoc.swap(document);
    if (signedResult != ZAV_OK) {
        return signedResult;
    }
    if (!AddText(record, kSignatureElement, signature.c_str())) {
        return ZAV_ERR_XML_BUILD;
    }
    if (!unsignedCustomData.empty()) {
        xmlNode* unsignedData = xmlNewChild(record, nullptr, Xml(kUnsignedDataElement), nullptr);
        if (unsignedData == nullptr || !AddCustomDataElement(unsignedData, unsignedCustomData)) {
            return ZAV_ERR_XML_BUILD;
        }
    }
    XmlDocPtr sorted;
    const ZAVerror sortedResult = CanonicalizeDocument(document.get(), &sorted);
    if (sortedResult != ZAV_OK) {
        return sortedResult;
    }
    *out = sorted.release();
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderV2Impl::MeasureServerHeader(xmlDoc* records, size_t* length) {
    if (records == nullptr) {
        return ZAV_ERR_NOT_READY;
    }
    XmlTextPtr text;
    size_t textLength = 0;
    const ZAVerror dumped = DumpServerHeaderV2(records, &text, &textLength);
    if (dumped != ZAV_OK) {
        return dumped;
    }
    // PrintServerHeader drops the line feed between the declaration and the record.
    *length = textLength - 1;
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderV2Impl::PrintServerHeader(char* buffer, uint32_t* length) {
    if (length == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint32_t capacity = *length;
    ZAVerror result = ZAV_OK;
    if (encryptedFek.empty()) {
        if (keyBlock.fekLength == 0) {
            return ZAV_ERR_NO_FEK;
        }
        result = WrapFEK(serverInfo.GetPublicKey());
        if (Failed(result)) {
            return result;
        }
        // The blob changed, so a signature made over the old one no longer holds.
        signature.clear();
    }
    if (!recordsDoc) {
        return ZAV_ERR_NOT_READY;
    }
    if (buffer != nullptr && capacity != 0) {
        memset(buffer, 0, capacity);
    }
    XmlTextPtr text;
    size_t textLength = 0;
    const ZAVerror step = DumpServerHeaderV2(recordsDoc.get(), &text, &textLength);
    if (step != ZAV_OK) {
        return step;
    }
    *length = SaturateToField(textLength);
    if (textLength > capacity) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (buffer == nullptr) {
        return result;
    }
    // The declaration, then the record right behind it: the dump's line feed between them goes.
    const char* dump = Chars(text.get());
    const char* declarationEnd = static_cast<const char*>(memchr(dump, '>', textLength));
    const char* recordStart = strstr(dump, "<record");
    if (declarationEnd == nullptr || recordStart == nullptr) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    const size_t declarationLength = static_cast<size_t>(declarationEnd - dump) + 1;
    const size_t recordLength = textLength - static_cast<size_t>(recordStart - dump);
    if (declarationLength + recordLength > capacity) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    memcpy(buffer, dump, declarationLength);
    memcpy(buffer + declarationLength, recordStart, recordLength);
    return result;
}

namespace {

// Where the parts of one record stand in its parsed document.
struct RecordParts {
    xmlNode* record = nullptr;
    XmlTextPtr formatVersion;
    xmlNode* signedData = nullptr;
    xmlNode* unsignedData = nullptr;
};

// The records text parsed: ZAV_ERR_XML_PARSE when there is none, it is too long or it does not
// parse.
ZAVerror ParseRecordsText(const SecretBytes& recordsXml, XmlDocPtr* parsed) {
    if (recordsXml.empty() || recordsXml.size() == 0) {
        return ZAV_ERR_XML_PARSE;
    }
    const size_t textLength = strnlen(recordsXml.chars(), recordsXml.size());
    if (textLength > INT_MAX) {
        return ZAV_ERR_XML_PARSE;
    }
    *parsed = xml::ReadOutsideXml(recordsXml.chars(), textLength, kRecordsParseOptions);
    return *parsed ? ZAV_OK : ZAV_ERR_XML_PARSE;
}

// The record and its format version: ZAV_ERR_XML_PARSE without the records element,
// ZAV_ERR_NOT_AVAILABLE without a record, ZAV_ERR_INVALID_HEADER without the formatVersion
// attribute.
ZAVerror LocateRecord(xmlDoc* document, RecordParts* parts) {
    xmlNode* records =
        xml::FirstOnFirstChildPath(xmlDocGetRootElement(document), kRecordsV2Element);
    if (records == nullptr) {
        return ZAV_ERR_XML_PARSE;
    }
    parts->record = FirstChildNamed(records, kRecordV2Element);
    if (parts->record == nullptr) {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    parts->formatVersion.reset(xmlGetProp(parts->record, Xml(kFormatVersionAttribute)));
    return parts->formatVersion ? ZAV_OK : ZAV_ERR_INVALID_HEADER;
}

// ZAV_ERR_NOT_SUPPORTED unless the format version begins with one that the reader accepts.
ZAVerror CheckFormatVersion(const xmlChar* formatVersion) {
    for (const char* version : kSupportedFormatVersions) {
        if (xmlStrncmp(formatVersion, Xml(version), static_cast<int>(kFormatVersionPrefixLength)) ==
            0) {
            return ZAV_OK;
        }
    }
    return ZAV_ERR_NOT_SUPPORTED;
}

// The record's signed and unsigned parts, and its signature text: ZAV_ERR_XML_PARSE without a
// signed part or a signature.
ZAVerror LocateRecordData(xmlDoc* document, RecordParts* parts, RecordsV2Texts* texts) {
    for (xmlNode* child = parts->record->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, kSignedDataElement)) {
            parts->signedData = child;
        } else if (IsElementNamed(child, kUnsignedDataElement)) {
            parts->unsignedData = child;
        } else if (IsElementNamed(child, kSignatureElement)) {
            texts->signature = ElementText(document, child);
        }
    }
    return parts->signedData != nullptr && HasText(texts->signature) ? ZAV_OK : ZAV_ERR_XML_PARSE;
}

// ZAV_ERR_MISSING_FIELD when a mandatory field is missing or empty, ZAV_ERR_BUFFER_TOO_SMALL
// when the tenant key id is too long.
ZAVerror CheckMandatoryTexts(const RecordsV2Texts& texts) {
    for (int field = 0; field < kMandatoryFieldCount; ++field) {
        if (!texts.foundMandatory[field] || !HasText(texts.mandatory[field])) {
            return ZAV_ERR_MISSING_FIELD;
        }
    }
    if (strlen(texts.Text(kFieldTenantKeyId)) > kMaxTenantKeyIdLength) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    return ZAV_OK;
}

}  // namespace

ZAVerror ZAVDocumentHeaderV2Impl::ParseRecords() {
    XmlDocPtr parsed;
    const ZAVerror read = ParseRecordsText(recordsXml, &parsed);
    if (read != ZAV_OK) {
        return read;
    }
    // From here on the previous records document is gone, whatever the outcome.
    recordsDoc.reset();
    try {
        xmlDoc* document = parsed.get();
        RecordParts parts;
        RecordsV2Texts texts;
        ZAVerror result = LocateRecord(document, &parts);
        if (result != ZAV_OK) {
            return result;
        }
        result = CheckFormatVersion(parts.formatVersion.get());
        if (result != ZAV_OK) {
            return result;
        }
        result = LocateRecordData(document, &parts, &texts);
        if (result != ZAV_OK) {
            return result;
        }
        result = ReadSignedData(document, parts.signedData, parts.formatVersion.get(), &texts,
                                &signedCustomData);
        if (result != ZAV_OK) {
            return result;
        }
        if (parts.unsignedData != nullptr) {
            ReadUnsignedData(document, parts.unsignedData);
        }
        result = CheckMandatoryTexts(texts);
        if (result != ZAV_OK) {
            return result;
        }
        ApplyMandatoryTexts(texts);
        result = AlgorithmsAccepted() ? ParseBlob(texts.Text(kFieldBlob)) : ZAV_ERR_NOT_SUPPORTED;
        ApplyOptionalTexts(texts, parts.formatVersion.get());
        if (!Failed(result)) {
            recordsDoc = std::move(parsed);
        }
        return result;
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
}

void ZAVDocumentHeaderV2Impl::ReadUnsignedData(xmlDoc* document, const xmlNode* unsignedData) {
    for (const xmlNode* child = unsignedData->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, kCustomDataElement)) {
            ReadCustomData(document, child, &unsignedCustomData);
        }
    }
}

void ZAVDocumentHeaderV2Impl::ApplyMandatoryTexts(const RecordsV2Texts& texts) {
    const char* orvUrl = texts.Text(kFieldOrvUrl);
    serverInfo.Init(texts.Text(kFieldCustomerId), texts.Text(kFieldDomainId), orvUrl, orvUrl,
                    nullptr, nullptr, texts.Text(kFieldTenantKeyId),
                    static_cast<uint64_t>(encryptionTime), 1, nullptr, nullptr, nullptr);
    name = texts.Text(kFieldName);
    fekAlgorithm = texts.Text(kFieldFekAlgorithm);
    signature = Chars(texts.signature.get());
    ParseDecimal64(texts.Text(kFieldEncryptionTime), &encryptionTime);
    ParseDecimal64(texts.Text(kFieldCreationTime), &creationTime);
    if (UuidFromStringA(
            reinterpret_cast<RPC_CSTR>(const_cast<char*>(texts.Text(kFieldDocumentUuid))), &uuid) !=
        RPC_S_OK) {
        // A malformed document UUID leaves the nil UUID rather than whatever was there.
        memset(&uuid, 0, sizeof(uuid));
    }
    ParseHex64(texts.Text(kFieldNonce), &containerHeader.nonce);
    fileEncryptionAlgorithm = texts.Text(kFieldFileEncryptionAlgorithm);
    fileEncodingAlgorithm = texts.Text(kFieldFileEncodingAlgorithm);
    fileIntegrityAlgorithm = texts.Text(kFieldFileIntegrityAlgorithm);
    headerIntegrityAlgorithm = texts.Text(kFieldHeaderIntegrityAlgorithm);
}

bool ZAVDocumentHeaderV2Impl::AlgorithmsAccepted() const {
    return IsOneOf(fileEncryptionAlgorithm, kAcceptedFileEncryption) &&
           IsOneOf(fileEncodingAlgorithm, kAcceptedFileEncoding) &&
           IsOneOf(fileIntegrityAlgorithm, kAcceptedIntegrity) &&
           IsOneOf(headerIntegrityAlgorithm, kAcceptedIntegrity) &&
           IsOneOf(fekAlgorithm, kAcceptedFekAlgorithm);
}

void ZAVDocumentHeaderV2Impl::ApplyOptionalTexts(const RecordsV2Texts& texts,
                                                 const xmlChar* formatVersion) {
    versionText = Chars(formatVersion);
    std::string* const optional[kOptionalFieldCount] = {&tag, &ownerId, &encryptionChannel};
    for (int field = 0; field < kOptionalFieldCount; ++field) {
        if (texts.foundOptional[field] && HasText(texts.optional[field])) {
            optional[field]->assign(Chars(texts.optional[field].get()));
        }
    }
}

}  // namespace varnorv
