/*
 * Checks the stream mode in two layers. XtsUnits, which encrypts 512-byte units under a 64-byte
 * key, is held against published vectors and against OpenSSL's own XTS. Encrypt and Decrypt on a
 * stream-mode FEKContext are then held against XtsUnits, keyed through HKDF, so a fault in the
 * lower layer shows first in the XtsUnits tests. The remaining tests cover what callers rely on:
 * pieces cut at unit boundaries equal the whole stream, and calls that do not fit the units are
 * refused.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "crypto_test_util.h"
#include "varnorv/crypt.h"
#include "xts_units.h"

using namespace crypto_test;
using varnorv::crypt::XtsUnits;

namespace {

// IEEE 1619-2007 Annex B, XTS-AES-256 vectors 10 to 14: Key1 || Key2, 512-byte data units of
// 00..ff twice, data unit sequence numbers 0xff to 0xffffffffff.
const char kIeeeKey[] =
    "2718281828459045235360287471352662497757247093699959574966967627"
    "3141592653589793238462643383279502884197169399375105820974944592";

// Sixteen rows of 64 hex digits, 512 bytes in all. The digits are compared as text with ToHex, so
// their letter case has to match its output.
const char kVector10[] =
    "1c3b3a102f770386e4836c99e370cf9bea00803f5e482357a4ae12d414a3e63b"
    "5d31e276f8fe4a8d66b317f9ac683f44680a86ac35adfc3345befecb4bb188fd"
    "5776926c49a3095eb108fd1098baec70aaa66999a72a82f27d848b21d4a741b0"
    "c5cd4d5fff9dac89aeba122961d03a757123e9870f8acf1000020887891429ca"
    "2a3e7a7d7df7b10355165c8b9a6d0a7de8b062c4500dc4cd120c0f7418dae3d0"
    "b5781c34803fa75421c790dfe1de1834f280d7667b327f6c8cd7557e12ac3a0f"
    "93ec05c52e0493ef31a12d3d9260f79a289d6a379bc70c50841473d1a8cc81ec"
    "583e9645e07b8d9670655ba5bbcfecc6dc3966380ad8fecb17b6ba02469a020a"
    "84e18e8f84252070c13e9f1f289be54fbc481457778f616015e1327a02b140f1"
    "505eb309326d68378f8374595c849d84f4c333ec4423885143cb47bd71c5edae"
    "9be69a2ffeceb1bec9de244fbe15992b11b77c040f12bd8f6a975a44a0f90c29"
    "a9abc3d4d893927284c58754cce294529f8614dcd2aba991925fedc4ae74ffac"
    "6e333b93eb4aff0479da9a410e4450e0dd7ae4c6e2910900575da401fc07059f"
    "645e8b7e9bfdef33943054ff84011493c27b3429eaedb4ed5376441a77ed4385"
    "1ad77f16f541dfd269d50d6a5f14fb0aab1cbb4c1550be97f7ab4066193c4caa"
    "773dad38014bd2092fa755c824bb5e54c4f36ffda9fcea70b9c6e693e148c151";

const char kVector11[] =
    "77a31251618a15e6b92d1d66dffe7b50b50bad552305ba0217a610688eff7e11"
    "e1d0225438e093242d6db274fde801d4cae06f2092c728b2478559df58e837c2"
    "469ee4a4fa794e4bbc7f39bc026e3cb72c33b0888f25b4acf56a2a9804f1ce6d"
    "3d6e1dc6ca181d4b546179d55544aa7760c40d06741539c7e3cd9d2f6650b201"
    "3fd0eeb8c2b8e3d8d240ccae2d4c98320a7442e1c8d75a42d6e6cfa4c2eca179"
    "8d158c7aecdf82490f24bb9b38e108bcda12c3faf9a21141c3613b58367f922a"
    "aa26cd22f23d708dae699ad7cb40a8ad0b6e2784973dcb605684c08b8d6998c6"
    "9aac049921871ebb65301a4619ca80ecb485a31d744223ce8ddc2394828d6a80"
    "470c092f5ba413c3378fa6054255c6f9df4495862bbb3287681f931b687c888a"
    "bf844dfc8fc28331e579928cd12bd2390ae123cf03818d14dedde5c0c24c8ab0"
    "18bfca75ca096f2d531f3d1619e785f1ada437cab92e980558b3dce1474afb75"
    "bfedbf8ff54cb2618e0244c9ac0d3c66fb51598cd2db11f9be39791abe447c63"
    "094f7c453b7ff87cb5bb36b7c79efb0872d17058b83b15ab0866ad8a58656c5a"
    "7e20dbdf308b2461d97c0ec0024a2715055249cf3b478ddd4740de654f75ca68"
    "6e0d7345c69ed50cdc2a8b332b1f8824108ac937eb050585608ee734097fc090"
    "54fbff89eeaeea791f4a7ab1f9868294a4f9e27b42af8100cb9d59cef9645803";

}  // namespace

TEST(XtsUnits, MatchesIeee1619Vectors) {
    struct Case {
        uint64_t unit;
        const char* whole;  // the whole ciphertext where it is given here
        const char* head;   // its first 32 bytes
        const char* tail;   // its last 16 bytes
    };
    const Case kCases[] = {
        {0xff, kVector10, nullptr, nullptr},
        {0xffff, kVector11, nullptr, nullptr},
        {0xffffff, nullptr, "e387aaa58ba483afa7e8eb469778317ecf4cf573aa9d4eac23f2cdf914e4e200",
         "2263a1eef52dd6888c309f5a7d712826"},
        {0xffffffff, nullptr, "bf53d2dade78e822a4d949a9bc6766b01b06a8ef70d26748c6a7fc36d80ae4c5",
         "4c82f335abb152c4a93411373aaa8220"},
        {0xffffffffff, nullptr, "64497e5a831e4a932c09be3e5393376daa599548b816031d224bbf50a818ed23",
         "d609d273ad5b0d59631c531f6a0a57b9"},
    };
    // Keyed once for all cases, so the object must also carry nothing over from one unit or
    // direction to the next.
    XtsUnits units;
    ASSERT_TRUE(units.SetKey(Hex(kIeeeKey).data()));
    const Bytes plain = Counting(512);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.unit);
        Bytes cipher(512);
        // The standard's tweak is the sequence number as 16 little-endian bytes. A nonce of 0
        // leaves the upper eight at zero, which is what these vectors need.
        ASSERT_TRUE(units.Encrypt(0, c.unit, plain.data(), 512, cipher.data()));
        if (c.whole != nullptr) {
            EXPECT_EQ(ToHex(cipher), c.whole);
        } else {
            EXPECT_EQ(ToHex(cipher.data(), 32), c.head);
            // 496 + 16 = 512, so this compares the last AES block of the unit. Each block is
            // encrypted under a tweak stepped on from the one before, so a wrong step would show
            // here.
            EXPECT_EQ(ToHex(cipher.data() + 496, 16), c.tail);
        }
        Bytes back(512);
        ASSERT_TRUE(units.Decrypt(0, c.unit, cipher.data(), 512, back.data()));
        EXPECT_EQ(back, plain);
    }
}

TEST(XtsUnits, TweakCarriesUnitIndexThenNonce) {
    const Bytes key = RandomBytes(64);
    // The sixteen bytes of nonce and unit all differ, so a swapped half or a reversed byte order
    // changes the tweak and fails the comparison.
    const uint64_t nonce = 0x0102030405060708ull;
    const uint64_t unit = 0x1122334455667788ull;
    XtsUnits units;
    ASSERT_TRUE(units.SetKey(key.data()));
    const Bytes plain = RandomBytes(512);
    Bytes ours(512);
    ASSERT_TRUE(units.Encrypt(nonce, unit, plain.data(), 512, ours.data()));

    uint8_t tweak[16];
    // Both halves are little-endian, unit first: tweak[0] is 0x88 and tweak[7] is 0x11 from the
    // unit, tweak[8] is 0x08 and tweak[15] is 0x01 from the nonce.
    for (int i = 0; i < 8; ++i) {
        tweak[i] = static_cast<uint8_t>(unit >> (8 * i));
        tweak[8 + i] = static_cast<uint8_t>(nonce >> (8 * i));
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes reference(512);
    int written = 0;
    ASSERT_EQ(EVP_EncryptInit_ex2(ctx, EVP_aes_256_xts(), key.data(), tweak, nullptr), 1);
    // XTS takes a whole data unit in one update and writes it out at once, so the 512 bytes are
    // complete without a final call.
    ASSERT_EQ(EVP_EncryptUpdate(ctx, reference.data(), &written, plain.data(), 512), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(ours, reference);
}

TEST(XtsUnits, RefusesEqualKeyHalvesAndPartialUnits) {
    XtsUnits units;
    // XTS needs two different AES-256 keys. Here both 32-byte halves are the same, and a refused
    // key must leave the object without one.
    Bytes half = RandomBytes(32);
    Bytes doubled = half;
    doubled.insert(doubled.end(), half.begin(), half.end());
    EXPECT_FALSE(units.SetKey(doubled.data()));
    EXPECT_FALSE(units.IsKeyed());
    // A good key is set first, so that the refusals below can only come from the length and the
    // buffers.
    ASSERT_TRUE(units.SetKey(RandomBytes(64).data()));
    Bytes data(1024);
    EXPECT_FALSE(units.Encrypt(0, 0, data.data(), 100, data.data()));
    // The output starts 16 bytes into the input, so writing the first block would overwrite input
    // that has not been read yet. The buffer has 1024 bytes, so space is not the reason.
    EXPECT_FALSE(units.Encrypt(0, 0, data.data(), 512, data.data() + 16)) << "partial overlap";
}

TEST(StreamCipher, UsesXtsUnderHkdfKeysOfFekAndNonce) {
    const Bytes fek = RandomBytes(32);
    const uint64_t nonce = 0xA5A5000012345678ull;
    FekContextPtr ctx = MakeContext(fek, nonce, VARNORV_CRYPT_MODE_STREAM);
    const Bytes plain = RandomBytes(2048);
    // The call works in place, so it gets a copy and plain stays available for the reference.
    Bytes ours = plain;
    ASSERT_EQ(Encrypt(ctx.get(), ours.data(), 2048, ours.data(), 1024), 0);

    XtsUnits reference;
    // HKDF yields 64 bytes, two AES-256 keys. The label is part of the data format: another text
    // would give other keys, and streams already encrypted could no longer be read.
    ASSERT_TRUE(reference.SetKey(
        HkdfSha256(fek, nonce, "VarnOrvCrypt stream AES-256-XTS keys v1", 64).data()));
    Bytes expected(2048);
    // Byte offset 1024 is unit 1024 / 512 = 2, so the 2048 bytes cover units 2 to 5.
    ASSERT_TRUE(reference.Encrypt(nonce, 2, plain.data(), 2048, expected.data()));
    EXPECT_EQ(ours, expected);
}

TEST(StreamCipher, PiecesAtUnitOffsetsMatchTheWholeStream) {
    FekContextPtr ctx = MakeContext(RandomBytes(32), 77, VARNORV_CRYPT_MODE_STREAM);
    const size_t n = 16 * 512;
    const Bytes plain = RandomBytes(n);
    Bytes whole(n);
    ASSERT_EQ(Encrypt(ctx.get(), plain.data(), n, whole.data(), 0), 0);
    // Without this, a cipher that passed its input through would satisfy the comparisons below.
    EXPECT_NE(whole, plain);

    // Offset and length. The pieces join up without gaps: 0 to 512, to 2048, an empty one at 2048,
    // to 6144 and to 8192. The empty piece must succeed and change nothing.
    const std::pair<size_t, size_t> kPieces[] = {
        {0, 512}, {512, 3 * 512}, {2048, 0}, {2048, 8 * 512}, {6144, 4 * 512}};
    Bytes pieces = plain;
    for (const auto& [offset, length] : kPieces) {
        ASSERT_EQ(Encrypt(ctx.get(), pieces.data() + offset, static_cast<uint32_t>(length),
                          pieces.data() + offset, offset),
                  0);
    }
    EXPECT_EQ(pieces, whole);

    Bytes back = whole;
    // Decrypts in steps of three units, so most cuts differ from those above. The last step starts
    // at 7680 and is shortened to 8192 - 7680 = 512 bytes.
    for (size_t offset = 0; offset < n; offset += 1536) {
        size_t length = std::min<size_t>(1536, n - offset);
        ASSERT_EQ(Decrypt(ctx.get(), back.data() + offset, static_cast<uint32_t>(length),
                          back.data() + offset, offset),
                  0);
    }
    EXPECT_EQ(back, plain);
}

TEST(StreamCipher, DependsOnKeyNonceAndPosition) {
    const Bytes fek = RandomBytes(32);
    const Bytes plain(1024, 0);  // two equal units
    // Builds a new context for each call, so the results depend on key, nonce and offset alone and
    // not on earlier calls.
    auto encrypt = [&](const Bytes& key, uint64_t nonce, uint64_t offset) {
        FekContextPtr ctx = MakeContext(key, nonce, VARNORV_CRYPT_MODE_STREAM);
        Bytes out(1024);
        EXPECT_EQ(Encrypt(ctx.get(), plain.data(), 1024, out.data(), offset), 0);
        return out;
    };
    Bytes base = encrypt(fek, 1, 0);
    EXPECT_EQ(encrypt(fek, 1, 0), base) << "deterministic";
    // The two units hold the same plaintext, so the difference comes from the unit number in the
    // tweak.
    EXPECT_NE(Bytes(base.begin(), base.begin() + 512), Bytes(base.begin() + 512, base.end()));
    EXPECT_NE(encrypt(fek, 2, 0), base);
    EXPECT_NE(encrypt(RandomBytes(32), 1, 0), base);
    // This offset is unit 2^31. If it were cut to 32 bits it would become 0 and give the same
    // bytes as base.
    EXPECT_NE(encrypt(fek, 1, 1ull << 40), base);
}

TEST(StreamCipher, RefusesUnalignedCallsAndOtherModes) {
    FekContextPtr ctx = MakeContext(RandomBytes(32), 3, VARNORV_CRYPT_MODE_STREAM);
    Bytes data(2048);
    // Length and offset. The first three have a bad length at a good offset, the others a good
    // length at a bad offset, so each condition is tested by itself.
    const std::pair<uint32_t, uint64_t> kUnaligned[] = {{511, 0}, {513, 0},   {100, 0},
                                                        {512, 1}, {512, 256}, {1024, 511}};
    for (const auto& [length, offset] : kUnaligned) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Encrypt(ctx.get(), data.data(), length, data.data(), offset),
                  VARNORV_CRYPT_ERR_ARGUMENT);
        EXPECT_EQ(Decrypt(ctx.get(), data.data(), length, data.data(), offset),
                  VARNORV_CRYPT_ERR_ARGUMENT);
    }
    // Length and offset are aligned here and the shift is a whole unit, yet input 0 to 1024 and
    // output 512 to 1536 share a unit, so the call must be refused.
    EXPECT_EQ(Encrypt(ctx.get(), data.data(), 1024, data.data() + 512, 0),
              VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(Encrypt(ctx.get(), nullptr, 512, data.data(), 0), VARNORV_CRYPT_ERR_ARGUMENT);
    // Zero is a multiple of the unit size, so an empty call succeeds.
    EXPECT_EQ(Encrypt(ctx.get(), data.data(), 0, data.data(), 0), 0);
    // The arguments are valid for a stream, so the error must come from the mode of the context.
    FekContextPtr chunked = MakeContext(RandomBytes(32), 3, VARNORV_CRYPT_MODE_CHUNKED);
    EXPECT_EQ(Encrypt(chunked.get(), data.data(), 512, data.data(), 0), VARNORV_CRYPT_ERR_STATE);
}
