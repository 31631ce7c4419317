// Shared pieces of the key-service tests: a started library whose service calls reach a scripted
// backend, a recording cache provider, a version-1 tenant, and sign-ins that count how often the
// library releases them.
#pragma once

#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/auth_info.h"
#include "frame/server_info.h"
#include "support/recording_cache_provider.h"
#include "support/sample_tenant.h"
#include "support/scripted_backend.h"
#include "support/v1_formats_fixture.h"
#include "varnorv/os.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace service_test {

constexpr uint8_t kClientFlag = 5;
// The tenant of v1_formats::InitTenant.
using sample_tenant::kServiceHost;
using v1_formats::kCustomerId;
using v1_formats::kDomainId;
constexpr char kAuthHost[] = "auth.example.com";

using sample_tenant::kTemplateV2;

inline int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

// The version-2 server info of the tenant (the same key as v1_formats::InitTenant), or of
// another tenant with the given customer id or authentication address.
inline void InitTenantV2(ZAVServerInfoImpl* server, const char* customerId = kCustomerId,
                         const char* authUrl = "https://auth.example.com/") {
    sample_tenant::Tenant tenant = v1_formats::Tenant();
    tenant.version = 2;
    tenant.templateText = kTemplateV2;
    tenant.customerId = customerId;
    tenant.authUrl = authUrl;
    sample_tenant::Init(server, tenant);
}

// A sign-in block whose tokens hold for a while; accessSecondsLeft 0 or less: access expired.
inline AuthContext SignInBlock(const char* accessToken, const char* refreshToken,
                               int64_t accessSecondsLeft = 600, int64_t refreshSecondsLeft = 3600) {
    AuthContext context;
    memset(&context, 0, sizeof(context));
    strncpy(context.accessToken, accessToken, sizeof(context.accessToken) - 1);
    strncpy(context.secondToken, "second", sizeof(context.secondToken) - 1);
    strncpy(context.refreshToken, refreshToken, sizeof(context.refreshToken) - 1);
    context.accessExpiry = Now() + accessSecondsLeft;
    context.refreshExpiry = Now() + refreshSecondsLeft;
    context.sessionExpiry = Now() + 7200;
    return context;
}

// The header's UUID as the 36-character text the requests carry.
inline std::string UuidText(ZAVDocumentHeader* header) {
    RPC_CSTR text = nullptr;
    EXPECT_EQ(UuidToStringA(reinterpret_cast<const UUID*>(header->GetUUID()), &text), RPC_S_OK);
    const std::string uuid(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    RpcStringFreeA(&text);
    return uuid;
}

// A sign-in that counts its releases in a counter the test keeps.
class CountingSignIn : public ZAVAuthenticationInfoImpl {
  public:
    CountingSignIn(const ZAVServerInfo* server, const AuthContext& block, int* releases)
        : ZAVAuthenticationInfoImpl(server, "alice", &block), releases_(releases) {}
    void Release() override {
        ++*releases_;
        ZAVAuthenticationInfoImpl::Release();
    }

  private:
    int* releases_;
};

struct HeaderDeleter {
    void operator()(ZAVDocumentHeader* header) const {
        if (header != nullptr) {
            header->Release();
        }
    }
};
using HeaderPtr = std::unique_ptr<ZAVDocumentHeader, HeaderDeleter>;

class ServiceTest : public ::testing::Test {
  protected:
    ServiceTest() {
        v1_formats::InitTenant(&tenant_);
        backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
            stored.signIn = SignInBlock("access-2", "refresh-2");
        });
        memset(&rcd_, 0xab, sizeof(rcd_));
    }

    ~ServiceTest() override {
        for (ZAVAuthenticationInfo* signIn : ownSignIns_) {
            signIn->Release();
        }
        // Forget the provider but keep the library's key pair: it is slow to make.
        InitZAVLib(nullptr, 0, 0, nullptr, nullptr);
    }

    void Start(bool withProvider = true, uint8_t offline = 0) {
        ASSERT_EQ(
            InitZAVLib(withProvider ? &provider_ : nullptr, kClientFlag, offline, nullptr, nullptr),
            ZAV_OK);
    }

    // A version-1 header of the tenant.
    HeaderPtr Generate(const std::string& name = "report.txt") {
        return GenerateFor(&tenant_, name);
    }

    // A header of the version that server names.
    static HeaderPtr GenerateFor(ZAVServerInfo* server, const std::string& name = "report.txt") {
        ZAVDocumentHeader* header = nullptr;
        EXPECT_GT(ZAVGenerateHeader(server, name.c_str(), 1600000000, &header),
                  ZAV_ERR_SERVICE_CLIENT);
        return HeaderPtr(header);
    }

    // A sign-in of the tenant given by the three texts; releases are counted in releases_.
    CountingSignIn* NewSignIn(const char* customerId = kCustomerId,
                              const char* domainId = kDomainId,
                              const char* serviceHost = kServiceHost,
                              const AuthContext& block = SignInBlock("access-1", "refresh-1")) {
        ZAVServerInfoImpl server(customerId, domainId, "https://auth.example.com", serviceHost,
                                 nullptr, nullptr, nullptr, 1700000000, 1, nullptr, nullptr,
                                 nullptr);
        return new CountingSignIn(&server, block, &releases_);
    }

    // A sign-in the test owns and releases at its end.
    CountingSignIn* OwnSignIn(const char* customerId = kCustomerId,
                              const char* domainId = kDomainId,
                              const char* serviceHost = kServiceHost,
                              const AuthContext& block = SignInBlock("access-1", "refresh-1")) {
        CountingSignIn* signIn = NewSignIn(customerId, domainId, serviceHost, block);
        ownSignIns_.push_back(signIn);
        return signIn;
    }

    // The provider answers the tenant's current sign-in with this one.
    void CacheCurrentSignIn(ZAVAuthenticationInfo* signIn) {
        provider_.SetResult(varnorv_test::RecordingCacheProvider::Operation::kGetAuthenticationInfo,
                            ZAV_OK);
        provider_.QueueAuthenticationInfo(signIn);
    }

    bool RcdUntouched() const {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rcd_);
        for (size_t i = 0; i < sizeof(rcd_); ++i) {
            if (bytes[i] != 0xab) {
                return false;
            }
        }
        return true;
    }

    // Before the provider, which releases the sign-ins it never handed out.
    int releases_ = 0;
    varnorv_test::ScriptedBackend backend_;
    varnorv_test::ScopedBackend installed_{&backend_};
    varnorv_test::RecordingCacheProvider provider_;
    ZAVServerInfoImpl tenant_;
    RestCallData rcd_;

  private:
    std::vector<ZAVAuthenticationInfo*> ownSignIns_;
};

}  // namespace service_test
