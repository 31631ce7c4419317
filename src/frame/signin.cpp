#include "frame/signin.h"

#include <openssl/crypto.h>
#include <string.h>

#include <new>

#include "frame/auth_info.h"
#include "varnorv/cache_provider.h"
#include "varnorv/os.h"
#include "varnorv/restclient.h"
#include "varnorv/secret.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

// One row per caller, at its caller's index.
constexpr RefreshTrigger kRefreshTriggers[] = {
    {RefreshCaller::kPermissionCheck, RefreshOn::kErrorAnswer, MappedTo(ZAV_ERR_TOKEN_EXPIRED),
     AfterRefresh::kNoRetry},
    {RefreshCaller::kServerInfoFetch, RefreshOn::kErrorAnswer, MappedTo(),
     AfterRefresh::kRetryOnce},
    {RefreshCaller::kUnlock, RefreshOn::kErrorAnswer,
     MappedTo(ZAV_ERR_TOKEN_EXPIRED, ZAV_ERR_INVALID_TOKEN), AfterRefresh::kRetryOnce},
    {RefreshCaller::kRegistration, RefreshOn::kAnyFailure,
     MappedTo(ZAV_ERR_TOKEN_EXPIRED, ZAV_ERR_INVALID_TOKEN, ZAV_ERR_HTTP_UNAUTHORIZED),
     AfterRefresh::kRetryOnce},
};

// A row for each caller, each at its caller's index, since TriggerOf looks a caller up by it.
constexpr bool RefreshTriggersInOrder() {
    constexpr size_t rows = sizeof(kRefreshTriggers) / sizeof(kRefreshTriggers[0]);
    if (rows != static_cast<size_t>(RefreshCaller::kCallerCount)) {
        return false;
    }
    for (size_t i = 0; i < rows; ++i) {
        if (static_cast<size_t>(kRefreshTriggers[i].caller) != i) {
            return false;
        }
    }
    return true;
}
static_assert(RefreshTriggersInOrder(), "kRefreshTriggers is indexed by RefreshCaller");

// Text blocks of a UUID sent to getUserCapabilities: the 36-character text and its NUL.
constexpr size_t kUuidTextBlockSize = UUID_TEXT_LENGTH + 1;
// Longest user name and credential that fit the sign-in block with their NUL.
constexpr size_t kSignInTextMaxLength = VARNORV_AUTH_USER_NAME_SIZE - 1;
static_assert(VARNORV_AUTH_CREDENTIAL_SIZE - 1 == kSignInTextMaxLength,
              "user name and credential fields are the same size");
// Refreshes that fail this way mean the service client failed inside or the transport ended
// with a status below 101, not that the sign-in is dead: the cached sign-in is kept. A
// transport failure without any status (-20000) is not among them: the sign-in is dropped, as
// for a refusal.
constexpr ZAVerror kUnreachableHighest = static_cast<ZAVerror>(ZAV_ERR_SERVICE_CLIENT - 1);
constexpr int32_t kUnreachableLowest = ZAV_ERR_SERVICE_CLIENT - 100;

const RefreshTrigger& TriggerOf(RefreshCaller caller) {
    return kRefreshTriggers[static_cast<size_t>(caller)];
}

void CopyOut(const RestCallData& block, RestCallData* rcd) {
    if (rcd != nullptr) {
        memcpy(rcd, &block, sizeof(block));
    }
}

// The checks before a service call made with a sign-in, in their order: a sign-in that can be
// refreshed, holding its tokens, and a library that may reach the service.
ZAVerror CheckSignInForCall(ZAVAuthenticationInfo* signIn) {
    if (signIn == nullptr || signIn->GetRefreshToken()[0] == '\0') {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!signIn->IsValid()) {
        return ZAV_ERR_INVALID_TOKEN;
    }
    if (LibraryState::OfflineMode() != 0) {
        return ZAV_ERR_OFFLINE;
    }
    return ZAV_OK;
}

