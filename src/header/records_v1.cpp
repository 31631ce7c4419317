// Writer and reader of the version-1 records document, and the server header writer.
#include "header/records_v1.h"

#include <libxml/xmlstring.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "frame/result.h"
#include "frame/xml_util.h"
#include "header/header_v1.h"
#include "header/signature.h"
#include "varnorv/os.h"
#include "varnorv/os_clock.h"

namespace varnorv {

namespace {

using xml::AddRequired;
using xml::AddText;
using xml::Chars;
using xml::ElementText;
using xml::IsElementNamed;
using xml::NewDocument;
using xml::Xml;

constexpr char kRecordsElement[] = "records";
constexpr char kAltElement[] = "alt";
constexpr char kVerElement[] = "ver";
constexpr char kRecordElement[] = "record";
constexpr char kTypeElement[] = "type";
constexpr char kProviderElement[] = "provider";
constexpr char kIdentifierElement[] = "identifier";
constexpr char kIctElement[] = "ict";

constexpr char kRecordsNotice[] =
    "\n\n    Notice: This file is protected by Varnholt(TM) Orvessa (ORV), and only authorized "
    "users may access it. To view this file, download it to your device and follow the "
    "instructions.\n\n";
constexpr char kRecordsVer[] = "2.0";
constexpr char kRecordType[] = "server";
constexpr char kRecordProvider[] = "ZAV";
constexpr char kRecordIdentifier[] = "ZAVv1";

// The twelve fields of a record, in the order they are written.
enum RecordField {
    kFieldCustomerId,
    kFieldDomainId,
    kFieldAuthUrl,
    kFieldKmsUrl,
    kFieldDocumentUuid,
    kFieldName,
    kFieldCreationTime,
    kFieldEncryptionTime,
    kFieldTenantKeyId,
    kFieldFekAlgorithm,
    kFieldBlob,
    kFieldData,
    kRecordFieldCount
};
constexpr const char* kRecordFieldElements[kRecordFieldCount] = {
    "customerID",   "domainID",       "authURL",     "kmsURL",       "documentUUID", "name",
    "creationTime", "encryptionTime", "tenantKeyID", "FEKAlgorithm", "blob",         "data",
};

constexpr char kServerHeaderRoot[] = "wztdoc";
constexpr char kServerHeaderElement[] = "serverHeader";
constexpr char kHmacElement[] = "HMAC";
constexpr char kServerHeaderVersion[] = "1.0";

bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

bool ElementTextIs(xmlDoc* document, const xmlNode* node, const char* expected) {
    XmlTextPtr text = ElementText(document, node);
    return text && xmlStrcmp(text.get(), Xml(expected)) == 0;
}

// The field elements of one record. The visit stops at a type or provider that names another
// kind of record; fields met before it still count.
struct RecordSlots {
    const xmlNode* fields[kRecordFieldCount] = {};
    const xmlNode* ict = nullptr;
};

ZAVerror CollectRecordSlots(xmlDoc* document, const xmlNode* record, RecordSlots* slots) {
    for (const xmlNode* child = record->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (IsElementNamed(child, kTypeElement) && !ElementTextIs(document, child, kRecordType)) {
            break;
        }
        if (IsElementNamed(child, kProviderElement) &&
            !ElementTextIs(document, child, kRecordProvider)) {
            break;
        }
        const xmlNode** slot = nullptr;
        for (int field = 0; field < kRecordFieldCount; ++field) {
            if (IsElementNamed(child, kRecordFieldElements[field])) {
                slot = &slots->fields[field];
                break;
            }
        }
        if (slot == nullptr && IsElementNamed(child, kIctElement)) {
            slot = &slots->ict;
        }
        if (slot == nullptr) {
            continue;
        }
        if (*slot != nullptr) {
            return ZAV_ERR_XML_PARSE;
        }
        *slot = child;
    }
    return ZAV_OK;
}

bool HasAllFields(const RecordSlots& slots) {
    for (const xmlNode* field : slots.fields) {
        if (field == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseV1Time(const char* text, int64_t* time) {
    if (text == nullptr || time == nullptr) {
        return false;
    }
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    if (end == text || value < INT32_MIN || value > static_cast<long long>(UINT32_MAX)) {
        return false;
    }
    *time = static_cast<int64_t>(static_cast<uint32_t>(value));
    return true;
}

ZAVerror BuildRecordsXmlV1(const V1HeaderTexts& values, xmlDoc** out) {
    XmlDocPtr document;
    xmlNode* root = nullptr;
    ZAVerror result = NewDocument(kRecordsElement, &document, &root);
    if (result != ZAV_OK) {
        return result;
    }
    if (!AddText(root, kAltElement, kRecordsNotice) || !AddText(root, kVerElement, kRecordsVer)) {
        return ZAV_ERR_XML_BUILD;
    }
    xmlNode* record = xmlNewChild(root, nullptr, Xml(kRecordElement), nullptr);
    if (record == nullptr || !AddText(record, kTypeElement, kRecordType) ||
        !AddText(record, kProviderElement, kRecordProvider) ||
        !AddText(record, kIdentifierElement, kRecordIdentifier)) {
        return ZAV_ERR_XML_BUILD;
    }
    const std::string creation = FormatV1Time(values.creationTime);
    const std::string encryption = FormatV1Time(values.encryptionTime);
    const char* const texts[kRecordFieldCount] = {
        values.customerId,   values.domainId,     values.authUrl,   values.kmsUrl,
        values.documentUuid, values.name,         creation.c_str(), encryption.c_str(),
        values.keyId,        values.fekAlgorithm, values.blob,      values.signature,
    };
    for (int field = 0; field < kRecordFieldCount; ++field) {
        result = AddRequired(record, kRecordFieldElements[field], texts[field]);
        if (result != ZAV_OK) {
            return result;
        }
    }
    if (!IsEmptyText(values.tag) && !AddText(record, kIctElement, values.tag)) {
        return ZAV_ERR_XML_BUILD;
    }
    *out = document.release();
    return ZAV_OK;
}

ZAVerror BuildServerHeaderXml(const V1HeaderTexts& values, xmlDoc** out) {
    XmlDocPtr document;
    xmlNode* root = nullptr;
    ZAVerror result = NewDocument(kServerHeaderRoot, &document, &root);
    if (result != ZAV_OK) {
        return result;
    }
    xmlNode* header = xmlNewChild(root, nullptr, Xml(kServerHeaderElement), nullptr);
    if (header == nullptr) {
        return ZAV_ERR_XML_BUILD;
    }
    const std::string creation = FormatV1Time(values.creationTime);
    const std::string encryption = FormatV1Time(values.encryptionTime);
    const struct {
        const char* element;
        const char* text;
    } children[] = {
        {"version", kServerHeaderVersion},
        {"customerId", values.customerId},
        {"domainId", values.domainId},
        {"documentUuid", values.documentUuid},
        {"name", values.name},
        {"creationTime", creation.c_str()},
        {"encryptionTime", encryption.c_str()},
        {"keyId", values.keyId},
        {"FEKAlgorithm", values.fekAlgorithm},
        {"eFEK", values.blob},
    };
    for (const auto& child : children) {
        result = AddRequired(header, child.element, child.text);
        if (result != ZAV_OK) {
            return result;
        }
    }
    result = AddRequired(root, kHmacElement, values.signature);
    if (result != ZAV_OK) {
        return result;
    }
    *out = document.release();
    return ZAV_OK;
}

void ZAVDocumentHeaderImpl::CollectV1Texts(const std::string& uuidText, V1HeaderTexts* texts) {
    texts->customerId = serverInfo.GetCustomerId();
    texts->domainId = serverInfo.GetDomainId();
    texts->authUrl = serverInfo.GetAuthUrl();
    texts->kmsUrl = serverInfo.GetKmsUrl();
    texts->documentUuid = uuidText.c_str();
    texts->name = name.c_str();
    texts->creationTime = creationTime;
    texts->encryptionTime = encryptionTime;
    texts->keyId = serverInfo.GetKeyId();
    texts->fekAlgorithm = fekAlgorithm.c_str();
    texts->blob = blob.c_str();
    texts->signature = signature.c_str();
    texts->tag = tag.c_str();
}

ZAVerror ZAVDocumentHeaderImpl::BuildRecordsDocument(xmlDoc** out) {
    if (out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (keyBlock.fekLength == 0 && signature.empty()) {
        return ZAV_ERR_NOT_READY;
    }
    if (encryptedFek.empty()) {
        const ZAVerror wrapped = WrapFEK(serverInfo.GetPublicKey());
        if (Failed(wrapped)) {
            return wrapped;
        }
    }
    if (signature.empty()) {
        const ZAVerror signedResult = ComputeSignature(&signature, kSignatureKindSha384);
        if (Failed(signedResult)) {
            return signedResult;
        }
    }
    const std::string uuidText = UuidText();
    V1HeaderTexts values;
    CollectV1Texts(uuidText, &values);
    return BuildRecordsXmlV1(values, out);
}

ZAVerror ZAVDocumentHeaderImpl::ParseRecords(xmlDoc* document) {
    xmlNode* root = document == nullptr ? nullptr : xmlDocGetRootElement(document);
    if (root == nullptr) {
        return ZAV_ERR_XML_PARSE;
    }
    xmlNode* records = xml::FirstOnFirstChildPath(root, kRecordsElement);
    if (records == nullptr) {
        return ZAV_ERR_XML_PARSE;
    }
    if (records->children == nullptr) {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    bool taken = false;
    ZAVerror recordStatus = ZAV_OK;
    for (xmlNode* record = records->children; record != nullptr; record = record->next) {
        if (!IsElementNamed(record, kRecordElement)) {
            continue;
        }
        RecordSlots slots;
        ZAVerror result = CollectRecordSlots(document, record, &slots);
        if (result != ZAV_OK) {
            return result;
        }
        if (!HasAllFields(slots)) {
            continue;
        }
        if (taken) {
            return ZAV_ERR_MULTIPLE_RECORDS;
        }
        XmlTextPtr texts[kRecordFieldCount];
        for (int field = 0; field < kRecordFieldCount; ++field) {
            texts[field] = ElementText(document, slots.fields[field]);
            if (!texts[field]) {
                return ZAV_ERR_MISSING_FIELD;
            }
        }
        auto text = [&texts](RecordField field) { return Chars(texts[field].get()); };
        if (strlen(text(kFieldTenantKeyId)) > kRecordsMaxKeyIdLength) {
            return ZAV_ERR_BUFFER_TOO_SMALL;
        }
        serverInfo.Init(text(kFieldCustomerId), text(kFieldDomainId), text(kFieldAuthUrl),
                        text(kFieldKmsUrl), nullptr, nullptr, text(kFieldTenantKeyId),
                        static_cast<uint64_t>(encryptionTime), 1, nullptr, nullptr, nullptr);
        name = text(kFieldName);
        fekAlgorithm = text(kFieldFekAlgorithm);
        signature = text(kFieldData);
        ParseV1Time(text(kFieldEncryptionTime), &encryptionTime);
        ParseV1Time(text(kFieldCreationTime), &creationTime);
        UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(text(kFieldDocumentUuid))),
                        &uuid);
        recordStatus = ParseBlob(text(kFieldBlob));
        versionText = kVersionTextV1;
        if (Failed(recordStatus)) {
            return recordStatus;
        }
        taken = true;
    }
    return taken ? recordStatus : ZAV_ERR_NOT_AVAILABLE;
}

ZAVerror ZAVDocumentHeaderImpl::PrintServerHeader(char* buffer, uint32_t* length) {
    if (length == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint32_t capacity = *length;
    if (buffer != nullptr && capacity != 0) {
        memset(buffer, 0, capacity);
    }
    if (encryptedFek.empty()) {
        if (keyBlock.fekLength == 0) {
            return ZAV_ERR_NO_FEK;
        }
        const ZAVerror wrapped = WrapFEK(serverInfo.GetPublicKey());
        if (Failed(wrapped)) {
            return wrapped;
        }
        // The blob changed, so a signature made over the old one no longer holds.
        signature.clear();
    }
    if (signature.empty()) {
        // The time is signed, so it is filled in only while no signature covers it yet.
        if (encryptionTime == 0) {
            encryptionTime = os::Now();
        }
        const ZAVerror signedResult = ComputeSignature(&signature, kSignatureKindSha384);
        if (Failed(signedResult)) {
            return signedResult;
        }
    }
    XmlTextPtr text;
    size_t textLength = 0;
    const ZAVerror dumped = DumpServerHeaderV1(&text, &textLength);
    if (dumped != ZAV_OK) {
        return dumped;
    }
    *length = static_cast<uint32_t>(textLength);
    if (*length > capacity) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (buffer != nullptr) {
        memcpy(buffer, text.get(), *length);
    }
    return ZAV_OK;
}

ZAVerror ZAVDocumentHeaderImpl::DumpServerHeaderV1(XmlTextPtr* text, size_t* length) {
    const std::string uuidText = UuidText();
    V1HeaderTexts values;
    CollectV1Texts(uuidText, &values);
    xmlDoc* built = nullptr;
    const ZAVerror result = BuildServerHeaderXml(values, &built);
    if (result != ZAV_OK) {
        return result;
    }
    XmlDocPtr document(built);
    return xml::DumpDocument(document.get(), text, length);
}

// The version-1 server header comes from the fields, whatever records were built from them.
ZAVerror ZAVDocumentHeaderImpl::MeasureServerHeader(xmlDoc*, size_t* length) {
    XmlTextPtr text;
    return DumpServerHeaderV1(&text, length);
}

uint32_t ZAVDocumentHeaderImpl::GetServerHeaderSize() {
    uint32_t length = 0;
    if (PrintServerHeader(nullptr, &length) == ZAV_ERR_BUFFER_TOO_SMALL) {
        return length;
    }
    return 0;
}

}  // namespace varnorv
