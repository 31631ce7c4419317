// Throughput of the buffer and file workers next to their references, and the fixed cost of one
// small document.
//
// Each throughput benchmark times, in every iteration and over the same data, a reference and the
// exported function; the benchmark's own time is the exported function's, and the counters give
// both throughputs and their ratio (reference time / worker time; 1 = no overhead at all):
//   version 1, buffer   reference: the raw mode-1 cipher over the buffer, in place
//   version 2, buffer   reference: the format's limit, an in-process loop of the chunk cipher
//                       (CBC, HMAC-SHA-384 and Base64 per 512-byte chunk) over the same data
//   version 2, file     reference: fread, the same loop, fwrite, in steps of many chunks
// The per-document benchmarks encrypt or decrypt 1 KiB with a header made once and report the
// time of one call against its goal (goal_ratio above 1: faster than the goal).
//
// Usage: throughput_bench [--mib=N] [--file-mib=N] [--dir=PATH] [--quick] [benchmark flags]
//   --mib       buffer size in MiB (default 64)
//   --file-mib  file size in MiB (default 1024); the directory needs room for three such files
//   --dir       directory of the files (default TMPDIR or /tmp)
//   --quick     one iteration of everything, for a check that the program still runs
// Exit status 0 when every benchmark ran and every round trip was exact.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_header.h"
#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

namespace {

struct Settings {
    uint32_t plainSize = 64u << 20;
    uint64_t fileSize = uint64_t{1024} << 20;
    std::string directory;
    bool quick = false;
};

Settings g_settings;
// Whether any benchmark failed; the program's exit status says so, so that a run in CI catches a
// benchmark that no longer works.
bool g_failed = false;

void Fail(benchmark::State& state, const char* why) {
    g_failed = true;
    state.SkipWithError(why);
}

constexpr uint32_t kChunkPlain = VARNORV_CRYPT_CHUNK_PLAIN_SIZE;
constexpr uint32_t kChunkText = VARNORV_CRYPT_CHUNK_TEXT_SIZE;
// Chunks per step of the file reference, about 256 KiB of plaintext.
constexpr uint32_t kStepChunks = 512;
constexpr uint32_t kDocumentSize = 1024;
constexpr double kDocumentGoalV1Us = 20;
constexpr double kDocumentGoalV2Us = 40;

// One header per version for the whole run; null, with the benchmark marked skipped, when the
// library cannot make one.
ZAVDocumentHeader* BenchHeader(benchmark::State& state, uint32_t version) {
    static ZAVDocumentHeader* headers[2] = {bench::NewHeader("bench.bin", 1),
                                            bench::NewHeader("bench.html", 2)};
    ZAVDocumentHeader* header = headers[version == 1 ? 0 : 1];
    if (header == nullptr) {
        Fail(state, "no header");
    }
    return header;
}

std::vector<uint8_t> PlainText(size_t size) {
    std::vector<uint8_t> text(size);
    std::mt19937 generator(11);
    for (auto& byte : text) {
        byte = static_cast<uint8_t>(generator());
    }
    return text;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Times one call; negative when it fails.
double Timed(const std::function<bool()>& call) {
    const auto start = Clock::now();
    const bool ok = call();
    const double seconds = Seconds(start);
    return ok ? seconds : -1;
}

// A content context of the header's key in the given mode; null when there is none.
FEKContext* OpenContext(ZAVDocumentHeader* header, uint32_t mode) {
    FEKContext* context = nullptr;
    if (InitFEKContext(&context, header->GetFEK(), header->GetFEKLength(), header->GetNonce(),
                       nullptr, mode) != 0) {
        return nullptr;
    }
    return context;
}

// The raw mode-1 cipher over length bytes in place, as the header's key gives it.
bool RawCipher(ZAVDocumentHeader* header, uint8_t* data, uint32_t length, bool encrypt) {
    FEKContext* context = OpenContext(header, VARNORV_CRYPT_MODE_STREAM);
    if (context == nullptr) {
        return false;
    }
    const int32_t result =
        encrypt ? Encrypt(context, data, length, data, 0) : Decrypt(context, data, length, data, 0);
    CleanupFEKContext(context);
    return result == 0;
}

// The format's limit: what every chunk costs at the least, straight from OpenSSL. AES-256-CBC
// with padding, HMAC-SHA-384 over the chunk's index, flag, IV and ciphertext, and Base64 of the
// record, with keys and contexts made once and an IV counted up (the library draws its IVs in
// batches, which this leaves out). Its texts have the chunk texts' sizes, so its loops read and
// write as much as the library's do.
class FormatLimit {
  public:
    FormatLimit() {
        uint8_t key[48] = {7};
        EVP_MAC* hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        mac_ = hmac != nullptr ? EVP_MAC_CTX_new(hmac) : nullptr;
        EVP_MAC_free(hmac);
        char digest[] = "SHA384";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        ok_ = encrypt_ != nullptr && decrypt_ != nullptr && mac_ != nullptr &&
              EVP_CipherInit_ex2(encrypt_, EVP_aes_256_cbc(), key, nullptr, 1, nullptr) == 1 &&
              EVP_CipherInit_ex2(decrypt_, EVP_aes_256_cbc(), key, nullptr, 0, nullptr) == 1 &&
              EVP_MAC_init(mac_, key, sizeof(key), params) == 1;
    }
    ~FormatLimit() {
        EVP_CIPHER_CTX_free(encrypt_);
        EVP_CIPHER_CTX_free(decrypt_);
        EVP_MAC_CTX_free(mac_);
    }
    FormatLimit(const FormatLimit&) = delete;
    FormatLimit& operator=(const FormatLimit&) = delete;

    // One chunk of length (at most kChunkPlain) bytes into *textLength characters of text.
    bool Encrypt(uint64_t index, bool last, const uint8_t* plain, uint32_t length, uint8_t* text,
                 uint32_t* textLength) {
        memcpy(record_, &counter_, sizeof(counter_));
        ++counter_;
        int head = 0;
        int tail = 0;
        if (!ok_ || EVP_CipherInit_ex2(encrypt_, nullptr, nullptr, record_, 1, nullptr) != 1 ||
            EVP_CipherUpdate(encrypt_, record_ + kIv, &head, plain, static_cast<int>(length)) !=
                1 ||
            EVP_CipherFinal_ex(encrypt_, record_ + kIv + head, &tail) != 1) {
            return false;
        }
        const size_t macInput = kIv + static_cast<size_t>(head + tail);
        if (!Tag(index, last, macInput, record_ + macInput)) {
            return false;
        }
        *textLength = static_cast<uint32_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(text_), record_, static_cast<int>(macInput + kTag)));
        memcpy(text, text_, *textLength);
        return true;
    }

