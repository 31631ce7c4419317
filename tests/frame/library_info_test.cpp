#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <string.h>

#include "varnorv/varnorv.h"

namespace {

TEST(LibraryInfo, VersionTableFlagsOnlyRowZero) {
    EXPECT_TRUE(ZAVIsVersionSupported(0));
    EXPECT_FALSE(ZAVIsVersionSupported(1));
    EXPECT_FALSE(ZAVIsVersionSupported(2));
    EXPECT_FALSE(ZAVIsVersionSupported(3));
    EXPECT_FALSE(ZAVIsVersionSupported(-1));
}

TEST(LibraryInfo, VersionStringsByIndex) {
    EXPECT_STREQ(ZAVGetVersionString(0), "undefined");
    EXPECT_STREQ(ZAVGetVersionString(1), "01.01");
    EXPECT_STREQ(ZAVGetVersionString(2), "02.00");
    EXPECT_EQ(ZAVGetVersionString(3), nullptr);
    EXPECT_EQ(ZAVGetVersionString(-1), nullptr);
    EXPECT_EQ(ZAVGetVersionString(INT32_MIN), nullptr);
}

TEST(LibraryInfo, BuildNumber) { EXPECT_STREQ(ZAVGetSDKBuildNumber(), "2.0.0 (Build 1130)"); }

class Sha256Check : public testing::Test {
  protected:
    void SetUp() override {
        SHA256(reinterpret_cast<const unsigned char*>(kData), sizeof(kData) - 1, digest);
    }
    const uint32_t length = sizeof(kData) - 1;
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(kData); }
    static constexpr char kData[] = "the quick brown fox";
    uint8_t digest[32] = {};
};

TEST_F(Sha256Check, MatchingDigestIsTrue) {
    EXPECT_TRUE(VerifySHA256Sum(data(), length, digest, 32));
}

TEST_F(Sha256Check, AnyDifferenceIsFalse) {
    for (size_t at : {size_t{0}, size_t{17}, size_t{31}}) {
        uint8_t changed[32];
        memcpy(changed, digest, sizeof(changed));
        changed[at] ^= 0x01;
        EXPECT_FALSE(VerifySHA256Sum(data(), length, changed, 32)) << "byte " << at;
    }
    EXPECT_FALSE(VerifySHA256Sum(data(), length - 1, digest, 32));
}

TEST_F(Sha256Check, ArgumentsAreCheckedBeforeHashing) {
    EXPECT_FALSE(VerifySHA256Sum(nullptr, length, digest, 32));
    EXPECT_FALSE(VerifySHA256Sum(data(), 0, digest, 32));
    EXPECT_FALSE(VerifySHA256Sum(data(), length, nullptr, 32));
    EXPECT_FALSE(VerifySHA256Sum(data(), length, digest, 20));
    EXPECT_FALSE(VerifySHA256Sum(data(), length, digest, 0));
    EXPECT_FALSE(VerifySHA256Sum(data(), length, digest, 33));
    EXPECT_FALSE(VerifySHA256Sum(data(), length, digest, -32));
}

}  // namespace
