// The exported encrypt and decrypt functions: argument checks, the refusal of input that is
// already protected, and the dispatch on the header's major version to the container workers.

#include <stdio.h>

#include "container/chunk_stream.h"
#include "container/container_v1.h"
#include "container/content_cipher.h"
#include "container/envelope_writer.h"
#include "frame/result.h"
#include "header/container_header.h"
#include "varnorv/varnorv.h"

namespace varnorv {

namespace {

// The worker of the header's container version: version1 for major version 1, version2 for
// major version 2.
template <typename Worker1, typename Worker2>
ZAVerror Dispatch(ZAVDocumentHeader* header, Worker1 version1, Worker2 version2) {
    switch (MajorVersion(header->GetVersion())) {
        case 1:
            return version1();
        case 2:
            return version2();
        default:
            return ZAV_ERR_UNSUPPORTED_VERSION;
    }
}

bool IsVersion1(ZAVDocumentHeader* header) { return MajorVersion(header->GetVersion()) == 1; }

// The probe of an encrypt call: whatever recognition makes of the input, only "not protected"
// lets the call go on; a probe header is released at once.
ZAVerror ProbeBuffer(const uint8_t* in, uint32_t inLen) {
    ZAVDocumentHeader* probe = nullptr;
    const ZAVerror recognised = ZAVGetFileInfoFromBuffer(in, inLen, &probe);
    if (probe != nullptr) {
        probe->Release();
    }
    return recognised == ZAV_ERR_NOT_PROTECTED ? ZAV_OK : ZAV_ERR_ALREADY_PROTECTED;
}

ZAVerror ProbeFile(FILE* in) {
    ZAVDocumentHeader* probe = nullptr;
    const ZAVerror recognised = ZAVGetFileInfo(in, &probe, /*withTemplate=*/false);
    if (probe != nullptr) {
        probe->Release();
    }
    if (recognised == ZAV_ERR_NOT_PROTECTED) {
        return ZAV_OK;
    }
    // The input could not be read: that is the answer, not a verdict about its content.
    return recognised == ZAV_ERR_FILE_READ ? ZAV_ERR_FILE_READ : ZAV_ERR_ALREADY_PROTECTED;
}

ZAVerror CheckFileArguments(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    if (header == nullptr || in == nullptr || out == nullptr || in == out) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return ZAV_OK;
}

}  // namespace

}  // namespace varnorv

using namespace varnorv;

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVDecryptFile(ZAVDocumentHeader* header, FILE* in,
                                                     FILE* out) {
    ZAVerror result = CheckFileArguments(header, in, out);
    if (Failed(result)) {
        return result;
    }
    result = CheckHeaderFor(header, HeaderUse::kDecrypt);
    if (Failed(result)) {
        return result;
    }
    return Dispatch(
        header, [&] { return DecryptFileV1(header, in, out); },
        [&] { return DecryptFileV2(header, in, out); });
}

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptFile(ZAVDocumentHeader* header, FILE* in,
                                                     FILE* out) {
    ZAVerror result = CheckFileArguments(header, in, out);
    if (Failed(result)) {
        return result;
    }
    result = CheckHeaderFor(header, HeaderUse::kEncrypt);
    if (Failed(result)) {
        return result;
    }
    result = CheckServerHeaderFor(header);
    if (Failed(result)) {
        return result;
    }
    result = ProbeFile(in);
    if (Failed(result)) {
        return result;
    }
    return Dispatch(
        header, [&] { return EncryptFileV1(header, in, out); },
        [&] { return EncryptFileV2(header, in, out); });
}

VARNORV_EXTERN_C VARNORV_API uint32_t ZAVGetDecryptBufferSize(ZAVDocumentHeader* header,
                                                              uint32_t protectedLength) {
    if (header == nullptr || protectedLength == 0) {
        return 0;
    }
    return header->GetDecryptedSize(protectedLength);
}

VARNORV_EXTERN_C VARNORV_API uint32_t ZAVGetEncryptBufferSize(ZAVDocumentHeader* header,
                                                              uint32_t plainLength) {
    if (header == nullptr) {
        return 0;
    }
    return header->GetEncryptedSize(plainLength);
}

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVDecryptBuffer(ZAVDocumentHeader* header, const uint8_t* in,
                                                       uint32_t inLen, uint8_t* out,
                                                       uint32_t* outLen) {
    if (header == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return Dispatch(
        header, [&] { return DecryptBufferV1(header, in, inLen, out, outLen); },
        [&] { return DecryptBufferV2(header, in, inLen, out, outLen); });
}

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptBuffer(ZAVDocumentHeader* header, const uint8_t* in,
                                                       uint32_t inLen, uint8_t* out,
                                                       uint32_t* outLen) {
    if (header == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror fits = CheckServerHeaderFor(header);
    if (Failed(fits)) {
        return fits;
    }
    if (inLen != 0 && in != nullptr) {
        const ZAVerror probed = ProbeBuffer(in, inLen);
        if (Failed(probed)) {
            return probed;
        }
    }
    return Dispatch(
        header, [&] { return EncryptBufferV1(header, in, inLen, out, outLen); },
        [&] { return EncryptBufferV2(header, in, inLen, out, outLen); });
}

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptBufferFirst(EncryptStreamContext* ctx,
                                                            ZAVDocumentHeader* header, uint8_t* out,
                                                            uint32_t* outLen) {
    if (header == nullptr || ctx == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror fits = CheckServerHeaderFor(header);
    if (Failed(fits)) {
        return fits;
    }
    return Dispatch(
        header, [&] { return EncryptBufferFirstV1(ctx, header, out, outLen); },
        [&] { return EncryptBufferFirstV2(ctx, header, out, outLen); });
}

VARNORV_EXTERN_C VARNORV_API ZAVerror ZAVEncryptBufferNext(EncryptStreamContext* ctx,
                                                           const uint8_t* in, uint32_t inLen,
                                                           uint8_t* out, uint32_t* outLen,
                                                           bool last) {
    if (ctx == nullptr || ctx->header == nullptr || out == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // Only the first piece with data can be the start of a protected document.
    if (inLen != 0 && ctx->plaintextOffset == 0 && in != nullptr) {
        const ZAVerror probed = ProbeBuffer(in, inLen);
        if (Failed(probed)) {
            // The refusal ends the stream: a host that gives up on it has no other way to
            // release the cipher context and the key inside it.
            EndRefusedStream(ctx);
            return probed;
        }
    }
    if (IsVersion1(ctx->header) && ctx->fekContext == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return Dispatch(
        ctx->header, [&] { return EncryptBufferNextV1(ctx, in, inLen, out, outLen, last); },
        [&] { return EncryptBufferNextV2(ctx, in, inLen, out, outLen, last); });
}
