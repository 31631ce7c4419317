// The four interface classes that cross the boundary between the library and its host.
//
// Contract: each class holds nothing but its vtable pointer; the order of the virtual operations
// below is the ABI and never changes. Only the library creates objects of these classes (always
// of its own implementation classes); the host frees every object it receives through an
// out-pointer exactly once, with Release. Interface pointers returned by another object's
// operation (the server info inside a sign-in or a header) are borrowed and never released.
// Objects carry no lock: one object serves one call at a time.
#pragma once

#include <stdint.h>

#include "varnorv/export.h"
#include "varnorv/zav_error.h"

// A tenant of the key service: ids, service addresses, HTML template, public key, version.
class VARNORV_API ZAVServerInfo {
  public:
    ZAVServerInfo();
    ZAVServerInfo(const ZAVServerInfo& other);
    virtual ~ZAVServerInfo();
    ZAVServerInfo& operator=(const ZAVServerInfo& other);

    virtual void Reset() = 0;
    virtual bool IsEmpty() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsComplete() = 0;
    virtual const char* GetCustomerId() = 0;
    virtual const char* GetDomainId() = 0;
    virtual uint32_t GetIdHash(uint8_t* buffer, uint32_t* length) = 0;
    virtual const char* GetAuthUrl() = 0;
    virtual const char* GetKmsUrl() = 0;
    virtual const char* GetHtmlTemplate() = 0;
    virtual const char* GetPublicKey() = 0;
    virtual const char* GetKeyId() = 0;
    virtual uint64_t GetTimestamp() = 0;
    virtual void Release() = 0;
    virtual uint32_t GetVersion() = 0;
    virtual const char* GetExtraText() = 0;
    virtual bool IsCompleteWithExtra() = 0;
    virtual const char* GetExtraText2() = 0;
    virtual const char* GetFirstListEntry(uint32_t* iterator) = 0;
    virtual const char* GetNextListEntry(uint32_t* iterator) = 0;
};

// One user's sign-in with the key service. Texts returned by the getters point into the object
// and change when a service call refreshes the sign-in in place.
class VARNORV_API ZAVAuthenticationInfo {
  public:
    ZAVAuthenticationInfo();
    ZAVAuthenticationInfo(const ZAVAuthenticationInfo& other);
    virtual ~ZAVAuthenticationInfo();
    ZAVAuthenticationInfo& operator=(const ZAVAuthenticationInfo& other);

    virtual bool IsValid() = 0;
    virtual bool IsUsable() = 0;
    virtual ZAVServerInfo* GetServerInfo() = 0;
    virtual const char* GetCustomerId() = 0;
    virtual const char* GetDomainId() = 0;
    virtual const char* GetKmsUrl() = 0;
    virtual const char* GetPublicKey() = 0;
    virtual const char* GetUserName() = 0;
    virtual const char* GetRefreshToken() = 0;
    virtual const char* GetAccessToken() = 0;
    virtual int64_t GetContextValue() = 0;
    virtual int32_t GetAccessSecondsLeft() = 0;
    virtual int32_t GetRefreshSecondsLeft() = 0;
    virtual int32_t GetSessionSecondsLeft() = 0;
    virtual bool WasRefreshed() = 0;
    virtual void ClearRefreshed() = 0;
    virtual void Release() = 0;
    // An implementation that does not override this reports no user id.
    virtual const char* GetUserID() const;
};

// The five texts with which the key service describes the client versions it offers; passed by
// value to SetDetails.
struct ClientVersionTexts {
    char text[5][1025];
};

// The service's client-version answer.
class VARNORV_API ZAVClientDetails {
  public:
    ZAVClientDetails();
    ZAVClientDetails(const ZAVClientDetails& other);
    virtual ~ZAVClientDetails();
    ZAVClientDetails& operator=(const ZAVClientDetails& other);

    virtual const char* GetDetail1() = 0;
    virtual const char* GetDetail2() = 0;
    virtual const char* GetDetail3() = 0;
    virtual const char* GetDetail4() = 0;
    virtual const char* GetDetail5() = 0;
    virtual void SetDetails(ClientVersionTexts texts) = 0;
    virtual void Release() = 0;
};

// One document header of either version. The major version (high 16 bits of GetVersion)
// selects the container format. Operations that write into a caller's buffer store the needed
// length and answer ZAV_ERR_BUFFER_TOO_SMALL when the buffer is null or too small.
class VARNORV_API ZAVDocumentHeader {
  public:
    ZAVDocumentHeader();
    ZAVDocumentHeader(const ZAVDocumentHeader& other);
    virtual ~ZAVDocumentHeader();
    ZAVDocumentHeader& operator=(const ZAVDocumentHeader& other);

