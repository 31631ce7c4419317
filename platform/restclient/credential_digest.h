// How the key service keeps a user's credential: a random 16-byte salt and the
// PBKDF2-HMAC-SHA-256 digest of the credential under it; the credential itself is never kept.
// Checks compare digests in constant time. Thread-safe.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace varnorv::rest {

struct CredentialDigest {
    uint8_t salt[16] = {};
    uint8_t digest[32] = {};
};

bool MakeCredentialDigest(const char* credential, size_t length, CredentialDigest* out);
// Does the same work whether or not a stored digest exists (stored null), so that unknown
// user names take as long as wrong credentials.
bool CredentialMatches(const char* credential, size_t length, const CredentialDigest* stored);

}  // namespace varnorv::rest
