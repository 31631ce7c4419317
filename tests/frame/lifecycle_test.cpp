#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "frame/library_state.h"
#include "frame/result_mapping.h"
#include "frame/server_info.h"
#include "support/scripted_backend.h"
#include "varnorv/restclient.h"
#include "varnorv/restclient_backend.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using varnorv::rest::ClientStatus;
using varnorv::rest::GetClientStatus;

RestClientConfiguration ValidConfiguration() {
    RestClientConfiguration configuration = {};
    configuration.size = sizeof(configuration);
    configuration.requestTimeoutSeconds = 5;
    return configuration;
}

RestProxySettings ManualProxy() {
    RestProxySettings proxy = {};
    proxy.size = sizeof(proxy);
    proxy.mode = VARNORV_PROXY_MANUAL;
    strcpy(proxy.proxyUrl, "proxy.example:3128");
    return proxy;
}

// The system's proxy while the environment names none: the client applies it with a warning.
RestProxySettings SystemProxyWithoutOne() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        unsetenv(name);
    }
    RestProxySettings proxy = {};
    proxy.size = sizeof(proxy);
    proxy.mode = VARNORV_PROXY_SYSTEM;
    return proxy;
}

// A manual proxy without its address: the client refuses the block.
RestProxySettings RefusedProxy() {
    RestProxySettings proxy = ManualProxy();
    proxy.proxyUrl[0] = '\0';
    return proxy;
}

bool PublicKeyTextIsZero() {
    const UnlockSessionKey& key = LibraryState::SessionKey();
    for (char c : key.publicKeyText) {
        if (c != 0) {
            return false;
        }
    }
    return true;
}

// Bits of the RSA key whose Base64 DER SubjectPublicKeyInfo the text holds; 0 when it is none.
int RsaBitsOfPublicKeyText(const char* text) {
    std::vector<unsigned char> der(strlen(text));
    const int decoded = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(text),
                                        static_cast<int>(strlen(text)));
    if (decoded <= 0) {
        return 0;
    }
    size_t length = static_cast<size_t>(decoded);
    for (const char* end = text + strlen(text); end > text && end[-1] == '='; --end) {
        --length;
    }
    const unsigned char* cursor = der.data();
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &cursor, static_cast<long>(length));
    if (key == nullptr) {
        return 0;
    }
    const int bits = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? EVP_PKEY_get_bits(key) : 0;
    EVP_PKEY_free(key);
    return bits;
}

// Stands in for the host's cache object: the frame only keeps the pointer.
ZAVCacheProvider* SomeProvider() {
    static int object;
    return reinterpret_cast<ZAVCacheProvider*>(&object);
}

class Lifecycle : public testing::Test {
  protected:
    void TearDown() override { CleanupZAVLib(); }
};

TEST_F(Lifecycle, InitStoresArgumentsAndStartsClientWithoutKeyPair) {
    ASSERT_EQ(InitZAVLib(SomeProvider(), 3, 0, nullptr, nullptr), ZAV_OK);
    EXPECT_EQ(LibraryState::CacheProvider(), SomeProvider());
    EXPECT_EQ(LibraryState::ClientFlag(), 3);
    EXPECT_EQ(LibraryState::OfflineMode(), 0);
    const ClientStatus status = GetClientStatus();
    EXPECT_TRUE(status.initialised);
    EXPECT_EQ(status.clientFlag, 3);
    EXPECT_FALSE(status.hasConfiguration);
    EXPECT_FALSE(status.hasProxySettings);
    EXPECT_EQ(LibraryState::SessionKey().rsaContext, nullptr);
    EXPECT_TRUE(PublicKeyTextIsZero());
}

TEST_F(Lifecycle, InitPassesOfflineModeAndProxySettings) {
    const RestProxySettings proxy = ManualProxy();
    ASSERT_EQ(InitZAVLib(nullptr, 0, 1, nullptr, &proxy), ZAV_OK);
    EXPECT_EQ(LibraryState::OfflineMode(), 1);
    const ClientStatus status = GetClientStatus();
    EXPECT_TRUE(status.initialised);
    EXPECT_TRUE(status.offline);
    ASSERT_TRUE(status.hasProxySettings);
    EXPECT_STREQ(status.proxySettings.proxyUrl, "proxy.example:3128");
}

