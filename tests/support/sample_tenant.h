// The sample tenant of the tests and its set of templates. Every fixture that needs a tenant
// builds its server info here, so that the tenant's names, addresses and key time are written
// once; a test that needs another tenant changes one field of this one.
#pragma once

#include <stdint.h>

#include <string>

#include "frame/server_info.h"
#include "support/fixed_key_pairs.h"

using namespace varnorv;

namespace sample_tenant {

constexpr char kCustomerId[] = "customer-7";
constexpr char kDomainId[] = "domain-7";
constexpr char kAuthUrl[] = "https://auth.example.com/";
constexpr char kServiceHost[] = "kms.example.com";
constexpr int64_t kKeyTime = 1700000000;

// The templates. Without a marker:
constexpr char kTemplate[] = "<html><head><title>t</title></head><body>protected";
// With a marker that names version 2 and default use.
constexpr char kTemplateV2[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v2.0\" data-varnorv-usage=\"default\"><title>t</title></head>"
    "<body>protected";
// A whole page without a form of its own: an envelope's inputs get the envelope's form.
constexpr char kPlainTemplate[] =
    "<html><head><title>Protected</title></head>\n<body><p>Open with Orvessa.</p></body></html>\n";
// A whole page whose last form takes an envelope's inputs.
constexpr char kFormTemplate[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>F</title></head>\n"
    "<body><div>x</div><form action=\"#\">\n  <p>f</p>\n  </form>\n</body></html>\n";

// What a fixture may change of the tenant.
struct Tenant {
    uint32_t version = 1;
    const char* templateText = kTemplate;
    const char* customerId = kCustomerId;
    const char* domainId = kDomainId;
    const char* authUrl = kAuthUrl;
    varnorv_test::FixedKey key = varnorv_test::FixedKey::kTenant4096;
};

inline void Init(ZAVServerInfoImpl* server, const Tenant& tenant = Tenant()) {
    server->Init(tenant.customerId, tenant.domainId, tenant.authUrl, kServiceHost,
                 tenant.templateText, varnorv_test::FixedKeyPair(tenant.key).publicKey.c_str(),
                 nullptr, kKeyTime, tenant.version, nullptr, nullptr, nullptr);
}

}  // namespace sample_tenant
