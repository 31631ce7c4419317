#include "stream_cipher.h"

#include "fek_context.h"
#include "key_derivation.h"
#include "openssl_util.h"
#include "varnorv/crypt.h"
#include "varnorv/secret.h"

namespace varnorv::crypt {

bool StreamCipher::Install(const uint8_t* fek, size_t fekLength, uint64_t nonce) {
    SecretArray<XtsUnits::kKeySize> wipedKeys;
    auto& keys = wipedKeys.value();
    bool ok = DeriveKey(fek, fekLength, nonce, kStreamKeyLabel, keys, sizeof(keys)) &&
              units_.SetKey(keys);
    nonce_ = nonce;
    return ok;
}

bool StreamCipher::Encrypt(const uint8_t* in, size_t length, uint8_t* out, uint64_t streamOffset) {
    return units_.Encrypt(nonce_, streamOffset / XtsUnits::kUnitSize, in, length, out);
}

bool StreamCipher::Decrypt(const uint8_t* in, size_t length, uint8_t* out, uint64_t streamOffset) {
    return units_.Decrypt(nonce_, streamOffset / XtsUnits::kUnitSize, in, length, out);
}

}  // namespace varnorv::crypt

using namespace varnorv::crypt;

namespace {

using Direction = bool (StreamCipher::*)(const uint8_t*, size_t, uint8_t*, uint64_t);

int32_t RunStream(FEKContext* context, const uint8_t* in, uint32_t length, uint8_t* out,
                  uint64_t streamOffset, Direction direction) {
    FekState* state = StateOf(context);
    if (state == nullptr || length % VARNORV_CRYPT_UNIT != 0 ||
        streamOffset % VARNORV_CRYPT_UNIT != 0 ||
        (length > 0 && (in == nullptr || out == nullptr))) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    if (PartlyOverlap(in, out, length)) {
        return VARNORV_CRYPT_ERR_ARGUMENT;
    }
    if (state->mode != VARNORV_CRYPT_MODE_STREAM || !state->HasKey()) {
        return VARNORV_CRYPT_ERR_STATE;
    }
    ErrorMark mark;
    StreamCipher* stream = state->KeyedStream();
    if (stream == nullptr) {
        return VARNORV_CRYPT_ERR_OPENSSL;
    }
    return (stream->*direction)(in, length, out, streamOffset) ? 0 : VARNORV_CRYPT_ERR_OPENSSL;
}

}  // namespace

VARNORV_EXTERN_C VARNORV_API int32_t Encrypt(FEKContext* context, const uint8_t* in,
                                             uint32_t length, uint8_t* out, uint64_t streamOffset) {
    return RunStream(context, in, length, out, streamOffset, &StreamCipher::Encrypt);
}

VARNORV_EXTERN_C VARNORV_API int32_t Decrypt(FEKContext* context, const uint8_t* in,
                                             uint32_t length, uint8_t* out, uint64_t streamOffset) {
    return RunStream(context, in, length, out, streamOffset, &StreamCipher::Decrypt);
}
