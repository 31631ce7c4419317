// The envelope writer: the HtmlEnvelope (envelope_format.h) of a version-2 header, written into
// a file or a caller's buffer in one call or piece by piece (First/Next), around one working
// state, the EnvelopeStream. The content value (chunk_stream.h) is written and read by the same
// stream.
//
// Contract: every step answers a ZAVerror and stops at the first failure of a step it calls,
// returning that code. What was already written stays in the file or buffer after a failure; the
// buffer operations report it in *outLen, except for the failures of the binding steps (and of
// OpenBuffers other than a too small buffer), which leave *outLen as it was. A buffer is never
// written past the capacity given. The content cipher context that a one-call operation creates is
// released before it returns; in the streaming form the EncryptStreamContext carries it from one
// Next to the next, and the last Next, or a failed one, releases it and leaves null there. Headers
// are borrowed, never released. No lock: a stream lives for one call on the caller's stack, and
// the header it writes serves that one operation (its content offset and records are written).
//
// State of an EnvelopeStream (all zero on construction):
//   header           the version-2 header; not owned
//   inFile, outFile  file operation streams; outFile null means the output is outBuffer
//   inBuffer         buffer input, inLength bytes, inPosition the next to read
//   outBuffer        buffer output of outCapacity bytes
//   outPosition      bytes this operation has written so far, to file or buffer
//   plaintextOffset  plaintext bytes encrypted so far
//   fekContext       the content cipher (chunk mode); none until the first content call
//   templateTail     where the template's tail starts (the spaces before its last "</form>"),
//                    or null; set by WriteTemplateHead
//   outText          memory output that WriteHead composes the head in, or null
// One buffer envelope and one input buffer are limited to 4 GiB - 1 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <initializer_list>
#include <string>

#include "header/document_key.h"
#include "varnorv/encrypt_stream_context.h"
#include "varnorv/interfaces.h"
#include "varnorv/zav_error.h"

class ZAVDocumentHeaderImpl;

// A SHA-1 digest as the crypto library fills it: the area and the digest's length.
struct DigestRecord {
    uint8_t digest[128];
    uint32_t length;
};

struct EnvelopeStream {
    enum class Mode { kEncrypt, kDecrypt };

    // Output primitives. A file write that falls short is ZAV_ERR_FILE_WRITE; a buffer append
    // that does not fit is ZAV_ERR_BUFFER_TOO_SMALL (nothing copied), without any buffer
    // ZAV_ERR_NOT_READY.
    ZAVerror Append(const void* data, size_t length);
    ZAVerror AppendText(const char* text);
    // The texts one after the other, up to the first failure.
    ZAVerror AppendTexts(std::initializer_list<const char*> texts);
    // The next input byte, not consumed; at the end of the input a value that is neither a
    // quotation mark nor an apostrophe.
    int PeekByte();
    // Ends a file operation: what the output file still buffers is written out, and a write
    // that fails then is ZAV_ERR_FILE_WRITE. Nothing to do for a buffer output.
    ZAVerror FlushOutput();

    // Binding steps.
    // Binds header, the plaintext offset, a buffer input and a buffer output, positions 0.
    void BindBuffers(ZAVDocumentHeader* forHeader, uint64_t offset, const uint8_t* in,
                     uint32_t inLen, uint8_t* out, uint32_t capacity);
    // Encrypt: the output must hold GetEncryptedSize(inLen); decrypt: GetDecryptedSize(inLen),
    // where a size of 0 answers ZAV_OK with *outLen 0 and binds nothing (bound() stays false).
    // A too small output gets the needed size in *outLen and ZAV_ERR_BUFFER_TOO_SMALL.
    ZAVerror OpenBuffers(Mode mode, ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen,
                         uint8_t* out, uint32_t* outLen);
    // Starts a stream in ctx ({0, header, none, 0}) and binds the output.
    ZAVerror OpenFirst(EncryptStreamContext* ctx, ZAVDocumentHeader* header, uint8_t* out,
                       uint32_t* outLen);
    // Continues the stream of ctx: its header, plaintext offset and content cipher (which the
    // stream then holds until the caller hands it back with ReleaseCipherTo). A context that
    // First has not started is refused like a missing argument.
    ZAVerror OpenNext(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen, uint8_t* out,
                      uint32_t* outLen);
    // Hands the content cipher (or none) and, after a successful piece, the plaintext offset
    // back to ctx.
    void ReleaseCipherTo(EncryptStreamContext* ctx, bool succeeded);

    // Writing steps, each appending to the bound output.
    // Parts 1 to 6 of the envelope: prologue, objects, template head and body, header input;
    // composed in memory and written only when the envelope reader reads them back
    // (envelope_head_check.h), else ZAV_ERR_TEMPLATE_INVALID with nothing written.
    ZAVerror WriteHead();
    // The same parts, appended as they are made.
    ZAVerror ComposeHead();
    ZAVerror WriteObjectStart(const char* kind);
    ZAVerror WriteAttribute(const char* name, const char* value);
    // Base64 text of length bytes of data, written at once; with record, also the SHA-1 of data
    // into it.
    ZAVerror WriteBase64(const uint8_t* data, uint32_t length, DigestRecord* record);
    ZAVerror WriteBase64Attribute(const char* name, const uint8_t* data, uint32_t length,
                                  DigestRecord* record);
    ZAVerror WriteIdObject();
    ZAVerror WriteRecoveryObject();
    ZAVerror WriteTemplateHead();
    ZAVerror WriteHeaderInput();
    // The content (chunk_stream.cpp) and, with last, the envelope's tail.
    ZAVerror WriteContentAndTail(bool last);

    // The content value (chunk_stream.cpp).
    // Encrypts the bound input into chunk texts; opens the content input with the first call
    // and, with last, writes the last chunk and closes the value.
    ZAVerror WriteContent(bool last);
    // Decrypts the chunk texts that start at contentOffset of the bound input.
    ZAVerror DecryptContent(uint32_t contentOffset);

    // Operations.
    ZAVerror EncryptFile(ZAVDocumentHeader* header, FILE* in, FILE* out);
    ZAVerror DecryptFile(ZAVDocumentHeader* header, FILE* in, FILE* out);
    ZAVerror DecryptBuffer(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen,
                           uint8_t* out, uint32_t* outLen);

    // The header as its implementation, for the fields the writer handles directly.
    ZAVDocumentHeaderImpl* HeaderImpl() const;

    ZAVDocumentHeader* header = nullptr;
    FILE* inFile = nullptr;
    FILE* outFile = nullptr;
    const uint8_t* inBuffer = nullptr;
    uint32_t inLength = 0;
    uint32_t inPosition = 0;
    uint8_t* outBuffer = nullptr;
    uint32_t outCapacity = 0;
    uint64_t outPosition = 0;
    uint64_t plaintextOffset = 0;
    FekContextPtr fekContext;
    const char* templateTail = nullptr;
    // When set, the output is this text (the head composed in memory), whatever else is bound.
    std::string* outText = nullptr;
};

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

// The envelope text before the first chunk byte (the head and the content input's opening) into
// buf; *len is the capacity on entry and the bytes written on success.
ZAVerror PrintEnvelopeHead(EnvelopeStream* stream, ZAVDocumentHeader* header, uint8_t* buf,
                           uint32_t* len);

// Lets version-2 headers write their document head through PrintEnvelopeHead. Runs on its own
// when the writer is loaded; the envelope reader calls it too, so that a program that only
// reads envelopes has it as well.
void InstallEnvelopeHeadWriter() noexcept;
