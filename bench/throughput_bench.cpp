// Throughput of the version-1 buffer workers next to the raw mode-1 cipher underneath them.
//
// Each iteration runs the raw cipher (Encrypt or Decrypt of one FEK context over the whole
// buffer, in place) and the exported function over the same 64 MiB, timed separately. The
// benchmark's own time is the exported function's; the counters give both throughputs and the
// worker's share of the raw cipher's speed (ratio 1 = no overhead at all).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_header.h"
#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

namespace {

constexpr uint32_t kPlainSize = 64u << 20;
// One version-1 header for the whole run; null, with the benchmark marked skipped, when the
// library cannot make one.
ZAVDocumentHeader* BenchHeader(benchmark::State& state) {
    static ZAVDocumentHeader* header = bench::NewHeader("bench.bin");
    if (header == nullptr) state.SkipWithError("no header");
    return header;
}

std::vector<uint8_t> PlainText() {
    std::vector<uint8_t> text(kPlainSize);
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

// The raw mode-1 cipher over length bytes in place, as the header's key gives it.
double RawCipherSeconds(ZAVDocumentHeader* header, uint8_t* data, uint32_t length, bool encrypt) {
    FEKContext* context = nullptr;
    if (InitFEKContext(&context, header->GetFEK(), header->GetFEKLength(), header->GetNonce(),
                       nullptr, VARNORV_CRYPT_MODE_STREAM) != 0) {
        return -1;
    }
    const auto start = Clock::now();
    const int32_t result =
        encrypt ? Encrypt(context, data, length, data, 0) : Decrypt(context, data, length, data, 0);
    const double seconds = Seconds(start);
    CleanupFEKContext(context);
    return result == 0 ? seconds : -1;
}

// The raw cipher's and the worker's times, summed over the iterations.
struct Timings {
    double rawSeconds = 0;
    double workerSeconds = 0;

    // One iteration; the benchmark's own time is the worker's.
    void Add(benchmark::State& state, double raw, double worker) {
        rawSeconds += raw;
        workerSeconds += worker;
        state.SetIterationTime(worker);
    }

    void Report(benchmark::State& state) const {
        const double bytes =
            static_cast<double>(kPlainSize) * static_cast<double>(state.iterations());
        state.SetBytesProcessed(static_cast<int64_t>(bytes));
        state.counters["raw_MiB_per_s"] = bytes / rawSeconds / (1 << 20);
        state.counters["worker_MiB_per_s"] = bytes / workerSeconds / (1 << 20);
        state.counters["ratio"] = rawSeconds / workerSeconds;
    }
};

void BM_EncryptBufferV1(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state);
    if (header == nullptr) return;
    const std::vector<uint8_t> plain = PlainText();
    std::vector<uint8_t> raw(plain.size());
    std::vector<uint8_t> container(ZAVGetEncryptBufferSize(header, kPlainSize));
    Timings timings;
    for (auto _ : state) {
        memcpy(raw.data(), plain.data(), plain.size());
        const double seconds = RawCipherSeconds(header, raw.data(), kPlainSize, true);
        uint32_t length = static_cast<uint32_t>(container.size());
        const auto start = Clock::now();
        const ZAVerror result =
            ZAVEncryptBuffer(header, plain.data(), kPlainSize, container.data(), &length);
        const double worker = Seconds(start);
        if (seconds < 0 || result != ZAV_OK) {
            state.SkipWithError("encryption failed");
            return;
        }
        timings.Add(state, seconds, worker);
        benchmark::DoNotOptimize(container.data());
    }
    timings.Report(state);
}

void BM_DecryptBufferV1(benchmark::State& state) {
    ZAVDocumentHeader* header = BenchHeader(state);
    if (header == nullptr) return;
    const std::vector<uint8_t> plain = PlainText();
    std::vector<uint8_t> container(ZAVGetEncryptBufferSize(header, kPlainSize));
    uint32_t length = static_cast<uint32_t>(container.size());
    if (ZAVEncryptBuffer(header, plain.data(), kPlainSize, container.data(), &length) != ZAV_OK) {
        state.SkipWithError("encryption failed");
        return;
    }
    const uint32_t contentOffset = header->GetContentOffset();
    std::vector<uint8_t> raw(kPlainSize);
    std::vector<uint8_t> back(kPlainSize);
    Timings timings;
    for (auto _ : state) {
        memcpy(raw.data(), container.data() + contentOffset, kPlainSize);
        const double seconds = RawCipherSeconds(header, raw.data(), kPlainSize, false);
        uint32_t outLength = kPlainSize;
        const auto start = Clock::now();
        const ZAVerror result =
            ZAVDecryptBuffer(header, container.data(), length, back.data(), &outLength);
        const double worker = Seconds(start);
        if (seconds < 0 || result != ZAV_OK || outLength != kPlainSize) {
            state.SkipWithError("decryption failed");
            return;
        }
        timings.Add(state, seconds, worker);
        benchmark::DoNotOptimize(back.data());
    }
    if (back != plain) {
        state.SkipWithError("round trip differs");
        return;
    }
    timings.Report(state);
}

BENCHMARK(BM_EncryptBufferV1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecryptBufferV1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
