// Recognition of protected documents: the tests behind ZAVGetFileInfo and
// ZAVGetFileInfoFromBuffer, which the encrypt functions also use to refuse protected input.
//
// A version-1 container begins with the two magic words of its container header, in either
// order. A version-2 envelope carries kEnvelopeMarker in its first kMarkerWindow bytes; the
// marker tells the kind of file only and is compared without regard to ASCII case. Both tests
// read nothing past the length they are given. Pure functions, safe from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

// kEnvelopeMarker: the envelope's format, which the header layer writes.
#include "header/envelope_format.h"

namespace varnorv {
// The marker must begin within this many bytes (and end within the data).
constexpr uint32_t kMarkerWindow = 256;
// The first read of a file: enough for either test.
constexpr uint32_t kRecognitionReadSize = 512;
// The most of an envelope file that is read for its header.
constexpr uint32_t kEnvelopeReadSize = 0x80100;

// True when data begins with the version-1 magic words in either order (at least 8 bytes).
bool HasV1Magic(const uint8_t* data, uint32_t length);
// True when the envelope marker begins within the marker window and ends within the data.
bool IsEnvelope(const uint8_t* data, uint32_t length);

}  // namespace varnorv
