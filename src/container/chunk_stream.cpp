#include "container/chunk_stream.h"

#include <string.h>

#include "container/content_cipher.h"
#include "container/envelope_scanners.h"
#include "container/envelope_writer.h"
#include "frame/result.h"
#include "header/envelope_format.h"
#include "header/header_v2.h"
#include "varnorv/crypt.h"
#include "varnorv/secret.h"

namespace varnorv {

namespace {

bool IsQuote(int byte) { return byte == '"' || byte == '\''; }

// The chunk sizes of a chunk-mode context; both must be usable as buffer sizes.
ZAVerror ChunkSizes(FEKContext* context, uint32_t* plainSize, uint32_t* cipherSize) {
    if (GetChunkEncryptionSizes(context, plainSize, cipherSize) != 0 || *plainSize < 1 ||
        *cipherSize < 1 || *plainSize > INT32_MAX || *cipherSize > INT32_MAX) {
        return ZAV_ERR_CHUNK_SIZES;
    }
    return ZAV_OK;
}

// Plain chunks per step of the file workers: 320 chunks are 0x28000 bytes of plaintext, the step
// of the version-1 workers; their texts take about 250 KiB.
constexpr uint32_t kStepChunks = 320;

// Chunks per step for an input of about remaining bytes in units of unit bytes: a small document
// does not pay for zeroing and wiping a whole step.
uint32_t StepChunksFor(uint64_t remaining, uint32_t unit) {
    const uint64_t needed = remaining / unit + 1;
    return needed < kStepChunks ? static_cast<uint32_t>(needed) : kStepChunks;
}

// The output of a chunk loop: a sink written in place where a whole unit fits (else through a
// unit of its own, so that a buffer that is too small is answered as Append answers it), a sink
// that takes steps in whole steps (one write for many chunks). What a failed unit wrote into its
// room is never committed.
class StepWriter {
  public:
    // unitSize: the largest unit asked for at once; a stepping sink collects stepSize bytes.
    bool Open(Sink* sink, uint32_t unitSize, uint32_t stepSize) {
        sink_ = sink;
        return unit_.Allocate(unitSize) && (!sink->TakesSteps() || step_.Allocate(stepSize));
    }

    // Room for the next unit of up to size bytes.
    ZAVerror Room(uint32_t size, uint8_t** room) {
        *room = nullptr;
        if (size > unit_.size()) {
            return ZAV_ERR_UNEXPECTED;
        }
        if (sink_->TakesSteps()) {
            if (step_.size() - used_ < size) {
                const ZAVerror flushed = Flush();
                if (flushed != ZAV_OK) {
                    return flushed;
                }
            }
            *room = step_.data() + used_;
            return ZAV_OK;
        }
        uint8_t* inPlace = sink_->Room(size);
        inPlace_ = inPlace != nullptr;
        *room = inPlace_ ? inPlace : unit_.data();
        return ZAV_OK;
    }

    // Adds the length bytes written into the last room to the output.
    ZAVerror Commit(uint32_t length) {
        if (sink_->TakesSteps()) {
            used_ += length;
            return ZAV_OK;
        }
        if (inPlace_) {
            sink_->Commit(length);
            return ZAV_OK;
        }
        return sink_->Append(unit_.data(), length);
    }

    // Writes out what a stepping sink still collects.
    ZAVerror Flush() {
        const ZAVerror written = used_ > 0 ? sink_->Append(step_.data(), used_) : ZAV_OK;
        used_ = 0;
        return written;
    }

  private:
    Sink* sink_ = nullptr;
    SecretBytes unit_;
    SecretBytes step_;
    size_t used_ = 0;
    bool inPlace_ = false;
};

// The value ends at the first quotation mark, else at the first apostrophe; a piece right before
// either is the last one.
void FindValueEnd(Source* source, const uint8_t* text, uint32_t* count, bool* more) {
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
    } else if (IsQuote(source->Peek())) {
        *more = false;
    }
}

}  // namespace

