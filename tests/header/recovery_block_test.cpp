/*
 * Checks how the recovery block of a version-1 header is sized, built from the recovery settings,
 * left out when they are unusable, and recognised again by its head. The block begins with 16
 * plain bytes, four 32-bit words for magic, version, data length and CRC, followed by encrypted
 * data that holds the 72-byte container header, the records text and a zero fill. The settings
 * belong to the whole process and are kept once read, so a test installs them before it generates
 * a header, and the fixture removes them afterwards. Tests that look inside a block decrypt it
 * with a key and nonce of their own choosing.
 */
#include "header/recovery_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/v1_formats_fixture.h"

using namespace varnorv;

namespace {

using v1_formats::NewGeneratedHeader;
using v1_formats::ReadU32;
using v1_formats::TestHeader;
using v1_formats::UseRecoverySettings;

// Turns each pair of hexadecimal digits into one byte, so 64 digits give 32 bytes. The first digit
// of a pair is tested before the second, which keeps the loop from reading past the terminator; a
// single digit left at the end is dropped.
std::vector<uint8_t> KeyBytes(const char* hex) {
    std::vector<uint8_t> key;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        key.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return key;
}

// The plain data of a block, decrypted with the given settings as the recovering party would.
std::vector<uint8_t> DecryptBlock(const uint8_t* block, const std::vector<uint8_t>& key,
                                  uint64_t nonce, const char* algorithm) {
    const uint32_t dataLength = ReadU32(block + 8);
    std::vector<uint8_t> plain(dataLength);
    FEKContext* context = nullptr;
    // Uses EXPECT because ASSERT returns without a value and so does not compile in a function
    // that returns a vector.
    EXPECT_EQ(InitFEKContext(&context, key.data(), static_cast<uint32_t>(key.size()), nonce,
                             algorithm, VARNORV_CRYPT_MODE_STREAM),
              0);
    // The data starts behind the 16-byte head. Stream mode keeps the length, so a buffer of the
    // encrypted size is enough.
    EXPECT_EQ(Decrypt(context, block + 16, dataLength, plain.data(), 0), 0);
    CleanupFEKContext(context);
    return plain;
}

class RecoveryBlock : public ::testing::Test {
  protected:
    // The settings outlive a single test, so they are removed here. This also runs when an ASSERT
    // has ended the test early.
    void TearDown() override { UseRecoverySettings(nullptr); }
};

// The size is 16 plus the sum of 72, the XML length and 1, rounded up to a multiple of 512. For
// 439 the sum is 512, which gives 528; for 440 it is 513, which rounds to 1024 and gives 1040.
TEST(RecoveryBlockRule, SizeFollowsTheXmlLength) {
    const struct {
        uint32_t xmlLength;
        uint64_t size;
    } cases[] = {{0, 528}, {439, 528}, {440, 1040}, {951, 1040}, {952, 1552}, {1500, 2064}};
    for (const auto& c : cases) {
        EXPECT_EQ(RecoveryBlockSizeFor(c.xmlLength), c.size) << c.xmlLength;
        EXPECT_EQ((c.size - 16) % 512, 0u);
        // The extra 1 leaves room for at least one zero byte behind the records.
        EXPECT_GE(c.size - 16, 72u + c.xmlLength + 1);
    }
    // The largest XML length needs more than 32 bits for its block size, so the sum must be formed
    // in 64 bits and not wrap to a small number.
    EXPECT_GT(RecoveryBlockSizeFor(UINT32_MAX), uint64_t{UINT32_MAX});
}

TEST_F(RecoveryBlock, DecryptsToTheContainerHeaderAndRecords) {
    v1_formats::UseValidRecoverySettings();
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_EQ(header->GetStatus(), ZAV_OK);
    ASSERT_FALSE(header->recoveryData.empty());
    const uint8_t* block = header->recoveryData.data();
    const std::string xml = header->RecordsText();

    EXPECT_EQ(header->recoverySize, RecoveryBlockSizeFor(static_cast<uint32_t>(xml.size())));
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(ReadU32(block), kRecoveryMagic);
    EXPECT_EQ(ReadU32(block + 4), kHeaderVersion1);
    EXPECT_EQ(ReadU32(block + 8), header->recoverySize - 16);
    // The CRC is taken over the encrypted bytes, so a block can be checked without the recovery
    // key.
    EXPECT_EQ(ReadU32(block + 12), CalculateCRC(0, block + 16, header->recoverySize - 16));

    const std::vector<uint8_t> plain =
        DecryptBlock(block, KeyBytes(v1_formats::kRecoveryKeyHex), v1_formats::kRecoveryNonce,
                     header->GetFEKAlgorithm());
    ContainerHeader expected = header->containerHeader;
    // The container header inside the block carries zero as its body CRC, so the expected copy has
    // to be cleared before the comparison.
    expected.bodyCrc = 0;
    expected.bodyLength -= header->recoverySize;  // built before the block was counted
    EXPECT_EQ(memcmp(plain.data(), &expected, sizeof(expected)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.data()) + 72, xml.size()), xml);
    // Everything behind the records has to be zero. ASSERT stops at the first wrong byte instead
    // of reporting up to several hundred.
    for (size_t i = 72 + xml.size(); i < plain.size(); ++i) {
        ASSERT_EQ(plain[i], 0) << i;
    }
}

