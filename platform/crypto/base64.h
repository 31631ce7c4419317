// Base64 of the crypto library: standard alphabet, "=" padding, no line breaks, strict decoding.
// The exported Base64 functions and the chunk cipher share these.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace varnorv::crypt {

// 4 * ceil(length / 3).
constexpr uint64_t Base64TextLength(uint64_t length) { return 4 * ((length + 2) / 3); }

// Writes Base64TextLength(length) characters and a NUL into text.
void EncodeBase64(const uint8_t* data, size_t length, char* text);
// Writes the same characters without the NUL: exactly Base64TextLength(length) of them.
void EncodeBase64Exact(const uint8_t* data, size_t length, char* text);

// Exact decoded size of a text that passes the strict checks; false otherwise.
bool CheckBase64(const char* text, size_t length, size_t* decodedLength);

// Decodes a checked text; out holds the size CheckBase64 gave.
bool DecodeCheckedBase64(const char* text, size_t length, uint8_t* out);
// Checks and decodes a text of up to kMaxOnePassText characters in one pass, with the same
// strict checks as CheckBase64, into out, which holds 3 * length / 4 bytes: the decoded bytes,
// then a zero byte for each "=". *decodedLength: the exact decoded size. false for a text that
// does not pass (out may then hold anything) or is longer.
constexpr size_t kMaxOnePassText = 4 << 18;
bool DecodeBase64OnePass(const char* text, size_t length, uint8_t* out, size_t* decodedLength);

}  // namespace varnorv::crypt
