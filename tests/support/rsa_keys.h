// RSA key pairs for tenants of tests and benchmarks, made with OpenSSL directly so that the caller
// also holds the private key (the crypto library never hands one out). Free of GoogleTest, so
// that the benchmark programs can use it too.
//
// Keys are Base64 DER texts as the library takes them: the public key as SubjectPublicKeyInfo,
// the private key as PKCS#8. Both are empty when OpenSSL cannot make the pair. Key generation is
// slow: callers make each pair once and keep it.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stddef.h>

#include <string>
#include <vector>

namespace varnorv_test {

struct KeyPair {
    std::string publicKey;
    std::string privateKey;
};

inline std::string Base64Text(const unsigned char* bytes, int length) {
    std::vector<unsigned char> text(4 * ((static_cast<size_t>(length) + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(text.data(), bytes, length);
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(written));
}

inline KeyPair MakeKeyPair(unsigned int bits) {
    KeyPair pair;
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (key == nullptr) {
        return pair;
    }
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key, &der);
    if (length > 0) {
        pair.publicKey = Base64Text(der, length);
    }
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    der = nullptr;
    length = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : 0;
    if (length > 0) {
        pair.privateKey = Base64Text(der, length);
        OPENSSL_cleanse(der, static_cast<size_t>(length));
    }
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(info);
    EVP_PKEY_free(key);
    return pair;
}

}  // namespace varnorv_test
