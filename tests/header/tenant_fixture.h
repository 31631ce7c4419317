// A tenant for the header tests: one RSA-4096 key pair per test program, made with OpenSSL
// directly so that the tests also hold its private key (the crypto library never hands one out),
// and a second, smaller pair that does not belong to the tenant.
//
// Keys are Base64 DER texts as the library takes them: the public key as SubjectPublicKeyInfo,
// the private key as PKCS#8. Key generation is slow, so each pair is made once, on first use.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/server_info.h"
#include "header/v1_formats_fixture.h"

namespace tenant {

constexpr char kCustomerId[] = "customer-7";
constexpr char kDomainId[] = "domain-7";
constexpr char kTemplate[] = "<html><head><title>t</title></head><body>protected";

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

// The tenant's key pair.
inline const KeyPair& TenantKeys() {
    static const KeyPair keys = MakeKeyPair(4096);
    return keys;
}

// A key pair of someone else.
inline const KeyPair& OtherKeys() {
    static const KeyPair keys = MakeKeyPair(2048);
    return keys;
}

// A complete tenant of the given version, with the tenant key.
inline void InitTenant(ZAVServerInfoImpl* server, uint32_t version = 1) {
    server->Init(kCustomerId, kDomainId, "https://auth.example.com/", "kms.example.com", kTemplate,
                 TenantKeys().publicKey.c_str(), nullptr, 1700000000, version, nullptr, nullptr,
                 nullptr);
}

// A header whose protected fields the tests reach.
using TestHeader = v1_formats::TestHeader;

// Header tests run with recovery settings, so that every layout carries a recovery block and
// operations that rebuild it answer 0.
class WithRecoverySettings : public ::testing::Test {
  protected:
    void SetUp() override { v1_formats::UseValidRecoverySettings(); }
};

// A version-1 header generated for the tenant.
inline std::unique_ptr<TestHeader> GenerateHeader(const char* name = "report.docx",
                                                  int64_t creationTime = 1600000000,
                                                  const char* uuidText = nullptr) {
    ZAVServerInfoImpl server;
    InitTenant(&server);
    return std::unique_ptr<TestHeader>(new TestHeader(&server, name, creationTime, uuidText));
}

}  // namespace tenant
