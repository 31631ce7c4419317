#include "keyservice/unlock.h"

#include <string.h>
#include <strings.h>
#include <time.h>

#include "frame/result_mapping.h"
#include "frame/signin.h"
#include "header/document_key.h"
#include "header/header_view.h"
#include "keyservice/request_info.h"
#include "varnorv/crypt.h"
#include "varnorv/os_clock.h"
#include "varnorv/secret.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

// Forgets the header's key and permissions; both header versions share the operation.
void ClearKey(ZAVDocumentHeader* header) { ForgetDocumentKey(header); }

// A cached block serves only when it may be used and holds a whole document key (the length of
// every key the library makes): one without a key, or with a key of another length, would answer
// success and leave only the decryption to fail.
bool HoldsUsableCachedKey(ZAVDocumentHeader* header) {
    return header->IsKeyCacheValid() && header->GetFEKLength() == kFekCapacity;
}

// The refresh goes to the sign-in's tenant and the unlock to the document's, so both must name
// the same service.
ZAVerror CheckSameServiceHost(ZAVDocumentHeader* header, ZAVAuthenticationInfo* signIn) {
    ZAVServerInfo* document = header->GetServerInfo();
    ZAVServerInfo* own = signIn->GetServerInfo();
    if (document == nullptr || own == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const char* documentHost = document->GetKmsUrl();
    const char* ownHost = own->GetKmsUrl();
    if (strcasecmp(documentHost != nullptr ? documentHost : "",
                   ownHost != nullptr ? ownHost : "") != 0) {
        return ZAV_ERR_SERVER_MISMATCH;
    }
    return ZAV_OK;
}

// Without the service the cache is the only source; a key that may not be used from it is
// dropped from both the cache and the header.
ZAVerror UnlockOffline(ZAVDocumentHeader* header, ZAVAuthenticationInfo* signIn) {
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider == nullptr) {
        return ZAV_ERR_NO_CACHE_PROVIDER;
    }
    const ZAVerror loaded = provider->LoadDocumentKey(signIn, header);
    if (Failed(loaded)) {
        return loaded;
    }
    if (HoldsUsableCachedKey(header)) {
        return loaded;
    }
    provider->RemoveDocumentKey(signIn, header);
    ClearKey(header);
    return ZAV_ERR_NOT_AVAILABLE;
}

// The service could not be reached: a cached key that may still be used serves instead. Only a
// load that answers exactly 0 counts as found.
ZAVerror AfterTransportFailure(ZAVDocumentHeader* header, ZAVAuthenticationInfo* signIn,
                               const RestCallData& data) {
    // -20000 minus the HTTP status, also when a cached key was found but may not be used.
    const ZAVerror failure = ResultMapping(VARNORV_REST_TRANSPORT_FAILURE, &data);
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider == nullptr || provider->LoadDocumentKey(signIn, header) != ZAV_OK) {
        return failure;
    }
    if (HoldsUsableCachedKey(header)) {
        return ZAV_OK;
    }
    ClearKey(header);
    return failure;
}

// The outcome of an unlock request that did not succeed (after any refresh and retry).
ZAVerror AfterFailedRequest(int32_t clientResult, ZAVDocumentHeader* header,
                            ZAVAuthenticationInfo* signIn, const RestCallData& data) {
    if (clientResult == VARNORV_REST_TRANSPORT_FAILURE) {
        return AfterTransportFailure(header, signIn, data);
    }
    const ZAVerror mapped = ResultMapping(clientResult, &data);
    // The service refuses this user the document: a key the header still holds must not serve.
    if (clientResult == VARNORV_REST_ERROR_ANSWER && mapped == ZAV_ERR_HTTP_FORBIDDEN) {
        ClearKey(header);
    }
    return mapped;
}

// Installs the answer's key and lets the cache keep it when the permissions allow that.
ZAVerror InstallAndKeep(ZAVDocumentHeader* header, ZAVAuthenticationInfo* signIn,
                        const UnlockResponse& response, const UnlockSessionKey& sessionKey) {
    const ZAVerror installed = InstallUnlockedKey(header, response, os::Now(), sessionKey);
    if (Failed(installed)) {
        return installed;
    }
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider == nullptr || !header->IsKeyCacheValid()) {
        return installed;
    }
    const ZAVerror saved = provider->SaveDocumentKey(signIn, header);
    return Succeeded(saved) ? saved : ZAV_WARN_KEY_NOT_CACHED;
}

