// VarnOrvCrypt: the cryptography library the product imports.
//
// Contract: every function returns an i32 where 0 means success unless its comment says
// otherwise; a negative value is a failure. Keys live only inside contexts, which wipe them
// (OPENSSL_cleanse) when released. Contexts carry no lock: one context serves one thread at a
// time; the functions without a context are thread-safe.
//
// FEK context layout that callers read directly (the rest is private to the library):
//   0   u8*   fek        the file encryption key (32 bytes once generated or given)
//   8   i32   fekLength  its length in bytes
//   16  u64   nonce      the header's nonce
//
// Algorithms (all from OpenSSL):
//   Base64        standard alphabet, "=" padding, no line breaks
//   CRC           zlib crc32
//   SHA sums      kind 1 SHA-1, kind 2 SHA-256
//   HMAC          kind 2 HMAC-SHA-256, kind 3 HMAC-SHA-384, keyed with the FEK
//   key wrap      RSA-OAEP, SHA-1 and MGF1-SHA-1; public keys DER SubjectPublicKeyInfo,
//                 private keys DER PKCS#8 (Base64 text of these where a text is taken)
//   mode 1        AES-256-XTS over 512-byte units, tweak = nonce and unit index, keys from HKDF
//   mode 2        512-byte plain chunks, AES-256-CBC with a random IV per chunk, then
//                 HMAC-SHA-384 (encrypt-then-MAC); a chunk text is Base64(IV || cipher || tag)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "varnorv/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FEKContext {
    uint8_t* fek;
    int32_t fekLength;
    uint64_t nonce;
    // Private state of the crypto library follows.
    void* internal;
} FEKContext;

// Holds an RSA key pair; opaque to callers.
typedef struct CryptoContext CryptoContext;

// Content cipher modes of InitFEKContext.
#define VARNORV_CRYPT_MODE_STREAM 1
#define VARNORV_CRYPT_MODE_CHUNKED 2
// Kinds of CalculateSHAsum and CalculateHMAC.
#define VARNORV_SHA1 1
#define VARNORV_SHA256 2
#define VARNORV_HMAC_SHA256 2
#define VARNORV_HMAC_SHA384 3
// Unit of the mode-1 cipher: lengths and stream offsets are multiples of it.
#define VARNORV_CRYPT_UNIT 512

// Text length of the Base64 form of length bytes, without NUL: 4 * ceil(length / 3).
VARNORV_API int32_t Base64GetEncodeLength(uint32_t length);
// Writes the padded text and a NUL into out, which holds Base64GetEncodeLength(length) + 1.
VARNORV_API int32_t Base64Encode(const uint8_t* data, uint32_t length, char* out);
// Upper bound of the decoded size of a text of textLength characters: 3 * textLength / 4.
VARNORV_API int32_t Base64GetDecodeLength(uint32_t textLength);
// Decodes length characters; *size is the capacity on entry and the bytes written on return.
// Characters outside the alphabet and bad padding are refused.
VARNORV_API int32_t Base64Decode(const char* text, uint32_t length, uint8_t* out, uint32_t* size);

// CRC-32 of length bytes continuing from seed (0 to start).
VARNORV_API uint32_t CalculateCRC(uint32_t seed, const uint8_t* data, uint32_t length);
// Returns the digest length (20 or 32) and stores it in *digestLength, whose value on entry is
// the capacity of digest; negative on failure.
VARNORV_API int32_t CalculateSHAsum(uint32_t kind, const uint8_t* data, uint32_t length,
                                    uint8_t* digest, uint32_t* digestLength);
// HMAC keyed with the context's FEK; *outLength is the capacity on entry and the MAC length on
// return. The flag must be 1.
VARNORV_API int32_t CalculateHMAC(FEKContext* context, uint32_t kind, const uint8_t* data,
                                  uint32_t length, uint8_t* out, uint32_t* outLength, uint8_t flag);

// Creates a context; fek may be null (then GenerateFEKAndNonce or DecryptFEK fills it). The
// algorithm text is informational; mode selects the content cipher.
VARNORV_API int32_t InitFEKContext(FEKContext** out, const uint8_t* fek, uint32_t fekLength,
                                   uint64_t nonce, const char* algorithm, uint32_t mode);
