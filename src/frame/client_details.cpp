#include "frame/client_details.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "frame/release_object.h"
#include "frame/result_mapping.h"
#include "varnorv/restclient.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

static_assert(VARNORV_REST_VERSION_TEXT_COUNT == kClientDetailCount,
              "the client answers one text per detail");
static_assert(VARNORV_REST_VERSION_TEXT_SIZE < kClientDetailSize,
              "every text of the client fits a detail with its NUL");

// Copies text with a NUL into detail when it is long enough to keep. span is the size of the
// field the text lies in: a text that fills it without a NUL is read no further, and none is kept
// longer than a detail holds.
void KeepIfLongEnough(char* detail, const char* text, size_t span) {
    const size_t length = strnlen(text, std::min(span, kClientDetailSize - 1));
    if (length < kClientDetailMinLength) {
        return;
    }
    memcpy(detail, text, length);
    detail[length] = '\0';
}

}  // namespace

ZAVClientDetailsImpl::ZAVClientDetailsImpl() = default;
ZAVClientDetailsImpl::~ZAVClientDetailsImpl() = default;

const char* ZAVClientDetailsImpl::GetDetail1() { return detail1; }
const char* ZAVClientDetailsImpl::GetDetail2() { return detail2; }
const char* ZAVClientDetailsImpl::GetDetail3() { return detail3; }
const char* ZAVClientDetailsImpl::GetDetail4() { return detail4; }
const char* ZAVClientDetailsImpl::GetDetail5() { return detail5; }

void ZAVClientDetailsImpl::SetDetails(ClientVersionTexts texts) {
    char* const details[kClientDetailCount] = {detail1, detail2, detail3, detail4, detail5};
    for (size_t i = 0; i < kClientDetailCount; ++i) {
        KeepIfLongEnough(details[i], texts.text[i], kClientDetailSize);
    }
}

void ZAVClientDetailsImpl::Release() { ReleaseObject(this); }

}  // namespace varnorv

using namespace varnorv;

ZAVerror ZAVGetClientVersion(const char* serviceHost, ZAVClientDetails** out, RestCallData* data) {
    if (serviceHost == nullptr || out == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    RestClientVersionTexts answer;
    memset(&answer, 0, sizeof(answer));
    RestCallData call;
    memset(&call, 0, sizeof(call));
    const int32_t result = getClientVersion(serviceHost, answer.text, &call);
    if (result != 0) {
        if (data != nullptr) {
            memcpy(data, &call, sizeof(call));
        }
        return ResultMapping(result, &call);
    }

    ClientVersionTexts texts;
    memset(&texts, 0, sizeof(texts));
    for (size_t i = 0; i < kClientDetailCount; ++i) {
        KeepIfLongEnough(texts.text[i], answer.text[i], VARNORV_REST_VERSION_TEXT_SIZE);
    }
    ZAVClientDetailsImpl* details = new (std::nothrow) ZAVClientDetailsImpl();
    if (details == nullptr) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    details->SetDetails(texts);
    *out = details;
    return ZAV_OK;
}
