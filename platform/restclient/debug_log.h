// Debug output of the service client (stderr), at the level set by setDebugLevel. Writes only
// call names, hosts, results, HTTP statuses and service error codes: never tokens,
// credentials, keys or the texts of requests and answers.
#pragma once

#include <stdint.h>

#include "varnorv/rest_call_data.h"

namespace varnorv::rest {

void LogServiceCall(const char* call, const char* host, int32_t result, const RestCallData* data);

}  // namespace varnorv::rest
