// ResultMapping: how a result of the service client becomes a ZAVerror.
//
// The client answers 0 on success, -100 after a transport failure, -101 for an error answer of
// the service (the RestCallData block then holds status, text and service error) and any other
// negative value for a failure inside the client. Callers map only non-zero results; a 0 is
// ZAV_OK and never reaches the mapping. Calls without a result block (proxy settings, URL
// unescaping) pass a null block. Pure function, safe from any thread.
#pragma once

#include <stdint.h>

#include "frame/result.h"
#include "varnorv/rest_call_data.h"
#include "varnorv/zav_error.h"

namespace varnorv {

ZAVerror ResultMapping(int32_t result, const RestCallData* data);

// The result of a client call that fills no result block (proxy settings, URL unescaping):
// 0 is ZAV_OK, anything else goes through ResultMapping without a block.
ZAVerror MapResultWithoutBlock(int32_t result);

}  // namespace varnorv
