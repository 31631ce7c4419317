#include "frame/signin.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/auth_info.h"
#include "frame/server_info.h"
#include "sign_in_blocks.h"
#include "support/recording_cache_provider.h"
#include "support/scripted_backend.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using varnorv_test::Answer;
using varnorv_test::MakeContext;
using varnorv_test::Now;
using varnorv_test::RecordingCacheProvider;
using varnorv_test::ServiceCall;
using varnorv_test::Tokens;
using Operation = RecordingCacheProvider::Operation;

constexpr uint8_t kClientFlag = 7;

// What the service answers to a sign-in or a refresh: a complete, fresh sign-in.
Tokens FreshTokens() {
    Tokens tokens;
    tokens.access = "fresh-access";
    tokens.second = "fresh-second";
    tokens.refresh = "fresh-refresh";
    tokens.userId = "user-9";
    return tokens;
}

// A cached sign-in whose access token has run out but whose refresh token is still good.
Tokens AccessExpired() {
    Tokens tokens;
    tokens.accessExpiry = Now() - 60;
    return tokens;
}

bool IsAllZero(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// A started library whose service calls reach a scripted backend, and the host's cache.
class SignInTest : public ::testing::Test {
  protected:
    SignInTest()
        : server_("customer-1", "domain-1", "https://auth.example.test", "kms.example.test",
                  nullptr, nullptr, nullptr, 1700000000, 2, nullptr, nullptr, nullptr) {
        backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
            stored.signIn = MakeContext(FreshTokens());
        });
    }
    ~SignInTest() override { CleanupZAVLib(); }

    void Start(bool withProvider = true, uint8_t offline = 0) {
        ASSERT_EQ(
            InitZAVLib(withProvider ? &provider_ : nullptr, kClientFlag, offline, nullptr, nullptr),
            ZAV_OK);
    }

    // A library-made sign-in of the test's tenant; the caller owns it.
    ZAVAuthenticationInfoImpl* NewSignIn(const Tokens& tokens = Tokens()) {
        const AuthContext context = MakeContext(tokens);
        return new ZAVAuthenticationInfoImpl(&server_, "alice", &context);
    }

    // The cache hands out a sign-in with these tokens; returns it for identity checks.
    ZAVAuthenticationInfo* CacheSignIn(const Tokens& tokens, ZAVerror result = ZAV_OK) {
        ZAVAuthenticationInfo* signIn = NewSignIn(tokens);
        provider_.QueueAuthenticationInfo(signIn);
        provider_.SetResult(Operation::kGetAuthenticationInfo, result);
        return signIn;
    }

    varnorv_test::ScriptedBackend backend_;
    varnorv_test::ScopedBackend installed_{&backend_};
    RecordingCacheProvider provider_;
    ZAVServerInfoImpl server_;
};

// Releases what a call handed out.
struct Out {
    ~Out() {
        if (signIn != nullptr) {
            signIn->Release();
        }
    }
    ZAVAuthenticationInfo* signIn = nullptr;
};

// Error answers of the service and what every sign-in function reports for them.
struct ServiceAnswerCase {
    const char* what;
    Answer answer;
    ZAVerror expected;
};

std::vector<ServiceAnswerCase> ServiceAnswerCases() {
    return {
        {"token expired (1014)", Answer::Error(401, 1014, "expired"), ZAV_ERR_TOKEN_EXPIRED},
        {"token not valid (1002)", Answer::Error(401, 1002, "bad"), ZAV_ERR_INVALID_TOKEN},
        {"401 without service error", Answer::Error(401, 0, "no"), ZAV_ERR_HTTP_UNAUTHORIZED},
        {"403 without service error", Answer::Error(403, 0, "no"), ZAV_ERR_HTTP_FORBIDDEN},
    };
}

// --- ZAVGetAuthenticationInfo ---------------------------------------------------------------

