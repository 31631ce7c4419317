// The content cipher of a container as the workers hold it: one FEK context of the crypto
// library, opened from a header's key material and owned by a FekContextPtr, which releases it
// (wiping the key) on every path unless a worker hands it over to the stream context. No shared
// state: one context serves one call or one stream.
#pragma once

#include <stdint.h>

#include "header/document_key.h"
#include "varnorv/crypt.h"
#include "varnorv/interfaces.h"

namespace varnorv {

// The operation a header is checked for.
enum class HeaderUse { kEncrypt, kDecrypt };

// The header checks of an operation: ZAV_ERR_INVALID_HEADER for a header that is not valid,
// else the code that CanEncrypt (kEncrypt) or CanDecrypt stores when it refuses, else ZAV_OK.
ZAVerror CheckHeaderFor(ZAVDocumentHeader* header, HeaderUse use);

// ZAV_ERR_BUFFER_TOO_SMALL when the header's server header is too large for a key-service
// request, else ZAV_OK; checked once where an encryption starts, not for every piece.
ZAVerror CheckServerHeaderFor(ZAVDocumentHeader* header);

// True when the header holds a FEK, its length and a nonce.
bool HasKeyMaterial(ZAVDocumentHeader* header);

// Opens the header's content cipher in the given mode with the given algorithm text (may be
// null). ZAV_ERR_NOT_READY when the key material is missing or the context cannot be created;
// *cipher is empty then.
ZAVerror OpenContentCipher(ZAVDocumentHeader* header, const char* algorithm, uint32_t mode,
                           FekContextPtr* cipher);

}  // namespace varnorv
