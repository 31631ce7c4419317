#include "client_state.h"

namespace varnorv {
namespace rest {

Backend* DefaultBackend() { return nullptr; }

}  // namespace rest
}  // namespace varnorv
