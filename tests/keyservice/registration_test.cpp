#include "keyservice/registration.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "keyservice/service_fixture.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using service_test::CountingSignIn;
using service_test::HeaderPtr;
using service_test::SignInBlock;
using varnorv_test::Answer;
using varnorv_test::RecordedCall;
using varnorv_test::ServiceCall;
using Operation = varnorv_test::RecordingCacheProvider::Operation;

// Offsets of the registration part, written out here so that the test checks them
// independently of the structure's declaration.
constexpr size_t kRegistrationAt = 6529;
constexpr size_t kRequestSize = 23016;
constexpr size_t kText2At = 6529;
constexpr size_t kText1At = 10625;

const uint8_t* Bytes(const DocumentRequest& request) {
    return reinterpret_cast<const uint8_t*>(&request);
}

class RegistrationTest : public service_test::ServiceTest {
  protected:
    void SetUp() override {
        header_ = Generate();
        ASSERT_NE(header_, nullptr);
    }

    // The one registration the backend received.
    RecordedCall OnlyRegistration() {
        const std::vector<RecordedCall> calls = backend_.Calls(ServiceCall::kRegisterDocument);
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? RecordedCall() : calls[0];
    }

    HeaderPtr header_;
};

TEST_F(RegistrationTest, RequestCarriesTheRegistrationAttributesInServiceOrder) {
    Start();
    ASSERT_EQ(header_->SetRegistrationText1("a"), ZAV_OK);
    ASSERT_EQ(header_->SetRegistrationText2("b"), ZAV_OK);
    ASSERT_EQ(header_->SetRegistrationText3("c"), ZAV_OK);
    ASSERT_EQ(header_->SetRegistrationText4("d"), ZAV_OK);
    ASSERT_EQ(header_->SetRegistrationText5("e"), ZAV_OK);
    const char* items[] = {"x", "", "y"};
    header_->SetRegistrationList(items, 3);
    CountingSignIn* signIn = OwnSignIn();

    ASSERT_EQ(ZAVRegisterDocument(header_.get(), signIn, &rcd_), ZAV_OK);

    const RecordedCall call = OnlyRegistration();
    ASSERT_NE(call.request, nullptr);
    const DocumentRequest& request = *call.request;
    EXPECT_EQ(Bytes(request)[kText2At], 'b');
    EXPECT_EQ(Bytes(request)[kText1At], 'a');
    EXPECT_STREQ(request.requestText1, "a");
    EXPECT_STREQ(request.requestText2, "b");
    EXPECT_STREQ(request.requestText3, "c");
    EXPECT_STREQ(request.requestText4, "d");
    EXPECT_STREQ(request.requestText5, "e");
    EXPECT_EQ(request.requestListCount, 2u);
    EXPECT_EQ(call.registrationList, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(request.editRequest, 0);
    // The client information, without a public key.
    EXPECT_NE(request.serverHeaderText[0], '\0');
    EXPECT_STREQ(request.documentName, "report.txt");
    EXPECT_EQ(request.clientFlag, service_test::kClientFlag);
    for (size_t i = 0; i < sizeof(request.unlockPublicKey); ++i) {
        ASSERT_EQ(request.unlockPublicKey[i], 0) << "public-key byte " << i;
    }
    // The header's tenant, the sign-in's token.
    EXPECT_EQ(call.host, service_test::kServiceHost);
    EXPECT_EQ(call.customerId, service_test::kCustomerId);
    EXPECT_EQ(call.domainId, service_test::kDomainId);
    EXPECT_EQ(call.accessToken, "access-1");
    EXPECT_TRUE(RcdUntouched());
    EXPECT_EQ(releases_, 0) << "a caller's sign-in is never released";
}

TEST_F(RegistrationTest, HeaderWithoutAttributesSendsAZeroRegistrationPart) {
    Start();
    ASSERT_EQ(ZAVRegisterDocument(header_.get(), OwnSignIn(), nullptr), ZAV_OK);
    const RecordedCall call = OnlyRegistration();
    ASSERT_NE(call.request, nullptr);
    for (size_t i = kRegistrationAt; i < kRequestSize; ++i) {
        ASSERT_EQ(Bytes(*call.request)[i], 0) << "request byte " << i;
    }
    EXPECT_TRUE(call.registrationList.empty());
}

// A text as long as its field fills it; the field after it stays clean.
TEST_F(RegistrationTest, TextsAsLongAsTheirFieldsArriveWhole) {
    Start();
    const std::string text1(4096, 'p');
    const std::string text5(80, 'q');
    ASSERT_EQ(header_->SetRegistrationText1(text1.c_str()), ZAV_OK);
    ASSERT_EQ(header_->SetRegistrationText5(text5.c_str()), ZAV_OK);
    ASSERT_EQ(ZAVRegisterDocument(header_.get(), OwnSignIn(), nullptr), ZAV_OK);
    const RecordedCall call = OnlyRegistration();
    ASSERT_NE(call.request, nullptr);
    EXPECT_EQ(std::string(call.request->requestText1, sizeof(call.request->requestText1)), text1);
    EXPECT_EQ(std::string(call.request->requestText5, sizeof(call.request->requestText5)), text5);
    EXPECT_EQ(call.request->requestText3[0], '\0');
    EXPECT_EQ(call.request->editRequest, 0);
}

TEST_F(RegistrationTest, RefusalsComeBeforeAnyServiceCall) {
    Start();
    EXPECT_EQ(ZAVRegisterDocument(nullptr, OwnSignIn(), &rcd_), ZAV_ERR_INVALID_ARGUMENT);

    // No sign-in given, and the provider holds none for the tenant.
    EXPECT_EQ(ZAVRegisterDocument(header_.get(), nullptr, &rcd_), ZAV_ERR_INVALID_TOKEN);
    EXPECT_EQ(provider_.CountOf(Operation::kGetAuthenticationInfo), 1u);

    // A sign-in whose refresh time is gone.
    const AuthContext stale = SignInBlock("access-1", "refresh-1", -60, -30);
    EXPECT_EQ(ZAVRegisterDocument(header_.get(),
                                  OwnSignIn(service_test::kCustomerId, service_test::kDomainId,
                                            service_test::kServiceHost, stale),
                                  &rcd_),
              ZAV_ERR_INVALID_TOKEN);

    // A server header too long for the request's field: such a header is not even generated.
    ZAVDocumentHeader* longName = nullptr;
    EXPECT_EQ(ZAVGenerateHeader(&tenant_, std::string(3200, 'n').c_str(), 1600000000, &longName),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(longName, nullptr);

    EXPECT_TRUE(backend_.Calls().empty());
    EXPECT_TRUE(RcdUntouched());
}

TEST_F(RegistrationTest, WithoutACacheProviderThereIsNoCurrentSignIn) {
    Start(false);
    EXPECT_EQ(ZAVRegisterDocument(header_.get(), nullptr, &rcd_), ZAV_ERR_INVALID_TOKEN);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(RegistrationTest, OfflineIsRefusedBeforeTheSignInIsLookedAt) {
    Start(true, 1);
    EXPECT_EQ(ZAVRegisterDocument(header_.get(), nullptr, &rcd_), ZAV_ERR_OFFLINE);
    EXPECT_EQ(ZAVRegisterDocument(header_.get(), OwnSignIn(), &rcd_), ZAV_ERR_OFFLINE);
    EXPECT_TRUE(provider_.calls().empty());
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(RegistrationTest, CachedCurrentSignInServesAndIsReleased) {
    Start();
    CacheCurrentSignIn(NewSignIn(service_test::kCustomerId, service_test::kDomainId,
                                 service_test::kServiceHost, SignInBlock("cached-1", "refresh-c")));
    ASSERT_EQ(ZAVRegisterDocument(header_.get(), nullptr, &rcd_), ZAV_OK);
    EXPECT_EQ(OnlyRegistration().accessToken, "cached-1");
    EXPECT_EQ(releases_, 1);
}

// The cached sign-in's access has run out and the service client cannot refresh it: the current
// sign-in still comes with a warning, and it is still good for the registration.
TEST_F(RegistrationTest, CachedSignInDeliveredWithAWarningServes) {
    Start();
    CacheCurrentSignIn(NewSignIn(service_test::kCustomerId, service_test::kDomainId,
                                 service_test::kServiceHost,
                                 SignInBlock("cached-1", "refresh-c", -60, 3600)));
    backend_.Push(ServiceCall::kRefreshToken, Answer::ClientFailure(-5));
    ASSERT_EQ(ZAVRegisterDocument(header_.get(), nullptr, &rcd_), ZAV_OK);
    EXPECT_EQ(OnlyRegistration().accessToken, "cached-1");
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 1u);
    EXPECT_EQ(releases_, 1);
}

TEST_F(RegistrationTest, SignInOfAnotherTenantIsRefusedAndACachedOneReleased) {
    const struct {
        const char* label;
        const char* customerId;
        const char* domainId;
        const char* serviceHost;
    } cases[] = {
        {"customer id", "customer-2", service_test::kDomainId, service_test::kServiceHost},
        {"domain id", service_test::kCustomerId, "domain-2", service_test::kServiceHost},
        {"service host", service_test::kCustomerId, service_test::kDomainId, "kms.example.org"},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ZAVRegisterDocument(header_.get(),
                                      OwnSignIn(c.customerId, c.domainId, c.serviceHost), &rcd_),
                  ZAV_ERR_SERVER_MISMATCH);
        releases_ = 0;
        CacheCurrentSignIn(NewSignIn(c.customerId, c.domainId, c.serviceHost));
        EXPECT_EQ(ZAVRegisterDocument(header_.get(), nullptr, &rcd_), ZAV_ERR_SERVER_MISMATCH);
        EXPECT_EQ(releases_, 1);
    }
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(RegistrationTest, TenantComparisonIgnoresLetterCase) {
    Start();
    EXPECT_EQ(ZAVRegisterDocument(header_.get(),
                                  OwnSignIn("CUSTOMER-1", "Domain-1", "KMS.Example.COM"), &rcd_),
              ZAV_OK);
    EXPECT_EQ(backend_.Count(ServiceCall::kRegisterDocument), 1u);
}

// Each kind of token refusal: one refresh, one retry with the new token; the retry's refusal is
// the result and its block lands in rcd.
TEST_F(RegistrationTest, RejectedTokenIsRefreshedOnceAndTheRegistrationRepeatedOnce) {
    const struct {
        uint32_t httpStatus;
        int32_t serviceError;
        const char* text;
        ZAVerror expected;
    } cases[] = {
        {401, 0, "Unauthorized", ZAV_ERR_HTTP_UNAUTHORIZED},
        {401, 1014, "Token expired", ZAV_ERR_TOKEN_EXPIRED},
        {401, 1002, "Token invalid", ZAV_ERR_INVALID_TOKEN},
        {400, 0, "Invalid token", ZAV_ERR_INVALID_TOKEN},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        backend_.Clear();
        memset(&rcd_, 0xab, sizeof(rcd_));
        const std::string again = std::string(c.text) + " again";
        backend_.Push(ServiceCall::kRegisterDocument,
                      Answer::Error(c.httpStatus, c.serviceError, c.text));
        backend_.Push(ServiceCall::kRegisterDocument,
                      Answer::Error(c.httpStatus, c.serviceError, again));
        CountingSignIn* signIn = OwnSignIn();

        EXPECT_EQ(ZAVRegisterDocument(header_.get(), signIn, &rcd_), c.expected);

        const std::vector<RecordedCall> calls = backend_.Calls(ServiceCall::kRegisterDocument);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].accessToken, "access-1");
        EXPECT_EQ(calls[1].accessToken, "access-2");
        EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 1u);
        EXPECT_EQ(rcd_.httpStatus, c.httpStatus);
        EXPECT_EQ(rcd_.serviceError, c.serviceError);
        EXPECT_EQ(std::string(rcd_.responseText), again);
    }
}

