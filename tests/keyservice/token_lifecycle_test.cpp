// The key service's token rules as a host meets them: after each event of a sign-in's life, the
// current sign-in the library gives (ZAVGetCurrentAuthenticationInfo) and whether the service
// still serves it (ZAVTestAuthenticationInfo). One test clock drives the service and the library.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "frame/auth_info.h"
#include "support/scripted_backend.h"
#include "support/test_clock.h"
#include "varnorv/restclient_keyservice.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

constexpr char kCustomerId[] = "7a0d2c41-5e9f-4b13-8c62-1f3e5d7a9b04";
constexpr char kDomainId[] = "northwind.test";
constexpr char kServiceUrl[] = "https://keys.northwind.test";
constexpr char kUserName[] = "erin@northwind.test";
constexpr char kCredential[] = "a long passphrase";
constexpr char kTemplate[] =
    "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
    "data-varnorv-version=\"v1.1\" data-varnorv-usage=\"default\"></head><body>";
constexpr int64_t kAccessSeconds = 600;
constexpr int64_t kSessionSeconds = 3000;

// A host cache that keeps the current sign-in as its block, as a host keeps it on disk.
class CurrentSignInCache : public ZAVCacheProvider {
  public:
    bool Holds() const { return held_; }
    std::string AccessToken() const { return block_.accessToken; }
    std::string RefreshToken() const { return block_.refreshToken; }

    ZAVerror GetServerInfo(const char*, const char*, ZAVServerInfo**) override {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    ZAVerror GetDefaultServerInfo(ZAVServerInfo**) override { return ZAV_ERR_NOT_AVAILABLE; }
    ZAVerror GetAuthenticationInfo(ZAVServerInfo* server, const char*,
                                   ZAVAuthenticationInfo** out) override {
        if (!held_) {
            return ZAV_ERR_NOT_AVAILABLE;
        }
        *out = new ZAVAuthenticationInfoImpl(server, kUserName, &block_);
        return ZAV_OK;
    }
    ZAVerror SaveAuthenticationInfo(ZAVAuthenticationInfo* signIn) override {
        block_ = static_cast<ZAVAuthenticationInfoImpl*>(signIn)->authContext;
        held_ = true;
        return ZAV_OK;
    }
    ZAVerror RemoveAuthenticationInfo(ZAVAuthenticationInfo*) override {
        held_ = false;
        return ZAV_OK;
    }
    ZAVerror LoadDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader*) override {
        return ZAV_ERR_NOT_AVAILABLE;
    }
    ZAVerror SaveDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader*) override { return ZAV_OK; }
    ZAVerror RemoveDocumentKey(ZAVAuthenticationInfo*, ZAVDocumentHeader*) override {
        return ZAV_OK;
    }

  private:
    AuthContext block_ = {};
    bool held_ = false;
};

struct Released {
    void operator()(ZAVAuthenticationInfo* signIn) const { signIn->Release(); }
};
using SignInPtr = std::unique_ptr<ZAVAuthenticationInfo, Released>;

class TokenLifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        service_.SetClock(&clock_);
        varnorv::rest::TokenLifetimes lifetimes;
        lifetimes.accessSeconds = kAccessSeconds;
        lifetimes.sessionSeconds = kSessionSeconds;
        service_.SetTokenLifetimes(lifetimes);
        varnorv::rest::TenantSpec tenant;
        tenant.customerId = kCustomerId;
        tenant.domainId = kDomainId;
        tenant.serviceUrl = kServiceUrl;
        tenant.htmlTemplate = kTemplate;
        tenant.version = 1;
        tenant.keyBits = 1024;
        ASSERT_EQ(service_.AddTenant(tenant), 0);
        ASSERT_EQ(service_.AddUser(kCustomerId, kDomainId, kUserName, kCredential), 0);
        ASSERT_EQ(InitZAVLib(&cache_, 0, 0, nullptr, nullptr), ZAV_OK);
        ZAVServerInfo* server = nullptr;
        ASSERT_EQ(
            ZAVCreateServerInfoPtrWithVersionEx(
                &server, static_cast<uint64_t>(clock_.Now()), kCustomerId, kDomainId, kServiceUrl,
                kTemplate, service_.TenantPublicKey(kCustomerId, kDomainId).c_str(),
                service_.TenantKeyId(kCustomerId, kDomainId).c_str(), 1, nullptr, nullptr, nullptr),
            ZAV_OK);
        server_.reset(server);
    }
    void TearDown() override { CleanupZAVLib(); }

    // Signs the user in and keeps the sign-in as the host's current one.
    void SignIn() {
        ZAVAuthenticationInfo* signIn = nullptr;
        ASSERT_EQ(ZAVGetAuthenticationInfo(server_.get(), kUserName, kCredential, &signIn, nullptr),
                  ZAV_OK);
        SignInPtr held(signIn);
        ASSERT_EQ(cache_.SaveAuthenticationInfo(signIn), ZAV_OK);
    }

    // What the library answers for the current sign-in, and, when it gives one, what the
    // service answers for it (the sign-in is then kept as the host's current one).
    void ExpectCurrent(ZAVerror current, ZAVerror served) {
        ZAVAuthenticationInfo* signIn = nullptr;
        EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(server_.get(), &signIn, nullptr), current);
        SignInPtr held(signIn);
        if (served == kNoSignIn) {
            EXPECT_EQ(signIn, nullptr);
            return;
        }
        ASSERT_NE(signIn, nullptr);
        EXPECT_EQ(ZAVTestAuthenticationInfo(signIn, nullptr), served);
    }

    static constexpr ZAVerror kNoSignIn = static_cast<ZAVerror>(1);

    varnorv_test::TestClock clock_;
    varnorv_test::ScopedClock libraryClock_{&clock_};
    varnorv::rest::KeyService service_;
    varnorv_test::ScopedBackend installed_{&service_};
    CurrentSignInCache cache_;
    struct ServerReleased {
        void operator()(ZAVServerInfo* server) const { server->Release(); }
    };
    std::unique_ptr<ZAVServerInfo, ServerReleased> server_;
};

