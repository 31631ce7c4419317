#include "frame/auth_info.h"

#include <openssl/crypto.h>
#include <string.h>

#include <limits>
#include <new>

#include "frame/release_object.h"
#include "frame/result_mapping.h"
#include "varnorv/os_clock.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

// Seconds from now until expiry, truncated toward zero. Times beyond the i32 range saturate, so
// that a far-off or corrupt expiry keeps its sign instead of wrapping.
int32_t SecondsUntil(int64_t expiry) {
    const double left = static_cast<double>(expiry) - static_cast<double>(os::Now());
    if (left >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (left <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(left);
}

// Later than now by at least one second; compared, not subtracted, so no value can overflow.
bool StillAhead(int64_t expiry) { return expiry > os::Now(); }

}  // namespace

ZAVAuthenticationInfoImpl::ZAVAuthenticationInfoImpl(const ZAVServerInfo* server, const char* name,
                                                     const char* encodedSignIn)
    : refreshed(0) {
    SetUserName(name);
    if (importAuthContext(encodedSignIn, &authContext) != 0) {
        // The client may have written part of the block before it gave up.
        OPENSSL_cleanse(&authContext, sizeof(authContext));
    }
    CopyServerInfo(server);
}

ZAVAuthenticationInfoImpl::ZAVAuthenticationInfoImpl(const ZAVServerInfo* server, const char* name,
                                                     const AuthContext* block)
    : refreshed(0) {
    SetUserName(name);
    memcpy(&authContext, block, sizeof(authContext));
    CopyServerInfo(server);
}

ZAVAuthenticationInfoImpl::~ZAVAuthenticationInfoImpl() {
    serverInfo.Reset();
    OPENSSL_cleanse(userName, sizeof(userName));
    OPENSSL_cleanse(&authContext, sizeof(authContext));
}

void ZAVAuthenticationInfoImpl::SetUserName(const char* name) {
    memset(userName, 0, sizeof(userName));
    if (name != nullptr) {
        memcpy(userName, name, strnlen(name, kUserNameMaxLength));
    }
}

void ZAVAuthenticationInfoImpl::CopyServerInfo(const ZAVServerInfo* server) {
    if (server != nullptr) {
        serverInfo.CopyFrom(static_cast<const ZAVServerInfoImpl*>(server));
    }
}

bool ZAVAuthenticationInfoImpl::IsValid() {
    return authContext.accessToken[0] != '\0' && authContext.secondToken[0] != '\0';
}

bool ZAVAuthenticationInfoImpl::IsUsable() {
    return IsValid() && StillAhead(authContext.refreshExpiry) &&
           StillAhead(authContext.sessionExpiry);
}

ZAVServerInfo* ZAVAuthenticationInfoImpl::GetServerInfo() { return &serverInfo; }

const char* ZAVAuthenticationInfoImpl::GetCustomerId() { return serverInfo.GetCustomerId(); }

const char* ZAVAuthenticationInfoImpl::GetDomainId() { return serverInfo.GetDomainId(); }

const char* ZAVAuthenticationInfoImpl::GetKmsUrl() { return serverInfo.GetKmsUrl(); }

const char* ZAVAuthenticationInfoImpl::GetPublicKey() { return serverInfo.GetPublicKey(); }

const char* ZAVAuthenticationInfoImpl::GetUserName() { return userName; }

const char* ZAVAuthenticationInfoImpl::GetRefreshToken() { return authContext.refreshToken; }

const char* ZAVAuthenticationInfoImpl::GetAccessToken() { return authContext.accessToken; }

int64_t ZAVAuthenticationInfoImpl::GetContextValue() { return authContext.contextValue; }

int32_t ZAVAuthenticationInfoImpl::GetAccessSecondsLeft() {
    return SecondsUntil(authContext.accessExpiry);
}

int32_t ZAVAuthenticationInfoImpl::GetRefreshSecondsLeft() {
    return SecondsUntil(authContext.refreshExpiry);
}

int32_t ZAVAuthenticationInfoImpl::GetSessionSecondsLeft() {
    return SecondsUntil(authContext.sessionExpiry);
}

bool ZAVAuthenticationInfoImpl::WasRefreshed() { return refreshed != 0; }

void ZAVAuthenticationInfoImpl::ClearRefreshed() { refreshed = 0; }

void ZAVAuthenticationInfoImpl::Release() { ReleaseObject(this); }

const char* ZAVAuthenticationInfoImpl::GetUserID() const {
    return authContext.userId[0] != '\0' ? authContext.userId : nullptr;
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVCreateAuthenticationInfoPtr(ZAVServerInfo* server, const char* userName,
                                        const char* escapedSignIn, ZAVAuthenticationInfo** out) {
    if (server == nullptr || out == nullptr || escapedSignIn == nullptr ||
        escapedSignIn[0] == '\0') {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    char* decoded = nullptr;
    const int32_t result = decodeEscapedURL(escapedSignIn, &decoded);
    if (result != 0) {
        freeRestCallData(decoded);
        return MapResultWithoutBlock(result);
    }
    ZAVAuthenticationInfoImpl* signIn =
        new (std::nothrow) ZAVAuthenticationInfoImpl(server, userName, decoded);
    *out = signIn;
    // The decoded text carries the tokens in clear.
    if (decoded != nullptr) {
        OPENSSL_cleanse(decoded, strlen(decoded));
    }
    freeRestCallData(decoded);
    if (signIn == nullptr) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (!signIn->IsValid()) {
        signIn->Release();
        *out = nullptr;
        return ZAV_ERR_INVALID_TOKEN;
    }
    return ZAV_OK;
}
