// Permissions, tag and registration attributes of a header.
//
// PermissionFlags: six bytes of the key block (see document_key.h) and its expiry, granted by the
// key service with a document key; neither signed nor serialised. Each byte is 0 for not granted,
// anything else for granted, and is stored unchanged. The permissions are named by their
// argument position in SetPermissions, which differs from their byte order in the block:
//   byte 0  permission 1      byte 3  permission 3
//   byte 1  permission 2      byte 4  permission 4
//   byte 2  permission 6      byte 5  permission 5
// Permission 6 with an expiry still ahead lets a document key be kept in the host's cache.
//
// The tag is signed and serialised with the header. The registration texts and list are only
// copied into the registration request; their limits are the request's text fields.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace varnorv {

// Flag byte of each permission, by its SetPermissions argument.
enum PermissionByte : uint32_t {
    kPermission1Byte = 0,
    kPermission2Byte = 1,
    kPermission6Byte = 2,
    kPermission3Byte = 3,
    kPermission4Byte = 4,
    kPermission5Byte = 5,
};

// Longest tag, in characters.
constexpr size_t kTagMaxLength = 512;
// Longest registration texts 1 to 4, and text 5, in characters without the NUL.
constexpr size_t kRegistrationTextMaxLength = 4096;
constexpr size_t kRegistrationText5MaxLength = 80;

}  // namespace varnorv