ZAVerror ChunkEncoder::Write(ZAVDocumentHeader* header, Source* in, Sink* out, bool last) {
    const ZAVerror rewound = in->SeekTo(0);
    if (Failed(rewound)) {
        return rewound;
    }
    if (!HasKeyMaterial(header)) {
        return ZAV_ERR_NOT_READY;
    }
    if (!cipher_) {
        if (Failed(OpenContentCipher(header, nullptr, VARNORV_CRYPT_MODE_CHUNKED, &cipher_))) {
            return ZAV_ERR_NOT_READY;
        }
        const ZAVerror opened = out->AppendText(envelope::kContentInputOpening);
        if (Failed(opened)) {
            cipher_.reset();
            return opened;
        }
    }
    ZAVDocumentHeaderV2Impl* v2 = ZAVDocumentHeaderV2Impl::FromInterface(header);
    if (v2 != nullptr) {
        v2->SetContentOffset(out->Written());
    }

    ZAVerror result = EncryptChunks(in, out, last);

    if (last) {
        if (result == ZAV_OK) {
            result = out->AppendText(envelope::kInputEnd);
        }
        cipher_.reset();
    } else if (Failed(result)) {
        cipher_.reset();
    }
    return result;
}

ZAVerror ChunkEncoder::EncryptChunks(Source* in, Sink* out, bool last) {
    uint32_t plainSize = 0;
    uint32_t cipherSize = 0;
    StepWriter writer;
    ZAVerror result = ChunkSizes(cipher_.get(), &plainSize, &cipherSize);
    const uint32_t chunks = Failed(result) ? 1 : StepChunksFor(in->SizeHint(), plainSize);
    if (!Failed(result) &&
        (!in->Prepare(chunks * plainSize) || !writer.Open(out, cipherSize, chunks * cipherSize))) {
        result = ZAV_ERR_OUT_OF_MEMORY;
    }
    for (bool done = Failed(result); !done;) {
        const uint8_t* plain = nullptr;
        uint32_t count = 0;
        result = in->Next(plainSize, &plain, &count);
        if (Failed(result)) {
            break;
        }
        if (count < plainSize && !last) {
            // A piece before the last one must end on a chunk boundary.
            result = count > 0 ? ZAV_ERR_ENCRYPT : ZAV_OK;
            break;
        }
        uint8_t* text = nullptr;
        result = writer.Room(cipherSize, &text);
        if (Failed(result)) {
            break;
        }
        const uint64_t index = plaintextOffset_ / plainSize;
        uint32_t textLength = cipherSize;
        if (count == plainSize) {
            if (EncryptChunk(cipher_.get(), index, plain, text) != 0) {
                result = ZAV_ERR_ENCRYPT;
                break;
            }
        } else {
            if (EncryptLastChunk(cipher_.get(), index, plain, count, text, &textLength) != 0 ||
                textLength > cipherSize) {
                result = ZAV_ERR_ENCRYPT;
                break;
            }
            done = true;
        }
        result = writer.Commit(textLength);
        if (Failed(result)) {
            break;
        }
        plaintextOffset_ += count;
    }
    // What the chunks before a failure wrote stays written, as with a buffer output.
    const ZAVerror flushed = writer.Flush();
    return Failed(result) ? result : flushed;
}