TEST_F(Lifecycle, InitWithConfigurationMakesKeyPairAndCleanupWipesIt) {
    const RestClientConfiguration configuration = ValidConfiguration();
    ASSERT_EQ(InitZAVLib(SomeProvider(), 0, 0, &configuration, nullptr), ZAV_OK);
    const ClientStatus status = GetClientStatus();
    EXPECT_TRUE(status.hasConfiguration);
    EXPECT_EQ(status.configuration.requestTimeoutSeconds, 5u);

    const UnlockSessionKey& key = LibraryState::SessionKey();
    ASSERT_NE(key.rsaContext, nullptr);
    ASSERT_NE(memchr(key.publicKeyText, '\0', sizeof(key.publicKeyText)), nullptr);
    EXPECT_EQ(RsaBitsOfPublicKeyText(key.publicKeyText), 4096);

    // Starting again keeps the key pair that exists.
    CryptoContext* const first = key.rsaContext;
    const std::string firstText = key.publicKeyText;
    ASSERT_EQ(InitZAVLib(SomeProvider(), 0, 0, &configuration, nullptr), ZAV_OK);
    EXPECT_EQ(key.rsaContext, first);
    EXPECT_EQ(std::string(key.publicKeyText), firstText);

    CleanupZAVLib();
    EXPECT_EQ(key.rsaContext, nullptr);
    EXPECT_TRUE(PublicKeyTextIsZero());
    EXPECT_EQ(LibraryState::CacheProvider(), nullptr);
    EXPECT_FALSE(GetClientStatus().initialised);
}

TEST_F(Lifecycle, EnsureUnlockSessionKeyMakesThePairOnce) {
    ASSERT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK);
    ASSERT_EQ(LibraryState::SessionKey().rsaContext, nullptr);
    EnsureUnlockSessionKey();
    CryptoContext* const made = LibraryState::SessionKey().rsaContext;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RsaBitsOfPublicKeyText(LibraryState::SessionKey().publicKeyText), 4096);
    EnsureUnlockSessionKey();
    EXPECT_EQ(LibraryState::SessionKey().rsaContext, made);
}

// While the pair is being made on one thread, a reader on another sees no pair or a whole one,
// never a context whose key or public-key text is not there yet.
TEST_F(Lifecycle, KeyPairIsSeenOnlyWholeFromAnotherThread) {
    ASSERT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK);
    ASSERT_EQ(LibraryState::SessionKey().rsaContext, nullptr);
    std::atomic<bool> made{false};
    std::thread maker([&] {
        EnsureUnlockSessionKey();
        made = true;
    });
    // Read as soon as the making has begun, that is, once its lock is taken.
    while (!made && sessionKeyLock.try_lock()) {
        sessionKeyLock.unlock();
    }
    const UnlockSessionKey& key = LibraryState::SessionKey();
    const bool whole = key.rsaContext != nullptr && key.publicKeyText[0] != '\0';
    maker.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(RsaBitsOfPublicKeyText(LibraryState::SessionKey().publicKeyText), 4096);
}

TEST_F(Lifecycle, RefusedProxySettingsStopTheClientAndSkipTheKeyPair) {
    const RestClientConfiguration configuration = ValidConfiguration();
    const RestProxySettings proxy = RefusedProxy();
    EXPECT_EQ(InitZAVLib(SomeProvider(), 7, 0, &configuration, &proxy),
              static_cast<ZAVerror>(VARNORV_REST_ERR_INVALID_ARGUMENT - 20000));
    EXPECT_FALSE(GetClientStatus().initialised);
    EXPECT_EQ(LibraryState::SessionKey().rsaContext, nullptr);
    // The arguments stay stored although the start failed.
    EXPECT_EQ(LibraryState::CacheProvider(), SomeProvider());
    EXPECT_EQ(LibraryState::ClientFlag(), 7);
}

TEST_F(Lifecycle, ProxyWarningKeepsTheClientRunningAndMakesTheKeyPair) {
    const RestClientConfiguration configuration = ValidConfiguration();
    const RestProxySettings proxy = SystemProxyWithoutOne();
    EXPECT_EQ(InitZAVLib(SomeProvider(), 0, 0, &configuration, &proxy), ZAV_OK);
    EXPECT_TRUE(GetClientStatus().initialised);
    EXPECT_TRUE(GetClientStatus().hasProxySettings);
    EXPECT_NE(LibraryState::SessionKey().rsaContext, nullptr);
    // Set on its own, the same warning reaches the host.
    EXPECT_EQ(ZAVSetProxySettings(&proxy),
              static_cast<ZAVerror>(VARNORV_REST_WARN_NO_SYSTEM_PROXY));
}

