// The one body behind every implementation's Release.
//
// Objects that cross the boundary are created by the library with non-throwing allocation and
// handed back by the host exactly once; Release destroys them through the virtual destructor, so
// the most-derived type frees its own memory. A null object is ignored, so that a host that
// releases through a pointer it never filled does no harm.
#pragma once

namespace varnorv {

template <typename Object>
inline void ReleaseObject(Object* object) noexcept {
    if (object == nullptr) {
        return;
    }
    delete object;
}

}  // namespace varnorv