ZAVerror DecryptChunks(ZAVDocumentHeader* header, Source* in, Sink* out, uint32_t contentOffset) {
    if (!HasKeyMaterial(header)) {
        return ZAV_ERR_NOT_READY;
    }
    const ZAVerror positioned = in->SeekTo(contentOffset);
    if (Failed(positioned)) {
        return positioned;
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
    StepWriter writer;
    // The reader's step holds a whole number of chunk texts and the byte after them.
    const uint32_t chunks = StepChunksFor(in->SizeHint(), cipherSize);
    if (!in->Prepare(chunks * cipherSize + 1) || !writer.Open(out, plainSize, chunks * plainSize)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    for (uint64_t index = 0;; ++index) {
        const uint8_t* text = nullptr;
        uint32_t count = 0;
        result = in->Next(cipherSize, &text, &count);
        if (Failed(result)) {
            break;
        }
        bool more = count == cipherSize && in->GoesOn();
        FindValueEnd(in, text, &count, &more);
        uint8_t* plain = nullptr;
        result = writer.Room(plainSize, &plain);
        if (Failed(result)) {
            break;
        }
        uint32_t plainLength = plainSize;
        uint8_t ok = 0;
        const int32_t opened =
            more ? DecryptChunk(context.get(), index, text, plain, &ok)
                 : DecryptLastChunk(context.get(), index, text, count, plain, &plainLength, &ok);
        if (opened != 0) {
            result = ZAV_ERR_DECRYPT;
            break;
        }
        if (ok == 0 || plainLength > plainSize) {
            result = ZAV_ERR_CHUNK_INTEGRITY;
            break;
        }
        result = writer.Commit(plainLength);
        if (Failed(result) || !more) {
            break;
        }
    }
    // The plaintext of every chunk that passed its check is written, also before a failure.
    const ZAVerror flushed = writer.Flush();
    return Failed(result) ? result : flushed;
}

namespace {

// Decrypts a file: the content value is looked for in the file's first bytes.
ZAVerror DecryptFile(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    if (header == nullptr || in == nullptr || out == nullptr || in == out) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    const ZAVerror checked = CheckHeaderFor(header, HeaderUse::kDecrypt);
    if (Failed(checked)) {
        return checked;
    }
    uint32_t contentOffset = 0;
    const ZAVerror found = envelope::FindContentOffsetInFile(in, &contentOffset);
    if (found != ZAV_OK) {
        return found;
    }
    FileSource source(in);
    FileSink sink(out);
    const ZAVerror result = DecryptChunks(header, &source, &sink, contentOffset);
    return Failed(result) ? result : sink.Flush();
}

// Decrypts a buffer into the caller's buffer, which must hold the estimate.
ZAVerror DecryptBuffer(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                       uint32_t* outLen) {
    bool nothing = false;
    const ZAVerror checked =
        CheckBufferOperation(BufferOperation::kDecrypt, header, in, inLen, out, outLen, &nothing);
    if (Failed(checked) || nothing) {
        return checked;
    }
    const uint32_t estimate = header->GetDecryptedSize(inLen);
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
    BufferSource source(in, inLen);
    BufferSink sink(out, *outLen);
    const ZAVerror result = DecryptChunks(header, &source, &sink, contentOffset);
    if (result == ZAV_OK) {
        *outLen = static_cast<uint32_t>(sink.Written());
    }
    return result;
}

}  // namespace

ZAVerror DecryptFileV2(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    return DecryptFile(header, in, out);
}

namespace {

// A document whose estimate is small goes through an internal buffer, so that the caller's
// buffer need hold its exact plaintext only.
ZAVerror DecryptSmallDocument(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen,
                              uint8_t* out, uint32_t* outLen) {
    const ZAVerror checked = CheckHeaderFor(header, HeaderUse::kDecrypt);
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
    SecretArray<kSmallDocumentLimit> wipedPlain;
    auto& plain = wipedPlain.value();
    uint32_t contentOffset = 0;
    ZAVerror result = envelope::FindContentOffsetInBuffer(in, inLen, &contentOffset);
    if (Failed(result)) {
        return result;
    }
    BufferSource source(in, inLen);
    BufferSink sink(plain, kSmallDocumentLimit);
    result = DecryptChunks(header, &source, &sink, contentOffset);
    if (Failed(result)) {
        return result;
    }
    const uint32_t produced = static_cast<uint32_t>(sink.Written());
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
    return DecryptBuffer(header, in, inLen, out, outLen);
}

}  // namespace varnorv
