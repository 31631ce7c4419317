// Base64 over OpenSSL's block coder.
//
// EVP_DecodeBlock alone is too lenient for texts that come from outside: it trims blanks at both
// ends, decodes "=" anywhere as zero bits and counts the padding as decoded bytes. So every text
// is checked here first (length a multiple of 4, alphabet only, "=" only as the last one or two
// characters, zero unused bits) and the last group is decoded on its own so that the exact byte
// count is written and no more.
#include "base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string.h>

#include "openssl_util.h"
#include "varnorv/crypt.h"

namespace varnorv::crypt {
namespace {

constexpr size_t kGroupChars = 4;
constexpr size_t kGroupBytes = 3;
constexpr char kPad = '=';
// Slices keep OpenSSL's int lengths in range; multiples of a group.
constexpr size_t kEncodeSlice = kGroupBytes << 18;
constexpr size_t kDecodeSlice = kGroupChars << 18;

bool IsAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

size_t PadCount(const char* text, size_t length) {
    if (length == 0 || text[length - 1] != kPad) {
        return 0;
    }
    return text[length - 2] == kPad ? 2 : 1;
}

void DecodeGroups(const char* text, size_t length, uint8_t* out) {
    while (length > 0) {
        size_t take = length < kDecodeSlice ? length : kDecodeSlice;
        EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text), static_cast<int>(take));
        text += take;
        out += take / kGroupChars * kGroupBytes;
        length -= take;
    }
}

}  // namespace

void EncodeBase64(const uint8_t* data, size_t length, char* text) {
    text[0] = '\0';
    while (length > 0) {
        size_t take = length < kEncodeSlice ? length : kEncodeSlice;
        int written =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), data, static_cast<int>(take));
        text += written;
        data += take;
        length -= take;
    }
}

bool CheckBase64(const char* text, size_t length, size_t* decodedLength) {
    if (length % kGroupChars != 0) {
        return false;
    }
    size_t pad = PadCount(text, length);
    for (size_t i = 0; i < length - pad; ++i) {
        if (!IsAlphabet(text[i])) {
            return false;
        }
    }
    size_t decoded = length / kGroupChars * kGroupBytes - pad;
    if (pad > 0) {
        // A canonical last group is what encoding its bytes gives back; anything else carries
        // bits that decoding would drop silently.
        uint8_t bytes[kGroupBytes];
        char again[kGroupChars + 1];
        const char* last = text + length - kGroupChars;
        DecodeGroups(last, kGroupChars, bytes);
        EncodeBase64(bytes, kGroupBytes - pad, again);
        bool canonical = memcmp(again, last, kGroupChars) == 0;
        OPENSSL_cleanse(bytes, sizeof(bytes));
        if (!canonical) {
            return false;
        }
    }
    *decodedLength = decoded;
    return true;
}

bool DecodeCheckedBase64(const char* text, size_t length, uint8_t* out) {
    if (length == 0) {
        return true;
    }
    size_t head = length - kGroupChars;
    DecodeGroups(text, head, out);
    uint8_t last[kGroupBytes];
    DecodeGroups(text + head, kGroupChars, last);
    memcpy(out + head / kGroupChars * kGroupBytes, last, kGroupBytes - PadCount(text, length));
    OPENSSL_cleanse(last, sizeof(last));
    return true;
}

}  // namespace varnorv::crypt

using namespace varnorv::crypt;

VARNORV_EXTERN_C VARNORV_API int32_t Base64GetEncodeLength(uint32_t length) {
    uint64_t n = Base64TextLength(length);
    return n > INT32_MAX ? VARNORV_CRYPT_ERR_ARGUMENT : static_cast<int32_t>(n);
}

VARNORV_EXTERN_C VARNORV_API int32_t Base64Encode(const uint8_t* data, uint32_t length, char* out) {
    if (out == nullptr || (data == nullptr && length > 0) || Base64GetEncodeLength(length) < 0) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    EncodeBase64(data, length, out);
    return 0;
}

VARNORV_EXTERN_C VARNORV_API int32_t Base64GetDecodeLength(uint32_t textLength) {
    uint64_t n = uint64_t{3} * textLength / 4;
    return n > INT32_MAX ? VARNORV_CRYPT_ERR_ARGUMENT : static_cast<int32_t>(n);
}

VARNORV_EXTERN_C VARNORV_API int32_t Base64Decode(const char* text, uint32_t length, uint8_t* out,
                                                  uint32_t* size) {
    if (size == nullptr || (text == nullptr && length > 0)) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    size_t decoded = 0;
    if (!CheckBase64(text, length, &decoded)) {
        return VARNORV_CRYPT_ERR_INPUT;
    }
    if (decoded > *size) {
        return VARNORV_CRYPT_ERR_CAPACITY;
    }
    if (out == nullptr && decoded > 0) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    DecodeCheckedBase64(text, length, out);
    *size = static_cast<uint32_t>(decoded);
    return 0;
}
