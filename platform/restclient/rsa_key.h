// An RSA key held in an OpenSSL EVP_PKEY: a tenant's key pair, or the public key a client sends
// for wrapping. Keys are wrapped and unwrapped with RSA-OAEP, SHA-1 and MGF1-SHA-1, the key wrap
// of the product's crypto library. The key stays inside the holder and is freed with it
// (OpenSSL clears RSA private key material on free). Const members are thread-safe.
#pragma once

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "varnorv/secret.h"

namespace varnorv::rest {

class RsaKey {
  public:
    static std::unique_ptr<RsaKey> Generate(uint32_t bits);
    // Base64 text of a DER private key, PKCS#8 or PKCS#1 (OpenSSL tells them apart).
    static std::unique_ptr<RsaKey> FromPrivateKeyText(const std::string& base64);
    // Base64 text of a DER SubjectPublicKeyInfo.
    static std::unique_ptr<RsaKey> FromPublicKeyText(const char* base64, size_t length);
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    uint32_t Bits() const;
    // Base64 of the DER SubjectPublicKeyInfo; empty on failure.
    std::string PublicKeyText() const;
    // Base64 of the DER PKCS#8 private key; empty on failure.
    SecretText PrivateKeyText() const;
    bool Wrap(const uint8_t* data, size_t length, std::vector<uint8_t>* wrapped) const;
    bool Unwrap(const uint8_t* wrapped, size_t length, SecretBytes* data) const;

  private:
    explicit RsaKey(EVP_PKEY* key) : key_(key) {}
    static std::unique_ptr<RsaKey> Hold(EVP_PKEY* key);
    EVP_PKEY* key_;
};

// Key id of a public key text: Base64 of the SHA-256 digest of the decoded DER key; empty when
// the text is not Base64.
std::string KeyIdOf(const std::string& publicKeyText);

}  // namespace varnorv::rest
