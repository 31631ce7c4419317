#include "credential_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>

#include "varnorv/secret.h"

namespace varnorv::rest {

namespace {

constexpr int kIterations = 10000;

bool Derive(const char* credential, size_t length, const uint8_t (&salt)[16],
            uint8_t (&digest)[32]) {
    if (length > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    return PKCS5_PBKDF2_HMAC(credential, static_cast<int>(length), salt, sizeof(salt), kIterations,
                             EVP_sha256(), sizeof(digest), digest) == 1;
}

}  // namespace

bool MakeCredentialDigest(const char* credential, size_t length, CredentialDigest* out) {
    CredentialDigest made;
    if (RAND_bytes(made.salt, sizeof(made.salt)) != 1 ||
        !Derive(credential, length, made.salt, made.digest)) {
        return false;
    }
    *out = made;
    return true;
}

bool CredentialMatches(const char* credential, size_t length, const CredentialDigest* stored) {
    static const CredentialDigest kNobody = {};
    const CredentialDigest& against = stored != nullptr ? *stored : kNobody;
    SecretArray<32> wipedDigest;
    auto& digest = wipedDigest.value();
    bool derived = Derive(credential, length, against.salt, digest);
    bool equal = CRYPTO_memcmp(digest, against.digest, sizeof(digest)) == 0;
    return derived && equal && stored != nullptr;
}

}  // namespace varnorv::rest
