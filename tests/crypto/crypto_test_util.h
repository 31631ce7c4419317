// Helpers of the crypto library's tests: hex vectors, byte strings and owned FEK contexts.
#pragma once

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "varnorv/crypt.h"

namespace crypto_test {

using Bytes = std::vector<uint8_t>;

// Reads two digits per byte. The bound i + 1 < size keeps an empty string from underflowing and
// drops an odd digit at the end; std::stoul throws when a pair does not start with a number.
inline Bytes Hex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Writes the high half of each byte first, in lower case, so the result compares directly with the
// digest literals: 0xA9 becomes "a9".
inline std::string ToHex(const uint8_t* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}
inline std::string ToHex(const Bytes& data) { return ToHex(data.data(), data.size()); }

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A failed RAND_bytes is recorded with EXPECT, because the ASSERT macros work only in functions
// returning void. The length must fit an int.
inline Bytes RandomBytes(size_t n) {
    Bytes out(n);
    if (n > 0) {
        EXPECT_EQ(RAND_bytes(out.data(), static_cast<int>(n)), 1);
    }
    return out;
}

// Bytes 00, 01, ..., ff, 00, ... as the IEEE 1619 vectors use them.
inline Bytes Counting(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(i);
    }
    return out;
}

// HKDF-SHA-256 with the FEK as key material, LE64(nonce) as salt and the label as info: the
// library's content key derivation, computed here on its own to pin the format.
inline Bytes HkdfSha256(const Bytes& fek, uint64_t nonce, std::string label, size_t n) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    uint8_t salt[8];
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first: nonce 0x0123456789ABCDEF gives a salt starting EF CD AB.
        salt[i] = static_cast<uint8_t>(nonce >> (8 * i));
    }
    char digest[] = "SHA256";
    // The parameters only point at digest, key, salt and label, so these must live until
    // EVP_KDF_derive returns. The label is taken by value because OpenSSL wants a non-const
    // pointer.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(fek.data()),
                                          fek.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof(salt)),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, &label[0], label.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(n);
    EXPECT_EQ(EVP_KDF_derive(ctx, out.data(), out.size(), params), 1);
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    return out;
}

// Lets unique_ptr release a context through the library. The deleter is not run for a null
// pointer.
struct FekContextFree {
    void operator()(FEKContext* c) const { CleanupFEKContext(c); }
};
using FekContextPtr = std::unique_ptr<FEKContext, FekContextFree>;

// An empty FEK is passed as null with length 0, which makes a keyless context in stream mode. When
// the init fails, raw stays null and the failure is recorded, so callers check the pointer before
// using it.
inline FekContextPtr MakeContext(const Bytes& fek, uint64_t nonce, uint32_t mode) {
    FEKContext* raw = nullptr;
    EXPECT_EQ(InitFEKContext(&raw, fek.empty() ? nullptr : fek.data(),
                             static_cast<uint32_t>(fek.size()), nonce, nullptr, mode),
              0);
    return FekContextPtr(raw);
}

// Copies the key out, so the result stays usable after the context is freed or given a new key.
inline Bytes FekOf(const FEKContext* c) { return Bytes(c->fek, c->fek + c->fekLength); }

}  // namespace crypto_test