TEST_F(RecoveryBlock, OtherSettingsDoNotDecryptIt) {
    v1_formats::UseValidRecoverySettings();
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_FALSE(header->recoveryData.empty());
    std::vector<uint8_t> otherKey = KeyBytes(v1_formats::kRecoveryKeyHex);
    // Changes a single bit of the key, the smallest possible difference.
    otherKey[0] ^= 1;
    const std::vector<uint8_t> plain =
        DecryptBlock(header->recoveryData.data(), otherKey, v1_formats::kRecoveryNonce,
                     header->GetFEKAlgorithm());
    // Stream decryption reports no error for a wrong key; it simply yields other bytes. Only the
    // content can tell, here the magic at the start of the container header.
    EXPECT_NE(memcmp(plain.data(), &header->containerHeader.magic1, 4), 0);
}

TEST_F(RecoveryBlock, MissingOrMalformedSettingsBuildNoBlock) {
    const std::string key = v1_formats::kRecoveryKeyHex;
    const std::string nonce = v1_formats::kRecoveryNonceHex;
    // Each content breaks one rule of the file: a line of exactly 64 hexadecimal digits, then a
    // line of exactly 16 that is not zero, and nothing else. Cutting the first character off the
    // key or nonce makes it one digit short.
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"empty file", ""},
        {"key only", key + "\n"},
        {"key of 63 digits", key.substr(1) + "\n" + nonce + "\n"},
        {"key of 65 digits", key + "0\n" + nonce + "\n"},
        {"nonce of 15 digits", key + "\n" + nonce.substr(1) + "\n"},
        {"key not hexadecimal", "g" + key.substr(1) + "\n" + nonce + "\n"},
        {"nonce not hexadecimal", key + "\n" + nonce.substr(1) + "x\n"},
        {"nonce zero", key + "\n0000000000000000\n"},
        {"third line", key + "\n" + nonce + "\nextra\n"},
        {"blank line between", key + "\n\n" + nonce + "\n"},
        {"blanks around", " " + key + "\n" + nonce + "\n"},
        {"one line", key + nonce},
    };
    for (const auto& c : cases) {
        UseRecoverySettings(&c.content);
        std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
        // An absent block is only a warning: the header stays valid and usable.
        EXPECT_EQ(header->GetStatus(), ZAV_WARN_NO_RECOVERY_BLOCK) << c.what;
        EXPECT_TRUE(header->IsValid()) << c.what;
        EXPECT_TRUE(header->recoveryData.empty()) << c.what;
        EXPECT_EQ(header->BuildRecoveryData(), ZAV_WARN_NO_RECOVERY_BLOCK) << c.what;
    }

    // Null means that no settings are installed at all, unlike the empty string in the first case,
    // which installs an empty file.
    UseRecoverySettings(nullptr);
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    EXPECT_EQ(header->GetStatus(), ZAV_WARN_NO_RECOVERY_BLOCK);
    EXPECT_EQ(header->recoverySize, 0u);

    setenv(kRecoveryFileVariable, (v1_formats::TestDirectory() + "/no-such-file").c_str(), 1);
    // Without the reset, the result of the previous reading would still be used and the new path
    // would never be tried.
    ResetRecoverySettingsForTesting();
    EXPECT_EQ(header->BuildRecoveryData(), ZAV_WARN_NO_RECOVERY_BLOCK);
}

TEST_F(RecoveryBlock, SettingsLineEndsAndLetterCase) {
    std::string upper = v1_formats::kRecoveryKeyHex;
    for (char& c : upper) {
        c = static_cast<char>(toupper(c));
    }
    // Covers Windows line ends, a last line without a line end, and digits in upper case. All
    // three spell the same key and nonce, so the block must decrypt with the usual ones.
    const std::string variants[] = {
        std::string(v1_formats::kRecoveryKeyHex) + "\r\n" + v1_formats::kRecoveryNonceHex + "\r\n",
        std::string(v1_formats::kRecoveryKeyHex) + "\n" + v1_formats::kRecoveryNonceHex,
        upper + "\n" + "0123456789ABCDEF\n",
    };
    for (const std::string& content : variants) {
        UseRecoverySettings(&content);
        std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
        ASSERT_EQ(header->GetStatus(), ZAV_OK) << content;
        const std::vector<uint8_t> plain =
            DecryptBlock(header->recoveryData.data(), KeyBytes(v1_formats::kRecoveryKeyHex),
                         v1_formats::kRecoveryNonce, header->GetFEKAlgorithm());
        EXPECT_EQ(ReadU32(plain.data()), kContainerMagic1) << content;
    }
}

