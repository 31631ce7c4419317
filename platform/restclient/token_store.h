// The sign-ins of the key service and the tokens they hold. A token is 32 random bytes
// (RAND_bytes) written as 64 lower-case hexadecimal digits; the store keeps only its SHA-256
// digest, and finds a presented token by the digest of what is presented. Lookup time may
// depend on the digests kept, but a digest gives its token away no more than SHA-256 does.
// Not thread-safe: the key service holds its lock around every use.
//
// One sign-in is one chain of renewals, as a mature token service keeps it:
//   - it holds one access token and one refresh token at a time, both capped at its end;
//   - a renewal retires the access token it replaces and keeps the used refresh token, so that a
//     second use is seen: that ends the whole sign-in (refresh-token reuse detection);
//   - revoking its refresh token ends it, access token included;
//   - it ends, and everything of it is dropped, when its session is over or when neither of its
//     tokens is still ahead of expiry; until then an expired access token is known as expired.
// The store stays bounded: a user keeps at most kSignInsKeptPerUser sign-ins (a new one ends the
// oldest), a sign-in at most kUsedRefreshTokensKept used refresh tokens (the oldest is
// forgotten, and then answers as an unknown token), and ended sign-ins are swept in passing,
// whenever the number of sign-ins has doubled since the last sweep.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

#include "varnorv/restclient_keyservice.h"
#include "varnorv/secret.h"

namespace varnorv::rest {

enum class TokenKind { kAccess, kRefresh };

using TokenDigest = std::array<uint8_t, 32>;

struct TokenRecord {
    TokenKind kind = TokenKind::kAccess;
    uint64_t signIn = 0;
    // time_t seconds.
    int64_t expiry = 0;
    // A refresh token that has served its renewal.
    bool used = false;
};

struct SignInRecord {
    std::string tenant;
    std::string userName;
    int64_t sessionExpiry = 0;
    TokenDigest access = {};
    TokenDigest refresh = {};
    std::deque<TokenDigest> usedRefresh;
};

// What a sign-in or renewal hands out.
struct IssuedTokens {
    SecretText access;
    SecretText refresh;
    int64_t accessExpiry = 0;
    int64_t refreshExpiry = 0;
    int64_t sessionExpiry = 0;
};

class TokenStore {
  public:
    // Begins a sign-in of userName at tenant; false when no random bytes could be had (nothing
    // is then kept).
    bool Begin(const std::string& tenant, const std::string& userName,
               const TokenLifetimes& lifetimes, int64_t now, IssuedTokens* issued);
    // Renews the sign-in of a refresh token Find gave (unused, not expired); false, and the
    // sign-in as it was, when no random bytes could be had.
    bool Renew(const char* refreshToken, const TokenLifetimes& lifetimes, int64_t now,
               IssuedTokens* issued);
    // The record of a presented token, or null for a token the store does not know.
    const TokenRecord* Find(const char* token) const;
    const SignInRecord& SignInOf(const TokenRecord& record) const;
    // Ends the sign-in of the token, all its tokens with it.
    void EndSignIn(const TokenRecord& record);
    // An access token alone, or the whole sign-in of a refresh token; false for an unknown one.
    bool Revoke(const char* token);
    // Lets the token expire at now; false for an unknown one.
    bool Expire(const char* token, int64_t now);
    void Clear();

  private:
    struct DigestHash {
        size_t operator()(const TokenDigest& digest) const;
    };
    bool IssuePair(uint64_t signIn, const TokenLifetimes& lifetimes, int64_t now,
                   int64_t sessionExpiry, IssuedTokens* issued, TokenDigest* access,
                   TokenDigest* refresh);
    bool Alive(const SignInRecord& signIn, int64_t now) const;
    // The entry of token in map, or the map's end when it is unknown or cannot be digested; one
    // body for the const and the changing look-ups.
    template <class Map>
    static auto LookUp(Map& map, const char* token) -> decltype(map.begin());
    void End(uint64_t signIn);
    void Sweep(int64_t now);

    std::unordered_map<TokenDigest, TokenRecord, DigestHash> tokens_;
    std::unordered_map<uint64_t, SignInRecord> signIns_;
    // The live sign-ins of each "tenant\nuser", oldest first.
    std::map<std::string, std::deque<uint64_t>> byUser_;
    uint64_t lastSignIn_ = 0;
    size_t sweepAt_ = 0;
};

// A random hexadecimal text of 2 * byteCount digits; empty when no random bytes could be had.
SecretText RandomHex(size_t byteCount);

}  // namespace varnorv::rest
