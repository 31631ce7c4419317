// LibraryState: the process-wide state of the library, and its RSA key pair.
//
// Contract: InitZAVLib and CleanupZAVLib are the only writers of the cache provider and the two
// flags; the host calls them while no other call runs, so the accessors below read without a
// lock. The key pair is created (EnsureUnlockSessionKey, InitZAVLib) and dropped
// (CleanupZAVLib) under sessionKeyLock, and published only whole; readers such as the unlock
// read it without the lock after EnsureUnlockSessionKey, whose lock orders them after the
// publication.
//
// State (one instance, plain globals in library_state.cpp):
//   cacheProvider      the host's cache object, not owned; null when not started
//   clientFlag         passed through to the service client and into requests
//   offlineMode        non-zero: no operation reaches the service
//   unlockSessionKey   rsaContext (null = no key pair) and publicKeyText, which is all zero
//                      exactly when rsaContext is null (outside a creation under the lock)
//   sessionKeyLock     lives as long as the library is loaded, whether or not it was started
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

namespace varnorv {

// Capacity of the exported public-key text, NUL included.
constexpr size_t kPublicKeyTextSize = 1024;
// Size of the library's own RSA key.
constexpr uint32_t kSessionKeyBits = 4096;

struct UnlockSessionKey {
    CryptoContext* rsaContext;
    char publicKeyText[kPublicKeyTextSize];
};

// Guards the creation and destruction of the key pair; constant-initialised, so it exists
// before any call into the library and until the library is unloaded.
extern std::mutex sessionKeyLock;

namespace LibraryState {

ZAVCacheProvider* CacheProvider();
uint8_t ClientFlag();
uint8_t OfflineMode();
// The key pair; rsaContext is null when there is none. Waits for a creation in progress, so a
// reader sees no pair or a whole one.
const UnlockSessionKey& SessionKey();

}  // namespace LibraryState

// Makes the key pair if there is none; failures leave it absent and are not reported. Gives the
// pair as published under sessionKeyLock: a caller that reads it after this call sees either no
// pair or a whole one.
const UnlockSessionKey& EnsureUnlockSessionKey();

}  // namespace varnorv
