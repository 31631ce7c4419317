// The in-process key service (see varnorv/restclient_keyservice.h for its contract).
//
// State, under one mutex:
//   tenants         by lower-case "customerId\ndomainId": ids, normalised host, settings texts
//                   (template and extra text already Base64), RSA key pair, public key text,
//                   key id, default and per-document policies, users by name
//   tokens          the sign-ins and the digests of their tokens (token_store.h)
//   registrations   in acceptance order, with the kept ones of each document indexed by its UUID
//   lifetimes, version texts, the clock, a sign-in counter (the sign-in's contextValue)
#include <ctype.h>
#include <openssl/crypto.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <new>

#include "base64.h"
#include "client_state.h"
#include "credential_digest.h"
#include "fixed_field.h"
#include "rsa_key.h"
#include "server_header_reader.h"
#include "token_store.h"
#include "varnorv/os_clock.h"
#include "varnorv/restclient_keyservice.h"

namespace varnorv::rest {

namespace {

constexpr uint32_t kHttpOk = 200;
constexpr uint32_t kHttpBadRequest = 400;
constexpr uint32_t kHttpUnauthorized = 401;
constexpr uint32_t kHttpForbidden = 403;
constexpr uint32_t kHttpNotFound = 404;
constexpr uint32_t kSmallestKeyBits = 1024;
constexpr uint32_t kLargestKeyBits = 4096;
constexpr size_t kLargestDocumentKey = 32;
constexpr size_t kSecondTokenBytes = 32;
constexpr size_t kUserIdBytes = 16;
constexpr char kKeyAlgorithm[] = "RSA/ECB/OAEPWithSHA1AndMGF1Padding";
constexpr char kStatusText[] = "OK";

struct User {
    CredentialDigest credential;
    std::string userId;
    uint32_t capabilities = 0;
};

struct Tenant {
    std::string customerId;
    std::string domainId;
    std::string host;
    std::string serviceUrl;
    std::string templateText;
    uint32_t version = 0;
    std::string extraText;
    std::string extraText2;
    std::string entryList;
    std::shared_ptr<RsaKey> key;
    std::string publicKey;
    std::string keyId;
    DocumentPolicy defaultPolicy;
    std::map<std::string, DocumentPolicy> policies;
    std::map<std::string, User> users;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The host as the product names it: no surrounding blanks, no trailing slashes, no scheme; in
// lower case, since host names do not depend on case.
std::string NormaliseHost(const char* text) {
    std::string host = text != nullptr ? text : "";
    size_t begin = 0;
    while (begin < host.size() && IsBlank(host[begin])) {
        ++begin;
    }
    size_t end = host.size();
    while (end > begin && (IsBlank(host[end - 1]) || host[end - 1] == '/')) {
        --end;
    }
    host = Lower(host.substr(begin, end - begin));
    for (const char* scheme : {"https://", "http://"}) {
        if (host.compare(0, strlen(scheme), scheme) == 0) {
            return host.substr(strlen(scheme));
        }
    }
    return host;
}

std::string TenantKey(const std::string& customerId, const std::string& domainId) {
    return Lower(customerId) + '\n' + Lower(domainId);
}

int32_t ErrorAnswer(RestCallData* data, uint32_t httpStatus, int32_t serviceError,
                    const char* text) {
    data->httpStatus = httpStatus;
    data->serviceError = serviceError;
    CopyField(data->responseText, text);
    return VARNORV_REST_ERROR_ANSWER;
}

int32_t NoServer(RestCallData* data) {
    data->httpStatus = 0;
    return VARNORV_REST_TRANSPORT_FAILURE;
}

int32_t Success(RestCallData* data) {
    data->httpStatus = kHttpOk;
    return VARNORV_REST_OK;
}

std::string Base64Of(const std::string& text) {
    return Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A text for an answer block, null for an empty one; false when memory ran out.
bool AnswerText(const std::string& text, char** copy) {
    *copy = text.empty() ? nullptr : AllocateText(text.data(), text.size());
    return text.empty() || *copy != nullptr;
}

}  // namespace

struct KeyService::State {
    mutable std::mutex mutex;
    std::map<std::string, Tenant> tenants;
    TokenStore tokens;
    TokenLifetimes lifetimes;
    std::vector<std::string> versionTexts;
    std::list<RegisteredDocument> registrations;
    std::map<std::string, std::deque<std::list<RegisteredDocument>::iterator>> registrationsOf;
    int64_t signIns = 0;
    // Null: the platform's clock.
    const os::Clock* clock = nullptr;

