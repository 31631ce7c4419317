#include "frame/result.h"
#include "container/chunk_stream.h"

#include <string.h>
#include <sys/types.h>

#include "container/content_cipher.h"
#include "container/envelope_format.h"
#include "container/envelope_scanners.h"
#include "container/envelope_writer.h"
#include "header/header_v2.h"
#include "varnorv/crypt.h"
#include "varnorv/secret.h"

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

// Plain chunks per step of the file workers: 320 chunks are 0x28000 bytes of plaintext, the step
// of the version-1 workers; their texts take about 250 KiB.
constexpr uint32_t kStepChunks = 320;

// The input of a chunk loop, taken piece by piece: a buffer input in place, a file input in whole
// steps (one fread for many chunks) through a buffer of its own.
class StepReader {
  public:
    // Binds the stream's input; a file input reads steps of stepSize bytes, and no piece may
    // be longer than a step.
    bool Open(EnvelopeStream* stream, uint32_t stepSize) {
        stream_ = stream;
        if (stream->inFile == nullptr) {
            return true;
        }
        return step_.Allocate(stepSize);
    }

    // The next piece of up to size bytes, in place; fewer only where the input ends.
    ZAVerror Next(uint32_t size, const uint8_t** data, uint32_t* count) {
        *count = 0;
        *data = nullptr;
        if (stream_->inFile == nullptr) {
            if (stream_->inBuffer == nullptr || stream_->inPosition >= stream_->inLength) {
                return ZAV_OK;
            }
            const uint32_t left = stream_->inLength - stream_->inPosition;
            *data = stream_->inBuffer + stream_->inPosition;
            *count = left < size ? left : size;
            stream_->inPosition += *count;
            return ZAV_OK;
        }
        if (size > step_.size()) {
            return ZAV_ERR_UNEXPECTED;
        }
        if (Available() < size) {
            Refill();
            // A failed read fails the piece it leaves short, not the pieces read before it.
            if (Available() < size && readError_ != ZAV_OK) {
                return readError_;
            }
        }
        const uint32_t available = Available();
        *data = step_.data() + position_;
        *count = available < size ? available : size;
        position_ += *count;
        return ZAV_OK;
    }

    // The next input byte, not taken; at the input's end a value that is no quote.
    int Peek() {
        if (stream_->inFile == nullptr) {
            return stream_->PeekByte();
        }
        if (Available() == 0) {
            Refill();
        }
        return Available() > 0 ? step_.data()[position_] : 0;
    }

    // Whether input follows the pieces taken so far, as far as is known without reading on: a
    // file input counts as going on until a read meets its end.
    bool GoesOn() const {
        if (stream_->inFile == nullptr) {
            return stream_->inBuffer != nullptr && stream_->inPosition < stream_->inLength;
        }
        return true;
    }

  private:
    uint32_t Available() const { return filled_ - position_; }

    // Moves what is left to the front and fills the rest of the step from the file; a read that
    // fails ends the input, and its failure is kept for the piece it leaves short.
    void Refill() {
        const uint32_t left = Available();
        if (left > 0 && position_ > 0) {
            memmove(step_.data(), step_.data() + position_, left);
        }
        position_ = 0;
        filled_ = left;
        if (ended_) {
            return;
        }
        uint32_t got = 0;
        readError_ = ReadFull(stream_->inFile, step_.data() + left,
                              static_cast<uint32_t>(step_.size()) - left, &got);
        filled_ += got;
        ended_ = got < step_.size() - left;
    }

    EnvelopeStream* stream_ = nullptr;
    varnorv::SecretBytes step_;
    uint32_t position_ = 0;
    uint32_t filled_ = 0;
    bool ended_ = false;
    ZAVerror readError_ = ZAV_OK;
};

// The output of a chunk loop: a buffer output written in place where a whole unit fits (else
// through a unit of its own, so that a buffer that is too small is answered as Append answers
// it), a file output in whole steps (one fwrite for many chunks). What a failed unit wrote into
// its room is never committed.
class StepWriter {
  public:
    // unitSize: the largest unit asked for at once; a file output collects stepSize bytes.
    bool Open(EnvelopeStream* stream, uint32_t unitSize, uint32_t stepSize) {
        stream_ = stream;
        return unit_.Allocate(unitSize) && (stream->outFile == nullptr || step_.Allocate(stepSize));
    }

