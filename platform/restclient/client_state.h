// The process-wide state of the service client.
//
// Layout of the state (one instance, guarded by one mutex):
//   initialised, offline, clientFlag, cacheProvider   from initZAVRestClient
//   configuration (+ present flag)                     copy of the last accepted block
//   proxySettings (+ present flag)                     copy of the last accepted block
//   backend                                           installed backend or null
// The debug level lives apart, in an atomic, because it outlives starts and stops.
#pragma once

#include <stdint.h>

#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

namespace varnorv {
namespace rest {

// The backend for the next service call, or a client failure: not initialised, offline, or no
// backend at all.
int32_t AcquireBackend(Backend** backend);
int32_t CurrentDebugLevel();
// The in-process key service; defined by the key service unit.
Backend* DefaultBackend();

}  // namespace rest
}  // namespace varnorv