TEST_F(SignInTest, GetSignInChecksArgumentsFirst) {
    Start();
    ZAVServerInfoImpl empty;
    ZAVAuthenticationInfo* out = nullptr;
    EXPECT_EQ(ZAVGetAuthenticationInfo(&server_, "alice", "pw", nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetAuthenticationInfo(nullptr, "alice", "pw", &out, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetAuthenticationInfo(&empty, "alice", "pw", &out, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(provider_.calls().empty());
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, GetSignInReturnsAnyCacheSuccessAsItIs) {
    Start();
    ZAVAuthenticationInfo* cached = CacheSignIn(Tokens(), ZAV_WARN_KEY_NOT_CACHED);
    Out out;
    EXPECT_EQ(ZAVGetAuthenticationInfo(&server_, "alice", "pw", &out.signIn, nullptr),
              ZAV_WARN_KEY_NOT_CACHED);
    EXPECT_EQ(out.signIn, cached);
    const RecordingCacheProvider::Call call = provider_.LastOf(Operation::kGetAuthenticationInfo);
    EXPECT_EQ(call.server, &server_);
    EXPECT_EQ(call.userName, "alice");
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, GetSignInReturnsCacheSuccessEvenWithoutObject) {
    Start();
    provider_.SetResult(Operation::kGetAuthenticationInfo, ZAV_OK);
    Out out;
    EXPECT_EQ(ZAVGetAuthenticationInfo(&server_, "alice", "pw", &out.signIn, nullptr), ZAV_OK);
    EXPECT_EQ(out.signIn, nullptr);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, GetSignInWithoutWayToTheServiceReportsTheCacheOrMissingProvider) {
    struct Case {
        const char* what;
        bool withProvider;
        uint8_t offline;
        const char* credential;
        ZAVerror expected;
    };
    const Case cases[] = {
        {"offline, cache failure", true, 1, "pw", ZAV_ERR_NOT_AVAILABLE},
        {"no credential, cache failure", true, 0, nullptr, ZAV_ERR_NOT_AVAILABLE},
        {"no provider, no credential", false, 0, nullptr, ZAV_ERR_NO_CACHE_PROVIDER},
        {"no provider, offline", false, 1, "pw", ZAV_ERR_NO_CACHE_PROVIDER},
    };
    for (const Case& c : cases) {
        Start(c.withProvider, c.offline);
        Out out;
        EXPECT_EQ(ZAVGetAuthenticationInfo(&server_, "alice", c.credential, &out.signIn, nullptr),
                  c.expected)
            << c.what;
        EXPECT_EQ(out.signIn, nullptr) << c.what;
        EXPECT_EQ(backend_.Count(ServiceCall::kAuthenticate), 0u) << c.what;
        CleanupZAVLib();
    }
}

TEST_F(SignInTest, GetSignInSignsInWithTheCredentialAndKeepsItNowhere) {
    Start();
    Out out;
    ASSERT_EQ(ZAVGetAuthenticationInfo(&server_, "alice", "secret-pw", &out.signIn, nullptr),
              ZAV_OK);
    ASSERT_NE(out.signIn, nullptr);

    const std::vector<varnorv_test::RecordedCall> sent = backend_.Calls(ServiceCall::kAuthenticate);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "kms.example.test");
    EXPECT_EQ(sent[0].customerId, "customer-1");
    EXPECT_EQ(sent[0].domainId, "domain-1");
    EXPECT_EQ(sent[0].clientFlag, kClientFlag);
    EXPECT_STREQ(sent[0].authContext->userName, "alice");
    EXPECT_STREQ(sent[0].authContext->credential, "secret-pw");

    EXPECT_STREQ(out.signIn->GetAccessToken(), "fresh-access");
    EXPECT_STREQ(out.signIn->GetUserName(), "alice");
    EXPECT_STREQ(out.signIn->GetCustomerId(), "customer-1");
    ZAVAuthenticationInfoImpl* impl = AsImpl(out.signIn);
    EXPECT_TRUE(IsAllZero(impl->authContext.credential, sizeof(impl->authContext.credential)));
    // A new sign-in is the host's to keep; the library does not offer it to the cache.
    EXPECT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), 0u);
}

TEST_F(SignInTest, GetSignInRefusesTextsLongerThanTheirFields) {
    Start();
    const std::string longest(127, 'x');
    const std::string tooLong(128, 'x');
    struct Case {
        const std::string& userName;
        const std::string& credential;
        ZAVerror expected;
    };
    const Case cases[] = {
        {longest, longest, ZAV_OK},
        {tooLong, longest, ZAV_ERR_INVALID_ARGUMENT},
        {longest, tooLong, ZAV_ERR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        backend_.Clear();
        Out out;
        EXPECT_EQ(ZAVGetAuthenticationInfo(&server_, c.userName.c_str(), c.credential.c_str(),
                                           &out.signIn, nullptr),
                  c.expected)
            << c.userName.size() << "/" << c.credential.size();
        const std::vector<varnorv_test::RecordedCall> sent =
            backend_.Calls(ServiceCall::kAuthenticate);
        if (c.expected == ZAV_OK) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(std::string(sent[0].authContext->userName), c.userName);
            EXPECT_EQ(std::string(sent[0].authContext->credential), c.credential);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(out.signIn, nullptr);
        }
    }
}

TEST_F(SignInTest, GetSignInMapsServiceAnswersAndHandsTheBlockOut) {
    Start();
    for (const ServiceAnswerCase& c : ServiceAnswerCases()) {
        backend_.Push(ServiceCall::kAuthenticate, c.answer);
        RestCallData rcd;
        memset(&rcd, 0, sizeof(rcd));
        Out out;
        EXPECT_EQ(ZAVGetAuthenticationInfo(&server_, "alice", "pw", &out.signIn, &rcd), c.expected)
            << c.what;
        EXPECT_EQ(out.signIn, nullptr) << c.what;
        EXPECT_EQ(rcd.httpStatus, c.answer.httpStatus) << c.what;
        EXPECT_EQ(rcd.serviceError, c.answer.serviceError) << c.what;
        EXPECT_EQ(std::string(rcd.responseText), c.answer.text) << c.what;
    }
    backend_.Push(ServiceCall::kAuthenticate, Answer::Transport(0));
    Out out;
    EXPECT_EQ(ZAVGetAuthenticationInfo(&server_, "alice", "pw", &out.signIn, nullptr),
              ZAV_ERR_SERVICE_CLIENT);
}

// --- ZAVGetCurrentAuthenticationInfo --------------------------------------------------------

TEST_F(SignInTest, CurrentSignInNeedsArgumentsAndProvider) {
    Start(false);
    ZAVAuthenticationInfo* out = nullptr;
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(nullptr, &out, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, &out, nullptr), ZAV_ERR_NO_CACHE_PROVIDER);
}

