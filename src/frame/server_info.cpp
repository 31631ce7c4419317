#include "frame/server_info.h"

#include <string.h>
#include <strings.h>

#include <new>

#include "frame/release_object.h"
#include "frame/text_util.h"
#include "frame/utf8.h"
#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

constexpr char kHttpsScheme[] = "https://";
constexpr char kHttpScheme[] = "http://";
// Without a computable key id and without a given one, the key id is this much of the key.
constexpr size_t kKeyIdFromKeyLength = 64;
// Largest decoded public key whose key id is computed.
constexpr uint32_t kMaxDecodedPublicKey = 2048;
constexpr uint32_t kSha1Length = 20;
constexpr uint32_t kSha256Length = 32;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

void FreeText(char*& text) {
    delete[] text;
    text = nullptr;
}

// keyId is zero-filled beforehand, so a short copy stays terminated.
void StoreKeyIdPrefix(char (&keyId)[kKeyIdFieldSize], const char* text, size_t maxLength) {
    memcpy(keyId, text, strnlen(text, maxLength));
}

}  // namespace

std::string NormalizeServerUrl(const char* text) {
    if (text == nullptr) {
        return std::string();
    }
    std::string url(text);
    const size_t first = url.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos) {
        return std::string();
    }
    url.erase(0, first);
    size_t last = url.size();
    while (last > 0 && (url[last - 1] == '/' || IsBlank(url[last - 1]))) {
        --last;
    }
    if (last > 0) {
        url.erase(last);
    }
    if (StartsWithNoCase(url, kHttpsScheme)) {
        url.erase(0, sizeof(kHttpsScheme) - 1);
    } else if (StartsWithNoCase(url, kHttpScheme)) {
        url.erase(0, sizeof(kHttpScheme) - 1);
    }
    return url;
}

void ComputeIdHash(ZAVServerInfoImpl& info) {
    const std::string ids = info.customerId + info.domainId;
    uint32_t length = kIdHashLength;
    const int32_t reported =
        CalculateSHAsum(VARNORV_SHA1, reinterpret_cast<const uint8_t*>(ids.data()),
                        static_cast<uint32_t>(ids.size()), info.idHash, &length);
    if (reported != static_cast<int32_t>(kSha1Length) || length != kSha1Length) {
        memset(info.idHash, 0, sizeof(info.idHash));
    }
}

uint32_t ComputeKeyId(const char* publicKey, char* out, uint32_t* outLength, uint32_t outCapacity) {
    if (outLength == nullptr) {
        return 0;
    }
    const int32_t encodedLength = Base64GetEncodeLength(kSha256Length);
    if (encodedLength < 1) {
        return 0;
    }
    *outLength = static_cast<uint32_t>(encodedLength) + 1;
    if (out == nullptr || outCapacity < *outLength || publicKey == nullptr) {
        return 0;
    }
    const size_t textLength = strlen(publicKey);
    if (textLength > UINT32_MAX) {
        return 0;
    }
    const int32_t bound = Base64GetDecodeLength(static_cast<uint32_t>(textLength));
    if (bound < 1 || static_cast<uint32_t>(bound) > kMaxDecodedPublicKey) {
        return 0;
    }
    uint8_t decoded[kMaxDecodedPublicKey];
    uint32_t decodedLength = static_cast<uint32_t>(bound);
    if (Base64Decode(publicKey, static_cast<uint32_t>(textLength), decoded, &decodedLength) != 0) {
        return 0;
    }
    uint8_t digest[kSha256Length] = {};
    uint32_t digestLength = kSha256Length;
    const int32_t reported =
        CalculateSHAsum(VARNORV_SHA256, decoded, decodedLength, digest, &digestLength);
    if (reported != static_cast<int32_t>(kSha256Length) || digestLength != kSha256Length) {
        return 0;
    }
    memset(out, 0, outCapacity);
    if (Base64Encode(digest, kSha256Length, out) != 0) {
        return 0;
    }
    return *outLength;
}

ZAVServerInfoImpl::ZAVServerInfoImpl() = default;

ZAVServerInfoImpl::ZAVServerInfoImpl(const char* customerId, const char* domainId,
                                     const char* authUrl, const char* kmsUrl,
                                     const char* htmlTemplate, const char* publicKey,
                                     const char* keyId, uint64_t timestamp, uint32_t version,
                                     const char* extraText, const char* extraText2,
                                     const char* entryList) {
    Init(customerId, domainId, authUrl, kmsUrl, htmlTemplate, publicKey, keyId, timestamp, version,
         extraText, extraText2, entryList);
}

ZAVServerInfoImpl::~ZAVServerInfoImpl() { ZAVServerInfoImpl::Reset(); }

void ZAVServerInfoImpl::Reset() {
    customerId.clear();
    domainId.clear();
    authUrl.clear();
    kmsUrl.clear();
    extraText2.clear();
    timestamp = 0;
    version = 0;
    FreeText(htmlTemplate);
    FreeText(publicKey);
    FreeText(extraText);
    memset(keyId, 0, sizeof(keyId));
    memset(idHash, 0, sizeof(idHash));
    entryList.clear();
}