    int64_t Now() const { return clock != nullptr ? clock->Now() : os::Now(); }

    // Keeps a registration; a document's oldest goes once it has more than the service keeps.
    void Keep(RegisteredDocument document) {
        std::deque<std::list<RegisteredDocument>::iterator>& kept =
            registrationsOf[document.documentUuid];
        kept.push_back(registrations.insert(registrations.end(), std::move(document)));
        if (kept.size() > kRegistrationsKeptPerDocument) {
            registrations.erase(kept.front());
            kept.pop_front();
        }
    }

    bool Serves(const std::string& host) const {
        for (const auto& entry : tenants) {
            if (entry.second.host == host) {
                return true;
            }
        }
        return false;
    }

    // The tenant of the ids, at whatever host it lives; null for none.
    Tenant* Named(const std::string& customerId, const std::string& domainId) {
        auto found = tenants.find(TenantKey(customerId, domainId));
        return found != tenants.end() ? &found->second : nullptr;
    }

    // The tenant a call names, or the answer a service would give: no server at an unknown
    // host, 404 for ids the host does not serve.
    Tenant* Find(const char* host, const char* customerId, const char* domainId, RestCallData* data,
                 int32_t* result) {
        std::string normalised = NormaliseHost(host);
        Tenant* tenant = Named(customerId, domainId);
        if (tenant != nullptr && tenant->host == normalised) {
            return tenant;
        }
        *result = Serves(normalised) ? ErrorAnswer(data, kHttpNotFound, kServiceErrorUnknownTenant,
                                                   "Unknown tenant")
                                     : NoServer(data);
        return nullptr;
    }

    // The record of a presented token that the service issued as kind for the tenant and still
    // keeps; null and the error answer otherwise. Expiry and reuse are left to the caller, since
    // access and refresh tokens answer them differently.
    const TokenRecord* Presented(const Tenant& tenant, const char* token, TokenKind kind,
                                 RestCallData* data, int32_t* result) {
        const TokenRecord* record = tokens.Find(token);
        if (record == nullptr || record->kind != kind) {
            *result =
                ErrorAnswer(data, kHttpUnauthorized, kServiceErrorInvalidToken, "Invalid token");
            return nullptr;
        }
        if (tokens.SignInOf(*record).tenant != TenantKey(tenant.customerId, tenant.domainId)) {
            *result = ErrorAnswer(data, kHttpForbidden, kServiceErrorTenantMismatch,
                                  "Token of another tenant");
            return nullptr;
        }
        return record;
    }

    // Checks an access token for the tenant; 0 and the user name, or the error answer.
    int32_t Authorise(const Tenant& tenant, const char* token, RestCallData* data,
                      std::string* userName) {
        int32_t result = VARNORV_REST_OK;
        const TokenRecord* record = Presented(tenant, token, TokenKind::kAccess, data, &result);
        if (record == nullptr) {
            return result;
        }
        if (record->expiry <= Now()) {
            return ErrorAnswer(data, kHttpUnauthorized, kServiceErrorTokenExpired, "Token expired");
        }
        *userName = tokens.SignInOf(*record).userName;
        return VARNORV_REST_OK;
    }

    // The tenant of a call that needs an access token, with the token's user; null and the
    // answer when the host, the tenant or the token is refused.
    Tenant* Admit(const char* host, const char* customerId, const char* domainId, const char* token,
                  RestCallData* data, int32_t* result, std::string* userName) {
        Tenant* tenant = Find(host, customerId, domainId, data, result);
        if (tenant == nullptr) {
            return nullptr;
        }
        *result = Authorise(*tenant, token, data, userName);
        return *result == VARNORV_REST_OK ? tenant : nullptr;
    }

