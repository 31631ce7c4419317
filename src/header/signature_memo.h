// SignatureMemo: the last outcome of a header's signature check, with everything it depended on.
//
// Contract: checking a signature costs a MAC and, on version 2, a transformation of the records;
// one exported call checks the same header several times. The memo answers a repeated check as
// long as its inputs are unchanged. The inputs are not tracked by the header's setters: the
// caller hands over the whole of them at every check (the signed fields' text, the records, the
// signature, the key and the nonce), and a difference in any of them forgets the outcome, so no
// way of changing a header can leave a stale answer behind. The remembered key is wiped whenever
// it is replaced and on release. No lock: the memo belongs to one header.
//
// State:
//   inputs_   the public inputs of the remembered check, as one text
//   key_      the key it was made with, keyLength_ of its bytes
//   outcome_  the answer of that check; known_ false while nothing is remembered
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "header/document_key.h"
#include "varnorv/zav_error.h"

namespace varnorv {

class SignatureMemo {
  public:
    SignatureMemo() = default;
    ~SignatureMemo() { Forget(); }
    SignatureMemo(const SignatureMemo&) = delete;
    SignatureMemo& operator=(const SignatureMemo&) = delete;

    // The remembered outcome when it was reached from exactly these inputs and key.
    bool Recall(const std::string& inputs, const uint8_t* key, uint32_t keyLength,
                ZAVerror* outcome) const;
    // Remembers outcome for these inputs and key (the inputs are taken over).
    void Remember(std::string* inputs, const uint8_t* key, uint32_t keyLength, ZAVerror outcome);
    void Forget();

  private:
    std::string inputs_;
    uint8_t key_[kFekCapacity] = {};
    uint32_t keyLength_ = 0;
    ZAVerror outcome_ = ZAV_OK;
    bool known_ = false;
};

}  // namespace varnorv
