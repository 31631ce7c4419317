#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/key_service_fixture.h"

using namespace key_service_test;

namespace {

// The library's own key pair, made by the crypto library as the product makes it.
class SessionKey {
  public:
    SessionKey() {
        if (InitCryptoContext(&context_, 0) != 0 || GenerateNewRSAKey(context_, 2048) != 0) {
            return;
        }
        char text[1024] = {};
        uint32_t length = sizeof(text);
        if (ExportRSAPubKey(context_, text, &length) == 0) {
            publicKey_ = text;
        }
    }
    ~SessionKey() { CleanupCryptoContext(context_); }
    const std::string& publicKey() const { return publicKey_; }

    std::vector<uint8_t> Unwrap(const std::string& text) const {
        std::vector<uint8_t> wrapped = Unbase64(text);
        std::vector<uint8_t> key(33);
        uint32_t length = key.size();
        if (DecryptWithRSAKey(context_, wrapped.data(), wrapped.size(), key.data(), &length,
                              kKeyAlgorithm) != 0) {
            return {};
        }
        key.resize(length);
        return key;
    }

  private:
    CryptoContext* context_ = nullptr;
    std::string publicKey_;
};

}  // namespace

using KeyServiceUnlock = KeyServiceTest;

TEST_F(KeyServiceUnlock, VersionOneHeaderWithTagGetsThePlainKeyAndDefaultPolicy) {
    auto request = Request(ServerHeaderV1(Fields(), Base64(std::string("tag"))));
    UnlockResponse response;
    RestCallData data;
    ASSERT_EQ(Unlock(*request, AccessToken(), &response, &data), VARNORV_REST_OK);
    EXPECT_EQ(data.httpStatus, 200u);
    EXPECT_EQ(strlen(response.documentKey), 44u);
    EXPECT_EQ(Unbase64(response.documentKey), SampleKey());
    for (uint8_t byte : response.permissionBytes) {
        EXPECT_EQ(byte, 1);
    }
    EXPECT_EQ(response.validitySeconds, 3600);
}

TEST_F(KeyServiceUnlock, KeyIsWrappedWithThePublicKeyTheRequestCarries) {
    SessionKey session;
    ASSERT_FALSE(session.publicKey().empty());
    auto request = Request(ServerHeaderV2(Fields()));
    strcpy(request->unlockPublicKey, session.publicKey().c_str());
    UnlockResponse response;
    RestCallData data;
    ASSERT_EQ(Unlock(*request, AccessToken(), &response, &data), VARNORV_REST_OK);
    EXPECT_GT(strlen(response.documentKey), 44u);
    EXPECT_EQ(session.Unwrap(response.documentKey), SampleKey());
}

