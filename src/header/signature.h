// HeaderSignature: a keyed MAC that binds a header's fields to its document key, stored as
// standard Base64 text (with "=" padding, no line breaks). It is computed through an FEK context
// made from the header's FEK, so it can be computed and checked only while the header holds its
// key; checking it with a key that comes in from outside shows whether the key belongs to the
// header.
//
// Kinds (as CalculateHMAC numbers them):
//   2  HMAC-SHA-256, 32 bytes, 44 Base64 characters (accepted and verified)
//   3  HMAC-SHA-384, 48 bytes, 64 Base64 characters (every signature the library stores)
//
// Version-1 input: the concatenation, without separators, of
//   "1.0" || name || UUID text (36 lower-case characters) || customer id || domain id ||
//   creation time || encryption time || key id || FEK algorithm || blob
// where each time is written as FormatV1Time does (low 32 bits, signed decimal).
#pragma once

#include <stdint.h>

#include "varnorv/crypt.h"

namespace varnorv {

constexpr int32_t kSignatureKindSha256 = VARNORV_HMAC_SHA256;
constexpr int32_t kSignatureKindSha384 = VARNORV_HMAC_SHA384;
// MAC lengths of the two kinds, and the largest.
constexpr uint32_t kMacLengthSha256 = 32;
constexpr uint32_t kMacLengthSha384 = 48;
constexpr uint32_t kMacCapacity = kMacLengthSha384;
// Base64 lengths of the two kinds' signatures.
constexpr size_t kSignatureTextLengthSha256 = 44;
constexpr size_t kSignatureTextLengthSha384 = 64;
// First text of the version-1 signature input.
constexpr char kSignatureInputVersionV1[] = "1.0";

}  // namespace varnorv
