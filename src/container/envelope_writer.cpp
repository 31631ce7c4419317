#include "frame/result.h"
#include "container/envelope_writer.h"

#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "container/content_cipher.h"
#include "container/envelope_format.h"
#include "container/envelope_head_check.h"
#include "frame/text_util.h"
#include "header/header_v1.h"
#include "header/header_v2.h"
#include "varnorv/crypt.h"

namespace {

using namespace envelope;


// Length of the SHA-1 digests that the envelope carries.
constexpr uint32_t kSha1Length = 20;

// The text length of the Base64 form of length bytes; 0 when the crypto library cannot say.
uint32_t EncodedLength(uint32_t length) {
    const int32_t encoded = Base64GetEncodeLength(length);
    return encoded > 0 ? static_cast<uint32_t>(encoded) : 0;
}

// SHA-1 of data into record; ZAV_ERR_DIGEST unless a 20-byte digest came out.
ZAVerror DigestInto(const uint8_t* data, uint32_t length, DigestRecord* record) {
    record->length = kSha1Length;
    if (CalculateSHAsum(VARNORV_SHA1, data, length, record->digest, &record->length) !=
            static_cast<int32_t>(kSha1Length) ||
        record->length != kSha1Length) {
        return ZAV_ERR_DIGEST;
    }
    return ZAV_OK;
}

// Writes the head for a version-2 header's WriteDocumentHead.
ZAVerror WriteEnvelopeHead(ZAVDocumentHeader* header, uint8_t* buffer, uint32_t* length) {
    EnvelopeStream stream;
    return PrintEnvelopeHead(&stream, header, buffer, length);
}

const bool g_headWriterInstalled = (InstallEnvelopeHeadWriter(), true);

}  // namespace

void InstallEnvelopeHeadWriter() noexcept {
    static_cast<void>(g_headWriterInstalled);
    SetEnvelopeHeadWriter(&WriteEnvelopeHead);
}

ZAVDocumentHeaderImpl* EnvelopeStream::HeaderImpl() const {
    return ZAVDocumentHeaderImpl::FromInterface(header);
}

ZAVerror EnvelopeStream::Append(const void* data, size_t length) {
    if (outText != nullptr) {
        try {
            outText->append(static_cast<const char*>(data), length);
        } catch (const std::bad_alloc&) {
            return ZAV_ERR_OUT_OF_MEMORY;
        }
    } else if (outFile != nullptr) {
        if (length != 0 && fwrite(data, 1, length, outFile) != length) {
            return ZAV_ERR_FILE_WRITE;
        }
    } else {
        if (outBuffer == nullptr) {
            return ZAV_ERR_NOT_READY;
        }
        if (outPosition > outCapacity || length > outCapacity - outPosition) {
            return ZAV_ERR_BUFFER_TOO_SMALL;
        }
        if (length != 0) {
            memcpy(outBuffer + outPosition, data, length);
        }
    }
    outPosition += length;
    return ZAV_OK;
}

ZAVerror EnvelopeStream::AppendText(const char* text) { return Append(text, strlen(text)); }

ZAVerror EnvelopeStream::AppendTexts(std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        const ZAVerror result = AppendText(text);
        if (Failed(result)) {
            return result;
        }
    }
    return ZAV_OK;
}

int EnvelopeStream::PeekByte() {
    if (inFile != nullptr) {
        const int byte = fgetc(inFile);
        if (byte == EOF) {
            return 0;
        }
        ungetc(byte, inFile);
        return byte;
    }
    if (inBuffer == nullptr || inPosition >= inLength) {
        return 0;
    }
    return inBuffer[inPosition];
}

void EnvelopeStream::BindBuffers(ZAVDocumentHeader* forHeader, uint64_t offset, const uint8_t* in,
                                 uint32_t inLen, uint8_t* out, uint32_t capacity) {
    header = forHeader;
    plaintextOffset = offset;
    inBuffer = in;
    inLength = inLen;
    inPosition = 0;
    outBuffer = out;
    outCapacity = capacity;
    outPosition = 0;
}