TEST_F(RegistrationTest, RetryAfterARefreshCanSucceed) {
    Start();
    backend_.Push(ServiceCall::kRegisterDocument, Answer::Error(401, 1014, "Token expired"));
    CountingSignIn* signIn = OwnSignIn();
    EXPECT_EQ(ZAVRegisterDocument(header_.get(), signIn, &rcd_), ZAV_OK);
    EXPECT_EQ(backend_.Count(ServiceCall::kRegisterDocument), 2u);
    EXPECT_STREQ(signIn->GetAccessToken(), "access-2");
    EXPECT_TRUE(RcdUntouched());
}

TEST_F(RegistrationTest, FailedRefreshReturnsTheFirstRefusal) {
    Start();
    backend_.Push(ServiceCall::kRegisterDocument, Answer::Error(401, 1014, "Token expired"));
    backend_.Push(ServiceCall::kRefreshToken, Answer::Error(401, 1002, "refresh refused"));
    EXPECT_EQ(ZAVRegisterDocument(header_.get(), OwnSignIn(), &rcd_), ZAV_ERR_TOKEN_EXPIRED);
    EXPECT_EQ(backend_.Count(ServiceCall::kRegisterDocument), 1u);
    EXPECT_EQ(rcd_.serviceError, 1014);
    EXPECT_STREQ(rcd_.responseText, "Token expired");
}

