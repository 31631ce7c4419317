// Server-info retrieval: the tenant's server info from the host's cache provider or, when the
// cached one does not fit, from the tenant's client settings at the key service
// (ZAVGetServerInfoWithVersionEx and its narrower forms, varnorv.h).
//
// Contract: a cached server info is handed out only when it is complete, of the version asked
// for (0 = any), carries its extra text when that is required, and its template's marker names
// the server info's own version and the kind of use asked for; otherwise it is released. The
// fetch runs only online, with a service host and a usable sign-in; an error answer refreshes
// the sign-in once (against its own server info) and repeats the fetch once. A fetched server
// info is the caller's alone: it is neither kept nor offered to the cache provider. No lock;
// a refresh rewrites the given sign-in in place.
#pragma once

#include <stdint.h>

namespace varnorv {

// Request flags of ZAVGetServerInfoWithVersionEx; other bits are ignored.
// The server info must carry its extra text; also asked of the service.
constexpr uint32_t kServerInfoRequireExtra = 1;
// The template must be marked for agentless use instead of default use; also asked of the
// service.
constexpr uint32_t kServerInfoAgentless = 2;
// The version asked of the service when the caller accepts any.
constexpr uint32_t kServerInfoFetchDefaultVersion = 2;

}  // namespace varnorv
