// The two mutation layouts of the header formats: a fuzz input holds the parts of a header that
// a mutation should change, and the target lays them out with every checksum recomputed, so
// that mutations get past the checksums and reach the records readers and the signature check.
//
// Version-1 input (the container's header area and what follows it):
//   72 bytes       the container header as stored; the layout fields and both CRCs are rewritten
//   u16            recovery block length R (little-endian)
//   records XML, NUL, template text, NUL, R bytes of recovery block, then the content
// Version-2 input (an envelope with its header input's value given as the plain records XML):
//   envelope up to the header input's value, NUL, records XML, NUL, the rest of the envelope
// The seed maker splits real documents into these forms with the Split functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace varnorv_fuzz {

// The version-1 container of a fuzz input; false when the input is too short to hold one.
bool LayOutV1(const uint8_t* data, size_t size, std::vector<uint8_t>* container);
// The fuzz input of a version-1 container; false when it is not one.
bool SplitV1(const std::vector<uint8_t>& container, std::vector<uint8_t>* input);

// The envelope of a fuzz input; false without both separators.
bool LayOutV2(const uint8_t* data, size_t size, std::vector<uint8_t>* envelope);
bool SplitV2(const std::vector<uint8_t>& envelope, std::vector<uint8_t>* input);

}  // namespace varnorv_fuzz
