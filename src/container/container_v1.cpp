#include "container/container_v1.h"

#include <string.h>
#include <sys/types.h>

#include <algorithm>

#include "container/content_cipher.h"
#include "frame/result.h"
#include "varnorv/crypt.h"
#include "varnorv/secret.h"

namespace varnorv {

namespace {

static_assert(kFileStep % kContentUnit == 0, "file steps keep stream offsets on unit boundaries");
static_assert(kBufferStep % kContentUnit == 0, "buffer steps keep stream offsets on units");

// Full units are encrypted straight from the caller's input into the caller's output, this many
// bytes per call; the cipher works unit by unit, so the grouping does not change the bytes.
constexpr uint64_t kDirectRun = kBufferStep;

uint64_t RoundUpToUnit(uint64_t length) {
    return (length + kContentUnit - 1) / kContentUnit * kContentUnit;
}

// Pads the take data bytes at the start of block to whole units; block has room for the
// padded length, which is returned through padded.
ZAVerror PadLastBlock(uint8_t* block, uint32_t take, uint32_t* padded) {
    const uint32_t pad = kContentUnit - take % kContentUnit;
    if (GeneratePadding(block, take + pad, take) != static_cast<int32_t>(pad)) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    *padded = take + pad;
    return ZAV_OK;
}

// The filler behind the padded block is not secret: random bytes when the generator works,
// zeros otherwise.
void MakeFiller(uint8_t* dest, uint32_t count) {
    if (count != 0 && GenerateRandom(dest, count) <= 0) {
        memset(dest, 0, count);
    }
}

// Ends a buffer's content: pads the last take plaintext bytes at rest (fewer than a buffer
// block) to whole units, encrypts them at streamOffset and appends them and the filler to out,
// which holds *written bytes already and has room for capacity.
ZAVerror WriteLastUnits(FEKContext* context, const uint8_t* rest, uint32_t take,
                        uint64_t streamOffset, uint8_t* out, uint64_t capacity, uint64_t* written) {
    SecretArray<kBufferStep> wipedBlock;
    auto& block = wipedBlock.value();
    if (take != 0) {
        memcpy(block, rest, take);
    }
    uint32_t padded = 0;
    const ZAVerror result = PadLastBlock(block, take, &padded);
    if (Failed(result)) {
        return result;
    }
    if (Encrypt(context, block, padded, block, streamOffset) != 0) {
        return ZAV_ERR_ENCRYPT;
    }
    if (*written + padded > capacity) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    memcpy(out + *written, block, padded);
    *written += padded;
    const uint32_t filler = kContentUnit - (padded - take);
    if (*written + filler > capacity) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    MakeFiller(out + *written, filler);
    *written += filler;
    return ZAV_OK;
}

// fread gives a short count only at the end of the stream or on an error; only the first is an
// end of the input.
bool ReadFailed(FILE* in, size_t got, size_t asked) {
    return ferror(in) != 0 || (got < asked && feof(in) == 0);
}

bool WriteAll(FILE* out, const uint8_t* data, size_t length) {
    return length == 0 || fwrite(data, 1, length, out) == length;
}

// Encrypt or Decrypt of the crypto library.
using UnitCipher = int32_t (*)(FEKContext*, const uint8_t*, uint32_t, uint8_t*, uint64_t);

// Runs cipher over length bytes of full units from in to out, in runs; failure is the code of
// a refusal. *done counts the bytes that reached out, so that a failure reports them too.
ZAVerror RunUnits(UnitCipher cipher, ZAVerror failure, FEKContext* context, const uint8_t* in,
                  uint64_t length, uint8_t* out, uint64_t streamOffset, uint64_t* done) {
    for (*done = 0; *done < length;) {
        const uint64_t run = std::min(length - *done, kDirectRun);
        if (cipher(context, in + *done, static_cast<uint32_t>(run), out + *done,
                   streamOffset + *done) != 0) {
            return failure;
        }
        *done += run;
    }
    return ZAV_OK;
}

// Writes the header area into buffer (capacity bytes): the header's head, zero up to where the
// content begins. The head writer zeroes all it is given, so it is given no more than the area,
// which spares a buffer worker clearing the content's room before filling it. A head that does
// not end before the content would be overwritten by it and is refused.
ZAVerror WriteHeaderArea(ZAVDocumentHeader* header, uint8_t* buffer, uint32_t capacity) {
    const uint32_t contentOffset = header->GetContentOffset();
    uint32_t headLength = std::min(capacity, contentOffset);
    const ZAVerror status = header->WriteDocumentHead(buffer, &headLength);
    if (status == ZAV_ERR_BUFFER_TOO_SMALL && headLength > contentOffset) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    if (Failed(status)) {
        return status;
    }
    if (contentOffset < headLength) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    return status;
}

// The content of EncryptFileV1 from the current positions of in and out.
ZAVerror EncryptFileContent(FEKContext* context, FILE* in, FILE* out, uint8_t* buffer) {
    uint64_t streamOffset = 0;
    for (;;) {
        const size_t got = fread(buffer, 1, kFileStep, in);
        if (ReadFailed(in, got, kFileStep)) {
            return ZAV_ERR_FILE_READ;
        }
        if (got == kFileStep) {
            if (Encrypt(context, buffer, kFileStep, buffer, streamOffset) != 0) {
                return ZAV_ERR_ENCRYPT;
            }
            if (!WriteAll(out, buffer, kFileStep)) {
                return ZAV_ERR_FILE_WRITE;
            }
            streamOffset += kFileStep;
            continue;
        }
        const uint32_t take = static_cast<uint32_t>(got);
        uint32_t padded = 0;
        ZAVerror result = PadLastBlock(buffer, take, &padded);
        if (Failed(result)) {
            return result;
        }
        if (Encrypt(context, buffer, padded, buffer, streamOffset) != 0) {
            return ZAV_ERR_ENCRYPT;
        }
        if (!WriteAll(out, buffer, padded)) {
            return ZAV_ERR_FILE_WRITE;
        }
        const uint32_t filler = kContentUnit - (padded - take);
        MakeFiller(buffer, filler);
        if (!WriteAll(out, buffer, filler)) {
            return ZAV_ERR_FILE_WRITE;
        }
        return ZAV_OK;
    }
}

// The content of DecryptFileV1 from the current positions of in and out.
ZAVerror DecryptFileContent(FEKContext* context, FILE* in, FILE* out, uint8_t* buffer) {
    size_t held = 0;
    uint64_t streamOffset = 0;
    size_t asked = kFileStep;
    size_t got = fread(buffer, 1, asked, in);
    if (got < kContentUnit) {
        return ZAV_ERR_FILE_READ;
    }
    while (got > 0) {
        if (ReadFailed(in, got, asked)) {
            return ZAV_ERR_FILE_READ;
        }
        if (Decrypt(context, buffer + held, static_cast<uint32_t>(RoundUpToUnit(got)),
                    buffer + held, streamOffset) != 0) {
            return ZAV_ERR_DECRYPT;
        }
        streamOffset += got;
        size_t ready = got;
        if (held == 0) {
            ready -= kContentUnit;
            held = kContentUnit;
        }
        // The unit held from the last pass and the new bytes, less their own last unit.
        if (!WriteAll(out, buffer, ready)) {
            return ZAV_ERR_FILE_WRITE;
        }
        memmove(buffer, buffer + ready, kContentUnit);
        asked = kFileStep - held;
        got = fread(buffer + held, 1, asked, in);
    }
    if (ReadFailed(in, 0, asked)) {
        return ZAV_ERR_FILE_READ;
    }
    return ZAV_OK;
}

}  // namespace

ZAVerror EncryptFileV1(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    SecretBytes work;
    if (!work.Allocate(kFileStep)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    const ZAVerror status = WriteHeaderArea(header, work.data(), kHeaderAreaSize);
    if (Failed(status)) {
        return status;
    }
    // The area ends where the content begins: a shorter one is written short, so that no stale
    // zeros lie between them; a longer one ends in zeros.
    const uint32_t contentOffset = header->GetContentOffset();
    if (fseeko(out, 0, SEEK_SET) != 0) {
        return ZAV_ERR_FILE_WRITE;
    }
    if (!WriteAll(out, work.data(), std::min(contentOffset, kHeaderAreaSize))) {
        return ZAV_ERR_FILE_WRITE;
    }
    if (fseeko(in, 0, SEEK_SET) != 0 || fseeko(out, contentOffset, SEEK_SET) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    FekContextPtr cipher;
    ZAVerror result = OpenContentCipher(header, nullptr, VARNORV_CRYPT_MODE_STREAM, &cipher);
    if (Failed(result)) {
        return result;
    }
    result = EncryptFileContent(cipher.get(), in, out, work.data());
    if (Failed(result)) {
        return result;
    }
    // A buffered write that fails only when flushed would otherwise pass as success.
    if (fflush(out) != 0) {
        return ZAV_ERR_FILE_WRITE;
    }
    return status;
}

ZAVerror DecryptFileV1(ZAVDocumentHeader* header, FILE* in, FILE* out) {
    if (in == nullptr || out == nullptr || in == out) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVerror result = CheckHeaderFor(header, HeaderUse::kDecrypt);
    if (Failed(result)) {
        return result;
    }
    if (fseeko(in, 0, SEEK_END) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    const off_t end = ftello(in);
    const uint64_t contentOffset = header->GetContentOffset();
    if (end < 0 || contentOffset + kContentUnit > static_cast<uint64_t>(end)) {
        return ZAV_ERR_FILE_READ;
    }
    FekContextPtr cipher;
    result = OpenContentCipher(header, nullptr, VARNORV_CRYPT_MODE_STREAM, &cipher);
    if (Failed(result)) {
        return result;
    }
    if (fseeko(in, static_cast<off_t>(contentOffset), SEEK_SET) != 0 ||
        fseeko(out, 0, SEEK_SET) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    SecretBytes work;
    if (!work.Allocate(kFileStep)) {
        return ZAV_ERR_OUT_OF_MEMORY;
    }
    result = DecryptFileContent(cipher.get(), in, out, work.data());
    if (Failed(result)) {
        return result;
    }
    if (fflush(out) != 0) {
        return ZAV_ERR_FILE_WRITE;
    }
    return ZAV_OK;
}

ZAVerror EncryptBufferV1(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen) {
    if (header == nullptr || outLen == nullptr || (in == nullptr && inLen > 0)) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVerror result = CheckHeaderFor(header, HeaderUse::kEncrypt);
    if (Failed(result)) {
        return result;
    }
    const uint32_t size = header->GetEncryptedSize(inLen);
    if (out == nullptr || *outLen < size) {
        *outLen = size;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    // The capacity checks below are made in 64 bits, so a size that wrapped in 32 bits ends in
    // ZAV_ERR_PROCESSING_FAILED rather than in a write past the buffer.
    const uint64_t capacity = *outLen;
    const ZAVerror status = WriteHeaderArea(header, out, *outLen);
    if (Failed(status)) {
        return status;
    }
    const uint32_t contentOffset = header->GetContentOffset();
    FekContextPtr cipher;
    if (!HasKeyMaterial(header)) {
        return ZAV_ERR_NOT_READY;
    }
    result =
        OpenContentCipher(header, header->GetFEKAlgorithm(), VARNORV_CRYPT_MODE_STREAM, &cipher);
    if (Failed(result)) {
        *outLen = contentOffset;
        return result;
    }

    uint64_t written = contentOffset;
    const uint64_t full = inLen / kBufferStep * uint64_t{kBufferStep};
    ResultSink sink;
    sink.Then([&] {
            if (written + full > capacity) {
                return ZAV_ERR_PROCESSING_FAILED;
            }
            uint64_t done = 0;
            const ZAVerror ran = RunUnits(&Encrypt, ZAV_ERR_ENCRYPT, cipher.get(), in, full,
                                          out + written, 0, &done);
            written += done;
            return ran;
        })
        .Then([&] {
            return WriteLastUnits(cipher.get(), in + full, static_cast<uint32_t>(inLen - full),
                                  full, out, capacity, &written);
        });
    *outLen = static_cast<uint32_t>(std::min(written, capacity));
    return sink.ok() ? status : sink.result();
}

ZAVerror DecryptBufferV1(ZAVDocumentHeader* header, const uint8_t* in, uint32_t inLen, uint8_t* out,
                         uint32_t* outLen) {
    if (header == nullptr || in == nullptr || inLen == 0 || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVerror result = CheckHeaderFor(header, HeaderUse::kDecrypt);
    if (Failed(result)) {
        return result;
    }
    const uint64_t contentOffset = header->GetContentOffset();
    if (contentOffset + kContentUnit > inLen) {
        return ZAV_ERR_INVALID_DATA;
    }
    if (!HasKeyMaterial(header)) {
        return ZAV_ERR_NOT_READY;
    }
    const uint32_t size = header->GetDecryptedSize(inLen);
    if (size == 0) {
        *outLen = 0;
        return ZAV_OK;
    }
    if (out == nullptr || size > *outLen) {
        *outLen = size;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    FekContextPtr cipher;
    result = OpenContentCipher(header, nullptr, VARNORV_CRYPT_MODE_STREAM, &cipher);
    if (Failed(result)) {
        return result;
    }
    // The plaintext is the content less its last unit. Units that lie wholly inside the
    // plaintext are decrypted straight into out; the one that the plaintext ends in (its tail
    // is padding) goes through a unit of our own.
    const uint64_t content = inLen - contentOffset;
    const uint64_t plain = std::min<uint64_t>(content - kContentUnit, *outLen);
    const uint64_t whole = plain / kContentUnit * kContentUnit;
    const uint8_t* cipherText = in + contentOffset;
    uint64_t written = 0;
    ResultSink sink;
    sink.Then([&] {
            return RunUnits(&Decrypt, ZAV_ERR_DECRYPT, cipher.get(), cipherText, whole, out, 0,
                            &written);
        })
        .Then([&] {
            if (whole == plain) {
                return ZAV_OK;
            }
            SecretArray<kContentUnit> wipedUnit;
            auto& unit = wipedUnit.value();
            if (Decrypt(cipher.get(), cipherText + whole, kContentUnit, unit, whole) != 0) {
                return ZAV_ERR_DECRYPT;
            }
            memcpy(out + whole, unit, plain - whole);
            written = plain;
            return ZAV_OK;
        })
        .Then(
            [&] { return written < content - kContentUnit ? ZAV_ERR_PROCESSING_FAILED : ZAV_OK; });
    *outLen = static_cast<uint32_t>(written);
    return sink.result();
}

ZAVerror EncryptBufferFirstV1(EncryptStreamContext* ctx, ZAVDocumentHeader* header, uint8_t* out,
                              uint32_t* outLen) {
    if (ctx == nullptr || header == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    ZAVerror result = CheckHeaderFor(header, HeaderUse::kEncrypt);
    if (Failed(result)) {
        return result;
    }
    const uint32_t contentOffset = header->GetContentOffset();
    if (*outLen < contentOffset) {
        *outLen = contentOffset;
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    const ZAVerror status = WriteHeaderArea(header, out, *outLen);
    if (Failed(status)) {
        return status;
    }
    FekContextPtr cipher;
    result =
        OpenContentCipher(header, header->GetFEKAlgorithm(), VARNORV_CRYPT_MODE_STREAM, &cipher);
    if (Failed(result)) {
        return result;
    }
    ctx->fekContext = cipher.release();
    ctx->header = header;
    ctx->started = 1;
    ctx->plaintextOffset = 0;
    *outLen = contentOffset;
    return status;
}

namespace {

// One Next piece into out (capacity bytes); *written counts what went out.
ZAVerror EncryptPiece(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen, uint8_t* out,
                      uint64_t capacity, bool last, uint64_t* written) {
    // The stream offset lives in 32 bits; one that wrapped would encrypt two places of the
    // plaintext with the same tweak.
    if (uint64_t{ctx->plaintextOffset} + inLen > UINT32_MAX) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    const uint64_t full = inLen / kContentUnit * uint64_t{kContentUnit};
    const uint64_t fits = std::min(full, capacity / kContentUnit * kContentUnit);
    for (uint64_t done = 0; done < fits;) {
        const uint64_t run = std::min(fits - done, kDirectRun);
        if (Encrypt(ctx->fekContext, in + done, static_cast<uint32_t>(run), out + done,
                    ctx->plaintextOffset) != 0) {
            return ZAV_ERR_ENCRYPT;
        }
        done += run;
        *written = done;
        ctx->plaintextOffset += static_cast<uint32_t>(run);
    }
    if (fits < full) {
        return ZAV_ERR_PROCESSING_FAILED;
    }
    if (!last) {
        return ZAV_OK;
    }
    return WriteLastUnits(ctx->fekContext, in + full, static_cast<uint32_t>(inLen - full),
                          ctx->plaintextOffset, out, capacity, written);
}

}  // namespace

ZAVerror EncryptBufferNextV1(EncryptStreamContext* ctx, const uint8_t* in, uint32_t inLen,
                             uint8_t* out, uint32_t* outLen, bool last) {
    if (ctx == nullptr || ctx->header == nullptr || out == nullptr || outLen == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (in == nullptr && inLen > 0) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (ctx->started == 0 || ctx->fekContext == nullptr) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    if (inLen % kContentUnit != 0 && !last) {
        return ZAV_ERR_INVALID_ARGUMENT;
    }
    uint64_t written = 0;
    const ZAVerror result = EncryptPiece(ctx, in, inLen, out, *outLen, last, &written);
    *outLen = static_cast<uint32_t>(written);
    if (last || Failed(result)) {
        CleanupFEKContext(ctx->fekContext);
        ctx->fekContext = nullptr;
    }
    return result;
}

}  // namespace varnorv
