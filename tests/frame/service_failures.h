// Failures of a service call other than an error answer, and what the library reports for them.
#pragma once

#include <stdint.h>

#include <vector>

#include "support/scripted_backend.h"
#include "varnorv/zav_error.h"

namespace varnorv_test {

struct ServiceFailureCase {
    const char* what;
    Answer answer;
    ZAVerror expected;
    // The HTTP status the caller's result block holds afterwards.
    uint32_t status;
};

inline std::vector<ServiceFailureCase> FailuresWithoutErrorAnswer() {
    return {
        {"transport failure with 502", Answer::Transport(502), static_cast<ZAVerror>(-20502), 502},
        {"client failure", Answer::ClientFailure(-5), static_cast<ZAVerror>(-20005), 0},
    };
}

}  // namespace varnorv_test
