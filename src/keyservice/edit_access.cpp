#include "keyservice/edit_access.h"

#include <openssl/crypto.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <new>

#include "frame/result_mapping.h"
#include "frame/text_util.h"
#include "header/container_header.h"
#include "header/header_view.h"
#include "keyservice/registration.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

constexpr char kUrlScheme[] = "https://";
constexpr char kEditAccessPath[] = "/auth/user/editDocumentAccess";
constexpr char kBodyStart[] = "{ \"documentUUIDs\": [ ";
constexpr char kBodySeparator[] = ", ";
constexpr char kBodyEnd[] = " ] }";
constexpr char kQuote[] = "\"";
constexpr char kCustomerIdKey[] = "customerId";
constexpr char kDomainIdKey[] = "domainId";
constexpr char kAuthTokenKey[] = "authToken";

// The permission value with which the service grants edit access on a document.
constexpr uint32_t kEditPermission = 1;

// Bytes that would end the host part early, move it (user info, query, fragment) or make the
// URL invalid.
constexpr char kAddressStopBytes[] = "\"#<>?@\\^`{|}";

// The interface's getters are not const; the library only reads through them here.
ZAVDocumentHeader* Reading(const ZAVDocumentHeader* header) {
    return const_cast<ZAVDocumentHeader*>(header);
}

// The three texts the params map points to. They stay this object's until Release, so that a
// failure at any point frees every one of them; the token copy is wiped before it is freed.
class ParamTexts {
  public:
    ParamTexts() = default;
    ~ParamTexts() {
        delete[] customerId_;
        delete[] domainId_;
        if (authToken_ != nullptr) {
            OPENSSL_cleanse(authToken_, strlen(authToken_));
        }
        delete[] authToken_;
    }
    ParamTexts(const ParamTexts&) = delete;
    ParamTexts& operator=(const ParamTexts&) = delete;

    bool Copy(const char* customerId, const char* domainId, const char* authToken) {
        customerId_ = CopyText(TextOrEmpty(customerId));
        domainId_ = CopyText(TextOrEmpty(domainId));
        authToken_ = CopyText(TextOrEmpty(authToken));
        return customerId_ != nullptr && domainId_ != nullptr && authToken_ != nullptr;
    }

    // May throw std::bad_alloc; the texts stay this object's until Release.
    void Insert(std::map<std::string, char*>* params) const {
        (*params)[kCustomerIdKey] = customerId_;
        (*params)[kDomainIdKey] = domainId_;
        (*params)[kAuthTokenKey] = authToken_;
    }

    // The host owns the texts from now on.
    void Release() {
        customerId_ = nullptr;
        domainId_ = nullptr;
        authToken_ = nullptr;
    }

  private:
    char* customerId_ = nullptr;
    char* domainId_ = nullptr;
    char* authToken_ = nullptr;
};

// A further document must be a version-2 header of the first document's tenant.
ZAVerror CheckFurtherDocument(const ZAVDocumentHeader* entry, ZAVServerInfo* firstTenant) {
    if (entry == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVDocumentHeader* document = Reading(entry);
    ZAVServerInfo* tenant = document->GetServerInfo();
    if (tenant == nullptr) {
        return ZAV_ERR_MISSING_FIELD;
    }
    if (document->GetVersion() == kHeaderVersion1) {
        return ZAV_ERR_UNSUPPORTED_VERSION;
    }
    // Byte for byte: the request names one tenant for all documents.
    if (strcmp(TextOrEmpty(tenant->GetCustomerId()), TextOrEmpty(firstTenant->GetCustomerId())) !=
            0 ||
        strcmp(TextOrEmpty(tenant->GetDomainId()), TextOrEmpty(firstTenant->GetDomainId())) != 0) {
        return ZAV_ERR_MIXED_TENANTS;
    }
    return ZAV_OK;
}

// Appends the document's UUID text, in quotes, as the next entry of the body.
ZAVerror AppendDocument(std::string* body, const ZAVDocumentHeader* document) {
    const std::string uuid = DocumentUuidText(Reading(document));
    // Formatting the UUID fails only when memory runs out.
    if (uuid.empty()) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    body->append(kQuote).append(uuid).append(kQuote);
    return ZAV_OK;
}

// The steps after the early refusals; may throw std::bad_alloc. On failure the caller empties
// the structure; texts still owns the param copies then.
ZAVerror FillEditAccessParams(ZAVAuthenticationInfo* authInfo,
                              const ZAVDocumentHeader* const* headers, int32_t count,
                              ZAVServerInfo* tenant, ParamTexts* texts,
                              ZAVEditAccessParams& params) {
    params.url.assign(kUrlScheme).append(tenant->GetAuthUrl()).append(kEditAccessPath);
    // The earlier texts are the host's; only the entries go.
    params.params.clear();
    if (!texts->Copy(tenant->GetCustomerId(), tenant->GetDomainId(), authInfo->GetAccessToken())) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    texts->Insert(&params.params);

    std::string body(kBodyStart);
    ZAVerror result = AppendDocument(&body, headers[0]);
    for (int32_t i = 1; i < count && result == ZAV_OK; ++i) {
        result = CheckFurtherDocument(headers[i], tenant);
        if (result == ZAV_OK) {
            body.append(kBodySeparator);
            result = AppendDocument(&body, headers[i]);
        }
    }
    if (result != ZAV_OK) {
        return result;
    }
    body.append(kBodyEnd);
    params.body = std::move(body);
    return ZAV_OK;
}

}  // namespace