// Wipes and frees the context; accepts null.
VARNORV_API void CleanupFEKContext(FEKContext* context);
// 32 random key bytes and a random non-zero nonce.
VARNORV_API int32_t GenerateFEKAndNonce(FEKContext* context);
// Wraps the FEK with the DER public key; the wrapped bytes are owned by the context and live
// until the next wrap or the context's release.
VARNORV_API int32_t EncryptFEK(FEKContext* context, const uint8_t* publicKey, uint32_t length,
                               uint8_t** out, uint32_t* outLength);
// Unwraps with the DER private key and installs the key in the context.
VARNORV_API int32_t DecryptFEK(FEKContext* context, const uint8_t* privateKey, uint32_t length,
                               const uint8_t* wrapped, uint32_t wrappedLength);

// Mode 1: length and streamOffset are multiples of VARNORV_CRYPT_UNIT; in and out may be the
// same buffer.
VARNORV_API int32_t Encrypt(FEKContext* context, const uint8_t* in, uint32_t length, uint8_t* out,
                            uint64_t streamOffset);
VARNORV_API int32_t Decrypt(FEKContext* context, const uint8_t* in, uint32_t length, uint8_t* out,
                            uint64_t streamOffset);

// Fills buffer[dataLength .. paddedLength) with random pad bytes; returns their count.
VARNORV_API int32_t GeneratePadding(uint8_t* buffer, uint32_t paddedLength, uint32_t dataLength);
// Fills count random bytes; returns count (above 0) on success.
VARNORV_API int32_t GenerateRandom(uint8_t* buffer, uint32_t count);

// Mode 2: the plain size of a full chunk and the text size of its cipher chunk.
VARNORV_API int32_t GetChunkEncryptionSizes(FEKContext* context, uint32_t* plainChunkSize,
                                            uint32_t* cipherChunkSize);
// Encrypts one full plain chunk into a cipher text of the fixed cipher chunk size (no NUL).
VARNORV_API int32_t EncryptChunk(FEKContext* context, uint64_t index, const uint8_t* plain,
                                 uint8_t* cipher);
// Encrypts the last chunk (0 to plain chunk size bytes). With plain and cipher null, only stores
// the cipher length that length plain bytes need.
VARNORV_API int32_t EncryptLastChunk(FEKContext* context, uint64_t index, const uint8_t* plain,
                                     uint32_t length, uint8_t* cipher, uint32_t* cipherLength);
// Checks the chunk's tag in constant time; *ok = 0 on mismatch (and nothing is decrypted).
VARNORV_API int32_t DecryptChunk(FEKContext* context, uint64_t index, const uint8_t* cipher,
                                 uint8_t* plain, uint8_t* ok);
VARNORV_API int32_t DecryptLastChunk(FEKContext* context, uint64_t index, const uint8_t* cipher,
                                     uint32_t length, uint8_t* plain, uint32_t* plainLength,
                                     uint8_t* ok);

// RSA key pairs.
VARNORV_API int32_t InitCryptoContext(CryptoContext** out, uint32_t flags);
VARNORV_API int32_t GenerateNewRSAKey(CryptoContext* context, uint32_t bits);
// Writes the Base64 DER SubjectPublicKeyInfo and a NUL; *length is the capacity on entry and
// the text length on return.
VARNORV_API int32_t ExportRSAPubKey(CryptoContext* context, char* text, uint32_t* length);
// Unwraps data with the private key (RSA-OAEP as above); *outLength is the capacity on entry
// and the bytes written on return. The algorithm text names the padding.
VARNORV_API int32_t DecryptWithRSAKey(CryptoContext* context, const uint8_t* data,
                                      uint32_t length, uint8_t* out, uint32_t* outLength,
                                      const char* algorithm);
VARNORV_API void CleanupCryptoContext(CryptoContext* context);

#ifdef __cplusplus
}

static_assert(offsetof(FEKContext, fek) == 0, "fek at 0");
static_assert(offsetof(FEKContext, fekLength) == 8, "fekLength at 8");
static_assert(offsetof(FEKContext, nonce) == 16, "nonce at 16");
#endif
