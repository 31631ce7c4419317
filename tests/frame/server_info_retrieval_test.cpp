#include "frame/server_info_retrieval.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/auth_info.h"
#include "frame/server_info.h"
#include "service_failures.h"
#include "sign_in_blocks.h"
#include "support/fixed_key_pairs.h"
#include "support/recording_cache_provider.h"
#include "support/scripted_backend.h"
#include "varnorv/crypt.h"
#include "varnorv/restclient_keyservice.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using varnorv_test::Answer;
using varnorv_test::MakeContext;
using varnorv_test::Now;
using varnorv_test::RecordedCall;
using varnorv_test::RecordingCacheProvider;
using varnorv_test::ServiceCall;
using varnorv_test::StoredAnswers;
using varnorv_test::Tokens;
using Operation = RecordingCacheProvider::Operation;

constexpr char kCustomer[] = "customer-1";
constexpr char kDomain[] = "domain-1";
// Where the caller asks for the settings; the sign-in's own service lives elsewhere.
constexpr char kServiceHost[] = "settings.example.test";
constexpr char kSignInHost[] = "signin-kms.example.test";
constexpr uint8_t kFillByte = 0xAB;

std::string Base64(const std::string& text) {
    std::string out(static_cast<size_t>(Base64GetEncodeLength(text.size())) + 1, '\0');
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &out[0]), 0);
    out.resize(strlen(out.c_str()));
    return out;
}

const std::string& PublicKey() {
    static const std::string key = Base64("the tenant's public key, as DER in real life");
    return key;
}

std::string KeyIdOf(const std::string& publicKey) {
    char keyId[kKeyIdFieldSize] = {};
    uint32_t length = sizeof(keyId);
    EXPECT_NE(ComputeKeyId(publicKey.c_str(), keyId, &length, sizeof(keyId)), 0u);
    return keyId;
}

std::string Template(const std::string& version, const std::string& usage) {
    return "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
           "data-varnorv-version=\"" +
           version + "\" data-varnorv-usage=\"" + usage +
           "\"></head><body><p>Protected document</p></body></html>";
}

bool AllBytesAre(const void* data, size_t size, uint8_t value) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != value) {
            return false;
        }
    }
    return true;
}

// Releases what a call handed out.
struct Out {
    ~Out() { Reset(); }
    void Reset() {
        if (info != nullptr) {
            info->Release();
        }
        info = nullptr;
    }
    ZAVServerInfo* info = nullptr;
};

// A library whose service calls reach a scripted backend that answers complete version-2
// settings, the host's cache, and a usable sign-in of another service host.
class ServerInfoRetrievalTest : public ::testing::Test {
  protected:
    ServerInfoRetrievalTest()
        : signInServer_(kCustomer, kDomain, kSignInHost, kSignInHost, nullptr, nullptr, nullptr,
                        1700000000, 2, nullptr, nullptr, nullptr) {
        const AuthContext context = MakeContext(Tokens());
        signIn_ = new ZAVAuthenticationInfoImpl(&signInServer_, "alice", &context);
        backend_.EditAnswers([](StoredAnswers& stored) {
            stored.htmlTemplate = Base64(Template("v2.0", "default"));
            stored.publicKey = PublicKey();
            stored.keyId = KeyIdOf(PublicKey());
            stored.serverUrl = "https://kms.example.test";
            stored.version = 2;
            stored.hasExtraText = true;
            stored.extraText = Base64("extra text");
            stored.extraText2 = "second text";
            stored.hasEntryList = true;
            stored.entryList = "a,b";
            Tokens fresh;
            fresh.access = "fresh-access";
            stored.signIn = MakeContext(fresh);
        });
        memset(&rcd_, kFillByte, sizeof(rcd_));
    }
    ~ServerInfoRetrievalTest() override {
        out_.Reset();
        signIn_->Release();
        CleanupZAVLib();
    }

    void Start(bool withProvider = true, uint8_t offline = 0) {
        ASSERT_EQ(InitZAVLib(withProvider ? &provider_ : nullptr, 0, offline, nullptr, nullptr),
                  ZAV_OK);
    }

