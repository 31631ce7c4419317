#include "container/chunk_stream.h"

#include <string.h>
#include <sys/types.h>

#include "container/content_cipher.h"
#include "container/envelope_format.h"
#include "container/envelope_scanners.h"
#include "container/envelope_writer.h"
#include "frame/secure_buffer.h"
#include "header/header_v2.h"
#include "varnorv/crypt.h"

namespace {

bool Failed(ZAVerror result) { return result <= ZAV_ERR_SERVICE_CLIENT; }

bool IsQuote(int byte) { return byte == '"' || byte == '\''; }

// The chunk sizes of a chunk-mode context; both must be usable as buffer sizes.
ZAVerror ChunkSizes(FEKContext* context, uint32_t* plainSize, uint32_t* cipherSize) {
    if (GetChunkEncryptionSizes(context, plainSize, cipherSize) != 0 || *plainSize < 1 ||
        *cipherSize < 1 || *plainSize > INT32_MAX || *cipherSize > INT32_MAX) {
        return ZAV_ERR_CHUNK_SIZES;
    }
    return ZAV_OK;
}

// Reads until size bytes are there or the file ends; an early stop that is not the file's end
// is a read failure.
ZAVerror ReadFull(FILE* file, uint8_t* into, uint32_t size, uint32_t* got) {
    size_t total = 0;
    while (total < size) {
        const size_t read = fread(into + total, 1, size - total, file);
        if (read == 0) {
            break;
        }
        total += read;
    }
    *got = static_cast<uint32_t>(total);
    return total < size && feof(file) == 0 ? ZAV_ERR_FILE_READ : ZAV_OK;
}

// Takes up to size bytes of a buffer input.
uint32_t TakeFromBuffer(EnvelopeStream* stream, uint8_t* into, uint32_t size) {
    if (stream->inBuffer == nullptr || stream->inPosition >= stream->inLength) {
        return 0;
    }
    const uint32_t left = stream->inLength - stream->inPosition;
    const uint32_t take = left < size ? left : size;
    memcpy(into, stream->inBuffer + stream->inPosition, take);
    stream->inPosition += take;
    return take;
}

// The next piece of plaintext, up to one plain chunk.
ZAVerror ReadPlain(EnvelopeStream* stream, uint8_t* plain, uint32_t plainSize, uint32_t* count) {
    *count = 0;
    if (stream->inFile != nullptr) {
        return ReadFull(stream->inFile, plain, plainSize, count);
    }
    *count = TakeFromBuffer(stream, plain, plainSize);
    return ZAV_OK;
}

// The next chunk text, up to one cipher chunk; *more tells whether input follows it.
ZAVerror ReadChunkText(EnvelopeStream* stream, uint8_t* text, uint32_t cipherSize, uint32_t* count,
                       bool* more) {
    *count = 0;
    *more = false;
    if (stream->inFile != nullptr) {
        const ZAVerror read = ReadFull(stream->inFile, text, cipherSize, count);
        *more = *count == cipherSize && feof(stream->inFile) == 0;
        return read;
    }
    *count = TakeFromBuffer(stream, text, cipherSize);
    *more = stream->inBuffer != nullptr && stream->inPosition < stream->inLength;
    return ZAV_OK;
}

// The value ends at the first quotation mark, else at the first apostrophe; a piece right before
// either is the last one.
void FindValueEnd(EnvelopeStream* stream, const uint8_t* text, uint32_t* count, bool* more) {
    if (*count == 0) {
        return;
    }
    const void* end = memchr(text, '"', *count);
    if (end == nullptr) {
        end = memchr(text, '\'', *count);
    }
    if (end != nullptr) {
        *count = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - text);
        *more = false;
    } else if (IsQuote(stream->PeekByte())) {
        *more = false;
    }
}

}  // namespace

