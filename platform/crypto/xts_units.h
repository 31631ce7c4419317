// AES-256-XTS (IEEE 1619) over 512-byte data units, keyed directly with its 64 key bytes.
//
// Tweak of data unit u under nonce n, 16 bytes:
//   LE64(u) || LE64(n)
// so that with nonce 0 the unit index is IEEE 1619's data unit sequence number. The stream
// cipher keys this engine with derived keys; the known-answer tests key it with the published
// ones. Two cipher contexts, one per direction, are made once per key and only re-tweaked per
// unit, so enciphering allocates nothing.
#pragma once

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

#include "varnorv/crypt.h"

namespace varnorv::crypt {

class XtsUnits {
  public:
    static constexpr size_t kKeySize = 64;  // two AES-256 keys: data key, then tweak key
    static constexpr size_t kUnitSize = VARNORV_CRYPT_UNIT;  // bytes enciphered under one tweak
    static constexpr size_t kTweakSize = 16;

    XtsUnits() = default;
    ~XtsUnits() { Clear(); }
    XtsUnits(const XtsUnits&) = delete;
    XtsUnits& operator=(const XtsUnits&) = delete;

    // Refuses a key whose two halves are equal (XTS is then insecure and OpenSSL refuses it).
    bool SetKey(const uint8_t* key);
    void Clear();
    bool IsKeyed() const { return encrypt_ != nullptr; }

    // length is a multiple of kUnitSize; in and out are the same or do not overlap.
    bool Encrypt(uint64_t nonce, uint64_t firstUnit, const uint8_t* in, size_t length,
                 uint8_t* out);
    bool Decrypt(uint64_t nonce, uint64_t firstUnit, const uint8_t* in, size_t length,
                 uint8_t* out);

  private:
    static bool Run(EVP_CIPHER_CTX* ctx, uint64_t nonce, uint64_t firstUnit, const uint8_t* in,
                    size_t length, uint8_t* out);

    EVP_CIPHER_CTX* encrypt_ = nullptr;
    EVP_CIPHER_CTX* decrypt_ = nullptr;
};

}  // namespace varnorv::crypt