    // A library-made server info handed out by the cache with the given result.
    ZAVServerInfo* CacheServerInfo(uint32_t version, const std::string& templateText,
                                   bool withPublicKey = true, const char* extraText = nullptr,
                                   ZAVerror result = ZAV_OK) {
        ZAVServerInfo* info = nullptr;
        const std::string keyId = KeyIdOf(PublicKey());
        EXPECT_EQ(
            ZAVCreateServerInfoPtrWithVersionEx(
                &info, 1700000000, kCustomer, kDomain, "kms.example.test",
                templateText.empty() ? nullptr : templateText.c_str(),
                withPublicKey ? PublicKey().c_str() : nullptr,
                withPublicKey ? keyId.c_str() : nullptr, version, extraText, nullptr, nullptr),
            ZAV_OK);
        provider_.QueueServerInfo(info);
        provider_.SetResult(Operation::kGetServerInfo, result);
        return info;
    }

    ZAVerror Get(uint32_t version, uint32_t flags, const char* host = kServiceHost) {
        return ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, host, signIn_, &out_.info, &rcd_,
                                             version, flags);
    }

    void EditSettings(const std::function<void(StoredAnswers&)>& edit) {
        backend_.EditAnswers(edit);
    }

    bool RcdUntouched() const { return AllBytesAre(&rcd_, sizeof(rcd_), kFillByte); }

    varnorv_test::ScriptedBackend backend_;
    varnorv_test::ScopedBackend installed_{&backend_};
    RecordingCacheProvider provider_;
    ZAVServerInfoImpl signInServer_;
    ZAVAuthenticationInfoImpl* signIn_ = nullptr;
    Out out_;
    RestCallData rcd_;
};

// --- arguments and the cache --------------------------------------------------------------------

