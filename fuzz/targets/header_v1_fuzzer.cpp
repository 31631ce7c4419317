// A version-1 header area laid out from its parts with the CRCs and layout fields recomputed
// (support/layouts.h), so that mutations reach the records reader and the signature check; the
// delivered header then goes through the recognition oracle, and the content behind the area is
// decrypted when the header unlocks.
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
    std::vector<uint8_t> container;
    if (!LayOutV1(data, size, &container)) {
        return 0;
    }
    QuietStderr quiet;
    HeaderPtr header = RecogniseChecked(container);
    if (header && header->HasFEK()) {
        std::vector<uint8_t> plain;
        DecryptUnder(header.get(), container.data(), container.size(), &plain);
    }
    return 0;
}
