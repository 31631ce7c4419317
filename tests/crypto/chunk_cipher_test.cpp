/*
 * Checks the chunked content cipher, which turns up to 512 plain bytes into Base64 text holding an
 * IV, AES-256-CBC ciphertext and an HMAC-SHA-384 tag. EncryptStream cuts a plaintext into full
 * chunks plus one last chunk, and DecryptStream reads the joined text back by size alone and stops
 * at the first chunk that fails. The tag binds the nonce, the chunk index, a last-chunk flag and
 * the IV of chunk 0, so the context carries state from chunk 0 to the later ones. One test
 * recomputes keys, tag and plaintext with OpenSSL to fix the format.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string.h>

#include <functional>
#include <string>

#include "crypto_test_util.h"
#include "varnorv/crypt.h"

using namespace crypto_test;

namespace {

// A full chunk is 16 bytes of IV, 528 of ciphertext and 48 of tag. CBC padding adds a whole block
// to 512 bytes, which gives the 528. The 592 bytes need 198 Base64 groups, hence 792 characters
// ending in two pads.
constexpr uint32_t kPlain = 512;
constexpr uint32_t kText = 792;

// Tests the character set only; '=' passes at any position. An empty text passes too.
bool IsChunkText(const std::string& text) {
    for (char c : text) {
        bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/' || c == '=';
        if (!base64) {
            return false;
        }
    }
    return true;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The character must be in kAlphabet: for '=' strchr returns null and the subtraction has no
// meaning.
int ValueOf(char c) { return static_cast<int>(strchr(kAlphabet, c) - kAlphabet); }

// Encrypts at most 512 bytes as the closing chunk. The eight spare '#' characters lie outside the
// Base64 alphabet, so the comparison after the call shows that nothing, not even a NUL, is written
// past the reported length.
std::string LastChunk(FEKContext* ctx, uint64_t index, const Bytes& plain) {
    std::string text(kText + 8, '#');
    uint32_t length = 0;
    EXPECT_EQ(EncryptLastChunk(ctx, index, plain.data(), static_cast<uint32_t>(plain.size()),
                               reinterpret_cast<uint8_t*>(&text[0]), &length),
              0);
    EXPECT_EQ(text.substr(length), std::string(kText + 8 - length, '#'));
    text.resize(length);
    return text;
}

// Reads exactly kPlain bytes from plain, so the caller must have that many left.
std::string FullChunk(FEKContext* ctx, uint64_t index, const uint8_t* plain) {
    std::string text(kText + 8, '#');
    EXPECT_EQ(EncryptChunk(ctx, index, plain, reinterpret_cast<uint8_t*>(&text[0])), 0);
    EXPECT_EQ(text.substr(kText), "########") << "a full chunk is exactly the cipher size";
    text.resize(kText);
    return text;
}

// The chunk texts of a whole plaintext, as the envelope writer lays them out.
std::vector<std::string> EncryptStream(FEKContext* ctx, const Bytes& plain) {
    std::vector<std::string> chunks;
    // The last chunk takes the remainder, which may be empty: 1500 bytes give two full chunks and
    // a last one of 476, and 1024 bytes give two full chunks and a last one of 0.
    size_t full = plain.size() / kPlain;
    for (size_t i = 0; i < full; ++i) {
        chunks.push_back(FullChunk(ctx, i, plain.data() + i * kPlain));
    }
    chunks.push_back(LastChunk(ctx, full, Bytes(plain.begin() + full * kPlain, plain.end())));
    return chunks;
}

std::string Join(const std::vector<std::string>& chunks) {
    std::string all;
    for (const std::string& c : chunks) {
        all += c;
    }
    return all;
}

// Reads a chunk stream the way the envelope reader does: cipher-size pieces, the final (or a
// shorter) one being the last chunk. False when any chunk fails its check.
bool DecryptStream(FEKContext* ctx, const std::string& text, Bytes* plain) {
    plain->clear();
    size_t pos = 0;
    // The index restarts at 0 for each stream, so decrypting chunk 0 again sets the stream id that
    // later chunks are checked against.
    for (uint64_t i = 0;; ++i) {
        size_t m = std::min<size_t>(kText, text.size() - pos);
        // Only the position tells the last chunk: a final piece of full size is still read as a
        // last chunk. A stream that lost its last chunk therefore presents a full chunk where a
        // last one is expected, and fails.
        bool more = pos + m < text.size();
        const auto* piece = reinterpret_cast<const uint8_t*>(text.data() + pos);
        uint8_t out[kPlain];
        // DecryptChunk reports no length, so this preset is what makes the insert below take all
        // 512 bytes of a full chunk.
        uint32_t length = kPlain;
        // A value that is neither 0 nor 1 shows that the call really wrote its verdict.
        uint8_t ok = 7;
        int32_t result =
            more ? DecryptChunk(ctx, i, piece, out, &ok)
                 : DecryptLastChunk(ctx, i, piece, static_cast<uint32_t>(m), out, &length, &ok);
        // A chunk that fails its check is no call error: the result stays 0 and ok becomes 0. This
        // holds for malformed text as well.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(ok == 0 || ok == 1);
        if (result != 0 || ok != 1) {
            return false;
        }
        plain->insert(plain->end(), out, out + length);
        pos += m;
        if (!more) {
            return true;
        }
    }
}

// Gives each test a fresh random key and a chunked context made from it. The key stays in fek_ so
// that tests can build sibling contexts or derive the content keys themselves.
class ChunkCipher : public ::testing::Test {
  protected:
    void SetUp() override {
        fek_ = RandomBytes(32);
        ctx_ = MakeContext(fek_, kNonce, VARNORV_CRYPT_MODE_CHUNKED);
        ASSERT_TRUE(ctx_);
    }
    // All eight bytes differ, so a wrong byte order in the key derivation or the tag input would
    // show up in the wire format test.
    static constexpr uint64_t kNonce = 0x0123456789ABCDEFull;
    Bytes fek_;
    FekContextPtr ctx_;
};

}  // namespace

TEST_F(ChunkCipher, SizesAreFixed) {
    uint32_t plain = 0, cipher = 0;
    ASSERT_EQ(GetChunkEncryptionSizes(ctx_.get(), &plain, &cipher), 0);
    EXPECT_EQ(plain, kPlain);
    EXPECT_EQ(cipher, kText);
    plain = 0;
    // The cipher size is optional, the plain size is not.
    EXPECT_EQ(GetChunkEncryptionSizes(ctx_.get(), &plain, nullptr), 0);
    EXPECT_EQ(plain, kPlain);
    EXPECT_EQ(GetChunkEncryptionSizes(ctx_.get(), nullptr, &cipher), VARNORV_CRYPT_ERR_ARGUMENT);
    FekContextPtr stream = MakeContext(fek_, kNonce, VARNORV_CRYPT_MODE_STREAM);
    // A stream-mode context is valid but has no chunks, hence the state error and not the argument
    // error.
    EXPECT_EQ(GetChunkEncryptionSizes(stream.get(), &plain, &cipher), VARNORV_CRYPT_ERR_STATE);
}

TEST_F(ChunkCipher, PublishedSizesAreTheContextsAnswers) {
    uint32_t plain = 0;
    uint32_t cipher = 0;
    ASSERT_EQ(GetChunkEncryptionSizes(ctx_.get(), &plain, &cipher), 0);
    EXPECT_EQ(plain, static_cast<uint32_t>(VARNORV_CRYPT_CHUNK_PLAIN_SIZE));
    EXPECT_EQ(cipher, static_cast<uint32_t>(VARNORV_CRYPT_CHUNK_TEXT_SIZE));
    for (uint32_t n = 0; n <= plain; ++n) {
        uint32_t queried = 0;
        // With both buffers null the call only reports the text length. A null plain with a real
        // cipher buffer and n > 0 is refused instead, as RefusesBadArguments shows.
        ASSERT_EQ(EncryptLastChunk(ctx_.get(), 0, nullptr, n, nullptr, &queried), 0);
        EXPECT_EQ(queried, static_cast<uint32_t>(VARNORV_CRYPT_LAST_CHUNK_TEXT_SIZE(n))) << n;
    }
}

TEST_F(ChunkCipher, LastChunksOfEveryLengthRoundTrip) {
    // The lengths sit around the AES block edges, where padding changes the size: 495 bytes pad to
    // 496 and give 748 characters, 496 and 511 both pad to 512 and give 768, and 512 pads to 528
    // and gives 792.
    for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 495u, 496u, 511u, 512u}) {
        SCOPED_TRACE(n);
        Bytes plain = RandomBytes(n);
        uint32_t queried = 0;
        ASSERT_EQ(EncryptLastChunk(ctx_.get(), 3, nullptr, n, nullptr, &queried), 0);
        std::string text = LastChunk(ctx_.get(), 3, plain);
        EXPECT_EQ(text.size(), queried) << "the size query tells the real length";
        EXPECT_LE(text.size(), kText);
        EXPECT_GE(static_cast<uint32_t>(Base64GetDecodeLength(queried)), n);
        EXPECT_TRUE(IsChunkText(text));

        Bytes out(kPlain, 0xEE);
        // The length is purely an output here: it goes in as 0 and the decryption still succeeds
        // with the plaintext's size.
        uint32_t length = 0;
        uint8_t ok = 0;
        ASSERT_EQ(DecryptLastChunk(ctx_.get(), 3, reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<uint32_t>(text.size()), out.data(), &length, &ok),
                  0);
        EXPECT_EQ(ok, 1);
        ASSERT_EQ(length, n);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), plain);
    }
}

TEST_F(ChunkCipher, StreamsRoundTripWithFreshIvs) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{512}, size_t{1024}, size_t{1500}, size_t{5000}}) {
        SCOPED_TRACE(n);
        Bytes plain = RandomBytes(n);
        std::vector<std::string> chunks = EncryptStream(ctx_.get(), plain);
        EXPECT_EQ(chunks.size(), n / kPlain + 1) << "a last chunk always follows";
        EXPECT_TRUE(IsChunkText(Join(chunks)));
        Bytes back;
        ASSERT_TRUE(DecryptStream(ctx_.get(), Join(chunks), &back));
        EXPECT_EQ(back, plain);
        // Encrypting the same bytes again under the same key, nonce and indexes must give other
        // text, even for the empty plaintext.
        EXPECT_NE(EncryptStream(ctx_.get(), plain), chunks) << "every chunk has a fresh IV";
    }
}

TEST_F(ChunkCipher, AlteredStreamsFailTheirCheck) {
    // Each of these differs from the fixture's context in one input only, the key or the nonce, so
    // a refused chunk shows that this input alone matters.
    FekContextPtr other = MakeContext(RandomBytes(32), kNonce, VARNORV_CRYPT_MODE_CHUNKED);
    FekContextPtr otherNonce = MakeContext(fek_, kNonce + 1, VARNORV_CRYPT_MODE_CHUNKED);
    // A re-save under the same key and nonce.
    const std::vector<std::string> resaved = EncryptStream(ctx_.get(), RandomBytes(1500));
    using Edit = std::function<void(std::vector<std::string>&)>;
    // The plaintext below has 1500 bytes, so index 1 is the second full chunk and the last chunk
    // has index 2 and 728 characters. Character 100 falls in the ciphertext, 780 in the tag, and
    // 10 of the last chunk in its IV. Swapping 'A' and 'B', or writing 'A' over another character,
    // changes the text in all cases. Foreign chunks are made with the index and length of the
    // place they take, so neither of those gives them away.
    const std::pair<const char*, Edit> kEdits[] = {
        {"flipped bit in a full chunk", [](auto& c) { c[1][100] = c[1][100] == 'A' ? 'B' : 'A'; }},
        {"flipped bit in the tag", [](auto& c) { c[0][780] = c[0][780] == 'A' ? 'B' : 'A'; }},
        {"flipped bit in the last chunk",
         [](auto& c) { c.back()[10] = c.back()[10] == 'A' ? 'B' : 'A'; }},
        {"swapped chunks", [](auto& c) { std::swap(c[0], c[1]); }},
        {"dropped chunk", [](auto& c) { c.erase(c.begin() + 1); }},
        {"dropped last chunk", [](auto& c) { c.pop_back(); }},
        {"chunk appended after the last", [](auto& c) { c.push_back(c[0]); }},
        {"last chunk cut by a group", [](auto& c) { c.back().resize(c.back().size() - 4); }},
        {"last chunk cut by a character", [](auto& c) { c.back().pop_back(); }},
        {"last chunk emptied", [](auto& c) { c.back().clear(); }},
        {"chunk of another key",
         [&](auto& c) { c[1] = FullChunk(other.get(), 1, RandomBytes(kPlain).data()); }},
        {"chunk of another nonce",
         [&](auto& c) { c[1] = FullChunk(otherNonce.get(), 1, RandomBytes(kPlain).data()); }},
        {"last chunk of another key",
         [&](auto& c) { c.back() = LastChunk(other.get(), 2, RandomBytes(476)); }},
        // Texts that a lenient decoder reads as the same bytes, so only the text check stops them.
        {"padding bits set in a full chunk",
         [](auto& c) { c[0][kText - 3] = kAlphabet[ValueOf(c[0][kText - 3]) ^ 1]; }},
        {"an A written as = in a full chunk",
         [](auto& c) {
             // 'A' has the value 0, which is also what a lenient decoder makes of '='. The search
             // must hit before the final group, where pads are legal; if there is no 'A', find
             // returns npos and the assertion fails as well.
             const size_t at = c[1].find('A');
             ASSERT_LT(at, kText - 4);
             c[1][at] = '=';
         }},
        {"chunk of another stream of the same key", [&](auto& c) { c[1] = resaved[1]; }},
        {"last chunk of another stream of the same key",
         [&](auto& c) { c.back() = resaved.back(); }},
    };
    const Bytes plain = RandomBytes(1500);
    const std::vector<std::string> good = EncryptStream(ctx_.get(), plain);
    ASSERT_EQ(good.size(), 3u);
    Bytes back;
    // The unedited stream has to open first, or the refusals below would prove nothing.
    ASSERT_TRUE(DecryptStream(ctx_.get(), Join(good), &back));
    for (const auto& [what, edit] : kEdits) {
        SCOPED_TRACE(what);
        // Each edit works on its own copy, so edits do not add up.
        std::vector<std::string> chunks = good;
        edit(chunks);
        EXPECT_FALSE(DecryptStream(ctx_.get(), Join(chunks), &back));
    }
}

// Key, nonce, index, plaintext and text length are the same for both chunks, which leaves the
// last-chunk flag under the tag to tell them apart.
TEST_F(ChunkCipher, FullAndLastChunksAreNotInterchangeable) {
    const Bytes plain = RandomBytes(kPlain);
    std::string full = FullChunk(ctx_.get(), 4, plain.data());
    std::string last = LastChunk(ctx_.get(), 4, plain);
    ASSERT_EQ(last.size(), kText) << "a 512-byte last chunk has the full chunk's length";
    Bytes out(kPlain, 0xEE);
    uint32_t length = 99;
    // ok starts as 1 so that a call which never wrote it would be noticed.
    uint8_t ok = 1;
    ASSERT_EQ(
        DecryptChunk(ctx_.get(), 4, reinterpret_cast<const uint8_t*>(last.data()), out.data(), &ok),
        0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, Bytes(kPlain, 0xEE)) << "nothing is decrypted before the check";
    ok = 1;
    ASSERT_EQ(DecryptLastChunk(ctx_.get(), 4, reinterpret_cast<const uint8_t*>(full.data()), kText,
                               out.data(), &length, &ok),
              0);
    EXPECT_EQ(ok, 0);
    // A failed check leaves the length output as it was.
    EXPECT_EQ(length, 99u);
    ASSERT_EQ(
        DecryptChunk(ctx_.get(), 4, reinterpret_cast<const uint8_t*>(full.data()), out.data(), &ok),
        0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out, plain);
}

TEST_F(ChunkCipher, MatchesTheDocumentedWireFormat) {
    // Two labels give independent keys from one FEK and nonce: 32 bytes for AES-256 and 48 for the
    // MAC.
    const Bytes cipherKey = HkdfSha256(fek_, kNonce, "VarnOrvCrypt chunk AES-256-CBC key v1", 32);
    const Bytes macKey = HkdfSha256(fek_, kNonce, "VarnOrvCrypt chunk HMAC-SHA-384 key v1", 48);
    struct Case {
        uint64_t index;
        bool last;
        size_t length;
    };
    Bytes streamId(16, 0);
    // The case with index 0 must come first, because it supplies the stream id for the other two.
    // Index 1 << 33 does not fit 32 bits, so its tag matches only if the whole 64-bit index is
    // covered.
    for (const Case& c : {Case{0, false, kPlain}, Case{9, true, 100}, Case{1ull << 33, true, 0}}) {
        SCOPED_TRACE(c.index);
        Bytes plain = RandomBytes(c.length);
        std::string text = c.last ? LastChunk(ctx_.get(), c.index, plain)
                                  : FullChunk(ctx_.get(), c.index, plain.data());
        Bytes record(text.size());
        int decoded = EVP_DecodeBlock(record.data(), reinterpret_cast<const uint8_t*>(text.data()),
                                      static_cast<int>(text.size()));
        // Padding adds 1 to 16 bytes: 512 become 528, 100 become 112, and an empty plaintext
        // becomes one block of 16.
        size_t cipherLength = 16 * (c.length / 16 + 1);
        // EVP_DecodeBlock counts the padding characters as bytes.
        ASSERT_EQ(text.size(), 4 * ((16 + cipherLength + 48 + 2) / 3));
        ASSERT_GE(decoded, static_cast<int>(16 + cipherLength + 48));
        // Cuts off the zero bytes decoded from the padding characters, so that the tag ends
        // exactly at the end of the record.
        record.resize(16 + cipherLength + 48);

        // The authenticated prefix is 17 bytes: the nonce and the index in little-endian order,
        // then the last-chunk flag. The stream id, the IV and the ciphertext follow.
        Bytes macInput(17);
        for (int i = 0; i < 8; ++i) {
            macInput[i] = static_cast<uint8_t>(kNonce >> (8 * i));
            macInput[8 + i] = static_cast<uint8_t>(c.index >> (8 * i));
        }
        macInput[16] = c.last ? 1 : 0;
        // The stream id: the iv of the context's latest chunk 0, here the first case's.
        if (c.index == 0) {
            // Done before the id joins the MAC input, so chunk 0 is authenticated with its own IV
            // in both places.
            streamId.assign(record.begin(), record.begin() + 16);
        }
        macInput.insert(macInput.end(), streamId.begin(), streamId.end());
        macInput.insert(macInput.end(), record.begin(), record.begin() + 16 + cipherLength);
        uint8_t tag[48];
        size_t tagLength = 0;
        ASSERT_NE(
            EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA384", nullptr, macKey.data(), macKey.size(),
                      macInput.data(), macInput.size(), tag, sizeof(tag), &tagLength),
            nullptr);
        // The tag covers the raw ciphertext, not the plaintext or the Base64 text, so it can be
        // checked before anything is decrypted.
        EXPECT_EQ(Bytes(tag, tag + 48), Bytes(record.begin() + 16 + cipherLength, record.end()));

        EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
        // EVP_DecryptUpdate may need up to one block more than its input length.
        Bytes opened(cipherLength + 16);
        int head = 0, tail = 0;
        ASSERT_EQ(
            EVP_DecryptInit_ex2(aes, EVP_aes_256_cbc(), cipherKey.data(), record.data(), nullptr),
            1);
        ASSERT_EQ(EVP_DecryptUpdate(aes, opened.data(), &head, record.data() + 16,
                                    static_cast<int>(cipherLength)),
                  1);
        // The final call checks and strips the CBC padding, so head + tail is the plaintext
        // length.
        ASSERT_EQ(EVP_DecryptFinal_ex(aes, opened.data() + head, &tail), 1);
        EVP_CIPHER_CTX_free(aes);
        opened.resize(static_cast<size_t>(head + tail));
        EXPECT_EQ(opened, plain);
    }
}

TEST_F(ChunkCipher, RefusesBadArguments) {
    Bytes plain(kPlain + 1);
    Bytes cipher(kText + 100);
    uint32_t length = 0;
    uint8_t ok = 0;
    EXPECT_EQ(EncryptLastChunk(ctx_.get(), 0, plain.data(), kPlain + 1, cipher.data(), &length),
              VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(EncryptLastChunk(ctx_.get(), 0, plain.data(), 5, cipher.data(), nullptr),
              VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(EncryptLastChunk(ctx_.get(), 0, nullptr, 5, cipher.data(), &length),
              VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(EncryptChunk(ctx_.get(), 0, nullptr, cipher.data()), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(DecryptChunk(ctx_.get(), 0, cipher.data(), plain.data(), nullptr),
              VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(DecryptLastChunk(ctx_.get(), 0, cipher.data(), 10, plain.data(), nullptr, &ok),
              VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(EncryptLastChunk(ctx_.get(), 0, nullptr, 0, cipher.data(), &length), 0)
        << "an empty last chunk needs no plain buffer";
    // An empty plaintext still has one padding block: 16 + 16 + 48 = 80 bytes, or 27 groups of
    // four characters.
    EXPECT_EQ(length, 108u);
}