TEST_F(ServerInfoRetrievalTest, ArgumentFaultsComeBeforeTheCache) {
    Start();
    ZAVServerInfo* taken = reinterpret_cast<ZAVServerInfo*>(0x1234);
    ZAVServerInfo* out = nullptr;
    EXPECT_EQ(
        ZAVGetServerInfoWithVersionEx(nullptr, kDomain, kServiceHost, signIn_, &out, nullptr, 0, 0),
        ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, nullptr, kServiceHost, signIn_, &out,
                                            nullptr, 0, 0),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, kServiceHost, signIn_, nullptr,
                                            nullptr, 0, 0),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, kServiceHost, signIn_, &taken,
                                            nullptr, 0, 0),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(taken, reinterpret_cast<ZAVServerInfo*>(0x1234));
    EXPECT_TRUE(provider_.calls().empty());
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(ServerInfoRetrievalTest, CachedServerInfoIsHandedOutOnlyWhenItFits) {
    struct Case {
        const char* what;
        uint32_t cachedVersion;
        std::string templateText;
        bool withPublicKey;
        const char* extraText;
        ZAVerror providerResult;
        uint32_t version;
        uint32_t flags;
        ZAVerror expected;
    };
    const std::string v2Default = Template("v2.0", "default");
    const std::string v2Agentless = Template("v2.0", "agentless");
    const Case cases[] = {
        {"fits, provider warned", 2, v2Default, true, nullptr, ZAV_WARN_KEY_NOT_CACHED, 2, 0,
         ZAV_OK},
        {"any version", 1, Template("v1.1", "default"), true, nullptr, ZAV_OK, 0, 0, ZAV_OK},
        {"agentless asked and marked", 2, v2Agentless, true, nullptr, ZAV_OK, 2,
         kServerInfoAgentless, ZAV_OK},
        {"extra required and present", 2, v2Default, true, "extra", ZAV_OK, 0,
         kServerInfoRequireExtra, ZAV_OK},
        {"other version", 2, v2Default, true, nullptr, ZAV_OK, 1, 0, ZAV_ERR_CACHED_SERVER_INFO},
        {"no public key", 2, v2Default, false, nullptr, ZAV_OK, 0, 0, ZAV_ERR_CACHED_SERVER_INFO},
        {"no template", 2, "", true, nullptr, ZAV_OK, 0, 0, ZAV_ERR_CACHED_SERVER_INFO},
        {"extra required, none", 2, v2Default, true, nullptr, ZAV_OK, 0, kServerInfoRequireExtra,
         ZAV_ERR_CACHED_SERVER_INFO},
        {"agentless template, default asked", 2, v2Agentless, true, nullptr, ZAV_OK, 0, 0,
         ZAV_ERR_TEMPLATE_MISMATCH},
        {"default template, agentless asked", 2, v2Default, true, nullptr, ZAV_OK, 0,
         kServerInfoAgentless, ZAV_ERR_TEMPLATE_MISMATCH},
        {"marker of the other version", 2, Template("v1.1", "default"), true, nullptr, ZAV_OK, 0, 0,
         ZAV_ERR_TEMPLATE_MISMATCH},
        {"marker of an unknown version", 2, Template("v3.0", "default"), true, nullptr, ZAV_OK, 0,
         0, ZAV_ERR_TEMPLATE_MISMATCH},
        {"no marker", 2, "<html><head></head><body></body></html>", true, nullptr, ZAV_OK, 0, 0,
         ZAV_ERR_MISSING_FIELD},
        {"marker without its usage", 2,
         "<html><head><meta name=\"varnorv-template\" content=\"template-details\" "
         "data-varnorv-version=\"v2.0\"></head></html>",
         true, nullptr, ZAV_OK, 0, 0, ZAV_ERR_TEMPLATE_INVALID},
    };
    // Offline, or online without a service host: the cache alone answers.
    for (const uint8_t offline : {1, 0}) {
        for (const Case& c : cases) {
            Start(true, offline);
            ZAVServerInfo* cached = CacheServerInfo(c.cachedVersion, c.templateText,
                                                    c.withPublicKey, c.extraText, c.providerResult);
            const ZAVerror result = Get(c.version, c.flags, offline != 0 ? kServiceHost : nullptr);
            EXPECT_EQ(result, c.expected) << c.what << ", offline " << int(offline);
            EXPECT_EQ(out_.info, c.expected == ZAV_OK ? cached : nullptr) << c.what;
            out_.Reset();
            CleanupZAVLib();
        }
    }
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(ServerInfoRetrievalTest, ProviderSuccessWithoutObjectEndsTheLookup) {
    Start();
    for (const ZAVerror answer : {ZAV_OK, ZAV_WARN_SESSION_NOT_REFRESHED}) {
        provider_.SetResult(Operation::kGetServerInfo, answer);
        EXPECT_EQ(Get(0, 0), answer);
        EXPECT_EQ(out_.info, nullptr);
    }
    EXPECT_EQ(backend_.Count(ServiceCall::kClientSettings), 0u);
}

TEST_F(ServerInfoRetrievalTest, WithoutAWayToTheServiceTheCacheAnswers) {
    struct Case {
        const char* what;
        bool withProvider;
        uint8_t offline;
        const char* host;
        ZAVerror expected;
    };
    const Case cases[] = {
        {"no provider, offline", false, 1, kServiceHost, ZAV_ERR_NO_CACHE_PROVIDER},
        {"no provider, no host", false, 0, nullptr, ZAV_ERR_NO_CACHE_PROVIDER},
        {"nothing cached, offline", true, 1, kServiceHost, ZAV_ERR_NOT_AVAILABLE},
        {"nothing cached, no host", true, 0, nullptr, ZAV_ERR_NOT_AVAILABLE},
    };
    // Without a way to the service the sign-in is never looked at, so a missing one changes
    // nothing.
    for (ZAVAuthenticationInfo* const signIn : {static_cast<ZAVAuthenticationInfo*>(signIn_),
                                                static_cast<ZAVAuthenticationInfo*>(nullptr)}) {
        for (const Case& c : cases) {
            Start(c.withProvider, c.offline);
            EXPECT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, c.host, signIn, &out_.info,
                                                    &rcd_, 0, 0),
                      c.expected)
                << c.what << (signIn == nullptr ? ", no sign-in" : "");
            EXPECT_EQ(out_.info, nullptr) << c.what;
            CleanupZAVLib();
        }
    }
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(ServerInfoRetrievalTest, FetchNeedsAUsableSignIn) {
    Start();
    CacheServerInfo(1, Template("v1.1", "default"));
    EXPECT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, kServiceHost, nullptr, &out_.info,
                                            nullptr, 2, 0),
              ZAV_ERR_NOT_AUTHENTICATED);
    EXPECT_EQ(out_.info, nullptr);

    Tokens ended;
    ended.refreshExpiry = Now() - 1;
    const AuthContext context = MakeContext(ended);
    ZAVAuthenticationInfoImpl* stale =
        new ZAVAuthenticationInfoImpl(&signInServer_, "bob", &context);
    CacheServerInfo(1, Template("v1.1", "default"));
    EXPECT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, kServiceHost, stale, &out_.info,
                                            nullptr, 2, 0),
              ZAV_ERR_NOT_AUTHENTICATED);
    EXPECT_EQ(out_.info, nullptr);
    stale->Release();
    EXPECT_TRUE(backend_.Calls().empty());
}