TEST_F(RegistrationTest, OtherFailuresAreMappedWithoutARefresh) {
    const struct {
        Answer answer;
        ZAVerror expected;
    } cases[] = {
        {Answer::Error(500, 0, "Server error"), static_cast<ZAVerror>(-22500)},
        {Answer::Error(403, 8008, "Other tenant"), ZAV_ERR_SERVER_MISMATCH},
        {Answer::Transport(0), ZAV_ERR_SERVICE_CLIENT},
    };
    Start();
    for (const auto& c : cases) {
        backend_.Clear();
        memset(&rcd_, 0xab, sizeof(rcd_));
        backend_.Push(ServiceCall::kRegisterDocument, c.answer);
        EXPECT_EQ(ZAVRegisterDocument(header_.get(), OwnSignIn(), &rcd_), c.expected);
        EXPECT_EQ(backend_.Count(ServiceCall::kRegisterDocument), 1u);
        EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 0u);
        EXPECT_FALSE(RcdUntouched());
        EXPECT_EQ(rcd_.httpStatus, c.answer.httpStatus);
    }
}

// A refreshed cached sign-in is offered to the provider before the call lets go of it.
TEST_F(RegistrationTest, RefreshOfTheCachedSignInIsOfferedToTheProvider) {
    Start();
    CacheCurrentSignIn(NewSignIn());
    backend_.Push(ServiceCall::kRegisterDocument, Answer::Error(401, 1014, "Token expired"));
    ASSERT_EQ(ZAVRegisterDocument(header_.get(), nullptr, &rcd_), ZAV_OK);
    ASSERT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), 1u);
    EXPECT_EQ(provider_.LastOf(Operation::kSaveAuthenticationInfo).accessToken, "access-2");
    EXPECT_EQ(releases_, 1);
}

}  // namespace
