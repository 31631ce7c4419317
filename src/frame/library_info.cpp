// Exported facts about the library that need no object: the header-version table, the build
// number, and a constant-time SHA-256 check.
#include <openssl/crypto.h>

#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

struct HeaderVersionRow {
    uint16_t major;
    uint16_t minor;
    uint32_t packed;
    uint8_t flag;
    const char* name;
};

// Row 0 is the only one flagged; the two real header versions are not.
constexpr HeaderVersionRow kHeaderVersionTable[] = {
    {0, 0, 0x00000000, 1, "undefined"},
    {1, 1, 0x00010001, 0, "01.01"},
    {2, 0, 0x00020000, 0, "02.00"},
};
constexpr int32_t kHeaderVersionCount =
    static_cast<int32_t>(sizeof(kHeaderVersionTable) / sizeof(kHeaderVersionTable[0]));

constexpr char kSDKBuildNumber[] = "2.0.0 (Build 1130)";

constexpr uint32_t kSha256Length = 32;

const HeaderVersionRow* VersionRow(int32_t index) {
    if (index < 0 || index >= kHeaderVersionCount) {
        return nullptr;
    }
    return &kHeaderVersionTable[index];
}

}  // namespace

}  // namespace varnorv

using namespace varnorv;

bool VerifySHA256Sum(const uint8_t* data, uint32_t length, const uint8_t* expected,
                     int32_t expectedLength) {
    if (data == nullptr || length == 0 || expected == nullptr ||
        expectedLength != static_cast<int32_t>(kSha256Length)) {
        return false;
    }
    uint8_t digest[kSha256Length] = {};
    uint32_t digestLength = kSha256Length;
    const int32_t reported = CalculateSHAsum(VARNORV_SHA256, data, length, digest, &digestLength);
    if (reported != static_cast<int32_t>(kSha256Length) || digestLength != kSha256Length) {
        return false;
    }
    return CRYPTO_memcmp(digest, expected, kSha256Length) == 0;
}

bool ZAVIsVersionSupported(int32_t index) {
    const HeaderVersionRow* row = VersionRow(index);
    return row != nullptr && row->flag != 0;
}

const char* ZAVGetVersionString(int32_t index) {
    const HeaderVersionRow* row = VersionRow(index);
    return row != nullptr ? row->name : nullptr;
}

const char* ZAVGetSDKBuildNumber(void) { return kSDKBuildNumber; }