// --- the fetch ------------------------------------------------------------------------------

TEST_F(ServerInfoRetrievalTest, FetchReplacesARejectedCachedServerInfo) {
    Start();
    CacheServerInfo(2, Template("v2.0", "agentless"));
    ASSERT_EQ(Get(0, 0), ZAV_OK);
    ASSERT_NE(out_.info, nullptr);
    EXPECT_TRUE(RcdUntouched());

    ZAVServerInfo* info = out_.info;
    EXPECT_STREQ(info->GetCustomerId(), kCustomer);
    EXPECT_STREQ(info->GetDomainId(), kDomain);
    EXPECT_STREQ(info->GetKmsUrl(), "kms.example.test");
    EXPECT_STREQ(info->GetAuthUrl(), "kms.example.test");
    EXPECT_EQ(std::string(info->GetHtmlTemplate()),
              Template("v2.0", "default") + kHiddenDivisionOpening);
    EXPECT_STREQ(info->GetPublicKey(), PublicKey().c_str());
    EXPECT_EQ(info->GetKeyId(), KeyIdOf(PublicKey()));
    EXPECT_EQ(info->GetVersion(), 2u);
    EXPECT_STREQ(info->GetExtraText(), "extra text");
    EXPECT_STREQ(info->GetExtraText2(), "second text");
    uint32_t iterator = 0;
    EXPECT_STREQ(info->GetFirstListEntry(&iterator), "a");
    EXPECT_STREQ(info->GetNextListEntry(&iterator), "b");
    EXPECT_TRUE(info->IsCompleteWithExtra());
    EXPECT_NEAR(static_cast<double>(info->GetTimestamp()), static_cast<double>(Now()), 5.0);

    const std::vector<RecordedCall> sent = backend_.Calls(ServiceCall::kClientSettings);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].function, "getClientSettingsWithVersion");
    EXPECT_EQ(sent[0].host, kServiceHost);
    EXPECT_EQ(sent[0].customerId, kCustomer);
    EXPECT_EQ(sent[0].domainId, kDomain);
    EXPECT_EQ(sent[0].accessToken, "access-token");
    // The fetched one is the caller's alone.
    EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kGetServerInfo});
}

TEST_F(ServerInfoRetrievalTest, ObjectOfAFailingProviderGivesWayToTheFetch) {
    Start();
    // A provider that reports nothing cached yet stores an object: it is released, not lost
    // under the fetched one.
    CacheServerInfo(2, Template("v2.0", "agentless"), true, nullptr, ZAV_ERR_NOT_AVAILABLE);
    ASSERT_EQ(Get(0, 0), ZAV_OK);
    ASSERT_NE(out_.info, nullptr);
    EXPECT_EQ(std::string(out_.info->GetHtmlTemplate()),
              Template("v2.0", "default") + kHiddenDivisionOpening);
}

