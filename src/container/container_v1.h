// The version-1 container: a fixed-size header area followed by the document's bytes encrypted
// in 512-byte units, and the six workers that write and read it.
//
// Format of a container holding a plaintext P of n bytes:
//   HeaderArea || EncryptedPart || Filler
//   HeaderArea     contentOffset bytes (the header's GetContentOffset; 0x28000 in generated
//                  headers): what the header's WriteDocumentHead writes into a zero-filled area
//   EncryptedPart  P || pad random bytes, pad = 512 - n mod 512 (1 .. 512), encrypted with the
//                  mode-1 cipher; every block is given its stream offset, the position of its
//                  first byte within the content, which is the plaintext position
//   Filler         512 - pad random bytes (0 .. 511), not encrypted
// Pad and filler together are exactly one unit, so the container is contentOffset + n + 512
// bytes long, and a reader gets P back by decrypting the whole content in units (the last,
// partial one rounded up) and dropping the last 512 decrypted bytes. Holding those back lets
// decryption stream without knowing n in advance.
//
// Contract: every worker answers a ZAVerror: 0 (or the header writer's warning) on success, the
// first failure otherwise. Workers only read the header and never close the caller's streams.
// A content cipher context a worker creates is released before it returns, except that
// EncryptBufferFirstV1 hands its context to the stream context, and EncryptBufferNextV1 releases
// it when the stream ends or fails. Output buffers are never written past the capacity given in
// *outLen. No shared state: one header and one stream context serve one call at a time.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "header/container_header.h"
#include "varnorv/encrypt_stream_context.h"
#include "varnorv/interfaces.h"

namespace varnorv {

// Read and write size of the file workers. Their one work buffer holds a step and, before the
// content, the whole header area, so the step is the area's size.
constexpr uint32_t kFileStep = kHeaderAreaSize;
// Block size of the buffer workers.
constexpr uint32_t kBufferStep = 4096;

// Writes the container of the plaintext read from in to out. Expects the exported function to
// have checked the arguments, the header and that in is not protected already.
ZAVerror EncryptFileV1(ZAVDocumentHeader* header, FILE* in, FILE* out);
// Writes the plaintext of the container read from in to out.
ZAVerror DecryptFileV1(ZAVDocumentHeader* header, FILE* in, FILE* out);
// *outLen: the capacity of out on entry; the bytes written, or the needed size with
// ZAV_ERR_BUFFER_TOO_SMALL, on return.
ZAVerror EncryptBufferV1(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen);
ZAVerror DecryptBufferV1(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen);
// Writes the header area (contentOffset bytes) into out and starts the stream in ctx.
ZAVerror EncryptBufferFirstV1(EncryptStreamContext* ctx, ZAVDocumentHeader* header, uint8_t* out,
                              uint32_t* outLen);
// Encrypts one piece; pieces before the last are multiples of 512 bytes and give exactly inLen
// output bytes, the last gives inLen + 512 and ends the stream.
ZAVerror EncryptBufferNextV1(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen,
                             uint8_t* out, uint32_t* outLen, bool last);

}  // namespace varnorv
