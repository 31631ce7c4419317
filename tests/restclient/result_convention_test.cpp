#include <gtest/gtest.h>
#include <string.h>

#include <stdexcept>
#include <string>

#include "rest_fixture.h"

using varnorv_test::Answer;
using varnorv_test::AnswerBlocks;
using varnorv_test::RecordedCall;
using varnorv_test::ServiceCall;

namespace {

RestCallData Dirty() {
    RestCallData data;
    memset(&data, 0x5a, sizeof(data));
    return data;
}

int32_t Settings(ClientSettings* settings, RestCallData* data) {
    return getClientSettingsWithVersion("kms.test", "c", "d", "t", 2, 0, 0, 1, settings, data);
}

}  // namespace

using ResultConvention = RestClientTest;

TEST_F(ResultConvention, ErrorAnswerFillsTheCallersBlockAndNothingElse) {
    backend_.Push(ServiceCall::kStatus, Answer::Error(403, 1002, "Invalid token"));
    RestCallData data = Dirty();
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(data.httpStatus, 403u);
    EXPECT_EQ(data.serviceError, 1002);
    EXPECT_STREQ(data.responseText, "Invalid token");
    for (uint8_t byte : data.reserved) {
        ASSERT_EQ(byte, 0);
    }
}

TEST_F(ResultConvention, TransportFailureKeepsItsHttpStatus) {
    backend_.Push(ServiceCall::kStatus, Answer::Transport(502));
    backend_.Push(ServiceCall::kStatus, Answer::Transport());
    RestCallData data = Dirty();
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", &data), VARNORV_REST_TRANSPORT_FAILURE);
    EXPECT_EQ(data.httpStatus, 502u);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", &data), VARNORV_REST_TRANSPORT_FAILURE);
    EXPECT_EQ(data.httpStatus, 0u);
    EXPECT_EQ(data.serviceError, 0);
}

TEST_F(ResultConvention, CallsWithoutResultBlockStillWork) {
    backend_.Push(ServiceCall::kStatus, Answer::Error(500, 0, "down"));
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_OK);
}

TEST_F(ResultConvention, BackendResultsOutsideTheConventionBecomeClientFailures) {
    backend_.Push(ServiceCall::kStatus, Answer::ClientFailure(-42));
    backend_.Push(ServiceCall::kStatus, Answer::ClientFailure(3));
    backend_.Push(ServiceCall::kStatus,
                  Answer::Success([](const RecordedCall&, const AnswerBlocks&) -> int32_t {
                      throw std::runtime_error("backend broke");
                  }));
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), -42);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_ERR_BACKEND);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_ERR_BACKEND);
}

TEST_F(ResultConvention, OverlongErrorTextIsCutInsideTheField) {
    backend_.Push(ServiceCall::kStatus, Answer::Error(400, 0, std::string(5000, 'x')));
    RestCallData data = Dirty();
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", &data), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(strlen(data.responseText), sizeof(data.responseText) - 1);
}

