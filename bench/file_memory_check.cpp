// Peak memory of file encryption and decryption: a 1 GiB file goes through ZAVEncryptFile and
// back through ZAVDecryptFile while the process's peak resident size (getrusage ru_maxrss) may
// grow by less than 16 MiB over what it was before the first call. Since an earlier peak could
// hide growth, the growth is also measured from the resident size right before the calls.
//
// Usage: file_memory_check [directory] [MiB] [version]; the directory (default: TMPDIR or /tmp)
// needs room for three times the file size; version 1 (the default) writes a version-1
// container, 2 a version-2 envelope. Exit status 0 when the limit holds and the round trip is
// exact.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_header.h"
#include "resident_memory.h"
#include "varnorv/varnorv.h"

namespace {

constexpr long kLimitKiB = 16 * 1024;

long PeakKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The plain file: a repeating pattern, written in 1 MiB steps.
bool WritePlainFile(FILE* file, uint64_t size) {
    std::vector<uint8_t> step(1 << 20);
    for (size_t i = 0; i < step.size(); ++i) {
        step[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    for (uint64_t written = 0; written < size; written += step.size()) {
        if (fwrite(step.data(), 1, step.size(), file) != step.size()) {
            return false;
        }
    }
    return fflush(file) == 0;
}

bool SameContent(FILE* a, FILE* b) {
    std::vector<uint8_t> left(1 << 20);
    std::vector<uint8_t> right(1 << 20);
    fseeko(a, 0, SEEK_SET);
    fseeko(b, 0, SEEK_SET);
    for (;;) {
        const size_t got = fread(left.data(), 1, left.size(), a);
        if (fread(right.data(), 1, right.size(), b) != got ||
            memcmp(left.data(), right.data(), got) != 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
    }
}

FILE* TemporaryFile(const std::string& directory, const char* name) {
    std::string path = directory + "/" + name + "XXXXXX";
    const int descriptor = mkstemp(&path[0]);
    if (descriptor < 0) {
        return nullptr;
    }
    unlink(path.c_str());
    return fdopen(descriptor, "w+b");
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = getenv("TMPDIR");
    const std::string directory = argc > 1 ? argv[1] : (tmp != nullptr ? tmp : "/tmp");
    const uint64_t mebibytes = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1024;
    const uint64_t size = mebibytes << 20;
    const uint32_t version = argc > 3 ? static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)) : 1;

    ZAVDocumentHeader* header = bench::NewHeader("memory.bin", version);
    if (header == nullptr) {
        fprintf(stderr, "no header\n");
        return 2;
    }

    FILE* plain = TemporaryFile(directory, "plain");
    FILE* protectedFile = TemporaryFile(directory, "protected");
    FILE* back = TemporaryFile(directory, "back");
    if (plain == nullptr || protectedFile == nullptr || back == nullptr ||
        !WritePlainFile(plain, size)) {
        fprintf(stderr, "cannot write %llu MiB in %s\n", static_cast<unsigned long long>(mebibytes),
                directory.c_str());
        return 2;
    }

    const long resident = bench::ResidentKiB();
    const long before = PeakKiB();
    const ZAVerror encrypted = ZAVEncryptFile(header, plain, protectedFile);
    const long afterEncrypt = PeakKiB();
    const ZAVerror decrypted = ZAVDecryptFile(header, protectedFile, back);
    const long afterDecrypt = PeakKiB();

    const bool exact = encrypted == ZAV_OK && decrypted == ZAV_OK && SameContent(plain, back);
    const bool withinLimit =
        afterDecrypt - before < kLimitKiB && afterDecrypt - resident < kLimitKiB;
    printf("file size            %llu MiB, version %u\n",
           static_cast<unsigned long long>(mebibytes), version);
    printf("resident before      %ld KiB\n", resident);
    printf("peak before          %ld KiB\n", before);
    printf("peak after encrypt   %ld KiB (+%ld KiB)\n", afterEncrypt, afterEncrypt - before);
    printf("peak after decrypt   %ld KiB (+%ld KiB; +%ld KiB over the resident size)\n",
           afterDecrypt, afterDecrypt - before, afterDecrypt - resident);
    printf("results              encrypt %d, decrypt %d, round trip %s\n", encrypted, decrypted,
           exact ? "exact" : "DIFFERS");
    printf("limit                +%ld KiB: %s\n", kLimitKiB, withinLimit ? "kept" : "EXCEEDED");

    header->Release();
    fclose(plain);
    fclose(protectedFile);
    fclose(back);
    return exact && withinLimit ? 0 : 1;
}
