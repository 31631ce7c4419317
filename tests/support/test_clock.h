// A clock tests move by hand, for the key service (KeyService::SetClock) and for the library
// layers a test program links (ScopedClock), so that expiry is tested without waiting.
#pragma once

#include <stdint.h>

#include <atomic>

#include "varnorv/os_clock.h"

namespace varnorv_test {

class TestClock : public varnorv::os::Clock {
  public:
    explicit TestClock(int64_t start = 1700000000) : now_(start) {}
    int64_t Now() const override { return now_.load(); }
    void Advance(int64_t seconds) { now_ += seconds; }

  private:
    std::atomic<int64_t> now_;
};

// Installs a clock for the operating-system layer this program links, until the end of scope.
class ScopedClock {
  public:
    explicit ScopedClock(const varnorv::os::Clock* clock) { varnorv::os::InstallClock(clock); }
    ~ScopedClock() { varnorv::os::InstallClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace varnorv_test
