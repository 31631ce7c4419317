#include "keyservice/edit_access.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "keyservice/service_fixture.h"
#include "varnorv/edit_access_params.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using service_test::HeaderPtr;
using service_test::SignInBlock;
using service_test::UuidText;
using varnorv_test::ServiceCall;

TEST(EditAccessUrl, OnlyAPlainHostAndPathMayStandInTheUrl) {
    const struct {
        const char* address;
        bool plain;
    } cases[] = {
        {"auth.example.com", true},
        {"auth.example.com:8443/tenant-7", true},
        {"[2001:db8::1]:443", true},
        {"", false},
        {nullptr, false},
        {"auth.example.com@evil.test", false},
        {"evil.test#auth.example.com", false},
        {"evil.test?auth.example.com", false},
        {"evil.test\\auth.example.com", false},
        {"auth.example.com /x", false},
        {"auth.example.com\r\nX-Other: 1", false},
        {"auth.example.com\x7f", false},
        {"auth.\"example\".com", false},
        {"auth<example>.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainServiceAddress(c.address), c.plain)
            << (c.address != nullptr ? c.address : "(null)");
    }
}

class EditAccessTest : public service_test::ServiceTest {
  protected:
    EditAccessTest() {
        params_.url = "earlier url";
        params_.body = "earlier body";
        params_.params["earlier"] = earlierText_;
    }

    void SetUp() override {
        Start();
        v1Header_ = Generate();
        ASSERT_NE(v1Header_, nullptr);
    }

    // Nothing of the caller's structure was touched.
    void ExpectParamsUntouched() {
        EXPECT_EQ(params_.url, "earlier url");
        EXPECT_EQ(params_.body, "earlier body");
        ASSERT_EQ(params_.params.size(), 1u);
        EXPECT_EQ(params_.params.begin()->first, "earlier");
        EXPECT_EQ(params_.params.begin()->second, earlierText_);
    }

    char earlierText_[8] = "earlier";
    ZAVEditAccessParams params_;
    HeaderPtr v1Header_;
};

TEST_F(EditAccessTest, ParamsRefusalsLeaveTheStructureUntouched) {
    ZAVAuthenticationInfo* signIn = OwnSignIn();
    const ZAVDocumentHeader* one[] = {v1Header_.get()};
    const ZAVDocumentHeader* none[] = {nullptr};
    const AuthContext emptyTokens = {};
    ZAVAuthenticationInfo* invalid = OwnSignIn(service_test::kCustomerId, service_test::kDomainId,
                                               service_test::kServiceHost, emptyTokens);
    const struct {
        const char* label;
        ZAVAuthenticationInfo* signIn;
        const ZAVDocumentHeader** headers;
        int32_t count;
        ZAVerror expected;
    } cases[] = {
        {"no sign-in", nullptr, one, 1, ZAV_ERR_INVALID_ARGUMENT},
        {"count 0", signIn, one, 0, ZAV_ERR_INVALID_ARGUMENT},
        {"negative count", signIn, one, -1, ZAV_ERR_INVALID_ARGUMENT},
        {"no array", signIn, nullptr, 1, ZAV_ERR_INVALID_ARGUMENT},
        {"first entry null", signIn, none, 1, ZAV_ERR_INVALID_ARGUMENT},
        {"sign-in not valid", invalid, one, 1, ZAV_ERR_MISSING_FIELD},
        {"version-1 first document", signIn, one, 1, ZAV_ERR_UNSUPPORTED_VERSION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ZAVGetEditAccessParams(c.signIn, c.headers, c.count, params_), c.expected);
        ExpectParamsUntouched();
    }
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(EditAccessTest, AuthorizeRefusalsComeBeforeAnyServiceCall) {
    ZAVAuthenticationInfo* signIn = OwnSignIn();
    ZAVAuthenticationInfo* noRefreshToken =
        OwnSignIn(service_test::kCustomerId, service_test::kDomainId, service_test::kServiceHost,
                  SignInBlock("access-1", ""));
    const AuthContext noSecondToken = [] {
        AuthContext block = SignInBlock("access-1", "refresh-1");
        block.secondToken[0] = '\0';
        return block;
    }();
    ZAVAuthenticationInfo* invalid = OwnSignIn(service_test::kCustomerId, service_test::kDomainId,
                                               service_test::kServiceHost, noSecondToken);
    HeaderPtr second = Generate("second.txt");
    ZAVDocumentHeader* one[] = {v1Header_.get()};
    ZAVDocumentHeader* two[] = {v1Header_.get(), second.get()};
    ZAVDocumentHeader* none[] = {nullptr};
    const struct {
        const char* label;
        ZAVAuthenticationInfo* signIn;
        ZAVDocumentHeader** headers;
        int32_t count;
        ZAVerror expected;
    } cases[] = {
        {"no sign-in", nullptr, one, 1, ZAV_ERR_INVALID_ARGUMENT},
        {"empty refresh token", noRefreshToken, one, 1, ZAV_ERR_INVALID_ARGUMENT},
        {"no array", signIn, nullptr, 1, ZAV_ERR_INVALID_ARGUMENT},
        {"count 0", signIn, one, 0, ZAV_ERR_INVALID_ARGUMENT},
        {"sign-in not valid", invalid, one, 1, ZAV_ERR_INVALID_TOKEN},
        {"two documents", signIn, two, 2, ZAV_ERR_NOT_SUPPORTED},
        {"null document", signIn, none, 1, ZAV_ERR_INVALID_ARGUMENT},
        {"version-1 document", signIn, one, 1, ZAV_ERR_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ZAVAuthorizeEditAccess(&tenant_, c.signIn, c.headers, c.count, params_, &rcd_),
                  c.expected);
        ExpectParamsUntouched();
    }
    EXPECT_TRUE(backend_.Calls().empty());
    EXPECT_TRUE(RcdUntouched());
}

// A version-1 document is registered; edit access cannot be prepared for it, whatever the
// service grants, and that is only a warning.
TEST_F(EditAccessTest, RegisterAndEditAccessOnAVersionOneHeaderRegistersAndWarns) {
    for (const std::vector<uint32_t>& granted :
         {std::vector<uint32_t>{}, std::vector<uint32_t>{1}}) {
        SCOPED_TRACE(granted.size());
        backend_.Clear();
        backend_.EditAnswers(
            [&granted](varnorv_test::StoredAnswers& stored) { stored.permissions = granted; });
        EXPECT_EQ(ZAVRegisterAndEditAccess(v1Header_.get(), OwnSignIn(), params_, &rcd_),
                  ZAV_WARN_NO_EDIT_ACCESS);
        const std::vector<varnorv_test::RecordedCall> registrations =
            backend_.Calls(ServiceCall::kRegisterDocument);
        ASSERT_EQ(registrations.size(), 1u);
        EXPECT_EQ(registrations[0].request->editRequest, 0);
        EXPECT_EQ(backend_.Count(ServiceCall::kUserCapabilities), 1u);
        ExpectParamsUntouched();
    }
}

// The cached sign-in serves the registration; the permission check then has no sign-in.
TEST_F(EditAccessTest, RegisterAndEditAccessWithTheCachedSignInWarnsAfterRegistering) {
    CacheCurrentSignIn(NewSignIn());
    EXPECT_EQ(ZAVRegisterAndEditAccess(v1Header_.get(), nullptr, params_, &rcd_),
              ZAV_WARN_NO_EDIT_ACCESS);
    EXPECT_EQ(backend_.Count(ServiceCall::kRegisterDocument), 1u);
    EXPECT_EQ(backend_.Count(ServiceCall::kUserCapabilities), 0u);
    EXPECT_EQ(releases_, 1);
    ExpectParamsUntouched();
}

TEST_F(EditAccessTest, RegisterAndEditAccessReturnsTheRegistrationFailure) {
    EXPECT_EQ(ZAVRegisterAndEditAccess(nullptr, OwnSignIn(), params_, &rcd_),
              ZAV_ERR_INVALID_ARGUMENT);
    backend_.Push(ServiceCall::kRegisterDocument,
                  varnorv_test::Answer::Error(500, 0, "Server error"));
    EXPECT_EQ(ZAVRegisterAndEditAccess(v1Header_.get(), OwnSignIn(), params_, &rcd_),
              static_cast<ZAVerror>(-22500));
    EXPECT_EQ(rcd_.httpStatus, 500u);
    EXPECT_EQ(backend_.Count(ServiceCall::kUserCapabilities), 0u);
    ExpectParamsUntouched();
}

// Version-2 documents of the tenant; the params texts that a test receives are freed at its end.
class EditAccessV2Test : public EditAccessTest {
  protected:
    void SetUp() override {
        EditAccessTest::SetUp();
        service_test::InitTenantV2(&tenantV2_);
        first_ = GenerateFor(&tenantV2_, "first.txt");
        second_ = GenerateFor(&tenantV2_, "second.txt");
        ASSERT_NE(first_, nullptr);
        ASSERT_NE(second_, nullptr);
        ASSERT_EQ(first_->GetVersion(), 0x00020000u);
    }

    void TearDown() override {
        for (const auto& entry : params_.params) {
            if (entry.second != earlierText_) {
                delete[] entry.second;
            }
        }
    }

    // The request for the tenant and the given documents.
    void ExpectRequestFor(const std::vector<ZAVDocumentHeader*>& documents,
                          const char* accessToken) {
        EXPECT_EQ(params_.url, "https://auth.example.com/auth/user/editDocumentAccess");
        std::string body = "{ \"documentUUIDs\": [ ";
        for (size_t i = 0; i < documents.size(); ++i) {
            body += (i == 0 ? "\"" : ", \"") + UuidText(documents[i]) + "\"";
        }
        EXPECT_EQ(params_.body, body + " ] }");
        ASSERT_EQ(params_.params.size(), 3u);
        EXPECT_STREQ(params_.params["customerId"], service_test::kCustomerId);
        EXPECT_STREQ(params_.params["domainId"], service_test::kDomainId);
        EXPECT_STREQ(params_.params["authToken"], accessToken);
    }

    void ExpectParamsEmpty() {
        EXPECT_TRUE(params_.url.empty());
        EXPECT_TRUE(params_.body.empty());
        EXPECT_TRUE(params_.params.empty());
    }

    ZAVServerInfoImpl tenantV2_;
    HeaderPtr first_;
    HeaderPtr second_;
};

TEST_F(EditAccessV2Test, ParamsNameTheTenantTheUserAndEachDocumentInOrder) {
    const ZAVDocumentHeader* one[] = {first_.get()};
    ASSERT_EQ(ZAVGetEditAccessParams(OwnSignIn(), one, 1, params_), ZAV_OK);
    ExpectRequestFor({first_.get()}, "access-1");
    EXPECT_TRUE(backend_.Calls().empty());

    // Called again, the structure is filled anew; the earlier texts stay the caller's.
    char* earlierToken = params_.params["authToken"];
    const ZAVDocumentHeader* two[] = {first_.get(), second_.get()};
    ZAVAuthenticationInfo* other =
        OwnSignIn(service_test::kCustomerId, service_test::kDomainId, service_test::kServiceHost,
                  SignInBlock("access-9", "refresh-9"));
    std::vector<char*> earlier;
    for (const auto& entry : params_.params) {
        earlier.push_back(entry.second);
    }
    ASSERT_EQ(ZAVGetEditAccessParams(other, two, 2, params_), ZAV_OK);
    ExpectRequestFor({first_.get(), second_.get()}, "access-9");
    EXPECT_STREQ(earlierToken, "access-1");
    for (char* text : earlier) {
        delete[] text;
    }
}

TEST_F(EditAccessV2Test, FurtherDocumentRefusalsEmptyTheStructure) {
    ZAVServerInfoImpl otherCase;
    service_test::InitTenantV2(&otherCase, "Customer-1");
    HeaderPtr otherCaseHeader = GenerateFor(&otherCase);
    ASSERT_NE(otherCaseHeader, nullptr);
    const struct {
        const char* label;
        const ZAVDocumentHeader* second;
        ZAVerror expected;
    } cases[] = {
        {"customer id differs in letter case", otherCaseHeader.get(), ZAV_ERR_MIXED_TENANTS},
        {"version-1 second document", v1Header_.get(), ZAV_ERR_UNSUPPORTED_VERSION},
        {"null second document", nullptr, ZAV_ERR_INVALID_ARGUMENT},
    };
    ZAVAuthenticationInfo* signIn = OwnSignIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        params_.url = "earlier url";
        params_.body = "earlier body";
        params_.params["earlier"] = earlierText_;
        const ZAVDocumentHeader* documents[] = {first_.get(), c.second};
        EXPECT_EQ(ZAVGetEditAccessParams(signIn, documents, 2, params_), c.expected);
        ExpectParamsEmpty();
    }
}

// An address that would send the request, and the token with it, to some other host is refused
// before anything is written. A parsed document brings its own addresses, so the test gives one
// to the header's embedded server info.
TEST_F(EditAccessV2Test, AuthenticationAddressThatWouldChangeTheUrlIsRefused) {
    const struct {
        const char* authUrl;
        ZAVerror expected;
    } cases[] = {
        {"", ZAV_ERR_MISSING_FIELD},
        {" \t ", ZAV_ERR_MISSING_FIELD},
        {"https://evil.test#auth.example.com", ZAV_ERR_INVALID_DATA},
        {"https://auth.example.com@evil.test", ZAV_ERR_INVALID_DATA},
        // A plain host, but not the sign-in service that issued the token; letter case aside.
        {"https://evil.test", ZAV_ERR_SERVER_MISMATCH},
        {"https://AUTH.example.com", ZAV_OK},
    };
    ZAVAuthenticationInfo* signIn = OwnSignIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authUrl);
        HeaderPtr header = GenerateFor(&tenantV2_);
        ASSERT_NE(header, nullptr);
        service_test::InitTenantV2(static_cast<ZAVServerInfoImpl*>(header->GetServerInfo()),
                                   service_test::kCustomerId, c.authUrl);
        ASSERT_STREQ(header->GetServerInfo()->GetAuthUrl(),
                     c.expected == ZAV_ERR_MISSING_FIELD ? "" : c.authUrl + 8);
        const ZAVDocumentHeader* one[] = {header.get()};
        EXPECT_EQ(ZAVGetEditAccessParams(signIn, one, 1, params_), c.expected);
        if (c.expected != ZAV_OK) {
            ExpectParamsUntouched();
        }
    }
}

