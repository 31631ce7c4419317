#include "base64.h"

#include <openssl/evp.h>

#include <limits>

namespace varnorv::rest {

namespace {

bool IsAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// EVP_DecodeBlock skips blanks and keeps the pad bytes, so the text is checked here first and
// the pad count taken from it.
bool CountPadding(const char* text, size_t length, size_t* padding) {
    if (length % 4 != 0) {
        return false;
    }
    size_t pad = 0;
    while (pad < 2 && pad < length && text[length - 1 - pad] == '=') {
        ++pad;
    }
    for (size_t i = 0; i < length - pad; ++i) {
        if (!IsAlphabet(text[i])) {
            return false;
        }
    }
    *padding = pad;
    return true;
}

}  // namespace

std::string Base64Encode(const uint8_t* data, size_t length) {
    if (length == 0) {
        return std::string();
    }
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()) / 4 * 3) {
        return std::string();
    }
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), data, static_cast<int>(length));
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return text;
}

bool Base64Decode(const char* text, size_t length, SecretBytes* out) {
    *out = SecretBytes();
    if (text == nullptr) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    size_t padding = 0;
    if (!CountPadding(text, length, &padding)) {
        return false;
    }
    if (length > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    SecretBytes decoded(length / 4 * 3);
    int written = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text),
                                  static_cast<int>(length));
    if (written < 0 || static_cast<size_t>(written) != decoded.size()) {
        return false;
    }
    decoded.Truncate(decoded.size() - padding);
    *out = decoded;
    return true;
}

}  // namespace varnorv::rest
