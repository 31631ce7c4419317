// The in-process key service: the default backend of VarnOrvRestClient, so that hosts, tests
// and examples run the whole road (sign-in, settings, registration, unlock) without a network.
//
// Contract: the service knows nothing until it is provisioned. Tenants (AddTenant) are served
// at their service address; a call for a host at which no tenant lives is a transport failure
// (-100, no HTTP status), as it would be on a network. Users (AddUser) sign in with name and
// credential and receive random tokens with expiry times; every later call must carry a valid
// access token of the same tenant.
//
// Token rules, those of a mature token service: a sign-in holds one access and one refresh token
// at a time, neither outliving the sign-in's session. A refresh token serves one renewal, which
// retires the access token it replaces; a used refresh token presented again ends the whole
// sign-in that was renewed from it (1002). Revoking a refresh token ends its sign-in, access
// token included; revoking an access token ends that token only. An expired access token answers
// 1014 as long as its sign-in lasts. The service stays bounded: each user keeps at most
// kSignInsKeptPerUser sign-ins (a new one ends the oldest), each sign-in remembers its last
// kUsedRefreshTokensKept used refresh tokens, ended sign-ins are dropped in passing, and each
// document keeps its last kRegistrationsKeptPerDocument registrations.
//
// Keeping documents openable: a document protected for a tenant opens only where the tenant's
// key pair is. ExportTenant gives a tenant's whole description, private key included, in the
// form AddTenant takes, so that a host can keep it (owner-only, as any key file) and provision
// it again in a later process. Unlock requests carry the document's server header XML; the
// service unwraps the document key with the tenant's private key (RSA-OAEP, SHA-1, MGF1-SHA-1)
// and answers it plain, or wrapped with the public key the request carries, together with the
// permission bytes and validity of the document's policy.
//
// Error answers (-101; RestCallData holds HTTP status, service error and text):
//   401 / 1001  unknown user or wrong credential
//   401 / 1002  token unknown, revoked, of the wrong kind, of a sign-in that has ended, or a
//               refresh token that has expired or was used before
//   401 / 1014  access token expired
//   403 / 8008  token, request or document of another tenant than the call names
//   404 / 2001  no such tenant at this host
//   400 / 3001  malformed request: server header unreadable, other tenant key, unusable key
//   403 / 3003  the document's policy refuses the key
//
// Customer ids, domain ids and hosts compare without regard to ASCII case; hosts are compared
// without scheme, surrounding blanks and trailing slashes. Credentials are kept only as salted
// PBKDF2-HMAC-SHA-256 digests and tokens only as SHA-256 digests; both are compared in constant
// time and never logged. All members are thread-safe (one lock per service).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "varnorv/clock.h"
#include "varnorv/export.h"
#include "varnorv/restclient_backend.h"

namespace varnorv {
namespace rest {

constexpr int32_t kServiceErrorBadCredential = 1001;
constexpr int32_t kServiceErrorInvalidToken = 1002;
constexpr int32_t kServiceErrorTokenExpired = 1014;
constexpr int32_t kServiceErrorTenantMismatch = 8008;
constexpr int32_t kServiceErrorUnknownTenant = 2001;
constexpr int32_t kServiceErrorBadRequest = 3001;
constexpr int32_t kServiceErrorAccessDenied = 3003;

// The bounds of what the service keeps (see the contract above).
constexpr size_t kSignInsKeptPerUser = 32;
constexpr size_t kUsedRefreshTokensKept = 8;
constexpr size_t kRegistrationsKeptPerDocument = 16;

struct TenantSpec {
    std::string customerId;
    std::string domainId;
    // The address the tenant's client settings give, e.g. "https://kms.example.test"; calls
    // reach the tenant at this host.
    std::string serviceUrl;
    // The tenant's HTML template as plain text (answered Base64-encoded); should carry the
    // template marker meta tag.
    std::string htmlTemplate;
    uint32_t version = 2;
    // Plain text, answered Base64-encoded; empty: none.
    std::string extraText;
    std::string extraText2;
    // Comma-separated; empty: none.
    std::string entryList;
    // Base64 DER RSA private key, PKCS#8 or PKCS#1; empty: a new key pair of keyBits bits.
    // ExportTenant writes PKCS#8. A secret: the holder wipes it when done.
    std::string privateKey;
    uint32_t keyBits = 2048;
};

struct UserOptions {
    // Empty: the service makes a random one.
    std::string userId;
    // The capability value getUserCapabilities answers.
    uint32_t capabilities = 0;
};

struct DocumentPolicy {
    // false: unlock answers 403 / 3003.
    bool grantKey = true;
    // The six permission bytes of the unlock answer.
    uint8_t permissionBytes[VARNORV_UNLOCK_PERMISSION_COUNT] = {1, 1, 1, 1, 1, 1};
    int32_t validitySeconds = 3600;
    // The per-document value getUserCapabilities answers (1 grants edit access).
    uint32_t permission = 1;
};

// Lifetimes of newly issued tokens, in seconds (negative values issue expired tokens). A
// refresh token never outlives its sign-in session.
struct TokenLifetimes {
    int64_t accessSeconds = 3600;
    int64_t refreshSeconds = 24 * 3600;
    int64_t sessionSeconds = 7 * 24 * 3600;
};

// One registration the service accepted.
struct RegisteredDocument {
    std::string customerId;
    std::string domainId;
    std::string documentUuid;
    std::string documentName;
    std::string userName;
    // The request's registration texts 1 to 5, in that order.
    std::vector<std::string> texts;
    std::vector<std::string> list;
    bool editRequest = false;
    // 1 or 2: the version of the server header the request carried.
    uint32_t headerVersion = 0;
};

class VARNORV_API KeyService : public Backend {
  public:
    KeyService();
    ~KeyService() override;
    KeyService(const KeyService&) = delete;
    KeyService& operator=(const KeyService&) = delete;