TEST_F(EditAccessV2Test, AuthorizeRegistersWithTheEditFlagAndPreparesTheRequest) {
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) { stored.permissions = {1}; });
    ZAVDocumentHeader* one[] = {first_.get()};
    ASSERT_EQ(ZAVAuthorizeEditAccess(&tenantV2_, OwnSignIn(), one, 1, params_, &rcd_), ZAV_OK);

    const std::vector<varnorv_test::RecordedCall> registrations =
        backend_.Calls(ServiceCall::kRegisterDocument);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].request->editRequest, 1);
    const std::vector<varnorv_test::RecordedCall> checks =
        backend_.Calls(ServiceCall::kUserCapabilities);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].uuids, std::vector<std::string>{UuidText(first_.get())});
    ExpectRequestFor({first_.get()}, "access-1");
    EXPECT_TRUE(RcdUntouched());
}

TEST_F(EditAccessV2Test, AuthorizeWithoutEditPermissionIsRefused) {
    ZAVDocumentHeader* one[] = {first_.get()};
    for (const std::vector<uint32_t>& granted :
         {std::vector<uint32_t>{2}, std::vector<uint32_t>{0}, std::vector<uint32_t>{}}) {
        SCOPED_TRACE(granted.empty() ? "missing" : std::to_string(granted[0]));
        backend_.EditAnswers(
            [&granted](varnorv_test::StoredAnswers& stored) { stored.permissions = granted; });
        EXPECT_EQ(ZAVAuthorizeEditAccess(&tenantV2_, OwnSignIn(), one, 1, params_, &rcd_),
                  ZAV_ERR_EDIT_NOT_PERMITTED);
        ExpectParamsUntouched();
    }
}

