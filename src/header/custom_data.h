// Custom data of a version-2 header: name/value pairs that the host attaches to a document, in
// two lists. The signed list travels inside the records' signedData and is covered by the header
// signature; the unsigned list travels in unsignedData and may change without a new signature.
// Each entry becomes one element of the records XML, named after the entry, whose text is the
// value; the records order entries by name, the lists keep the order of adding.
//
// Limits (byte counts without the NUL), checked when an entry is added:
//   name of one entry                       kCustomDataMaxNameLength
//   value of one entry                      kCustomDataMaxValueLength
//   every name and value of both lists,     kCustomDataMaxTotalLength
//   the new entry included
// Names must be XML element names without a prefix, and names and values UTF-8 text of
// characters that XML allows, so that the records can be read back.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "frame/utf8.h"

namespace varnorv {

struct CustomDataEntry {
    std::string name;
    std::string value;
};

using CustomDataList = std::vector<CustomDataEntry>;

constexpr size_t kCustomDataMaxNameLength = 64;
constexpr size_t kCustomDataMaxValueLength = 256;
constexpr size_t kCustomDataMaxTotalLength = 1024;

// Bytes of names and values that list holds.
size_t CustomDataBytes(const CustomDataList& list);
// True when name can be the name of a records element: a non-empty XML name without a colon.
bool IsCustomDataName(const char* name);

}  // namespace varnorv
