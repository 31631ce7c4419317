// The header the benchmark programs encrypt with: a version-1 header generated through the
// exported functions for a tenant whose RSA key is made on the spot.
#pragma once

#include <stdint.h>

#include <string>

#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

namespace bench {

inline std::string TenantPublicKey() {
    CryptoContext* context = nullptr;
    std::string text;
    if (InitCryptoContext(&context, 0) == 0 && GenerateNewRSAKey(context, 2048) == 0) {
        char buffer[2048] = {};
        uint32_t length = sizeof(buffer);
        if (ExportRSAPubKey(context, buffer, &length) == 0) {
            text.assign(buffer);
        }
    }
    CleanupCryptoContext(context);
    return text;
}

// A new header (released by the caller), or null when the library cannot make one.
inline ZAVDocumentHeader* NewHeader(const char* name) {
    static const char kTemplate[] = "<html><head><title>bench</title></head><body>protected";
    const std::string key = TenantPublicKey();
    ZAVServerInfo* server = nullptr;
    if (ZAVCreateServerInfoPtrWithVersionEx(&server, 1700000000, "customer-b", "domain-b",
                                            "kms.example.com", kTemplate, key.c_str(), nullptr, 1,
                                            nullptr, nullptr, nullptr) <= ZAV_ERR_SERVICE_CLIENT) {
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