// The proxy step's outcome: warnings mean the settings were applied, so InitZAVLib keeps the
// client running and answers ZAV_OK; failures stop it and are returned.
struct ProxyOutcome {
    int32_t clientResult;
    int32_t mapped;
    bool applied;
};

TEST(LifecycleProxyStep, WarningsAreAppliedAndFailuresAreNot) {
    const ProxyOutcome outcomes[] = {
        {0, 0, true},
        {-15000, -15000, true},
        {-10001, -10001, true},
        {-19999, -19999, true},
        {-5, -20005, false},
        {-10000, -30000, false},
        {-20000, -20000, false},
        {-25000, -25000, false},
    };
    for (const ProxyOutcome& outcome : outcomes) {
        const ZAVerror mapped = MapResultWithoutBlock(outcome.clientResult);
        EXPECT_EQ(static_cast<int32_t>(mapped), outcome.mapped) << outcome.clientResult;
        EXPECT_EQ(Succeeded(mapped), outcome.applied) << outcome.clientResult;
    }
}

TEST_F(Lifecycle, RefusedConfigurationFailsTheStart) {
    RestClientConfiguration configuration = ValidConfiguration();
    configuration.size = 1;
    // The client's own refusal comes back as it is, not as the later proxy step's failure.
    EXPECT_EQ(InitZAVLib(SomeProvider(), 4, 1, &configuration, nullptr),
              VARNORV_REST_START_FAILED + VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_FALSE(GetClientStatus().initialised);
    EXPECT_EQ(LibraryState::SessionKey().rsaContext, nullptr);
    // The arguments are stored before the client is asked to start.
    EXPECT_EQ(LibraryState::CacheProvider(), SomeProvider());
    EXPECT_EQ(LibraryState::ClientFlag(), 4);
    EXPECT_EQ(LibraryState::OfflineMode(), 1);
}

TEST_F(Lifecycle, RefusedRestartDoesNotLeaveTheOldClientRunning) {
    ASSERT_EQ(InitZAVLib(SomeProvider(), 0, 0, nullptr, nullptr), ZAV_OK);
    RestClientConfiguration configuration = ValidConfiguration();
    configuration.size = 1;
    EXPECT_LE(InitZAVLib(SomeProvider(), 0, 1, &configuration, nullptr), ZAV_ERR_SERVICE_CLIENT);
    EXPECT_FALSE(GetClientStatus().initialised);
}

TEST_F(Lifecycle, CleanupWithoutInitIsHarmlessAndInitWorksAfterwards) {
    CleanupZAVLib();
    CleanupZAVLib();
    ASSERT_TRUE(sessionKeyLock.try_lock());
    sessionKeyLock.unlock();
    EXPECT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK);
    EXPECT_TRUE(GetClientStatus().initialised);
}

TEST_F(Lifecycle, CleanupForgetsArgumentsAndStopsClient) {
    ASSERT_EQ(InitZAVLib(SomeProvider(), 9, 1, nullptr, nullptr), ZAV_OK);
    CleanupZAVLib();
    EXPECT_EQ(LibraryState::CacheProvider(), nullptr);
    EXPECT_EQ(LibraryState::ClientFlag(), 0);
    EXPECT_EQ(LibraryState::OfflineMode(), 0);
    EXPECT_FALSE(GetClientStatus().initialised);
}

TEST_F(Lifecycle, GlobalCleanupStopsTheClientAndAnswersOk) {
    ASSERT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK);
    EXPECT_EQ(ZAVGlobalCleanup(), ZAV_OK);
    EXPECT_FALSE(GetClientStatus().initialised);
    EXPECT_EQ(ZAVGlobalCleanup(), ZAV_OK);
}

TEST_F(Lifecycle, SetProxySettingsForwardsAndMapsWithoutBlock) {
    const RestProxySettings proxy = ManualProxy();
    const RestProxySettings refused = RefusedProxy();
    EXPECT_EQ(ZAVSetProxySettings(&proxy),
              static_cast<ZAVerror>(VARNORV_REST_ERR_NOT_INITIALISED - 20000));

    ASSERT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK);
    EXPECT_EQ(ZAVSetProxySettings(&proxy), ZAV_OK);
    EXPECT_TRUE(GetClientStatus().hasProxySettings);
    EXPECT_EQ(ZAVSetProxySettings(&refused),
              static_cast<ZAVerror>(VARNORV_REST_ERR_INVALID_ARGUMENT - 20000));
    EXPECT_EQ(ZAVSetProxySettings(nullptr), ZAV_OK);
    EXPECT_FALSE(GetClientStatus().hasProxySettings);
}