    // 0, or VARNORV_REST_ERR_INVALID_ARGUMENT for missing ids or address, a tenant that exists
    // already, an unusable private key, a key size outside 1024 to 4096 bits or a text that does
    // not fit its settings field; VARNORV_REST_ERR_OUT_OF_MEMORY when a key cannot be made.
    int32_t AddTenant(const TenantSpec& description);
    // The tenant's description as AddTenant takes it, its key pair as privateKey (PKCS#8) and
    // keyBits: 0, VARNORV_REST_ERR_INVALID_ARGUMENT for an unknown tenant, or
    // VARNORV_REST_ERR_OUT_OF_MEMORY. Users, policies and tokens are not part of it.
    int32_t ExportTenant(const std::string& customerId, const std::string& domainId,
                         TenantSpec* description) const;
    // Base64 DER SubjectPublicKeyInfo of the tenant's key, and its key id (Base64 of the SHA-256
    // of the DER key); empty for an unknown tenant.
    std::string TenantPublicKey(const std::string& customerId, const std::string& domainId) const;
    std::string TenantKeyId(const std::string& customerId, const std::string& domainId) const;
    // 0, or VARNORV_REST_ERR_INVALID_ARGUMENT for an unknown tenant, an empty or existing user
    // name, or a name or credential that does not fit its AuthContext field.
    int32_t AddUser(const std::string& customerId, const std::string& domainId,
                    const std::string& userName, const std::string& credential,
                    const UserOptions& options = UserOptions());
    // The policy of documents without one of their own; 0 or VARNORV_REST_ERR_INVALID_ARGUMENT.
    int32_t SetDefaultPolicy(const std::string& customerId, const std::string& domainId,
                             const DocumentPolicy& policy);
    // documentUuid is the 36-character text (any case).
    int32_t SetDocumentPolicy(const std::string& customerId, const std::string& domainId,
                              const std::string& documentUuid, const DocumentPolicy& policy);
    void SetTokenLifetimes(const TokenLifetimes& lifetimes);
    // Access or refresh token (see the token rules above); false when the service does not know
    // it: never issued, or its sign-in ended.
    bool RevokeToken(const std::string& token);
    bool ExpireToken(const std::string& token);
    // The clock the service reads for every expiry (null: the platform's); it must outlive its
    // use. Tests move time with it.
    void SetClock(const os::Clock* clock);
    // Up to five texts, answered by getClientVersion at every tenant host.
    void SetClientVersionTexts(const std::vector<std::string>& texts);
    std::vector<RegisteredDocument> RegisteredDocuments() const;
    // Forgets tenants, users, tokens, policies, registrations and settings, the clock included.
    void Reset();

    int32_t GetStatus(const char* host, RestCallData* data) override;
    int32_t Authenticate(const char* host, const char* customerId, const char* domainId,
                         uint8_t clientFlag, AuthContext* context, RestCallData* data) override;
    int32_t RefreshToken(const char* host, const char* customerId, const char* domainId,
                         uint8_t clientFlag, AuthContext* context, RestCallData* data) override;
    int32_t GetUserCapabilities(const char* host, const char* customerId, const char* domainId,
                                const char* accessToken, uint8_t clientFlag,
                                const char* const* uuids, int32_t count,
                                UserCapabilities* capabilities, RestCallData* data) override;
    int32_t GetClientSettings(const char* host, const char* customerId, const char* domainId,
                              const char* accessToken, const SettingsQuery& query,
                              ClientSettings* settings, RestCallData* data) override;
    int32_t GetClientVersion(const char* host, char (*texts)[VARNORV_REST_VERSION_TEXT_SIZE],
                             RestCallData* data) override;
    int32_t RegisterDocument(const char* host, const char* customerId, const char* domainId,
                             const char* accessToken, const DocumentRequest& request,
                             RestCallData* data) override;
    int32_t UnlockDocument(const char* host, const char* customerId, const char* domainId,
                           const char* accessToken, const DocumentRequest& request,
                           UnlockResponse* response, RestCallData* data) override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The key service that answers while no other backend is installed.
VARNORV_API KeyService& DefaultKeyService();

}  // namespace rest
}  // namespace varnorv