    // Admit, then the request's server header, which must be the tenant's.
    Tenant* AdmitDocument(const char* host, const char* customerId, const char* domainId,
                          const char* token, const DocumentRequest& request, RestCallData* data,
                          int32_t* result, std::string* userName, ServerHeader* header) {
        Tenant* tenant = Admit(host, customerId, domainId, token, data, result, userName);
        if (tenant == nullptr) {
            return nullptr;
        }
        *result = ReadHeader(*tenant, request, data, header);
        return *result == VARNORV_REST_OK ? tenant : nullptr;
    }

    // Writes the tokens of a sign-in or renewal of userName into context (zeroed first).
    void Answer(const Tenant& tenant, const std::string& userName, const IssuedTokens& issued,
                const SecretText& second, AuthContext* context) {
        auto user = tenant.users.find(userName);
        OPENSSL_cleanse(context, sizeof(*context));
        CopyField(context->userName, userName);
        CopyField(context->accessToken, issued.access.str());
        CopyField(context->secondToken, second.str());
        CopyField(context->refreshToken, issued.refresh.str());
        context->accessExpiry = issued.accessExpiry;
        context->refreshExpiry = issued.refreshExpiry;
        context->sessionExpiry = issued.sessionExpiry;
        context->contextValue = ++signIns;
        if (user != tenant.users.end()) {
            CopyField(context->userId, user->second.userId);
        }
    }

    const DocumentPolicy& PolicyOf(const Tenant& tenant, const std::string& documentUuid) const {
        auto found = tenant.policies.find(Lower(documentUuid));
        return found != tenant.policies.end() ? found->second : tenant.defaultPolicy;
    }

