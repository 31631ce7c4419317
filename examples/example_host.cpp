// A small host of the library: starts it, describes one tenant with a server info, prints what
// the library made of the values, and stops it again.
//
//   example_host <document>
//
// The document is the file the host would protect; this host only checks that it can be read.
#include <stdio.h>

#include "varnorv/varnorv.h"

namespace {

// A tenant as a host would know it from its own configuration.
constexpr char kCustomerId[] = "4f1c2b7e-0a35-4d9e-9c61-2d8f0e6a11b3";
constexpr char kDomainId[] = "contoso.example";
constexpr char kServerUrl[] = "  HTTPS://keys.contoso.example/api//  ";
constexpr char kHtmlTemplate[] =
    "<html><head><title>Protected document</title></head><body><p>This document is "
    "protected.</p>";
constexpr char kPublicKey[] =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAuyK/T/1wudqUImvgRTu++SxlumRu+2dzulA+Lyeo5t+5T2Se"
    "RHmqBTEuPd9+t204mzq6KTySG/gHgq9QAJlugNJgixeDrSjgYBOaTGZg/SVG8VVoHZ4rkWnbe6NFK9Ht/Zb2IBiXY5Z0"
    "pDsIY4IncrwgOil2aM3zw5BDMnZVELG84QMJrnCdgrZPZ0JGCDeq+VuxKLKzV0zCHOb7vOpAOcOKju10/U+sR/ovET7J"
    "gRXGsqHV8iNROioZ3danemla0BD3fl66H5bFt40aInAQmWq1c63DmFcInW462DlCkMpsgEr77htFh412Cj7DKA8OpLHR"
    "5yoNPMdTzx/s4Jt8kQIDAQAB";
constexpr uint64_t kTimestamp = 1718000000;
constexpr uint32_t kVersion = 2;

bool CanRead(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    fclose(file);
    return true;
}

void PrintIdHash(ZAVServerInfo* info) {
    uint8_t hash[20];
    uint32_t length = sizeof(hash);
    const uint32_t copied = info->GetIdHash(hash, &length);
    printf("id hash       ");
    for (uint32_t i = 0; i < copied; ++i) {
        printf("%02x", hash[i]);
    }
    printf(" (%u bytes)\n", copied);
}

void PrintServerInfo(ZAVServerInfo* info) {
    printf("customer id   %s\n", info->GetCustomerId());
    printf("domain id     %s\n", info->GetDomainId());
    printf("auth url      %s\n", info->GetAuthUrl());
    printf("kms url       %s\n", info->GetKmsUrl());
    printf("key id        %s\n", info->GetKeyId());
    PrintIdHash(info);
    printf("version       %u\n", info->GetVersion());
    printf("timestamp     %llu\n", static_cast<unsigned long long>(info->GetTimestamp()));
    printf("valid         %s, complete %s\n", info->IsValid() ? "yes" : "no",
           info->IsComplete() ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !CanRead(argv[1])) {
        fprintf(stderr, "usage: %s <document>\n", argv[0]);
        return 2;
    }
    printf("VarnOrvLib %s\n", ZAVGetSDKBuildNumber());

    const ZAVerror started = InitZAVLib(nullptr, 0, 0, nullptr, nullptr);
    printf("InitZAVLib                          -> %d\n", started);
    if (started <= ZAV_ERR_SERVICE_CLIENT) {
        return 1;
    }

    ZAVServerInfo* info = nullptr;
    const ZAVerror created = ZAVCreateServerInfoPtrWithVersionEx(
        &info, kTimestamp, kCustomerId, kDomainId, kServerUrl, kHtmlTemplate, kPublicKey, nullptr,
        kVersion, nullptr, nullptr, nullptr);
    printf("ZAVCreateServerInfoPtrWithVersionEx -> %d\n", created);
    int status = 0;
    if (created > ZAV_ERR_SERVICE_CLIENT) {
        PrintServerInfo(info);
        info->Release();
    } else {
        status = 1;
    }

    CleanupZAVLib();
    printf("CleanupZAVLib                       done\n");
    return status;
}
