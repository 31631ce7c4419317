// The FEK context behind the FEKContext handle.
//
// Layout: the handle callers see (fek, fekLength, nonce; crypt.h) is the first member of
// FekState and its `internal` field points back to the state, which is how a handle is
// recognised. `fek` points into `key`, which the state owns; it is null while there is no key.
// At most one of the two content ciphers is keyed, the one of the context's mode: the chunk
// cipher whenever the context holds a key, the stream cipher from its first use on. The destructor
// wipes the key and releases the derived ones.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "chunk_cipher.h"
#include "stream_cipher.h"
#include "varnorv/crypt.h"

namespace varnorv::crypt {

constexpr size_t kMaxFekLength = VARNORV_CRYPT_MAX_FEK;

struct FekState {
    FEKContext view{};
    uint32_t mode = 0;
    uint8_t key[kMaxFekLength] = {};
    StreamCipher stream;
    ChunkCipher chunk;
    uint8_t* wrapped = nullptr;  // EncryptFEK's last result
    size_t wrappedLength = 0;

    FekState();
    ~FekState();
    FekState(const FekState&) = delete;
    FekState& operator=(const FekState&) = delete;

    bool HasKey() const { return view.fek != nullptr; }
    // Takes a copy of the key (from outside the state) and the nonce, and keys the mode's
    // cipher; on failure the state holds no key.
    bool Install(const uint8_t* fek, size_t fekLength, uint64_t nonce);
    void DropKey();
    // The mode-1 cipher, keyed from the key on first use; null without a key, in mode 2, or when
    // its keys cannot be made.
    StreamCipher* KeyedStream();
};

// The state behind a handle, or null for a null or foreign handle.
FekState* StateOf(FEKContext* context);

}  // namespace varnorv::crypt