bool IsPlainServiceAddress(const char* address) {
    if (address == nullptr || address[0] == '\0') {
        return false;
    }
    for (const char* p = address; *p != '\0'; ++p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte <= 0x20 || byte == 0x7f || strchr(kAddressStopBytes, byte) != nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVGetEditAccessParams(ZAVAuthenticationInfo* authInfo, const ZAVDocumentHeader** headers,
                                int32_t count, ZAVEditAccessParams& params) {
    if (authInfo == nullptr || count < 1 || headers == nullptr || headers[0] == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVDocumentHeader* first = Reading(headers[0]);
    ZAVServerInfo* tenant = first->GetServerInfo();
    if (tenant == nullptr || !authInfo->IsValid()) {
        return ZAV_ERR_MISSING_FIELD;
    }
    if (first->GetVersion() == kHeaderVersion1) {
        return ZAV_ERR_UNSUPPORTED_VERSION;
    }
    // Without an address the URL would name no host of the tenant's: URL readers take
    // "https:///auth/user/..." for the host "auth".
    const char* authUrl = tenant->GetAuthUrl();
    if (authUrl == nullptr || authUrl[0] == '\0') {
        return ZAV_ERR_MISSING_FIELD;
    }
    if (!IsPlainServiceAddress(authUrl)) {
        return ZAV_ERR_INVALID_DATA;
    }
    // The address comes from a document, which anyone can write; the access token may go only to
    // the sign-in service the token was issued by.
    ZAVServerInfo* signInServer = authInfo->GetServerInfo();
    if (signInServer == nullptr ||
        strcasecmp(TextOrEmpty(signInServer->GetAuthUrl()), authUrl) != 0) {
        return ZAV_ERR_SERVER_MISMATCH;
    }

    ParamTexts texts;
    ZAVerror result;
    try {
        result = FillEditAccessParams(authInfo, headers, count, tenant, &texts, params);
    } catch (const std::bad_alloc&) {
        result = ZAV_ERR_OUT_OF_MEMORY;
    }
    if (result != ZAV_OK) {
        params.url.clear();
        params.body.clear();
        params.params.clear();
        return result;
    }
    texts.Release();
    return ZAV_OK;
}

ZAVerror ZAVAuthorizeEditAccess(ZAVServerInfo* server, ZAVAuthenticationInfo* authInfo,
                                ZAVDocumentHeader** headers, int32_t count,
                                ZAVEditAccessParams& params, RestCallData* rcd) {
    if (authInfo == nullptr || TextOrEmpty(authInfo->GetRefreshToken())[0] == '\0' ||
        headers == nullptr || count < 1) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!authInfo->IsValid()) {
        return ZAV_ERR_INVALID_TOKEN;
    }
    // Edit access is authorised for one document at a time.
    if (count > 1) {
        return ZAV_ERR_NOT_SUPPORTED;
    }
    ZAVDocumentHeader* document = headers[0];
    if (document == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (MajorVersion(document->GetVersion()) == 1) {
        return ZAV_ERR_NOT_SUPPORTED;
    }
    const ZAVerror registered = RegisterHeader(document, authInfo, 1, rcd);
    if (Failed(registered)) {
        return registered;
    }

    std::unique_ptr<uint32_t[]> permissions(new (std::nothrow) uint32_t[count]());
    if (permissions == nullptr) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    uint32_t capabilities = 0;
    const ZAVerror checked = ZAVCheckPermissions(server, authInfo, headers, count, &capabilities,
                                                 permissions.get(), rcd);
    if (Failed(checked)) {
        return checked;
    }
    bool granted = false;
    for (int32_t i = 0; i < count; ++i) {
        granted = granted || permissions[i] == kEditPermission;
    }
    if (!granted) {
        return ZAV_ERR_EDIT_NOT_PERMITTED;
    }
    // The preparation only reads the array; its exported form takes pointers to const headers,
    // which a pointer to non-const pointers does not convert to on its own.
    return ZAVGetEditAccessParams(authInfo, const_cast<const ZAVDocumentHeader**>(headers), count,
                                  params);
}

ZAVerror ZAVRegisterAndEditAccess(ZAVDocumentHeader* header, ZAVAuthenticationInfo* authInfo,
                                  ZAVEditAccessParams& params, RestCallData* rcd) {
    const ZAVerror registered = RegisterHeader(header, authInfo, 0, rcd);
    if (Failed(registered)) {
        return registered;
    }
    // Once the document is registered, what is missing for edit access is only a warning.
    ZAVDocumentHeader* documents[1] = {header};
    uint32_t capabilities = 0;
    uint32_t permission = 0;
    const ZAVerror checked = ZAVCheckPermissions(header->GetServerInfo(), authInfo, documents, 1,
                                                 &capabilities, &permission, rcd);
    if (Failed(checked) || permission != kEditPermission) {
        return ZAV_WARN_NO_EDIT_ACCESS;
    }
    const ZAVDocumentHeader* readOnly[1] = {header};
    const ZAVerror prepared = ZAVGetEditAccessParams(authInfo, readOnly, 1, params);
    return Succeeded(prepared) ? prepared : ZAV_WARN_NO_EDIT_ACCESS;
}
