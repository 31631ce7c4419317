// Document registration: ZAVRegisterDocument (declared in varnorv/varnorv.h) announces a header
// to the key service, and RegisterHeader, the worker behind it, also serves the edit-access
// functions, which pass the edit flag.
//
// Contract: the registration goes to the header's own tenant (service host, customer id and
// domain id of the header's embedded server info), with the client information of the request
// (no public key) and the header's registration attributes. The sign-in must belong to that
// tenant: customer id, domain id and service host equal, letter case aside. Without a sign-in
// argument the tenant's current sign-in comes from the cache provider and is released again
// before the call returns; a sign-in given by the caller is never released. A token the service
// rejects is refreshed once and the registration sent once more. Nothing in the header changes.
// No lock; the sign-in is rewritten in place by a refresh, so it must not be in use by another
// call meanwhile.
//
// Registration information, at the offsets of DocumentRequest (varnorv/restclient_blocks.h),
// each text field zero when the header's getter gives null:
//   requestText2      GetRegistrationText2, up to the field's 4096 bytes
//   requestText1      GetRegistrationText1, likewise
//   requestText3      GetRegistrationText3, likewise
//   requestListCount  number of non-empty items of the header's registration list
//   requestList       copies of those items in list order, null for none; made for the one call
//   requestText4      GetRegistrationText4, up to 4096 bytes
//   requestText5      GetRegistrationText5, up to 80 bytes
//   editRequest       1 when edit access is requested, else 0
// A text as long as its field fills it without a NUL: the service client reads each field by
// its width.
#pragma once

#include <stdint.h>

#include "varnorv/interfaces.h"
#include "varnorv/rest_call_data.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// Registers header with the key service. authInfo null: the tenant's current sign-in from the
// cache provider. rcd, when given, receives the last registration request's result block
// whenever that request failed. Returns 0, ZAV_ERR_INVALID_ARGUMENT (header null),
// ZAV_ERR_OFFLINE, ZAV_ERR_INVALID_TOKEN (no usable sign-in), ZAV_ERR_SERVER_MISMATCH, a failure
// of the request's client information, ZAV_ERR_OUT_OF_MEMORY, or the mapped service failure.
ZAVerror RegisterHeader(ZAVDocumentHeader* header, ZAVAuthenticationInfo* authInfo,
                        uint8_t editRequest, RestCallData* rcd);

}  // namespace varnorv
