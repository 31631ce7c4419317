// The tokens the key service has issued. A token is 32 random bytes (RAND_bytes) written as 64
// lower-case hexadecimal digits; the store keeps only its SHA-256 digest, and finds a presented
// token by comparing its digest with every stored one in constant time (CRYPTO_memcmp), so that
// neither the store nor the time a lookup takes gives a token away. Not thread-safe: the key
// service holds its lock around every use.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "secure_bytes.h"

namespace varnorv {
namespace rest {

enum class TokenKind { kAccess, kRefresh };

struct TokenRecord {
    uint8_t digest[32] = {};
    TokenKind kind = TokenKind::kAccess;
    std::string tenant;
    std::string userName;
    // time_t seconds; a refresh token also ends with its session.
    int64_t expiry = 0;
    int64_t sessionExpiry = 0;
    bool revoked = false;
};

class TokenStore {
  public:
    // The new token's text, empty when no random bytes could be had.
    SecureText Issue(TokenKind kind, const std::string& tenant, const std::string& userName,
                     int64_t expiry, int64_t sessionExpiry);
    // The record of a presented token, or null for a token never issued.
    TokenRecord* Find(const char* token);
    void Clear() { records_.clear(); }

  private:
    std::vector<TokenRecord> records_;
};

// A random hexadecimal text of 2 * byteCount digits; empty when no random bytes could be had.
SecureText RandomHex(size_t byteCount);

}  // namespace rest
}  // namespace varnorv
