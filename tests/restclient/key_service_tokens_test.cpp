// The token rules of the key service, event by event, against the service itself; its bounds;
// and the export of a tenant that lets a later process open what an earlier one protected.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/test_clock.h"
#include "support/key_service_fixture.h"

using namespace key_service_test;
using varnorv::rest::kServiceErrorInvalidToken;
using varnorv::rest::kServiceErrorTokenExpired;

namespace {

// A sign-in as a client holds it, through the renewals it makes.
struct Chain {
    AuthContext first = {};
    AuthContext renewed = {};
};

constexpr int32_t kAccepted = 0;

// The service error of a settings call with the access token; kAccepted when it is served.
int32_t ServeWith(const char* accessToken) {
    ClientSettings settings = {};
    RestCallData data = {};
    const int32_t result = getClientSettingsWithVersion(kHost, kCustomer, kDomain, accessToken, 2,
                                                        0, 0, 1, &settings, &data);
    varnorv::rest::ReleaseSettingsTexts(&settings);
    return result == VARNORV_REST_OK ? kAccepted : data.serviceError;
}

// Renews with the refresh token into out; the service error, or kAccepted.
int32_t Renew(const char* refreshText, AuthContext* out) {
    const std::string token = refreshText;
    memset(out, 0, sizeof(*out));
    strcpy(out->refreshToken, token.c_str());
    RestCallData data = {};
    const int32_t result = refreshToken(kHost, kCustomer, kDomain, 1, out, &data);
    return result == VARNORV_REST_OK ? kAccepted : data.serviceError;
}

class KeyServiceTokens : public KeyServiceTest {
  protected:
    void StartChain(Chain* chain) {
        RestCallData data;
        ASSERT_EQ(SignIn(&chain->first, &data), VARNORV_REST_OK);
    }
};

TEST_F(KeyServiceTokens, EachEventOfASignInLeavesTheTokensAMatureServiceLeaves) {
    enum Token { kFirstAccess, kFirstRefresh, kRenewedAccess, kRenewedRefresh, kOtherAccess };
    struct Check {
        Token token;
        int32_t answer;
    };
    struct Case {
        const char* rule;
        std::function<void(Chain*)> events;
        // Access tokens are checked first, then refresh tokens, each by a renewal.
        std::vector<Check> checks;
    };
    const Case cases[] = {
        {"a fresh sign-in serves with its access token",
         [](Chain*) {},
         {{kFirstAccess, kAccepted}, {kFirstRefresh, kAccepted}}},
        {"a renewal retires the access token it replaces",
         [](Chain* c) { ASSERT_EQ(Renew(c->first.refreshToken, &c->renewed), 0); },
         {{kFirstAccess, kServiceErrorInvalidToken},
          {kRenewedAccess, kAccepted},
          {kRenewedRefresh, kAccepted}}},
        {"revoking a refresh token revokes the access token of its sign-in",
         [this](Chain* c) { ASSERT_TRUE(service_.RevokeToken(c->first.refreshToken)); },
         {{kFirstAccess, kServiceErrorInvalidToken},
          {kOtherAccess, kAccepted},
          {kFirstRefresh, kServiceErrorInvalidToken}}},
        {"revoking a renewed refresh token revokes the renewed access token",
         [this](Chain* c) {
             ASSERT_EQ(Renew(c->first.refreshToken, &c->renewed), 0);
             ASSERT_TRUE(service_.RevokeToken(c->renewed.refreshToken));
         },
         {{kRenewedAccess, kServiceErrorInvalidToken},
          {kRenewedRefresh, kServiceErrorInvalidToken}}},
        {"revoking an access token leaves its sign-in renewable",
         [this](Chain* c) { ASSERT_TRUE(service_.RevokeToken(c->first.accessToken)); },
         {{kFirstAccess, kServiceErrorInvalidToken}, {kFirstRefresh, kAccepted}}},
        {"reusing a used refresh token ends the sign-in renewed from it",
         [](Chain* c) {
             ASSERT_EQ(Renew(c->first.refreshToken, &c->renewed), 0);
             AuthContext replay;
             ASSERT_EQ(Renew(c->first.refreshToken, &replay), kServiceErrorInvalidToken);
             ASSERT_EQ(replay.accessToken[0], '\0');
         },
         {{kRenewedAccess, kServiceErrorInvalidToken},
          {kOtherAccess, kAccepted},
          {kRenewedRefresh, kServiceErrorInvalidToken}}},
        {"reuse two renewals back ends the sign-in as well",
         [](Chain* c) {
             AuthContext middle;
             ASSERT_EQ(Renew(c->first.refreshToken, &middle), 0);
             ASSERT_EQ(Renew(middle.refreshToken, &c->renewed), 0);
             AuthContext replay;
             ASSERT_EQ(Renew(c->first.refreshToken, &replay), kServiceErrorInvalidToken);
         },
         {{kRenewedAccess, kServiceErrorInvalidToken},
          {kRenewedRefresh, kServiceErrorInvalidToken}}},
        {"an expired access token is told apart while its sign-in lasts",
         [this](Chain* c) { ASSERT_TRUE(service_.ExpireToken(c->first.accessToken)); },
         {{kFirstAccess, kServiceErrorTokenExpired}, {kFirstRefresh, kAccepted}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Chain chain;
        Chain other;
        StartChain(&chain);
        StartChain(&other);
        c.events(&chain);
        const char* tokens[] = {chain.first.accessToken, chain.first.refreshToken,
                                chain.renewed.accessToken, chain.renewed.refreshToken,
                                other.first.accessToken};
        for (const Check& check : c.checks) {
            if (check.token == kFirstRefresh || check.token == kRenewedRefresh) {
                continue;
            }
            EXPECT_EQ(ServeWith(tokens[check.token]), check.answer) << "token " << check.token;
        }
        for (const Check& check : c.checks) {
            if (check.token != kFirstRefresh && check.token != kRenewedRefresh) {
                continue;
            }
            AuthContext renewal;
            EXPECT_EQ(Renew(tokens[check.token], &renewal), check.answer)
                << "token " << check.token;
        }
    }
}

TEST_F(KeyServiceTokens, NoTokenOutlivesItsSignIn) {
    varnorv_test::TestClock clock;
    service_.SetClock(&clock);
    varnorv::rest::TokenLifetimes lifetimes;
    lifetimes.accessSeconds = 3600;
    lifetimes.refreshSeconds = 3600;
    lifetimes.sessionSeconds = 600;
    service_.SetTokenLifetimes(lifetimes);
    const int64_t start = clock.Now();
    Chain chain;
    StartChain(&chain);
    EXPECT_EQ(chain.first.sessionExpiry, start + 600);
    EXPECT_EQ(chain.first.accessExpiry, start + 600);
    EXPECT_EQ(chain.first.refreshExpiry, start + 600);

    clock.Advance(500);
    ASSERT_EQ(Renew(chain.first.refreshToken, &chain.renewed), kAccepted);
    EXPECT_EQ(chain.renewed.accessExpiry, start + 600);
    EXPECT_EQ(chain.renewed.refreshExpiry, start + 600);
    EXPECT_EQ(ServeWith(chain.renewed.accessToken), kAccepted);

    clock.Advance(100);
    EXPECT_EQ(ServeWith(chain.renewed.accessToken), kServiceErrorTokenExpired);
    AuthContext late;
    EXPECT_EQ(Renew(chain.renewed.refreshToken, &late), kServiceErrorInvalidToken);
    service_.SetClock(nullptr);
}

TEST_F(KeyServiceTokens, TokensExpireByTheServiceClock) {
    varnorv_test::TestClock clock;
    service_.SetClock(&clock);
    Chain chain;
    StartChain(&chain);
    EXPECT_EQ(chain.first.accessExpiry, clock.Now() + 3600);
    clock.Advance(3599);
    EXPECT_EQ(ServeWith(chain.first.accessToken), kAccepted);
    clock.Advance(1);
    EXPECT_EQ(ServeWith(chain.first.accessToken), kServiceErrorTokenExpired);
    ASSERT_EQ(Renew(chain.first.refreshToken, &chain.renewed), kAccepted);
    EXPECT_EQ(ServeWith(chain.renewed.accessToken), kAccepted);
    service_.SetClock(nullptr);
}

TEST_F(KeyServiceTokens, AUserKeepsABoundedNumberOfSignInsTheOldestEndingFirst) {
    std::vector<AuthContext> signIns(varnorv::rest::kSignInsKeptPerUser + 1);
    for (AuthContext& signIn : signIns) {
        RestCallData data;
        ASSERT_EQ(SignIn(&signIn, &data), VARNORV_REST_OK);
    }
    EXPECT_EQ(ServeWith(signIns[0].accessToken), kServiceErrorInvalidToken);
    AuthContext renewal;
    EXPECT_EQ(Renew(signIns[0].refreshToken, &renewal), kServiceErrorInvalidToken);
    EXPECT_EQ(ServeWith(signIns[1].accessToken), kAccepted);
    EXPECT_EQ(ServeWith(signIns.back().accessToken), kAccepted);
}

TEST_F(KeyServiceTokens, ADocumentKeepsItsLatestRegistrationsInOrder) {
    const std::string token = AccessToken();
    HeaderFields other = Fields();
    other.documentUuid = "11111111-2222-3333-4444-555555555555";
    auto registerAs = [&](const HeaderFields& fields, const std::string& text) {
        auto request = Request(ServerHeaderV2(fields));
        strcpy(request->requestText1, text.c_str());
        RestCallData data;
        ASSERT_EQ(registerDocument(kHost, kCustomer, kDomain, token.c_str(), request.get(), &data),
                  VARNORV_REST_OK);
    };
    registerAs(other, "other");
    const size_t kept = varnorv::rest::kRegistrationsKeptPerDocument;
    for (size_t i = 0; i < kept + 2; ++i) {
        registerAs(Fields(), std::to_string(i));
    }

    const std::vector<varnorv::rest::RegisteredDocument> registered =
        service_.RegisteredDocuments();
    ASSERT_EQ(registered.size(), kept + 1);
    EXPECT_EQ(registered[0].texts[0], "other");
    for (size_t i = 0; i < kept; ++i) {
        EXPECT_EQ(registered[i + 1].documentUuid, kDocument);
        EXPECT_EQ(registered[i + 1].texts[0], std::to_string(i + 2));
    }
}

TEST_F(KeyServiceTokens, AnExportedTenantOpensItsDocumentsInAnotherService) {
    varnorv::rest::TenantSpec exported;
    ASSERT_EQ(service_.ExportTenant("ACME", "docs", &exported), VARNORV_REST_OK);
    EXPECT_EQ(exported.customerId, kCustomer);
    EXPECT_EQ(exported.domainId, kDomain);
    EXPECT_EQ(exported.serviceUrl, kServiceUrl);
    EXPECT_EQ(exported.htmlTemplate, kTemplate);
    EXPECT_EQ(exported.version, 2u);
    EXPECT_EQ(exported.keyBits, 1024u);
    EXPECT_FALSE(exported.privateKey.empty());
    EXPECT_EQ(service_.ExportTenant("Nobody", kDomain, &exported),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(service_.ExportTenant(kCustomer, kDomain, &exported), VARNORV_REST_OK);
    const std::string header = ServerHeaderV2(Fields());

    varnorv::rest::KeyService later;
    ASSERT_EQ(later.AddTenant(exported), VARNORV_REST_OK);
    EXPECT_EQ(later.TenantPublicKey(kCustomer, kDomain),
              service_.TenantPublicKey(kCustomer, kDomain));
    EXPECT_EQ(later.TenantKeyId(kCustomer, kDomain), service_.TenantKeyId(kCustomer, kDomain));
    ASSERT_EQ(later.AddUser(kCustomer, kDomain, kUser, kCredential), VARNORV_REST_OK);
    varnorv_test::ScopedBackend installed(&later);
    UnlockResponse response = {};
    RestCallData data;
    ASSERT_EQ(Unlock(*Request(header), AccessToken(), &response, &data), VARNORV_REST_OK);
    EXPECT_EQ(Unbase64(response.documentKey), SampleKey());
}

}  // namespace
