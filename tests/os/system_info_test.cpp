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

}  // namespace
