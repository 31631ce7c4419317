// What the key-service layer asks of a document header beyond the exported interface: the
// document's UUID text for its requests, and forgetting the key when an unlock refuses it. A
// narrow view, so that the key service depends on these two facts and not on the header's
// implementation class.
//
// Contract: the header is one the library made (either version); it is borrowed, never released.
// No lock: one header serves one operation at a time.
#pragma once

#include <string>

#include "varnorv/interfaces.h"

namespace varnorv {

// The document UUID as its 36-character lower-case text; empty when it cannot be formed.
std::string DocumentUuidText(ZAVDocumentHeader* header);

// Forgets the header's key and permissions: flags, expiry, key length and key area zeroed; the
// key time stays.
void ForgetDocumentKey(ZAVDocumentHeader* header);

}  // namespace varnorv
