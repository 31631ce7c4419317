// Wrapping and unwrapping the FEK of a context with a tenant's RSA key.
#include <openssl/crypto.h>

#include "fek_context.h"
#include "openssl_util.h"
#include "rsa_oaep.h"
#include "varnorv/crypt.h"
#include "varnorv/secret.h"

using namespace varnorv::crypt;

VARNORV_EXTERN_C VARNORV_API int32_t EncryptFEK(FEKContext* context, const uint8_t* publicKey,
                                                uint32_t length, uint8_t** out,
                                                uint32_t* outLength) {
    FekState* state = StateOf(context);
    if (state == nullptr || publicKey == nullptr || length == 0 || out == nullptr ||
        outLength == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    if (!state->HasKey()) {
        return VARNORV_CRYPT_ERR_STATE;
    }
    ErrorMark mark;
    Pkey key = ParseRsaPublicKey(publicKey, length);
    if (!key) {
        return VARNORV_CRYPT_ERR_INPUT;
    }
    uint8_t* wrapped = nullptr;
    size_t wrappedLength = 0;
    int32_t status = OaepWrap(key.get(), state->view.fek,
                              static_cast<size_t>(state->view.fekLength), &wrapped, &wrappedLength);
    if (status != 0) {
        return status;
    }
    OPENSSL_free(state->wrapped);
    state->wrapped = wrapped;
    state->wrappedLength = wrappedLength;
    *out = wrapped;
    *outLength = static_cast<uint32_t>(wrappedLength);
    return 0;
}

VARNORV_EXTERN_C VARNORV_API int32_t DecryptFEK(FEKContext* context, const uint8_t* privateKey,
                                                uint32_t length, const uint8_t* wrapped,
                                                uint32_t wrappedLength) {
    FekState* state = StateOf(context);
    if (state == nullptr || privateKey == nullptr || length == 0 || wrapped == nullptr ||
        wrappedLength == 0) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    ErrorMark mark;
    Pkey key = ParseRsaPrivateKey(privateKey, length);
    if (!key) {
        return VARNORV_CRYPT_ERR_INPUT;
    }
    varnorv::SecretArray<kMaxFekLength> wipedFek;
    auto& fek = wipedFek.value();
    size_t fekLength = 0;
    int32_t status = OaepUnwrap(key.get(), wrapped, wrappedLength, fek, sizeof(fek), &fekLength);
    // Nothing, or more than a context holds, is no key.
    if ((status == 0 && fekLength == 0) || status == VARNORV_CRYPT_ERR_CAPACITY) {
        status = VARNORV_CRYPT_ERR_INPUT;
    }
    if (status == 0 && !state->Install(fek, fekLength, state->view.nonce)) {
        status = VARNORV_CRYPT_ERR_OPENSSL;
    }
    return status;
}
