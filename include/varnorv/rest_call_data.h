// RestCallData: the service client's result block of every call (3148 bytes).
//
// Contract: the library zero-fills one block per service call and reads only the three named
// fields; the host may pass its own block to the service operations and receives the library's
// block whole (all 3148 bytes) when a call fails. Plain data, no ownership, no locking.
//
// Layout (little-endian):
//   0     u32      httpStatus     HTTP status of the answer, 0 when there was none
//   4     char[]   responseText   NUL-terminated text of the answer (1088 bytes)
//   1092  i32      serviceError   the service's own error code of an error answer
//   1096  ...      reserved       owned by the service client (2052 bytes)
#pragma once

#include <stddef.h>
#include <stdint.h>

#define ZAV_REST_RESPONSE_TEXT_SIZE 1088
#define ZAV_REST_RESERVED_SIZE 2052

typedef struct RestCallData {
    uint32_t httpStatus;
    char responseText[ZAV_REST_RESPONSE_TEXT_SIZE];
    int32_t serviceError;
    uint8_t reserved[ZAV_REST_RESERVED_SIZE];
} RestCallData;

#ifdef __cplusplus
static_assert(sizeof(RestCallData) == 3148, "RestCallData is 3148 bytes");
static_assert(offsetof(RestCallData, httpStatus) == 0, "httpStatus at 0");
static_assert(offsetof(RestCallData, responseText) == 4, "responseText at 4");
static_assert(offsetof(RestCallData, serviceError) == 1092, "serviceError at 1092");
static_assert(offsetof(RestCallData, reserved) == 1096, "reserved at 1096");
#endif
