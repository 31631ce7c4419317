// VarnOrvCrypt: the cryptography library the product imports.
//
// Contract: every function returns an i32 where 0 means success unless its comment says
// otherwise; a negative value is a failure (VARNORV_CRYPT_ERR_*). A failed call stores none of
// its out-parameters (counts, lengths, pointers, flags, contexts). Keys live only inside contexts,
// which wipe them (OPENSSL_cleanse) when released, together with every derived key and plain
// buffer. Contexts carry no lock: one context serves one thread at a time; the functions without a
// context are thread-safe. No call leaves entries in the thread's OpenSSL error queue.
//
// FEK context layout that callers read directly (the rest is private to the library):
//   0   u8*   fek        the file encryption key, owned by the context; null while it has none
//                        (32 bytes when generated, 1 to VARNORV_CRYPT_MAX_FEK when given)
//   8   i32   fekLength  its length in bytes
//   16  u64   nonce      the header's nonce
//
// Algorithms (all from OpenSSL):
//   Base64        standard alphabet, "=" padding, no line breaks
//   CRC           zlib crc32
//   SHA sums      kind 1 SHA-1, kind 2 SHA-256
//   HMAC          kind 2 HMAC-SHA-256, kind 3 HMAC-SHA-384, keyed with the FEK
//   key wrap      RSA-OAEP, SHA-1 and MGF1-SHA-1; public keys DER SubjectPublicKeyInfo,
//                 private keys DER PKCS#8 or PKCS#1 (Base64 text of these where a text is
//                 taken)
//   mode 1        AES-256-XTS over 512-byte units, tweak = nonce and unit index, keys from HKDF
//   mode 2        512-byte plain chunks, AES-256-CBC with a random IV per chunk, then
//                 HMAC-SHA-384 (encrypt-then-MAC); a chunk text is Base64(IV || cipher || tag)
// Key derivation labels and the exact chunk layout are documented in stream_cipher.h and
// chunk_cipher.h of the library's sources.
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

// Failure results.
#define VARNORV_CRYPT_ERR_ARGUMENT (-1)  // missing pointer; bad length, offset, kind, mode or flag
#define VARNORV_CRYPT_ERR_STATE (-2)     // the context lacks what the call needs (key, mode)
#define VARNORV_CRYPT_ERR_CAPACITY (-3)  // the result does not fit the capacity given
#define VARNORV_CRYPT_ERR_INPUT (-4)     // input that does not decode or does not open
#define VARNORV_CRYPT_ERR_OPENSSL (-5)   // OpenSSL failed
#define VARNORV_CRYPT_ERR_MEMORY (-6)    // out of memory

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
// Longest key a FEK context holds.
#define VARNORV_CRYPT_MAX_FEK 64
// Mode 2 sizes, the same for every key: the plain and text sizes of a full chunk (what
// GetChunkEncryptionSizes answers), and the text size of a last chunk of n plain bytes (0 to the
// plain size; what EncryptLastChunk's size query answers).
#define VARNORV_CRYPT_CHUNK_PLAIN_SIZE 512
#define VARNORV_CRYPT_CHUNK_TEXT_SIZE 792
#define VARNORV_CRYPT_LAST_CHUNK_TEXT_SIZE(n) (4 * ((16 + 16 * ((n) / 16 + 1) + 48 + 2) / 3))

// Text length of the Base64 form of length bytes, without NUL: 4 * ceil(length / 3).
VARNORV_API int32_t Base64GetEncodeLength(uint32_t length);
// Writes the padded text and a NUL into out, which holds Base64GetEncodeLength(length) + 1.
VARNORV_API int32_t Base64Encode(const uint8_t* data, uint32_t length, char* out);
// Upper bound of the decoded size of a text of textLength characters: 3 * textLength / 4.
VARNORV_API int32_t Base64GetDecodeLength(uint32_t textLength);
// Decodes length characters; *size is the capacity on entry and the bytes written on return.
// Refused: a length that is not a multiple of 4, characters outside the alphabet (line breaks
// and blanks included), "=" anywhere but in the last one or two places, and padding whose
// unused bits are not zero. Nothing is written unless the whole text decodes and fits.
VARNORV_API int32_t Base64Decode(const char* text, uint32_t length, uint8_t* out, uint32_t* size);

// CRC-32 of length bytes continuing from seed (0 to start).
VARNORV_API uint32_t CalculateCRC(uint32_t seed, const uint8_t* data, uint32_t length);
// Returns the digest length (20 or 32) and stores it in *digestLength, whose value on entry is
// the capacity of digest; negative on failure.
VARNORV_API int32_t CalculateSHAsum(uint32_t kind, const uint8_t* data, uint32_t length,
                                    uint8_t* digest, uint32_t* digestLength);
// HMAC keyed with the context's FEK (the key bytes themselves, any mode); *outLength is the
// capacity on entry and the MAC length on return. The flag must be 1.
VARNORV_API int32_t CalculateHMAC(FEKContext* context, uint32_t kind, const uint8_t* data,
                                  uint32_t length, uint8_t* out, uint32_t* outLength, uint8_t flag);

// Creates a context; fek may be null, or fekLength 0, in mode 1 (then GenerateFEKAndNonce or
// DecryptFEK fills it); mode 2 needs the key. Keys of 1 to VARNORV_CRYPT_MAX_FEK bytes are
// taken; the content keys are derived from the key and the nonce. The algorithm text is
// informational: it never changes the content cipher; mode selects it.
VARNORV_API int32_t InitFEKContext(FEKContext** out, const uint8_t* fek, uint32_t fekLength,
                                   uint64_t nonce, const char* algorithm, uint32_t mode);
