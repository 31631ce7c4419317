// The library's own RSA key pair: made here, its public half exported as Base64 DER
// SubjectPublicKeyInfo, its private half used only inside the context. Freeing the key wipes
// its private numbers.
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <strings.h>

#include <new>

#include "base64.h"
#include "crypto_context.h"
#include "openssl_util.h"
#include "rsa_oaep.h"
#include "varnorv/crypt.h"

using namespace varnorv::crypt;

namespace varnorv::crypt {
namespace {

constexpr uint32_t kMinRsaBits = 2048;
constexpr uint32_t kMaxRsaBits = 16384;
// Names under which the one wrap the library implements is asked for.
constexpr const char* kOaepNames[] = {kOaepAlgorithm, "RSA/ECB/OAEPWithSHA-1AndMGF1Padding"};

bool NamesOaep(const char* algorithm) {
    if (algorithm == nullptr || algorithm[0] == '\0') {
        return true;
    }
    for (const char* name : kOaepNames) {
        if (strcasecmp(algorithm, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace
}  // namespace varnorv::crypt

VARNORV_EXTERN_C VARNORV_API int32_t InitCryptoContext(CryptoContext** out, uint32_t flags) {
    if (out == nullptr || flags != 0) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    auto* context = new (std::nothrow) CryptoContext();
    if (context == nullptr) {
        return VARNORV_CRYPT_ERR_MEMORY;
    }
    *out = context;
    return 0;
}

VARNORV_EXTERN_C VARNORV_API int32_t GenerateNewRSAKey(CryptoContext* context, uint32_t bits) {
    if (context == nullptr || bits < kMinRsaBits || bits > kMaxRsaBits) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    ErrorMark mark;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    context->key.reset(key);
    return 0;
}

VARNORV_EXTERN_C VARNORV_API int32_t ExportRSAPubKey(CryptoContext* context, char* text,
                                                     uint32_t* length) {
    if (context == nullptr || text == nullptr || length == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    if (!context->key) {
        return VARNORV_CRYPT_ERR_STATE;
    }
    ErrorMark mark;
    unsigned char* der = nullptr;
    int derLength = i2d_PUBKEY(context->key.get(), &der);
    if (derLength <= 0) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    uint64_t textLength = Base64TextLength(static_cast<uint64_t>(derLength));
    int32_t status = 0;
    if (textLength + 1 > *length) {
        status = VARNORV_CRYPT_ERR_CAPACITY;
    } else {
        EncodeBase64(der, static_cast<size_t>(derLength), text);
        *length = static_cast<uint32_t>(textLength);
    }
    OPENSSL_free(der);
    return status;
}

VARNORV_EXTERN_C VARNORV_API int32_t DecryptWithRSAKey(CryptoContext* context, const uint8_t* data,
                                                       uint32_t length, uint8_t* out,
                                                       uint32_t* outLength, const char* algorithm) {
    if (context == nullptr || data == nullptr || length == 0 || out == nullptr ||
        outLength == nullptr || !NamesOaep(algorithm)) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    if (!context->key) {
        return VARNORV_CRYPT_ERR_STATE;
    }
    ErrorMark mark;
    size_t written = 0;
    int32_t status = OaepUnwrap(context->key.get(), data, length, out, *outLength, &written);
    if (status == 0) {
        *outLength = static_cast<uint32_t>(written);
    }
    return status;
}

VARNORV_EXTERN_C VARNORV_API void CleanupCryptoContext(CryptoContext* context) {
    ErrorMark mark;
    delete context;
}
