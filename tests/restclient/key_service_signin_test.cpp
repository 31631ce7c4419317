#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>

#include "support/key_service_fixture.h"

using namespace key_service_test;
using varnorv::rest::KeyService;

namespace {

// A 1024-bit RSA key, DER PKCS#1, for the provisioning test that brings its own key pair.
constexpr char kGivenPrivateKey[] =
    "MIICXgIBAAKBgQDH68oS/HwygtOcDvniLObAkv2pMzAwynMnWHs0G1fn7fZJmr3mMjMzhDRxOLrUiwtkYU2cjyh3"
    "O1DYtdv0keEvDo59cueoiVTPwfdJ+xABb/FWD5RWApWAGQISQsp2lH2HVAxmXU5xKLTAlxOD2AHdOf28HZR2PRqk"
    "NKOTHq1RXwIDAQABAoGBALaWi/0hKhE72SZLqz89gRZaaV+yB45YKCnELundG0EQ3YJF2LA4IvknAnpxtHjP8Pyh"
    "va+CNBQJUYJLPfM1lLG3AQzjC8ACuOZrNbMtEPHDxu0CHsHm2gUMo9pAcDWNjjk1IQ/ZDzE9Dl0ewSoXjyaq1b91"
    "x3XtiWm39hj0Zw+pAkEA6+kbqk+CslEIeCxiQiz7EWNRHphhjuQz7kKfGXWnrBMs2kY7p9BFbcsHDzfmIscRipkb"
    "3dPjlAEix/sAp3WA/QJBANjyGnJwn7CPhB8px7+TViQTnd6h8OUnOk2rhPyb5XYl0MJLNi8CyVy+X01zLTPag9tx"
    "xbAKf3PZeByfrAtX6IsCQFMRuVkmOEpb+FSApHTS6/F6fGT+mVO8jYC3WtiXMlyIQAH4OydjUh9QH4M/Vr0mRcn9"
    "Ee/xnbBPGhU7EEbnPG0CQQCbw+DnUCPoMnNLqMTpsVEFICyWoDGFZs/+2mrmsMxlMyubhUMHJ/oKJAnrYwoOlBNe"
    "aWbmSfNO69LIwoBVuK2XAkEAzkmhZHXRbz7nF6HLKJzroHjbYFWU2oBhMKyX6nSuDQ2pu3281+p+bHPSClutEdi8"
    "JoZu1eFMjshrVvWCv31O5Q==";

bool IsHex(const char* text, size_t length) {
    if (strlen(text) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) {
            return false;
        }
    }
    return true;
}

int32_t Settings(const std::string& token, ClientSettings* settings, RestCallData* data) {
    return getClientSettingsWithVersion(kHost, kCustomer, kDomain, token.c_str(), 2, 0, 0, 1,
                                        settings, data);
}

}  // namespace

using KeyServiceSignIn = KeyServiceTest;

TEST_F(KeyServiceSignIn, GoodCredentialIssuesFreshTokensAndExpiries) {
    AuthContext context;
    RestCallData data;
    int64_t before = time(nullptr);
    ASSERT_EQ(SignIn(&context, &data), VARNORV_REST_OK);
    EXPECT_EQ(data.httpStatus, 200u);
    EXPECT_STREQ(context.userName, kUser);
    EXPECT_TRUE(IsHex(context.accessToken, 64));
    EXPECT_TRUE(IsHex(context.secondToken, 64));
    EXPECT_TRUE(IsHex(context.refreshToken, 64));
    EXPECT_STRNE(context.accessToken, context.refreshToken);
    EXPECT_NE(context.userId[0], '\0');
    for (char c : context.credential) {
        ASSERT_EQ(c, '\0');
    }
    EXPECT_GE(context.accessExpiry, before + 3600);
    EXPECT_GE(context.refreshExpiry, context.accessExpiry);
    EXPECT_GE(context.sessionExpiry, context.refreshExpiry);

    AuthContext second;
    ASSERT_EQ(SignIn(&second, &data), VARNORV_REST_OK);
    EXPECT_STRNE(second.accessToken, context.accessToken);
    EXPECT_NE(second.contextValue, context.contextValue);
}

