// A tenant for the header tests: a fixed RSA-4096 key pair whose private key the tests also
// hold, and a second, smaller pair that does not belong to the tenant.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "frame/server_info.h"
#include "support/fixed_key_pairs.h"
#include "support/sample_tenant.h"
#include "support/v1_formats_fixture.h"

using namespace varnorv;

namespace tenant {

using sample_tenant::kCustomerId;
using sample_tenant::kDomainId;
using sample_tenant::kTemplate;

using varnorv_test::Base64Text;
using varnorv_test::KeyPair;

// The tenant's key pair.
inline const KeyPair& TenantKeys() {
    return varnorv_test::FixedKeyPair(sample_tenant::Tenant().key);
}

// A key pair of someone else.
inline const KeyPair& OtherKeys() {
    return varnorv_test::FixedKeyPair(varnorv_test::FixedKey::kOther2048);
}

// A complete tenant of the given version, with the tenant key.
inline void InitTenant(ZAVServerInfoImpl* server, uint32_t version = 1) {
    sample_tenant::Tenant tenant;
    tenant.version = version;
    sample_tenant::Init(server, tenant);
}

// A header whose protected fields the tests reach.
using TestHeader = v1_formats::TestHeader;

// Header tests run with recovery settings, so that every layout carries a recovery block and
// operations that rebuild it answer 0.
class WithRecoverySettings : public ::testing::Test {
  protected:
    void SetUp() override { v1_formats::UseValidRecoverySettings(); }
};

// A version-1 header generated for the tenant.
inline std::unique_ptr<TestHeader> GenerateHeader(const char* name = "report.docx",
                                                  int64_t creationTime = 1600000000,
                                                  const char* uuidText = nullptr) {
    ZAVServerInfoImpl server;
    InitTenant(&server);
    return std::unique_ptr<TestHeader>(new TestHeader(&server, name, creationTime, uuidText));
}

}  // namespace tenant
