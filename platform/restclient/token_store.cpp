#include "token_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

namespace varnorv {
namespace rest {

namespace {

constexpr size_t kTokenBytes = 32;

bool Digest(const char* text, size_t length, uint8_t (&digest)[32]) {
    unsigned int digestLength = 0;
    return EVP_Digest(text, length, digest, &digestLength, EVP_sha256(), nullptr) == 1 &&
           digestLength == sizeof(digest);
}

}  // namespace

SecureText RandomHex(size_t byteCount) {
    static const char kHex[] = "0123456789abcdef";
    SecureBytes random(byteCount);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return SecureText();
    SecureBytes text(2 * byteCount);
    for (size_t i = 0; i < byteCount; ++i) {
        text.data()[2 * i] = static_cast<uint8_t>(kHex[random.data()[i] >> 4]);
        text.data()[2 * i + 1] = static_cast<uint8_t>(kHex[random.data()[i] & 0x0f]);
    }
    return SecureText(reinterpret_cast<const char*>(text.data()), text.size());
}

SecureText TokenStore::Issue(TokenKind kind, const std::string& tenant, const std::string& userName,
                             int64_t expiry, int64_t sessionExpiry) {
    SecureText token = RandomHex(kTokenBytes);
    TokenRecord record;
    if (token.empty() || !Digest(token.c_str(), token.size(), record.digest)) return SecureText();
    record.kind = kind;
    record.tenant = tenant;
    record.userName = userName;
    record.expiry = expiry;
    record.sessionExpiry = sessionExpiry;
    records_.push_back(record);
    return token;
}

TokenRecord* TokenStore::Find(const char* token) {
    uint8_t digest[32];
    if (token == nullptr || token[0] == '\0' || !Digest(token, strlen(token), digest)) {
        return nullptr;
    }
    TokenRecord* found = nullptr;
    for (TokenRecord& record : records_) {
        // No early exit: every lookup compares against every record.
        if (CRYPTO_memcmp(record.digest, digest, sizeof(digest)) == 0) found = &record;
    }
    OPENSSL_cleanse(digest, sizeof(digest));
    return found;
}

}  // namespace rest
}  // namespace varnorv
