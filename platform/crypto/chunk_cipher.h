// Mode 2, the chunked content cipher: every chunk of up to 512 plain bytes becomes one chunk
// text, encrypted and authenticated on its own.
//
// Chunk text (what EncryptChunk and EncryptLastChunk write; Base64 characters, no NUL):
//   Base64( iv || ciphertext || tag )
//   iv          kIvSize bytes, fresh from the random generator for every chunk (drawn in
//               batches of kIvBatch: one generator call per chunk would cost a third of the
//               chunk's time, and IVs are public)
//   ciphertext  AES-256-CBC under the chunk cipher key and iv of the plain bytes with PKCS#7
//               padding: 16 * (p / 16 + 1) bytes for p plain bytes, 16 to kMaxCipherSize
//   tag         kTagSize bytes: HMAC-SHA-384 under the chunk MAC key over
//                 LE64(nonce) || LE64(chunk index) || last flag (1 byte: 0 full, 1 last)
//                 || stream id || iv || ciphertext
//   stream id   kIvSize bytes: the iv of chunk 0 of the same stream (for chunk 0 its own iv).
//               The keys come from the FEK and nonce only, which two encryptions under one
//               header share; the id, fresh for each encryption and carried in its first
//               chunk, keeps their chunks apart. A context takes the id when it encrypts chunk 0
//               or opens an authentic chunk 0; before that the id is all zeros, so a stream
//               read from its start never accepts a chunk of another one.
// A full chunk (kPlainSize bytes) has kRecordSize bytes and kTextSize characters; a last chunk
// of p bytes (0 to kPlainSize) has 16 + 16 * (p / 16 + 1) + 48 bytes, 108 to kTextSize
// characters. Every chunk, full or last, is padded the same way, so no last chunk text is
// longer than a full one and a 0-byte last chunk exists.
//
// Keys: HKDF-SHA-256 (key_derivation.h) of the FEK under the nonce, with the label
// kChunkCipherKeyLabel for the 32-byte cipher key and kChunkMacKeyLabel for the 48-byte MAC
// key.
//
// Decryption checks the tag (constant-time compare) before anything is decrypted; a text that
// does not decode, has a length no chunk has, or carries another tag is reported as not
// authentic, so reordered, dropped, cut, appended and altered chunks are all caught.
#pragma once

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

namespace varnorv::crypt {

constexpr char kChunkCipherKeyLabel[] = "VarnOrvCrypt chunk AES-256-CBC key v1";
constexpr char kChunkMacKeyLabel[] = "VarnOrvCrypt chunk HMAC-SHA-384 key v1";

class ChunkCipher {
  public:
    static constexpr uint32_t kPlainSize = 512;  // plain bytes of a full chunk
    static constexpr size_t kIvSize = 16;
    static constexpr size_t kBlockSize = 16;                                    // AES block
    static constexpr size_t kMaxCipherSize = kPlainSize + kBlockSize;           // 528
    static constexpr size_t kTagSize = 48;                                      // SHA-384
    static constexpr size_t kRecordSize = kIvSize + kMaxCipherSize + kTagSize;  // 592
    static constexpr uint32_t kTextSize = 4 * ((kRecordSize + 2) / 3);          // 792
    static constexpr size_t kCipherKeySize = 32;
    static constexpr size_t kMacKeySize = 48;
    static constexpr size_t kMacPrefixSize = 8 + 8 + 1 + kIvSize;  // nonce, index, flag, id
    static constexpr size_t kIvBatch = 256;                        // IVs drawn per generator call

    ChunkCipher() = default;
    ~ChunkCipher() { Clear(); }
    ChunkCipher(const ChunkCipher&) = delete;
    ChunkCipher& operator=(const ChunkCipher&) = delete;

    bool Install(const uint8_t* fek, size_t fekLength, uint64_t nonce);
    void Clear();
    bool IsKeyed() const { return mac_ != nullptr; }

    // Text length of a chunk of plainLength (at most kPlainSize) bytes.
    static uint32_t TextLength(uint32_t plainLength);

    // Writes TextLength(length) characters into text (no NUL).
    bool Encrypt(uint64_t index, bool last, const uint8_t* plain, uint32_t length, uint8_t* text);
    // false: the machinery failed. Otherwise *authentic tells whether the text was a chunk of
    // this key at this index and position; only then are the plain bytes and length written.
    bool Decrypt(uint64_t index, bool last, const uint8_t* text, uint32_t textLength,
                 uint8_t* plain, uint32_t* plainLength, bool* authentic);

  private:
    bool NextIv(uint8_t* iv);
    bool ComputeTag(uint64_t index, bool last, const uint8_t* ivAndCipher, size_t length,
                    uint8_t* tag);

    uint64_t nonce_ = 0;
    // The stream id of the stream in hand (see the format above).
    uint8_t streamId_[kIvSize] = {};
    EVP_CIPHER_CTX* encrypt_ = nullptr;
    EVP_CIPHER_CTX* decrypt_ = nullptr;
    EVP_MAC_CTX* mac_ = nullptr;
    // Work area: the record of the chunk in hand, with room for the zero bytes that decoding its
    // padding characters gives; decryption leaves the plain bytes in it, so it is wiped on
    // release.
    uint8_t record_[kRecordSize + 2] = {};
    // IVs not yet used; each is handed out once.
    uint8_t ivs_[kIvBatch * kIvSize] = {};
    size_t ivsLeft_ = 0;
};

}  // namespace varnorv::crypt