    // One chunk text back into *plainLength bytes of plain.
    bool Decrypt(uint64_t index, bool last, const uint8_t* text, uint32_t textLength,
                 uint8_t* plain, uint32_t* plainLength) {
        const int decoded = EVP_DecodeBlock(record_, text, static_cast<int>(textLength));
        if (!ok_ || decoded < static_cast<int>(kIv + 16 + kTag)) {
            return false;
        }
        // The decoder counts the padding characters as bytes; records are kIv + 16 k + kTag long.
        const size_t recordLength =
            static_cast<size_t>(decoded) - (static_cast<size_t>(decoded) - kIv - kTag) % 16;
        const size_t macInput = recordLength - kTag;
        uint8_t tag[kTag];
        if (!Tag(index, last, macInput, tag) || CRYPTO_memcmp(tag, record_ + macInput, kTag) != 0) {
            return false;
        }
        int head = 0;
        int tail = 0;
        if (EVP_CipherInit_ex2(decrypt_, nullptr, nullptr, record_, 0, nullptr) != 1 ||
            EVP_CipherUpdate(decrypt_, plain_, &head, record_ + kIv,
                             static_cast<int>(macInput - kIv)) != 1 ||
            EVP_CipherFinal_ex(decrypt_, plain_ + head, &tail) != 1) {
            return false;
        }
        *plainLength = static_cast<uint32_t>(head + tail);
        memcpy(plain, plain_, *plainLength);
        return true;
    }

  private:
    static constexpr size_t kIv = 16;
    static constexpr size_t kTag = 48;

