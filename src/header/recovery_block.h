// RecoveryBlock: the copy of a version-1 header's container header and records XML that the
// header area carries behind the template, encrypted with the library's recovery key instead of
// the document key. Whoever holds the recovery key and nonce can read a document's header
// without its document key; the library only writes blocks and checks them, it never reads one.
//
// Layout (little-endian; RecoveryBlockHead is the byte image of the first 16 bytes):
//   0   u32  magic        0xc3a1b200 (bytes 00 b2 a1 c3)
//   4   u32  version      the container header's version
//   8   u32  dataLength   block size - 16, a multiple of 512
//   12  u32  dataCrc      CRC-32 (seed 0) of the encrypted data
//   16  dataLength bytes  the plain data below, encrypted in place with the version-1 content
//                         cipher (mode 1, stream offset 0) under the recovery key and nonce
// Plain data:
//   0        ContainerHeader  the header's container header at the time of the build, bodyCrc 0
//   72       L bytes          the records XML text
//   72 + L   zero             at least one byte, up to dataLength
// Block size = ((L + 584) & ~511) + 16: L + 73 bytes rounded up to whole 512-byte units, plus the
// head. L of 0 to 439 gives 528 bytes, 440 gives 1040, 1500 gives 2064.
//
// Recovery settings: the 32-byte key and the non-zero 64-bit nonce, the same for every header.
// They are read once, when first needed, from the file that the environment variable
// VARNORV_RECOVERY_FILE names: the key as 64 hexadecimal digits on the first line, the nonce as 16
// on the second (most significant digit first; "\n" or "\r\n" line ends, the last one optional).
// A missing variable or file, or any other content, counts as no settings; headers are then laid
// out without a block. The key stays inside this unit and the cipher contexts it opens, and is
// wiped when the process ends. Loading is guarded by a lock, so headers on different threads may
// build blocks at the same time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "header/container_header.h"
#include "varnorv/crypt.h"
#include "varnorv/zav_error.h"

namespace varnorv {

struct RecoveryBlockHead {
    uint32_t magic;
    uint32_t version;
    uint32_t dataLength;
    uint32_t dataCrc;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the recovery block head is kept as its little-endian byte image");
static_assert(std::is_trivially_copyable<RecoveryBlockHead>::value, "plain byte image");
static_assert(sizeof(RecoveryBlockHead) == 16, "recovery block head is 16 bytes");
static_assert(offsetof(RecoveryBlockHead, magic) == 0, "magic at 0");
static_assert(offsetof(RecoveryBlockHead, version) == 4, "version at 4");
static_assert(offsetof(RecoveryBlockHead, dataLength) == 8, "data length at 8");
static_assert(offsetof(RecoveryBlockHead, dataCrc) == 12, "data CRC at 12");

constexpr uint32_t kRecoveryMagic = 0xc3a1b200;
constexpr uint32_t kRecoveryHeadSize = sizeof(RecoveryBlockHead);
// Length of the recovery key.
constexpr uint32_t kRecoveryKeyLength = 32;
// The environment variable that names the settings file.
constexpr char kRecoveryFileVariable[] = "VARNORV_RECOVERY_FILE";

static_assert(kContentUnit == 512, "recovery data is a multiple of 512 bytes");

// Size of the block for a records XML text of xmlLength bytes; in 64 bits, since a text close to
// 4 GiB gives a block beyond 32 bits.
inline uint64_t RecoveryBlockSizeFor(uint32_t xmlLength) {
    const uint64_t plain = static_cast<uint64_t>(xmlLength) + kContainerHeaderSize + 1;
    const uint64_t units = (plain + kContentUnit - 1) / kContentUnit;
    return units * kContentUnit + kRecoveryHeadSize;
}

// Whether the available bytes at data begin with a usable block: head and data inside them, the
// magic right, a data length other than 0 and a matching data CRC (the version is not examined).
// On true, *blockSize is the whole block's size (data length + 16).
bool IsUsableRecoveryBlock(const uint8_t* data, uint64_t available, uint32_t* blockSize);

// A cipher context (mode 1) under the recovery key and nonce, for the given algorithm text.
// 0 with *out set; ZAV_WARN_NO_RECOVERY_BLOCK (-10005) when there are no settings;
// ZAV_ERR_UNEXPECTED (-40001) when the context could not be opened. The caller releases *out with
// CleanupFEKContext.
ZAVerror OpenRecoveryCipher(const char* algorithm, FEKContext** out);

// Forgets the settings read so far (wiping the key), so that the next use reads the file again.
// For tests, which change the variable and the file between cases.
void ResetRecoverySettingsForTesting();

}  // namespace varnorv