TEST_F(RecoveryBlock, SettingsAreReadOnce) {
    v1_formats::UseValidRecoverySettings();
    std::unique_ptr<TestHeader> first(NewGeneratedHeader("report.txt"));
    ASSERT_EQ(first->GetStatus(), ZAV_OK);
    // A later change of the file is not seen until the settings are read again.
    const std::string other = std::string(64, 'f') + "\n" + "00000000000000ff\n";
    v1_formats::WriteFile("recovery-settings.txt", other);
    std::unique_ptr<TestHeader> second(NewGeneratedHeader("report.txt"));
    ASSERT_EQ(second->GetStatus(), ZAV_OK);
    const std::vector<uint8_t> plain =
        DecryptBlock(second->recoveryData.data(), KeyBytes(v1_formats::kRecoveryKeyHex),
                     v1_formats::kRecoveryNonce, second->GetFEKAlgorithm());
    EXPECT_EQ(ReadU32(plain.data()), kContainerMagic1);
}

TEST_F(RecoveryBlock, NothingToProtectKeepsThePresentBlock) {
    v1_formats::UseValidRecoverySettings();
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_FALSE(header->recoveryData.empty());
    const std::vector<uint8_t> before(header->recoveryData.data(),
                                      header->recoveryData.data() + header->recoverySize);
    // A zero nonce makes the header count as not ready, which must stop the build before it
    // touches the present block.
    header->containerHeader.nonce = 0;
    EXPECT_EQ(header->BuildRecoveryData(), ZAV_ERR_NOT_READY);
    ASSERT_EQ(header->recoverySize, before.size());
    EXPECT_EQ(memcmp(header->recoveryData.data(), before.data(), before.size()), 0);
    // The layout then still counts the block the body carries.
    EXPECT_EQ(header->UpdateLayout(), ZAV_WARN_NO_RECOVERY_BLOCK);
    const ContainerHeader& h = header->containerHeader;
    // The body begins after the 72-byte container header, so its length is the end of the template
    // less 72, plus the recovery block.
    EXPECT_EQ(h.bodyLength, h.templateOffset + h.templateLength - 72 + header->recoverySize);

    TestHeader empty;
    EXPECT_EQ(empty.BuildRecoveryData(), ZAV_ERR_NOT_READY);
}

TEST_F(RecoveryBlock, UsableBlockCheck) {
    v1_formats::UseValidRecoverySettings();
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_FALSE(header->recoveryData.empty());
    std::vector<uint8_t> block(header->recoveryData.data(),
                               header->recoveryData.data() + header->recoverySize);
    uint32_t size = 0;
    EXPECT_TRUE(IsUsableRecoveryBlock(block.data(), block.size(), &size));
    EXPECT_EQ(size, block.size());
    // One byte less than the head announces is enough to refuse the block, and 15 bytes do not
    // even hold the head.
    EXPECT_FALSE(IsUsableRecoveryBlock(block.data(), block.size() - 1, &size));
    EXPECT_FALSE(IsUsableRecoveryBlock(block.data(), 15, &size));
    EXPECT_FALSE(IsUsableRecoveryBlock(nullptr, block.size(), &size));

    const struct {
        const char* what;
        size_t offset;
        uint8_t value;
    } damages[] = {
        {"data byte", 100, 0},
        {"magic", 0, 1},
        {"CRC", 12, 0},
    };
    for (const auto& d : damages) {
        std::vector<uint8_t> damaged = block;
        // A value of 0 in the table stands for flipping the lowest bit, because an XOR with 0
        // would leave the block undamaged.
        damaged[d.offset] ^= d.value == 0 ? 0x01 : d.value;
        EXPECT_FALSE(IsUsableRecoveryBlock(damaged.data(), damaged.size(), &size)) << d.what;
    }
    std::vector<uint8_t> versionChanged = block;
    // The CRC covers only the data from offset 16 on, so it still matches after this change.
    versionChanged[4] ^= 0xff;  // the version word is not examined
    EXPECT_TRUE(IsUsableRecoveryBlock(versionChanged.data(), versionChanged.size(), &size));
    std::vector<uint8_t> noData = block;
    // Clears the length and the CRC word together, so the block announces no data.
    memset(noData.data() + 8, 0, 8);
    EXPECT_FALSE(IsUsableRecoveryBlock(noData.data(), noData.size(), &size));
    std::vector<uint8_t> huge = block;
    // The length becomes 0xffffffff. Adding the 16 bytes of the head in 32 bits would wrap to 15
    // and seem to fit, so the size check has to withstand that.
    memset(huge.data() + 8, 0xff, 4);
    EXPECT_FALSE(IsUsableRecoveryBlock(huge.data(), huge.size(), &size));
}

}  // namespace
