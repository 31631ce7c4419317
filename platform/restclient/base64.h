// Base64 of the service client's texts: standard alphabet, "=" padding, no line breaks (the
// form of every Base64 text in the client's blocks). Thread-safe.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "varnorv/secret.h"

namespace varnorv::rest {

std::string Base64Encode(const uint8_t* data, size_t length);
// Refuses lengths that are not a multiple of 4, characters outside the alphabet and misplaced
// padding; *out then stays empty.
bool Base64Decode(const char* text, size_t length, SecretBytes* out);

}  // namespace varnorv::rest
