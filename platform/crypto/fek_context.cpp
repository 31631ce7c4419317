// FEK contexts: creation, key generation and installation, release, and the FEK-keyed HMAC.
#include "fek_context.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

#include <new>

#include "openssl_util.h"
#include "varnorv/secret.h"

namespace varnorv::crypt {
namespace {

constexpr size_t kGeneratedFekLength = 32;

// The HMAC implementation, fetched once per process (a fetch per MAC cost as much as the MAC of
// a header's fields); it is never released, since any thread may still compute with it.
EVP_MAC* FetchedHmac() {
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    return hmac;
}

}  // namespace

FekState::FekState() { view.internal = this; }

FekState::~FekState() {
    DropKey();
    OPENSSL_free(wrapped);
    view.internal = nullptr;
}

bool FekState::Install(const uint8_t* fek, size_t fekLength, uint64_t nonce) {
    DropKey();
    if (fek == nullptr || fekLength == 0 || fekLength > kMaxFekLength) {
        return false;
    }
    memcpy(key, fek, fekLength);
    // Mode 1 derives its keys at its first use (KeyedStream): a context opened only for the
    // FEK-keyed HMAC, as every header signature check opens one, needs no derivation at all.
    if (mode != VARNORV_CRYPT_MODE_STREAM && !chunk.Install(key, fekLength, nonce)) {
        DropKey();
        return false;
    }
    view.fek = key;
    view.fekLength = static_cast<int32_t>(fekLength);
    view.nonce = nonce;
    return true;
}

StreamCipher* FekState::KeyedStream() {
    if (mode != VARNORV_CRYPT_MODE_STREAM || !HasKey()) {
        return nullptr;
    }
    if (!stream.IsKeyed() &&
        !stream.Install(key, static_cast<size_t>(view.fekLength), view.nonce)) {
        return nullptr;
    }
    return &stream;
}

void FekState::DropKey() {
    stream.Clear();
    chunk.Clear();
    OPENSSL_cleanse(key, sizeof(key));
    view.fek = nullptr;
    view.fekLength = 0;
}

FekState* StateOf(FEKContext* context) {
    if (context == nullptr || context->internal == nullptr) {
        return nullptr;
    }
    auto* state = static_cast<FekState*>(context->internal);
    return &state->view == context ? state : nullptr;
}

}  // namespace varnorv::crypt

using namespace varnorv::crypt;

VARNORV_EXTERN_C VARNORV_API int32_t InitFEKContext(FEKContext** out, const uint8_t* fek,
                                                    uint32_t fekLength, uint64_t nonce,
                                                    const char* /*algorithm*/, uint32_t mode) {
    if (out == nullptr ||
        (mode != VARNORV_CRYPT_MODE_STREAM && mode != VARNORV_CRYPT_MODE_CHUNKED) ||
        (fek == nullptr && fekLength > 0) || fekLength > kMaxFekLength) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    bool withKey = fek != nullptr && fekLength > 0;
    if (!withKey && mode == VARNORV_CRYPT_MODE_CHUNKED) {
        // Nothing in mode 2 works without the key; refusing here lets callers learn it early.
        return VARNORV_CRYPT_ERR_STATE;
    }
    ErrorMark mark;
    auto* state = new (std::nothrow) FekState();
    if (state == nullptr) {
        return VARNORV_CRYPT_ERR_MEMORY;
    }
    state->mode = mode;
    state->view.nonce = nonce;
    if (withKey && !state->Install(fek, fekLength, nonce)) {
        delete state;
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    *out = &state->view;
    return 0;
}

VARNORV_EXTERN_C VARNORV_API void CleanupFEKContext(FEKContext* context) {
    ErrorMark mark;
    delete StateOf(context);
}

VARNORV_EXTERN_C VARNORV_API int32_t GenerateFEKAndNonce(FEKContext* context) {
    FekState* state = StateOf(context);
    if (state == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    ErrorMark mark;
    varnorv::SecretBytes fek;
    uint64_t nonce = 0;
    if (!fek.Allocate(kGeneratedFekLength)) {
        return VARNORV_CRYPT_ERR_MEMORY;
    }
    if (RAND_priv_bytes(fek.data(), static_cast<int>(fek.size())) != 1) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    // A nonce of 0 means "none" to the callers, so it is never handed out.
    while (nonce == 0) {
        if (RAND_bytes(reinterpret_cast<uint8_t*>(&nonce), sizeof(nonce)) != 1) {
            return VARNORV_CRYPT_ERR_OPENSSL;
        }
    }
    if (!state->Install(fek.data(), fek.size(), nonce)) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    return 0;
}

VARNORV_EXTERN_C VARNORV_API int32_t CalculateHMAC(FEKContext* context, uint32_t kind,
                                                   const uint8_t* data, uint32_t length,
                                                   uint8_t* out, uint32_t* outLength,
                                                   uint8_t flag) {
    FekState* state = StateOf(context);
    const char* digest = nullptr;
    size_t macLength = 0;
    if (kind == VARNORV_HMAC_SHA256) {
        digest = "SHA256";
        macLength = 32;
    } else if (kind == VARNORV_HMAC_SHA384) {
        digest = "SHA384";
        macLength = 48;
    }
    if (state == nullptr || digest == nullptr || flag != 1 || out == nullptr ||
        outLength == nullptr || (data == nullptr && length > 0)) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    if (!state->HasKey()) {
        return VARNORV_CRYPT_ERR_STATE;
    }
    if (*outLength < macLength) {
        return VARNORV_CRYPT_ERR_CAPACITY;
    }
    ErrorMark mark;
    static const uint8_t kNothing = 0;
    EVP_MAC* hmac = FetchedHmac();
    EVP_MAC_CTX* mac = hmac != nullptr ? EVP_MAC_CTX_new(hmac) : nullptr;
    char digestName[8] = {};
    strncpy(digestName, digest, sizeof(digestName) - 1);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    size_t written = 0;
    const bool computed = mac != nullptr &&
                          EVP_MAC_init(mac, state->view.fek,
                                       static_cast<size_t>(state->view.fekLength), params) == 1 &&
                          EVP_MAC_update(mac, data != nullptr ? data : &kNothing, length) == 1 &&
                          EVP_MAC_final(mac, out, &written, *outLength) == 1 &&
                          written == macLength;
    // Freeing the MAC context wipes the key it holds.
    EVP_MAC_CTX_free(mac);
    if (!computed) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    *outLength = static_cast<uint32_t>(written);
    return 0;
}
