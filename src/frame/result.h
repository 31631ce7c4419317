// The three tests every caller applies to a ZAVerror, and a sink for writers that chain steps.
//
// Contract: a result above -20000 counts as success; -10000 .. -19999 are warnings, whose work is
// done and whose out-objects are delivered; -20000 and below are failures. Pure functions, safe
// from any thread; a ResultSink serves one writer at a time.
#pragma once

#include "varnorv/zav_error.h"

namespace varnorv {

constexpr bool Failed(ZAVerror result) { return result <= ZAV_ERR_SERVICE_CLIENT; }
constexpr bool Succeeded(ZAVerror result) { return !Failed(result); }
constexpr bool IsWarning(ZAVerror result) {
    return result <= ZAV_WARN_KEY_NOT_CACHED && result > ZAV_ERR_SERVICE_CLIENT;
}
static_assert(IsWarning(ZAV_WARN_KEY_NOT_CACHED) && !IsWarning(ZAV_OK) &&
                  !IsWarning(ZAV_ERR_SERVICE_CLIENT) && Succeeded(ZAV_WARN_KEY_NOT_CACHED),
              "the warnings are -10000 .. -19999, counted as success");

// A status that sticks at the first failure: each step runs only while none failed before it, so
// a writer of many steps reads straight down instead of testing after each one. The result is
// the first failure, or else the result of the last step run (which may be a warning).
class ResultSink {
  public:
    template <class Step>
    ResultSink& Then(Step&& step) {
        if (Succeeded(result_)) {
            result_ = step();
        }
        return *this;
    }
    // Records a result computed elsewhere, under the same rule.
    ResultSink& Take(ZAVerror result) {
        if (Succeeded(result_)) {
            result_ = result;
        }
        return *this;
    }
    bool ok() const { return Succeeded(result_); }
    ZAVerror result() const { return result_; }

  private:
    ZAVerror result_ = ZAV_OK;
};

}  // namespace varnorv