TEST_F(KeyServiceSignIn, WrongCredentialAndUnknownUserAreRefusedAlike) {
    AuthContext context;
    RestCallData wrong;
    RestCallData unknown;
    EXPECT_EQ(SignIn(&context, &wrong, kUser, "correct horsE"), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(context.accessToken[0], '\0');
    EXPECT_EQ(SignIn(&context, &unknown, "mallory", kCredential), VARNORV_REST_ERROR_ANSWER);
    for (const RestCallData* data : {&wrong, &unknown}) {
        EXPECT_EQ(data->httpStatus, 401u);
        EXPECT_EQ(data->serviceError, varnorv::rest::kServiceErrorBadCredential);
    }
    EXPECT_STREQ(wrong.responseText, unknown.responseText);
}

TEST_F(KeyServiceSignIn, HostsAreMatchedWithoutSchemeCaseOrTrailingSlash) {
    RestCallData data;
    EXPECT_EQ(getORVCloudRestAPIStatus(" HTTPS://kms.ACME.test// ", &data), VARNORV_REST_OK);
    EXPECT_EQ(data.httpStatus, 200u);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.other.test", &data), VARNORV_REST_TRANSPORT_FAILURE);
    EXPECT_EQ(data.httpStatus, 0u);

    AuthContext context = {};
    strcpy(context.userName, kUser);
    strcpy(context.credential, kCredential);
    EXPECT_EQ(authenticate(kHost, "Other", kDomain, 0, &context, &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 404u);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorUnknownTenant);
    strcpy(context.credential, kCredential);
    EXPECT_EQ(authenticate(kHost, "ACME", "docs", 0, &context, &data), VARNORV_REST_OK);
}

TEST_F(KeyServiceSignIn, RefreshIssuesNewTokensAndRetiresTheOldRefreshToken) {
    AuthContext first;
    RestCallData data;
    ASSERT_EQ(SignIn(&first, &data), VARNORV_REST_OK);

    AuthContext renewed = {};
    strcpy(renewed.refreshToken, first.refreshToken);
    ASSERT_EQ(refreshToken(kHost, kCustomer, kDomain, 1, &renewed, &data), VARNORV_REST_OK);
    EXPECT_STREQ(renewed.userName, kUser);
    EXPECT_STREQ(renewed.userId, first.userId);
    EXPECT_TRUE(IsHex(renewed.accessToken, 64));
    EXPECT_STRNE(renewed.accessToken, first.accessToken);
    EXPECT_STRNE(renewed.refreshToken, first.refreshToken);
    EXPECT_EQ(renewed.sessionExpiry, first.sessionExpiry);

    ClientSettings settings = {};
    EXPECT_EQ(Settings(renewed.accessToken, &settings, &data), VARNORV_REST_OK);
    varnorv::rest::ReleaseSettingsTexts(&settings);

    AuthContext replay = {};
    strcpy(replay.refreshToken, first.refreshToken);
    EXPECT_EQ(refreshToken(kHost, kCustomer, kDomain, 1, &replay, &data),
              VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorInvalidToken);
    EXPECT_EQ(replay.accessToken[0], '\0');
}

TEST_F(KeyServiceSignIn, RejectedTokensGetTheAnswersTheProductMaps) {
    AuthContext context;
    RestCallData data;
    ASSERT_EQ(SignIn(&context, &data), VARNORV_REST_OK);
    std::string expired = AccessToken();
    std::string revoked = AccessToken();
    ASSERT_TRUE(service_.ExpireToken(expired));
    ASSERT_TRUE(service_.RevokeToken(revoked));
    EXPECT_FALSE(service_.ExpireToken("never-issued"));

    struct {
        const char* what;
        std::string token;
        uint32_t httpStatus;
        int32_t serviceError;
    } cases[] = {
        {"expired", expired, 401, varnorv::rest::kServiceErrorTokenExpired},
        {"revoked", revoked, 401, varnorv::rest::kServiceErrorInvalidToken},
        {"unknown", std::string(64, 'a'), 401, varnorv::rest::kServiceErrorInvalidToken},
        {"empty", "", 401, varnorv::rest::kServiceErrorInvalidToken},
        {"refresh token as access token", context.refreshToken, 401,
         varnorv::rest::kServiceErrorInvalidToken},
    };
    for (const auto& entry : cases) {
        ClientSettings settings = {};
        EXPECT_EQ(Settings(entry.token, &settings, &data), VARNORV_REST_ERROR_ANSWER) << entry.what;
        EXPECT_EQ(data.httpStatus, entry.httpStatus) << entry.what;
        EXPECT_EQ(data.serviceError, entry.serviceError) << entry.what;
        EXPECT_EQ(settings.htmlTemplate, nullptr);
    }
    ClientSettings settings = {};
    EXPECT_EQ(Settings(context.accessToken, &settings, &data), VARNORV_REST_OK);
    varnorv::rest::ReleaseSettingsTexts(&settings);
}

TEST_F(KeyServiceSignIn, RefreshTokenPastItsLifetimeRevokedOrOfTheWrongKindCannotRenew) {
    varnorv::rest::TokenLifetimes lifetimes;
    lifetimes.refreshSeconds = -1;
    service_.SetTokenLifetimes(lifetimes);
    AuthContext stale;
    RestCallData data;
    ASSERT_EQ(SignIn(&stale, &data), VARNORV_REST_OK);
    service_.SetTokenLifetimes(varnorv::rest::TokenLifetimes());
    AuthContext revoked;
    ASSERT_EQ(SignIn(&revoked, &data), VARNORV_REST_OK);
    ASSERT_TRUE(service_.RevokeToken(revoked.refreshToken));
    AuthContext current;
    ASSERT_EQ(SignIn(&current, &data), VARNORV_REST_OK);

    for (const char* token : {stale.refreshToken, revoked.refreshToken, current.accessToken}) {
        AuthContext context = {};
        strcpy(context.refreshToken, token);
        EXPECT_EQ(refreshToken(kHost, kCustomer, kDomain, 1, &context, &data),
                  VARNORV_REST_ERROR_ANSWER);
        EXPECT_EQ(data.httpStatus, 401u);
        EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorInvalidToken);
    }
}

