/*
 * Encrypts and decrypts single chunks and offers this through C entry points that take a context
 * handle. An exported call checks its arguments, resolves the handle to the context's keyed cipher
 * and runs Encrypt or Decrypt, which assemble or take apart iv, ciphertext and tag in the shared
 * record_ buffer. That buffer, the reused OpenSSL contexts and the stream id belong to the object,
 * so one context can serve only one call at a time. Install must succeed before any chunk work,
 * and chunk 0 must come before the later chunks, because it sets the id their tags cover.
 */
#include "chunk_cipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <string.h>

#include "base64.h"
#include "fek_context.h"
#include "key_derivation.h"
#include "openssl_util.h"
#include "varnorv/crypt.h"
#include "varnorv/secret.h"

namespace varnorv::crypt {
namespace {

// A 512-byte last chunk has the same 792-character text as a full one, so only this flag, which
// the tag covers, tells the two apart.
constexpr uint8_t kFullFlag = 0;
constexpr uint8_t kLastFlag = 1;
// A 0-byte chunk still carries one padding block: 16 + 16 + 48 = 80 bytes, the shortest record
// Decrypt accepts.
constexpr size_t kMinRecordSize =
    ChunkCipher::kIvSize + ChunkCipher::kBlockSize + ChunkCipher::kTagSize;

static_assert(ChunkCipher::kTextSize == 792, "full chunk text");
static_assert(ChunkCipher::kPlainSize == VARNORV_CRYPT_CHUNK_PLAIN_SIZE &&
                  ChunkCipher::kTextSize == VARNORV_CRYPT_CHUNK_TEXT_SIZE,
              "the published chunk sizes");
static_assert(VARNORV_CRYPT_LAST_CHUNK_TEXT_SIZE(0) == 108 &&
                  VARNORV_CRYPT_LAST_CHUNK_TEXT_SIZE(ChunkCipher::kPlainSize) ==
                      ChunkCipher::kTextSize,
              "the published last chunk sizes");
static_assert(Base64TextLength(kMinRecordSize) == 108, "0-byte last chunk text");

// PKCS#7 adds 1 to 16 bytes, so a length that is already a multiple of 16 grows by a whole block:
// 0 gives 16, 20 gives 32, 512 gives 528.
size_t CipherLength(uint32_t plainLength) {
    return ChunkCipher::kBlockSize * (plainLength / ChunkCipher::kBlockSize + 1);
}

}  // namespace

uint32_t ChunkCipher::TextLength(uint32_t plainLength) {
    return static_cast<uint32_t>(Base64TextLength(kIvSize + CipherLength(plainLength) + kTagSize));
}

// The old state is cleared first, so a failure at any step leaves the object unkeyed. The keys go
// into the contexts once, here; Encrypt, Decrypt and ComputeTag restart those contexts without
// passing a key again.
bool ChunkCipher::Install(const uint8_t* fek, size_t fekLength, uint64_t nonce) {
    Clear();
    SecretArray<kCipherKeySize> wipedCipherKey;
    SecretArray<kMacKeySize> wipedMacKey;
    auto& cipherKey = wipedCipherKey.value();
    auto& macKey = wipedMacKey.value();
    bool ok =
        DeriveKey(fek, fekLength, nonce, kChunkCipherKeyLabel, cipherKey, sizeof(cipherKey)) &&
        DeriveKey(fek, fekLength, nonce, kChunkMacKeyLabel, macKey, sizeof(macKey));
    if (ok) {
        encrypt_ = EVP_CIPHER_CTX_new();
        decrypt_ = EVP_CIPHER_CTX_new();
        EVP_MAC* hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        mac_ = hmac != nullptr ? EVP_MAC_CTX_new(hmac) : nullptr;
        // The MAC context holds its own reference to the algorithm, so this one can be dropped;
        // the null of a failed fetch is accepted too.
        EVP_MAC_free(hmac);
        char digest[] = "SHA384";
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        ok = encrypt_ != nullptr && decrypt_ != nullptr && mac_ != nullptr &&
             EVP_CipherInit_ex2(encrypt_, EVP_aes_256_cbc(), cipherKey, nullptr, 1, nullptr) == 1 &&
             EVP_CipherInit_ex2(decrypt_, EVP_aes_256_cbc(), cipherKey, nullptr, 0, nullptr) == 1 &&
             EVP_MAC_init(mac_, macKey, sizeof(macKey), params) == 1;
    }
    if (!ok) {
        Clear();
        return false;
    }
    nonce_ = nonce;
    return true;
}

// Can run repeatedly and on an object that was never keyed, since the OpenSSL free functions
// accept null and the pointers are reset. Zeroing ivsLeft_ makes the next key start with a new
// batch of IVs.
void ChunkCipher::Clear() {
    // Freeing the cipher and MAC contexts wipes their keys.
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
    EVP_MAC_CTX_free(mac_);
    encrypt_ = nullptr;
    decrypt_ = nullptr;
    mac_ = nullptr;
    OPENSSL_cleanse(record_, sizeof(record_));
    OPENSSL_cleanse(streamId_, sizeof(streamId_));
    ivsLeft_ = 0;
}

// Hands out the batch from its end: after a refill ivsLeft_ drops from 256 to 255 and the IV at
// byte offset 4080 goes first. If the generator fails the count stays 0, so the next call draws
// again.
bool ChunkCipher::NextIv(uint8_t* iv) {
    if (ivsLeft_ == 0) {
        if (RAND_bytes(ivs_, static_cast<int>(sizeof(ivs_))) != 1) {
            return false;
        }
        ivsLeft_ = kIvBatch;
    }
    --ivsLeft_;
    memcpy(iv, ivs_ + ivsLeft_ * kIvSize, kIvSize);
    return true;
}

// ivAndCipher must start with the iv, which is read from there for chunk 0. The prefix fields have
// fixed widths (8 + 8 + 1 + 16 = 33 bytes), so different nonces, indexes, flags or ids cannot run
// together into the same MAC input.
bool ChunkCipher::ComputeTag(uint64_t index, bool last, const uint8_t* ivAndCipher, size_t length,
                             uint8_t* tag) {
    uint8_t prefix[kMacPrefixSize];
    StoreLe64(prefix, nonce_);
    StoreLe64(prefix + 8, index);
    prefix[16] = last ? kLastFlag : kFullFlag;
    // Chunk 0 founds its stream: its own iv is the id.
    memcpy(prefix + 17, index == 0 ? ivAndCipher : streamId_, kIvSize);
    size_t written = 0;
    // A null key and null parameters restart the MAC with the key and digest set by Install,
    // dropping whatever an unfinished computation left behind.
    return EVP_MAC_init(mac_, nullptr, 0, nullptr) == 1 &&
           EVP_MAC_update(mac_, prefix, sizeof(prefix)) == 1 &&
           EVP_MAC_update(mac_, ivAndCipher, length) == 1 &&
           EVP_MAC_final(mac_, tag, &written, kTagSize) == 1 && written == kTagSize;
}

bool ChunkCipher::Encrypt(uint64_t index, bool last, const uint8_t* plain, uint32_t length,
                          uint8_t* text) {
    // The length limit also bounds the record: 512 plain bytes fill 16 + 528 + 48 = 592 bytes of
    // record_.
    if (!IsKeyed() || length > kPlainSize || (plain == nullptr && length > 0) || text == nullptr) {
        return false;
    }
    uint8_t* iv = record_;
    uint8_t* cipher = record_ + kIvSize;
    int head = 0;
    int tail = 0;
    if (!NextIv(iv)) {
        return false;
    }
    if (index == 0) {
        memcpy(streamId_, iv, kIvSize);
    }
    // Null cipher and key keep those of Install; only the iv changes. For an empty chunk the
    // update is skipped, as plain may be null, and the final call alone writes the 16 padding
    // bytes.
    if (EVP_CipherInit_ex2(encrypt_, nullptr, nullptr, iv, 1, nullptr) != 1 ||
        (length > 0 &&
         EVP_CipherUpdate(encrypt_, cipher, &head, plain, static_cast<int>(length)) != 1) ||
        EVP_CipherFinal_ex(encrypt_, cipher + head, &tail) != 1) {
        return false;
    }
    size_t cipherLength = static_cast<size_t>(head) + static_cast<size_t>(tail);
    if (cipherLength != CipherLength(length) ||
        !ComputeTag(index, last, record_, kIvSize + cipherLength, cipher + cipherLength)) {
        return false;
    }
    EncodeBase64Exact(record_, kIvSize + cipherLength + kTagSize, reinterpret_cast<char*>(text));
    return true;
}

bool ChunkCipher::Decrypt(uint64_t index, bool last, const uint8_t* text, uint32_t textLength,
                          uint8_t* plain, uint32_t* plainLength, bool* authentic) {
    *authentic = false;
    if (!IsKeyed() || (text == nullptr && textLength > 0)) {
        return false;
    }
    const char* chars = reinterpret_cast<const char*>(text);
    size_t recordLength = 0;
    static_assert(sizeof(record_) >= size_t{kTextSize} / 4 * 3,
                  "a whole text decodes into the record");
    // The length test must come first: 792 characters decode to at most 594 bytes, all that
    // record_ holds. The decoded record must then be 80 bytes plus whole blocks, and exactly 592
    // unless it is the last chunk. An empty text stops here too, so the subtraction below cannot
    // wrap.
    if (textLength > kTextSize || !DecodeBase64OnePass(chars, textLength, record_, &recordLength) ||
        recordLength < kMinRecordSize || (recordLength - kMinRecordSize) % kBlockSize != 0 ||
        (!last && recordLength != kRecordSize)) {
        return true;
    }
    size_t cipherLength = recordLength - kIvSize - kTagSize;
    uint8_t tag[kTagSize];
    if (!ComputeTag(index, last, record_, kIvSize + cipherLength, tag)) {
        return false;
    }
    if (CRYPTO_memcmp(tag, record_ + kIvSize + cipherLength, kTagSize) != 0) {
        return true;
    }
    int head = 0;
    int tail = 0;
    // Past the tag check the padding cannot have been altered; a bad one means the chunk was
    // formed wrongly by a key holder, and it is not taken either. The ciphertext is decrypted in
    // place, so the plain bytes are copied once, into the caller's buffer, and only when whole.
    uint8_t* inPlace = record_ + kIvSize;
    bool opened =
        EVP_CipherInit_ex2(decrypt_, nullptr, nullptr, record_, 0, nullptr) == 1 &&
        EVP_CipherUpdate(decrypt_, inPlace, &head, inPlace, static_cast<int>(cipherLength)) == 1 &&
        EVP_CipherFinal_ex(decrypt_, inPlace + head, &tail) == 1;
    size_t length = opened ? static_cast<size_t>(head + tail) : 0;
    // Padding removes 1 to 16 bytes, so 528 ciphertext bytes could open to as many as 527.
    // Anything above 512 is refused before the copy, which bounds what is written to plain.
    if (opened && (last ? length <= kPlainSize : length == kPlainSize)) {
        // The id changes only after every check has passed, so a rejected chunk 0 leaves the
        // current stream id in place.
        if (index == 0) {
            memcpy(streamId_, record_, kIvSize);
        }
        memcpy(plain, inPlace, length);
        *plainLength = static_cast<uint32_t>(length);
        *authentic = true;
    }
    return true;
}

}  // namespace varnorv::crypt

