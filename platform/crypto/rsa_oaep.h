// RSA-OAEP with SHA-1 and MGF1-SHA-1 ("RSA/ECB/OAEPWithSHA1AndMGF1Padding"), the one key wrap
// of the library: FEKs wrapped for a tenant's public key and keys wrapped for the library's own
// key pair.
#pragma once

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

#include "openssl_util.h"

namespace varnorv::crypt {

constexpr char kOaepAlgorithm[] = "RSA/ECB/OAEPWithSHA1AndMGF1Padding";

// A DER SubjectPublicKeyInfo of an RSA key, the whole length and nothing behind it.
Pkey ParseRsaPublicKey(const uint8_t* der, size_t length);
// A DER RSA private key, PKCS#8 PrivateKeyInfo or PKCS#1 RSAPrivateKey, likewise.
Pkey ParseRsaPrivateKey(const uint8_t* der, size_t length);

// Wraps into a new OPENSSL_malloc'd buffer that the caller frees.
int32_t OaepWrap(EVP_PKEY* key, const uint8_t* data, size_t length, uint8_t** out,
                 size_t* outLength);
// Unwraps into out, which holds capacity bytes; nothing is written unless all fits.
int32_t OaepUnwrap(EVP_PKEY* key, const uint8_t* data, size_t length, uint8_t* out, size_t capacity,
                   size_t* outLength);

}  // namespace varnorv::crypt