    // Reads the request's server header and checks that it belongs to the tenant's key.
    int32_t ReadHeader(const Tenant& tenant, const DocumentRequest& request, RestCallData* data,
                       ServerHeader* header) {
        if (!Terminated(request.serverHeaderText) ||
            !ReadServerHeader(request.serverHeaderText, strlen(request.serverHeaderText), header)) {
            return ErrorAnswer(data, kHttpBadRequest, kServiceErrorBadRequest,
                               "Server header unreadable");
        }
        if (TenantKey(header->customerId, header->domainId) !=
            TenantKey(tenant.customerId, tenant.domainId)) {
            return ErrorAnswer(data, kHttpForbidden, kServiceErrorTenantMismatch,
                               "Document of another tenant");
        }
        if (header->keyId != tenant.keyId) {
            return ErrorAnswer(data, kHttpBadRequest, kServiceErrorBadRequest,
                               "Unknown tenant key");
        }
        return VARNORV_REST_OK;
    }
};

namespace {

bool UsableKeyBits(uint32_t bits) { return bits >= kSmallestKeyBits && bits <= kLargestKeyBits; }

bool FitsSettings(const TenantSpec& description) {
    return description.serviceUrl.size() < VARNORV_SETTINGS_SERVER_URL_SIZE &&
           description.extraText2.size() < VARNORV_SETTINGS_EXTRA_TEXT2_SIZE;
}

// Unwraps the document key of a server header with the tenant's private key.
bool UnwrapDocumentKey(const RsaKey& key, const ServerHeader& header, SecretBytes* documentKey) {
    SecretBytes wrapped;
    if (header.fekAlgorithm != kKeyAlgorithm ||
        !Base64Decode(header.wrappedKey.data(), header.wrappedKey.size(), &wrapped) ||
        !key.Unwrap(wrapped.data(), wrapped.size(), documentKey)) {
        return false;
    }
    return !documentKey->empty() && documentKey->size() <= kLargestDocumentKey;
}

// The answer's key text: the plain key, or the key wrapped with the public key the client sent.
bool AnswerKeyText(const DocumentRequest& request, const SecretBytes& documentKey,
                   SecretText* keyText) {
    if (!Terminated(request.unlockPublicKey)) {
        return false;
    }
    size_t publicKeyLength = strlen(request.unlockPublicKey);
    if (publicKeyLength == 0) {
        std::string plain = Base64Encode(documentKey.data(), documentKey.size());
        *keyText = SecretText(plain.data(), plain.size());
        OPENSSL_cleanse(&plain[0], plain.size());
        return true;
    }
    std::unique_ptr<RsaKey> clientKey =
        RsaKey::FromPublicKeyText(request.unlockPublicKey, publicKeyLength);
    std::vector<uint8_t> wrapped;
    if (!clientKey || !clientKey->Wrap(documentKey.data(), documentKey.size(), &wrapped)) {
        return false;
    }
    std::string text = Base64Encode(wrapped.data(), wrapped.size());
    *keyText = SecretText(text.data(), text.size());
    return !text.empty() && text.size() < VARNORV_UNLOCK_DOCUMENT_KEY_SIZE;
}

}  // namespace

KeyService::KeyService() : state_(new State) {}

KeyService::~KeyService() = default;

int32_t KeyService::AddTenant(const TenantSpec& description) {
    if (description.customerId.empty() || description.domainId.empty() ||
        NormaliseHost(description.serviceUrl.c_str()).empty() || !FitsSettings(description)) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    std::shared_ptr<RsaKey> key;
    if (!description.privateKey.empty()) {
        key = RsaKey::FromPrivateKeyText(description.privateKey);
        if (!key) {
            return VARNORV_REST_ERR_INVALID_ARGUMENT;
        }
    } else {
        if (!UsableKeyBits(description.keyBits)) {
            return VARNORV_REST_ERR_INVALID_ARGUMENT;
        }
        key = RsaKey::Generate(description.keyBits);
        if (!key) {
            return VARNORV_REST_ERR_OUT_OF_MEMORY;
        }
    }
    if (!UsableKeyBits(key->Bits())) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    Tenant tenant;
    tenant.customerId = description.customerId;
    tenant.domainId = description.domainId;
    tenant.host = NormaliseHost(description.serviceUrl.c_str());
    tenant.serviceUrl = description.serviceUrl;
    tenant.templateText = Base64Of(description.htmlTemplate);
    tenant.version = description.version;
    tenant.extraText = Base64Of(description.extraText);
    tenant.extraText2 = description.extraText2;
    tenant.entryList = description.entryList;
    tenant.publicKey = key->PublicKeyText();
    tenant.keyId = KeyIdOf(tenant.publicKey);
    tenant.key = key;
    if (tenant.publicKey.empty() || tenant.keyId.empty()) {
        return VARNORV_REST_ERR_OUT_OF_MEMORY;
    }

    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->tenants.emplace(TenantKey(description.customerId, description.domainId), tenant)
             .second) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    return VARNORV_REST_OK;
}

int32_t KeyService::ExportTenant(const std::string& customerId, const std::string& domainId,
                                 TenantSpec* description) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const Tenant* tenant = state_->Named(customerId, domainId);
    if (tenant == nullptr || description == nullptr) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    SecretBytes htmlTemplate;
    SecretBytes extraText;
    SecretText privateKey = tenant->key->PrivateKeyText();
    if (privateKey.empty() ||
        !Base64Decode(tenant->templateText.data(), tenant->templateText.size(), &htmlTemplate) ||
        !Base64Decode(tenant->extraText.data(), tenant->extraText.size(), &extraText)) {
        return VARNORV_REST_ERR_OUT_OF_MEMORY;
    }
    TenantSpec exported;
    exported.customerId = tenant->customerId;
    exported.domainId = tenant->domainId;
    exported.serviceUrl = tenant->serviceUrl;
    exported.htmlTemplate.assign(htmlTemplate.data(), htmlTemplate.data() + htmlTemplate.size());
    exported.version = tenant->version;
    exported.extraText.assign(extraText.data(), extraText.data() + extraText.size());
    exported.extraText2 = tenant->extraText2;
    exported.entryList = tenant->entryList;
    exported.privateKey = privateKey.str();
    exported.keyBits = tenant->key->Bits();
    *description = exported;
    OPENSSL_cleanse(&exported.privateKey[0], exported.privateKey.size());
    return VARNORV_REST_OK;
}

std::string KeyService::TenantPublicKey(const std::string& customerId,
                                        const std::string& domainId) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const Tenant* tenant = state_->Named(customerId, domainId);
    return tenant != nullptr ? tenant->publicKey : std::string();
}