// The UUID texts of a permission request; frees whatever was made, on every path.
class UuidTexts {
  public:
    UuidTexts() = default;
    ~UuidTexts() {
        if (texts_ == nullptr) {
            return;
        }
        for (int32_t i = 0; i < count_; ++i) {
            delete[] texts_[i];
        }
        delete[] texts_;
    }
    UuidTexts(const UuidTexts&) = delete;
    UuidTexts& operator=(const UuidTexts&) = delete;

    ZAVerror Fill(ZAVDocumentHeader** documents, int32_t count) {
        if (count < 0) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        texts_ = new (std::nothrow) char*[static_cast<size_t>(count)]();
        if (texts_ == nullptr) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        count_ = count;
        for (int32_t i = 0; i < count; ++i) {
            if (documents[i] == nullptr) {
                return ZAV_ERR_INVALID_ARGUMENT;
            }
            texts_[i] = new (std::nothrow) char[kUuidTextBlockSize]();
            if (texts_[i] == nullptr) {
                return ZAV_ERR_OUT_OF_MEMORY;
            }
            const ZAVerror written = WriteUuidText(documents[i]->GetUUID(), texts_[i]);
            if (written != ZAV_OK) {
                return written;
            }
        }
        return ZAV_OK;
    }

    char** texts() const { return texts_; }

  private:
    static ZAVerror WriteUuidText(const uint8_t* bytes, char* out) {
        UUID uuid;
        memcpy(uuid.bytes, bytes, sizeof(uuid.bytes));
        RPC_CSTR text = nullptr;
        if (UuidToStringA(&uuid, &text) != RPC_S_OK) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        memcpy(out, text, UUID_TEXT_LENGTH);
        RpcStringFreeA(&text);
        return ZAV_OK;
    }

    char** texts_ = nullptr;
    int32_t count_ = 0;
};

// The answer's element storage, released with the global delete whatever the outcome.
struct CapabilitiesAnswer {
    CapabilitiesAnswer() { memset(&block, 0, sizeof(block)); }
    ~CapabilitiesAnswer() { ::operator delete(block.first); }
    CapabilitiesAnswer(const CapabilitiesAnswer&) = delete;
    CapabilitiesAnswer& operator=(const CapabilitiesAnswer&) = delete;

    size_t ElementCount() const {
        if (block.first == nullptr || block.last == nullptr || block.last < block.first) {
            return 0;
        }
        return static_cast<size_t>(block.last - block.first);
    }
    UserCapabilities block;
};

// The provider's sign-in for server; an object that a failing provider stored anyway is
// released, so that it is neither handed out with the failure nor lost behind a new sign-in.
ZAVerror FromCache(ZAVCacheProvider* provider, ZAVServerInfo* server, const char* userName,
                   ZAVAuthenticationInfo** out) {
    *out = nullptr;
    const ZAVerror result = provider->GetAuthenticationInfo(server, userName, out);
    if (Failed(result) && *out != nullptr) {
        (*out)->Release();
        *out = nullptr;
    }
    return result;
}

}  // namespace

bool StartsRefresh(RefreshCaller caller, int32_t clientResult, ZAVerror mapped) {
    const RefreshTrigger& trigger = TriggerOf(caller);
    if (clientResult == 0) {
        return false;
    }
    if (trigger.startsOn == RefreshOn::kErrorAnswer && clientResult != VARNORV_REST_ERROR_ANSWER) {
        return false;
    }
    if (trigger.codes.count == 0) {
        return true;
    }
    for (size_t i = 0; i < trigger.codes.count; ++i) {
        if (trigger.codes.list[i] == mapped) {
            return true;
        }
    }
    return false;
}

bool RetriesAfterRefresh(RefreshCaller caller) {
    return TriggerOf(caller).after == AfterRefresh::kRetryOnce;
}

