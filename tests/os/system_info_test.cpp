#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "varnorv/os.h"

namespace {

std::string ComputerName() {
    char buffer[256] = {};
    uint32_t size = sizeof(buffer);
    EXPECT_TRUE(GetComputerNameExA(ComputerNameDnsFullyQualified, buffer, &size));
    EXPECT_EQ(size, strlen(buffer));
    return buffer;
}

TEST(ComputerName, FullyQualifiedNameFollowsTheSizeProtocol) {
    const std::string name = ComputerName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of(" \t\n"), std::string::npos);

    // Too small by the NUL: refused, the needed size given, the buffer left as it was.
    char buffer[256];
    memset(buffer, 'x', sizeof(buffer));
    uint32_t size = static_cast<uint32_t>(name.size());
    EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsFullyQualified, buffer, &size));
    EXPECT_EQ(size, name.size() + 1);
    EXPECT_EQ(buffer[0], 'x');

    size = static_cast<uint32_t>(name.size() + 1);
    EXPECT_TRUE(GetComputerNameExA(ComputerNameDnsFullyQualified, buffer, &size));
    EXPECT_EQ(size, name.size());
    EXPECT_EQ(std::string(buffer), name);

    size = 0;
    EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsFullyQualified, nullptr, &size));
    EXPECT_EQ(size, name.size() + 1);
}

TEST(ComputerName, OtherFormatsAreRefused) {
    char buffer[256] = {};
    uint32_t size = sizeof(buffer);
    EXPECT_FALSE(GetComputerNameExA(static_cast<COMPUTER_NAME_FORMAT>(0), buffer, &size));
    EXPECT_EQ(buffer[0], '\0');
}

// Callers rely on these answers to take their fallbacks.
TEST(SystemFacts, WindowsOnlyFactsAnswerAsTheFailingCall) {
    OSVERSIONINFOEXA info;
    memset(&info, 0xab, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(info.wProductType, 0xab);

    char directory[260] = {};
    EXPECT_EQ(GetSystemDirectoryA(directory, sizeof(directory)), 0u);

    uint32_t handle = 1;
    EXPECT_EQ(GetFileVersionInfoSizeA("/bin/sh", &handle), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
}

constexpr uint32_t kBase64NoLineBreaks = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;

TEST(BinaryToText, Base64WithoutLineBreaksAndItsSizeProtocol) {
    // Long enough that a line-breaking encoder would have broken it.
    const std::string data(100, 'A');
    std::string expected;
    for (int i = 0; i < 33; ++i) {
        expected += "QUFB";
    }
    expected += "QQ==";
    uint32_t length = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    ASSERT_TRUE(CryptBinaryToStringA(bytes, 100, kBase64NoLineBreaks, nullptr, &length));
    EXPECT_EQ(length, expected.size() + 1);

    std::string text(expected.size() + 1, 'x');
    length = static_cast<uint32_t>(expected.size());
    EXPECT_FALSE(CryptBinaryToStringA(bytes, 100, kBase64NoLineBreaks, &text[0], &length));
    EXPECT_EQ(text, std::string(expected.size() + 1, 'x'));

    length = static_cast<uint32_t>(text.size());
    ASSERT_TRUE(CryptBinaryToStringA(bytes, 100, kBase64NoLineBreaks, &text[0], &length));
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(text, expected + '\0');
}

TEST(BinaryToText, OtherFormsAreRefused) {
    const uint8_t bytes[3] = {1, 2, 3};
    char text[16] = {};
    uint32_t length = sizeof(text);
    EXPECT_FALSE(CryptBinaryToStringA(bytes, 3, CRYPT_STRING_BASE64, text, &length));
    EXPECT_FALSE(CryptBinaryToStringA(nullptr, 3, kBase64NoLineBreaks, text, &length));
    EXPECT_EQ(text[0], '\0');
}

}  // namespace