std::string KeyService::TenantKeyId(const std::string& customerId,
                                    const std::string& domainId) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const Tenant* tenant = state_->Named(customerId, domainId);
    return tenant != nullptr ? tenant->keyId : std::string();
}

int32_t KeyService::AddUser(const std::string& customerId, const std::string& domainId,
                            const std::string& userName, const std::string& credential,
                            const UserOptions& options) {
    if (userName.empty() || userName.size() >= VARNORV_AUTH_USER_NAME_SIZE ||
        credential.size() >= VARNORV_AUTH_CREDENTIAL_SIZE ||
        options.userId.size() >= VARNORV_AUTH_USER_ID_SIZE) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    User user;
    user.capabilities = options.capabilities;
    user.userId =
        options.userId.empty() ? std::string(RandomHex(kUserIdBytes).str()) : options.userId;
    if (user.userId.empty() ||
        !MakeCredentialDigest(credential.data(), credential.size(), &user.credential)) {
        return VARNORV_REST_ERR_OUT_OF_MEMORY;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    Tenant* tenant = state_->Named(customerId, domainId);
    if (tenant == nullptr || !tenant->users.emplace(userName, user).second) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    return VARNORV_REST_OK;
}

int32_t KeyService::SetDefaultPolicy(const std::string& customerId, const std::string& domainId,
                                     const DocumentPolicy& policy) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    Tenant* tenant = state_->Named(customerId, domainId);
    if (tenant == nullptr) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    tenant->defaultPolicy = policy;
    return VARNORV_REST_OK;
}

int32_t KeyService::SetDocumentPolicy(const std::string& customerId, const std::string& domainId,
                                      const std::string& documentUuid,
                                      const DocumentPolicy& policy) {
    if (documentUuid.empty()) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    Tenant* tenant = state_->Named(customerId, domainId);
    if (tenant == nullptr) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    tenant->policies[Lower(documentUuid)] = policy;
    return VARNORV_REST_OK;
}

void KeyService::SetTokenLifetimes(const TokenLifetimes& lifetimes) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->lifetimes = lifetimes;
}

bool KeyService::RevokeToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->tokens.Revoke(token.c_str());
}

bool KeyService::ExpireToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->tokens.Expire(token.c_str(), state_->Now() - 1);
}

void KeyService::SetClock(const os::Clock* clock) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->clock = clock;
}

void KeyService::SetClientVersionTexts(const std::vector<std::string>& texts) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->versionTexts.assign(
        texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                           texts.size(), VARNORV_REST_VERSION_TEXT_COUNT)));
}

std::vector<RegisteredDocument> KeyService::RegisteredDocuments() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::vector<RegisteredDocument>(state_->registrations.begin(),
                                           state_->registrations.end());
}

void KeyService::Reset() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->tenants.clear();
    state_->tokens.Clear();
    state_->lifetimes = TokenLifetimes();
    state_->versionTexts.clear();
    state_->registrations.clear();
    state_->registrationsOf.clear();
    state_->clock = nullptr;
}

int32_t KeyService::GetStatus(const char* host, RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->Serves(NormaliseHost(host))) {
        return NoServer(data);
    }
    CopyField(data->responseText, kStatusText);
    return Success(data);
}