int32_t RefreshAndPersist(ZAVAuthenticationInfo* signIn, uint8_t flag, RestCallData* data) {
    ZAVAuthenticationInfoImpl* impl = AsImpl(signIn);
    // Holds the refresh token, then the new tokens.
    Secret<AuthContext> wipedFresh;
    AuthContext& fresh = wipedFresh.value();
    const char* refresh = impl->GetRefreshToken();
    memcpy(fresh.refreshToken, refresh, strnlen(refresh, sizeof(fresh.refreshToken) - 1));

    ZAVServerInfo* server = impl->GetServerInfo();
    const int32_t result = refreshToken(server->GetKmsUrl(), server->GetCustomerId(),
                                        server->GetDomainId(), flag, &fresh, data);
    if (result != 0) {
        return result;
    }
    memcpy(&impl->authContext, &fresh, sizeof(impl->authContext));
    impl->refreshed = 1;
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider != nullptr && provider->SaveAuthenticationInfo(signIn) == ZAV_OK) {
        signIn->ClearRefreshed();
    }
    return 0;
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVGetAuthenticationInfo(ZAVServerInfo* server, const char* userName,
                                  const char* credential, ZAVAuthenticationInfo** out,
                                  RestCallData* rcd) {
    if (out == nullptr || server == nullptr || server->IsEmpty()) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVerror result = ZAV_ERR_NO_CACHE_PROVIDER;
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider != nullptr) {
        result = FromCache(provider, server, userName, out);
        if (Succeeded(result)) {
            return result;
        }
    }
    if (LibraryState::OfflineMode() != 0 || userName == nullptr || credential == nullptr) {
        return result;
    }
    // A longer text would have to be cut to fit its field, and a cut credential is another one.
    if (strnlen(userName, kSignInTextMaxLength + 1) > kSignInTextMaxLength ||
        strnlen(credential, kSignInTextMaxLength + 1) > kSignInTextMaxLength) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }

    // The block holds the credential, then the tokens; a successful answer may carry the
    // tokens in its text too.
    Secret<AuthContext> wipedContext;
    AuthContext& context = wipedContext.value();
    Secret<RestCallData> wipedCall;
    RestCallData& call = wipedCall.value();
    memcpy(context.userName, userName, strlen(userName));
    memcpy(context.credential, credential, strlen(credential));
    const int32_t signedIn =
        authenticate(server->GetKmsUrl(), server->GetCustomerId(), server->GetDomainId(),
                     LibraryState::ClientFlag(), &context, &call);
    // The sign-in object keeps the block; the credential has no use beyond this call.
    OPENSSL_cleanse(context.credential, sizeof(context.credential));
    if (signedIn != 0) {
        CopyOut(call, rcd);
        return ResultMapping(signedIn, &call);
    }
    ZAVAuthenticationInfoImpl* signIn =
        new (std::nothrow) ZAVAuthenticationInfoImpl(server, userName, &context);
    *out = signIn;
    return signIn != nullptr ? ZAV_OK : ZAV_ERR_OUT_OF_MEMORY;
}

ZAVerror ZAVGetCurrentAuthenticationInfo(ZAVServerInfo* server, ZAVAuthenticationInfo** out,
                                         RestCallData* rcd) {
    if (out == nullptr || server == nullptr || server->IsEmpty()) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider == nullptr) {
        return ZAV_ERR_NO_CACHE_PROVIDER;
    }
    const ZAVerror cached = FromCache(provider, server, nullptr, out);
    ZAVAuthenticationInfo* signIn = *out;
    if (Failed(cached) || signIn == nullptr) {
        return cached;
    }

    bool drop = signIn->GetSessionSecondsLeft() <= 0;
    ZAVerror result = cached;
    if (!drop && signIn->GetAccessSecondsLeft() <= 0) {
        if (signIn->GetRefreshSecondsLeft() <= 0) {
            drop = true;
        } else if (LibraryState::OfflineMode() != 0) {
            result = ZAV_WARN_SESSION_NOT_REFRESHED;
        } else {
            const ZAVerror refreshed = ZAVRefreshAuthenticationInfo(signIn, rcd);
            if (Succeeded(refreshed)) {
                result = refreshed;
            } else if (refreshed <= kUnreachableHighest && refreshed >= kUnreachableLowest) {
                result = ZAV_WARN_SESSION_NOT_REFRESHED;
            } else {
                drop = true;
            }
        }
    }
    if (!drop) {
        return result;
    }
    provider->RemoveAuthenticationInfo(signIn);
    signIn->Release();
    *out = nullptr;
    return ZAV_ERR_NOT_AVAILABLE;
}

