// The test programs of the library's layers make the library's own key pair from a fixed pair
// instead of generating one: a 4096-bit generation costs seconds, and every test process starts
// the library. This definition of the crypto library's exported GenerateNewRSAKey is linked as an
// object into those programs only, so the library code linked into them binds to it; the shipped
// libraries carry no such path, and the crypto library's own tests keep the real generation.
// Requests of any other size, and bad arguments, go on to the real function, so that a change of
// the library's key size still shows in the tests that check it.
#include <dlfcn.h>
#include <openssl/evp.h>

#include "crypto_context.h"
#include "support/fixed_key_pairs.h"
#include "varnorv/crypt.h"

namespace {

constexpr uint32_t kFixedSessionKeyBits = 4096;

using GenerateFunction = int32_t (*)(CryptoContext*, uint32_t);

int32_t RealGenerateNewRSAKey(CryptoContext* context, uint32_t bits) {
    static const auto real =
        reinterpret_cast<GenerateFunction>(dlsym(RTLD_NEXT, "GenerateNewRSAKey"));
    return real != nullptr ? real(context, bits) : VARNORV_CRYPT_ERR_OPENSSL;
}

}  // namespace

extern "C" int32_t GenerateNewRSAKey(CryptoContext* context, uint32_t bits) {
    if (context == nullptr || bits != kFixedSessionKeyBits) {
        return RealGenerateNewRSAKey(context, bits);
    }
    EVP_PKEY* key = varnorv_test::PrivateKeyOf(
        varnorv_test::FixedKeyPair(varnorv_test::FixedKey::kSession4096));
    if (key == nullptr) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    context->key.reset(key);
    return 0;
}