TEST_F(EditAccessV2Test, AuthorizeReturnsRegistrationAndCheckFailuresAsTheyCome) {
    ZAVDocumentHeader* one[] = {first_.get()};
    backend_.Push(ServiceCall::kRegisterDocument, varnorv_test::Answer::Error(500, 0, "down"));
    EXPECT_EQ(ZAVAuthorizeEditAccess(&tenantV2_, OwnSignIn(), one, 1, params_, &rcd_),
              static_cast<ZAVerror>(-22500));
    EXPECT_EQ(backend_.Count(ServiceCall::kUserCapabilities), 0u);

    backend_.Push(ServiceCall::kUserCapabilities, varnorv_test::Answer::Error(502, 0, "gateway"));
    EXPECT_EQ(ZAVAuthorizeEditAccess(&tenantV2_, OwnSignIn(), one, 1, params_, &rcd_),
              static_cast<ZAVerror>(-22502));
    EXPECT_EQ(rcd_.httpStatus, 502u);
    ExpectParamsUntouched();
}

TEST_F(EditAccessV2Test, RegisterAndEditAccessPreparesTheRequestWhenGranted) {
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) { stored.permissions = {1}; });
    ASSERT_EQ(ZAVRegisterAndEditAccess(first_.get(), OwnSignIn(), params_, &rcd_), ZAV_OK);
    const std::vector<varnorv_test::RecordedCall> registrations =
        backend_.Calls(ServiceCall::kRegisterDocument);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].request->editRequest, 0);
    ExpectRequestFor({first_.get()}, "access-1");

    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) { stored.permissions = {2}; });
    EXPECT_EQ(ZAVRegisterAndEditAccess(first_.get(), OwnSignIn(), params_, &rcd_),
              ZAV_WARN_NO_EDIT_ACCESS);
}

}  // namespace
