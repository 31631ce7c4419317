#include <time.h>

#include <atomic>

#include "varnorv/os_clock.h"

namespace varnorv::os {

namespace {

class WallClock final : public Clock {
  public:
    int64_t Now() const override { return static_cast<int64_t>(time(nullptr)); }
};

const WallClock kWallClock;

// Null while the system clock serves.
std::atomic<const Clock*> installed{nullptr};

}  // namespace

const Clock& SystemClock() { return kWallClock; }

int64_t Now() {
    const Clock* clock = installed.load(std::memory_order_acquire);
    return clock != nullptr ? clock->Now() : kWallClock.Now();
}

void InstallClock(const Clock* clock) { installed.store(clock, std::memory_order_release); }

}  // namespace varnorv::os
