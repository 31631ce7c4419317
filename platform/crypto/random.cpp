// Random bytes for pads, fillers and nonces, from OpenSSL's generator.
#include <openssl/rand.h>

#include "openssl_util.h"
#include "varnorv/crypt.h"

using namespace varnorv::crypt;

VARNORV_EXTERN_C VARNORV_API int32_t GeneratePadding(uint8_t* buffer, uint32_t paddedLength,
                                                     uint32_t dataLength) {
    if (paddedLength < dataLength || paddedLength - dataLength > INT32_MAX) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    uint32_t pad = paddedLength - dataLength;
    if (pad == 0) {
        return 0;
    }
    if (buffer == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    ErrorMark mark;
    if (RAND_bytes(buffer + dataLength, static_cast<int>(pad)) != 1) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    return static_cast<int32_t>(pad);
}

VARNORV_EXTERN_C VARNORV_API int32_t GenerateRandom(uint8_t* buffer, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    if (buffer == nullptr || count > INT32_MAX) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    ErrorMark mark;
    if (RAND_bytes(buffer, static_cast<int>(count)) != 1) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    return static_cast<int32_t>(count);
}