TEST_F(SignInTest, CurrentSignInPassesCacheFailuresAndEmptyAnswers) {
    Start();
    Out out;
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr),
              ZAV_ERR_NOT_AVAILABLE);
    EXPECT_FALSE(provider_.LastOf(Operation::kGetAuthenticationInfo).userNameGiven);

    provider_.SetResult(Operation::kGetAuthenticationInfo, ZAV_WARN_KEY_NOT_CACHED);
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr),
              ZAV_WARN_KEY_NOT_CACHED);
    EXPECT_EQ(out.signIn, nullptr);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, CurrentSignInWithAccessTimeLeftIsReturnedWithTheCacheResult) {
    Start();
    ZAVAuthenticationInfo* cached = CacheSignIn(Tokens(), ZAV_WARN_KEY_NOT_CACHED);
    Out out;
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr),
              ZAV_WARN_KEY_NOT_CACHED);
    EXPECT_EQ(out.signIn, cached);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, CurrentSignInWhoseTimeIsOverIsRemovedAndReleased) {
    struct Case {
        const char* what;
        int64_t accessOffset;
        int64_t refreshOffset;
        int64_t sessionOffset;
    };
    const Case cases[] = {
        {"session over, access left", 600, 600, 0},
        {"access and refresh over", -60, -1, 600},
    };
    for (const Case& c : cases) {
        Start();
        provider_.ClearCalls();
        Tokens tokens;
        tokens.accessExpiry = Now() + c.accessOffset;
        tokens.refreshExpiry = Now() + c.refreshOffset;
        tokens.sessionExpiry = Now() + c.sessionOffset;
        ZAVAuthenticationInfo* cached = CacheSignIn(tokens);
        Out out;
        EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr),
                  ZAV_ERR_NOT_AVAILABLE)
            << c.what;
        EXPECT_EQ(out.signIn, nullptr) << c.what;
        EXPECT_EQ(provider_.Operations(),
                  (std::vector<Operation>{Operation::kGetAuthenticationInfo,
                                          Operation::kRemoveAuthenticationInfo}))
            << c.what;
        EXPECT_EQ(provider_.LastOf(Operation::kRemoveAuthenticationInfo).signIn, cached) << c.what;
        EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 0u) << c.what;
        CleanupZAVLib();
    }
}

TEST_F(SignInTest, CurrentSignInOfflineWithExpiredAccessIsReturnedUnrefreshed) {
    Start(true, 1);
    ZAVAuthenticationInfo* cached = CacheSignIn(AccessExpired());
    Out out;
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr),
              ZAV_WARN_SESSION_NOT_REFRESHED);
    EXPECT_EQ(out.signIn, cached);
    EXPECT_STREQ(out.signIn->GetAccessToken(), "access-token");
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, CurrentSignInWithExpiredAccessIsRefreshedInPlace) {
    Start();
    ZAVAuthenticationInfo* cached = CacheSignIn(AccessExpired(), ZAV_WARN_KEY_NOT_CACHED);
    Out out;
    EXPECT_EQ(ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr), ZAV_OK);
    EXPECT_EQ(out.signIn, cached);
    EXPECT_STREQ(out.signIn->GetAccessToken(), "fresh-access");
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 1u);
    EXPECT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), 1u);
    EXPECT_FALSE(out.signIn->WasRefreshed());
}

