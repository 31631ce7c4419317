// Binary to text over VarnOrvCrypt's Base64, with the size protocol of CryptBinaryToStringA.
#include "varnorv/crypt.h"
#include "varnorv/os.h"

namespace varnorv::os {
namespace {

constexpr uint32_t kSupportedFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;

}  // namespace
}  // namespace varnorv::os

using namespace varnorv::os;

bool CryptBinaryToStringA(const uint8_t* data, uint32_t dataLength, uint32_t flags, char* text,
                          uint32_t* length) {
    if (data == nullptr || length == nullptr || flags != kSupportedFlags) {
        return false;
    }
    const int32_t textLength = Base64GetEncodeLength(dataLength);
    if (textLength < 0 || static_cast<uint32_t>(textLength) == UINT32_MAX) {
        return false;
    }
    const uint32_t needed = static_cast<uint32_t>(textLength) + 1;
    if (text == nullptr) {
        *length = needed;
        return true;
    }
    if (needed > *length) {
        return false;
    }
    if (Base64Encode(data, dataLength, text) != 0) {
        return false;
    }
    *length = static_cast<uint32_t>(textLength);
    return true;
}