ZAVerror UnlockOnline(ZAVDocumentHeader* header, ZAVAuthenticationInfo* signIn, RestCallData* rcd) {
    const UnlockSessionKey& sessionKey = EnsureUnlockSessionKey();

    DocumentRequest request;
    const ZAVerror filled = FillRequestClientInfo(header, &request, sessionKey.publicKeyText);
    if (Failed(filled)) {
        return filled;
    }

    // The answer carries the document key, and the text of a successful answer may carry it
    // too: both are wiped whichever way the unlock ends.
    Secret<UnlockResponse> wipedResponse;
    UnlockResponse& response = wipedResponse.value();
    Secret<RestCallData> wipedData;
    RestCallData& data = wipedData.value();
    ZAVServerInfo* tenant = header->GetServerInfo();
    const int32_t clientResult =
        CallWithRefresh(RefreshCaller::kUnlock, signIn, &data, [&](RestCallData* block) {
            return unlockDocument(tenant->GetKmsUrl(), tenant->GetCustomerId(),
                                  tenant->GetDomainId(), signIn->GetAccessToken(), &request,
                                  &response, block);
        });

    const ZAVerror result = clientResult == VARNORV_REST_OK
                                ? InstallAndKeep(header, signIn, response, sessionKey)
                                : AfterFailedRequest(clientResult, header, signIn, data);
    // Also when a cached key made the result 0: the host learns why the service did not answer.
    if (rcd != nullptr && clientResult != VARNORV_REST_OK) {
        memcpy(rcd, &data, sizeof(data));
    }
    return result;
}

}  // namespace

ZAVerror InstallUnlockedKey(ZAVDocumentHeader* header, const UnlockResponse& response, int64_t now,
                            const UnlockSessionKey& sessionKey) {
    SecretArray<kUnlockKeyBufferSize> wipedKey;
    auto& key = wipedKey.value();
    uint32_t keyLength = kUnlockKeyBufferSize;

    const char* text = response.documentKey;
    const uint32_t textLength = static_cast<uint32_t>(strnlen(text, sizeof(response.documentKey)));
    const int32_t decodeLength = Base64GetDecodeLength(textLength);
    if (decodeLength <= 0) {
        return ZAV_ERR_BASE64_DECODE;
    }
    if (decodeLength == kPlainKeyDecodeLength) {
        if (Base64Decode(text, textLength, key, &keyLength) != 0) {
            return ZAV_ERR_BASE64_DECODE;
        }
    } else {
        if (sessionKey.rsaContext == nullptr) {
            return ZAV_ERR_NO_SESSION_KEY;
        }
        SecretBytes wrapped;
        if (!wrapped.Allocate(static_cast<size_t>(decodeLength))) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
        uint32_t wrappedLength = static_cast<uint32_t>(decodeLength);
        if (Base64Decode(text, textLength, wrapped.data(), &wrappedLength) != 0) {
            return ZAV_ERR_BASE64_DECODE;
        }
        if (DecryptWithRSAKey(sessionKey.rsaContext, wrapped.data(), wrappedLength, key, &keyLength,
                              header->GetFEKAlgorithm()) != 0) {
            return ZAV_ERR_BASE64_DECODE;
        }
    }

    const ZAVerror installed =
        header->SetFEK(key, static_cast<int32_t>(keyLength), static_cast<uint64_t>(now));
    if (Failed(installed)) {
        return installed;
    }
    const uint8_t* granted = response.permissionBytes;
    header->SetPermissions(granted[0], granted[2], granted[1], granted[3], granted[4], granted[5],
                           now + static_cast<int64_t>(response.validitySeconds));
    return installed;
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVUnlockDocument(ZAVDocumentHeader* header, ZAVAuthenticationInfo* authInfo,
                           RestCallData* rcd) {
    if (header == nullptr || authInfo == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror sameHost = CheckSameServiceHost(header, authInfo);
    if (sameHost != ZAV_OK) {
        return sameHost;
    }
    if (LibraryState::OfflineMode() != 0) {
        return UnlockOffline(header, authInfo);
    }

    const ZAVerror result = UnlockOnline(header, authInfo, rcd);
    // The cache follows the header: an entry for a key that may not be kept goes.
    ZAVCacheProvider* provider = LibraryState::CacheProvider();
    if (provider != nullptr && !header->IsKeyCacheValid()) {
        provider->RemoveDocumentKey(authInfo, header);
    }
    return result;
}
