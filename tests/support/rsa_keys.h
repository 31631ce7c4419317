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

// The bytes of a text Base64Text wrote; empty when it does not decode.
inline std::vector<unsigned char> Base64Bytes(const std::string& text) {
    std::vector<unsigned char> bytes(text.size());
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    for (size_t i = text.size(); length > 0 && i > 0 && text[i - 1] == '='; --i) {
        --length;
    }
    bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return bytes;
}

// The pair's private key as an OpenSSL key for the caller to free; null when it does not decode.
inline EVP_PKEY* PrivateKeyOf(const KeyPair& pair) {
    std::vector<unsigned char> der = Base64Bytes(pair.privateKey);
    const unsigned char* cursor = der.data();
    EVP_PKEY* key =
        der.empty() ? nullptr : d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size()));
    OPENSSL_cleanse(der.data(), der.size());
    return key;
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