TEST_F(ServerInfoRetrievalTest, FetchAsksForWhatTheCallerAsked) {
    struct Case {
        const char* what;
        std::function<ZAVerror(ZAVAuthenticationInfo*, ZAVServerInfo**)> call;
        uint32_t version;
        bool versionGiven;
        bool requireExtra;
        bool agentless;
    };
    const Case cases[] = {
        {"any version",
         [](ZAVAuthenticationInfo* s, ZAVServerInfo** o) {
             return ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, kServiceHost, s, o, nullptr,
                                                  0, 0);
         },
         2, false, false, false},
        {"version 1, both flags, other bits ignored",
         [](ZAVAuthenticationInfo* s, ZAVServerInfo** o) {
             return ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, kServiceHost, s, o, nullptr,
                                                  1, 0xF0 | 3);
         },
         1, true, true, true},
        {"with version and extra",
         [](ZAVAuthenticationInfo* s, ZAVServerInfo** o) {
             return ZAVGetServerInfoWithVersion(kCustomer, kDomain, kServiceHost, s, o, nullptr, 2,
                                                true);
         },
         2, true, true, false},
        {"plain",
         [](ZAVAuthenticationInfo* s, ZAVServerInfo** o) {
             return ZAVGetServerInfo(kCustomer, kDomain, kServiceHost, s, o, nullptr);
         },
         2, false, false, false},
    };
    Start(false);
    for (const Case& c : cases) {
        EditSettings([&](StoredAnswers& stored) { stored.version = c.version; });
        backend_.Clear();
        EXPECT_EQ(c.call(signIn_, &out_.info), ZAV_OK) << c.what;
        out_.Reset();
        const std::vector<RecordedCall> sent = backend_.Calls(ServiceCall::kClientSettings);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].query.version, c.version) << c.what;
        EXPECT_EQ(sent[0].query.versionGiven, c.versionGiven) << c.what;
        EXPECT_EQ(sent[0].query.requireExtra, c.requireExtra) << c.what;
        EXPECT_EQ(sent[0].query.agentless, c.agentless) << c.what;
    }
}

TEST_F(ServerInfoRetrievalTest, ServiceAddressLosesOneScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://kms.example.test", "kms.example.test"},
        {"HTTP://kms.example.test:8443/keys", "kms.example.test:8443/keys"},
        {"kms.example.test", "kms.example.test"},
    };
    Start(false);
    for (const auto& c : cases) {
        EditSettings([&](StoredAnswers& stored) { stored.serverUrl = c.first; });
        ASSERT_EQ(Get(0, 0), ZAV_OK) << c.first;
        EXPECT_STREQ(out_.info->GetKmsUrl(), c.second) << c.first;
        out_.Reset();
    }
}

TEST_F(ServerInfoRetrievalTest, UndecodableTextsGiveAWarningButAnAbsentExtraTextDoesNot) {
    struct Case {
        const char* what;
        std::string htmlTemplate;
        bool extraPresent;
        std::string extraText;
        ZAVerror expected;
        bool hasTemplate;
        bool hasExtra;
    };
    const std::string goodTemplate = Base64(Template("v2.0", "default"));
    const Case cases[] = {
        {"template not Base64", "not Base64!", true, Base64("extra text"), ZAV_WARN_SETTINGS_DECODE,
         false, true},
        {"no template", "", true, Base64("extra text"), ZAV_WARN_SETTINGS_DECODE, false, true},
        {"extra text not Base64", goodTemplate, true, "a", ZAV_WARN_SETTINGS_DECODE, true, false},
        {"neither decodes", "@@@@", true, "a", ZAV_WARN_SETTINGS_DECODE, false, false},
        // Unlike the template, the extra text is optional: empty or missing is no fault.
        {"extra text empty", goodTemplate, true, "", ZAV_OK, true, false},
        {"no extra text", goodTemplate, false, "", ZAV_OK, true, false},
    };
    Start(false);
    for (const Case& c : cases) {
        EditSettings([&](StoredAnswers& stored) {
            stored.htmlTemplate = c.htmlTemplate;
            stored.hasExtraText = c.extraPresent;
            stored.extraText = c.extraText;
        });
        ASSERT_EQ(Get(0, 0), c.expected) << c.what;
        ASSERT_NE(out_.info, nullptr) << c.what;
        EXPECT_EQ(out_.info->GetHtmlTemplate() != nullptr, c.hasTemplate) << c.what;
        EXPECT_EQ(out_.info->GetExtraText() != nullptr, c.hasExtra) << c.what;
        out_.Reset();
    }
}

