// The envelope writer: the HtmlEnvelope (header/envelope_format.h) of a version-2 header, written
// into a file or a caller's buffer (envelope_io.h) in one call or piece by piece (First/Next):
// the head that the header composes (header/envelope_head.h), once this unit has read it back
// (envelope_head_check.h), then the content value (chunk_stream.h) and the tail.
//
// Contract: every step answers a ZAVerror and stops at the first failure of a step it calls,
// returning that code. What was already written stays in the file or buffer after a failure; the
// buffer operations report it in *outLen, except for the failures of the checks before anything
// is written (other than a too small buffer), which leave *outLen as it was. A buffer is never
// written past the capacity given. The content cipher context that a one-call operation creates is
// released before it returns; in the streaming form the EncryptStreamContext carries it from one
// Next to the next, and the last Next, or a failed one, releases it and leaves null there. Headers
// are borrowed, never released. No lock: sinks, sources and encoders live for one call on the
// caller's stack, and the header written serves that one operation (its content offset and
// records are written).
//
// One buffer envelope and one input buffer are limited to 4 GiB - 1 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string_view>

#include "varnorv/encrypt_stream_context.h"
#include "varnorv/interfaces.h"
#include "varnorv/zav_error.h"

namespace varnorv {

enum class BufferOperation { kEncrypt, kDecrypt };

// The checks of a buffer operation before anything is written: header null or outLen null gives
// ZAV_ERR_INVALID_ARGUMENT, an invalid header ZAV_ERR_INVALID_HEADER; encrypt: in null with inLen
// above 0 ZAV_ERR_INVALID_ARGUMENT, a header that may not encrypt its CheckHeaderFor code, the
// output must hold GetEncryptedSize(inLen); decrypt: in null or inLen 0 ZAV_ERR_INVALID_ARGUMENT,
// a header that may not decrypt its code, the output must hold GetDecryptedSize(inLen), where a
// size of 0 answers ZAV_OK with *outLen 0 and *nothing true (the caller goes no further). A too
// small output gets the needed size in *outLen and ZAV_ERR_BUFFER_TOO_SMALL.
ZAVerror CheckBufferOperation(BufferOperation operation, ZAVDocumentHeader* header,
                              const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen,
                              bool* nothing);

namespace envelope {

// The tail that follows the content input: the template from tailPoint through the end of the
// first "</html>\n" at or behind it when tailPoint is given (not null) and there is one, else
// kDefaultTail. The view points into the template text or into kDefaultTail.
std::string_view EnvelopeTailFor(const char* tailPoint);

}  // namespace envelope

// The version-2 encrypt workers behind the exported functions; each takes exactly the arguments
// of its exported function.
// Writes the envelope from out's current position and flushes out.
ZAVerror EncryptFileV2(ZAVDocumentHeader* header, FILE* in, FILE* out);
ZAVerror EncryptBufferV2(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen);
// The First output is the envelope's head only; the content input begins with the first Next.
ZAVerror EncryptBufferFirstV2(EncryptStreamContext* ctx, ZAVDocumentHeader* header, uint8_t* out,
                              uint32_t* outLen);
// Every piece but the last holds whole plain chunks. The piece that ends the stream writes the
// default tail, since the template's tail point is not kept between calls. A context that First
// did not start is refused (ZAV_ERR_INVALID_ARGUMENT); a piece that would take the stream past
// 4 GiB - 1 bytes of plaintext fails with ZAV_ERR_PROCESSING_FAILED and ends the stream.
ZAVerror EncryptBufferNextV2(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen,
                             uint8_t* out, uint32_t* outLen, bool last);
// Ends a stream on a refusal: releases its content cipher and unmarks the context as started, so
// that a later Next is refused instead of opening a second content input.
void EndRefusedStream(EncryptStreamContext* ctx);

}  // namespace varnorv
