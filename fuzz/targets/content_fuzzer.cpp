// Content under an unlocked header: fuzzed plaintext protected through the buffer, the file and
// the First/Next stream (fuzzed piece sizes and capacities), each success read back; then the
// protected content mutated in place and decrypted from a buffer and a file. A version-2 chunk
// carries its own integrity, so a mutated envelope that decrypts with success must give the
// plaintext; a version-1 unit does not, so there only the bounds are checked.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>

#include <vector>

#include "support/fuzz_support.h"

using namespace varnorv_fuzz;

namespace {

constexpr size_t kMaxPlain = 1 << 16;
constexpr uint32_t kUnit = 512;

// One header per version, generated once: its key never changes between iterations.
ZAVDocumentHeader* HeaderFor(uint32_t version) {
    static HeaderPtr headers[2] = {Generate(1, "content.bin"), Generate(2, "content.bin")};
    return headers[version - 1].get();
}

// The stream, piece by piece; a success reads back. Every Next stays within its capacity.
void Stream(FuzzedDataProvider& fuzz, ZAVDocumentHeader* header,
            const std::vector<uint8_t>& plain) {
    EncryptStreamContext context;
    memset(&context, 0, sizeof(context));
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(fuzz.ConsumeIntegralInRange<uint32_t>(0, 1 << 12));
    uint32_t length = static_cast<uint32_t>(buffer.size());
    ZAVerror result = ZAVEncryptBufferFirst(&context, header, buffer.data(), &length);
    if (result == ZAV_ERR_BUFFER_TOO_SMALL) {
        buffer.resize(length);
        result = ZAVEncryptBufferFirst(&context, header, buffer.data(), &length);
    }
    if (!Succeeded(result)) {
        return;
    }
    FUZZ_CHECK(length <= buffer.size(), "First claims more than its capacity", length);
    out.insert(out.end(), buffer.begin(), buffer.begin() + length);
    size_t done = 0;
    bool streamOk = true;
    bool last = false;
    while (!last) {
        const size_t units = fuzz.ConsumeIntegralInRange<size_t>(0, 8);
        size_t piece = units * kUnit;
        last = fuzz.remaining_bytes() == 0 || done + piece >= plain.size() || fuzz.ConsumeBool();
        if (last) {
            piece = plain.size() - done;
        }
        const uint32_t capacity = fuzz.ConsumeBool()
                                      ? static_cast<uint32_t>(piece + 8192)
                                      : fuzz.ConsumeIntegralInRange<uint32_t>(0, 1 << 13);
        buffer.assign(capacity, 0);
        length = capacity;
        result = ZAVEncryptBufferNext(&context, plain.data() + done, static_cast<uint32_t>(piece),
                                      buffer.data(), &length, last);
        if (result == ZAV_ERR_BUFFER_TOO_SMALL) {
            // The stream goes on with a buffer of the size it asked for.
            buffer.assign(length, 0);
            result =
                ZAVEncryptBufferNext(&context, plain.data() + done, static_cast<uint32_t>(piece),
                                     buffer.data(), &length, last);
        }
        if (!Succeeded(result)) {
            streamOk = false;
            break;
        }
        FUZZ_CHECK(length <= buffer.size(), "Next claims more than its capacity", length);
        out.insert(out.end(), buffer.begin(), buffer.begin() + length);
        done += piece;
    }
    if (!streamOk) {
        // A stream that failed is ended; the host may still call Next, which must refuse.
        length = 1 << 13;
        buffer.assign(length, 0);
        const ZAVerror after =
            ZAVEncryptBufferNext(&context, plain.data(), 0, buffer.data(), &length, true);
        FUZZ_CHECK(!Succeeded(after) || length <= buffer.size(),
                   "Next claims more than its capacity", length);
        return;
    }
    CheckReadsBack(out, plain.data(), plain.size(), FieldsOf(header));
}

// Mutates the protected bytes behind the content offset and decrypts them.
void DecryptMutated(FuzzedDataProvider& fuzz, ZAVDocumentHeader* header, std::vector<uint8_t> bytes,
                    const std::vector<uint8_t>& plain) {
    ZAVDocumentHeader* out = nullptr;
    const ZAVerror recognised =
        ZAVGetFileInfoFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &out);
    HeaderPtr opened(out);
    if (out == nullptr || !Succeeded(recognised)) {
        return;
    }
    const uint32_t offset = out->GetContentOffset();
    const bool authenticated = (header->GetVersion() >> 16) == 2;
    const size_t edits = fuzz.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < edits && bytes.size() > offset; ++i) {
        const size_t at = fuzz.ConsumeIntegralInRange<size_t>(offset, bytes.size() - 1);
        switch (fuzz.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                bytes[at] ^= fuzz.ConsumeIntegralInRange<uint8_t>(1, 255);
                break;
            case 1:
                bytes.resize(at);
                break;
            default:
                bytes.insert(bytes.begin() + static_cast<long>(at),
                             fuzz.ConsumeIntegral<uint8_t>());
                break;
        }
    }
    // The key of the generated header opens the parsed one too.
    if (header->GetFEK() == nullptr ||
        out->SetFEK(header->GetFEK(), static_cast<int32_t>(header->GetFEKLength()),
                    header->GetKeyTime()) != ZAV_OK) {
        return;
    }
    std::vector<uint8_t> decrypted;
    const ZAVerror result = DecryptUnder(out, bytes.data(), bytes.size(), &decrypted);
    FUZZ_CHECK(!Succeeded(result) || !authenticated ||
                   SameBytes(decrypted.data(), decrypted.size(), plain.data(), plain.size()),
               "mutated chunks decrypt with success to other bytes", result);
    FILE* in = FileWith(bytes.data(), bytes.size());
    FILE* fileOut = tmpfile();
    if (in != nullptr && fileOut != nullptr) {
        const ZAVerror fromFile = ZAVDecryptFile(out, in, fileOut);
        if (Succeeded(fromFile) && authenticated) {
            const std::vector<uint8_t> got = FileBytes(fileOut);
            FUZZ_CHECK(SameBytes(got.data(), got.size(), plain.data(), plain.size()),
                       "mutated chunks decrypt from a file with success to other bytes", fromFile);
        }
    }
    if (in != nullptr) {
        fclose(in);
    }
    if (fileOut != nullptr) {
        fclose(fileOut);
    }
}

}  // namespace

// The library starts before the first input, so that making its key pair counts against no input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    FuzzedDataProvider fuzz(data, size);
    const uint32_t version = fuzz.ConsumeBool() ? 2 : 1;
    const int road = fuzz.ConsumeIntegralInRange<int>(0, 2);
    std::vector<uint8_t> plain =
        fuzz.ConsumeBytes<uint8_t>(fuzz.ConsumeIntegralInRange<size_t>(0, kMaxPlain));
    QuietStderr quiet;
    ZAVDocumentHeader* header = HeaderFor(version);
    FUZZ_CHECK(header != nullptr, "no header for the content", version);
    if (road == 0) {
        Stream(fuzz, header, plain);
        return 0;
    }
    if (road == 1) {
        ProtectFile(header, plain.data(), plain.size());
    }
    std::vector<uint8_t> bytes;
    if (Succeeded(ProtectBuffer(header, plain.data(), plain.size(), &bytes)) && !bytes.empty()) {
        DecryptMutated(fuzz, header, bytes, plain);
    }
    return 0;
}
