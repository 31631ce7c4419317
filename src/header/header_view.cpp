/*
 * Reaches the implementation object behind the interface pointer and passes the call on, keeping
 * no state itself.
 */
#include "header/header_view.h"

#include "header/header_v1.h"

namespace varnorv {

std::string DocumentUuidText(ZAVDocumentHeader* header) {
    return ZAVDocumentHeaderImpl::FromInterface(header)->UuidText();
}

void ForgetDocumentKey(ZAVDocumentHeader* header) {
    ZAVDocumentHeaderImpl::FromInterface(header)->ClearDocumentKey();
}

}  // namespace varnorv
