// ZAVClientDetailsImpl: the library's one implementation of ZAVClientDetails, the five texts with
// which the key service describes the client versions it offers.
//
// Contract: the library gives the texts no meaning; it keeps only those of two characters or
// more, so a shorter text leaves its detail as it was (empty in a new object). The getters never
// return null; their texts live as long as the object. No lock: one object serves one call at a
// time.
//
// State: detail1 .. detail5, each kClientDetailSize bytes, NUL-terminated, zero after
// construction.
#pragma once

#include <stddef.h>

#include "varnorv/interfaces.h"

namespace varnorv {

constexpr size_t kClientDetailCount = 5;
// One detail, NUL included.
constexpr size_t kClientDetailSize = 1025;
// Shorter texts are not kept.
constexpr size_t kClientDetailMinLength = 2;
static_assert(sizeof(ClientVersionTexts) == kClientDetailCount * kClientDetailSize,
              "five details of 1025 bytes");

class ZAVClientDetailsImpl : public ZAVClientDetails {
  public:
    ZAVClientDetailsImpl();
    ~ZAVClientDetailsImpl() override;

    ZAVClientDetailsImpl(const ZAVClientDetailsImpl&) = delete;
    ZAVClientDetailsImpl& operator=(const ZAVClientDetailsImpl&) = delete;

    // ZAVClientDetails, in table order.
    const char* GetDetail1() override;
    const char* GetDetail2() override;
    const char* GetDetail3() override;
    const char* GetDetail4() override;
    const char* GetDetail5() override;
    // A text that fills its whole entry without a NUL is kept cut to kClientDetailSize - 1
    // characters.
    void SetDetails(ClientVersionTexts texts) override;
    void Release() override;

    char detail1[kClientDetailSize] = {};
    char detail2[kClientDetailSize] = {};
    char detail3[kClientDetailSize] = {};
    char detail4[kClientDetailSize] = {};
    char detail5[kClientDetailSize] = {};
};

}  // namespace varnorv
