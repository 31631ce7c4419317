/*
 * Checks the life of a FEK context and the library's random helpers. InitFEKContext copies the
 * caller's key and nonce, or in stream mode makes a keyless context that refuses to encrypt until
 * GenerateFEKAndNonce has filled it. Contexts come from MakeContext, which frees them at the end
 * of scope, except where a test needs a failing init or a struct the library did not create.
 */
#include <gtest/gtest.h>

#include "crypto_test_util.h"
#include "varnorv/crypt.h"

using namespace crypto_test;

TEST(FekContext, HoldsItsOwnCopyOfKeyLengthAndNonce) {
    Bytes fek = RandomBytes(32);
    FekContextPtr ctx = MakeContext(fek, 0x1122334455667788ull, VARNORV_CRYPT_MODE_STREAM);
    ASSERT_TRUE(ctx);
    EXPECT_NE(ctx->fek, fek.data());
    EXPECT_EQ(FekOf(ctx.get()), fek);
    EXPECT_EQ(ctx->nonce, 0x1122334455667788ull);
    // Changing the caller's buffer after the init must not reach the context.
    fek[0] ^= 1;
    EXPECT_NE(FekOf(ctx.get()), fek) << "the caller's buffer is not referenced";
}

TEST(FekContext, TakesKeysOfOneToMaximumLength) {
    // Covers both ends of the accepted range; a length of 0 and one byte over the maximum are
    // handled in the next test.
    for (size_t n : {size_t{1}, size_t{16}, size_t{32}, size_t{VARNORV_CRYPT_MAX_FEK}}) {
        for (uint32_t mode : {VARNORV_CRYPT_MODE_STREAM, VARNORV_CRYPT_MODE_CHUNKED}) {
            FekContextPtr ctx = MakeContext(RandomBytes(n), 9, mode);
            ASSERT_TRUE(ctx);
            EXPECT_EQ(ctx->fekLength, static_cast<int32_t>(n));
        }
    }
}

TEST(FekContext, RefusesBadArgumentsAndLeavesTheOutPointer) {
    struct Case {
        const char* what;
        bool withOut;
        bool withKey;
        uint32_t length;
        uint32_t mode;
        int32_t expected;
    };
    // A missing key is an argument error when a length was promised, but a state error in chunked
    // mode with length 0, because only stream contexts may wait for their key.
    const Case kCases[] = {
        {"no out pointer", false, true, 32, VARNORV_CRYPT_MODE_STREAM, VARNORV_CRYPT_ERR_ARGUMENT},
        {"mode 0", true, true, 32, 0, VARNORV_CRYPT_ERR_ARGUMENT},
        {"mode 3", true, true, 32, 3, VARNORV_CRYPT_ERR_ARGUMENT},
        {"length without key", true, false, 32, VARNORV_CRYPT_MODE_STREAM,
         VARNORV_CRYPT_ERR_ARGUMENT},
        {"key too long", true, true, VARNORV_CRYPT_MAX_FEK + 1, VARNORV_CRYPT_MODE_STREAM,
         VARNORV_CRYPT_ERR_ARGUMENT},
        {"chunks without key", true, false, 0, VARNORV_CRYPT_MODE_CHUNKED, VARNORV_CRYPT_ERR_STATE},
        {"chunks with empty key", true, true, 0, VARNORV_CRYPT_MODE_CHUNKED,
         VARNORV_CRYPT_ERR_STATE},
    };
    // One byte longer than the maximum, so the too-long case still points at real memory of the
    // stated length.
    Bytes key(VARNORV_CRYPT_MAX_FEK + 1, 7);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FEKContext sentinel{};
        // Starts at a known address and not at null, so the check after the call can tell an
        // untouched pointer from one that was cleared.
        FEKContext* out = &sentinel;
        EXPECT_EQ(InitFEKContext(c.withOut ? &out : nullptr, c.withKey ? key.data() : nullptr,
                                 c.length, 5, nullptr, c.mode),
                  c.expected);
        EXPECT_EQ(out, &sentinel);
    }
}

TEST(FekContext, KeylessStreamContextWaitsForItsKey) {
    FekContextPtr ctx = MakeContext({}, 0, VARNORV_CRYPT_MODE_STREAM);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->fek, nullptr);
    EXPECT_EQ(ctx->fekLength, 0);
    Bytes unit(512);
    // The missing key gives a state error, not an argument error: the same call works once a key
    // has been generated, as the next test shows.
    EXPECT_EQ(Encrypt(ctx.get(), unit.data(), 512, unit.data(), 0), VARNORV_CRYPT_ERR_STATE);
}

