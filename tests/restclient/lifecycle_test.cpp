#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/scripted_backend.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"

using varnorv_test::ScopedBackend;
using varnorv_test::ScriptedBackend;

namespace {

struct NamedCall {
    const char* name;
    std::function<int32_t()> run;
};

// Every service call once, with valid arguments.
std::vector<NamedCall> AllServiceCalls() {
    return {
        {"status", [] { return getORVCloudRestAPIStatus("kms.test", nullptr); }},
        {"authenticate",
         [] {
             AuthContext context = {};
             strcpy(context.userName, "alice");
             strcpy(context.credential, "secret");
             return authenticate("kms.test", "c", "d", 0, &context, nullptr);
         }},
        {"refreshToken",
         [] {
             AuthContext context = {};
             strcpy(context.refreshToken, "r");
             return refreshToken("kms.test", "c", "d", 0, &context, nullptr);
         }},
        {"getUserCapabilities",
         [] {
             UserCapabilities capabilities = {};
             return getUserCapabilities("kms.test", "c", "d", "t", 0, nullptr, 0, &capabilities,
                                        nullptr);
         }},
        {"getClientSettings",
         [] {
             ClientSettings settings = {};
             return getClientSettings("kms.test", "c", "d", "t", &settings, nullptr);
         }},
        {"getClientSettingsWithVersion",
         [] {
             ClientSettings settings = {};
             return getClientSettingsWithVersion("kms.test", "c", "d", "t", 2, 0, 0, 1, &settings,
                                                 nullptr);
         }},
        {"getClientVersion",
         [] {
             RestClientVersionTexts texts = {};
             return getClientVersion("kms.test", texts.text, nullptr);
         }},
        {"registerDocument",
         [] {
             static DocumentRequest request = {};
             return registerDocument("kms.test", "c", "d", "t", &request, nullptr);
         }},
        {"unlockDocument",
         [] {
             static DocumentRequest request = {};
             UnlockResponse response = {};
             return unlockDocument("kms.test", "c", "d", "t", &request, &response, nullptr);
         }},
    };
}

RestClientConfiguration Configuration(uint32_t timeout) {
    RestClientConfiguration configuration = {};
    configuration.size = sizeof(configuration);
    configuration.requestTimeoutSeconds = timeout;
    return configuration;
}

RestProxySettings Proxy(uint32_t mode, const char* url) {
    RestProxySettings proxy = {};
    proxy.size = sizeof(proxy);
    proxy.mode = mode;
    strcpy(proxy.proxyUrl, url);
    return proxy;
}

class ClientLifecycle : public ::testing::Test {
  protected:
    void TearDown() override { deinitZAVRestClient(); }
    ScriptedBackend backend_;
    ScopedBackend installed_{&backend_};
};

}  // namespace

