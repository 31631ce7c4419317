#include "xts_units.h"

#include <openssl/crypto.h>

#include "openssl_util.h"

namespace varnorv::crypt {

bool XtsUnits::SetKey(const uint8_t* key) {
    Clear();
    if (key == nullptr || CRYPTO_memcmp(key, key + kKeySize / 2, kKeySize / 2) == 0) {
        return false;
    }
    encrypt_ = EVP_CIPHER_CTX_new();
    decrypt_ = EVP_CIPHER_CTX_new();
    if (encrypt_ == nullptr || decrypt_ == nullptr ||
        EVP_CipherInit_ex2(encrypt_, EVP_aes_256_xts(), key, nullptr, 1, nullptr) != 1 ||
        EVP_CipherInit_ex2(decrypt_, EVP_aes_256_xts(), key, nullptr, 0, nullptr) != 1) {
        Clear();
        return false;
    }
    return true;
}

void XtsUnits::Clear() {
    // Freeing a cipher context wipes its key schedule.
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
    encrypt_ = nullptr;
    decrypt_ = nullptr;
}

bool XtsUnits::Encrypt(uint64_t nonce, uint64_t firstUnit, const uint8_t* in, size_t length,
                       uint8_t* out) {
    return Run(encrypt_, nonce, firstUnit, in, length, out);
}

bool XtsUnits::Decrypt(uint64_t nonce, uint64_t firstUnit, const uint8_t* in, size_t length,
                       uint8_t* out) {
    return Run(decrypt_, nonce, firstUnit, in, length, out);
}

bool XtsUnits::Run(EVP_CIPHER_CTX* ctx, uint64_t nonce, uint64_t firstUnit, const uint8_t* in,
                   size_t length, uint8_t* out) {
    if (ctx == nullptr || length % kUnitSize != 0) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (in == nullptr || out == nullptr || PartlyOverlap(in, out, length)) {
        return false;
    }
    uint8_t tweak[kTweakSize];
    StoreLe64(tweak + 8, nonce);
    for (size_t done = 0; done < length; done += kUnitSize) {
        StoreLe64(tweak, firstUnit + done / kUnitSize);
        int written = 0;
        if (EVP_CipherInit_ex2(ctx, nullptr, nullptr, tweak, -1, nullptr) != 1 ||
            EVP_CipherUpdate(ctx, out + done, &written, in + done, static_cast<int>(kUnitSize)) !=
                1 ||
            written != static_cast<int>(kUnitSize)) {
            return false;
        }
    }
    return true;
}

}  // namespace varnorv::crypt
