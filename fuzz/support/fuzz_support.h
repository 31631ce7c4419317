// What every fuzz target shares: a started library with the test tenant (both header versions,
// the fixed key of test_tenant_key.h), the guard that keeps the host's standard error silent,
// and the round-trip oracles.
//
// Oracles (each aborts with a one-line reason, so libFuzzer keeps the input):
//   - a header is never delivered with a failure code, and a delivered header that says it is
//     valid answers its read-only operations, writes a head that reads back to the same fields,
//     and unlocks with the tenant's key when it carries a wrapped key;
//   - a protect that answers success gives bytes that recognition, unlock and decryption read
//     back to the same plaintext and fields;
//   - nothing reaches standard error while the library runs.
// Single-threaded, as libFuzzer runs a target.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "varnorv/varnorv.h"

// The library's internal names, which the targets reach beside the exported functions.
namespace varnorv {}
namespace varnorv_fuzz {
using namespace varnorv;

// A tenant template of each version, with the marker the template check looks for.
extern const char kTemplateV1[];
extern const char kTemplateV2[];
constexpr char kCustomerId[] = "fuzz-customer";
constexpr char kDomainId[] = "fuzz.example";
constexpr char kServiceUrl[] = "https://keys.fuzz.example";
constexpr char kUserName[] = "fuzzer@fuzz.example";
constexpr char kCredential[] = "fuzz-credential";

inline bool Succeeded(int32_t result) { return result > ZAV_ERR_SERVICE_CLIENT; }

// Aborts with the reason on the saved standard error.
[[noreturn]] void Fail(const char* what, long detail = 0);
#define FUZZ_CHECK(condition, what, detail)         \
    do {                                            \
        if (!(condition)) {                         \
            ::varnorv_fuzz::Fail((what), (detail)); \
        }                                           \
    } while (0)

struct ReleaseObject {
    template <typename T>
    void operator()(T* object) const {
        if (object != nullptr) {
            object->Release();
        }
    }
};
using HeaderPtr = std::unique_ptr<ZAVDocumentHeader, ReleaseObject>;
using ServerInfoPtr = std::unique_ptr<ZAVServerInfo, ReleaseObject>;
using SignInPtr = std::unique_ptr<ZAVAuthenticationInfo, ReleaseObject>;

// Starts the library once per process (its key pair is made here, once) and keeps the tenant's
// server info of both versions. Safe to call from every iteration.
void Start();
// The tenant's server info of version 1 or 2 (borrowed).
ZAVServerInfo* Tenant(uint32_t version);

// Redirects standard error into a file of its own for the guard's lifetime; the destructor
// restores it and fails when anything was written. Sanitizer reports go to the real standard
// error throughout.
class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

// A new header of the tenant for the given version, or null (the oracle holds for generation).
HeaderPtr Generate(uint32_t version, const char* name);

// The fields a reader must give back.
struct Fields {
    uint32_t version = 0;
    std::string uuid;
    std::string name;
    std::string tag;
    std::string ownerId;
    std::string channel;
    std::vector<std::string> customData;
    int64_t creationTime = 0;
};
Fields FieldsOf(ZAVDocumentHeader* header);

// Checks a recognition result: no header with a failure, and a valid header that behaves as one
// (every read-only operation, its head read back, unlock with the tenant's key when it has a
// wrapped key). Returns whether the header was delivered valid.
bool CheckDelivered(ZAVerror result, ZAVDocumentHeader* header);

// Recognises the bytes from a buffer and checks the result as CheckDelivered does; the header
// when it was delivered valid, else null.
HeaderPtr RecogniseChecked(const std::vector<uint8_t>& bytes);
// Decrypts the bytes under an unlocked header into *plain (resized to what was written); the
// answer never claims more than the buffer.
ZAVerror DecryptUnder(ZAVDocumentHeader* header, const uint8_t* data, size_t size,
                      std::vector<uint8_t>* plain);

// Protects plain with the header into a buffer; a success must read back to plain and the
// header's fields. The protected bytes are kept in *out when it is given.
ZAVerror ProtectBuffer(ZAVDocumentHeader* header, const uint8_t* plain, size_t length,
                       std::vector<uint8_t>* out = nullptr);
// The same through the file functions.
ZAVerror ProtectFile(ZAVDocumentHeader* header, const uint8_t* plain, size_t length);
// Recognises protected bytes (buffer and file), unlocks with the tenant's key, decrypts (buffer
// and file) and compares with plain and expected; fails otherwise.
void CheckReadsBack(const std::vector<uint8_t>& protectedBytes, const uint8_t* plain, size_t length,
                    const Fields& expected);

// A temporary file holding bytes, rewound; null when it cannot be made.
FILE* FileWith(const uint8_t* data, size_t length);
std::vector<uint8_t> FileBytes(FILE* file);

// Whether the first length bytes of a are the n bytes of b (length == n), null pointers allowed
// when there are none.
bool SameBytes(const uint8_t* a, size_t length, const uint8_t* b, size_t n);

// Whether recognition takes these bytes for a protected document.
bool LooksProtected(const uint8_t* data, size_t length);

}  // namespace varnorv_fuzz
