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

namespace varnorv::rest {

// The backend for one service call, held in use for as long as the lease lives: SetBackend
// waits until no lease holds the backend it replaces, since its installer may destroy it as soon
// as the swap returns. A backend must therefore not swap the backend from inside its own call.
class BackendLease {
  public:
    // Takes the installed backend, or reports a client failure: not initialised, offline, or no
    // backend at all.
    BackendLease();
    ~BackendLease();
    BackendLease(const BackendLease&) = delete;
    BackendLease& operator=(const BackendLease&) = delete;

    int32_t status() const { return status_; }
    // Null unless status() is VARNORV_REST_OK.
    Backend* backend() const { return backend_; }

  private:
    int32_t status_;
    Backend* backend_ = nullptr;
};
int32_t CurrentDebugLevel();
// The in-process key service; defined by the key service unit.
Backend* DefaultBackend();

}  // namespace varnorv::rest
