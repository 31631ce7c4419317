// ZAVAuthenticationInfoImpl: the library's one implementation of ZAVAuthenticationInfo, a user's
// sign-in with the key service.
//
// Contract: every ZAVAuthenticationInfo the library receives (from the host or its cache
// provider) is one of these; the refresh step rewrites authContext and refreshed directly. Texts
// returned by the getters point into the object and change when a refresh replaces the block;
// GetServerInfo lends the embedded server info, which the caller never releases. The sign-in
// block holds the user's tokens: it is wiped when the object is destroyed. No lock: one object
// serves one call at a time.
//
// State:
//   serverInfo    copy of the tenant's server info (empty when none was given)
//   userName      at most kUserNameMaxLength characters, NUL-terminated, zero-filled
//   authContext   the service client's sign-in block (tokens, expiry times, user id)
//   refreshed     1 after a refresh whose new tokens the cache provider has not confirmed saving
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/server_info.h"
#include "varnorv/interfaces.h"
#include "varnorv/restclient.h"

namespace varnorv {

// Size of the user-name field; one byte is always left for the NUL.
constexpr size_t kUserNameFieldSize = 255;
constexpr size_t kUserNameMaxLength = kUserNameFieldSize - 1;

class ZAVAuthenticationInfoImpl : public ZAVAuthenticationInfo {
  public:
    // The block comes from the service client's import of an encoded sign-in text; a text it
    // cannot import leaves a zeroed block, so the object fails IsValid.
    ZAVAuthenticationInfoImpl(const ZAVServerInfo* server, const char* userName,
                              const char* encodedSignIn);
    // The block is a copy of the given one.
    ZAVAuthenticationInfoImpl(const ZAVServerInfo* server, const char* userName,
                              const AuthContext* block);
    ~ZAVAuthenticationInfoImpl() override;

    ZAVAuthenticationInfoImpl(const ZAVAuthenticationInfoImpl&) = delete;
    ZAVAuthenticationInfoImpl& operator=(const ZAVAuthenticationInfoImpl&) = delete;

    // ZAVAuthenticationInfo, in table order.
    bool IsValid() override;
    bool IsUsable() override;
    ZAVServerInfo* GetServerInfo() override;
    const char* GetCustomerId() override;
    const char* GetDomainId() override;
    const char* GetKmsUrl() override;
    const char* GetPublicKey() override;
    const char* GetUserName() override;
    const char* GetRefreshToken() override;
    const char* GetAccessToken() override;
    int64_t GetContextValue() override;
    int32_t GetAccessSecondsLeft() override;
    int32_t GetRefreshSecondsLeft() override;
    int32_t GetSessionSecondsLeft() override;
    bool WasRefreshed() override;
    void ClearRefreshed() override;
    void Release() override;
    const char* GetUserID() const override;

    ZAVServerInfoImpl serverInfo;
    char userName[kUserNameFieldSize];
    AuthContext authContext;
    uint8_t refreshed;

  private:
    // The steps both constructors share before and after the block is filled.
    void SetUserName(const char* name);
    void CopyServerInfo(const ZAVServerInfo* server);
};

// Every sign-in that reaches the library is one of its own (see the contract above).
inline ZAVAuthenticationInfoImpl* AsImpl(ZAVAuthenticationInfo* signIn) {
    return static_cast<ZAVAuthenticationInfoImpl*>(signIn);
}

}  // namespace varnorv
