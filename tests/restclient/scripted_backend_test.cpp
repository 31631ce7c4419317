#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "rest_fixture.h"

using varnorv_test::Answer;
using varnorv_test::AnswerBlocks;
using varnorv_test::RecordedCall;
using varnorv_test::ScopedBackend;
using varnorv_test::ScriptedBackend;
using varnorv_test::ServiceCall;

using ScriptedAnswers = RestClientTest;

TEST_F(ScriptedAnswers, QueuedAnswersComeFirstThenTheDefault) {
    backend_.Push(ServiceCall::kStatus, Answer::Error(503, 0, "busy"));
    backend_.Push(ServiceCall::kStatus, Answer::Transport(0));
    backend_.SetDefault(ServiceCall::kStatus, Answer::ClientFailure(-9));
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_TRANSPORT_FAILURE);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), -9);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), -9);
    EXPECT_EQ(backend_.Count(ServiceCall::kStatus), 4u);
}

TEST_F(ScriptedAnswers, StoredBlocksAnswerSuccess) {
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
        strcpy(stored.signIn.accessToken, "access");
        strcpy(stored.signIn.secondToken, "second");
        stored.signIn.accessExpiry = 77;
        stored.htmlTemplate = "PGh0bWw+";
        stored.publicKey = "cGs=";
        stored.keyId = "kid";
        stored.serverUrl = "https://kms.test";
        stored.version = 1;
        stored.hasExtraText = true;
        stored.extraText = "eA==";
        stored.versionTexts = {"one", "two", "", "x", "five"};
        stored.unlock.permissionBytes[5] = 1;
        stored.unlock.validitySeconds = 3600;
        strcpy(stored.unlock.documentKey, "a2V5");
    });
    AuthContext context = {};
    ASSERT_EQ(authenticate("kms.test", "c", "d", 0, &context, nullptr), VARNORV_REST_OK);
    EXPECT_STREQ(context.accessToken, "access");
    EXPECT_EQ(context.accessExpiry, 77);

    ClientSettings settings = {};
    ASSERT_EQ(
        getClientSettingsWithVersion("kms.test", "c", "d", "t", 1, 0, 0, 1, &settings, nullptr),
        VARNORV_REST_OK);
    EXPECT_STREQ(settings.htmlTemplate, "PGh0bWw+");
    EXPECT_STREQ(settings.keyId, "kid");
    EXPECT_STREQ(settings.serverUrl, "https://kms.test");
    EXPECT_EQ(settings.version, 1u);
    EXPECT_STREQ(settings.extraText, "eA==");
    EXPECT_EQ(settings.entryList, nullptr);
    varnorv::rest::ReleaseSettingsTexts(&settings);

    RestClientVersionTexts texts = {};
    ASSERT_EQ(getClientVersion("kms.test", texts.text, nullptr), VARNORV_REST_OK);
    EXPECT_STREQ(texts.text[1], "two");
    EXPECT_STREQ(texts.text[4], "five");

    DocumentRequest request = {};
    UnlockResponse response = {};
    ASSERT_EQ(unlockDocument("kms.test", "c", "d", "t", &request, &response, nullptr),
              VARNORV_REST_OK);
    EXPECT_EQ(response.permissionBytes[5], 1);
    EXPECT_EQ(response.validitySeconds, 3600);
    EXPECT_STREQ(response.documentKey, "a2V5");
}

TEST_F(ScriptedAnswers, RecordsWhatTheClientSent) {
    DocumentRequest request = {};
    strcpy(request.serverHeaderText, "PHd6dGRvYy8+");
    strcpy(request.requestText2, "second");
    char x[] = "x";
    char y[] = "y";
    char* list[] = {x, y};
    request.requestList = list;
    request.requestListCount = 2;
    request.editRequest = 1;
    ASSERT_EQ(registerDocument("kms.test", "cust", "dom", "token-1", &request, nullptr),
              VARNORV_REST_OK);

    RecordedCall call = backend_.Calls(ServiceCall::kRegisterDocument).at(0);
    EXPECT_EQ(call.function, "registerDocument");
    EXPECT_EQ(call.host, "kms.test");
    EXPECT_EQ(call.customerId, "cust");
    EXPECT_EQ(call.domainId, "dom");
    EXPECT_EQ(call.accessToken, "token-1");
    ASSERT_NE(call.request, nullptr);
    EXPECT_STREQ(call.request->serverHeaderText, "PHd6dGRvYy8+");
    EXPECT_STREQ(call.request->requestText2, "second");
    EXPECT_EQ(call.request->editRequest, 1);
    EXPECT_EQ(call.request->requestList, nullptr);
    EXPECT_EQ(call.registrationList, (std::vector<std::string>{"x", "y"}));
}

TEST_F(ScriptedAnswers, ForwardReachesTheFallbackAndIsRecordedByBoth) {
    ScriptedBackend outer(&backend_);
    ScopedBackend installed(&outer);
    outer.Push(ServiceCall::kStatus, Answer::Error(401, 1014, "Token expired"));
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_OK);
    EXPECT_EQ(outer.Count(ServiceCall::kStatus), 2u);
    EXPECT_EQ(backend_.Count(ServiceCall::kStatus), 1u);
}

TEST_F(ScriptedAnswers, ForwardWithoutFallbackIsAClientFailure) {
    backend_.Push(ServiceCall::kStatus, Answer::Forward());
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_ERR_NO_BACKEND);
}

TEST_F(ScriptedAnswers, ClearForgetsCallsAndQueuedAnswers) {
    backend_.Push(ServiceCall::kStatus, Answer::Transport(0));
    getORVCloudRestAPIStatus("kms.test", nullptr);
    backend_.Push(ServiceCall::kStatus, Answer::Transport(0));
    backend_.Clear();
    EXPECT_TRUE(backend_.Calls().empty());
    EXPECT_EQ(getORVCloudRestAPIStatus("kms.test", nullptr), VARNORV_REST_OK);
}