bool ZAVServerInfoImpl::IsEmpty() { return customerId.empty() || domainId.empty(); }

bool ZAVServerInfoImpl::IsValid() {
    return !customerId.empty() && !domainId.empty() && !authUrl.empty() && !kmsUrl.empty();
}

bool ZAVServerInfoImpl::IsComplete() {
    return IsValid() && htmlTemplate != nullptr && publicKey != nullptr &&
           (version == 1 || version == 2);
}

const char* ZAVServerInfoImpl::GetCustomerId() { return customerId.c_str(); }

const char* ZAVServerInfoImpl::GetDomainId() { return domainId.c_str(); }

uint32_t CopyIdHashOut(const uint8_t* hash, uint8_t* buffer, uint32_t* length) {
    if (length == nullptr) {
        return 0;
    }
    if (buffer == nullptr || *length < kIdHashLength) {
        *length = kIdHashLength;
        return 0;
    }
    memcpy(buffer, hash, kIdHashLength);
    *length = kIdHashLength;
    return kIdHashLength;
}

uint32_t ZAVServerInfoImpl::GetIdHash(uint8_t* buffer, uint32_t* length) {
    return CopyIdHashOut(idHash, buffer, length);
}

const char* ZAVServerInfoImpl::GetAuthUrl() { return authUrl.c_str(); }

const char* ZAVServerInfoImpl::GetKmsUrl() { return kmsUrl.c_str(); }

const char* ZAVServerInfoImpl::GetHtmlTemplate() { return htmlTemplate; }

const char* ZAVServerInfoImpl::GetPublicKey() { return publicKey; }

const char* ZAVServerInfoImpl::GetKeyId() { return keyId; }

uint64_t ZAVServerInfoImpl::GetTimestamp() { return timestamp; }

void ZAVServerInfoImpl::Release() { ReleaseObject(this); }

uint32_t ZAVServerInfoImpl::GetVersion() { return version; }

const char* ZAVServerInfoImpl::GetExtraText() { return extraText; }

bool ZAVServerInfoImpl::IsCompleteWithExtra() {
    return extraText != nullptr && extraText[0] != '\0' && IsComplete();
}

const char* ZAVServerInfoImpl::GetExtraText2() {
    return extraText2.empty() ? nullptr : extraText2.c_str();
}

const char* ZAVServerInfoImpl::GetFirstListEntry(uint32_t* iterator) {
    if (entryList.empty() || iterator == nullptr) {
        return nullptr;
    }
    *iterator = 1;
    return entryList.front().c_str();
}

const char* ZAVServerInfoImpl::GetNextListEntry(uint32_t* iterator) {
    if (entryList.empty() || iterator == nullptr || *iterator >= entryList.size()) {
        return nullptr;
    }
    return entryList[(*iterator)++].c_str();
}

void ZAVServerInfoImpl::Init(const char* customerIdText, const char* domainIdText,
                             const char* authUrlText, const char* kmsUrlText,
                             const char* htmlTemplateText, const char* publicKeyText,
                             const char* keyIdText, uint64_t timestampValue, uint32_t versionValue,
                             const char* extraTextValue, const char* extraText2Value,
                             const char* entryListText) {
    Reset();
    customerId = TextOrEmpty(customerIdText);
    domainId = TextOrEmpty(domainIdText);
    authUrl = NormalizeServerUrl(authUrlText);
    kmsUrl = NormalizeServerUrl(kmsUrlText);
    timestamp = timestampValue;
    version = versionValue;
    ComputeIdHash(*this);
    SetHtmlTemplate(htmlTemplateText);
    if (publicKeyText != nullptr) {
        SetPublicKey(publicKeyText, keyIdText);
    } else if (keyIdText != nullptr) {
        StoreKeyIdPrefix(keyId, keyIdText, kKeyIdMaxLength);
    }
    SetExtraText(extraTextValue);
    if (extraText2Value != nullptr && extraText2Value[0] != '\0') {
        extraText2 = extraText2Value;
    }
    if (entryListText != nullptr) {
        SplitEntryList(entryListText);
    }
}

void ZAVServerInfoImpl::CopyFrom(const ZAVServerInfoImpl* source) {
    if (source == nullptr || source == this) {
        return;
    }
    customerId = source->customerId;
    domainId = source->domainId;
    authUrl = source->authUrl;
    kmsUrl = source->kmsUrl;
    timestamp = source->timestamp;
    version = source->version;
    memcpy(idHash, source->idHash, sizeof(idHash));
    SetHtmlTemplate(source->htmlTemplate);
    SetPublicKey(source->publicKey, source->keyId);
    SetExtraText(source->extraText);
    extraText2 = source->extraText2;
    CopyEntryList(source->entryList);
}

