// Document unlock: ZAVUnlockDocument (declared in varnorv/varnorv.h) obtains a parsed header's
// document key from the key service, or from the host's cache provider offline and when the
// service cannot be reached, and installs it with the permissions the service grants.
//
// Contract: the unlock goes to the header's own tenant (service host, customer id and domain id
// of the header's embedded server info); the sign-in must name the same service host (letter
// case aside), since a token refresh always goes to the sign-in's own tenant. A rejected token is
// refreshed once and the request repeated once. The cache provider's entry for the document
// follows the header: saved when the header holds a key that may be kept (IsKeyCacheValid),
// removed after every unlock that leaves the header without one. Every copy of the key the unlock
// makes (the answer block and its text, the key buffer, the decoded wrapped key) is wiped before
// it returns.
// No lock of its own; the header and the sign-in are written in place, so neither may be used by
// another call meanwhile.
//
// Unlock answer (UnlockResponse, varnorv/restclient_blocks.h), read only after a successful call:
//   0    u8[6]       permissionBytes   0 = not granted; byte 5 lets the key be cached
//   8    i32         validitySeconds   from the time of the answer, for permissions and key
//   12   char[1028]  documentKey       Base64 of the plain 32-byte key (44 characters), or of
//                                      the key wrapped with the library's RSA public key
// Answer bytes reach SetPermissions in the order 0, 2, 1, 3, 4, 5.
#pragma once

#include <stdint.h>

#include "frame/library_state.h"
#include "varnorv/interfaces.h"
#include "varnorv/restclient.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// The key buffer: a 32-byte key and one spare byte, so that any text the crypto library's decode
// length names 33 fits.
constexpr uint32_t kUnlockKeyBufferSize = 33;
// The decode length of a 44-character Base64 text, the form of a plain 32-byte key; any other
// decodable text is a wrapped key.
constexpr int32_t kPlainKeyDecodeLength = 33;

// Takes the key out of a successful answer and installs it in header with the answer's
// permissions, their expiry counted from now. A wrapped key is opened with sessionKey (the
// library's key pair); without one: ZAV_ERR_NO_SESSION_KEY. Returns SetFEK's result, or
// ZAV_ERR_BASE64_DECODE for a key text that does not decode or does not unwrap,
// ZAV_ERR_OUT_OF_MEMORY; on any failure the permissions stay as they were. The cache provider
// is not called here.
ZAVerror InstallUnlockedKey(ZAVDocumentHeader* header, const UnlockResponse& response, int64_t now,
                            const UnlockSessionKey& sessionKey);

}  // namespace varnorv
