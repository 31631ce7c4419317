// The content of a version-2 envelope, the ChunkStream: the plaintext cut into chunks of the
// content cipher's plain size, each encrypted into a chunk text, the texts one after the other as
// the value of the envelope's content input.
//
// Format, for a plaintext of n bytes with plain chunk size p and cipher chunk size c (the chunk
// mode of the crypto library: 512 and 792):
//   chunk_0 || chunk_1 || ... || chunk_(k-1) || last        k = n / p
//   chunk_i  EncryptChunk(i, plaintext[i*p, (i+1)*p)): exactly c characters
//   last     EncryptLastChunk(k, the n - k*p remaining bytes): at most c characters, written
//            also when no byte remains
// followed by the value's end "\">\n". The index i is bound into each chunk's tag together with
// whether it is the last one and with the IV of chunk_0, which is fresh for every encryption, so
// reordered, dropped, cut or appended chunks fail to open, and so do chunks of another
// encryption under the same header (a re-saved document). Chunk
// texts hold neither quotation marks nor apostrophes, so a reader needs no length: it takes c
// characters at a time, and a piece that is shorter, holds a quote or is directly followed by
// one is the last chunk.
//
// Contract: a decrypting call writes the plaintext of every chunk that passed its check before it
// meets one that does not (ZAV_ERR_CHUNK_INTEGRITY); that chunk is not written. Files are read
// and written many chunks per call; buffers are read in place and written in place where a whole
// chunk fits. Plain chunk buffers are wiped before they are freed. The reader's content cipher
// lives for one call; the writer's lives in its ChunkEncoder, which carries it from one piece of
// a stream to the next. No lock: one encoder and one header serve one call.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "container/envelope_io.h"
#include "header/document_key.h"
#include "varnorv/interfaces.h"
#include "varnorv/zav_error.h"

namespace varnorv {

// The writer of one content value: its cipher and the count of plaintext encrypted so far carry
// over from piece to piece of a stream.
class ChunkEncoder {
  public:
    ChunkEncoder() = default;
    // Continues a stream: takes over cipher (null: none yet) and the plaintext count.
    ChunkEncoder(FEKContext* cipher, uint64_t plaintextOffset)
        : cipher_(cipher), plaintextOffset_(plaintextOffset) {}

    // Encrypts the whole of in (from its start) into chunk texts behind what out holds. The first
    // call opens the content input; every call records where its chunks start as the content
    // offset of a version-2 header; with last, the last chunk is written and the value closed,
    // and the cipher released whatever the result. A failure also releases it; failures before
    // the cipher is needed (positioning the input, no key material) leave it as it was.
    ZAVerror Write(ZAVDocumentHeader* header, Source* in, Sink* out, bool last);

    // Hands the cipher (or none) over to the caller.
    FEKContext* ReleaseCipher() { return cipher_.release(); }
    uint64_t PlaintextOffset() const { return plaintextOffset_; }

  private:
    // The chunk loop of Write.
    ZAVerror EncryptChunks(Source* in, Sink* out, bool last);

    FekContextPtr cipher_;
    uint64_t plaintextOffset_ = 0;
};

// Decrypts the chunk texts that start contentOffset bytes into in, writing the plaintext to out.
ZAVerror DecryptChunks(ZAVDocumentHeader* header, Source* in, Sink* out, uint32_t contentOffset);

// The version-2 decrypt workers behind the exported functions.
// Writes the plaintext of the envelope read from in to out, from out's current position, and
// flushes out. The content value must begin within the file's first 0x80000 bytes.
ZAVerror DecryptFileV2(ZAVDocumentHeader* header, FILE* in, FILE* out);
// *outLen: the capacity of out on entry; the plaintext length, or the needed size with
// ZAV_ERR_BUFFER_TOO_SMALL, on return. The needed size is GetDecryptedSize(inLen), an upper
// estimate; a document whose estimate is below kSmallDocumentLimit needs only its exact length.
ZAVerror DecryptBufferV2(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen);

// Estimates up to this size are decrypted into an internal buffer first, so that the caller's
// buffer need only hold the exact plaintext.
constexpr uint32_t kSmallDocumentLimit = 15;

}  // namespace varnorv
