// Shared pieces of the envelope tests: version-2 headers of the test tenant with a template of
// the test's choosing, and the text of a header's records XML as the envelope carries it.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "container/container_fixture.h"
#include "frame/server_info.h"
#include "header/header_v2.h"
#include "support/sample_tenant.h"
#include "support/tenant_fixture.h"
#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace envelope_test {

using container_test::Bytes;
using container_test::HeaderPtr;

using sample_tenant::kFormTemplate;
using sample_tenant::kPlainTemplate;

inline void InitV2Tenant(ZAVServerInfoImpl* server, const char* templateText,
                         const char* customerId = tenant::kCustomerId,
                         const char* domainId = tenant::kDomainId) {
    sample_tenant::Tenant tenant;
    tenant.version = 2;
    tenant.templateText = templateText;
    tenant.customerId = customerId;
    tenant.domainId = domainId;
    sample_tenant::Init(server, tenant);
}

// A generated version-2 header (with its key, as after generation) for the template.
inline HeaderPtr GenerateV2Header(const char* templateText = kPlainTemplate,
                                  const char* name = "report.txt") {
    ZAVServerInfoImpl server;
    InitV2Tenant(&server, templateText);
    ZAVDocumentHeader* header = nullptr;
    EXPECT_EQ(ZAVGenerateHeader(&server, name, 1600000000, &header), ZAV_OK);
    EXPECT_NE(header, nullptr);
    if (header != nullptr) {
        EXPECT_EQ(header->GetVersion(), 0x00020000u);
    }
    return HeaderPtr(header);
}

inline ZAVDocumentHeaderV2Impl* V2(ZAVDocumentHeader* header) {
    return ZAVDocumentHeaderV2Impl::FromInterface(header);
}

// The records XML text of a header, without its NUL.
inline std::string RecordsText(ZAVDocumentHeader* header) {
    const char* text = V2(header)->RecordsXmlText();
    return text != nullptr ? std::string(text) : std::string();
}

inline std::string Base64(const std::string& data) {
    const int32_t length = Base64GetEncodeLength(static_cast<uint32_t>(data.size()));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(data.data()),
                           static_cast<uint32_t>(data.size()), &text[0]),
              0);
    text.resize(static_cast<size_t>(length));
    return text;
}

inline std::string Sha1(const std::string& data) {
    uint8_t digest[128];
    uint32_t length = 20;
    EXPECT_EQ(CalculateSHAsum(VARNORV_SHA1, reinterpret_cast<const uint8_t*>(data.data()),
                              static_cast<uint32_t>(data.size()), digest, &length),
              20);
    return std::string(reinterpret_cast<const char*>(digest), 20);
}

inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace envelope_test
