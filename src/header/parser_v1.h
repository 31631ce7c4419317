// ParseV1Header: turns the header area of a version-1 container, given as bytes, into a new
// ZAVDocumentHeaderImpl (declared with the class in header_v1.h, whose fields it fills).
//
// Contract: reads nothing past length. On failure it answers null and a status of -20000 or
// below; on success a header that the caller owns (freed with Release) and a status above
// -20000: 0, or the warning of a missing template (-10008) or a wrong body CRC (-10006). The
// header's own status (GetStatus) tells the rest: 0 when complete, -10008 without a usable
// template, -10005 when the data ends inside the body or no recovery block could be built for
// want of recovery settings, or the failure of a recovery block rebuild. The parsed header
// holds no key; it stays locked until a key is installed. The records XML is parsed without
// network access and without loading or substituting external entities. No shared state
// besides libxml2's own.
//
// What is read, at file offsets (all sums in 64 bits):
//   0 .. 72                          the container header, kept unchanged
//   72 .. 72 + xmlLength             the records XML, checked against xmlCrc, then parsed
//   templateOffset .. + templateLength
//                                    the template text, up to its NUL
//   72 .. 72 + bodyLength            the body, checked against bodyCrc
//   templateOffset + templateLength  the recovery block, taken over when usable, else rebuilt
#pragma once

#include "header/header_v1.h"

namespace varnorv {}  // namespace varnorv
