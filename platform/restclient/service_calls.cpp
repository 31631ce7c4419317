// The service calls of the client: argument checks, the call of the backend, and the clean-up
// of answer blocks after a failure. Every call follows the same road:
//   zero RestCallData (or use a scratch block) -> check arguments -> acquire the backend
//   (started, online, present) -> backend call -> normalise the result -> tidy the answer.
#include <openssl/crypto.h>
#include <string.h>

#include <new>

#include "client_state.h"
#include "debug_log.h"
#include "fixed_field.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

namespace varnorv::rest {

Backend::~Backend() = default;

namespace {

bool Given(const char* text) { return text != nullptr; }
bool NonEmpty(const char* text) { return text != nullptr && text[0] != '\0'; }

// Results outside the convention are the backend's fault, not a service answer.
int32_t Normalise(int32_t result) { return result > 0 ? VARNORV_REST_ERR_BACKEND : result; }

template <typename Body>
int32_t RunCall(const char* name, const char* host, RestCallData* data, bool argumentsValid,
                Body body) {
    RestCallData scratch;
    RestCallData* block = data != nullptr ? data : &scratch;
    memset(block, 0, sizeof(*block));
    int32_t result = VARNORV_REST_ERR_INVALID_ARGUMENT;
    if (argumentsValid) {
        const BackendLease lease;
        result = lease.status();
        if (result == VARNORV_REST_OK) {
            try {
                result = Normalise(body(*lease.backend(), block));
            } catch (const std::bad_alloc&) {
                result = VARNORV_REST_ERR_OUT_OF_MEMORY;
            } catch (...) {
                result = VARNORV_REST_ERR_BACKEND;
            }
        }
    }
    block->responseText[sizeof(block->responseText) - 1] = '\0';
    LogServiceCall(name, host, result, block);
    return result;
}

// Drops everything a failed sign-in call may have left in the block except the texts the
// caller put in (user name, refresh token).
void WipeIssuedTokens(AuthContext* context) {
    OPENSSL_cleanse(context->accessToken, sizeof(context->accessToken));
    OPENSSL_cleanse(context->secondToken, sizeof(context->secondToken));
    OPENSSL_cleanse(context->userId, sizeof(context->userId));
    context->accessExpiry = context->refreshExpiry = context->sessionExpiry = 0;
    context->contextValue = 0;
}

bool SignInTerminated(const AuthContext& context) {
    return Terminated(context.userName) && Terminated(context.accessToken) &&
           Terminated(context.secondToken) && Terminated(context.refreshToken) &&
           Terminated(context.userId);
}

// A successful sign-in answer must be readable as texts; anything else is refused whole.
int32_t FinishSignIn(int32_t result, AuthContext* context) {
    OPENSSL_cleanse(context->credential, sizeof(context->credential));
    if (result == VARNORV_REST_OK && !SignInTerminated(*context)) {
        OPENSSL_cleanse(context->refreshToken, sizeof(context->refreshToken));
        result = VARNORV_REST_ERR_BACKEND;
    }
    if (result != VARNORV_REST_OK) {
        WipeIssuedTokens(context);
    }
    return result;
}

using SignInMethod = int32_t (Backend::*)(const char* host, const char* customerId,
                                          const char* domainId, uint8_t clientFlag,
                                          AuthContext* context, RestCallData* data);

// The road of authenticate and refreshToken, which differ only in what they check and call.
int32_t SignInCall(const char* name, SignInMethod method, bool argumentsValid, const char* host,
                   const char* customerId, const char* domainId, uint8_t clientFlag,
                   AuthContext* context, RestCallData* data) {
    int32_t result =
        RunCall(name, host, data, argumentsValid, [&](Backend& backend, RestCallData* block) {
            return (backend.*method)(host, customerId, domainId, clientFlag, context, block);
        });
    if (context == nullptr) {
        return result;
    }
    return FinishSignIn(result, context);
}

bool CapabilitiesConsistent(const UserCapabilities& capabilities) {
    if (capabilities.first == nullptr) {
        return capabilities.last == nullptr && capabilities.storageEnd == nullptr;
    }
    return capabilities.first <= capabilities.last && capabilities.last <= capabilities.storageEnd;
}

bool SettingsTerminated(const ClientSettings& settings) {
    return Terminated(settings.publicKey) && Terminated(settings.keyId) &&
           Terminated(settings.serverUrl) && Terminated(settings.extraText2);
}

int32_t FetchSettings(const char* name, const char* host, const char* customerId,
                      const char* domainId, const char* accessToken, const SettingsQuery& query,
                      ClientSettings* settings, RestCallData* data) {
    bool valid = NonEmpty(host) && Given(customerId) && Given(domainId) && Given(accessToken) &&
                 settings != nullptr;
    if (valid) {
        memset(settings, 0, sizeof(*settings));
    }
    int32_t result = RunCall(name, host, data, valid, [&](Backend& backend, RestCallData* block) {
        return backend.GetClientSettings(host, customerId, domainId, accessToken, query, settings,
                                         block);
    });
    if (!valid) {
        return result;
    }
    if (result == VARNORV_REST_OK && !SettingsTerminated(*settings)) {
        result = VARNORV_REST_ERR_BACKEND;
    }
    if (result != VARNORV_REST_OK) {
        ReleaseSettingsTexts(settings);
    } else if (!query.withEntryList) {
        freeRestCallData(settings->entryList);
        settings->entryList = nullptr;
    }
    return result;
}

bool RegistrationListValid(const DocumentRequest& request) {
    uint32_t count = request.requestListCount;
    char** list = request.requestList;
    if (count == 0) {
        return true;
    }
    if (list == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

}  // namespace varnorv::rest

using namespace varnorv::rest;

extern "C" {

int32_t getORVCloudRestAPIStatus(const char* host, RestCallData* data) {
    return RunCall(
        "getORVCloudRestAPIStatus", host, data, NonEmpty(host),
        [&](Backend& backend, RestCallData* block) { return backend.GetStatus(host, block); });
}

int32_t authenticate(const char* host, const char* customerId, const char* domainId,
                     uint8_t clientFlag, AuthContext* context, RestCallData* data) {
    bool valid = NonEmpty(host) && Given(customerId) && Given(domainId) && context != nullptr &&
                 Terminated(context->userName) && Terminated(context->credential);
    return SignInCall("authenticate", &Backend::Authenticate, valid, host, customerId, domainId,
                      clientFlag, context, data);
}

int32_t refreshToken(const char* host, const char* customerId, const char* domainId,
                     uint8_t clientFlag, AuthContext* context, RestCallData* data) {
    bool valid = NonEmpty(host) && Given(customerId) && Given(domainId) && context != nullptr &&
                 Terminated(context->refreshToken) && context->refreshToken[0] != '\0';
    return SignInCall("refreshToken", &Backend::RefreshToken, valid, host, customerId, domainId,
                      clientFlag, context, data);
}

int32_t getUserCapabilities(const char* host, const char* customerId, const char* domainId,
                            const char* accessToken, uint8_t clientFlag, char** uuids,
                            int32_t count, UserCapabilities* capabilities, RestCallData* data) {
    bool valid = NonEmpty(host) && Given(customerId) && Given(domainId) && Given(accessToken) &&
                 capabilities != nullptr && (uuids == nullptr || count >= 0);
    if (valid && uuids != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            if (uuids[i] == nullptr) {
                valid = false;
            }
        }
    }
    const char* const* documents = (uuids != nullptr && count > 0) ? uuids : nullptr;
    int32_t documentCount = documents != nullptr ? count : 0;
    if (valid) {
        memset(capabilities, 0, sizeof(*capabilities));
    }
    int32_t result = RunCall(
        "getUserCapabilities", host, data, valid, [&](Backend& backend, RestCallData* block) {
            return backend.GetUserCapabilities(host, customerId, domainId, accessToken, clientFlag,
                                               documents, documentCount, capabilities, block);
        });
    if (!valid) {
        return result;
    }
    if (result == VARNORV_REST_OK && !CapabilitiesConsistent(*capabilities)) {
        // Storage that does not form a vector cannot be released safely; it is abandoned.
        capabilities->first = capabilities->last = capabilities->storageEnd = nullptr;
        result = VARNORV_REST_ERR_BACKEND;
    }
    if (result != VARNORV_REST_OK) {
        ReleasePermissions(capabilities);
        capabilities->capabilities = 0;
    }
    return result;
}

int32_t getClientSettings(const char* host, const char* customerId, const char* domainId,
                          const char* accessToken, ClientSettings* settings, RestCallData* data) {
    SettingsQuery query;
    query.withEntryList = false;
    return FetchSettings("getClientSettings", host, customerId, domainId, accessToken, query,
                         settings, data);
}

int32_t getClientSettingsWithVersion(const char* host, const char* customerId, const char* domainId,
                                     const char* accessToken, uint32_t version,
                                     uint8_t requireExtra, uint8_t agentless, uint8_t versionGiven,
                                     ClientSettings* settings, RestCallData* data) {
    SettingsQuery query;
    query.versionGiven = versionGiven != 0;
    query.version = version;
    query.requireExtra = requireExtra != 0;
    query.agentless = agentless != 0;
    query.withEntryList = true;
    return FetchSettings("getClientSettingsWithVersion", host, customerId, domainId, accessToken,
                         query, settings, data);
}

int32_t getClientVersion(const char* host, char (*texts)[1024], RestCallData* data) {
    bool valid = NonEmpty(host) && texts != nullptr;
    constexpr size_t kTextsSize =
        size_t{VARNORV_REST_VERSION_TEXT_COUNT} * VARNORV_REST_VERSION_TEXT_SIZE;
    if (valid) {
        memset(texts, 0, kTextsSize);
    }
    int32_t result =
        RunCall("getClientVersion", host, data, valid, [&](Backend& backend, RestCallData* block) {
            return backend.GetClientVersion(host, texts, block);
        });
    if (!valid) {
        return result;
    }
    for (int i = 0; result == VARNORV_REST_OK && i < VARNORV_REST_VERSION_TEXT_COUNT; ++i) {
        if (!Terminated(texts[i])) {
            result = VARNORV_REST_ERR_BACKEND;
        }
    }
    if (result != VARNORV_REST_OK) {
        memset(texts, 0, kTextsSize);
    }
    return result;
}

int32_t registerDocument(const char* host, const char* customerId, const char* domainId,
                         const char* accessToken, DocumentRequest* request, RestCallData* data) {
    bool valid = NonEmpty(host) && Given(customerId) && Given(domainId) && Given(accessToken) &&
                 request != nullptr && RegistrationListValid(*request);
    return RunCall("registerDocument", host, data, valid,
                   [&](Backend& backend, RestCallData* block) {
                       return backend.RegisterDocument(host, customerId, domainId, accessToken,
                                                       *request, block);
                   });
}

int32_t unlockDocument(const char* host, const char* customerId, const char* domainId,
                       const char* accessToken, DocumentRequest* request, UnlockResponse* response,
                       RestCallData* data) {
    bool valid = NonEmpty(host) && Given(customerId) && Given(domainId) && Given(accessToken) &&
                 request != nullptr && response != nullptr;
    if (valid) {
        memset(response, 0, sizeof(*response));
    }
    int32_t result =
        RunCall("unlockDocument", host, data, valid, [&](Backend& backend, RestCallData* block) {
            return backend.UnlockDocument(host, customerId, domainId, accessToken, *request,
                                          response, block);
        });
    if (!valid) {
        return result;
    }
    if (result == VARNORV_REST_OK && !Terminated(response->documentKey)) {
        result = VARNORV_REST_ERR_BACKEND;
    }
    if (result != VARNORV_REST_OK) {
        OPENSSL_cleanse(response, sizeof(*response));
    }
    return result;
}

}  // extern "C"