int32_t KeyService::Authenticate(const char* host, const char* customerId, const char* domainId,
                                 uint8_t /*clientFlag*/, AuthContext* context, RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int32_t result = VARNORV_REST_OK;
    Tenant* tenant = state_->Find(host, customerId, domainId, data, &result);
    if (tenant == nullptr) {
        return result;
    }
    std::string userName = FieldText(context->userName);
    auto user = tenant->users.find(userName);
    bool matches =
        CredentialMatches(context->credential, strlen(context->credential),
                          user != tenant->users.end() ? &user->second.credential : nullptr);
    OPENSSL_cleanse(context->credential, sizeof(context->credential));
    if (!matches) {
        return ErrorAnswer(data, kHttpUnauthorized, kServiceErrorBadCredential,
                           "Invalid user name or credential");
    }
    SecretText second = RandomHex(kSecondTokenBytes);
    IssuedTokens issued;
    if (second.empty() ||
        !state_->tokens.Begin(TenantKey(tenant->customerId, tenant->domainId), userName,
                              state_->lifetimes, state_->Now(), &issued)) {
        return VARNORV_REST_ERR_OUT_OF_MEMORY;
    }
    state_->Answer(*tenant, userName, issued, second, context);
    return Success(data);
}

int32_t KeyService::RefreshToken(const char* host, const char* customerId, const char* domainId,
                                 uint8_t /*clientFlag*/, AuthContext* context, RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int32_t result = VARNORV_REST_OK;
    Tenant* tenant = state_->Find(host, customerId, domainId, data, &result);
    if (tenant == nullptr) {
        return result;
    }
    const TokenRecord* record =
        state_->Presented(*tenant, context->refreshToken, TokenKind::kRefresh, data, &result);
    if (record == nullptr) {
        return result;
    }
    // A used refresh token presented again means two holders: the sign-in it was renewed into
    // can no longer be told from a stolen one, so it ends whole.
    if (record->used) {
        state_->tokens.EndSignIn(*record);
        return ErrorAnswer(data, kHttpUnauthorized, kServiceErrorInvalidToken,
                           "Refresh token reused");
    }
    const int64_t now = state_->Now();
    if (record->expiry <= now || state_->tokens.SignInOf(*record).sessionExpiry <= now) {
        return ErrorAnswer(data, kHttpUnauthorized, kServiceErrorInvalidToken,
                           "Refresh token expired");
    }
    // A refresh token serves once; the renewed sign-in carries its successor. Everything is made
    // before the presented token is used up, so that a failure leaves the sign-in usable.
    const std::string userName = state_->tokens.SignInOf(*record).userName;
    SecretText second = RandomHex(kSecondTokenBytes);
    IssuedTokens issued;
    if (second.empty() ||
        !state_->tokens.Renew(context->refreshToken, state_->lifetimes, now, &issued)) {
        return VARNORV_REST_ERR_OUT_OF_MEMORY;
    }
    state_->Answer(*tenant, userName, issued, second, context);
    return Success(data);
}

int32_t KeyService::GetUserCapabilities(const char* host, const char* customerId,
                                        const char* domainId, const char* accessToken,
                                        uint8_t /*clientFlag*/, const char* const* uuids,
                                        int32_t count, UserCapabilities* capabilities,
                                        RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int32_t result = VARNORV_REST_OK;
    std::string userName;
    Tenant* tenant =
        state_->Admit(host, customerId, domainId, accessToken, data, &result, &userName);
    if (tenant == nullptr) {
        return result;
    }
    auto user = tenant->users.find(userName);
    capabilities->capabilities = user != tenant->users.end() ? user->second.capabilities : 0;
    if (count > 0) {
        DocumentPermission* elements =
            AllocatePermissions(capabilities, static_cast<size_t>(count));
        if (elements == nullptr) {
            return VARNORV_REST_ERR_OUT_OF_MEMORY;
        }
        for (int32_t i = 0; i < count; ++i) {
            elements[i].permission = state_->PolicyOf(*tenant, uuids[i]).permission;
        }
    }
    return Success(data);
}

