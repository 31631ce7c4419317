#include "frame/result_mapping.h"

#include <string.h>

#include <string_view>

#include "varnorv/restclient.h"

namespace varnorv {

namespace {

// Service error codes with a library code of their own.
constexpr int32_t kServiceErrorTokenInvalid = 1002;
constexpr int32_t kServiceErrorTokenExpired = 1014;
constexpr int32_t kServiceErrorTokenRevoked = 1015;
constexpr int32_t kServiceErrorTokenUnknown = 1016;
constexpr int32_t kServiceError1052 = 1052;
constexpr int32_t kServiceErrorServerMismatch = 8008;
constexpr int32_t kServiceErrorTokenRejected = 8010;

// A 400 answer with this text is a token the service did not accept.
constexpr uint32_t kHttpBadRequest = 400;
constexpr char kInvalidTokenText[] = "Invalid token";
// Statuses from here on are not HTTP statuses.
constexpr uint32_t kHttpStatusLimit = 1000;

// Client results below this are already library codes and pass unchanged.
constexpr int32_t kClientCodeFloor = -10000;

int32_t ToInt(ZAVerror value) { return static_cast<int32_t>(value); }

ZAVerror FromInt(int32_t value) { return static_cast<ZAVerror>(value); }

bool ServiceErrorCode(int32_t serviceError, ZAVerror* mapped) {
    switch (serviceError) {
        case kServiceError1052:
            *mapped = ZAV_ERR_SERVICE_1052;
            return true;
        case kServiceErrorTokenInvalid:
        case kServiceErrorTokenRevoked:
        case kServiceErrorTokenUnknown:
        case kServiceErrorTokenRejected:
            *mapped = ZAV_ERR_INVALID_TOKEN;
            return true;
        case kServiceErrorTokenExpired:
            *mapped = ZAV_ERR_TOKEN_EXPIRED;
            return true;
        case kServiceErrorServerMismatch:
            *mapped = ZAV_ERR_SERVER_MISMATCH;
            return true;
        default:
            return false;
    }
}

// The response text is NUL-terminated within its field; a block that lacks the NUL is read
// only up to the field's end.
bool ResponseMentionsInvalidToken(const RestCallData& data) {
    const std::string_view text(data.responseText,
                                strnlen(data.responseText, sizeof(data.responseText)));
    return text.find(kInvalidTokenText) != std::string_view::npos;
}

ZAVerror MapErrorAnswer(int32_t result, const RestCallData& data) {
    ZAVerror mapped;
    if (ServiceErrorCode(data.serviceError, &mapped)) {
        return mapped;
    }
    if (data.httpStatus == kHttpBadRequest && ResponseMentionsInvalidToken(data)) {
        return ZAV_ERR_INVALID_TOKEN;
    }
    if (data.httpStatus == 0) {
        return FromInt(result + ToInt(ZAV_ERR_SERVICE_CLIENT));
    }
    if (data.httpStatus < kHttpStatusLimit) {
        return FromInt(ToInt(ZAV_ERR_HTTP) - static_cast<int32_t>(data.httpStatus));
    }
    return ZAV_ERR_HTTP_STATUS_INVALID;
}

ZAVerror MapTransportFailure(const RestCallData& data) {
    // 32-bit wrap-around is the defined outcome for absurd statuses.
    const uint32_t value = static_cast<uint32_t>(ToInt(ZAV_ERR_SERVICE_CLIENT)) - data.httpStatus;
    return FromInt(static_cast<int32_t>(value));
}

ZAVerror MapClientResult(int32_t result) {
    if (result < kClientCodeFloor) {
        return FromInt(result);
    }
    return FromInt(result + ToInt(ZAV_ERR_SERVICE_CLIENT));
}

}  // namespace

ZAVerror ResultMapping(int32_t result, const RestCallData* data) {
    if (data != nullptr && result == VARNORV_REST_ERROR_ANSWER) {
        return MapErrorAnswer(result, *data);
    }
    if (data != nullptr && result == VARNORV_REST_TRANSPORT_FAILURE) {
        return MapTransportFailure(*data);
    }
    return MapClientResult(result);
}

ZAVerror MapResultWithoutBlock(int32_t result) {
    if (result == 0) {
        return ZAV_OK;
    }
    return ResultMapping(result, nullptr);
}

}  // namespace varnorv
