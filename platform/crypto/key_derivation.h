// Content keys from a FEK: HKDF-SHA-256 (RFC 5869) with the FEK as input key material, the
// nonce as salt (8 bytes, little-endian) and a label naming the key's use as info. Each cipher
// documents its labels where it defines them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace varnorv::crypt {

bool DeriveKey(const uint8_t* fek, size_t fekLength, uint64_t nonce, const char* label,
               uint8_t* out, size_t outLength);

}  // namespace varnorv::crypt
