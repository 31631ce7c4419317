// Mode 1, the whole-stream content cipher: AES-256-XTS over 512-byte units, addressable at any
// unit-aligned stream offset and length-preserving.
//
// Keys: HKDF-SHA-256 (key_derivation.h) of the FEK under the nonce with the label
// kStreamKeyLabel gives 64 bytes: the XTS data key (bytes 0-31), then its tweak key (32-63).
// Unit u of the stream (the bytes at u * 512) is enciphered with the tweak LE64(u) || LE64(nonce)
// (xts_units.h). Ciphertext is exactly as long as the plaintext; there is no header or tag.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "xts_units.h"

namespace varnorv::crypt {

constexpr char kStreamKeyLabel[] = "VarnOrvCrypt stream AES-256-XTS keys v1";

class StreamCipher {
  public:
    bool Install(const uint8_t* fek, size_t fekLength, uint64_t nonce);
    void Clear() { units_.Clear(); }
    bool IsKeyed() const { return units_.IsKeyed(); }

    bool Encrypt(const uint8_t* in, size_t length, uint8_t* out, uint64_t streamOffset);
    bool Decrypt(const uint8_t* in, size_t length, uint8_t* out, uint64_t streamOffset);

  private:
    XtsUnits units_;
    uint64_t nonce_ = 0;
};

}  // namespace varnorv::crypt
