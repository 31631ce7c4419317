// Checksums and digests: zlib's CRC-32 and OpenSSL's SHA-1 and SHA-256.
#include <openssl/evp.h>
#include <zlib.h>

#include "openssl_util.h"
#include "varnorv/crypt.h"

using namespace varnorv::crypt;

// The seed is the running value: start with 0 and pass each result into the next call, and the CRC
// of two pieces equals that of their concatenation.
VARNORV_EXTERN_C VARNORV_API uint32_t CalculateCRC(uint32_t seed, const uint8_t* data,
                                                   uint32_t length) {
    // zlib answers its initial value for a null buffer; a missing buffer here adds nothing.
    if (data == nullptr || length == 0) {
        return seed;
    }
    return static_cast<uint32_t>(crc32_z(seed, data, length));
}

VARNORV_EXTERN_C VARNORV_API int32_t CalculateSHAsum(uint32_t kind, const uint8_t* data,
                                                     uint32_t length, uint8_t* digest,
                                                     uint32_t* digestLength) {
    const EVP_MD* md = nullptr;
    if (kind == VARNORV_SHA1) {
        md = EVP_sha1();
    } else if (kind == VARNORV_SHA256) {
        md = EVP_sha256();
    }
    // An unknown kind leaves md null and is refused here with the bad pointers.
    if (md == nullptr || digest == nullptr || digestLength == nullptr ||
        (data == nullptr && length > 0)) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    // *digestLength is the capacity on entry and the size written on success: 20 for SHA-1, 32 for
    // SHA-256. Success returns that same count, not 0.
    if (*digestLength < static_cast<uint32_t>(EVP_MD_get_size(md))) {
        return VARNORV_CRYPT_ERR_CAPACITY;
    }
    ErrorMark mark;
    // Gives an empty message a non-null address, so null data of length 0 still yields a digest.
    static const uint8_t kNothing = 0;
    unsigned int written = 0;
    if (EVP_Digest(data != nullptr ? data : &kNothing, length, digest, &written, md, nullptr) !=
        1) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    *digestLength = written;
    return static_cast<int32_t>(written);
}
