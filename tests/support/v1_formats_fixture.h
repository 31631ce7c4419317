// Shared pieces of the version-1 format tests: a tenant with a real RSA key, a header whose
// fields the tests can reach, recovery settings files, and XML parsing as the container reader
// does it.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "frame/server_info.h"
#include "header/header_v1.h"
#include "header/recovery_block.h"
#include "support/fixed_key_pairs.h"
#include "support/sample_tenant.h"

using namespace varnorv;

namespace v1_formats {

using sample_tenant::kTemplate;
// The sample tenant as the version-1 format tests know it: under these names, with a smaller key
// so that its server header texts stay short.
constexpr char kCustomerId[] = "customer-1";
constexpr char kDomainId[] = "domain-1";
constexpr char kRecoveryKeyHex[] =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr char kRecoveryNonceHex[] = "0123456789abcdef";
constexpr uint64_t kRecoveryNonce = 0x0123456789abcdefULL;

// A little-endian word of a written layout.
inline uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

inline sample_tenant::Tenant Tenant() {
    sample_tenant::Tenant tenant;
    tenant.customerId = kCustomerId;
    tenant.domainId = kDomainId;
    tenant.key = varnorv_test::FixedKey::kTenant2048;
    return tenant;
}

// The Base64 public key of the tenant's fixed RSA-2048 key pair.
inline const std::string& TenantPublicKey() {
    return varnorv_test::FixedKeyPair(Tenant().key).publicKey;
}

// A complete version-1 tenant.
inline void InitTenant(ZAVServerInfoImpl* server) { sample_tenant::Init(server, Tenant()); }

// A header whose protected fields the tests set and read.
class TestHeader : public ZAVDocumentHeaderImpl {
  public:
    using ZAVDocumentHeaderImpl::blob;
    using ZAVDocumentHeaderImpl::containerHeader;
    using ZAVDocumentHeaderImpl::creationTime;
    using ZAVDocumentHeaderImpl::encryptedFek;
    using ZAVDocumentHeaderImpl::encryptionTime;
    using ZAVDocumentHeaderImpl::fekAlgorithm;
    using ZAVDocumentHeaderImpl::htmlTemplate;
    using ZAVDocumentHeaderImpl::keyBlock;
    using ZAVDocumentHeaderImpl::name;
    using ZAVDocumentHeaderImpl::recordsXml;
    using ZAVDocumentHeaderImpl::recoveryData;
    using ZAVDocumentHeaderImpl::recoverySize;
    using ZAVDocumentHeaderImpl::serverInfo;
    using ZAVDocumentHeaderImpl::signature;
    using ZAVDocumentHeaderImpl::status;
    using ZAVDocumentHeaderImpl::tag;
    using ZAVDocumentHeaderImpl::tagBase64;
    using ZAVDocumentHeaderImpl::uuid;
    using ZAVDocumentHeaderImpl::versionText;
    using ZAVDocumentHeaderImpl::ZAVDocumentHeaderImpl;

    std::string RecordsText() const {
        return recordsXml.empty() ? std::string() : std::string(recordsXml.chars());
    }
};

// A generated version-1 header of the test tenant.
inline TestHeader* NewGeneratedHeader(const char* name) {
    ZAVServerInfoImpl server;
    InitTenant(&server);
    return new TestHeader(&server, name, 1600000000, nullptr);
}

// Where the tests keep their files: a folder per process, since CTest runs the tests of one
// program in parallel processes that would otherwise overwrite each other's files.
inline std::string TestDirectory() {
    const char* dir = getenv("VARNORV_TEST_TMP");
    std::string path = dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
    mkdir(path.c_str(), 0700);
    path += "/" + std::to_string(getpid());
    mkdir(path.c_str(), 0700);
    return path;
}

inline std::string WriteFile(const std::string& fileName, const std::string& content) {
    const std::string path = TestDirectory() + "/" + fileName;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

// Points the library at a settings file with the given content (or at none) and makes it read
// the settings again.
inline void UseRecoverySettings(const std::string* content) {
    if (content == nullptr) {
        unsetenv(kRecoveryFileVariable);
    } else {
        setenv(kRecoveryFileVariable, WriteFile("recovery-settings.txt", *content).c_str(), 1);
    }
    ResetRecoverySettingsForTesting();
}

inline std::string ValidRecoverySettings() {
    return std::string(kRecoveryKeyHex) + "\n" + kRecoveryNonceHex + "\n";
}

inline void UseValidRecoverySettings() {
    const std::string content = ValidRecoverySettings();
    UseRecoverySettings(&content);
}

// Parses records text as the container reader does: no network, no external entities, no DTD.
inline XmlDocPtr ParseXml(const std::string& text) {
    return XmlDocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

}  // namespace v1_formats
