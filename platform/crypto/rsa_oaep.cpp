#include "rsa_oaep.h"

#include <openssl/core.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <string.h>

#include "varnorv/crypt.h"
#include "varnorv/secret.h"

namespace varnorv::crypt {
namespace {

Pkey OnlyRsa(EVP_PKEY* key) {
    Pkey held(key);
    if (held && !EVP_PKEY_is_a(held.get(), "RSA")) {
        held.reset();
    }
    return held;
}

bool UseOaep(EVP_PKEY_CTX* ctx) {
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) == 1;
}

}  // namespace

Pkey ParseRsaPublicKey(const uint8_t* der, size_t length) {
    const unsigned char* p = der;
    Pkey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(length)));
    if (!key || p != der + length) {
        return nullptr;
    }
    return OnlyRsa(key.release());
}

Pkey ParseRsaPrivateKey(const uint8_t* der, size_t length) {
    // With no structure named, OpenSSL's decoder takes PKCS#8 PrivateKeyInfo and the PKCS#1
    // RSAPrivateKey alike, so a key the key service accepts in either form also opens here.
    EVP_PKEY* key = nullptr;
    DecoderCtx decoder(OSSL_DECODER_CTX_new_for_pkey(
        &key, "DER", nullptr, "RSA", OSSL_KEYMGMT_SELECT_KEYPAIR, nullptr, nullptr));
    const unsigned char* p = der;
    size_t left = length;
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &p, &left) != 1 || left != 0) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return OnlyRsa(key);
}

int32_t OaepWrap(EVP_PKEY* key, const uint8_t* data, size_t length, uint8_t** out,
                 size_t* outLength) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !UseOaep(ctx.get()) ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, data, length) != 1) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    auto* wrapped = static_cast<uint8_t*>(OPENSSL_malloc(size));
    if (wrapped == nullptr) {
        return VARNORV_CRYPT_ERR_MEMORY;
    }
    if (EVP_PKEY_encrypt(ctx.get(), wrapped, &size, data, length) != 1) {
        OPENSSL_free(wrapped);
        // A key too short for the data is the only refusal OpenSSL has here.
        return VARNORV_CRYPT_ERR_INPUT;
    }
    *out = wrapped;
    *outLength = size;
    return 0;
}

int32_t OaepUnwrap(EVP_PKEY* key, const uint8_t* data, size_t length, uint8_t* out, size_t capacity,
                   size_t* outLength) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || !UseOaep(ctx.get()) ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &size, data, length) != 1) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    // OpenSSL wants room for a whole modulus; the plain key goes through a wiped buffer.
    SecretBytes plain;
    if (!plain.Allocate(size)) {
        return VARNORV_CRYPT_ERR_MEMORY;
    }
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, data, length) != 1) {
        return VARNORV_CRYPT_ERR_INPUT;
    }
    if (size > capacity) {
        return VARNORV_CRYPT_ERR_CAPACITY;
    }
    memcpy(out, plain.data(), size);
    *outLength = size;
    return 0;
}

}  // namespace varnorv::crypt