    bool Tag(uint64_t index, bool last, size_t length, uint8_t* tag) {
        uint8_t prefix[17] = {};
        memcpy(prefix + 8, &index, sizeof(index));
        prefix[16] = last ? 1 : 0;
        size_t written = 0;
        return EVP_MAC_init(mac_, nullptr, 0, nullptr) == 1 &&
               EVP_MAC_update(mac_, prefix, sizeof(prefix)) == 1 &&
               EVP_MAC_update(mac_, record_, length) == 1 &&
               EVP_MAC_final(mac_, tag, &written, kTag) == 1;
    }

    EVP_CIPHER_CTX* encrypt_ = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* decrypt_ = EVP_CIPHER_CTX_new();
    EVP_MAC_CTX* mac_ = nullptr;
    bool ok_ = false;
    uint64_t counter_ = 0;
    uint8_t record_[kIv + kChunkPlain + 16 + kTag + 2] = {};
    char text_[kChunkText + 1] = {};
    uint8_t plain_[kChunkPlain + 16] = {};
};

// The format's limit, encrypting: chunks [first, first + count) of a plaintext whose bytes from
// the first of them on are plain (length of them), into text, which receives their texts one
// after the other; *textLength is their length. The plaintext's last chunk is a last chunk.
bool ChunkLoopEncrypt(FormatLimit* limit, const uint8_t* plain, uint64_t length, uint64_t first,
                      uint64_t count, uint8_t* text, uint64_t* textLength) {
    uint64_t written = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t left = length - i * kChunkPlain;
        const bool last = left < kChunkPlain;
        uint32_t chunkText = 0;
        if (!limit->Encrypt(first + i, last, plain + i * kChunkPlain,
                            last ? static_cast<uint32_t>(left) : kChunkPlain, text + written,
                            &chunkText)) {
            return false;
        }
        written += chunkText;
    }
    *textLength = written;
    return true;
}

// The format's limit, decrypting: count chunk texts from text, the last of them possibly the
// plaintext's last chunk of lastTextLength characters, into plain; *plainLength is their length.
bool ChunkLoopDecrypt(FormatLimit* limit, const uint8_t* text, uint64_t first, uint64_t count,
                      bool endsWithLast, uint32_t lastTextLength, uint8_t* plain,
                      uint64_t* plainLength) {
    uint64_t written = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const bool last = endsWithLast && i + 1 == count;
        uint32_t length = 0;
        if (!limit->Decrypt(first + i, last, text + i * kChunkText,
                            last ? lastTextLength : kChunkText, plain + written, &length)) {
            return false;
        }
        written += length;
    }
    *plainLength = written;
    return true;
}

// Reference and worker times, summed over the iterations.
struct Timings {
    double bytes = 0;
    double referenceSeconds = 0;
    double workerSeconds = 0;

    // One iteration; false (and the benchmark marked failed) when either part failed.
    bool Add(benchmark::State& state, double bytesDone, double reference, double worker) {
        if (reference < 0 || worker < 0) {
            Fail(state, "a run failed");
            return false;
        }
        bytes += bytesDone;
        referenceSeconds += reference;
        workerSeconds += worker;
        state.SetIterationTime(worker);
        return true;
    }

    void Report(benchmark::State& state) const {
        state.SetBytesProcessed(static_cast<int64_t>(bytes));
        state.counters["reference_MiB_per_s"] = bytes / referenceSeconds / (1 << 20);
        state.counters["worker_MiB_per_s"] = bytes / workerSeconds / (1 << 20);
        state.counters["ratio"] = referenceSeconds / workerSeconds;
    }
};

// A protected buffer of plain under header.
bool Protect(ZAVDocumentHeader* header, const std::vector<uint8_t>& plain,
             std::vector<uint8_t>* out) {
    const uint32_t size = static_cast<uint32_t>(plain.size());
    out->assign(ZAVGetEncryptBufferSize(header, size), 0);
    uint32_t length = static_cast<uint32_t>(out->size());
    if (ZAVEncryptBuffer(header, plain.data(), size, out->data(), &length) != ZAV_OK) {
        return false;
    }
    out->resize(length);
    return true;
}

