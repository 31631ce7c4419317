// Sign-in blocks for the frame's tests: tokens and expiry times relative to the clock.
#pragma once

#include <stdint.h>
#include <string.h>
#include <time.h>

#include "varnorv/restclient.h"

namespace varnorv_test {

inline int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

struct Tokens {
    const char* access = "access-token";
    const char* second = "second-token";
    const char* refresh = "refresh-token";
    const char* userId = "user-7";
    int64_t accessExpiry = Now() + 600;
    int64_t refreshExpiry = Now() + 3600;
    int64_t sessionExpiry = Now() + 7200;
    int64_t contextValue = 42;
};

inline AuthContext MakeContext(const Tokens& tokens) {
    AuthContext context;
    memset(&context, 0, sizeof(context));
    strncpy(context.accessToken, tokens.access, sizeof(context.accessToken) - 1);
    strncpy(context.secondToken, tokens.second, sizeof(context.secondToken) - 1);
    strncpy(context.refreshToken, tokens.refresh, sizeof(context.refreshToken) - 1);
    strncpy(context.userId, tokens.userId, sizeof(context.userId) - 1);
    context.accessExpiry = tokens.accessExpiry;
    context.refreshExpiry = tokens.refreshExpiry;
    context.sessionExpiry = tokens.sessionExpiry;
    context.contextValue = tokens.contextValue;
    return context;
}

}  // namespace varnorv_test