TEST_F(ServerInfoRetrievalTest, RefusedSettingsHandOutNothing) {
    struct Case {
        const char* what;
        std::function<void(StoredAnswers&)> edit;
        uint32_t version;
        uint32_t flags;
        ZAVerror expected;
    };
    const Case cases[] = {
        {"version 1 when 2 was asked", [](StoredAnswers& s) { s.version = 1; }, 2, 0,
         ZAV_ERR_UNSUPPORTED_VERSION},
        {"no extra text when required", [](StoredAnswers& s) { s.hasExtraText = false; }, 0,
         kServerInfoRequireExtra, ZAV_ERR_UNSUPPORTED_VERSION},
        {"undecodable extra text when required", [](StoredAnswers& s) { s.extraText = "a"; }, 0,
         kServerInfoRequireExtra, ZAV_ERR_UNSUPPORTED_VERSION},
        {"key id of another key", [](StoredAnswers& s) { s.keyId = "another-key-id"; }, 0, 0,
         ZAV_ERR_KEY_ID_MISMATCH},
        {"version above 2", [](StoredAnswers& s) { s.version = 3; }, 0, 0, ZAV_ERR_INVALID_DATA},
        // The address becomes a value of every document's records.
        {"control byte in the address",
         [](StoredAnswers& s) { s.serverUrl = "https://kms.example.test\x01"; }, 0, 0,
         ZAV_ERR_INVALID_DATA},
        {"Shift-JIS in the address",
         [](StoredAnswers& s) { s.serverUrl = "https://kms.\x82\xa0.test"; }, 0, 0,
         ZAV_ERR_INVALID_DATA},
    };
    Start(false);
    const StoredAnswers complete = backend_.answers();
    for (const Case& c : cases) {
        EditSettings([&](StoredAnswers& stored) {
            stored = complete;
            c.edit(stored);
        });
        EXPECT_EQ(Get(c.version, c.flags), c.expected) << c.what;
        EXPECT_EQ(out_.info, nullptr) << c.what;
        EXPECT_TRUE(RcdUntouched()) << c.what;
    }
}

// --- refresh and result blocks ---------------------------------------------------------------

TEST_F(ServerInfoRetrievalTest, ErrorAnswerRefreshesTheSignInOnceAndAsksAgain) {
    Start();
    backend_.Push(ServiceCall::kClientSettings, Answer::Error(403, 8008, "other tenant"));
    ASSERT_EQ(Get(0, 0), ZAV_OK);
    EXPECT_NE(out_.info, nullptr);
    EXPECT_TRUE(RcdUntouched());

    const std::vector<RecordedCall> refreshes = backend_.Calls(ServiceCall::kRefreshToken);
    ASSERT_EQ(refreshes.size(), 1u);
    // The refresh goes to the sign-in's own service, not to the settings host.
    EXPECT_EQ(refreshes[0].host, kSignInHost);
    const std::vector<RecordedCall> sent = backend_.Calls(ServiceCall::kClientSettings);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].accessToken, "access-token");
    EXPECT_EQ(sent[1].accessToken, "fresh-access");
    EXPECT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), 1u);
}

TEST_F(ServerInfoRetrievalTest, SecondErrorAnswerIsReportedWithItsBlock) {
    Start();
    backend_.Push(ServiceCall::kClientSettings, Answer::Error(401, 1014, "first"));
    backend_.Push(ServiceCall::kClientSettings, Answer::Error(503, 0, "second"));
    EXPECT_EQ(Get(0, 0), static_cast<ZAVerror>(-22503));
    EXPECT_EQ(out_.info, nullptr);
    EXPECT_EQ(rcd_.httpStatus, 503u);
    EXPECT_STREQ(rcd_.responseText, "second");
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 1u);
    EXPECT_EQ(backend_.Count(ServiceCall::kClientSettings), 2u);
}

TEST_F(ServerInfoRetrievalTest, FailedRefreshReportsTheFirstAnswer) {
    Start();
    backend_.Push(ServiceCall::kClientSettings, Answer::Error(400, 0, "Invalid token"));
    backend_.Push(ServiceCall::kRefreshToken, Answer::Error(401, 1002, "refresh refused"));
    EXPECT_EQ(Get(0, 0), ZAV_ERR_INVALID_TOKEN);
    EXPECT_EQ(out_.info, nullptr);
    EXPECT_EQ(rcd_.httpStatus, 400u);
    EXPECT_STREQ(rcd_.responseText, "Invalid token");
    EXPECT_EQ(backend_.Count(ServiceCall::kClientSettings), 1u);
    EXPECT_STREQ(signIn_->GetAccessToken(), "access-token");
}

