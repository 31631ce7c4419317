// Wall-clock time, the one source every expiry decision of the three libraries reads: sign-in
// and token lifetimes, key validity, the key service's token rules. The operating-system layer
// gives files and system facts; this gives the time, so that expiry code and its tests read it
// from one place.
//
// Contract: Now() answers time_t seconds (64-bit). Every function here is thread-safe; a clock
// a caller installs must be thread-safe too and must outlive its installation (varnorv/clock.h).
#pragma once

#include <stdint.h>

#include "varnorv/clock.h"

namespace varnorv::os {

// The system's wall clock (time()).
const Clock& SystemClock();

// The time of the clock installed for this library image: the system clock unless a test
// installed another.
int64_t Now();

// For tests only: installs clock (null: the system clock again) for the image that links this
// layer statically. The function is hidden in every shared library, so no host can reach it;
// a test program that links the layer itself can. The key service takes its clock through its
// provisioning interface instead (KeyService::SetClock).
void InstallClock(const Clock* clock);

}  // namespace varnorv::os