// Wipes and frees the context; accepts null.
VARNORV_API void CleanupFEKContext(FEKContext* context);
// 32 random key bytes and a random non-zero nonce; replaces any key the context held.
VARNORV_API int32_t GenerateFEKAndNonce(FEKContext* context);
// Wraps the FEK with the DER public key; the wrapped bytes are owned by the context and live
// until the next wrap or the context's release.
VARNORV_API int32_t EncryptFEK(FEKContext* context, const uint8_t* publicKey, uint32_t length,
                               uint8_t** out, uint32_t* outLength);
// Unwraps with the DER private key (PKCS#8 or PKCS#1) and installs the key in the context
// (keeping its nonce). A wrapped key that does not open leaves the context as it was.
VARNORV_API int32_t DecryptFEK(FEKContext* context, const uint8_t* privateKey, uint32_t length,
                               const uint8_t* wrapped, uint32_t wrappedLength);

// Mode 1: length and streamOffset are multiples of VARNORV_CRYPT_UNIT; in and out may be the
// same buffer (but must not overlap otherwise). Each unit is enciphered on its own, so any
// unit-aligned piece of a stream gives the bytes that encrypting the whole stream gives there.
VARNORV_API int32_t Encrypt(FEKContext* context, const uint8_t* in, uint32_t length, uint8_t* out,
                            uint64_t streamOffset);
VARNORV_API int32_t Decrypt(FEKContext* context, const uint8_t* in, uint32_t length, uint8_t* out,
                            uint64_t streamOffset);

// Fills buffer[dataLength .. paddedLength) with random pad bytes; returns their count (0 when
// the lengths are equal).
VARNORV_API int32_t GeneratePadding(uint8_t* buffer, uint32_t paddedLength, uint32_t dataLength);
// Fills count random bytes; returns count (above 0) on success, 0 for a count of 0.
VARNORV_API int32_t GenerateRandom(uint8_t* buffer, uint32_t count);

// Mode 2: the plain size of a full chunk and the text size of its cipher chunk. A cipher chunk
// is text: Base64 characters without NUL, never a quotation mark or an apostrophe. Every full
// chunk's text has the cipher chunk size; no last chunk's text is longer.
VARNORV_API int32_t GetChunkEncryptionSizes(FEKContext* context, uint32_t* plainChunkSize,
                                            uint32_t* cipherChunkSize);
// Encrypts one full plain chunk into a cipher text of the fixed cipher chunk size (no NUL).
VARNORV_API int32_t EncryptChunk(FEKContext* context, uint64_t index, const uint8_t* plain,
                                 uint8_t* cipher);
// Encrypts the last chunk (0 to plain chunk size bytes; plain may be null for 0). With cipher
// null, only stores the cipher length that length plain bytes need (plain is not read).
VARNORV_API int32_t EncryptLastChunk(FEKContext* context, uint64_t index, const uint8_t* plain,
                                     uint32_t length, uint8_t* cipher, uint32_t* cipherLength);
// Checks the chunk's tag in constant time; *ok = 0 on mismatch (and nothing is decrypted),
// with a result of 0: a text that is not a chunk of this key, index and position (full or
// last), including one of the wrong length, fails the check. The tag binds the nonce, the index,
// whether the chunk is the last one and the IV of the stream's chunk 0, so reordered, dropped,
// cut and appended chunks fail, and so do chunks of another stream under the same key. A stream
// is therefore read from chunk 0 on, in order, on one context.
// DecryptChunk reads the cipher chunk size of text and writes the plain chunk size; the last
// chunk writes *plainLength bytes, at most the plain chunk size.
VARNORV_API int32_t DecryptChunk(FEKContext* context, uint64_t index, const uint8_t* cipher,
                                 uint8_t* plain, uint8_t* ok);
VARNORV_API int32_t DecryptLastChunk(FEKContext* context, uint64_t index, const uint8_t* cipher,
                                     uint32_t length, uint8_t* plain, uint32_t* plainLength,
                                     uint8_t* ok);

// RSA key pairs. flags must be 0.
VARNORV_API int32_t InitCryptoContext(CryptoContext** out, uint32_t flags);
// bits: 2048 to 16384; replaces the context's key pair.
VARNORV_API int32_t GenerateNewRSAKey(CryptoContext* context, uint32_t bits);
// Writes the Base64 DER SubjectPublicKeyInfo and a NUL; *length is the capacity on entry (text
// and NUL) and the text length on return (736 for a 4096-bit key).
VARNORV_API int32_t ExportRSAPubKey(CryptoContext* context, char* text, uint32_t* length);
// Unwraps data with the private key (RSA-OAEP as above); *outLength is the capacity on entry
// and the bytes written on return. The algorithm text names the padding: null, empty,
// "RSA/ECB/OAEPWithSHA1AndMGF1Padding" or "RSA/ECB/OAEPWithSHA-1AndMGF1Padding" (any case);
// other paddings are refused.
VARNORV_API int32_t DecryptWithRSAKey(CryptoContext* context, const uint8_t* data, uint32_t length,
                                      uint8_t* out, uint32_t* outLength, const char* algorithm);
VARNORV_API void CleanupCryptoContext(CryptoContext* context);

#ifdef __cplusplus
}

static_assert(offsetof(FEKContext, fek) == 0, "fek at 0");
static_assert(offsetof(FEKContext, fekLength) == 8, "fekLength at 8");
static_assert(offsetof(FEKContext, nonce) == 16, "nonce at 16");
static_assert(offsetof(FEKContext, internal) == 24, "private state at 24");
static_assert(sizeof(FEKContext) == 32, "FEKContext size");
#endif