TEST_F(TokenLifecycle, CurrentSignInAfterEachEventOfItsLife) {
    std::string replaced;
    std::string usedRefresh;
    struct Step {
        const char* event;
        std::function<void()> act;
        ZAVerror current;
        ZAVerror served;
    };
    const Step steps[] = {
        {"signed in", [&] { SignIn(); }, ZAV_OK, ZAV_OK},
        {"access expired: the library renews, the service serves the renewed sign-in",
         [&] {
             replaced = cache_.AccessToken();
             usedRefresh = cache_.RefreshToken();
             clock_.Advance(kAccessSeconds);
         },
         ZAV_OK, ZAV_OK},
        {"the access token the renewal replaced is retired",
         [&] {
             AuthContext block = {};
             strcpy(block.accessToken, replaced.c_str());
             strcpy(block.refreshToken, "r");
             block.refreshExpiry = block.sessionExpiry = clock_.Now() + 60;
             ZAVAuthenticationInfoImpl old(server_.get(), kUserName, &block);
             EXPECT_EQ(ZAVTestAuthenticationInfo(&old, nullptr), ZAV_ERR_INVALID_TOKEN);
         },
         ZAV_OK, ZAV_OK},
        {"the used refresh token is presented again: the sign-in renewed from it ends",
         [&] {
             AuthContext replay = {};
             strcpy(replay.refreshToken, usedRefresh.c_str());
             EXPECT_EQ(refreshToken(kServiceUrl, kCustomerId, kDomainId, 1, &replay, nullptr),
                       VARNORV_REST_ERROR_ANSWER);
         },
         ZAV_OK, ZAV_ERR_INVALID_TOKEN},
        {"access expired after the reuse: the renewal fails and the sign-in is dropped",
         [&] { clock_.Advance(kAccessSeconds); }, ZAV_ERR_NOT_AVAILABLE, kNoSignIn},
        {"signed in again", [&] { SignIn(); }, ZAV_OK, ZAV_OK},
        {"its refresh token revoked: its access token goes with it",
         [&] { ASSERT_TRUE(service_.RevokeToken(cache_.RefreshToken())); }, ZAV_OK,
         ZAV_ERR_INVALID_TOKEN},
        {"access expired after the revocation: the sign-in is dropped",
         [&] { clock_.Advance(kAccessSeconds); }, ZAV_ERR_NOT_AVAILABLE, kNoSignIn},
        {"signed in near the session's end",
         [&] {
             SignIn();
             clock_.Advance(kSessionSeconds - kAccessSeconds / 2);
         },
         ZAV_OK, ZAV_OK},
        {"renewed near the end: the access token ends with the session",
         [&] {
             clock_.Advance(kAccessSeconds / 4);
             ZAVAuthenticationInfo* signIn = nullptr;
             ASSERT_EQ(ZAVGetCurrentAuthenticationInfo(server_.get(), &signIn, nullptr), ZAV_OK);
             SignInPtr held(signIn);
             ASSERT_EQ(ZAVRefreshAuthenticationInfo(signIn, nullptr), ZAV_OK);
             EXPECT_EQ(signIn->GetAccessSecondsLeft(), kAccessSeconds / 4);
             EXPECT_EQ(signIn->GetSessionSecondsLeft(), kAccessSeconds / 4);
         },
         ZAV_OK, ZAV_OK},
        {"the session is over", [&] { clock_.Advance(kAccessSeconds / 4); }, ZAV_ERR_NOT_AVAILABLE,
         kNoSignIn},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        step.act();
        ExpectCurrent(step.current, step.served);
    }
}

}  // namespace
