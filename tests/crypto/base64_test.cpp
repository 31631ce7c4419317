/*
 * Pins the Base64 functions of the crypto library to the strict RFC 4648 form. Encode sizes its
 * buffer with Base64GetEncodeLength and turns bytes into text, and the vector and round-trip tests
 * hand that text to Base64Decode and compare. The size argument of Base64Decode goes in as the
 * buffer's capacity and comes back as the decoded length. Buffers prefilled with 0xEE reveal
 * writes past the result or during a refused call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto_test_util.h"
#include "varnorv/crypt.h"

using namespace crypto_test;

namespace {

// The reported length leaves out the terminating NUL, so the buffer gets one byte more. It is
// filled with 'x' so that the NUL found at position n must come from Base64Encode; the resize then
// drops it.
std::string Encode(const Bytes& data) {
    int32_t n = Base64GetEncodeLength(static_cast<uint32_t>(data.size()));
    EXPECT_GE(n, 0);
    std::string out(static_cast<size_t>(n) + 1, 'x');
    EXPECT_EQ(Base64Encode(data.data(), static_cast<uint32_t>(data.size()), &out[0]), 0);
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0') << "a NUL follows the text";
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
    const std::pair<const char*, const char*> kVectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : kVectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Encode(Text(plain)), text);
        // The longest vector decodes to 6 bytes, so out[size] stays inside the 8-byte buffer when
        // the guard byte is read.
        Bytes out(8, 0xEE);
        uint32_t size = static_cast<uint32_t>(out.size());
        ASSERT_EQ(Base64Decode(text, static_cast<uint32_t>(strlen(text)), out.data(), &size), 0);
        EXPECT_EQ(size, strlen(plain));
        EXPECT_EQ(std::string(out.begin(), out.begin() + size), plain);
        EXPECT_EQ(out[size], 0xEE) << "nothing is written past the decoded bytes";
    }
}

TEST(Base64, LengthsFollowTheBlockArithmetic) {
    EXPECT_EQ(Base64GetEncodeLength(0), 0);
    EXPECT_EQ(Base64GetEncodeLength(1), 4);
    EXPECT_EQ(Base64GetEncodeLength(20), 28);
    EXPECT_EQ(Base64GetEncodeLength(32), 44);
    EXPECT_EQ(Base64GetEncodeLength(48), 64);
    // The decode length is an upper bound that ignores padding: 44 / 4 * 3 = 33, although such a
    // text ends in one '=' and holds 32 bytes.
    EXPECT_EQ(Base64GetDecodeLength(44), 33) << "the text of a 32-byte key";
    EXPECT_EQ(Base64GetDecodeLength(4), 3);
    // One character makes no whole group of four, so it counts for nothing.
    EXPECT_EQ(Base64GetDecodeLength(1), 0);
    // Both results would exceed int32_t, for decoding 1073741823 * 3 = 3221225469, so a negative
    // value reports the overflow.
    EXPECT_LT(Base64GetEncodeLength(UINT32_MAX), 0);
    EXPECT_LT(Base64GetDecodeLength(UINT32_MAX), 0);
}

TEST(Base64, RoundTripsAcrossLengthsAndLargeBlocks) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{31}, size_t{32}, size_t{33},
                     size_t{1000}, size_t{800001}}) {
        SCOPED_TRACE(n);
        Bytes data = RandomBytes(n);
        std::string text = Encode(data);
        // Each started group of three bytes gives four characters: 31 bytes make 11 groups and 44
        // characters.
        ASSERT_EQ(text.size(), 4 * ((n + 2) / 3));
        Bytes back(n + 1);
        // The capacity is exactly n, while the extra byte in back keeps the buffer non-empty for n
        // = 0. Decoding must therefore count real bytes: one byte encodes to four characters and
        // needs room for one, not three.
        uint32_t size = static_cast<uint32_t>(n);
        ASSERT_EQ(Base64Decode(text.data(), static_cast<uint32_t>(text.size()), back.data(), &size),
                  0);
        ASSERT_EQ(size, n);
        back.resize(n);
        EXPECT_EQ(back, data);
    }
}

TEST(Base64, DecodesIntoTheExactCapacityAndNoLess) {
    // Two groups give a block bound of 6, but the two pads leave 4 bytes. Capacity 3 is refused
    // and 4 is enough, so the check uses the real length.
    const std::string text = "Zm9vYg==";
    Bytes out(4, 0xEE);
    uint32_t size = 3;
    EXPECT_EQ(Base64Decode(text.data(), 8, out.data(), &size), VARNORV_CRYPT_ERR_CAPACITY);
    EXPECT_EQ(size, 3u) << "a refused decode leaves the size alone";
    EXPECT_EQ(out, Bytes(4, 0xEE)) << "and writes nothing";
    size = 4;
    EXPECT_EQ(Base64Decode(text.data(), 8, out.data(), &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(out, Text("foob"));
}

TEST(Base64, RefusesTextsOutsideTheStrictForm) {
    // Most entries are a multiple of four long, so the length check cannot be what refuses them.
    // For the unused bits, 'h' is 33, binary 100001, and its low four bits belong to no byte;
    // "Zg==" is the valid spelling. The entry with a NUL needs its explicit length, or the string
    // would end there.
    const std::string kBad[] = {
        "Zm9",                        // not a whole group
        "Zm9vY",                      // likewise
        "Zm9v Zm9",                   // blank inside
        " Zm9vZm9",                   // leading blank
        "Zm9vZm9\n",                  // line break
        "Zm9v\r\nZm",                 // line break
        "Zm-v",                       // URL-safe alphabet
        "Zm_v",                       // URL-safe alphabet
        "Zm=v",                       // padding inside
        "Z===",                       // three pads
        "====",                       // nothing but pads
        "Zm9v====",                   // a group of pads
        "Zh==",                       // unused bits set
        "Zm9=",                       // unused bits set
        std::string("Zm9v\0Zm9", 8),  // NUL inside
        "Zm9v\xC3\xA9Zm",             // bytes beyond ASCII
    };
    for (const std::string& text : kBad) {
        SCOPED_TRACE(text);
        // Texts such as "Zm9v====" begin with a valid group, so an untouched buffer shows that the
        // whole text is checked before output starts.
        Bytes out(16, 0xEE);
        uint32_t size = 16;
        EXPECT_EQ(Base64Decode(text.data(), static_cast<uint32_t>(text.size()), out.data(), &size),
                  VARNORV_CRYPT_ERR_INPUT);
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(out, Bytes(16, 0xEE));
    }
}

TEST(Base64, RefusesMissingArguments) {
    uint8_t out[4];
    uint32_t size = 4;
    char text[8];
    EXPECT_EQ(Base64Decode("Zm9v", 4, out, nullptr), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(Base64Decode(nullptr, 4, out, &size), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(Base64Decode("Zm9v", 4, nullptr, &size), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(Base64Encode(out, 3, nullptr), VARNORV_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(Base64Encode(nullptr, 3, text), VARNORV_CRYPT_ERR_ARGUMENT);
    // A null output is accepted when there is nothing to decode, and the size is still set, here
    // from 4 to 0.
    EXPECT_EQ(Base64Decode("", 0, nullptr, &size), 0);
    EXPECT_EQ(size, 0u);
}
