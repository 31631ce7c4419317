/*
 * Checks the library's CRC-32, SHA and HMAC functions against published values and their refusals.
 * The SHA and HMAC calls take a length that goes in as the buffer's capacity and comes back as the
 * digest size, so it has to be set again before each call that needs more room. The HMAC takes its
 * key from a FEK context, so those tests build one per key through MakeContext.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto_test_util.h"
#include "varnorv/crypt.h"

using namespace crypto_test;

TEST(Crc, MatchesTheCheckValueAndContinuesFromItsSeed) {
    const Bytes data = Text("123456789");
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    EXPECT_EQ(CalculateCRC(0, data.data(), 9), 0xCBF43926u);
    // The finished CRC of "1234" serves as the seed for "56789" and must give the value of the
    // whole, so callers can feed data in pieces without any conversion between them.
    uint32_t head = CalculateCRC(0, data.data(), 4);
    EXPECT_EQ(CalculateCRC(head, data.data() + 4, 5), 0xCBF43926u);
    // Null data returns the seed even though the length says 9.
    EXPECT_EQ(CalculateCRC(0x1234u, nullptr, 9), 0x1234u) << "no data adds nothing";
    EXPECT_EQ(CalculateCRC(0x1234u, data.data(), 0), 0x1234u);
}

TEST(ShaSum, MatchesFips180Vectors) {
    struct Case {
        uint32_t kind;
        std::string data;
        const char* digest;
    };
    const Case kCases[] = {
        {VARNORV_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {VARNORV_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {VARNORV_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.digest);
        uint8_t digest[128] = {};
        uint32_t length = sizeof(digest);
        // The empty message is passed as a null pointer with length 0, which the function accepts;
        // null with a non-zero length is refused in the next test.
        const uint8_t* data =
            c.data.empty() ? nullptr : reinterpret_cast<const uint8_t*>(c.data.data());
        int32_t result =
            CalculateSHAsum(c.kind, data, static_cast<uint32_t>(c.data.size()), digest, &length);
        // Success returns the digest size, not 0. Two hex digits stand for one byte, so 40 digits
        // mean 20 bytes for SHA-1 and 64 mean 32 for SHA-256.
        EXPECT_EQ(result, static_cast<int32_t>(strlen(c.digest) / 2));
        EXPECT_EQ(length, static_cast<uint32_t>(result));
        EXPECT_EQ(ToHex(digest, length), c.digest);
    }
}

TEST(ShaSum, RefusesOtherKindsAndShortCapacity) {
    uint8_t digest[32];
    const uint8_t data[] = {1, 2, 3};
    for (uint32_t kind : {0u, 3u, 5u}) {
        uint32_t length = sizeof(digest);
        EXPECT_EQ(CalculateSHAsum(kind, data, 3, digest, &length), VARNORV_CRYPT_ERR_ARGUMENT);
    }
    // One byte short of SHA-1's 20, and 31 below is one short of SHA-256's 32. A refusal leaves
    // the length as the caller set it and does not report the size needed.
    uint32_t length = 19;
    EXPECT_EQ(CalculateSHAsum(VARNORV_SHA1, data, 3, digest, &length), VARNORV_CRYPT_ERR_CAPACITY);
    EXPECT_EQ(length, 19u);
    length = 31;
    EXPECT_EQ(CalculateSHAsum(VARNORV_SHA256, data, 3, digest, &length),
              VARNORV_CRYPT_ERR_CAPACITY);
    // The capacity is now sufficient, so only the null data can cause the refusal.
    length = 32;
    EXPECT_EQ(CalculateSHAsum(VARNORV_SHA256, nullptr, 3, digest, &length),
              VARNORV_CRYPT_ERR_ARGUMENT);
}

TEST(Hmac, MatchesRfc4231VectorsKeyedWithTheFek) {
    struct Case {
        Bytes key;
        Bytes data;
        const char* sha256;
        const char* sha384;
    };
    // The key of the fourth RFC 4231 case is the bytes 01 to 19 in hex, 25 in all.
    Bytes key4;
    for (uint8_t i = 1; i <= 25; ++i) {
        key4.push_back(i);
    }
    const Case kCases[] = {
        {Bytes(20, 0x0b), Text("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b"
         "2fa9cb6"},
        {Text("Jefe"), Text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecf"
         "ab21649"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e10"
         "1a34f27"},
        {key4, Bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c"
         "674cffb"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sha256);
        // The MAC takes the key bytes as they are, whichever content cipher the context has.
        for (uint32_t mode : {VARNORV_CRYPT_MODE_STREAM, VARNORV_CRYPT_MODE_CHUNKED}) {
            // The nonce of 7 plays no part in the expected values, which depend on key and data
            // alone.
            FekContextPtr ctx = MakeContext(c.key, 7, mode);
            ASSERT_TRUE(ctx);
            uint8_t mac[48] = {};
            uint32_t length = sizeof(mac);
            ASSERT_EQ(CalculateHMAC(ctx.get(), VARNORV_HMAC_SHA256, c.data.data(),
                                    static_cast<uint32_t>(c.data.size()), mac, &length, 1),
                      0);
            EXPECT_EQ(ToHex(mac, length), c.sha256);
            // The first call left 32 here. Without the reset the SHA-384 call would be refused,
            // since it needs 48 bytes.
            length = sizeof(mac);
            ASSERT_EQ(CalculateHMAC(ctx.get(), VARNORV_HMAC_SHA384, c.data.data(),
                                    static_cast<uint32_t>(c.data.size()), mac, &length, 1),
                      0);
            EXPECT_EQ(ToHex(mac, length), c.sha384);
        }
    }
}

TEST(Hmac, RefusesOtherKindsFlagsShortCapacityAndMissingKey) {
    FekContextPtr ctx = MakeContext(Bytes(32, 1), 7, VARNORV_CRYPT_MODE_STREAM);
    const uint8_t data[] = {1, 2, 3};
    uint8_t mac[48];
    uint32_t length = sizeof(mac);
    // The capacity is 48 in these loops, enough for both HMAC kinds, so the kind or the flag is
    // what gets refused.
    for (uint32_t kind : {0u, 1u, 4u}) {
        EXPECT_EQ(CalculateHMAC(ctx.get(), kind, data, 3, mac, &length, 1),
                  VARNORV_CRYPT_ERR_ARGUMENT);
    }
    // The last argument has to be 1; both neighbouring values are refused.
    for (uint8_t flag : {0, 2}) {
        EXPECT_EQ(CalculateHMAC(ctx.get(), VARNORV_HMAC_SHA384, data, 3, mac, &length, flag),
                  VARNORV_CRYPT_ERR_ARGUMENT);
    }
    // Each capacity is one byte below the tag size: 31 for SHA-256's 32 and 47 for SHA-384's 48.
    length = 31;
    EXPECT_EQ(CalculateHMAC(ctx.get(), VARNORV_HMAC_SHA256, data, 3, mac, &length, 1),
              VARNORV_CRYPT_ERR_CAPACITY);
    length = 47;
    EXPECT_EQ(CalculateHMAC(ctx.get(), VARNORV_HMAC_SHA384, data, 3, mac, &length, 1),
              VARNORV_CRYPT_ERR_CAPACITY);
    EXPECT_EQ(length, 47u);
    FekContextPtr keyless = MakeContext({}, 0, VARNORV_CRYPT_MODE_STREAM);
    // Room is restored first, so that the missing key and not the short buffer decides the result:
    // a state error, since the context itself is valid.
    length = sizeof(mac);
    EXPECT_EQ(CalculateHMAC(keyless.get(), VARNORV_HMAC_SHA384, data, 3, mac, &length, 1),
              VARNORV_CRYPT_ERR_STATE);
}