TEST(FekContext, GeneratesFreshKeysAndNonZeroNonces) {
    FekContextPtr a = MakeContext({}, 0, VARNORV_CRYPT_MODE_STREAM);
    FekContextPtr b = MakeContext({}, 0, VARNORV_CRYPT_MODE_STREAM);
    ASSERT_EQ(GenerateFEKAndNonce(a.get()), 0);
    ASSERT_EQ(GenerateFEKAndNonce(b.get()), 0);
    EXPECT_EQ(a->fekLength, 32);
    EXPECT_NE(a->nonce, 0u);
    EXPECT_NE(FekOf(a.get()), FekOf(b.get()));
    EXPECT_NE(a->nonce, b->nonce);

    // The generated key is the one the content cipher uses.
    Bytes plain = RandomBytes(1024);
    Bytes viaGenerated = plain;
    ASSERT_EQ(Encrypt(a.get(), viaGenerated.data(), 1024, viaGenerated.data(), 0), 0);
    // A context built from the generated key and nonce must encrypt alike. It would not if
    // generation changed the visible fields but left the cipher on other key material.
    FekContextPtr same = MakeContext(FekOf(a.get()), a->nonce, VARNORV_CRYPT_MODE_STREAM);
    Bytes viaGiven = plain;
    ASSERT_EQ(Encrypt(same.get(), viaGiven.data(), 1024, viaGiven.data(), 0), 0);
    EXPECT_EQ(viaGenerated, viaGiven);
}

TEST(FekContext, HandlesTheLibraryDidNotMakeAreRefused) {
    CleanupFEKContext(nullptr);
    // The fields look like a usable 32-byte key, yet the library refuses the struct with an
    // argument error. It must not go into a FekContextPtr, whose deleter would pass a stack object
    // to CleanupFEKContext.
    FEKContext forged{};
    uint8_t key[32] = {};
    forged.fek = key;
    forged.fekLength = 32;
    Bytes unit(512);
    EXPECT_EQ(Encrypt(&forged, unit.data(), 512, unit.data(), 0), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(GenerateFEKAndNonce(&forged), VARNORV_CRYPT_ERR_ARGUMENT);
    uint32_t plainSize = 0;
    EXPECT_EQ(GetChunkEncryptionSizes(&forged, &plainSize, nullptr), VARNORV_CRYPT_ERR_ARGUMENT);
}

TEST(Random, PaddingFillsOnlyThePadAndCountsIt) {
    Bytes buffer(1024, 0xAB);
    // Of a 512-byte unit 100 bytes are in use, so 412 are filled and that count is returned. The
    // checks on both neighbours must run before the next call, which overwrites the first 100
    // bytes.
    EXPECT_EQ(GeneratePadding(buffer.data(), 512, 100), 412);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 100), Bytes(100, 0xAB));
    EXPECT_EQ(Bytes(buffer.begin() + 512, buffer.end()), Bytes(512, 0xAB));
    EXPECT_NE(Bytes(buffer.begin() + 100, buffer.begin() + 512), Bytes(412, 0xAB));
    EXPECT_EQ(GeneratePadding(buffer.data(), 512, 0), 512) << "a whole unit of pad";
    EXPECT_EQ(GeneratePadding(buffer.data(), 512, 512), 0);
    // More bytes in use than the unit holds would make the pad negative, so this is refused.
    EXPECT_EQ(GeneratePadding(buffer.data(), 100, 512), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(GeneratePadding(nullptr, 512, 100), VARNORV_CRYPT_ERR_ARGUMENT);
}

TEST(Random, RandomBytesCountTheirLength) {
    Bytes a(64), b(64);
    EXPECT_EQ(GenerateRandom(a.data(), 64), 64);
    EXPECT_EQ(GenerateRandom(b.data(), 64), 64);
    // Two independent 64-byte draws agree with a chance of 1 in 2^512, so a match means the
    // generator is not random.
    EXPECT_NE(a, b);
    // Asking for no bytes succeeds and returns 0, so 0 is not a sign of failure; errors have their
    // own codes.
    EXPECT_EQ(GenerateRandom(a.data(), 0), 0);
    EXPECT_EQ(GenerateRandom(nullptr, 8), VARNORV_CRYPT_ERR_ARGUMENT);
}