TEST_F(ClientLifecycle, EveryServiceCallBeforeStartIsRefusedWithoutReachingTheBackend) {
    for (const NamedCall& call : AllServiceCalls()) {
        EXPECT_EQ(call.run(), VARNORV_REST_ERR_NOT_INITIALISED) << call.name;
    }
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(ClientLifecycle, EveryServiceCallAfterStopIsRefused) {
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
    deinitZAVRestClient();
    for (const NamedCall& call : AllServiceCalls()) {
        EXPECT_EQ(call.run(), VARNORV_REST_ERR_NOT_INITIALISED) << call.name;
    }
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(ClientLifecycle, OfflineClientSendsNothing) {
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 1, nullptr), VARNORV_REST_OK);
    for (const NamedCall& call : AllServiceCalls()) {
        EXPECT_EQ(call.run(), VARNORV_REST_ERR_OFFLINE) << call.name;
    }
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(ClientLifecycle, StartedClientPassesEveryCallToTheBackend) {
    ASSERT_EQ(initZAVRestClient(nullptr, 7, 0, nullptr), VARNORV_REST_OK);
    for (const NamedCall& call : AllServiceCalls()) {
        EXPECT_EQ(call.run(), VARNORV_REST_OK) << call.name;
    }
    EXPECT_EQ(backend_.Calls().size(), AllServiceCalls().size());
}

TEST_F(ClientLifecycle, StartKeepsFlagsAndConfigurationUntilStop) {
    RestClientConfiguration configuration = Configuration(12);
    int marker = 0;
    ASSERT_EQ(initZAVRestClient(&marker, 5, 0, &configuration), VARNORV_REST_OK);
    varnorv::rest::ClientStatus status = varnorv::rest::GetClientStatus();
    EXPECT_TRUE(status.initialised);
    EXPECT_FALSE(status.offline);
    EXPECT_EQ(status.clientFlag, 5);
    EXPECT_TRUE(status.hasConfiguration);
    EXPECT_EQ(status.configuration.requestTimeoutSeconds, 12u);

    terminateCCApiServer();
    status = varnorv::rest::GetClientStatus();
    EXPECT_FALSE(status.initialised);
    EXPECT_FALSE(status.hasConfiguration);
    EXPECT_EQ(status.clientFlag, 0);
}

TEST_F(ClientLifecycle, RestartReplacesTheEarlierStart) {
    ASSERT_EQ(initZAVRestClient(nullptr, 1, 1, nullptr), VARNORV_REST_OK);
    ASSERT_EQ(initZAVRestClient(nullptr, 2, 0, nullptr), VARNORV_REST_OK);
    varnorv::rest::ClientStatus status = varnorv::rest::GetClientStatus();
    EXPECT_FALSE(status.offline);
    EXPECT_EQ(status.clientFlag, 2);
}

TEST_F(ClientLifecycle, MalformedConfigurationIsRefusedAtStartWithAFatalCode) {
    constexpr int32_t kRefused = VARNORV_REST_START_FAILED + VARNORV_REST_ERR_INVALID_ARGUMENT;
    RestClientConfiguration wrongSize = Configuration(0);
    wrongSize.size = 16;
    EXPECT_EQ(initZAVRestClient(nullptr, 0, 0, &wrongSize), kRefused);
    RestClientConfiguration reservedSet = Configuration(0);
    reservedSet.reserved[3] = 1;
    EXPECT_EQ(initZAVRestClient(nullptr, 0, 0, &reservedSet), kRefused);
    EXPECT_FALSE(varnorv::rest::GetClientStatus().initialised);
}

TEST_F(ClientLifecycle, RefusedRestartLeavesNothingRunning) {
    ASSERT_EQ(initZAVRestClient(nullptr, 1, 1, nullptr), VARNORV_REST_OK);
    RestClientConfiguration wrongSize = Configuration(0);
    wrongSize.size = 16;
    EXPECT_LE(initZAVRestClient(nullptr, 0, 0, &wrongSize), -20000);
    EXPECT_FALSE(varnorv::rest::GetClientStatus().initialised);
}

TEST_F(ClientLifecycle, SetConfigurationAppliesOrResetsByMode) {
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
    RestClientConfiguration configuration = Configuration(40);
    EXPECT_EQ(setConfiguration(&configuration, 0, 0, 0, VARNORV_CONFIGURATION_APPLY),
              VARNORV_REST_OK);
    EXPECT_EQ(varnorv::rest::GetClientStatus().configuration.requestTimeoutSeconds, 40u);
    EXPECT_EQ(setConfiguration(nullptr, 0, 0, 0, VARNORV_CONFIGURATION_DEFAULTS), VARNORV_REST_OK);
    EXPECT_FALSE(varnorv::rest::GetClientStatus().hasConfiguration);

    EXPECT_EQ(setConfiguration(nullptr, 0, 0, 0, VARNORV_CONFIGURATION_APPLY),
              VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(setConfiguration(&configuration, 0, 0, 0, 1), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(setConfiguration(&configuration, 1, 0, 0, 0), VARNORV_REST_ERR_INVALID_ARGUMENT);
}

TEST_F(ClientLifecycle, SettingsCallsBeforeStartAreRefused) {
    RestClientConfiguration configuration = Configuration(1);
    EXPECT_EQ(setConfiguration(&configuration, 0, 0, 0, 0), VARNORV_REST_ERR_NOT_INITIALISED);
    EXPECT_EQ(setProxySettings(nullptr), VARNORV_REST_ERR_NOT_INITIALISED);
}

TEST_F(ClientLifecycle, ProxySettingsAreCheckedAndKept) {
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
    EXPECT_EQ(setProxySettings(nullptr), VARNORV_REST_OK);
    EXPECT_FALSE(varnorv::rest::GetClientStatus().hasProxySettings);

    RestProxySettings manual = Proxy(VARNORV_PROXY_MANUAL, "proxy.test:3128");
    EXPECT_EQ(setProxySettings(&manual), VARNORV_REST_OK);
    varnorv::rest::ClientStatus status = varnorv::rest::GetClientStatus();
    EXPECT_TRUE(status.hasProxySettings);
    EXPECT_STREQ(status.proxySettings.proxyUrl, "proxy.test:3128");

    struct {
        const char* what;
        RestProxySettings proxy;
    } refused[] = {
        {"manual without url", Proxy(VARNORV_PROXY_MANUAL, "")},
        {"unknown mode", Proxy(3, "proxy.test:1")},
        {"wrong size", Proxy(VARNORV_PROXY_DIRECT, "")},
        {"unterminated url", Proxy(VARNORV_PROXY_MANUAL, "p")},
    };
    refused[2].proxy.size = 8;
    memset(refused[3].proxy.proxyUrl, 'p', sizeof(refused[3].proxy.proxyUrl));
    for (const auto& entry : refused) {
        EXPECT_EQ(setProxySettings(&entry.proxy), VARNORV_REST_ERR_INVALID_ARGUMENT) << entry.what;
    }
    EXPECT_STREQ(varnorv::rest::GetClientStatus().proxySettings.proxyUrl, "proxy.test:3128");
}

TEST_F(ClientLifecycle, SystemProxyThatTheEnvironmentDoesNotNameIsAppliedWithAWarning) {
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};
    for (const char* name : names) {
        unsetenv(name);
    }
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
    RestProxySettings system = Proxy(VARNORV_PROXY_SYSTEM, "");
    EXPECT_EQ(setProxySettings(&system), VARNORV_REST_WARN_NO_SYSTEM_PROXY);
    EXPECT_TRUE(varnorv::rest::GetClientStatus().hasProxySettings);
    for (const char* name : names) {
        setenv(name, "http://proxy.test:3128", 1);
        EXPECT_EQ(setProxySettings(&system), VARNORV_REST_OK) << name;
        unsetenv(name);
    }
}

TEST_F(ClientLifecycle, DebugLevelIsKeptAcrossStopsAndNegativeLevelsAreRefused) {
    EXPECT_EQ(setDebugLevel(1), VARNORV_REST_OK);
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
    deinitZAVRestClient();
    EXPECT_EQ(varnorv::rest::GetClientStatus().debugLevel, 1);
    EXPECT_EQ(setDebugLevel(9), VARNORV_REST_OK);
    EXPECT_EQ(varnorv::rest::GetClientStatus().debugLevel, 2);
    EXPECT_EQ(setDebugLevel(-1), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(varnorv::rest::GetClientStatus().debugLevel, 2);
    EXPECT_EQ(setDebugLevel(0), VARNORV_REST_OK);
}

TEST_F(ClientLifecycle, DebugOutputNeverShowsTokensOrCredentials) {
    ASSERT_EQ(initZAVRestClient(nullptr, 0, 0, nullptr), VARNORV_REST_OK);
    ASSERT_EQ(setDebugLevel(2), VARNORV_REST_OK);
    backend_.Push(varnorv_test::ServiceCall::kAuthenticate,
                  varnorv_test::Answer::Error(401, 1001, "bad credential sekrit-credential"));
    ::testing::internal::CaptureStderr();
    AuthContext context = {};
    strcpy(context.userName, "alice");
    strcpy(context.credential, "sekrit-credential");
    EXPECT_EQ(authenticate("kms.test", "c", "d", 0, &context, nullptr), VARNORV_REST_ERROR_ANSWER);
    UserCapabilities capabilities = {};
    getUserCapabilities("kms.test", "c", "d", "sekrit-token", 0, nullptr, 0, &capabilities,
                        nullptr);
    std::string output = ::testing::internal::GetCapturedStderr();
    setDebugLevel(0);
    EXPECT_NE(output.find("authenticate"), std::string::npos);
    EXPECT_NE(output.find("http=401"), std::string::npos);
    EXPECT_EQ(output.find("sekrit"), std::string::npos);
}
