// The document key of a header: the KeyBlock that holds it in plain, and the KeyExportRecord
// through which the host takes a header's key block out and puts it back.
//
// KeyBlock (72 bytes, little-endian; the struct is the byte image and is copied whole):
//   0   u32     size             always kKeyBlockSize
//   4   u8[6]   permissionFlags  the six permission bytes (see permissions.h)
//   10  u8[6]   reserved         zero
//   16  i64     expiry           expiry of the permissions and of a cached key (time_t)
//   24  u64     keyTime          time given when the key was installed
//   32  u32     fekLength        FEK bytes in use; 0 means the header is locked
//   36  u8[32]  fek              the FEK; bytes behind fekLength are zero
//   68  u32     reserved         zero
//
// KeyExportRecord (signature length n + kKeyExportOverhead bytes):
//   0        ContainerHeader  the header's container header; only its xmlCrc is read back
//   72       KeyBlock         the header's key block
//   144      u32              n, the signature text's length
//   148      n bytes          the signature text
//   148 + n  u8               0
// Matching XML CRC and signature text tie a record to the header it came from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <type_traits>

#include "header/container_header.h"
#include "varnorv/crypt.h"

namespace varnorv {

// Largest FEK a header holds.
constexpr uint32_t kFekCapacity = 32;
// Size of a key block, stored in its own size field.
constexpr uint32_t kKeyBlockSize = 72;
// Number of permission bytes in a key block.
constexpr uint32_t kPermissionByteCount = 6;
// The wrapping algorithm of every key this library creates.
constexpr char kFekAlgorithm[] = "RSA/ECB/OAEPWithSHA1AndMGF1Padding";

struct KeyBlock {
    uint32_t size;
    uint8_t permissionFlags[kPermissionByteCount];
    uint8_t reserved1[6];
    int64_t expiry;
    uint64_t keyTime;
    uint32_t fekLength;
    uint8_t fek[kFekCapacity];
    uint32_t reserved2;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the key block is kept as its little-endian byte image");
static_assert(std::is_standard_layout<KeyBlock>::value, "plain byte image");
static_assert(std::is_trivially_copyable<KeyBlock>::value, "plain byte image");
static_assert(sizeof(KeyBlock) == kKeyBlockSize, "key block is 72 bytes");
static_assert(offsetof(KeyBlock, size) == 0, "size at 0");
static_assert(offsetof(KeyBlock, permissionFlags) == 4, "permission flags at 4");
static_assert(offsetof(KeyBlock, reserved1) == 10, "reserved bytes at 10");
static_assert(offsetof(KeyBlock, expiry) == 16, "expiry at 16");
static_assert(offsetof(KeyBlock, keyTime) == 24, "key time at 24");
static_assert(offsetof(KeyBlock, fekLength) == 32, "FEK length at 32");
static_assert(offsetof(KeyBlock, fek) == 36, "FEK at 36");
static_assert(offsetof(KeyBlock, reserved2) == 68, "reserved word at 68");

// The fixed part of a KeyExportRecord, as bytes; the signature text and its 0 follow it.
struct KeyExportRecordHead {
    uint8_t containerHeader[sizeof(ContainerHeader)];
    uint8_t keyBlock[sizeof(KeyBlock)];
    uint8_t signatureLength[4];
};

static_assert(sizeof(KeyExportRecordHead) == 148, "record head is 148 bytes");
static_assert(offsetof(KeyExportRecordHead, containerHeader) == 0, "container header at 0");
static_assert(offsetof(KeyExportRecordHead, keyBlock) == 72, "key block at 72");
static_assert(offsetof(KeyExportRecordHead, signatureLength) == 144, "signature length at 144");

// Where the fields that the import checks lie in a record.
constexpr uint32_t kExportXmlCrcOffset =
    offsetof(KeyExportRecordHead, containerHeader) + offsetof(ContainerHeader, xmlCrc);
constexpr uint32_t kExportKeyBlockOffset = offsetof(KeyExportRecordHead, keyBlock);
constexpr uint32_t kExportKeyBlockSizeOffset = kExportKeyBlockOffset + offsetof(KeyBlock, size);
constexpr uint32_t kExportFekLengthOffset = kExportKeyBlockOffset + offsetof(KeyBlock, fekLength);
constexpr uint32_t kExportSignatureLengthOffset = offsetof(KeyExportRecordHead, signatureLength);
constexpr uint32_t kExportSignatureOffset = sizeof(KeyExportRecordHead);
// Record bytes besides the signature text: the head and the terminating 0.
constexpr uint32_t kKeyExportOverhead = kExportSignatureOffset + 1;

static_assert(kExportXmlCrcOffset == 68, "record's XML CRC at 68");
static_assert(kExportKeyBlockSizeOffset == 72, "record's key block size at 72");
static_assert(kExportFekLengthOffset == 104, "record's FEK length at 104");
static_assert(kExportSignatureOffset == 148, "signature text at 148");
static_assert(kKeyExportOverhead == 149, "record is the signature length + 149");

// Owner of an FEK context of the crypto library, which wipes the key it holds on release.
struct FekContextFree {
    void operator()(FEKContext* context) const noexcept { CleanupFEKContext(context); }
};
using FekContextPtr = std::unique_ptr<FEKContext, FekContextFree>;

// A mode-1 context for the given key (null and 0 for none yet); null when the crypto library
// cannot open one.
FekContextPtr OpenFekContext(const uint8_t* fek, uint32_t fekLength, uint64_t nonce,
                             const char* algorithm);

}  // namespace varnorv