void BM_EncryptBufferV1(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state, 1);
    if (header == nullptr) {
        return;
    }
    const uint32_t size = g_settings.plainSize;
    const std::vector<uint8_t> plain = PlainText(size);
    std::vector<uint8_t> raw(size);
    std::vector<uint8_t> container(ZAVGetEncryptBufferSize(header, size));
    Timings timings;
    for (auto _ : state) {
        memcpy(raw.data(), plain.data(), size);
        const double reference = Timed([&] { return RawCipher(header, raw.data(), size, true); });
        const double worker = Timed([&] {
            uint32_t length = static_cast<uint32_t>(container.size());
            return ZAVEncryptBuffer(header, plain.data(), size, container.data(), &length) ==
                   ZAV_OK;
        });
        if (!timings.Add(state, size, reference, worker)) {
            return;
        }
        benchmark::DoNotOptimize(container.data());
    }
    timings.Report(state);
}

void BM_DecryptBufferV1(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state, 1);
    if (header == nullptr) {
        return;
    }
    const uint32_t size = g_settings.plainSize;
    const std::vector<uint8_t> plain = PlainText(size);
    std::vector<uint8_t> container;
    if (!Protect(header, plain, &container)) {
        Fail(state, "encryption failed");
        return;
    }
    const uint32_t contentOffset = header->GetContentOffset();
    std::vector<uint8_t> raw(size);
    std::vector<uint8_t> back(size);
    Timings timings;
    for (auto _ : state) {
        memcpy(raw.data(), container.data() + contentOffset, size);
        const double reference = Timed([&] { return RawCipher(header, raw.data(), size, false); });
        const double worker = Timed([&] {
            uint32_t outLength = size;
            return ZAVDecryptBuffer(header, container.data(),
                                    static_cast<uint32_t>(container.size()), back.data(),
                                    &outLength) == ZAV_OK &&
                   outLength == size;
        });
        if (!timings.Add(state, size, reference, worker)) {
            return;
        }
        benchmark::DoNotOptimize(back.data());
    }
    if (back != plain) {
        Fail(state, "round trip differs");
        return;
    }
    timings.Report(state);
}

// The number of chunks of a plaintext of length bytes, its last chunk included.
uint64_t ChunkCount(uint64_t length) { return length / kChunkPlain + 1; }

void BM_EncryptBufferV2(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state, 2);
    if (header == nullptr) {
        return;
    }
    const uint32_t size = g_settings.plainSize;
    const std::vector<uint8_t> plain = PlainText(size);
    std::vector<uint8_t> texts(ChunkCount(size) * kChunkText);
    std::vector<uint8_t> envelope(ZAVGetEncryptBufferSize(header, size));
    Timings timings;
    for (auto _ : state) {
        const double reference = Timed([&] {
            FormatLimit limit;
            uint64_t length = 0;
            return ChunkLoopEncrypt(&limit, plain.data(), size, 0, ChunkCount(size), texts.data(),
                                    &length);
        });
        const double worker = Timed([&] {
            uint32_t length = static_cast<uint32_t>(envelope.size());
            return ZAVEncryptBuffer(header, plain.data(), size, envelope.data(), &length) == ZAV_OK;
        });
        if (!timings.Add(state, size, reference, worker)) {
            return;
        }
        benchmark::DoNotOptimize(envelope.data());
        benchmark::DoNotOptimize(texts.data());
    }
    timings.Report(state);
}

