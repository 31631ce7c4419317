#include "container/envelope_writer.h"

#include <string.h>

#include <string>

#include "container/chunk_stream.h"
#include "container/content_cipher.h"
#include "container/envelope_head_check.h"
#include "container/envelope_io.h"
#include "frame/result.h"
#include "header/envelope_format.h"
#include "header/envelope_head.h"
#include "varnorv/crypt.h"

namespace varnorv {

namespace {

// Parts 1 to 6: the head the header composes, written only once the envelope reader reads it
// back, else ZAV_ERR_TEMPLATE_INVALID with nothing written. *templateTail receives where the
// template's tail starts, or null.
ZAVerror WriteCheckedHead(ZAVDocumentHeader* header, Sink* sink, const char** templateTail) {
    std::string head;
    const char* tail = nullptr;
    ResultSink result;
    result.Then([&] { return envelope::ComposeHead(header, &head, &tail); })
        .Then([&] { return CheckEnvelopeHead(header, head, envelope::EnvelopeTailFor(tail)); })
        .Then([&] { return sink->Append(head.data(), head.size()); });
    if (result.ok()) {
        *templateTail = tail;
    }
    return result.result();
}

// The content (part 7) and, with last, the tail (part 8).
ZAVerror WriteContentAndTail(ChunkEncoder* encoder, ZAVDocumentHeader* header, Source* in,
                             Sink* out, bool last, const char* templateTail) {
    ResultSink result;
    result.Then([&] { return encoder->Write(header, in, out, last); }).Then([&] {
        if (!last) {
            return ZAV_OK;
        }
        const std::string_view tail = envelope::EnvelopeTailFor(templateTail);
        return out->Append(tail.data(), tail.size());
    });
    return result.result();
}

// The checks of a First: a context and a buffer to write the head into.
ZAVerror CheckFirst(EncryptStreamContext* ctx, ZAVDocumentHeader* header, uint8_t* out,
                    uint32_t* outLen) {
    if (ctx == nullptr || header == nullptr || out == nullptr || outLen == nullptr ||
        *outLen == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return CheckHeaderFor(header, HeaderUse::kEncrypt);
}

// The checks of a Next: a context that First started and a buffer for the piece.
ZAVerror CheckNext(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen, uint8_t* out,
                   uint32_t* outLen) {
    if (ctx == nullptr || ctx->header == nullptr || out == nullptr || out == in ||
        outLen == nullptr || *outLen == 0 || (in == nullptr && inLen > 0)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // A First that did not write the whole head leaves the context unstarted; content behind
    // a broken head would make an envelope that no reader opens.
    if (ctx->started == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return CheckHeaderFor(ctx->header, HeaderUse::kEncrypt);
}

}  // namespace

namespace envelope {

std::string_view EnvelopeTailFor(const char* tailPoint) {
    if (tailPoint != nullptr) {
        const char* htmlEnd = strstr(tailPoint, kHtmlEndLine);
        if (htmlEnd != nullptr) {
            return std::string_view(
                tailPoint, static_cast<size_t>(htmlEnd - tailPoint) + TextLength(kHtmlEndLine));
        }
    }
    return std::string_view(kDefaultTail, TextLength(kDefaultTail));
}

}  // namespace envelope

ZAVerror CheckBufferOperation(BufferOperation operation, ZAVDocumentHeader* header,
                              const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t* outLen,
                              bool* nothing) {
    *nothing = false;
    if (header == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!header->IsValid()) {
        return ZAV_ERR_INVALID_HEADER;
    }
    const bool encrypting = operation == BufferOperation::kEncrypt;
    if (encrypting ? (in == nullptr && inLen > 0) : (in == nullptr || inLen == 0)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror able =
        CheckHeaderFor(header, encrypting ? HeaderUse::kEncrypt : HeaderUse::kDecrypt);
    if (Failed(able)) {
        return able;
    }
    if (encrypting) {
        const uint32_t size = header->GetEncryptedSize(inLen);
        if (out == nullptr || *outLen < size) {
            *outLen = size;
            return ZAV_ERR_BUFFER_TOO_SMALL;
        }
        return ZAV_OK;
    }
    const uint32_t size = header->GetDecryptedSize(inLen);
    if (size == 0) {
        *outLen = 0;
        *nothing = true;
        return ZAV_OK;
    }
    if (out == nullptr || size > *outLen) {
        *outLen = size;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    return ZAV_OK;
}

ZAVerror EncryptFileV2(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    if (header == nullptr || in == nullptr || out == nullptr || in == out) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror able = CheckHeaderFor(header, HeaderUse::kEncrypt);
    if (Failed(able)) {
        return able;
    }
    FileSource source(in);
    FileSink sink(out);
    ChunkEncoder encoder;
    const char* templateTail = nullptr;
    ResultSink result;
    result.Then([&] { return WriteCheckedHead(header, &sink, &templateTail); })
        .Then([&] {
            return WriteContentAndTail(&encoder, header, &source, &sink, true, templateTail);
        })
        .Then([&] { return sink.Flush(); });
    return result.result();
}

ZAVerror EncryptBufferV2(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen) {
    bool nothing = false;
    const ZAVerror checked =
        CheckBufferOperation(BufferOperation::kEncrypt, header, in, inLen, out, outLen, &nothing);
    if (Failed(checked)) {
        return checked;
    }
    BufferSource source(in, inLen);
    BufferSink sink(out, *outLen);
    ChunkEncoder encoder;
    const char* templateTail = nullptr;
    ResultSink result;
    result.Then([&] { return WriteCheckedHead(header, &sink, &templateTail); }).Then([&] {
        return WriteContentAndTail(&encoder, header, &source, &sink, true, templateTail);
    });
    *outLen = static_cast<uint32_t>(sink.Written());
    return result.result();
}

ZAVerror EncryptBufferFirstV2(EncryptStreamContext* ctx, ZAVDocumentHeader* header, uint8_t* out,
                              uint32_t* outLen) {
    const ZAVerror checked = CheckFirst(ctx, header, out, outLen);
    if (Failed(checked)) {
        return checked;
    }
    // A handle the context may still hold is not released: the context may hold anything.
    ctx->started = 0;
    ctx->header = header;
    ctx->fekContext = nullptr;
    ctx->plaintextOffset = 0;
    BufferSink sink(out, *outLen);
    const char* templateTail = nullptr;
    const ZAVerror result = WriteCheckedHead(header, &sink, &templateTail);
    if (result == ZAV_OK) {
        ctx->started = 1;
    }
    *outLen = static_cast<uint32_t>(sink.Written());
    return result;
}

ZAVerror EncryptBufferNextV2(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen,
                             uint8_t* out, uint32_t* outLen, bool last) {
    const ZAVerror checked = CheckNext(ctx, in, inLen, out, outLen);
    if (Failed(checked)) {
        return checked;
    }
    ChunkEncoder encoder(ctx->fekContext, ctx->plaintextOffset);
    if (encoder.PlaintextOffset() + inLen > UINT32_MAX) {
        // The context counts the plaintext in 32 bits; a wrapped count would reuse chunk
        // indexes, and such a stream could not be decrypted. The stream ends here.
        ctx->fekContext = encoder.ReleaseCipher();
        EndRefusedStream(ctx);
        *outLen = 0;
        return ZAV_ERR_PROCESSING_FAILED;
    }
    BufferSource source(in, inLen);
    BufferSink sink(out, *outLen);
    // The template's tail point is not kept between calls: the last piece writes the default
    // tail.
    const ZAVerror result =
        WriteContentAndTail(&encoder, ctx->header, &source, &sink, last, nullptr);
    ctx->fekContext = encoder.ReleaseCipher();
    if (result == ZAV_OK) {
        ctx->plaintextOffset = static_cast<uint32_t>(encoder.PlaintextOffset());
    }
    *outLen = static_cast<uint32_t>(sink.Written());
    return result;
}

void EndRefusedStream(EncryptStreamContext* ctx) {
    CleanupFEKContext(ctx->fekContext);
    ctx->fekContext = nullptr;
    ctx->started = 0;
}

}  // namespace varnorv