TEST_F(KeyServiceSignIn, TokenOfAnotherTenantIsAServerMismatch) {
    varnorv::rest::TenantSpec other;
    other.customerId = "Globex";
    other.domainId = "Docs";
    other.serviceUrl = kHost;
    other.keyBits = 1024;
    ASSERT_EQ(service_.AddTenant(other), VARNORV_REST_OK);
    AuthContext acme;
    RestCallData data;
    ASSERT_EQ(SignIn(&acme, &data), VARNORV_REST_OK);

    ClientSettings settings = {};
    EXPECT_EQ(getClientSettings(kHost, "Globex", "Docs", acme.accessToken, &settings, &data),
              VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 403u);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorTenantMismatch);

    AuthContext renewal = {};
    strcpy(renewal.refreshToken, acme.refreshToken);
    EXPECT_EQ(refreshToken(kHost, "Globex", "Docs", 1, &renewal, &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 403u);
    EXPECT_EQ(data.serviceError, varnorv::rest::kServiceErrorTenantMismatch);
    // A refused renewal does not use the token up.
    strcpy(renewal.refreshToken, acme.refreshToken);
    EXPECT_EQ(refreshToken(kHost, kCustomer, kDomain, 1, &renewal, &data), VARNORV_REST_OK);
}

TEST_F(KeyServiceSignIn, SettingsCarryTemplatePublicKeyAndItsKeyId) {
    varnorv::rest::TenantSpec description;
    description.customerId = "Initech";
    description.domainId = "Main";
    description.serviceUrl = "http://kms.acme.test";
    description.htmlTemplate = kTemplate;
    description.version = 1;
    description.extraText = "extra";
    description.extraText2 = "second extra";
    description.entryList = "a,,b";
    description.privateKey = kGivenPrivateKey;
    ASSERT_EQ(service_.AddTenant(description), VARNORV_REST_OK);
    ASSERT_EQ(service_.AddUser("Initech", "Main", "bob", "pw"), VARNORV_REST_OK);
    AuthContext context = {};
    strcpy(context.userName, "bob");
    strcpy(context.credential, "pw");
    RestCallData data;
    ASSERT_EQ(authenticate(kHost, "Initech", "Main", 0, &context, &data), VARNORV_REST_OK);

    ClientSettings settings = {};
    ASSERT_EQ(getClientSettingsWithVersion(kHost, "Initech", "Main", context.accessToken, 2, 1, 0,
                                           1, &settings, &data),
              VARNORV_REST_OK);
    std::vector<uint8_t> page = Unbase64(settings.htmlTemplate);
    EXPECT_EQ(std::string(page.begin(), page.end()), kTemplate);
    std::vector<uint8_t> extra = Unbase64(settings.extraText);
    EXPECT_EQ(std::string(extra.begin(), extra.end()), "extra");
    EXPECT_STREQ(settings.extraText2, "second extra");
    EXPECT_STREQ(settings.entryList, "a,,b");
    EXPECT_STREQ(settings.serverUrl, "http://kms.acme.test");
    EXPECT_EQ(settings.version, 1u);

    // The public key is the given key's, and the key id is Base64(SHA-256(DER)).
    EXPECT_EQ(std::string(settings.publicKey), service_.TenantPublicKey("initech", "main"));
    std::vector<uint8_t> der = Unbase64(settings.publicKey);
    ASSERT_FALSE(der.empty());
    std::vector<uint8_t> digest(32);
    uint32_t digestLength = 32;
    ASSERT_EQ(CalculateSHAsum(VARNORV_SHA256, der.data(), der.size(), digest.data(), &digestLength),
              32);
    EXPECT_EQ(std::string(settings.keyId), Base64(digest));
    varnorv::rest::ReleaseSettingsTexts(&settings);

    ASSERT_EQ(getClientSettings(kHost, "Initech", "Main", context.accessToken, &settings, &data),
              VARNORV_REST_OK);
    EXPECT_EQ(settings.entryList, nullptr);
    varnorv::rest::ReleaseSettingsTexts(&settings);
}

