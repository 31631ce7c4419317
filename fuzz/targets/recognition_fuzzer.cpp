// Recognition of arbitrary bytes, from a buffer and from a file with and without the template,
// then every read-only operation of a delivered header, unlock with the tenant's key and
// decryption of the same bytes.
#include <vector>

#include "support/fuzz_support.h"

using namespace varnorv_fuzz;

// The library starts before the first input, so that making its key pair counts against no input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    QuietStderr quiet;
    HeaderPtr header = RecogniseChecked(std::vector<uint8_t>(data, data + size));
    if (header && header->HasFEK()) {
        std::vector<uint8_t> plain;
        DecryptUnder(header.get(), data, size, &plain);
    }
    FILE* file = FileWith(data, size);
    if (file == nullptr) {
        return 0;
    }
    for (bool withTemplate : {false, true}) {
        ZAVDocumentHeader* fromFile = nullptr;
        const ZAVerror result = ZAVGetFileInfo(file, &fromFile, withTemplate);
        HeaderPtr held(fromFile);
        CheckDelivered(result, fromFile);
    }
    fclose(file);
    return 0;
}