ZAVerror EnvelopeStream::WriteContent(bool last) {
    if (inFile != nullptr) {
        if (fseeko(inFile, 0, SEEK_SET) != 0) {
            return ZAV_ERR_FILE_READ;
        }
    } else {
        inPosition = 0;
    }
    if (!HasKeyMaterial(header)) {
        return ZAV_ERR_NOT_READY;
    }
    if (!fekContext) {
        if (Failed(OpenContentCipher(header, nullptr, VARNORV_CRYPT_MODE_CHUNKED, &fekContext))) {
            return ZAV_ERR_NOT_READY;
        }
        const ZAVerror opened = AppendText(envelope::kContentInputOpening);
        if (Failed(opened)) {
            fekContext.reset();
            return opened;
        }
    }
    ZAVDocumentHeaderV2Impl* v2 = ZAVDocumentHeaderV2Impl::FromInterface(header);
    if (v2 != nullptr) {
        v2->SetContentOffset(outPosition);
    }

    ZAVerror result = ZAV_OK;
    uint32_t plainSize = 0;
    uint32_t cipherSize = 0;
    SecureBuffer plain;
    SecureBuffer cipher;
    result = ChunkSizes(fekContext.get(), &plainSize, &cipherSize);
    if (!Failed(result) && (!plain.Allocate(plainSize) || !cipher.Allocate(cipherSize))) {
        result = ZAV_ERR_OUT_OF_MEMORY;
    }
    for (bool done = Failed(result); !done;) {
        uint32_t count = 0;
        result = ReadPlain(this, plain.data(), plainSize, &count);
        if (Failed(result)) {
            break;
        }
        const uint64_t index = plaintextOffset / plainSize;
        uint32_t textLength = cipherSize;
        if (count == plainSize) {
            if (EncryptChunk(fekContext.get(), index, plain.data(), cipher.data()) != 0) {
                result = ZAV_ERR_ENCRYPT;
                break;
            }
        } else if (!last) {
            // A piece before the last one must end on a chunk boundary.
            result = count > 0 ? ZAV_ERR_ENCRYPT : ZAV_OK;
            break;
        } else {
            if (EncryptLastChunk(fekContext.get(), index, plain.data(), count, cipher.data(),
                                 &textLength) != 0 ||
                textLength > cipherSize) {
                result = ZAV_ERR_ENCRYPT;
                break;
            }
            done = true;
        }
        result = Append(cipher.data(), textLength);
        if (Failed(result)) {
            break;
        }
        plaintextOffset += count;
    }
    plain.Reset();
    cipher.Reset();

    if (last) {
        if (result == ZAV_OK) {
            result = AppendText(envelope::kInputEnd);
        }
        fekContext.reset();
    } else if (Failed(result)) {
        fekContext.reset();
    }
    return result;
}