TEST_F(SignInTest, CurrentSignInWhoseRefreshFailsIsKeptOnlyForAStatusBelow101) {
    struct Case {
        const char* what;
        Answer refresh;
        bool kept;
    };
    const Case cases[] = {
        {"client failure inside", Answer::ClientFailure(-5), true},
        {"transport failure with a status", Answer::Transport(52), true},
        {"transport failure without answer", Answer::Transport(0), false},
        {"transport failure with status 100", Answer::Transport(100), true},
        {"transport failure with status 101", Answer::Transport(101), false},
        {"token not valid", Answer::Error(401, 1002, "bad"), false},
        {"refused", Answer::Error(400, 0, "no"), false},
    };
    for (const Case& c : cases) {
        Start();
        provider_.ClearCalls();
        backend_.Clear();
        backend_.Push(ServiceCall::kRefreshToken, c.refresh);
        ZAVAuthenticationInfo* cached = CacheSignIn(AccessExpired());
        Out out;
        const ZAVerror result = ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr);
        EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 1u) << c.what;
        if (c.kept) {
            EXPECT_EQ(result, ZAV_WARN_SESSION_NOT_REFRESHED) << c.what;
            EXPECT_EQ(out.signIn, cached) << c.what;
            EXPECT_STREQ(out.signIn->GetAccessToken(), "access-token") << c.what;
            EXPECT_EQ(provider_.CountOf(Operation::kRemoveAuthenticationInfo), 0u) << c.what;
        } else {
            EXPECT_EQ(result, ZAV_ERR_NOT_AVAILABLE) << c.what;
            EXPECT_EQ(out.signIn, nullptr) << c.what;
            EXPECT_EQ(provider_.CountOf(Operation::kRemoveAuthenticationInfo), 1u) << c.what;
        }
        CleanupZAVLib();
    }
}

// A sign-in that reports its release, for providers that fail yet store an object.
class TrackedSignIn : public ZAVAuthenticationInfoImpl {
  public:
    TrackedSignIn(const ZAVServerInfo* server, const AuthContext* context, bool* released)
        : ZAVAuthenticationInfoImpl(server, "alice", context), released_(released) {}
    void Release() override {
        *released_ = true;
        ZAVAuthenticationInfoImpl::Release();
    }

  private:
    bool* released_;
};

// What a failing provider stored is released and never handed out, nor lost behind a new sign-in.
TEST_F(SignInTest, SignInFunctionsReleaseWhatAFailingProviderStored) {
    struct Case {
        const char* what;
        bool current;
        uint8_t offline;
        bool signsIn;
    };
    const Case cases[] = {
        {"sign-in, offline", false, 1, false},
        {"sign-in, without credential", false, 0, false},
        {"sign-in, signing in", false, 0, true},
        {"current sign-in", true, 0, false},
        {"current sign-in, offline", true, 1, false},
    };
    const ZAVerror failure = static_cast<ZAVerror>(-20001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(true, c.offline);
        bool released = false;
        const AuthContext context = MakeContext(Tokens());
        TrackedSignIn* stored = new TrackedSignIn(&server_, &context, &released);
        provider_.QueueAuthenticationInfo(stored);
        provider_.SetResult(Operation::kGetAuthenticationInfo, failure);
        Out out;
        const ZAVerror result =
            c.current ? ZAVGetCurrentAuthenticationInfo(&server_, &out.signIn, nullptr)
                      : ZAVGetAuthenticationInfo(&server_, "alice", c.signsIn ? "secret" : nullptr,
                                                 &out.signIn, nullptr);
        EXPECT_TRUE(released);
        if (c.signsIn) {
            EXPECT_EQ(result, ZAV_OK);
            ASSERT_NE(out.signIn, nullptr);
            EXPECT_STREQ(out.signIn->GetAccessToken(), "fresh-access");
        } else {
            EXPECT_EQ(result, failure);
            EXPECT_EQ(out.signIn, nullptr);
        }
        CleanupZAVLib();
    }
}

// --- ZAVRefreshAuthenticationInfo -----------------------------------------------------------