TEST_F(Lifecycle, SetDebugLevelPassesArgumentAndResultUnchanged) {
    EXPECT_EQ(ZAVSetDebugLevel(1), setDebugLevel(1));
    EXPECT_EQ(GetClientStatus().debugLevel, 1);
    EXPECT_EQ(ZAVSetDebugLevel(-1), VARNORV_REST_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(GetClientStatus().debugLevel, 1);
    EXPECT_EQ(ZAVSetDebugLevel(0), 0);
    EXPECT_EQ(GetClientStatus().debugLevel, 0);
}

TEST_F(Lifecycle, CloudStatusNeedsAServer) {
    RestCallData data;
    EXPECT_EQ(ZAVCloudRestAPIStatus(nullptr, &data), ZAV_ERR_INVALID_ARGUMENT);
}

TEST_F(Lifecycle, CloudStatusMapsClientFailuresWithOrWithoutBlock) {
    ZAVServerInfoImpl server("c", "d", "keys.example", "keys.example", nullptr, nullptr, nullptr, 0,
                             1, nullptr, nullptr, nullptr);
    RestCallData data;
    EXPECT_EQ(ZAVCloudRestAPIStatus(&server, &data),
              static_cast<ZAVerror>(VARNORV_REST_ERR_NOT_INITIALISED - 20000));
    EXPECT_EQ(ZAVCloudRestAPIStatus(&server, nullptr),
              static_cast<ZAVerror>(VARNORV_REST_ERR_NOT_INITIALISED - 20000));

    ASSERT_EQ(InitZAVLib(nullptr, 0, 1, nullptr, nullptr), ZAV_OK);
    EXPECT_EQ(ZAVCloudRestAPIStatus(&server, nullptr),
              static_cast<ZAVerror>(VARNORV_REST_ERR_OFFLINE - 20000));
}

class CloudStatus : public Lifecycle {
  protected:
    void SetUp() override { ASSERT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK); }

    ZAVServerInfoImpl server{"c",
                             "d",
                             "https://keys.example/",
                             "https://keys.example/",
                             nullptr,
                             nullptr,
                             nullptr,
                             0,
                             1,
                             nullptr,
                             nullptr,
                             nullptr};
    varnorv_test::ScriptedBackend backend;
    varnorv_test::ScopedBackend installed{&backend};
};

TEST_F(CloudStatus, AsksTheKeyServiceHostAndAnswersOk) {
    RestCallData data;
    memset(&data, 0xAB, sizeof(data));
    EXPECT_EQ(ZAVCloudRestAPIStatus(&server, &data), ZAV_OK);
    EXPECT_EQ(ZAVCloudRestAPIStatus(&server, nullptr), ZAV_OK);
    const std::vector<varnorv_test::RecordedCall> calls =
        backend.Calls(varnorv_test::ServiceCall::kStatus);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].host, "keys.example");
}

TEST_F(CloudStatus, ErrorAnswerIsMappedWithTheCallersBlock) {
    using varnorv_test::Answer;
    using varnorv_test::ServiceCall;
    backend.Push(ServiceCall::kStatus, Answer::Error(503, 0, "unavailable"));
    backend.Push(ServiceCall::kStatus, Answer::Error(400, 1014, "Invalid token"));
    backend.Push(ServiceCall::kStatus, Answer::Transport(502));
    RestCallData data = {};
    EXPECT_EQ(static_cast<int32_t>(ZAVCloudRestAPIStatus(&server, &data)), -22503);
    EXPECT_EQ(data.httpStatus, 503u);
    EXPECT_STREQ(data.responseText, "unavailable");
    EXPECT_EQ(ZAVCloudRestAPIStatus(&server, &data), ZAV_ERR_TOKEN_EXPIRED);
    EXPECT_EQ(static_cast<int32_t>(ZAVCloudRestAPIStatus(&server, &data)), -20502);
}

// Without the caller's block the mapping has none either: the bare client result counts.
TEST_F(CloudStatus, ErrorAnswerWithoutBlockIsTheBareClientResult) {
    using varnorv_test::Answer;
    using varnorv_test::ServiceCall;
    backend.Push(ServiceCall::kStatus, Answer::Error(503, 1014, "unavailable"));
    EXPECT_EQ(static_cast<int32_t>(ZAVCloudRestAPIStatus(&server, nullptr)),
              VARNORV_REST_ERROR_ANSWER - 20000);
}

}  // namespace