ZAVerror EnvelopeStream::DecryptContent(uint32_t contentOffset) {
    if (!HasKeyMaterial(header)) {
        return ZAV_ERR_NOT_READY;
    }
    if (inFile != nullptr) {
        if (fseeko(inFile, static_cast<off_t>(contentOffset), SEEK_SET) != 0) {
            return ZAV_ERR_FILE_READ;
        }
    } else {
        inPosition = contentOffset;
    }
    FekContextPtr context;
    if (Failed(OpenContentCipher(header, nullptr, VARNORV_CRYPT_MODE_CHUNKED, &context))) {
        return ZAV_ERR_NOT_READY;
    }
    uint32_t plainSize = 0;
    uint32_t cipherSize = 0;
    ZAVerror result = ChunkSizes(context.get(), &plainSize, &cipherSize);
    if (Failed(result)) {
        return result;
    }
    SecureBuffer plain;
    SecureBuffer cipher;
    if (!plain.Allocate(plainSize) || !cipher.Allocate(cipherSize)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    for (uint64_t index = 0;; ++index) {
        uint32_t count = 0;
        bool more = false;
        result = ReadChunkText(this, cipher.data(), cipherSize, &count, &more);
        if (Failed(result)) {
            break;
        }
        FindValueEnd(this, cipher.data(), &count, &more);
        uint32_t plainLength = plainSize;
        uint8_t ok = 0;
        const int32_t opened =
            more ? DecryptChunk(context.get(), index, cipher.data(), plain.data(), &ok)
                 : DecryptLastChunk(context.get(), index, cipher.data(), count, plain.data(),
                                    &plainLength, &ok);
        if (opened != 0) {
            result = ZAV_ERR_DECRYPT;
            break;
        }
        if (ok == 0 || plainLength > plainSize) {
            result = ZAV_ERR_CHUNK_INTEGRITY;
            break;
        }
        result = Append(plain.data(), plainLength);
        if (Failed(result) || !more) {
            break;
        }
    }
    return result;
}

ZAVerror EnvelopeStream::DecryptFile(ZAVDocumentHeader* forHeader, FILE* in, FILE* out) {
    if (forHeader == nullptr || in == nullptr || out == nullptr || in == out) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror checked = CheckHeaderFor(forHeader, false);
    if (Failed(checked)) {
        return checked;
    }
    header = forHeader;
    plaintextOffset = 0;
    inFile = in;
    outFile = out;
    uint32_t contentOffset = 0;
    const ZAVerror found = envelope::FindContentOffsetInFile(in, &contentOffset);
    if (found != ZAV_OK) {
        return found;
    }
    const ZAVerror result = DecryptContent(contentOffset);
    return Failed(result) ? result : FlushOutput();
}

ZAVerror EnvelopeStream::DecryptBuffer(ZAVDocumentHeader* forHeader, const uint8_t* in,
                                       uint32_t inLen, uint8_t* out, uint32_t* outLen) {
    const ZAVerror opened = OpenBuffers(Mode::kDecrypt, forHeader, in, inLen, out, outLen);
    if (Failed(opened)) {
        return opened;
    }
    const uint32_t estimate = forHeader->GetDecryptedSize(inLen);
    if (estimate == 0) {
        return ZAV_ERR_UNEXPECTED;
    }
    if (estimate > *outLen) {
        *outLen = estimate;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    uint32_t contentOffset = 0;
    const ZAVerror found = envelope::FindContentOffsetInBuffer(in, inLen, &contentOffset);
    if (Failed(found)) {
        return found;
    }
    const ZAVerror result = DecryptContent(contentOffset);
    if (result == ZAV_OK) {
        *outLen = static_cast<uint32_t>(outPosition);
    }
    return result;
}

ZAVerror DecryptFileV2(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    EnvelopeStream stream;
    return stream.DecryptFile(header, in, out);
}

namespace {

// A document whose estimate is small goes through an internal buffer, so that the caller's
// buffer need hold its exact plaintext only.
ZAVerror DecryptSmallDocument(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen,
                              uint8_t* out, uint32_t* outLen) {
    const ZAVerror checked = CheckHeaderFor(header, false);
    if (Failed(checked)) {
        return checked;
    }
    const uint32_t estimate = header->GetDecryptedSize(inLen);
    if (estimate == 0) {
        return ZAV_ERR_UNEXPECTED;
    }
    if (estimate > kSmallDocumentLimit) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    uint8_t plain[kSmallDocumentLimit] = {};
    ScopedWipe<uint8_t[kSmallDocumentLimit]> wipePlain(plain);
    EnvelopeStream stream;
    stream.BindBuffers(header, 0, in, inLen, plain, kSmallDocumentLimit);
    uint32_t contentOffset = 0;
    ZAVerror result = envelope::FindContentOffsetInBuffer(in, inLen, &contentOffset);
    if (Failed(result)) {
        return result;
    }
    result = stream.DecryptContent(contentOffset);
    if (Failed(result)) {
        return result;
    }
    const uint32_t produced = static_cast<uint32_t>(stream.outPosition);
    if (out == nullptr || *outLen < produced) {
        *outLen = produced;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (produced != 0) {
        memcpy(out, plain, produced);
    }
    *outLen = produced;
    return ZAV_OK;
}

}  // namespace

ZAVerror DecryptBufferV2(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen) {
    if (header == nullptr || in == nullptr || inLen == 0 || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const uint32_t estimate = header->GetDecryptedSize(inLen);
    if (estimate == 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (!header->IsValid()) {
        return ZAV_ERR_INVALID_HEADER;
    }
    if (estimate <= kSmallDocumentLimit) {
        return DecryptSmallDocument(header, in, inLen, out, outLen);
    }
    if (out == nullptr || estimate > *outLen) {
        *outLen = estimate;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    EnvelopeStream stream;
    return stream.DecryptBuffer(header, in, inLen, out, outLen);
}