void BM_DecryptBufferV2(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state, 2);
    if (header == nullptr) {
        return;
    }
    const uint32_t size = g_settings.plainSize;
    const std::vector<uint8_t> plain = PlainText(size);
    std::vector<uint8_t> envelope;
    if (!Protect(header, plain, &envelope)) {
        Fail(state, "encryption failed");
        return;
    }
    // The limit reads texts it wrote itself: as many, under its own key.
    std::vector<uint8_t> texts(ChunkCount(size) * kChunkText);
    uint64_t textsLength = 0;
    {
        FormatLimit limit;
        if (!ChunkLoopEncrypt(&limit, plain.data(), size, 0, ChunkCount(size), texts.data(),
                              &textsLength)) {
            Fail(state, "format limit failed");
            return;
        }
    }
    const uint32_t lastText = VARNORV_CRYPT_LAST_CHUNK_TEXT_SIZE(size % kChunkPlain);
    std::vector<uint8_t> raw(size + kChunkPlain);
    std::vector<uint8_t> back(
        ZAVGetDecryptBufferSize(header, static_cast<uint32_t>(envelope.size())));
    Timings timings;
    for (auto _ : state) {
        const double reference = Timed([&] {
            FormatLimit limit;
            uint64_t length = 0;
            return ChunkLoopDecrypt(&limit, texts.data(), 0, ChunkCount(size), true, lastText,
                                    raw.data(), &length) &&
                   length == size;
        });
        const double worker = Timed([&] {
            uint32_t outLength = static_cast<uint32_t>(back.size());
            return ZAVDecryptBuffer(header, envelope.data(), static_cast<uint32_t>(envelope.size()),
                                    back.data(), &outLength) == ZAV_OK &&
                   outLength == size;
        });
        if (!timings.Add(state, size, reference, worker)) {
            return;
        }
        benchmark::DoNotOptimize(back.data());
    }
    back.resize(size);
    if (back != plain || memcmp(raw.data(), plain.data(), size) != 0) {
        Fail(state, "round trip differs");
        return;
    }
    timings.Report(state);
}

// A file of its own in the benchmark directory, gone from the directory at once.
FILE* TemporaryFile(const char* name) {
    std::string path = g_settings.directory + "/" + name + "XXXXXX";
    const int descriptor = mkstemp(&path[0]);
    if (descriptor < 0) {
        return nullptr;
    }
    unlink(path.c_str());
    return fdopen(descriptor, "w+b");
}

// The plain file of the file benchmarks: the buffer pattern repeated.
bool WritePlainFile(FILE* file, uint64_t size) {
    const std::vector<uint8_t> step = PlainText(1 << 20);
    for (uint64_t written = 0; written < size; written += step.size()) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(step.size(), size - written));
        if (fwrite(step.data(), 1, take, file) != take) {
            return false;
        }
    }
    return fflush(file) == 0;
}

bool Rewind(FILE* file) { return fseeko(file, 0, SEEK_SET) == 0; }

bool Truncate(FILE* file) { return Rewind(file) && ftruncate(fileno(file), 0) == 0; }

// fread, the format's limit and fwrite over the plain file, in steps of kStepChunks chunks.
bool FileLoopEncrypt(FILE* in, FILE* out, uint64_t size) {
    FormatLimit limit;
    std::vector<uint8_t> plain(kStepChunks * kChunkPlain);
    std::vector<uint8_t> texts(kStepChunks * kChunkText);
    const uint64_t chunks = ChunkCount(size);
    bool ok = true;
    for (uint64_t first = 0; ok && first < chunks; first += kStepChunks) {
        const uint64_t count = std::min<uint64_t>(kStepChunks, chunks - first);
        const uint64_t offset = first * kChunkPlain;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(plain.size(), size - offset));
        uint64_t length = 0;
        ok = fread(plain.data(), 1, want, in) == want &&
             ChunkLoopEncrypt(&limit, plain.data(), size - offset, first, count, texts.data(),
                              &length) &&
             fwrite(texts.data(), 1, length, out) == length;
    }
    return ok && fflush(out) == 0;
}

