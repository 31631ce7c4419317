#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

namespace {

AuthContext SampleSignIn() {
    AuthContext context = {};
    strcpy(context.userName, "alice@example.test");
    strcpy(context.credential, "never exported");
    strcpy(context.accessToken, "a+/=token");
    strcpy(context.secondToken, "second");
    strcpy(context.refreshToken, "refresh");
    strcpy(context.userId, "u-17");
    context.accessExpiry = 1700000000;
    context.refreshExpiry = -5;
    context.sessionExpiry = 4102444800LL;
    context.contextValue = 42;
    return context;
}

// Base64 of a text, made the way the writer makes it.
std::string Encoded(const std::string& lines) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < lines.size(); i += 3) {
        uint32_t v = uint8_t(lines[i]) << 16 | uint8_t(lines[i + 1]) << 8 | uint8_t(lines[i + 2]);
        for (int s = 18; s >= 0; s -= 6) {
            out.push_back(kAlphabet[(v >> s) & 63]);
        }
    }
    if (i + 1 == lines.size()) {
        uint32_t v = uint8_t(lines[i]) << 16;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == lines.size()) {
        uint32_t v = uint8_t(lines[i]) << 16 | uint8_t(lines[i + 1]) << 8;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace

TEST(SignInText, EncodedSignInImportsToTheSameBlockWithoutCredential) {
    AuthContext original = SampleSignIn();
    AuthContext imported;
    memset(&imported, 0x33, sizeof(imported));
    ASSERT_EQ(importAuthContext(varnorv::rest::EncodeAuthContext(original).c_str(), &imported),
              VARNORV_REST_OK);
    AuthContext expected = original;
    memset(expected.credential, 0, sizeof(expected.credential));
    EXPECT_EQ(memcmp(&imported, &expected, sizeof(expected)), 0);
}

TEST(SignInText, EscapedTextDecodesBackToTheEncodedText) {
    std::string encoded = varnorv::rest::EncodeAuthContext(SampleSignIn());
    std::string escaped = varnorv::rest::EscapeUrlText(encoded);
    EXPECT_EQ(escaped.find_first_of("+/="), std::string::npos);
    char* decoded = nullptr;
    ASSERT_EQ(decodeEscapedURL(escaped.c_str(), &decoded), VARNORV_REST_OK);
    EXPECT_EQ(std::string(decoded), encoded);
    freeRestCallData(decoded);
}

TEST(SignInText, LinesInAnyOrderAndUnknownNamesAreRead) {
    AuthContext context = {};
    ASSERT_EQ(
        importAuthContext(Encoded("future=1\nrefreshToken=r\naccessToken=a\nsecondToken=s").c_str(),
                          &context),
        VARNORV_REST_OK);
    EXPECT_STREQ(context.accessToken, "a");
    EXPECT_STREQ(context.secondToken, "s");
    EXPECT_STREQ(context.refreshToken, "r");
    EXPECT_EQ(context.accessExpiry, 0);
}

TEST(SignInText, MalformedSignInTextsLeaveAZeroBlock) {
    struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not base64", "@@@@"},
        {"bad padding", "YQ=a"},
        {"line without equals", Encoded("accessToken\n")},
        {"empty name", Encoded("=x\n")},
        {"repeated name", Encoded("accessToken=a\naccessToken=b\n")},
        {"number with letters", Encoded("accessExpiry=12x\n")},
        {"number overflow", Encoded("accessExpiry=99999999999999999999\n")},
        {"empty number", Encoded("contextValue=\n")},
        {"user name too long", Encoded("userName=" + std::string(128, 'n') + "\n")},
        {"embedded nul", Encoded(std::string("userId=a\0b\n", 11))},
    };
    for (const auto& entry : cases) {
        AuthContext context;
        memset(&context, 0x44, sizeof(context));
        EXPECT_EQ(importAuthContext(entry.text.c_str(), &context), VARNORV_REST_ERR_DECODE)
            << entry.what;
        AuthContext zero = {};
        EXPECT_EQ(memcmp(&context, &zero, sizeof(zero)), 0) << entry.what;
    }
}

TEST(SignInText, LongestTextsThatFitAreRead) {
    AuthContext context = {};
    std::string name(127, 'n');
    ASSERT_EQ(importAuthContext(Encoded("userName=" + name + "\n").c_str(), &context),
              VARNORV_REST_OK);
    EXPECT_EQ(std::string(context.userName), name);
}

TEST(SignInText, NullArgumentsAreRefused) {
    AuthContext context = {};
    char* out = nullptr;
    EXPECT_EQ(importAuthContext(nullptr, &context), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(importAuthContext("YQ==", nullptr), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(decodeEscapedURL(nullptr, &out), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(decodeEscapedURL("a", nullptr), VARNORV_REST_ERR_INVALID_ARGUMENT);
}

TEST(EscapedUrl, DecodesPercentEscapesOnly) {
    struct {
        const char* escaped;
        const char* decoded;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a%2Bb%2fc%3D", "a+b/c="},
        {"keep+plus", "keep+plus"},
        {"%41%62", "Ab"},
    };
    for (const auto& entry : cases) {
        char* out = nullptr;
        ASSERT_EQ(decodeEscapedURL(entry.escaped, &out), VARNORV_REST_OK) << entry.escaped;
        EXPECT_STREQ(out, entry.decoded);
        freeRestCallData(out);
    }
}

TEST(EscapedUrl, StrayPercentOrEscapedNulIsRefusedAndOutStaysUntouched) {
    for (const char* bad : {"%", "abc%4", "%zz", "%4g", "a%00b"}) {
        char sentinel = 0;
        char* out = &sentinel;
        EXPECT_EQ(decodeEscapedURL(bad, &out), VARNORV_REST_ERR_DECODE) << bad;
        EXPECT_EQ(out, &sentinel) << bad;
    }
}

TEST(ClientBuffers, FreeAcceptsNullAndClientTexts) {
    freeRestCallData(nullptr);
    char* text = varnorv::rest::AllocateText("abc", 3);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    freeRestCallData(text);
    char* empty = varnorv::rest::AllocateText(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    freeRestCallData(empty);
}
