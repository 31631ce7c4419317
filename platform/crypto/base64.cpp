// Base64 over OpenSSL's block coder.
//
// EVP_DecodeBlock alone is too lenient for texts that come from outside: it trims blanks at both
// ends, decodes "=" anywhere as zero bits and counts the padding as decoded bytes. So every text
// is checked here first (length a multiple of 4, alphabet only, "=" only as the last one or two
// characters, zero unused bits), and the last group is decoded on its own where the exact byte
// count must be written and no more.
#include "base64.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string.h>

#include "openssl_util.h"
#include "varnorv/crypt.h"
#include "varnorv/secret.h"

namespace varnorv::crypt {
namespace {

constexpr size_t kGroupChars = 4;
constexpr size_t kGroupBytes = 3;
constexpr char kPad = '=';
// Slices keep OpenSSL's int lengths in range; multiples of a group.
constexpr size_t kEncodeSlice = kGroupBytes << 18;
constexpr size_t kDecodeSlice = kGroupChars << 18;

// The 6-bit value of each alphabet character; kNotAlphabet for every other byte, "=" included.
constexpr uint8_t kNotAlphabet = 0x80;
struct AlphabetTable {
    uint8_t value[256];
    constexpr AlphabetTable() : value() {
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 256; ++i) {
            value[i] = kNotAlphabet;
        }
        for (uint8_t i = 0; i < 64; ++i) {
            value[static_cast<uint8_t>(alphabet[i])] = i;
        }
    }
};
constexpr AlphabetTable kAlphabet;

uint8_t ValueOf(char c) { return kAlphabet.value[static_cast<uint8_t>(c)]; }

size_t PadCount(const char* text, size_t length) {
    if (length == 0 || text[length - 1] != kPad) {
        return 0;
    }
    return text[length - 2] == kPad ? 2 : 1;
}

// A canonical last group leaves the bits that its padding drops at zero: the low 4 bits of the
// second character before "==", the low 2 bits of the third before "=". Anything else carries
// bits that decoding would drop silently.
bool HasCanonicalPadding(const char* text, size_t length, size_t pad) {
    return !((pad == 2 && (ValueOf(text[length - 3]) & 0x0F) != 0) ||
             (pad == 1 && (ValueOf(text[length - 2]) & 0x03) != 0));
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

void EncodeBase64Exact(const uint8_t* data, size_t length, char* text) {
    // Every group but the last is encoded in place, its NUL landing where the last group goes;
    // the last group goes through a small buffer, so the NUL stays outside the text.
    const size_t lastGroup = length == 0 ? 0 : (length - 1) / kGroupBytes * kGroupBytes;
    EncodeBase64(data, lastGroup, text);
    char last[kGroupChars + 1];
    EncodeBase64(data + lastGroup, length - lastGroup, last);
    memcpy(text + lastGroup / kGroupBytes * kGroupChars, last, length == 0 ? 0 : kGroupChars);
}

bool CheckBase64(const char* text, size_t length, size_t* decodedLength) {
    if (length % kGroupChars != 0) {
        return false;
    }
    const size_t pad = PadCount(text, length);
    // One table look-up per character, the verdict once at the end: this check runs over every
    // chunk text that is opened.
    uint8_t seen = 0;
    for (size_t i = 0; i < length - pad; ++i) {
        seen |= ValueOf(text[i]);
    }
    if ((seen & kNotAlphabet) != 0) {
        return false;
    }
    if (!HasCanonicalPadding(text, length, pad)) {
        return false;
    }
    *decodedLength = length / kGroupChars * kGroupBytes - pad;
    return true;
}

bool DecodeCheckedBase64(const char* text, size_t length, uint8_t* out) {
    if (length == 0) {
        return true;
    }
    size_t head = length - kGroupChars;
    DecodeGroups(text, head, out);
    SecretArray<kGroupBytes> wipedLast;
    auto& last = wipedLast.value();
    DecodeGroups(text + head, kGroupChars, last);
    memcpy(out + head / kGroupChars * kGroupBytes, last, kGroupBytes - PadCount(text, length));
    return true;
}

bool DecodeBase64OnePass(const char* text, size_t length, uint8_t* out, size_t* decodedLength) {
    static_assert(kMaxOnePassText == kDecodeSlice, "one pass is one slice");
    if (length % kGroupChars != 0 || length > kMaxOnePassText) {
        return false;
    }
    if (length == 0) {
        *decodedLength = 0;
        return true;
    }
    // The decoder itself refuses every character outside the alphabet but these: "=", which it
    // decodes as zero bits anywhere, and blanks and line ends at either end, which it skips.
    // Those are refused here, so that the decoder's own verdict is the strict one.
    const size_t pad = PadCount(text, length);
    if ((ValueOf(text[0]) & kNotAlphabet) != 0 ||
        (ValueOf(text[length - pad - 1]) & kNotAlphabet) != 0 ||
        memchr(text, kPad, length - pad) != nullptr || !HasCanonicalPadding(text, length, pad)) {
        return false;
    }
    if (EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(length)) < 0) {
        return false;
    }
    *decodedLength = length / kGroupChars * kGroupBytes - pad;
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