TEST_F(KeyServiceUnlock, DocumentPolicyDecidesPermissionsValidityAndRefusal) {
    varnorv::rest::DocumentPolicy viewOnly;
    const uint8_t bytes[6] = {1, 0, 1, 0, 0, 0};
    memcpy(viewOnly.permissionBytes, bytes, sizeof(bytes));
    viewOnly.validitySeconds = -60;
    ASSERT_EQ(service_.SetDocumentPolicy(kCustomer, kDomain, kDocument, viewOnly), VARNORV_REST_OK);
    std::string token = AccessToken();
    UnlockResponse response;
    RestCallData data;
    ASSERT_EQ(Unlock(*Request(ServerHeaderV2(Fields())), token, &response, &data), VARNORV_REST_OK);
    EXPECT_EQ(memcmp(response.permissionBytes, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(response.validitySeconds, -60);

    varnorv::rest::DocumentPolicy refused;
    refused.grantKey = false;
    ASSERT_EQ(service_.SetDefaultPolicy(kCustomer, kDomain, refused), VARNORV_REST_OK);
    HeaderFields other = Fields();
    other.documentUuid = "11111111-2222-3333-4444-555555555555";
    EXPECT_EQ(Unlock(*Request(ServerHeaderV2(other)), token, &response, &data),
              VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 403u);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorAccessDenied);
    EXPECT_EQ(response.documentKey[0], '\0');
    // The document with a policy of its own still opens.
    EXPECT_EQ(Unlock(*Request(ServerHeaderV2(Fields())), token, &response, &data), VARNORV_REST_OK);
}

TEST_F(KeyServiceUnlock, ExpiredTokenIsRefusedBeforeTheHeaderIsRead) {
    std::string token = AccessToken();
    ASSERT_TRUE(service_.ExpireToken(token));
    UnlockResponse response;
    RestCallData data;
    EXPECT_EQ(Unlock(*Request("not even xml"), token, &response, &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 401u);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorTokenExpired);
}

TEST_F(KeyServiceUnlock, RequestsThatDoNotBelongToTheTenantKeyAreRefused) {
    HeaderFields otherTenant = Fields();
    otherTenant.customerId = "Globex";
    HeaderFields otherKeyId = Fields();
    otherKeyId.keyId = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    HeaderFields wrongAlgorithm = Fields();
    wrongAlgorithm.algorithm = "RSA/ECB/PKCS1Padding";
    HeaderFields garbledKey = Fields();
    garbledKey.wrappedKey = Base64(std::string(128, 'k'));
    HeaderFields noName = Fields();
    noName.name = "";
    // A complete header whose customer id comes from an entity of a document type declaration.
    std::string withDoctype = ServerHeaderV1(Fields());
    withDoctype.insert(withDoctype.find("<wztdoc>"), "<!DOCTYPE wztdoc [<!ENTITY c \"Acme\">]>");
    withDoctype.replace(withDoctype.find("<customerId>Acme"), 16, "<customerId>&c;");
    std::string twice = ServerHeaderV2(Fields());
    twice.insert(twice.find("<name>"), "<name>again</name>");

    struct {
        const char* what;
        std::string header;
        uint32_t httpStatus;
        int32_t serviceError;
    } cases[] = {
        {"other tenant", ServerHeaderV1(otherTenant), 403,
         varnorv::rest::kServiceErrorTenantMismatch},
        {"other key id", ServerHeaderV2(otherKeyId), 400, varnorv::rest::kServiceErrorBadRequest},
        {"other algorithm", ServerHeaderV2(wrongAlgorithm), 400,
         varnorv::rest::kServiceErrorBadRequest},
        {"key not wrapped for the tenant", ServerHeaderV1(garbledKey), 400,
         varnorv::rest::kServiceErrorBadRequest},
        {"missing name", ServerHeaderV1(noName), 400, varnorv::rest::kServiceErrorBadRequest},
        {"repeated field", twice, 400, varnorv::rest::kServiceErrorBadRequest},
        {"not xml", "<wztdoc>", 400, varnorv::rest::kServiceErrorBadRequest},
        {"document type", withDoctype, 400, varnorv::rest::kServiceErrorBadRequest},
        {"other root", "<records><record/></records>", 400, varnorv::rest::kServiceErrorBadRequest},
    };
    std::string token = AccessToken();
    for (const auto& entry : cases) {
        UnlockResponse response;
        RestCallData data;
        EXPECT_EQ(Unlock(*Request(entry.header), token, &response, &data),
                  VARNORV_REST_ERROR_ANSWER)
            << entry.what;
        EXPECT_EQ(data.httpStatus, entry.httpStatus) << entry.what;
        EXPECT_EQ(data.serviceError, entry.serviceError) << entry.what;
    }

    auto notBase64 = Request(ServerHeaderV1(Fields()));
    notBase64->serverHeaderText[3] = '*';
    UnlockResponse response;
    RestCallData data;
    EXPECT_EQ(Unlock(*notBase64, token, &response, &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 400u);
}

TEST_F(KeyServiceUnlock, UnusablePublicKeyInTheRequestIsRefused) {
    auto request = Request(ServerHeaderV1(Fields()));
    strcpy(request->unlockPublicKey, "bm90IGEga2V5");
    UnlockResponse response;
    RestCallData data;
    EXPECT_EQ(Unlock(*request, AccessToken(), &response, &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 400u);
    EXPECT_EQ(response.documentKey[0], '\0');
}

TEST_F(KeyServiceUnlock, RegistrationKeepsTextsListAndEditFlag) {
    auto request = Request(ServerHeaderV1(Fields()));
    strcpy(request->requestText1, "one");
    strcpy(request->requestText2, "two");
    strcpy(request->requestText5, "five");
    char x[] = "x";
    char y[] = "y";
    char* list[] = {x, y};
    request->requestList = list;
    request->requestListCount = 2;
    request->editRequest = 1;
    RestCallData data;
    ASSERT_EQ(
        registerDocument(kHost, kCustomer, kDomain, AccessToken().c_str(), request.get(), &data),
        VARNORV_REST_OK);
    std::vector<varnorv::rest::RegisteredDocument> registered = service_.RegisteredDocuments();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].documentUuid, kDocument);
    EXPECT_EQ(registered[0].documentName, "report.docx");
    EXPECT_EQ(registered[0].userName, kUser);
    EXPECT_EQ(registered[0].texts, (std::vector<std::string>{"one", "two", "", "", "five"}));
    EXPECT_EQ(registered[0].list, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(registered[0].editRequest);
    EXPECT_EQ(registered[0].headerVersion, 1u);
}

TEST_F(KeyServiceUnlock, RegistrationNeedsAValidTokenAndTheTenantsHeader) {
    HeaderFields otherTenant = Fields();
    otherTenant.domainId = "Elsewhere";
    RestCallData data;
    EXPECT_EQ(registerDocument(kHost, kCustomer, kDomain, AccessToken().c_str(),
                               Request(ServerHeaderV2(otherTenant)).get(), &data),
              VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorTenantMismatch);
    EXPECT_EQ(registerDocument(kHost, kCustomer, kDomain, "stale",
                               Request(ServerHeaderV2(Fields())).get(), &data),
              VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorInvalidToken);
    EXPECT_TRUE(service_.RegisteredDocuments().empty());
}

TEST_F(KeyServiceUnlock, ScriptedFaultInFrontOfTheKeyServiceThenTheRealAnswer) {
    varnorv_test::ScriptedBackend scripted(&service_);
    varnorv_test::ScopedBackend installed(&scripted);
    scripted.Push(varnorv_test::ServiceCall::kUnlockDocument,
                  varnorv_test::Answer::Error(401, 1014, "Token expired"));
    auto request = Request(ServerHeaderV2(Fields()));
    std::string token = AccessToken();
    UnlockResponse response;
    RestCallData data;
    EXPECT_EQ(Unlock(*request, token, &response, &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(Unlock(*request, token, &response, &data), VARNORV_REST_OK);
    EXPECT_EQ(Unbase64(response.documentKey), SampleKey());
    EXPECT_EQ(scripted.Count(varnorv_test::ServiceCall::kUnlockDocument), 2u);
}
