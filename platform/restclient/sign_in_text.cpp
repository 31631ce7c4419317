// The sign-in texts the client reads and writes.
//
// Encoded sign-in text: Base64 (standard alphabet, padded) of lines "name=value\n". Names and
// the AuthContext fields they fill:
//   userName, accessToken, secondToken, refreshToken, userId   texts, each shorter than its field
//   accessExpiry, refreshExpiry, sessionExpiry, contextValue   signed decimal i64
// A name may appear once; unknown names are skipped so that newer writers stay readable. The
// credential never travels in it. The escaped form is that text URL-escaped (RFC 3986 "%XX").
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base64.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"
#include "varnorv/secret.h"

namespace varnorv::rest {

namespace {

struct TextField {
    const char* name;
    size_t offset;
    size_t width;
};

struct NumberField {
    const char* name;
    size_t offset;
};

const TextField kTextFields[] = {
    {"userName", offsetof(AuthContext, userName), VARNORV_AUTH_USER_NAME_SIZE},
    {"accessToken", offsetof(AuthContext, accessToken), VARNORV_AUTH_ACCESS_TOKEN_SIZE},
    {"secondToken", offsetof(AuthContext, secondToken), VARNORV_AUTH_SECOND_TOKEN_SIZE},
    {"refreshToken", offsetof(AuthContext, refreshToken), VARNORV_AUTH_REFRESH_TOKEN_SIZE},
    {"userId", offsetof(AuthContext, userId), VARNORV_AUTH_USER_ID_SIZE},
};

const NumberField kNumberFields[] = {
    {"accessExpiry", offsetof(AuthContext, accessExpiry)},
    {"refreshExpiry", offsetof(AuthContext, refreshExpiry)},
    {"sessionExpiry", offsetof(AuthContext, sessionExpiry)},
    {"contextValue", offsetof(AuthContext, contextValue)},
};

constexpr size_t kFieldCount =
    sizeof(kTextFields) / sizeof(kTextFields[0]) + sizeof(kNumberFields) / sizeof(kNumberFields[0]);

bool ParseNumber(const SecretString& text, int64_t* value) {
    size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (text.size() == start) {
        return false;
    }
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    errno = 0;
    char* end = nullptr;
    long long parsed = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) {
        return false;
    }
    *value = static_cast<int64_t>(parsed);
    return true;
}

// Stores one "name=value" line; false for a repeated name or a value that does not fit.
bool StoreLine(const SecretString& name, const SecretString& value, AuthContext* context,
               bool* seen) {
    auto* bytes = reinterpret_cast<uint8_t*>(context);
    size_t index = 0;
    for (const TextField& field : kTextFields) {
        if (name == field.name) {
            if (seen[index] || value.size() >= field.width ||
                value.find('\0') != std::string::npos) {
                return false;
            }
            seen[index] = true;
            // The context is zeroed and the value is shorter than its field, so the field's
            // last byte stays its NUL.
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
            memcpy(bytes + field.offset, value.data(), value.size());
            return true;
        }
        ++index;
    }
    for (const NumberField& field : kNumberFields) {
        if (name == field.name) {
            int64_t number = 0;
            if (seen[index] || !ParseNumber(value, &number)) {
                return false;
            }
            seen[index] = true;
            memcpy(bytes + field.offset, &number, sizeof(number));
            return true;
        }
        ++index;
    }
    return true;
}

bool ParseLines(const SecretBytes& decoded, AuthContext* context) {
    bool seen[kFieldCount] = {};
    const char* text = reinterpret_cast<const char*>(decoded.data());
    size_t length = decoded.size();
    size_t position = 0;
    while (position < length) {
        const char* lineEnd =
            static_cast<const char*>(memchr(text + position, '\n', length - position));
        size_t end = lineEnd != nullptr ? static_cast<size_t>(lineEnd - text) : length;
        const char* equals = static_cast<const char*>(memchr(text + position, '=', end - position));
        if (equals == nullptr) {
            return false;
        }
        size_t split = static_cast<size_t>(equals - text);
        SecretText name(text + position, split - position);
        SecretText value(text + split + 1, end - split - 1);
        if (name.empty() || !StoreLine(name.str(), value.str(), context, seen)) {
            return false;
        }
        position = end + 1;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Longest decimal text of an i64, sign included.
constexpr size_t kNumberTextSize = 20;

// The most that the lines of one block can take; reserved up front, so that the text holding the
// tokens is never moved, which would leave an unwiped copy behind.
size_t MostLinesLength() {
    size_t length = 0;
    for (const TextField& field : kTextFields) {
        length += strlen(field.name) + 2 + field.width;
    }
    for (const NumberField& field : kNumberFields) {
        length += strlen(field.name) + 2 + kNumberTextSize;
    }
    return length;
}

void AppendLine(SecretString* lines, const char* name, const char* value, size_t length) {
    lines->append(name);
    lines->push_back('=');
    lines->append(value, length);
    lines->push_back('\n');
}

}  // namespace

std::string EncodeAuthContext(const AuthContext& context) {
    SecretString lines;
    lines.reserve(MostLinesLength());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
    for (const TextField& field : kTextFields) {
        const char* text = reinterpret_cast<const char*>(bytes + field.offset);
        size_t length = strnlen(text, field.width);
        if (length != 0 && length < field.width) {
            AppendLine(&lines, field.name, text, length);
        }
    }
    for (const NumberField& field : kNumberFields) {
        int64_t number = 0;
        memcpy(&number, bytes + field.offset, sizeof(number));
        char digits[kNumberTextSize + 1];
        const int length = snprintf(digits, sizeof(digits), "%" PRId64, number);
        AppendLine(&lines, field.name, digits, static_cast<size_t>(length));
    }
    std::string encoded =
        Base64Encode(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    return encoded;
}

std::string EscapeUrlText(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (unsigned char c : text) {
        if (Unreserved(c)) {
            escaped.push_back(static_cast<char>(c));
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[c >> 4]);
            escaped.push_back(kHex[c & 0x0f]);
        }
    }
    return escaped;
}

}  // namespace varnorv::rest

extern "C" {

int32_t importAuthContext(const char* encoded, AuthContext* context) {
    using namespace varnorv::rest;
    if (encoded == nullptr || context == nullptr) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    memset(context, 0, sizeof(*context));
    varnorv::SecretBytes decoded;
    if (encoded[0] == '\0' || !Base64Decode(encoded, strlen(encoded), &decoded) ||
        !ParseLines(decoded, context)) {
        OPENSSL_cleanse(context, sizeof(*context));
        return VARNORV_REST_ERR_DECODE;
    }
    return VARNORV_REST_OK;
}

int32_t decodeEscapedURL(const char* text, char** out) {
    using namespace varnorv::rest;
    if (text == nullptr || out == nullptr) {
        return VARNORV_REST_ERR_INVALID_ARGUMENT;
    }
    size_t length = strlen(text);
    varnorv::SecretBytes decoded(length);
    size_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '%') {
            decoded.data()[written++] = static_cast<uint8_t>(text[i]);
            continue;
        }
        // A NUL ends the text, so the second digit is read only after a valid first one.
        int upper = HexValue(text[i + 1]);
        int lower = upper < 0 ? -1 : HexValue(text[i + 2]);
        if (upper < 0 || lower < 0) {
            return VARNORV_REST_ERR_DECODE;
        }
        uint8_t byte = static_cast<uint8_t>(upper << 4 | lower);
        if (byte == 0) {
            return VARNORV_REST_ERR_DECODE;
        }
        decoded.data()[written++] = byte;
        i += 2;
    }
    char* copy = AllocateText(reinterpret_cast<const char*>(decoded.data()), written);
    if (copy == nullptr) {
        return VARNORV_REST_ERR_OUT_OF_MEMORY;
    }
    *out = copy;
    return VARNORV_REST_OK;
}

}  // extern "C"
