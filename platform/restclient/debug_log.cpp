#include "debug_log.h"

#include <stdio.h>

#include "client_state.h"

namespace varnorv::rest {

void LogServiceCall(const char* call, const char* host, int32_t result, const RestCallData* data) {
    int32_t level = CurrentDebugLevel();
    if (level <= 0) {
        return;
    }
    unsigned status = data != nullptr ? data->httpStatus : 0;
    int serviceError = data != nullptr ? data->serviceError : 0;
    if (level >= 2 && host != nullptr) {
        fprintf(stderr, "VarnOrvRestClient: %s host=%s result=%d http=%u serviceError=%d\n", call,
                host, static_cast<int>(result), status, serviceError);
    } else {
        fprintf(stderr, "VarnOrvRestClient: %s result=%d http=%u serviceError=%d\n", call,
                static_cast<int>(result), status, serviceError);
    }
}

}  // namespace varnorv::rest