void ZAVServerInfoImpl::SetHtmlTemplate(const char* text) {
    FreeText(htmlTemplate);
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    const size_t length = strlen(text);
    char* stored = new (std::nothrow) char[length + kHiddenDivisionOpeningLength + 1];
    if (stored == nullptr) {
        return;
    }
    memcpy(stored, text, length + 1);
    const bool endsWithDivision = length >= kHiddenDivisionOpeningLength &&
                                  memcmp(text + length - kHiddenDivisionOpeningLength,
                                         kHiddenDivisionOpening, kHiddenDivisionOpeningLength) == 0;
    if (!endsWithDivision) {
        memcpy(stored + length, kHiddenDivisionOpening, kHiddenDivisionOpeningLength + 1);
    }
    htmlTemplate = stored;
}

void ZAVServerInfoImpl::SetPublicKey(const char* publicKeyText, const char* keyIdText) {
    FreeText(publicKey);
    memset(keyId, 0, sizeof(keyId));
    if (publicKeyText == nullptr) {
        return;
    }
    publicKey = CopyText(publicKeyText);
    if (publicKey == nullptr) {
        return;
    }
    char computed[kKeyIdFieldSize];
    uint32_t computedLength = kKeyIdFieldSize;
    if (ComputeKeyId(publicKey, computed, &computedLength, kKeyIdFieldSize) != 0 &&
        computedLength < kKeyIdFieldSize) {
        memcpy(keyId, computed, computedLength);
        return;
    }
    if (keyIdText != nullptr) {
        StoreKeyIdPrefix(keyId, keyIdText, kKeyIdMaxLength);
    } else {
        StoreKeyIdPrefix(keyId, publicKey, kKeyIdFromKeyLength);
    }
}

void ZAVServerInfoImpl::SetExtraText(const char* text) {
    FreeText(extraText);
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    extraText = CopyText(text);
}

void ZAVServerInfoImpl::SplitEntryList(const char* text) {
    entryList.clear();
    if (text == nullptr) {
        return;
    }
    std::string entry;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == ',') {
            entryList.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(*at);
        }
    }
    if (!entry.empty()) {
        entryList.push_back(entry);
    }
}

void ZAVServerInfoImpl::CopyEntryList(const std::vector<std::string>& list) {
    if (&list == &entryList) {
        return;
    }
    entryList = list;
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVCreateServerInfoPtrWithVersionEx(ZAVServerInfo** out, uint64_t timestamp,
                                             const char* customerId, const char* domainId,
                                             const char* serverUrl, const char* htmlTemplate,
                                             const char* publicKey, const char* keyId,
                                             uint32_t version, const char* extraText,
                                             const char* extraText2, const char* entryList) {
    if (customerId == nullptr || domainId == nullptr || serverUrl == nullptr || out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (version > kMaxVersion) {
        return ZAV_ERR_INVALID_DATA;
    }
    // The ids, the address and the key id become values of every document's records; a text that
    // XML cannot carry would give documents that never open again.
    if (!IsXmlText(customerId) || !IsXmlText(domainId) || !IsXmlText(serverUrl) ||
        !IsXmlText(keyId)) {
        return ZAV_ERR_INVALID_DATA;
    }
    ZAVServerInfoImpl* info = new (std::nothrow) ZAVServerInfoImpl();
    if (info == nullptr) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    // The texts are std::strings inside; their allocation failure must not cross the boundary.
    try {
        info->Init(customerId, domainId, serverUrl, serverUrl, htmlTemplate, publicKey, keyId,
                   timestamp, version, extraText, extraText2, entryList);
    } catch (const std::bad_alloc&) {
        info->Release();
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (publicKey != nullptr && keyId != nullptr && strcmp(keyId, info->GetKeyId()) != 0) {
        info->Release();
        return ZAV_ERR_KEY_ID_MISMATCH;
    }
    *out = info;
    return ZAV_OK;
}

ZAVerror ZAVCreateServerInfoPtrWithVersion(const char* customerId, const char* domainId,
                                           const char* serverUrl, const char* htmlTemplate,
                                           const char* publicKey, const char* keyId,
                                           uint32_t version, const char* extraText,
                                           uint64_t timestamp, ZAVServerInfo** out) {
    return ZAVCreateServerInfoPtrWithVersionEx(out, timestamp, customerId, domainId, serverUrl,
                                               htmlTemplate, publicKey, keyId, version, extraText,
                                               nullptr, nullptr);
}

ZAVerror ZAVCreateServerInfoPtr(const char* customerId, const char* domainId, const char* serverUrl,
                                const char* secondServerUrl, const char* htmlTemplate,
                                const char* publicKey, const char* keyId, uint64_t timestamp,
                                ZAVServerInfo** out) {
    const char* address = secondServerUrl != nullptr ? secondServerUrl : serverUrl;
    return ZAVCreateServerInfoPtrWithVersionEx(out, timestamp, customerId, domainId, address,
                                               htmlTemplate, publicKey, keyId, kDefaultVersion,
                                               nullptr, nullptr, nullptr);
}
