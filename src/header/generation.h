// Header generation: the exported ZAVGenerateHeader family (declared in varnorv/varnorv.h) builds
// a header for a tenant, of the version its server info names, and grants all six permissions
// for kGrantSeconds. The version-1 generate constructor and InitV1Header are members of
// ZAVDocumentHeaderImpl (header_v1.h).
#pragma once

#include <stdint.h>

namespace varnorv {

// How long the permissions of a newly generated header last: 120 days.
constexpr int64_t kGrantSeconds = int64_t{120} * 24 * 60 * 60;
static_assert(kGrantSeconds == 10368000, "120 days");

}  // namespace varnorv