using namespace varnorv::crypt;

namespace {

// The context's chunk cipher, or the failure to answer.
int32_t ChunkCipherOf(FEKContext* context, ChunkCipher** cipher) {
    FekState* state = StateOf(context);
    if (state == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    // A valid handle in the wrong mode or without a key is a state error, unlike an unrecognised
    // handle, which is an argument error.
    if (state->mode != VARNORV_CRYPT_MODE_CHUNKED || !state->chunk.IsKeyed()) {
        return VARNORV_CRYPT_ERR_STATE;
    }
    *cipher = &state->chunk;
    return 0;
}

// With text null, only checks the context (a size query).
int32_t EncryptAny(FEKContext* context, uint64_t index, bool last, const uint8_t* plain,
                   uint32_t length, uint8_t* text) {
    ChunkCipher* cipher = nullptr;
    int32_t status = ChunkCipherOf(context, &cipher);
    if (status != 0 || text == nullptr) {
        return status;
    }
    ErrorMark mark;
    return cipher->Encrypt(index, last, plain, length, text) ? 0 : VARNORV_CRYPT_ERR_OPENSSL;
}

int32_t DecryptAny(FEKContext* context, uint64_t index, bool last, const uint8_t* text,
                   uint32_t textLength, uint8_t* plain, uint32_t* plainLength, uint8_t* ok) {
    // plain is required even when the chunk turns out to be empty. A null text of length 0 gets
    // through and ends as not authentic.
    if ((text == nullptr && textLength > 0) || plain == nullptr || plainLength == nullptr ||
        ok == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    ChunkCipher* cipher = nullptr;
    int32_t status = ChunkCipherOf(context, &cipher);
    if (status != 0) {
        return status;
    }
    ErrorMark mark;
    bool authentic = false;
    // A chunk that fails authentication is not an error status: the call returns 0 with *ok 0, so
    // callers must look at both. On an error status *ok is left unwritten.
    if (!cipher->Decrypt(index, last, text, textLength, plain, plainLength, &authentic)) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    *ok = authentic ? 1 : 0;
    return 0;
}

}  // namespace

VARNORV_EXTERN_C VARNORV_API int32_t GetChunkEncryptionSizes(FEKContext* context,
                                                             uint32_t* plainChunkSize,
                                                             uint32_t* cipherChunkSize) {
    ChunkCipher* cipher = nullptr;
    int32_t status =
        plainChunkSize == nullptr ? VARNORV_CRYPT_ERR_ARGUMENT : ChunkCipherOf(context, &cipher);
    if (status != 0) {
        return status;
    }
    *plainChunkSize = ChunkCipher::kPlainSize;
    if (cipherChunkSize != nullptr) {
        *cipherChunkSize = ChunkCipher::kTextSize;
    }
    return 0;
}

VARNORV_EXTERN_C VARNORV_API int32_t EncryptChunk(FEKContext* context, uint64_t index,
                                                  const uint8_t* plain, uint8_t* cipher) {
    // A null cipher has to be refused here, because EncryptAny would take it as a size query and
    // return 0 with nothing written.
    if (plain == nullptr || cipher == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    return EncryptAny(context, index, false, plain, ChunkCipher::kPlainSize, cipher);
}

VARNORV_EXTERN_C VARNORV_API int32_t EncryptLastChunk(FEKContext* context, uint64_t index,
                                                      const uint8_t* plain, uint32_t length,
                                                      uint8_t* cipher, uint32_t* cipherLength) {
    // With cipher null this is a size query, so plain may be null even for a nonzero length. A
    // length of 500 answers 768: 512 ciphertext bytes make a 576-byte record.
    if (cipherLength == nullptr || length > ChunkCipher::kPlainSize ||
        (cipher != nullptr && plain == nullptr && length > 0)) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    int32_t status = EncryptAny(context, index, true, plain, length, cipher);
    if (status == 0) {
        *cipherLength = ChunkCipher::TextLength(length);
    }
    return status;
}

VARNORV_EXTERN_C VARNORV_API int32_t DecryptChunk(FEKContext* context, uint64_t index,
                                                  const uint8_t* cipher, uint8_t* plain,
                                                  uint8_t* ok) {
    if (cipher == nullptr) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    // The length is dropped, since an authentic full chunk is exactly 512 bytes.
    uint32_t plainLength = 0;
    return DecryptAny(context, index, false, cipher, ChunkCipher::kTextSize, plain, &plainLength,
                      ok);
}

VARNORV_EXTERN_C VARNORV_API int32_t DecryptLastChunk(FEKContext* context, uint64_t index,
                                                      const uint8_t* cipher, uint32_t length,
                                                      uint8_t* plain, uint32_t* plainLength,
                                                      uint8_t* ok) {
    return DecryptAny(context, index, true, cipher, length, plain, plainLength, ok);
}