// fread, the format's limit and fwrite over the chunk texts that FileLoopEncrypt wrote for a
// plaintext of size bytes.
bool FileLoopDecrypt(FILE* in, FILE* out, uint64_t size) {
    FormatLimit limit;
    if (fseeko(in, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<uint8_t> texts(kStepChunks * kChunkText);
    std::vector<uint8_t> plain(kStepChunks * kChunkPlain);
    const uint64_t chunks = ChunkCount(size);
    const uint32_t lastText = VARNORV_CRYPT_LAST_CHUNK_TEXT_SIZE(size % kChunkPlain);
    bool ok = true;
    for (uint64_t first = 0; ok && first < chunks; first += kStepChunks) {
        const uint64_t count = std::min<uint64_t>(kStepChunks, chunks - first);
        const bool endsWithLast = first + count == chunks;
        const size_t want = static_cast<size_t>((count - (endsWithLast ? 1 : 0)) * kChunkText +
                                                (endsWithLast ? lastText : 0));
        uint64_t length = 0;
        ok = fread(texts.data(), 1, want, in) == want &&
             ChunkLoopDecrypt(&limit, texts.data(), first, count, endsWithLast, lastText,
                              plain.data(), &length) &&
             fwrite(plain.data(), 1, length, out) == length;
    }
    return ok && fflush(out) == 0;
}

struct Files {
    FILE* plain = TemporaryFile("plain");
    FILE* envelope = TemporaryFile("envelope");
    FILE* scratch = TemporaryFile("scratch");
    FILE* limitTexts = TemporaryFile("limit");
    ~Files() {
        for (FILE* file : {plain, envelope, scratch, limitTexts}) {
            if (file != nullptr) {
                fclose(file);
            }
        }
    }
    bool Open() const {
        return plain != nullptr && envelope != nullptr && scratch != nullptr &&
               limitTexts != nullptr;
    }
};

void BM_EncryptFileV2(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state, 2);
    if (header == nullptr) {
        return;
    }
    const uint64_t size = g_settings.fileSize;
    Files files;
    if (!files.Open() || !WritePlainFile(files.plain, size)) {
        Fail(state, "cannot write the plain file");
        return;
    }
    Timings timings;
    for (auto _ : state) {
        const double reference = Timed([&] {
            return Rewind(files.plain) && Truncate(files.scratch) &&
                   FileLoopEncrypt(files.plain, files.scratch, size);
        });
        const double worker = Timed([&] {
            return Rewind(files.plain) && Truncate(files.envelope) &&
                   ZAVEncryptFile(header, files.plain, files.envelope) == ZAV_OK;
        });
        if (!timings.Add(state, static_cast<double>(size), reference, worker)) {
            return;
        }
    }
    timings.Report(state);
}

void BM_DecryptFileV2(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state, 2);
    if (header == nullptr) {
        return;
    }
    const uint64_t size = g_settings.fileSize;
    Files files;
    if (!files.Open() || !WritePlainFile(files.plain, size) || !Rewind(files.plain) ||
        ZAVEncryptFile(header, files.plain, files.envelope) != ZAV_OK || !Rewind(files.plain) ||
        !FileLoopEncrypt(files.plain, files.limitTexts, size)) {
        Fail(state, "cannot write the protected files");
        return;
    }
    Timings timings;
    for (auto _ : state) {
        const double reference = Timed([&] {
            return Truncate(files.scratch) &&
                   FileLoopDecrypt(files.limitTexts, files.scratch, size);
        });
        const double worker = Timed([&] {
            return Rewind(files.envelope) && Truncate(files.scratch) &&
                   ZAVDecryptFile(header, files.envelope, files.scratch) == ZAV_OK;
        });
        if (!timings.Add(state, static_cast<double>(size), reference, worker)) {
            return;
        }
    }
    timings.Report(state);
}

// The time of one call on a 1 KiB document against the goal for it.
void ReportDocument(benchmark::State& state, double seconds, double goalUs) {
    const double us = seconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["us_per_document"] = us;
    state.counters["goal_us"] = goalUs;
    state.counters["goal_ratio"] = goalUs / us;
}

void BM_EncryptDocument(benchmark::State& state, uint32_t version, double goalUs) {
    ZAVDocumentHeader* header = BenchHeader(state, version);
    if (header == nullptr) {
        return;
    }
    const std::vector<uint8_t> plain = PlainText(kDocumentSize);
    std::vector<uint8_t> out(ZAVGetEncryptBufferSize(header, kDocumentSize));
    double seconds = 0;
    for (auto _ : state) {
        const double worker = Timed([&] {
            uint32_t length = static_cast<uint32_t>(out.size());
            return ZAVEncryptBuffer(header, plain.data(), kDocumentSize, out.data(), &length) ==
                   ZAV_OK;
        });
        if (worker < 0) {
            Fail(state, "encryption failed");
            return;
        }
        seconds += worker;
        state.SetIterationTime(worker);
    }
    ReportDocument(state, seconds, goalUs);
}