    virtual bool IsValid() = 0;
    virtual ZAVerror GetStatus() = 0;
    virtual bool HasFEK() = 0;
    virtual bool CanDecrypt(ZAVerror* err) = 0;
    virtual bool CanEncrypt(ZAVerror* err) = 0;
    virtual ZAVServerInfo* GetServerInfo() = 0;
    virtual uint32_t GetVersion() = 0;
    virtual const uint8_t* GetUUID() = 0;
    virtual const char* GetName() = 0;
    virtual bool HasPermission1() = 0;
    virtual bool HasPermission3() = 0;
    virtual bool HasPermission2Or4() = 0;
    virtual bool HasPermission2And5() = 0;
    virtual bool IsKeyCacheValid() = 0;
    virtual int64_t GetExpiryTime() = 0;
    virtual int64_t GetCreationTime() = 0;
    virtual int64_t GetEncryptionTime() = 0;
    virtual const uint8_t* GetFEK() = 0;
    virtual uint32_t GetFEKLength() = 0;
    virtual const char* GetFEKAlgorithm() = 0;
    virtual const char* GetEncryptedFEK() = 0;
    virtual ZAVerror UnwrapFEK(const char* privateKeyBase64) = 0;
    virtual ZAVerror SetFEK(const uint8_t* fek, int32_t length, uint64_t keyTime) = 0;
    virtual uint64_t GetNonce() = 0;
    virtual uint32_t GetContentOffset() = 0;
    virtual uint32_t GetTemplateOffset() = 0;
    virtual const char* GetHtmlTemplate() = 0;
    virtual bool SetHtmlTemplate(const char* html) = 0;
    virtual uint32_t GetIdHash(uint8_t* buffer, uint32_t* length) = 0;
    virtual uint32_t GetRecordsXml(char* buffer, uint32_t bufferLength, ZAVerror* err) = 0;
    virtual ZAVerror WriteDocumentHead(uint8_t* buffer, uint32_t* length) = 0;
    virtual uint32_t GetMaxHeaderSize() = 0;
    virtual ZAVerror WriteBody(uint8_t* buffer, uint32_t* length) = 0;
    virtual uint32_t GetBodyLength() = 0;
    virtual ZAVerror PrintServerHeader(char* buffer, uint32_t* length) = 0;
    virtual uint32_t GetServerHeaderSize() = 0;
    virtual ZAVerror ExportKeyBlock(uint8_t* buffer, uint32_t* length) = 0;
    virtual ZAVerror ImportKeyBlock(const uint8_t* buffer, uint32_t length) = 0;
    virtual uint64_t GetKeyTime() = 0;
    virtual void Release() = 0;
    virtual void SetPermissions(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5,
                                uint8_t p6, int64_t expiry) = 0;
    virtual const char* GetTag() = 0;
    virtual ZAVerror SetTag(const char* tag) = 0;
    virtual ZAVerror SetRegistrationText1(const char* text) = 0;
    virtual const char* GetRegistrationText1() = 0;
    virtual ZAVerror SetRegistrationText2(const char* text) = 0;
    virtual const char* GetRegistrationText2() = 0;
    virtual ZAVerror SetRegistrationText3(const char* text) = 0;
    virtual const char* GetRegistrationText3() = 0;
    virtual ZAVerror SetRegistrationText4(const char* text) = 0;
    virtual const char* GetRegistrationText4() = 0;
    virtual ZAVerror SetRegistrationText5(const char* text) = 0;
    virtual const char* GetRegistrationText5() = 0;
    virtual void SetRegistrationList(const char* const* items, uint32_t count) = 0;
    virtual const char* GetRegistrationListItem(uint32_t index) = 0;
    virtual uint32_t GetRegistrationListCount() = 0;
    virtual const char* GetVersionString() = 0;
    virtual uint32_t GetPlainChunkSize() = 0;
    virtual uint32_t GetDecryptedSize(uint32_t protectedLength) = 0;
    virtual uint32_t GetEncryptedSize(uint32_t plainLength) = 0;
    virtual ZAVerror GetCustomData(uint32_t index, char* name, uint32_t* nameLength, char* value,
                                   uint32_t* valueLength, bool signedList) = 0;
    virtual uint32_t GetCustomDataCount(bool signedList) = 0;
    virtual ZAVerror AddCustomData(const char* name, const char* value, bool signedList) = 0;
    virtual const char* GetOwnerId() = 0;
    virtual ZAVerror SetOwnerId(const char* ownerId) = 0;
    virtual const char* GetEncryptionChannel() = 0;
    virtual ZAVerror SetEncryptionChannel(const char* channel) = 0;
};
