// The header the benchmark programs encrypt with: a header of the given major version (1 unless
// asked) generated through the exported functions for a tenant whose RSA key is made on the spot.
#pragma once

#include <string>

#include "support/rsa_keys.h"
#include "varnorv/varnorv.h"

namespace bench {

// A new header (released by the caller), or null when the library cannot make one.
inline ZAVDocumentHeader* NewHeader(const char* name, uint32_t version = 1) {
    static const char kTemplate[] =
        "<html><head><title>bench</title></head><body>protected</body></html>";
    const std::string key = varnorv_test::MakeKeyPair(2048).publicKey;
    ZAVServerInfo* server = nullptr;
    if (ZAVCreateServerInfoPtrWithVersionEx(
            &server, 1700000000, "customer-b", "domain-b", "kms.example.com", kTemplate,
            key.c_str(), nullptr, version, nullptr, nullptr, nullptr) <= ZAV_ERR_SERVICE_CLIENT) {
        return nullptr;
    }
    ZAVDocumentHeader* header = nullptr;
    if (ZAVGenerateHeader(server, name, 1600000000, &header) != ZAV_OK) {
        header = nullptr;
    }
    server->Release();
    return header;
}

}  // namespace bench