    // Room for the next unit of up to size bytes.
    ZAVerror Room(uint32_t size, uint8_t** room) {
        *room = nullptr;
        if (size > unit_.size()) {
            return ZAV_ERR_UNEXPECTED;
        }
        if (stream_->outFile != nullptr) {
            if (step_.size() - used_ < size) {
                const ZAVerror flushed = Flush();
                if (flushed != ZAV_OK) {
                    return flushed;
                }
            }
            *room = step_.data() + used_;
            return ZAV_OK;
        }
        const bool fits = stream_->outBuffer != nullptr &&
                          stream_->outPosition <= stream_->outCapacity &&
                          size <= stream_->outCapacity - stream_->outPosition;
        inPlace_ = fits;
        *room = fits ? stream_->outBuffer + stream_->outPosition : unit_.data();
        return ZAV_OK;
    }

    // Adds the length bytes written into the last room to the output.
    ZAVerror Commit(uint32_t length) {
        if (stream_->outFile != nullptr) {
            used_ += length;
            return ZAV_OK;
        }
        if (inPlace_) {
            stream_->outPosition += length;
            return ZAV_OK;
        }
        return stream_->Append(unit_.data(), length);
    }

    // Writes out what a file output still collects.
    ZAVerror Flush() {
        const ZAVerror written = used_ > 0 ? stream_->Append(step_.data(), used_) : ZAV_OK;
        used_ = 0;
        return written;
    }

  private:
    EnvelopeStream* stream_ = nullptr;
    varnorv::SecretBytes unit_;
    varnorv::SecretBytes step_;
    size_t used_ = 0;
    bool inPlace_ = false;
};

// The value ends at the first quotation mark, else at the first apostrophe; a piece right before
// either is the last one.
void FindValueEnd(StepReader* reader, const uint8_t* text, uint32_t* count, bool* more) {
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
    } else if (IsQuote(reader->Peek())) {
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
    StepReader reader;
    StepWriter writer;
    result = ChunkSizes(fekContext.get(), &plainSize, &cipherSize);
    if (!Failed(result) && (!reader.Open(this, kStepChunks * plainSize) ||
                            !writer.Open(this, cipherSize, kStepChunks * cipherSize))) {
        result = ZAV_ERR_OUT_OF_MEMORY;
    }
    for (bool done = Failed(result); !done;) {
        const uint8_t* plain = nullptr;
        uint32_t count = 0;
        result = reader.Next(plainSize, &plain, &count);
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
        const uint64_t index = plaintextOffset / plainSize;
        uint32_t textLength = cipherSize;
        if (count == plainSize) {
            if (EncryptChunk(fekContext.get(), index, plain, text) != 0) {
                result = ZAV_ERR_ENCRYPT;
                break;
            }
        } else {
            if (EncryptLastChunk(fekContext.get(), index, plain, count, text, &textLength) != 0 ||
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
        plaintextOffset += count;
    }
    // What the chunks before a failure wrote stays written, as with a buffer output.
    const ZAVerror flushed = writer.Flush();
    if (!Failed(result)) {
        result = flushed;
    }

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
    StepReader reader;
    StepWriter writer;
    // The reader's step holds a whole number of chunk texts and the byte after them.
    if (!reader.Open(this, kStepChunks * cipherSize + 1) ||
        !writer.Open(this, plainSize, kStepChunks * plainSize)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    for (uint64_t index = 0;; ++index) {
        const uint8_t* text = nullptr;
        uint32_t count = 0;
        result = reader.Next(cipherSize, &text, &count);
        if (Failed(result)) {
            break;
        }
        bool more = count == cipherSize && reader.GoesOn();
        FindValueEnd(&reader, text, &count, &more);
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
    varnorv::SecretArray<kSmallDocumentLimit> wipedPlain;
    auto& plain = wipedPlain.value();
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