TEST_F(ResultConvention, MissingArgumentsAreRefusedBeforeTheBackend) {
    AuthContext context = {};
    UserCapabilities capabilities = {};
    ClientSettings settings = {};
    DocumentRequest request = {};
    UnlockResponse response = {};
    char* uuids[] = {nullptr};
    EXPECT_EQ(getORVCloudRestAPIStatus(nullptr, nullptr), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(getORVCloudRestAPIStatus("", nullptr), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(authenticate("kms.test", nullptr, "d", 0, &context, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(authenticate("kms.test", "c", "d", 0, nullptr, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(refreshToken("kms.test", "c", "d", 0, &context, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);  // no refresh token
    EXPECT_EQ(getUserCapabilities("kms.test", "c", "d", "t", 0, uuids, 1, &capabilities, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(getUserCapabilities("kms.test", "c", "d", "t", 0, uuids, -1, &capabilities, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(getClientSettings("kms.test", "c", "d", nullptr, &settings, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(getClientVersion("kms.test", nullptr, nullptr), VARNORV_REST_ERR_INVALID_ARGUMENT);
    request.requestListCount = 2;
    EXPECT_EQ(registerDocument("kms.test", "c", "d", "t", &request, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(unlockDocument("kms.test", "c", "d", "t", &request, nullptr, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    (void)response;
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(ResultConvention, UnterminatedSignInInputIsRefused) {
    AuthContext context = {};
    memset(context.userName, 'a', sizeof(context.userName));
    EXPECT_EQ(authenticate("kms.test", "c", "d", 0, &context, nullptr),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(backend_.Count(ServiceCall::kAuthenticate), 0u);
}

TEST_F(ResultConvention, CredentialIsWipedWhateverTheOutcome) {
    backend_.Push(ServiceCall::kAuthenticate, Answer::Error(401, 1001, "no"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        AuthContext context = {};
        strcpy(context.userName, "alice");
        strcpy(context.credential, "open sesame");
        authenticate("kms.test", "c", "d", 0, &context, nullptr);
        for (char c : context.credential) {
            ASSERT_EQ(c, '\0') << "attempt " << attempt;
        }
    }
    // The backend saw the credential before it was wiped.
    EXPECT_STREQ(backend_.Calls(ServiceCall::kAuthenticate)[0].authContext->credential,
                 "open sesame");
}

TEST_F(ResultConvention, FailedSignInLeavesNoIssuedTokens) {
    backend_.Push(ServiceCall::kRefreshToken,
                  Answer::Success([](const RecordedCall&, const AnswerBlocks& out) {
                      strcpy(out.authContext->accessToken, "half-issued");
                      out.authContext->accessExpiry = 99;
                      return VARNORV_REST_TRANSPORT_FAILURE;
                  }));
    AuthContext context = {};
    strcpy(context.refreshToken, "refresh-me");
    EXPECT_EQ(refreshToken("kms.test", "c", "d", 1, &context, nullptr),
              VARNORV_REST_TRANSPORT_FAILURE);
    EXPECT_EQ(context.accessToken[0], '\0');
    EXPECT_EQ(context.accessExpiry, 0);
    EXPECT_STREQ(context.refreshToken, "refresh-me");
}

TEST_F(ResultConvention, UnterminatedSignInAnswerIsRefusedWhole) {
    backend_.Push(ServiceCall::kAuthenticate,
                  Answer::Success([](const RecordedCall&, const AnswerBlocks& out) {
                      memset(out.authContext->accessToken, 'a',
                             sizeof(out.authContext->accessToken));
                      strcpy(out.authContext->refreshToken, "r");
                      return VARNORV_REST_OK;
                  }));
    AuthContext context = {};
    EXPECT_EQ(authenticate("kms.test", "c", "d", 0, &context, nullptr), VARNORV_REST_ERR_BACKEND);
    EXPECT_EQ(context.accessToken[0], '\0');
    EXPECT_EQ(context.refreshToken[0], '\0');
}

TEST_F(ResultConvention, SettingsTextsOfAFailedCallAreReleased) {
    backend_.Push(ServiceCall::kClientSettings,
                  Answer::Success([](const RecordedCall&, const AnswerBlocks& out) {
                      out.settings->htmlTemplate = varnorv::rest::AllocateText("PGh0bWw+", 8);
                      out.settings->extraText = varnorv::rest::AllocateText("eA==", 4);
                      out.settings->entryList = varnorv::rest::AllocateText("a,b", 3);
                      out.data->httpStatus = 500;
                      return VARNORV_REST_ERROR_ANSWER;
                  }));
    ClientSettings settings = {};
    EXPECT_EQ(Settings(&settings, nullptr), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(settings.htmlTemplate, nullptr);
    EXPECT_EQ(settings.extraText, nullptr);
    EXPECT_EQ(settings.entryList, nullptr);
}

TEST_F(ResultConvention, UnversionedSettingsNeverCarryAnEntryList) {
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
        stored.htmlTemplate = "PGh0bWw+";
        stored.hasEntryList = true;
        stored.entryList = "a,b";
    });
    backend_.SetDefault(ServiceCall::kClientSettings,
                        Answer::Success([](const RecordedCall&, const AnswerBlocks& out) {
                            out.settings->entryList = varnorv::rest::AllocateText("x", 1);
                            return VARNORV_REST_OK;
                        }));
    ClientSettings settings = {};
    ASSERT_EQ(getClientSettings("kms.test", "c", "d", "t", &settings, nullptr), VARNORV_REST_OK);
    EXPECT_EQ(settings.entryList, nullptr);
    EXPECT_FALSE(backend_.Calls(ServiceCall::kClientSettings)[0].query.withEntryList);
    varnorv::rest::ReleaseSettingsTexts(&settings);
}

TEST_F(ResultConvention, VersionedSettingsPassTheQueryOn) {
    ClientSettings settings = {};
    ASSERT_EQ(
        getClientSettingsWithVersion("kms.test", "c", "d", "t", 1, 1, 1, 0, &settings, nullptr),
        VARNORV_REST_OK);
    RecordedCall call = backend_.Calls(ServiceCall::kClientSettings).at(0);
    EXPECT_EQ(call.function, "getClientSettingsWithVersion");
    EXPECT_EQ(call.query.version, 1u);
    EXPECT_TRUE(call.query.requireExtra);
    EXPECT_TRUE(call.query.agentless);
    EXPECT_FALSE(call.query.versionGiven);
    EXPECT_TRUE(call.query.withEntryList);
    varnorv::rest::ReleaseSettingsTexts(&settings);
}

TEST_F(ResultConvention, CapabilityStorageOfAFailedCallIsReleased) {
    backend_.Push(ServiceCall::kUserCapabilities,
                  Answer::Success([](const RecordedCall&, const AnswerBlocks& out) {
                      out.capabilities->capabilities = 7;
                      varnorv::rest::AllocatePermissions(out.capabilities, 3);
                      return VARNORV_REST_ERROR_ANSWER;
                  }));
    UserCapabilities capabilities = {};
    EXPECT_EQ(getUserCapabilities("kms.test", "c", "d", "t", 0, nullptr, 0, &capabilities, nullptr),
              VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(capabilities.first, nullptr);
    EXPECT_EQ(capabilities.last, nullptr);
    EXPECT_EQ(capabilities.capabilities, 0u);
}

TEST_F(ResultConvention, CapabilitiesWithoutDocumentArrayIgnoreTheCount) {
    UserCapabilities capabilities = {};
    ASSERT_EQ(getUserCapabilities("kms.test", "c", "d", "t", 0, nullptr, 2, &capabilities, nullptr),
              VARNORV_REST_OK);
    EXPECT_TRUE(backend_.Calls(ServiceCall::kUserCapabilities).at(0).uuids.empty());
}

TEST_F(ResultConvention, CapabilityElementsAreReleasedWithGlobalDelete) {
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
        stored.capabilities = 9;
        stored.permissions = {1, 0, 2};
    });
    char first[] = "11111111-1111-1111-1111-111111111111";
    char* uuids[] = {first};
    UserCapabilities capabilities = {};
    ASSERT_EQ(getUserCapabilities("kms.test", "c", "d", "t", 3, uuids, 1, &capabilities, nullptr),
              VARNORV_REST_OK);
    EXPECT_EQ(capabilities.capabilities, 9u);
    ASSERT_EQ(capabilities.last - capabilities.first, 3);
    EXPECT_EQ(capabilities.first[2].permission, 2u);
    RecordedCall call = backend_.Calls(ServiceCall::kUserCapabilities).at(0);
    EXPECT_EQ(call.clientFlag, 3);
    EXPECT_EQ(call.uuids, std::vector<std::string>{first});
    ::operator delete(static_cast<void*>(capabilities.first));
}

TEST_F(ResultConvention, UnterminatedVersionTextIsRefusedAndTheTextsCleared) {
    backend_.Push(ServiceCall::kClientVersion,
                  Answer::Success([](const RecordedCall&, const AnswerBlocks& out) {
                      strcpy(out.versionTexts[0], "1.0");
                      memset(out.versionTexts[4], 'v', VARNORV_REST_VERSION_TEXT_SIZE);
                      return VARNORV_REST_OK;
                  }));
    RestClientVersionTexts texts = {};
    EXPECT_EQ(getClientVersion("kms.test", texts.text, nullptr), VARNORV_REST_ERR_BACKEND);
    EXPECT_EQ(texts.text[0][0], '\0');
    EXPECT_EQ(texts.text[4][0], '\0');
}

TEST_F(ResultConvention, FailedUnlockLeavesNoKeyInTheAnswer) {
    backend_.Push(ServiceCall::kUnlockDocument,
                  Answer::Success([](const RecordedCall&, const AnswerBlocks& out) {
                      strcpy(out.unlockResponse->documentKey, "c2VjcmV0");
                      return VARNORV_REST_ERROR_ANSWER;
                  }));
    DocumentRequest request = {};
    UnlockResponse response;
    memset(&response, 0x11, sizeof(response));
    EXPECT_EQ(unlockDocument("kms.test", "c", "d", "t", &request, &response, nullptr),
              VARNORV_REST_ERROR_ANSWER);
    for (char c : response.documentKey) {
        ASSERT_EQ(c, '\0');
    }
}
