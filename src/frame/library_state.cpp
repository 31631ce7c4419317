#include "frame/library_state.h"

#include <libxml/parser.h>
#include <openssl/crypto.h>

#include "frame/result.h"
#include "frame/result_mapping.h"
#include "varnorv/restclient.h"

namespace varnorv {

std::mutex sessionKeyLock;

namespace {

ZAVCacheProvider* cacheProvider = nullptr;
uint8_t clientFlag = 0;
uint8_t offlineMode = 0;
UnlockSessionKey unlockSessionKey = {};

// setConfiguration's last argument: whether a configuration block came with it.
constexpr int32_t kConfigurationGiven = 0;
constexpr int32_t kConfigurationMissing = 2;

// Caller holds sessionKeyLock.
void DropSessionKeyLocked() {
    OPENSSL_cleanse(unlockSessionKey.publicKeyText, sizeof(unlockSessionKey.publicKeyText));
    CleanupCryptoContext(unlockSessionKey.rsaContext);
    unlockSessionKey.rsaContext = nullptr;
}

// Caller holds sessionKeyLock. The pair is made aside and published whole, so that the process
// state never holds a context that is half made or freed again after a failed export.
void CreateSessionKeyLocked() {
    if (unlockSessionKey.rsaContext != nullptr) {
        return;
    }
    UnlockSessionKey made = {};
    if (InitCryptoContext(&made.rsaContext, 0) != 0) {
        return;
    }
    int32_t result = GenerateNewRSAKey(made.rsaContext, kSessionKeyBits);
    if (result == 0) {
        uint32_t length = kPublicKeyTextSize;
        result = ExportRSAPubKey(made.rsaContext, made.publicKeyText, &length);
    }
    // The text travels in requests as a C string: one that fills the buffer without its NUL
    // is as unusable as a failed export.
    const bool terminated = made.publicKeyText[kPublicKeyTextSize - 1] == '\0';
    if (result != 0 || !terminated) {
        CleanupCryptoContext(made.rsaContext);
        return;
    }
    unlockSessionKey = made;
}

}  // namespace

namespace LibraryState {

ZAVCacheProvider* CacheProvider() { return cacheProvider; }

uint8_t ClientFlag() { return clientFlag; }

uint8_t OfflineMode() { return offlineMode; }

const UnlockSessionKey& SessionKey() {
    // A creation in progress holds the lock until the pair is published whole.
    std::lock_guard<std::mutex> guard(sessionKeyLock);
    return unlockSessionKey;
}

}  // namespace LibraryState

const UnlockSessionKey& EnsureUnlockSessionKey() {
    std::lock_guard<std::mutex> guard(sessionKeyLock);
    CreateSessionKeyLocked();
    return unlockSessionKey;
}

}  // namespace varnorv

using namespace varnorv;

ZAVerror InitZAVLib(ZAVCacheProvider* provider, uint8_t flag, uint8_t offline,
                    const void* configuration, const void* proxySettings) {
    cacheProvider = provider;
    clientFlag = flag;
    offlineMode = offline;

    const ZAVerror started =
        static_cast<ZAVerror>(initZAVRestClient(provider, flag, offline, configuration));
    if (Failed(started)) {
        return started;
    }

    setConfiguration(configuration, 0, 0, 0,
                     configuration != nullptr ? kConfigurationGiven : kConfigurationMissing);

    // A warning from the proxy settings still means they were applied, so the client keeps
    // running; only a failure shuts it down again.
    const ZAVerror proxied = MapResultWithoutBlock(setProxySettings(proxySettings));
    if (Failed(proxied)) {
        deinitZAVRestClient();
        return proxied;
    }

    if (configuration != nullptr) {
        EnsureUnlockSessionKey();
    }
    return ZAV_OK;
}

void CleanupZAVLib(void) {
    deinitZAVRestClient();
    cacheProvider = nullptr;
    clientFlag = 0;
    offlineMode = 0;
    xmlCleanupParser();
    std::lock_guard<std::mutex> guard(sessionKeyLock);
    if (unlockSessionKey.rsaContext != nullptr) {
        DropSessionKeyLocked();
    }
}