ZAVerror ZAVRefreshAuthenticationInfo(ZAVAuthenticationInfo* signIn, RestCallData* rcd) {
    if (signIn == nullptr || signIn->GetRefreshToken()[0] == '\0') {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (LibraryState::OfflineMode() != 0) {
        return ZAV_ERR_OFFLINE;
    }
    // A successful answer may carry the new tokens in its text.
    Secret<RestCallData> wipedCall;
    RestCallData& call = wipedCall.value();
    const int32_t result = RefreshAndPersist(signIn, 1, &call);
    if (result == 0) {
        return ZAV_OK;
    }
    CopyOut(call, rcd);
    return ResultMapping(result, &call);
}

ZAVerror ZAVTestAuthenticationInfo(ZAVAuthenticationInfo* signIn, RestCallData* rcd) {
    const ZAVerror usable = CheckSignInForCall(signIn);
    if (usable != ZAV_OK) {
        return usable;
    }
    ClientSettings settings;
    memset(&settings, 0, sizeof(settings));
    RestCallData call;
    memset(&call, 0, sizeof(call));
    ZAVServerInfo* server = signIn->GetServerInfo();
    const int32_t result =
        getClientSettings(server->GetKmsUrl(), server->GetCustomerId(), server->GetDomainId(),
                          signIn->GetAccessToken(), &settings, &call);
    // All three buffers, should a client fill the list too: nothing else would free it.
    freeRestCallData(settings.htmlTemplate);
    freeRestCallData(settings.extraText);
    freeRestCallData(settings.entryList);
    if (result == 0) {
        return ZAV_OK;
    }
    if (result == VARNORV_REST_ERROR_ANSWER) {
        CopyOut(call, rcd);
        return ResultMapping(result, &call);
    }
    return ZAV_ERR_NO_SERVER_ANSWER;
}

ZAVerror ZAVCheckPermissions(ZAVServerInfo* /*server*/, ZAVAuthenticationInfo* signIn,
                             ZAVDocumentHeader** documents, int32_t count, uint32_t* capabilities,
                             uint32_t* permissions, RestCallData* rcd) {
    const ZAVerror usable = CheckSignInForCall(signIn);
    if (usable != ZAV_OK) {
        return usable;
    }
    UuidTexts uuids;
    if (documents != nullptr && count != 0) {
        const ZAVerror filled = uuids.Fill(documents, count);
        if (filled != ZAV_OK) {
            return filled;
        }
    }

    CapabilitiesAnswer answer;
    RestCallData call;
    const int32_t result =
        CallWithRefresh(RefreshCaller::kPermissionCheck, signIn, &call, [&](RestCallData* data) {
            ZAVServerInfo* server = signIn->GetServerInfo();
            return getUserCapabilities(server->GetKmsUrl(), server->GetCustomerId(),
                                       server->GetDomainId(), signIn->GetAccessToken(),
                                       LibraryState::ClientFlag(), uuids.texts(), count,
                                       &answer.block, data);
        });
    if (result != 0) {
        CopyOut(call, rcd);
        return ResultMapping(result, &call);
    }
    if (capabilities != nullptr) {
        *capabilities = answer.block.capabilities;
    }
    if (permissions != nullptr) {
        const size_t elements = answer.ElementCount();
        if (count < 0 || elements > static_cast<size_t>(count)) {
            return ZAV_ERR_BUFFER_TOO_SMALL;
        }
        for (size_t i = 0; i < elements; ++i) {
            permissions[i] = answer.block.first[i].permission;
        }
    }
    return ZAV_OK;
}

ZAVerror ZAVCheckUserPermissions(ZAVServerInfo* server, ZAVAuthenticationInfo* signIn,
                                 uint32_t* capabilities, RestCallData* rcd) {
    return ZAVCheckPermissions(server, signIn, nullptr, 0, capabilities, nullptr, rcd);
}
