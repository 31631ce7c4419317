#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "varnorv/os.h"

namespace {

// The Windows layout: first three groups little-endian, the rest in text order.
const UUID kFixed = {{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc,
                      0xdd, 0xee, 0xff}};
const char kFixedText[] = "00112233-4455-6677-8899-aabbccddeeff";

std::string ToText(const UUID& uuid) {
    RPC_CSTR text = nullptr;
    EXPECT_EQ(UuidToStringA(&uuid, &text), RPC_S_OK);
    std::string result = text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
    EXPECT_EQ(RpcStringFreeA(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
    return result;
}

RPC_STATUS FromText(const char* text, UUID* uuid) {
    return UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(text)), uuid);
}

TEST(Uuid, BytesFormatWithFirstThreeGroupsLittleEndian) { EXPECT_EQ(ToText(kFixed), kFixedText); }

TEST(Uuid, TextParsesToTheWindowsByteOrder) {
    UUID parsed{};
    ASSERT_EQ(FromText(kFixedText, &parsed), RPC_S_OK);
    EXPECT_EQ(std::memcmp(parsed.bytes, kFixed.bytes, 16), 0);
}

TEST(Uuid, UpperCaseTextIsReadAndWrittenBackLowerCase) {
    UUID parsed{};
    ASSERT_EQ(FromText("00112233-4455-6677-8899-AABBCCDDEEFF", &parsed), RPC_S_OK);
    EXPECT_EQ(ToText(parsed), kFixedText);
}

TEST(Uuid, MalformedTextIsRefusedAndLeavesTheUuid) {
    const char* const malformed[] = {
        "",
        "00112233-4455-6677-8899-aabbccddeef",     // 35 characters
        "00112233-4455-6677-8899-aabbccddeeff0",   // 37 characters
        "{00112233-4455-6677-8899-aabbccddeeff}",  // braces
        "00112233-4455-6677-8899-aabbccddeefg",    // not hexadecimal
        "0011223304455-6677-8899-aabbccddeeff",    // separator missing
        " 00112233-4455-6677-8899-aabbccddeef",    // leading blank
    };
    for (const char* text : malformed) {
        UUID uuid = kFixed;
        EXPECT_EQ(FromText(text, &uuid), RPC_S_INVALID_STRING_UUID) << text;
        EXPECT_EQ(std::memcmp(uuid.bytes, kFixed.bytes, 16), 0) << text;
    }
}

TEST(Uuid, NullTextGivesTheNilUuid) {
    UUID uuid = kFixed;
    EXPECT_EQ(UuidFromStringA(nullptr, &uuid), RPC_S_OK);
    EXPECT_EQ(ToText(uuid), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, NullObjectsAreRefused) {
    RPC_CSTR text = nullptr;
    EXPECT_EQ(UuidCreate(nullptr), RPC_S_INVALID_ARG);
    EXPECT_EQ(UuidToStringA(nullptr, &text), RPC_S_INVALID_ARG);
    EXPECT_EQ(UuidToStringA(&kFixed, nullptr), RPC_S_INVALID_ARG);
    EXPECT_EQ(FromText(kFixedText, nullptr), RPC_S_INVALID_ARG);
    EXPECT_EQ(RpcStringFreeA(nullptr), RPC_S_INVALID_ARG);
    EXPECT_EQ(RpcStringFreeA(&text), RPC_S_OK);
}

TEST(Uuid, CreatedUuidsAreDistinctVersion4AndRoundTrip) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        UUID uuid{};
        ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
        const std::string text = ToText(uuid);
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4') << text;  // version digit, third group
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;  // variant
        EXPECT_TRUE(seen.insert(text).second) << text;
        UUID back{};
        ASSERT_EQ(FromText(text.c_str(), &back), RPC_S_OK);
        EXPECT_EQ(std::memcmp(back.bytes, uuid.bytes, 16), 0);
    }
}

}  // namespace