TEST_F(SignInTest, RefreshNeedsARefreshTokenAndTheService) {
    Start(true, 1);
    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn());
    Tokens noRefresh;
    noRefresh.refresh = "";
    std::unique_ptr<ZAVAuthenticationInfoImpl> withoutRefresh(NewSignIn(noRefresh));
    EXPECT_EQ(ZAVRefreshAuthenticationInfo(nullptr, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVRefreshAuthenticationInfo(withoutRefresh.get(), nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVRefreshAuthenticationInfo(signIn.get(), nullptr), ZAV_ERR_OFFLINE);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, RefreshSendsOnlyTheRefreshTokenToTheSignInsOwnTenant) {
    Start();
    Tokens onlyRefresh;
    onlyRefresh.access = "";
    onlyRefresh.second = "";
    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn(onlyRefresh));
    ASSERT_EQ(ZAVRefreshAuthenticationInfo(signIn.get(), nullptr), ZAV_OK);

    const std::vector<varnorv_test::RecordedCall> sent = backend_.Calls(ServiceCall::kRefreshToken);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "kms.example.test");
    EXPECT_EQ(sent[0].customerId, "customer-1");
    EXPECT_EQ(sent[0].domainId, "domain-1");
    EXPECT_EQ(sent[0].clientFlag, 1);
    AuthContext expected;
    memset(&expected, 0, sizeof(expected));
    strcpy(expected.refreshToken, "refresh-token");
    EXPECT_EQ(memcmp(sent[0].authContext.get(), &expected, sizeof(expected)), 0);

    const AuthContext fresh = MakeContext(FreshTokens());
    EXPECT_EQ(memcmp(&signIn->authContext, &fresh, sizeof(fresh)), 0);
}

TEST_F(SignInTest, RefreshedMarkStaysUntilTheCacheConfirmsExactlyZero) {
    struct Case {
        const char* what;
        bool withProvider;
        ZAVerror saveResult;
        bool staysRefreshed;
    };
    const Case cases[] = {
        {"saved", true, ZAV_OK, false},
        {"saved with a warning", true, ZAV_WARN_KEY_NOT_CACHED, true},
        {"not saved", true, ZAV_ERR_NOT_AVAILABLE, true},
        {"no provider", false, ZAV_OK, true},
    };
    for (const Case& c : cases) {
        Start(c.withProvider);
        provider_.ClearCalls();
        provider_.SetResult(Operation::kSaveAuthenticationInfo, c.saveResult);
        std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn());
        EXPECT_EQ(ZAVRefreshAuthenticationInfo(signIn.get(), nullptr), ZAV_OK) << c.what;
        EXPECT_EQ(signIn->WasRefreshed(), c.staysRefreshed) << c.what;
        if (c.withProvider) {
            const RecordingCacheProvider::Call saved =
                provider_.LastOf(Operation::kSaveAuthenticationInfo);
            EXPECT_EQ(saved.signIn, signIn.get()) << c.what;
            EXPECT_EQ(saved.accessToken, "fresh-access") << c.what;
            EXPECT_TRUE(saved.wasRefreshed) << c.what;
        }
        CleanupZAVLib();
    }
}

TEST_F(SignInTest, FailedRefreshLeavesTheSignInAndReportsTheBlock) {
    Start();
    for (const ServiceAnswerCase& c : ServiceAnswerCases()) {
        backend_.Push(ServiceCall::kRefreshToken, c.answer);
        std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn());
        const AuthContext before = signIn->authContext;
        RestCallData rcd;
        memset(&rcd, 0, sizeof(rcd));
        EXPECT_EQ(ZAVRefreshAuthenticationInfo(signIn.get(), &rcd), c.expected) << c.what;
        EXPECT_EQ(memcmp(&signIn->authContext, &before, sizeof(before)), 0) << c.what;
        EXPECT_FALSE(signIn->WasRefreshed()) << c.what;
        EXPECT_EQ(rcd.httpStatus, c.answer.httpStatus) << c.what;
        EXPECT_EQ(rcd.serviceError, c.answer.serviceError) << c.what;
    }
    EXPECT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), 0u);
}

// --- ZAVTestAuthenticationInfo --------------------------------------------------------------

TEST_F(SignInTest, TestNeedsAValidSignInAndTheService) {
    Start(true, 1);
    Tokens noRefresh;
    noRefresh.refresh = "";
    Tokens noAccess;
    noAccess.access = "";
    std::unique_ptr<ZAVAuthenticationInfoImpl> withoutRefresh(NewSignIn(noRefresh));
    std::unique_ptr<ZAVAuthenticationInfoImpl> invalid(NewSignIn(noAccess));
    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn());
    EXPECT_EQ(ZAVTestAuthenticationInfo(nullptr, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVTestAuthenticationInfo(withoutRefresh.get(), nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVTestAuthenticationInfo(invalid.get(), nullptr), ZAV_ERR_INVALID_TOKEN);
    EXPECT_EQ(ZAVTestAuthenticationInfo(signIn.get(), nullptr), ZAV_ERR_OFFLINE);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(SignInTest, TestAsksForTheSettingsWithTheAccessToken) {
    Start();
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
        stored.htmlTemplate = "PGh0bWw+";
        stored.hasExtraText = true;
        stored.extraText = "ZXh0cmE=";
    });
    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn());
    EXPECT_EQ(ZAVTestAuthenticationInfo(signIn.get(), nullptr), ZAV_OK);
    const std::vector<varnorv_test::RecordedCall> sent =
        backend_.Calls(ServiceCall::kClientSettings);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].function, "getClientSettings");
    EXPECT_EQ(sent[0].host, "kms.example.test");
    EXPECT_EQ(sent[0].accessToken, "access-token");
}

