// ZAVServerInfoImpl: the library's one implementation of ZAVServerInfo, a tenant of the key
// service.
//
// Contract: every ZAVServerInfo the library receives is one of these; the rest of the library
// reads and writes the fields below directly (headers and sign-ins embed one, fill it with Init
// or CopyFrom). Texts returned by the getters point into the object and live until the field
// changes or the object is released. No lock: one object serves one call at a time.
//
// State:
//   customerId, domainId   tenant ids (never null; empty when unset)
//   idHash                 SHA-1(customerId || domainId), all zero when not computed
//   authUrl, kmsUrl        service addresses without scheme, surrounding blanks, trailing '/'
//   htmlTemplate           owned array or null; always ends with kHiddenDivisionOpening
//   publicKey              owned array or null; Base64 text of the tenant's RSA public key
//   keyId                  at most kKeyIdMaxLength characters, NUL-terminated, zero-filled
//   timestamp, version     as the creator gives them (version 1 by default, 0 after Reset)
//   extraText              owned array or null, never an empty text
//   extraText2, entryList  further texts of the tenant's client settings, only stored
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "varnorv/interfaces.h"

namespace varnorv {

// Length of the SHA-1 id hash.
constexpr uint32_t kIdHashLength = 20;

// The GetIdHash of every object that carries an id hash: copies hash into buffer and returns its
// length; with no buffer or too small a one, only sets *length to the length it needs and
// returns 0.
uint32_t CopyIdHashOut(const uint8_t* hash, uint8_t* buffer, uint32_t* length);
// Longest key id kept; the field has one more byte for its NUL.
constexpr size_t kKeyIdMaxLength = 256;
constexpr size_t kKeyIdFieldSize = kKeyIdMaxLength + 1;
// Opening of the hidden division that every stored template ends with.
constexpr char kHiddenDivisionOpening[] = "<div style=\"display:none\">";
constexpr size_t kHiddenDivisionOpeningLength = sizeof(kHiddenDivisionOpening) - 1;
static_assert(kHiddenDivisionOpeningLength == 26, "hidden division opening is 26 characters");
// Protocol version of a default-constructed object; the factories accept up to kMaxVersion.
constexpr uint32_t kDefaultVersion = 1;
constexpr uint32_t kMaxVersion = 2;

class ZAVServerInfoImpl : public ZAVServerInfo {
  public:
    ZAVServerInfoImpl();
    ZAVServerInfoImpl(const char* customerId, const char* domainId, const char* authUrl,
                      const char* kmsUrl, const char* htmlTemplate, const char* publicKey,
                      const char* keyId, uint64_t timestamp, uint32_t version,
                      const char* extraText, const char* extraText2, const char* entryList);
    ~ZAVServerInfoImpl() override;

    ZAVServerInfoImpl(const ZAVServerInfoImpl&) = delete;
    ZAVServerInfoImpl& operator=(const ZAVServerInfoImpl&) = delete;

    // ZAVServerInfo, in table order.
    void Reset() override;
    bool IsEmpty() override;
    bool IsValid() override;
    bool IsComplete() override;
    const char* GetCustomerId() override;
    const char* GetDomainId() override;
    uint32_t GetIdHash(uint8_t* buffer, uint32_t* length) override;
    const char* GetAuthUrl() override;
    const char* GetKmsUrl() override;
    const char* GetHtmlTemplate() override;
    const char* GetPublicKey() override;
    const char* GetKeyId() override;
    uint64_t GetTimestamp() override;
    void Release() override;
    uint32_t GetVersion() override;
    const char* GetExtraText() override;
    bool IsCompleteWithExtra() override;
    const char* GetExtraText2() override;
    const char* GetFirstListEntry(uint32_t* iterator) override;
    const char* GetNextListEntry(uint32_t* iterator) override;

    // Replaces the whole description. customerId and domainId are required (a null id is taken
    // as empty); every other text may be null.
    void Init(const char* customerId, const char* domainId, const char* authUrl, const char* kmsUrl,
              const char* htmlTemplate, const char* publicKey, const char* keyId,
              uint64_t timestamp, uint32_t version, const char* extraText, const char* extraText2,
              const char* entryList);
    // Copies every field of source; the key id is recomputed from the source's public key. A
    // null source, or the object itself, changes nothing.
    void CopyFrom(const ZAVServerInfoImpl* source);

    // Field setters; an allocation failure leaves the field null and is not reported.
    void SetHtmlTemplate(const char* text);
    void SetPublicKey(const char* publicKey, const char* keyIdText);
    void SetExtraText(const char* text);
    void SplitEntryList(const char* text);
    void CopyEntryList(const std::vector<std::string>& list);

    std::string customerId;
    std::string domainId;
    uint8_t idHash[kIdHashLength] = {};
    std::string authUrl;
    std::string kmsUrl;
    char* htmlTemplate = nullptr;
    char* publicKey = nullptr;
    char keyId[kKeyIdFieldSize] = {};
    uint64_t timestamp = 0;
    uint32_t version = kDefaultVersion;
    char* extraText = nullptr;
    std::string extraText2;
    std::vector<std::string> entryList;
};

// The address without leading blanks, trailing blanks and slashes, and one leading "https://"
// or "http://" (any case). Null or blank text gives an empty text.
std::string NormalizeServerUrl(const char* text);
// Fills info.idHash with SHA-1(customerId || domainId), or zeroes it when the digest fails.
void ComputeIdHash(ZAVServerInfoImpl& info);
// The key id of a Base64 public key: Base64(SHA-256(decoded key)). Writes the text and its NUL
// into out (outCapacity bytes, zeroed first) and sets *outLength to the text length plus one;
// returns that length, or 0 when out is too small or the key does not decode.
uint32_t ComputeKeyId(const char* publicKey, char* out, uint32_t* outLength, uint32_t outCapacity);

}  // namespace varnorv