TEST_F(KeyServiceSignIn, CapabilitiesAnswerTheUserValueAndEachDocumentsPermission) {
    ASSERT_EQ(service_.AddUser(kCustomer, kDomain, "carol", "pw", {"carol-id", 0x15}),
              VARNORV_REST_OK);
    varnorv::rest::DocumentPolicy readOnly;
    readOnly.permission = 2;
    ASSERT_EQ(service_.SetDocumentPolicy(kCustomer, kDomain, "AAAAAAAA-0000-0000-0000-000000000000",
                                         readOnly),
              VARNORV_REST_OK);
    AuthContext context;
    RestCallData data;
    ASSERT_EQ(SignIn(&context, &data, "carol", "pw"), VARNORV_REST_OK);
    EXPECT_STREQ(context.userId, "carol-id");

    char first[] = "aaaaaaaa-0000-0000-0000-000000000000";
    char second[] = "bbbbbbbb-0000-0000-0000-000000000000";
    char* uuids[] = {first, second};
    UserCapabilities capabilities = {};
    ASSERT_EQ(getUserCapabilities(kHost, kCustomer, kDomain, context.accessToken, 0, uuids, 2,
                                  &capabilities, &data),
              VARNORV_REST_OK);
    EXPECT_EQ(capabilities.capabilities, 0x15u);
    ASSERT_EQ(capabilities.last - capabilities.first, 2);
    EXPECT_EQ(capabilities.first[0].permission, 2u);
    EXPECT_EQ(capabilities.first[1].permission, 1u);
    varnorv::rest::ReleasePermissions(&capabilities);
}

TEST_F(KeyServiceSignIn, StatusAndClientVersionAnswerAtTenantHostsOnly) {
    service_.SetClientVersionTexts({"2.0.0", "https://downloads.test", "", "x", "notes", "sixth"});
    RestClientVersionTexts texts = {};
    RestCallData data;
    ASSERT_EQ(getClientVersion(kHost, texts.text, &data), VARNORV_REST_OK);
    EXPECT_STREQ(texts.text[0], "2.0.0");
    EXPECT_STREQ(texts.text[4], "notes");
    EXPECT_EQ(getClientVersion("nowhere.test", texts.text, &data), VARNORV_REST_TRANSPORT_FAILURE);
}

TEST_F(KeyServiceSignIn, ProvisioningRefusesIncompleteOrClashingEntries) {
    varnorv::rest::TenantSpec description;
    description.customerId = kCustomer;
    description.domainId = kDomain;
    description.serviceUrl = "elsewhere.test";
    description.keyBits = 1024;
    EXPECT_EQ(service_.AddTenant(description), VARNORV_REST_ERR_INVALID_ARGUMENT);  // exists
    description.customerId = "New";
    description.serviceUrl = " / ";
    EXPECT_EQ(service_.AddTenant(description), VARNORV_REST_ERR_INVALID_ARGUMENT);  // no address
    description.serviceUrl = "elsewhere.test";
    description.keyBits = 512;
    EXPECT_EQ(service_.AddTenant(description), VARNORV_REST_ERR_INVALID_ARGUMENT);
    description.keyBits = 1024;
    description.privateKey = "bm90IGEga2V5";
    EXPECT_EQ(service_.AddTenant(description), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(service_.TenantPublicKey("New", kDomain).empty());

    EXPECT_EQ(service_.AddUser(kCustomer, kDomain, kUser, "x"), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(service_.AddUser("Nobody", kDomain, "dave", "x"), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(service_.AddUser(kCustomer, kDomain, std::string(128, 'n'), "x"),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(service_.AddUser(kCustomer, kDomain, "", "x"), VARNORV_REST_ERR_INVALID_ARGUMENT);
}

TEST(DefaultKeyService, AnswersWhileNoBackendIsInstalled) {
    varnorv::rest::SetBackend(nullptr);
    EXPECT_EQ(varnorv::rest::GetBackend(), &varnorv::rest::DefaultKeyService());
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
    // Nothing is built in: no tenant, so no host answers.
    EXPECT_EQ(getORVCloudRestAPIStatus(kHost, nullptr), VARNORV_REST_TRANSPORT_FAILURE);
    deinitZAVRestClient();
}