TEST_F(SignInTest, TestReportsErrorAnswersMappedAndNeverRefreshes) {
    Start();
    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn());
    for (const ServiceAnswerCase& c : ServiceAnswerCases()) {
        backend_.Push(ServiceCall::kClientSettings, c.answer);
        RestCallData rcd;
        memset(&rcd, 0, sizeof(rcd));
        EXPECT_EQ(ZAVTestAuthenticationInfo(signIn.get(), &rcd), c.expected) << c.what;
        EXPECT_EQ(rcd.httpStatus, c.answer.httpStatus) << c.what;
    }
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 0u);
}

TEST_F(SignInTest, TestWithoutAnErrorAnswerIsNoServerAnswer) {
    Start();
    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn(NewSignIn());
    backend_.Push(ServiceCall::kClientSettings, Answer::Transport(502));
    RestCallData rcd;
    memset(&rcd, 0xA5, sizeof(rcd));
    EXPECT_EQ(ZAVTestAuthenticationInfo(signIn.get(), &rcd), ZAV_ERR_NO_SERVER_ANSWER);
    EXPECT_EQ(rcd.httpStatus, 0xA5A5A5A5u);
}

// --- ZAVCheckPermissions --------------------------------------------------------------------

class PermissionTest : public SignInTest {
  protected:
    void SetUp() override {
        Start();
        signIn_.reset(NewSignIn());
    }

    void AnswerPermissions(uint32_t capabilities, std::vector<uint32_t> permissions) {
        backend_.EditAnswers([&](varnorv_test::StoredAnswers& stored) {
            stored.capabilities = capabilities;
            stored.permissions = permissions;
        });
    }

    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn_;
};