ZAVerror EnvelopeStream::OpenBuffers(Mode mode, ZAVDocumentHeader* forHeader, const uint8_t* in,
                                     uint32_t inLen, uint8_t* out, uint32_t* outLen) {
    if (forHeader == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!forHeader->IsValid()) {
        return ZAV_ERR_INVALID_HEADER;
    }
    const bool encrypting = mode == Mode::kEncrypt;
    if (encrypting ? (in == nullptr && inLen > 0) : (in == nullptr || inLen == 0)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror able =
        CheckHeaderFor(forHeader, encrypting ? HeaderUse::kEncrypt : HeaderUse::kDecrypt);
    if (Failed(able)) {
        return able;
    }
    uint32_t size = 0;
    if (encrypting) {
        size = forHeader->GetEncryptedSize(inLen);
        if (out == nullptr || *outLen < size) {
            *outLen = size;
            return ZAV_ERR_BUFFER_TOO_SMALL;
        }
    } else {
        size = forHeader->GetDecryptedSize(inLen);
        if (size == 0) {
            // Nothing could come out; the caller goes no further.
            *outLen = 0;
            return ZAV_OK;
        }
        if (out == nullptr || size > *outLen) {
            *outLen = size;
            return ZAV_ERR_BUFFER_TOO_SMALL;
        }
    }
    BindBuffers(forHeader, 0, in, inLen, out, *outLen);
    return ZAV_OK;
}

ZAVerror EnvelopeStream::OpenFirst(EncryptStreamContext* ctx, ZAVDocumentHeader* forHeader,
                                   uint8_t* out, uint32_t* outLen) {
    if (ctx == nullptr || forHeader == nullptr || out == nullptr || outLen == nullptr ||
        *outLen == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror able = CheckHeaderFor(forHeader, HeaderUse::kEncrypt);
    if (Failed(able)) {
        return able;
    }
    // A handle the context may still hold is not released: the context may hold anything.
    ctx->started = 0;
    ctx->header = forHeader;
    ctx->fekContext = nullptr;
    ctx->plaintextOffset = 0;
    BindBuffers(forHeader, 0, nullptr, 0, out, *outLen);
    return ZAV_OK;
}

ZAVerror EnvelopeStream::OpenNext(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen,
                                  uint8_t* out, uint32_t* outLen) {
    if (ctx == nullptr || ctx->header == nullptr || out == nullptr || out == in ||
        outLen == nullptr || *outLen == 0 || (in == nullptr && inLen > 0)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    // A First that did not write the whole head leaves the context unstarted; content behind
    // a broken head would make an envelope that no reader opens.
    if (ctx->started == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror able = CheckHeaderFor(ctx->header, HeaderUse::kEncrypt);
    if (Failed(able)) {
        return able;
    }
    BindBuffers(ctx->header, ctx->plaintextOffset, in, inLen, out, *outLen);
    fekContext.reset(ctx->fekContext);
    templateTail = nullptr;
    return ZAV_OK;
}

void EnvelopeStream::ReleaseCipherTo(EncryptStreamContext* ctx, bool succeeded) {
    ctx->fekContext = fekContext.release();
    if (succeeded) {
        ctx->plaintextOffset = static_cast<uint32_t>(plaintextOffset);
    }
}

ZAVerror EnvelopeStream::WriteHead() {
    std::string head;
    EnvelopeStream composer;
    composer.header = header;
    composer.outText = &head;
    ZAVerror result = composer.ComposeHead();
    if (Failed(result)) {
        return result;
    }
    result = CheckEnvelopeHead(header, head, EnvelopeTailFor(composer.templateTail));
    if (Failed(result)) {
        return result;
    }
    templateTail = composer.templateTail;
    return Append(head.data(), head.size());
}

ZAVerror EnvelopeStream::ComposeHead() {
    std::string prologue;
    ZAVerror result = BuildPrologue(header->GetHtmlTemplate(), &prologue);
    if (Failed(result)) {
        return result;
    }
    result = Append(prologue.data(), prologue.size());
    if (!Failed(result)) {
        result = WriteIdObject();
    }
    if (!Failed(result)) {
        result = WriteRecoveryObject();
    }
    if (!Failed(result)) {
        result = WriteTemplateHead();
    }
    if (!Failed(result)) {
        result = WriteHeaderInput();
    }
    return result;
}

ZAVerror EnvelopeStream::WriteObjectStart(const char* kind) {
    if (kind == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    return AppendTexts({kObjectStart, kind, kObjectKindEnd});
}

ZAVerror EnvelopeStream::WriteAttribute(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    std::string text;
    try {
        text = std::string(kAttributeSeparator) + name + kAttributeValueStart +
               EscapeAttributeValue(value) + kAttributeValueEnd;
    } catch (const std::bad_alloc&) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    return Append(text.data(), text.size());
}

ZAVerror EnvelopeStream::WriteBase64(const uint8_t* data, uint32_t length, DigestRecord* record) {
    if (data == nullptr || length == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (record != nullptr) {
        const ZAVerror digested = DigestInto(data, length, record);
        if (Failed(digested)) {
            return digested;
        }
    }
    const uint32_t textLength = EncodedLength(length);
    if (textLength == 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[uint64_t{textLength} + 1]);
    if (!text) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (Base64Encode(data, length, text.get()) != 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    return Append(text.get(), textLength);
}

ZAVerror EnvelopeStream::WriteBase64Attribute(const char* name, const uint8_t* data,
                                              uint32_t length, DigestRecord* record) {
    if (name == nullptr || data == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVerror result = AppendTexts({kAttributeSeparator, name, kAttributeValueStart});
    if (!Failed(result)) {
        result = WriteBase64(data, length, record);
    }
    if (!Failed(result)) {
        result = AppendText(kAttributeValueEnd);
    }
    return result;
}

ZAVerror EnvelopeStream::WriteIdObject() {
    ZAVServerInfo* server = header->GetServerInfo();
    if (server == nullptr || server->GetCustomerId() == nullptr ||
        server->GetDomainId() == nullptr) {
        return ZAV_ERR_NOT_READY;
    }
    ZAVerror result = WriteObjectStart(kIdObjectKind);
    if (!Failed(result)) {
        result = WriteAttribute(kCustomerIdAttribute, server->GetCustomerId());
    }
    if (!Failed(result)) {
        result = WriteAttribute(kDomainIdAttribute, server->GetDomainId());
    }
    const char* tag = header->GetTag();
    if (!Failed(result) && tag != nullptr && tag[0] != '\0') {
        result = WriteAttribute(kTagAttribute, tag);
    }
    if (!Failed(result)) {
        result = AppendText(kObjectEnd);
    }
    return result;
}

ZAVerror EnvelopeStream::WriteRecoveryObject() {
    const ZAVDocumentHeaderImpl* impl = HeaderImpl();
    if (impl->RecoveryData() == nullptr) {
        return ZAV_ERR_NOT_READY;
    }
    DigestRecord record = {};
    ZAVerror result = WriteObjectStart(kRecoveryObjectKind);
    if (!Failed(result)) {
        result = WriteBase64Attribute(kRecoveryContentAttribute, impl->RecoveryData(),
                                      impl->RecoverySize(), &record);
    }
    if (!Failed(result)) {
        result =
            WriteBase64Attribute(kRecoveryCheckAttribute, record.digest, record.length, nullptr);
    }
    if (!Failed(result)) {
        result = AppendText(kObjectEnd);
    }
    return result;
}

ZAVerror EnvelopeStream::WriteTemplateHead() {
    templateTail = nullptr;
    const char* text = header->GetHtmlTemplate();
    TemplateLayout layout;
    const ZAVerror laidOut = LayOutTemplate(text, &layout);
    if (layout.headEnd == 0) {
        return laidOut;
    }
    // The head goes out before the body is looked for, so a template refused for its body
    // leaves the head behind the objects, as any other failure leaves what was written.
    ZAVerror result = Append(text + layout.headBegin, layout.headEnd - layout.headBegin);
    if (!Failed(result)) {
        result = laidOut;
    }
    if (!Failed(result)) {
        result = Append(text + layout.bodyBegin, layout.cut - layout.bodyBegin);
    }
    if (!Failed(result) && layout.hasTailPoint) {
        templateTail = text + layout.cut;
    }
    return result;
}

ZAVerror EnvelopeStream::WriteHeaderInput() {
    ZAVDocumentHeaderImpl* impl = HeaderImpl();
    if (impl->RecordsXmlText() == nullptr && Failed(impl->SerializeRecords())) {
        return ZAV_ERR_NOT_READY;
    }
    const char* records = impl->RecordsXmlText();
    if (records == nullptr) {
        return ZAV_ERR_NOT_READY;
    }
    const size_t recordsLength = strnlen(records, impl->RecordsXmlSize());
    if (recordsLength >= UINT32_MAX) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    const uint32_t length = static_cast<uint32_t>(recordsLength);
    ZAVerror result = AppendTexts({templateTail != nullptr ? kInputIndent : kFormStart, kInputStart,
                                   kHeaderInputName, kValueStart});
    if (Failed(result)) {
        return result;
    }
    const uint32_t recordsText = EncodedLength(length);
    if (recordsText == 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    DigestRecord record = {};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records);
    result = DigestInto(bytes, length, &record);
    if (Failed(result)) {
        return result;
    }
    const uint32_t digestText = EncodedLength(kSha1Length);
    if (digestText == 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    // Digest text, separator, records text, and room for the encoder's NUL.
    const uint64_t valueLength = uint64_t{digestText} + 1 + recordsText;
    std::unique_ptr<char[]> value(new (std::nothrow) char[valueLength + 8]);
    if (!value) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    if (Base64Encode(record.digest, kSha1Length, value.get()) != 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    value[digestText] = kDigestSeparator;
    if (Base64Encode(bytes, length, value.get() + digestText + 1) != 0) {
        return ZAV_ERR_BASE64_ENCODE;
    }
    result = Append(value.get(), valueLength);
    if (!Failed(result)) {
        result = AppendText(kInputEnd);
    }
    return result;
}

ZAVerror EnvelopeStream::WriteContentAndTail(bool last) {
    ZAVerror result = WriteContent(last);
    if (!Failed(result) && last) {
        const std::string_view tail = EnvelopeTailFor(templateTail);
        result = Append(tail.data(), tail.size());
    }
    return result;
}

ZAVerror EnvelopeStream::EncryptFile(ZAVDocumentHeader* forHeader, FILE* in, FILE* out) {
    if (forHeader == nullptr || in == nullptr || out == nullptr || in == out) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror able = CheckHeaderFor(forHeader, HeaderUse::kEncrypt);
    if (Failed(able)) {
        return able;
    }
    header = forHeader;
    plaintextOffset = 0;
    inFile = in;
    outFile = out;
    ZAVerror result = WriteHead();
    if (!Failed(result)) {
        result = WriteContentAndTail(true);
    }
    return Failed(result) ? result : FlushOutput();
}

ZAVerror EnvelopeStream::FlushOutput() {
    // A buffered write that fails only when flushed would otherwise pass as success.
    return outFile != nullptr && fflush(outFile) != 0 ? ZAV_ERR_FILE_WRITE : ZAV_OK;
}

ZAVerror EncryptFileV2(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    EnvelopeStream stream;
    return stream.EncryptFile(header, in, out);
}

ZAVerror EncryptBufferV2(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen) {
    EnvelopeStream stream;
    ZAVerror result =
        stream.OpenBuffers(EnvelopeStream::Mode::kEncrypt, header, in, inLen, out, outLen);
    if (Failed(result)) {
        return result;
    }
    result = stream.WriteHead();
    if (!Failed(result)) {
        result = stream.WriteContentAndTail(true);
    }
    *outLen = static_cast<uint32_t>(stream.outPosition);
    return result;
}

ZAVerror EncryptBufferFirstV2(EncryptStreamContext* ctx, ZAVDocumentHeader* header, uint8_t* out,
                              uint32_t* outLen) {
    EnvelopeStream stream;
    const ZAVerror opened = stream.OpenFirst(ctx, header, out, outLen);
    if (Failed(opened)) {
        return opened;
    }
    const ZAVerror result = stream.WriteHead();
    if (result == ZAV_OK) {
        ctx->started = 1;
    }
    *outLen = static_cast<uint32_t>(stream.outPosition);
    return result;
}

ZAVerror EncryptBufferNextV2(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen,
                             uint8_t* out, uint32_t* outLen, bool last) {
    EnvelopeStream stream;
    const ZAVerror opened = stream.OpenNext(ctx, in, inLen, out, outLen);
    if (Failed(opened)) {
        return opened;
    }
    if (stream.plaintextOffset + inLen > UINT32_MAX) {
        // The context counts the plaintext in 32 bits; a wrapped count would reuse chunk
        // indexes, and such a stream could not be decrypted. The stream ends here.
        stream.ReleaseCipherTo(ctx, false);
        EndRefusedStream(ctx);
        *outLen = 0;
        return ZAV_ERR_PROCESSING_FAILED;
    }
    const ZAVerror result = stream.WriteContentAndTail(last);
    stream.ReleaseCipherTo(ctx, result == ZAV_OK);
    *outLen = static_cast<uint32_t>(stream.outPosition);
    return result;
}

void EndRefusedStream(EncryptStreamContext* ctx) {
    CleanupFEKContext(ctx->fekContext);
    ctx->fekContext = nullptr;
    ctx->started = 0;
}

ZAVerror PrintEnvelopeHead(EnvelopeStream* stream, ZAVDocumentHeader* header, uint8_t* buf,
                           uint32_t* len) {
    if (stream == nullptr || header == nullptr || buf == nullptr || len == nullptr || *len == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror able = CheckHeaderFor(header, HeaderUse::kEncrypt);
    if (Failed(able)) {
        return able;
    }
    stream->BindBuffers(header, 0, nullptr, 0, buf, *len);
    ZAVerror result = stream->WriteHead();
    if (!Failed(result)) {
        result = stream->AppendText(kContentInputOpening);
    }
    if (Failed(result)) {
        return result;
    }
    *len = static_cast<uint32_t>(stream->outPosition);
    return ZAV_OK;
}