void BM_DecryptDocument(benchmark::State& state, uint32_t version, double goalUs) {
    ZAVDocumentHeader* header = BenchHeader(state, version);
    if (header == nullptr) {
        return;
    }
    const std::vector<uint8_t> plain = PlainText(kDocumentSize);
    std::vector<uint8_t> document;
    if (!Protect(header, plain, &document)) {
        Fail(state, "encryption failed");
        return;
    }
    const uint32_t documentLength = static_cast<uint32_t>(document.size());
    std::vector<uint8_t> back(ZAVGetDecryptBufferSize(header, documentLength));
    double seconds = 0;
    for (auto _ : state) {
        const double worker = Timed([&] {
            uint32_t length = static_cast<uint32_t>(back.size());
            return ZAVDecryptBuffer(header, document.data(), documentLength, back.data(),
                                    &length) == ZAV_OK &&
                   length == kDocumentSize;
        });
        if (worker < 0) {
            Fail(state, "decryption failed");
            return;
        }
        seconds += worker;
        state.SetIterationTime(worker);
    }
    ReportDocument(state, seconds, goalUs);
}

// Takes the program's own flags out of argv; false for a malformed one.
bool ParseSettings(int* argc, char** argv) {
    const char* tmp = getenv("TMPDIR");
    g_settings.directory = tmp != nullptr ? tmp : "/tmp";
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&arg](const char* name) -> const char* {
            const size_t length = strlen(name);
            return arg.compare(0, length, name) == 0 ? arg.c_str() + length : nullptr;
        };
        if (const char* mib = value("--mib=")) {
            g_settings.plainSize = static_cast<uint32_t>(strtoul(mib, nullptr, 10)) << 20;
            if (g_settings.plainSize == 0) {
                return false;
            }
        } else if (const char* fileMib = value("--file-mib=")) {
            g_settings.fileSize = strtoull(fileMib, nullptr, 10) << 20;
            if (g_settings.fileSize == 0) {
                return false;
            }
        } else if (const char* dir = value("--dir=")) {
            g_settings.directory = dir;
        } else if (arg == "--quick") {
            g_settings.quick = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return true;
}

void Register(const char* name, void (*function)(benchmark::State&), double minTime) {
    auto* benchmark = benchmark::RegisterBenchmark(name, function);
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
    if (g_settings.quick) {
        benchmark->Iterations(1);
    } else if (minTime > 0) {
        benchmark->MinTime(minTime);
    } else {
        benchmark->Iterations(1);
    }
}

void RegisterDocument(const char* name, void (*function)(benchmark::State&, uint32_t, double),
                      uint32_t version, double goalUs) {
    auto* benchmark = benchmark::RegisterBenchmark(name, function, version, goalUs);
    benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (g_settings.quick) {
        benchmark->Iterations(1);
    } else {
        benchmark->MinTime(1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!ParseSettings(&argc, argv)) {
        fprintf(stderr, "usage: %s [--mib=N] [--file-mib=N] [--dir=PATH] [--quick]\n", argv[0]);
        return 2;
    }
    Register("BM_EncryptBufferV1", BM_EncryptBufferV1, 2.0);
    Register("BM_DecryptBufferV1", BM_DecryptBufferV1, 2.0);
    Register("BM_EncryptBufferV2", BM_EncryptBufferV2, 2.0);
    Register("BM_DecryptBufferV2", BM_DecryptBufferV2, 2.0);
    // A file round of 1 GiB takes seconds on its own; one of each is the figure.
    Register("BM_EncryptFileV2", BM_EncryptFileV2, 0);
    Register("BM_DecryptFileV2", BM_DecryptFileV2, 0);
    RegisterDocument("BM_EncryptDocumentV1", BM_EncryptDocument, 1, kDocumentGoalV1Us);
    RegisterDocument("BM_DecryptDocumentV1", BM_DecryptDocument, 1, kDocumentGoalV1Us);
    RegisterDocument("BM_EncryptDocumentV2", BM_EncryptDocument, 2, kDocumentGoalV2Us);
    RegisterDocument("BM_DecryptDocumentV2", BM_DecryptDocument, 2, kDocumentGoalV2Us);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
