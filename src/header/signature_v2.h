// The input text of a version-2 header signature: the canonical serialisation of the children of
// the records' signedData, one after another, with no declaration, separator or enclosing tag:
//
//   records/record/signedData  --copy-->  a document of its own  --sort-->  dump
//   dump = declaration "\n" "<signedData>" INPUT "</signedData>" "\n"
//
// It covers every field of signedData and the signed custom data, in canonical order; it does
// not cover the record's formatVersion attribute, the signature element or unsignedData, so
// unsigned custom data can change without a new signature. The MAC itself is computed as for
// version 1 (signature.h).
#pragma once

#include <libxml/tree.h>

#include <string>

#include "varnorv/zav_error.h"

namespace varnorv {

// Builds the signature input of a records document into *input (untouched on failure):
// -30011 without a document, -30022 without a root, -30107 when the root is not records or
// record or signedData is missing, -30023 when the working document cannot be made or the
// canonical text has no "<signedData>" start tag, -30013 when the stylesheet fails, -30012 for
// an empty dump.
ZAVerror SignedDataInput(xmlDoc* records, std::string* input);

}  // namespace varnorv