TEST_F(ServerInfoRetrievalTest, OtherFailuresAreReportedWithoutRefresh) {
    Start();
    for (const varnorv_test::ServiceFailureCase& c : varnorv_test::FailuresWithoutErrorAnswer()) {
        backend_.Clear();
        memset(&rcd_, kFillByte, sizeof(rcd_));
        backend_.Push(ServiceCall::kClientSettings, c.answer);
        EXPECT_EQ(Get(0, 0), c.expected) << c.what;
        EXPECT_EQ(out_.info, nullptr) << c.what;
        EXPECT_EQ(rcd_.httpStatus, c.status) << c.what;
        EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 0u) << c.what;
        EXPECT_EQ(backend_.Count(ServiceCall::kClientSettings), 1u) << c.what;
    }
}

// --- default server info --------------------------------------------------------------------

TEST_F(ServerInfoRetrievalTest, DefaultServerInfoIsTheProvidersAnswerUnchanged) {
    Start(false);
    EXPECT_EQ(ZAVGetDefaultServerInfo(nullptr), ZAV_ERR_NO_CACHE_PROVIDER);
    CleanupZAVLib();

    Start();
    EXPECT_EQ(ZAVGetDefaultServerInfo(nullptr), ZAV_ERR_INVALID_ARGUMENT);
    ZAVServerInfo* incomplete = nullptr;
    ASSERT_EQ(ZAVCreateServerInfoPtr(kCustomer, kDomain, "kms.example.test", nullptr, nullptr,
                                     nullptr, nullptr, 0, &incomplete),
              ZAV_OK);
    provider_.QueueDefaultServerInfo(incomplete);
    provider_.SetResult(Operation::kGetDefaultServerInfo, ZAV_WARN_KEY_NOT_CACHED);
    EXPECT_EQ(ZAVGetDefaultServerInfo(&out_.info), ZAV_WARN_KEY_NOT_CACHED);
    EXPECT_EQ(out_.info, incomplete);
}

// --- with the in-process key service --------------------------------------------------------

TEST_F(ServerInfoRetrievalTest, KeyServiceSettingsMakeAServerInfoTheCacheCheckAccepts) {
    varnorv::rest::KeyService service;
    varnorv::rest::TenantSpec tenant;
    tenant.customerId = kCustomer;
    tenant.domainId = kDomain;
    tenant.serviceUrl = "https://kms.tenant.test";
    tenant.htmlTemplate = Template("v2.0", "default");
    tenant.version = 2;
    tenant.privateKey = varnorv_test::FixedKeyPair(varnorv_test::FixedKey::kService1024).privateKey;
    ASSERT_EQ(service.AddTenant(tenant), 0);
    ASSERT_EQ(service.AddUser(kCustomer, kDomain, "alice", "secret"), 0);
    varnorv_test::ScopedBackend useService(&service);
    Start();

    ZAVServerInfoImpl server(kCustomer, kDomain, "kms.tenant.test", "kms.tenant.test", nullptr,
                             nullptr, nullptr, 0, 2, nullptr, nullptr, nullptr);
    ZAVAuthenticationInfo* signIn = nullptr;
    ASSERT_EQ(ZAVGetAuthenticationInfo(&server, "alice", "secret", &signIn, nullptr), ZAV_OK);

    ASSERT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, "kms.tenant.test", signIn,
                                            &out_.info, nullptr, 2, 0),
              ZAV_OK);
    ASSERT_NE(out_.info, nullptr);
    EXPECT_TRUE(out_.info->IsComplete());
    EXPECT_STREQ(out_.info->GetKmsUrl(), "kms.tenant.test");
    EXPECT_EQ(out_.info->GetKeyId(), service.TenantKeyId(kCustomer, kDomain));

    // Cached and asked for again, without a way to the service, it is handed out as it is.
    ZAVServerInfo* fetched = out_.info;
    out_.info = nullptr;
    provider_.QueueServerInfo(fetched);
    provider_.SetResult(Operation::kGetServerInfo, ZAV_OK);
    EXPECT_EQ(ZAVGetServerInfoWithVersionEx(kCustomer, kDomain, nullptr, nullptr, &out_.info,
                                            nullptr, 2, 0),
              ZAV_OK);
    EXPECT_EQ(out_.info, fetched);
    signIn->Release();
}

}  // namespace