int32_t KeyService::GetClientSettings(const char* host, const char* customerId,
                                      const char* domainId, const char* accessToken,
                                      const SettingsQuery& query, ClientSettings* settings,
                                      RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int32_t result = VARNORV_REST_OK;
    std::string userName;
    Tenant* tenant =
        state_->Admit(host, customerId, domainId, accessToken, data, &result, &userName);
    if (tenant == nullptr) {
        return result;
    }
    // Every text is made before any is handed over, so that a failure leaves nothing behind.
    char* templateText = nullptr;
    char* extraText = nullptr;
    char* entryList = nullptr;
    if (!AnswerText(tenant->templateText, &templateText) ||
        !AnswerText(tenant->extraText, &extraText) ||
        (query.withEntryList && !AnswerText(tenant->entryList, &entryList))) {
        freeRestCallData(templateText);
        freeRestCallData(extraText);
        freeRestCallData(entryList);
        return VARNORV_REST_ERR_OUT_OF_MEMORY;
    }
    settings->htmlTemplate = templateText;
    CopyField(settings->publicKey, tenant->publicKey);
    CopyField(settings->keyId, tenant->keyId);
    CopyField(settings->serverUrl, tenant->serviceUrl);
    settings->version = tenant->version;
    settings->extraText = extraText;
    CopyField(settings->extraText2, tenant->extraText2);
    settings->entryList = entryList;
    return Success(data);
}

int32_t KeyService::GetClientVersion(const char* host,
                                     char (*texts)[VARNORV_REST_VERSION_TEXT_SIZE],
                                     RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->Serves(NormaliseHost(host))) {
        return NoServer(data);
    }
    for (size_t i = 0; i < state_->versionTexts.size(); ++i) {
        CopyField(texts[i], state_->versionTexts[i]);
    }
    return Success(data);
}

int32_t KeyService::RegisterDocument(const char* host, const char* customerId, const char* domainId,
                                     const char* accessToken, const DocumentRequest& request,
                                     RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int32_t result = VARNORV_REST_OK;
    std::string userName;
    ServerHeader header;
    Tenant* tenant = state_->AdmitDocument(host, customerId, domainId, accessToken, request, data,
                                           &result, &userName, &header);
    if (tenant == nullptr) {
        return result;
    }

    RegisteredDocument document;
    document.customerId = tenant->customerId;
    document.domainId = tenant->domainId;
    document.documentUuid = Lower(header.documentUuid);
    document.documentName = header.documentName;
    document.userName = userName;
    document.texts = {FieldText(request.requestText1), FieldText(request.requestText2),
                      FieldText(request.requestText3), FieldText(request.requestText4),
                      FieldText(request.requestText5)};
    char** list = request.requestList;
    for (uint32_t i = 0; i < request.requestListCount; ++i) {
        document.list.push_back(list[i]);
    }
    document.editRequest = request.editRequest != 0;
    document.headerVersion = header.version;
    state_->Keep(std::move(document));
    return Success(data);
}

int32_t KeyService::UnlockDocument(const char* host, const char* customerId, const char* domainId,
                                   const char* accessToken, const DocumentRequest& request,
                                   UnlockResponse* response, RestCallData* data) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int32_t result = VARNORV_REST_OK;
    std::string userName;
    ServerHeader header;
    Tenant* tenant = state_->AdmitDocument(host, customerId, domainId, accessToken, request, data,
                                           &result, &userName, &header);
    if (tenant == nullptr) {
        return result;
    }
    const DocumentPolicy& policy = state_->PolicyOf(*tenant, header.documentUuid);
    if (!policy.grantKey) {
        return ErrorAnswer(data, kHttpForbidden, kServiceErrorAccessDenied, "Access denied");
    }
    SecretBytes documentKey;
    if (!UnwrapDocumentKey(*tenant->key, header, &documentKey)) {
        return ErrorAnswer(data, kHttpBadRequest, kServiceErrorBadRequest,
                           "Document key cannot be unwrapped");
    }
    SecretText keyText;
    if (!AnswerKeyText(request, documentKey, &keyText)) {
        return ErrorAnswer(data, kHttpBadRequest, kServiceErrorBadRequest, "Unusable public key");
    }
    memcpy(response->permissionBytes, policy.permissionBytes, sizeof(response->permissionBytes));
    response->validitySeconds = policy.validitySeconds;
    CopyField(response->documentKey, keyText.str());
    return Success(data);
}

KeyService& DefaultKeyService() {
    static KeyService service;
    return service;
}

Backend* DefaultBackend() { return &DefaultKeyService(); }

}  // namespace varnorv::rest