TEST_F(PermissionTest, ChecksSignInAndDocumentsBeforeAnyServiceCall) {
    Tokens noAccess;
    noAccess.second = "";
    std::unique_ptr<ZAVAuthenticationInfoImpl> invalid(NewSignIn(noAccess));
    ZAVDocumentHeader* nullEntry[] = {nullptr};
    uint32_t capabilities = 0;
    EXPECT_EQ(ZAVCheckPermissions(&server_, nullptr, nullptr, 0, &capabilities, nullptr, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(
        ZAVCheckPermissions(&server_, invalid.get(), nullptr, 0, &capabilities, nullptr, nullptr),
        ZAV_ERR_INVALID_TOKEN);
    EXPECT_EQ(
        ZAVCheckPermissions(&server_, signIn_.get(), nullEntry, 1, &capabilities, nullptr, nullptr),
        ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVCheckPermissions(&server_, signIn_.get(), nullEntry, -1, &capabilities, nullptr,
                                  nullptr),
              ZAV_ERR_OUT_OF_MEMORY);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(PermissionTest, OfflineNeverAsks) {
    CleanupZAVLib();
    Start(true, 1);
    uint32_t capabilities = 0;
    EXPECT_EQ(ZAVCheckUserPermissions(&server_, signIn_.get(), &capabilities, nullptr),
              ZAV_ERR_OFFLINE);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(PermissionTest, UserPermissionsSendNoDocumentsAndWriteTheCapabilities) {
    AnswerPermissions(0x15, {});
    uint32_t capabilities = 0;
    EXPECT_EQ(ZAVCheckUserPermissions(nullptr, signIn_.get(), &capabilities, nullptr), ZAV_OK);
    EXPECT_EQ(capabilities, 0x15u);
    const std::vector<varnorv_test::RecordedCall> sent =
        backend_.Calls(ServiceCall::kUserCapabilities);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].uuids.empty());
    EXPECT_EQ(sent[0].accessToken, "access-token");
    EXPECT_EQ(sent[0].clientFlag, kClientFlag);
    EXPECT_EQ(sent[0].host, "kms.example.test");
}

TEST_F(PermissionTest, PermissionArrayTakesAtMostCountAnswers) {
    struct Case {
        const char* what;
        std::vector<uint32_t> answered;
        ZAVerror expected;
        std::vector<uint32_t> written;
    };
    const uint32_t kUntouched = 0xEEEEEEEE;
    const Case cases[] = {
        {"as many as asked", {1, 2}, ZAV_OK, {1, 2}},
        {"fewer than asked", {1}, ZAV_OK, {1, kUntouched}},
        {"none", {}, ZAV_OK, {kUntouched, kUntouched}},
        {"more than asked", {1, 2, 3}, ZAV_ERR_BUFFER_TOO_SMALL, {kUntouched, kUntouched}},
    };
    for (const Case& c : cases) {
        AnswerPermissions(0x3, c.answered);
        uint32_t capabilities = 0;
        std::vector<uint32_t> permissions(2, kUntouched);
        EXPECT_EQ(ZAVCheckPermissions(&server_, signIn_.get(), nullptr, 2, &capabilities,
                                      permissions.data(), nullptr),
                  c.expected)
            << c.what;
        EXPECT_EQ(capabilities, 0x3u) << c.what;
        EXPECT_EQ(permissions, c.written) << c.what;
    }
}

TEST_F(PermissionTest, ExpiredTokenRefreshesOnceButIsStillReported) {
    for (const bool refreshWorks : {true, false}) {
        backend_.Clear();
        provider_.ClearCalls();
        backend_.Push(ServiceCall::kUserCapabilities, Answer::Error(401, 1014, "expired"));
        if (!refreshWorks) {
            backend_.Push(ServiceCall::kRefreshToken, Answer::Error(401, 1002, "bad"));
        }
        RestCallData rcd;
        memset(&rcd, 0, sizeof(rcd));
        uint32_t capabilities = 0;
        EXPECT_EQ(ZAVCheckUserPermissions(&server_, signIn_.get(), &capabilities, &rcd),
                  ZAV_ERR_TOKEN_EXPIRED);
        EXPECT_EQ(backend_.Count(ServiceCall::kUserCapabilities), 1u);
        EXPECT_EQ(rcd.serviceError, 1014);
        const std::vector<varnorv_test::RecordedCall> refresh =
            backend_.Calls(ServiceCall::kRefreshToken);
        ASSERT_EQ(refresh.size(), 1u);
        EXPECT_EQ(refresh[0].clientFlag, kClientFlag);
        EXPECT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), refreshWorks ? 1u : 0u);
        EXPECT_STREQ(signIn_->GetAccessToken(), refreshWorks ? "fresh-access" : "access-token");
        signIn_.reset(NewSignIn());
    }
}

TEST_F(PermissionTest, OtherServiceAnswersAreMappedWithoutRefresh) {
    for (const ServiceAnswerCase& c : ServiceAnswerCases()) {
        if (c.expected == ZAV_ERR_TOKEN_EXPIRED) {
            continue;
        }
        backend_.Push(ServiceCall::kUserCapabilities, c.answer);
        RestCallData rcd;
        memset(&rcd, 0, sizeof(rcd));
        EXPECT_EQ(ZAVCheckUserPermissions(&server_, signIn_.get(), nullptr, &rcd), c.expected)
            << c.what;
        EXPECT_EQ(rcd.httpStatus, c.answer.httpStatus) << c.what;
    }
    backend_.Push(ServiceCall::kUserCapabilities, Answer::Transport(504));
    EXPECT_EQ(ZAVCheckUserPermissions(&server_, signIn_.get(), nullptr, nullptr),
              ZAV_ERR_SERVICE_CLIENT - 504);
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 0u);
}

// --- The refresh step's triggers ------------------------------------------------------------

// A failed service call as the step sees it: its client result and its block.
struct Failure {
    int32_t clientResult;
    uint32_t httpStatus;
    int32_t serviceError;
};

constexpr Failure kExpired = {VARNORV_REST_ERROR_ANSWER, 401, 1014};
constexpr Failure kInvalid = {VARNORV_REST_ERROR_ANSWER, 401, 1002};
constexpr Failure kUnauthorized = {VARNORV_REST_ERROR_ANSWER, 401, 0};
constexpr Failure kNotFound = {VARNORV_REST_ERROR_ANSWER, 404, 0};
constexpr Failure kTransport = {VARNORV_REST_TRANSPORT_FAILURE, 0, 0};
// A transport failure that still carries a 401 maps to -20401, not to -22401.
constexpr Failure kTransport401 = {VARNORV_REST_TRANSPORT_FAILURE, 401, 0};

class RefreshStepTest : public SignInTest {
  protected:
    void SetUp() override {
        Start();
        signIn_.reset(NewSignIn());
    }

