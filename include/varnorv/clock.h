// A source of wall-clock time. The key service's provisioning interface takes one, so that a host
// or a test can run expiry on a clock of its own; the libraries read the system clock otherwise.
//
// Contract: Now() answers time_t seconds (64-bit). A clock must be thread-safe and must outlive
// its installation.
#pragma once

#include <stdint.h>

namespace varnorv {
namespace os {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t Now() const = 0;
};

}  // namespace os
}  // namespace varnorv
