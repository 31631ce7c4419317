#include "header/signature_memo.h"

#include <openssl/crypto.h>
#include <string.h>

namespace varnorv {

bool SignatureMemo::Recall(const std::string& inputs, const uint8_t* key, uint32_t keyLength,
                           ZAVerror* outcome) const {
    if (!known_ || keyLength != keyLength_ || keyLength > sizeof(key_) || inputs != inputs_ ||
        (keyLength != 0 && CRYPTO_memcmp(key, key_, keyLength) != 0)) {
        return false;
    }
    *outcome = outcome_;
    return true;
}

void SignatureMemo::Remember(std::string* inputs, const uint8_t* key, uint32_t keyLength,
                             ZAVerror outcome) {
    Forget();
    if (keyLength > sizeof(key_)) {
        return;
    }
    inputs_.swap(*inputs);
    if (keyLength != 0) {
        memcpy(key_, key, keyLength);
    }
    keyLength_ = keyLength;
    outcome_ = outcome;
    known_ = true;
}

void SignatureMemo::Forget() {
    OPENSSL_cleanse(key_, sizeof(key_));
    keyLength_ = 0;
    inputs_.clear();
    known_ = false;
}

}  // namespace varnorv