    // Runs the step for caller over a call that fails with failure every time; returns how often
    // the call ran and the result.
    int32_t Run(RefreshCaller caller, const Failure& failure, int* calls) {
        *calls = 0;
        tokensSeen_.clear();
        RestCallData data;
        return CallWithRefresh(caller, signIn_.get(), &data, [&](RestCallData* block) {
            ++*calls;
            tokensSeen_.push_back(signIn_->GetAccessToken());
            EXPECT_EQ(block->httpStatus, 0u);
            block->httpStatus = failure.httpStatus;
            block->serviceError = failure.serviceError;
            return failure.clientResult;
        });
    }

    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn_;
    std::vector<std::string> tokensSeen_;
};

TEST_F(RefreshStepTest, EachCallerRefreshesOnItsOwnTriggers) {
    struct Case {
        RefreshCaller caller;
        const char* what;
        Failure failure;
        bool refreshes;
    };
    const Case cases[] = {
        {RefreshCaller::kPermissionCheck, "permission: expired", kExpired, true},
        {RefreshCaller::kPermissionCheck, "permission: invalid", kInvalid, false},
        {RefreshCaller::kPermissionCheck, "permission: 401", kUnauthorized, false},
        {RefreshCaller::kServerInfoFetch, "settings: 404", kNotFound, true},
        {RefreshCaller::kServerInfoFetch, "settings: 401", kUnauthorized, true},
        {RefreshCaller::kServerInfoFetch, "settings: transport", kTransport, false},
        {RefreshCaller::kUnlock, "unlock: expired", kExpired, true},
        {RefreshCaller::kUnlock, "unlock: invalid", kInvalid, true},
        {RefreshCaller::kUnlock, "unlock: 401", kUnauthorized, false},
        {RefreshCaller::kUnlock, "unlock: transport", kTransport, false},
        {RefreshCaller::kRegistration, "register: expired", kExpired, true},
        {RefreshCaller::kRegistration, "register: invalid", kInvalid, true},
        {RefreshCaller::kRegistration, "register: 401", kUnauthorized, true},
        {RefreshCaller::kRegistration, "register: 404", kNotFound, false},
        {RefreshCaller::kRegistration, "register: transport 401", kTransport401, false},
    };
    for (const Case& c : cases) {
        backend_.Clear();
        signIn_.reset(NewSignIn());
        int calls = 0;
        EXPECT_EQ(Run(c.caller, c.failure, &calls), c.failure.clientResult) << c.what;
        const size_t refreshes = backend_.Count(ServiceCall::kRefreshToken);
        EXPECT_EQ(refreshes, c.refreshes ? 1u : 0u) << c.what;
        const bool retried = c.refreshes && RetriesAfterRefresh(c.caller);
        EXPECT_EQ(calls, retried ? 2 : 1) << c.what;
        if (retried) {
            EXPECT_EQ(tokensSeen_, (std::vector<std::string>{"access-token", "fresh-access"}))
                << c.what;
        }
    }
    EXPECT_FALSE(RetriesAfterRefresh(RefreshCaller::kPermissionCheck));
    EXPECT_TRUE(RetriesAfterRefresh(RefreshCaller::kServerInfoFetch));
    EXPECT_TRUE(RetriesAfterRefresh(RefreshCaller::kUnlock));
    EXPECT_TRUE(RetriesAfterRefresh(RefreshCaller::kRegistration));
}

TEST_F(RefreshStepTest, FailedRefreshMeansNoRetry) {
    backend_.Push(ServiceCall::kRefreshToken, Answer::Error(401, 1002, "bad"));
    int calls = 0;
    EXPECT_EQ(Run(RefreshCaller::kUnlock, kExpired, &calls), VARNORV_REST_ERROR_ANSWER);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 1u);
    EXPECT_STREQ(signIn_->GetAccessToken(), "access-token");
}

TEST_F(RefreshStepTest, SuccessNeedsNoRefresh) {
    int calls = 0;
    RestCallData data;
    EXPECT_EQ(CallWithRefresh(RefreshCaller::kRegistration, signIn_.get(), &data,
                              [&](RestCallData*) {
                                  ++calls;
                                  return 0;
                              }),
              0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(RefreshStepTest, UsesTheSignInsOwnTenantAndTheLibraryClientFlag) {
    int calls = 0;
    Run(RefreshCaller::kUnlock, kExpired, &calls);
    const std::vector<varnorv_test::RecordedCall> sent = backend_.Calls(ServiceCall::kRefreshToken);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "kms.example.test");
    EXPECT_EQ(sent[0].customerId, "customer-1");
    EXPECT_EQ(sent[0].clientFlag, kClientFlag);
    EXPECT_EQ(provider_.CountOf(Operation::kSaveAuthenticationInfo), 1u);
}

}  // namespace
