// A version-2 envelope whose header input is given as plain records XML and laid out with its
// digest recomputed (support/layouts.h): mutations reach the envelope head, the records reader
// and the signature check, and those behind the records reach the chunk region. A delivered
// header goes through the recognition oracle; an unlocked one decrypts the envelope from a
// buffer and a file, and a success both ways must give the same bytes.
#include <vector>

#include "support/fuzz_support.h"
#include "support/layouts.h"

using namespace varnorv_fuzz;

// The library starts before the first input, so that making its key pair counts against no input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    std::vector<uint8_t> envelope;
    if (!LayOutV2(data, size, &envelope)) {
        return 0;
    }
    QuietStderr quiet;
    HeaderPtr header = RecogniseChecked(envelope);
    if (!header || !header->HasFEK()) {
        return 0;
    }
    std::vector<uint8_t> plain;
    const ZAVerror decrypted = DecryptUnder(header.get(), envelope.data(), envelope.size(), &plain);
    FILE* in = FileWith(envelope.data(), envelope.size());
    FILE* out = tmpfile();
    if (in != nullptr && out != nullptr && Succeeded(ZAVDecryptFile(header.get(), in, out)) &&
        Succeeded(decrypted)) {
        const std::vector<uint8_t> bytes = FileBytes(out);
        FUZZ_CHECK(SameBytes(bytes.data(), bytes.size(), plain.data(), plain.size()),
                   "buffer and file decryption give other bytes", static_cast<long>(bytes.size()));
    }
    if (in != nullptr) {
        fclose(in);
    }
    if (out != nullptr) {
        fclose(out);
    }
    return 0;
}
