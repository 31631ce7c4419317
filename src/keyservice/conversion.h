// Version-1 to version-2 conversion: ZAVConvertV1HeaderToV2Header (declared in
// varnorv/varnorv.h) builds, from a parsed version-1 header, a version-2 header of the same
// document under the tenant's version-2 server info.
//
// Contract: the old header is first unlocked with the service, so that its document key and the
// permissions just granted are known; the new header keeps the UUID, name, creation and
// encryption times, the key and its key time (wrapped anew with the tenant's public key, under a
// new nonce), carries the old tag and, when it can encrypt, permissions derived from the old
// ones. Writing the new envelope is left to the encrypt functions. The old header stays the
// caller's, unlocked; the new one is the caller's to release. The result blocks of the two
// service steps are not handed out: a host that needs them calls ZAVUnlockDocument and
// ZAVGetServerInfoWithVersionEx itself first. No lock; the sign-in may be refreshed in place.
#pragma once

#include "varnorv/interfaces.h"

namespace varnorv {

// Sets to's permissions from the ones from grants, read only through its getters:
//   permission 1  HasPermission1
//   permission 2  HasPermission2Or4 (old permission 2 or 4)
//   permission 3  HasPermission3
//   permission 4  HasPermission2Or4
//   permission 5  HasPermission2And5 (old permission 2 and 5)
//   permission 6  IsKeyCacheValid (old permission 6 with its expiry still ahead)
//   expiry        GetExpiryTime, unchanged
void CarryOverPermissions(ZAVDocumentHeader* from, ZAVDocumentHeader* to);

}  // namespace varnorv
