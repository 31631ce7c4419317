// The test programs of the library's layers make the library's own key pair from a fixed pair
// instead of generating one: a 4096-bit generation costs seconds, and every test process starts
// the library. This definition of the crypto library's exported GenerateNewRSAKey is linked as an
// object into those programs only, so the library code linked into them binds to it; the shipped
// libraries carry no such path, and the crypto library's own tests keep the real generation.
// Requests of any other size, and bad arguments, go on to the real function, so that a change of
// the library's key size still shows in the tests that check it.
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string.h>

#include <vector>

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

EVP_PKEY* FixedSessionKey() {
    const std::string& text =
        varnorv_test::FixedKeyPair(varnorv_test::FixedKey::kSession4096).privateKey;
    std::vector<unsigned char> der(text.size());
    int length = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    for (size_t i = text.size(); length > 0 && i > 0 && text[i - 1] == '='; --i) {
        --length;
    }
    const unsigned char* cursor = der.data();
    EVP_PKEY* key = length > 0 ? d2i_AutoPrivateKey(nullptr, &cursor, length) : nullptr;
    OPENSSL_cleanse(der.data(), der.size());
    return key;
}

}  // namespace

extern "C" int32_t GenerateNewRSAKey(CryptoContext* context, uint32_t bits) {
    if (context == nullptr || bits != kFixedSessionKeyBits) {
        return RealGenerateNewRSAKey(context, bits);
    }
    EVP_PKEY* key = FixedSessionKey();
    if (key == nullptr) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    context->key.reset(key);
    return 0;
}
