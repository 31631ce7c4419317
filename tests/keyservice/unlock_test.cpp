#include "keyservice/unlock.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/auth_info.h"
#include "frame/library_state.h"
#include "frame/server_info.h"
#include "header/header_v1.h"
#include "keyservice/service_fixture.h"
#include "support/key_service_fixture.h"
#include "support/recording_cache_provider.h"
#include "support/scripted_backend.h"
#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using key_service_test::Base64;
using key_service_test::WrapWith;
using service_test::kClientFlag;
using service_test::Now;
using service_test::SignInBlock;
using varnorv_test::Answer;
using varnorv_test::AnswerBlocks;
using varnorv_test::RecordedCall;
using varnorv_test::RecordingCacheProvider;
using varnorv_test::ServiceCall;
using Operation = RecordingCacheProvider::Operation;

// The permission bytes of the service's answer that grant permissions 1, 2 and 6.
constexpr uint8_t kGrantWithCaching[6] = {1, 0, 1, 0, 0, 1};

void SetKeyText(UnlockResponse* response, const std::string& text) {
    ASSERT_LT(text.size(), sizeof(response->documentKey));
    memset(response->documentKey, 0, sizeof(response->documentKey));
    memcpy(response->documentKey, text.data(), text.size());
}

UnlockResponse MakeResponse(const std::string& keyText, const uint8_t (&bytes)[6],
                            int32_t validitySeconds) {
    UnlockResponse response;
    memset(&response, 0, sizeof(response));
    memcpy(response.permissionBytes, bytes, sizeof(response.permissionBytes));
    response.validitySeconds = validitySeconds;
    SetKeyText(&response, keyText);
    return response;
}

// A version-1 header of the test tenant whose key the test knows, locked again as a parsed header
// would be; and a sign-in of the same service host, written in other letter case and with other
// tenant ids, since the unlock compares only the host.
class UnlockTest : public service_test::ServiceTest {
  protected:
    UnlockTest()
        : signInServer_("other-customer", "other-domain", "https://auth.example.com",
                        "KMS.Example.COM", nullptr, nullptr, nullptr, 1700000000, 1, nullptr,
                        nullptr, nullptr) {
        ZAVDocumentHeader* generated = nullptr;
        const ZAVerror made = ZAVGenerateHeader(&tenant_, "report.txt", 1600000000, &generated);
        EXPECT_GT(made, ZAV_ERR_SERVICE_CLIENT);
        header_ = ZAVDocumentHeaderImpl::FromInterface(generated);
        if (header_ != nullptr) {
            fek_.assign(generated->GetFEK(), generated->GetFEK() + generated->GetFEKLength());
            header_->ClearDocumentKey();
        }
        const AuthContext block = SignInBlock("access-1", "refresh-1");
        signIn_ = new ZAVAuthenticationInfoImpl(&signInServer_, "alice", &block);
    }

    ~UnlockTest() override {
        if (header_ != nullptr) {
            header()->Release();
        }
        signIn_->Release();
    }

    void SetUp() override { ASSERT_NE(header_, nullptr); }

    ZAVDocumentHeader* header() { return header_->AsInterface(); }

    ZAVerror Unlock() { return ZAVUnlockDocument(header(), signIn_, &rcd_); }

    // The service answers the document's own key as plain Base64 text.
    void AnswerPlainKey(const uint8_t (&bytes)[6] = kGrantWithCaching,
                        int32_t validitySeconds = 3600) {
        const UnlockResponse response = MakeResponse(Base64(fek_), bytes, validitySeconds);
        backend_.EditAnswers(
            [&response](varnorv_test::StoredAnswers& stored) { stored.unlock = response; });
    }

    // The provider's cache holds the document's key with these permissions (or nothing).
    void CacheKey(bool fills, uint8_t keepPermission, int64_t expiry) {
        if (!fills) {
            provider_.SetAction(Operation::kLoadDocumentKey, nullptr);
            return;
        }
        CacheKeyBytes(fek_, keepPermission, expiry);
    }

    // The provider's cache holds these key bytes (none for an empty key) with the permissions.
    void CacheKeyBytes(const std::vector<uint8_t>& key, uint8_t keepPermission, int64_t expiry) {
        provider_.SetAction(Operation::kLoadDocumentKey,
                            [key, keepPermission, expiry](const RecordingCacheProvider::Call& c) {
                                c.header->SetFEK(key.data(), static_cast<int32_t>(key.size()), 7);
                                c.header->SetPermissions(1, 1, 1, 1, 1, keepPermission, expiry);
                            });
    }

    bool HoldsDocumentKey() {
        return header()->HasFEK() && header()->GetFEKLength() == fek_.size() &&
               memcmp(header()->GetFEK(), fek_.data(), fek_.size()) == 0;
    }

    ZAVServerInfoImpl signInServer_;
    ZAVDocumentHeaderImpl* header_ = nullptr;
    std::vector<uint8_t> fek_;
    ZAVAuthenticationInfo* signIn_ = nullptr;
};

TEST_F(UnlockTest, NullHeaderOrSignInIsRefusedBeforeAnyCall) {
    Start();
    EXPECT_EQ(ZAVUnlockDocument(nullptr, signIn_, &rcd_), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVUnlockDocument(header(), nullptr, &rcd_), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(provider_.calls().empty());
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(UnlockTest, SignInOfAnotherServiceHostFailsBeforeAnyCall) {
    ZAVServerInfoImpl elsewhere("customer-1", "domain-1", "https://auth.example.com",
                                "kms.example.org", nullptr, nullptr, nullptr, 1700000000, 1,
                                nullptr, nullptr, nullptr);
    const AuthContext block = SignInBlock("access-1", "refresh-1");
    ZAVAuthenticationInfoImpl stranger(&elsewhere, "alice", &block);
    for (uint8_t offline : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        Start(true, offline);
        EXPECT_EQ(ZAVUnlockDocument(header(), &stranger, &rcd_), ZAV_ERR_SERVER_MISMATCH);
    }
    EXPECT_TRUE(provider_.calls().empty());
    EXPECT_TRUE(backend_.Calls().empty());
    EXPECT_TRUE(RcdUntouched());
}

TEST_F(UnlockTest, PlainKeyIsInstalledWithTheGrantedPermissionsAndCached) {
    Start();
    AnswerPlainKey(kGrantWithCaching, 3600);
    const int64_t before = Now();
    ASSERT_EQ(Unlock(), ZAV_OK);
    const int64_t after = Now();

    EXPECT_TRUE(HoldsDocumentKey());
    EXPECT_TRUE(header()->IsValid());
    EXPECT_TRUE(header()->HasPermission1());
    EXPECT_TRUE(header()->HasPermission2Or4());
    EXPECT_FALSE(header()->HasPermission3());
    EXPECT_FALSE(header()->HasPermission2And5());
    EXPECT_TRUE(header()->IsKeyCacheValid());
    EXPECT_GE(header()->GetExpiryTime(), before + 3600);
    EXPECT_LE(header()->GetExpiryTime(), after + 3600);
    EXPECT_GE(static_cast<int64_t>(header()->GetKeyTime()), before);
    EXPECT_LE(static_cast<int64_t>(header()->GetKeyTime()), after);

    EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kSaveDocumentKey});
    EXPECT_EQ(provider_.LastOf(Operation::kSaveDocumentKey).header, header());
    EXPECT_TRUE(RcdUntouched());

    // The request goes to the document's tenant with the sign-in's token and carries the
    // library's public key, so that the service may wrap the key instead.
    const std::vector<RecordedCall> calls = backend_.Calls(ServiceCall::kUnlockDocument);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].host, "kms.example.com");
    EXPECT_EQ(calls[0].customerId, "customer-1");
    EXPECT_EQ(calls[0].domainId, "domain-1");
    EXPECT_EQ(calls[0].accessToken, "access-1");
    ASSERT_NE(LibraryState::SessionKey().rsaContext, nullptr);
    EXPECT_STREQ(calls[0].request->unlockPublicKey, LibraryState::SessionKey().publicKeyText);
    EXPECT_NE(calls[0].request->serverHeaderText[0], '\0');
    EXPECT_EQ(calls[0].request->clientFlag, kClientFlag);
}

TEST_F(UnlockTest, WrappedKeyIsOpenedWithTheLibraryKeyPair) {
    Start();
    const std::vector<uint8_t> key = fek_;
    backend_.SetDefault(ServiceCall::kUnlockDocument,
                        Answer::Success([key](const RecordedCall& call, const AnswerBlocks& out) {
                            *out.unlockResponse =
                                MakeResponse(WrapWith(call.request->unlockPublicKey, key),
                                             kGrantWithCaching, 3600);
                            return 0;
                        }));
    ASSERT_EQ(Unlock(), ZAV_OK);
    EXPECT_TRUE(HoldsDocumentKey());
    EXPECT_TRUE(header()->IsValid());
    EXPECT_TRUE(header()->IsKeyCacheValid());
    EXPECT_EQ(provider_.CountOf(Operation::kSaveDocumentKey), 1u);
}

TEST_F(UnlockTest, WrappedKeyWithoutKeyPairInstallsNothing) {
    const UnlockSessionKey none = {};
    const UnlockResponse response = MakeResponse(std::string(684, 'A'), kGrantWithCaching, 3600);
    EXPECT_EQ(InstallUnlockedKey(header(), response, Now(), none), ZAV_ERR_NO_SESSION_KEY);
    EXPECT_FALSE(header()->HasFEK());
    EXPECT_FALSE(header()->HasPermission1());
    EXPECT_EQ(header()->GetExpiryTime(), 0);
}

// The answer's bytes reach the header's permissions out of order (0, 2, 1, 3, 4, 5); each row
// sets the bytes that tell one place from its neighbours.
TEST_F(UnlockTest, AnswerBytesGrantTheirOwnPermissions) {
    struct Case {
        const char* what;
        uint8_t bytes[6];
        bool permission1;
        bool permission3;
        bool permission2Or4;
        bool permission2And5;
        bool keyCacheValid;
    };
    const Case cases[] = {
        {"byte 0", {1, 0, 0, 0, 0, 0}, true, false, false, false, false},
        {"byte 1", {0, 1, 0, 0, 0, 0}, false, true, false, false, false},
        {"byte 2", {0, 0, 1, 0, 0, 0}, false, false, true, false, false},
        {"byte 3", {0, 0, 0, 1, 0, 0}, false, false, true, false, false},
        {"bytes 2 and 4", {0, 0, 1, 0, 1, 0}, false, false, true, true, false},
        {"bytes 3 and 4", {0, 0, 0, 1, 1, 0}, false, false, true, false, false},
        {"byte 5", {0, 0, 0, 0, 0, 1}, false, false, false, false, true},
    };
    const UnlockSessionKey none = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_->ClearDocumentKey();
        const UnlockResponse response = MakeResponse(Base64(fek_), c.bytes, 3600);
        ASSERT_EQ(InstallUnlockedKey(header(), response, Now(), none), ZAV_OK);
        EXPECT_EQ(header()->HasPermission1(), c.permission1);
        EXPECT_EQ(header()->HasPermission3(), c.permission3);
        EXPECT_EQ(header()->HasPermission2Or4(), c.permission2Or4);
        EXPECT_EQ(header()->HasPermission2And5(), c.permission2And5);
        EXPECT_EQ(header()->IsKeyCacheValid(), c.keyCacheValid);
    }
}

TEST_F(UnlockTest, KeyTextsThatDoNotDecodeOrUnwrapFail) {
    Start();
    const char* const texts[] = {
        "",                                                  // decode length 0
        "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@",      // 44 characters outside the alphabet
        "c29tZSBieXRlcyB0aGF0IGFyZSBubyB3cmFwcGVkIGtleQ==",  // decodes, but does not unwrap
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        provider_.ClearCalls();
        const UnlockResponse response = MakeResponse(text, kGrantWithCaching, 3600);
        backend_.EditAnswers(
            [&response](varnorv_test::StoredAnswers& stored) { stored.unlock = response; });
        EXPECT_EQ(Unlock(), ZAV_ERR_BASE64_DECODE);
        EXPECT_FALSE(header()->HasFEK());
        EXPECT_FALSE(header()->HasPermission1());
        EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kRemoveDocumentKey});
    }
}

// What the service grants decides whether the key may be cached; the key is installed either way.
TEST_F(UnlockTest, KeyThatMayNotBeCachedIsInstalledAndItsEntryRemoved) {
    struct Case {
        const char* what;
        uint8_t bytes[6];
        int32_t validitySeconds;
    };
    const Case cases[] = {
        {"caching not granted", {1, 0, 1, 0, 0, 0}, 3600},
        {"validity already over", {1, 0, 1, 0, 0, 1}, -60},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_->ClearDocumentKey();
        provider_.ClearCalls();
        AnswerPlainKey(c.bytes, c.validitySeconds);
        const int64_t before = Now();
        EXPECT_EQ(Unlock(), ZAV_OK);
        EXPECT_TRUE(HoldsDocumentKey());
        EXPECT_TRUE(header()->HasPermission1());
        EXPECT_FALSE(header()->IsKeyCacheValid());
        EXPECT_GE(header()->GetExpiryTime(), before + c.validitySeconds);
        EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kRemoveDocumentKey});
    }
}

TEST_F(UnlockTest, SaveResultBecomesTheResultAndAFailedSaveIsAWarning) {
    struct Case {
        ZAVerror saved;
        ZAVerror expected;
    };
    const Case cases[] = {
        {ZAV_OK, ZAV_OK},
        {ZAV_WARN_SESSION_NOT_REFRESHED, ZAV_WARN_SESSION_NOT_REFRESHED},
        {static_cast<ZAVerror>(-20001), ZAV_WARN_KEY_NOT_CACHED},
        {ZAV_ERR_OUT_OF_MEMORY, ZAV_WARN_KEY_NOT_CACHED},
    };
    Start();
    AnswerPlainKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        header_->ClearDocumentKey();
        provider_.SetResult(Operation::kSaveDocumentKey, c.saved);
        EXPECT_EQ(Unlock(), c.expected);
        EXPECT_TRUE(HoldsDocumentKey());
        EXPECT_TRUE(header()->IsKeyCacheValid());
    }
}

TEST_F(UnlockTest, KeyFailingTheSignatureCheckSetsNoPermissions) {
    Start();
    std::vector<uint8_t> wrong = fek_;
    wrong[0] ^= 0x01;
    const UnlockResponse response = MakeResponse(Base64(wrong), kGrantWithCaching, 3600);
    backend_.EditAnswers(
        [&response](varnorv_test::StoredAnswers& stored) { stored.unlock = response; });
    EXPECT_EQ(Unlock(), ZAV_ERR_INVALID_HEADER);
    EXPECT_FALSE(header()->IsValid());
    EXPECT_FALSE(header()->HasPermission1());
    EXPECT_EQ(header()->GetExpiryTime(), 0);
    EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kRemoveDocumentKey});
}

TEST_F(UnlockTest, RequestThatCannotBeBuiltIsNotSent) {
    Start();
    // Neither a wrapped key nor a key to wrap: the header cannot print its server header.
    header_->ClearEncryptedFEK();
    EXPECT_EQ(Unlock(), ZAV_ERR_NO_FEK);
    EXPECT_EQ(backend_.Count(ServiceCall::kUnlockDocument), 0u);
    EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kRemoveDocumentKey});
    EXPECT_TRUE(RcdUntouched());
}

// --- Token refresh ----------------------------------------------------------------------------

TEST_F(UnlockTest, ExpiredTokenTwiceRefreshesOnceAndRetriesOnce) {
    Start();
    backend_.Push(ServiceCall::kUnlockDocument, Answer::Error(401, 1014, "first"));
    backend_.Push(ServiceCall::kUnlockDocument, Answer::Error(401, 1014, "second"));
    EXPECT_EQ(Unlock(), ZAV_ERR_TOKEN_EXPIRED);

    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 1u);
    const std::vector<RecordedCall> unlocks = backend_.Calls(ServiceCall::kUnlockDocument);
    ASSERT_EQ(unlocks.size(), 2u);
    EXPECT_EQ(unlocks[0].accessToken, "access-1");
    EXPECT_EQ(unlocks[1].accessToken, "access-2");
    // The same request both times; the refresh goes to the sign-in's own tenant.
    EXPECT_EQ(memcmp(unlocks[0].request.get(), unlocks[1].request.get(), sizeof(DocumentRequest)),
              0);
    EXPECT_EQ(unlocks[1].customerId, "customer-1");
    EXPECT_EQ(backend_.Calls(ServiceCall::kRefreshToken)[0].customerId, "other-customer");

    EXPECT_EQ(rcd_.httpStatus, 401u);
    EXPECT_EQ(rcd_.serviceError, 1014);
    EXPECT_STREQ(rcd_.responseText, "second");
    EXPECT_EQ(provider_.Operations(), (std::vector<Operation>{Operation::kSaveAuthenticationInfo,
                                                              Operation::kRemoveDocumentKey}));
}

TEST_F(UnlockTest, RejectedTokenIsRefreshedAndTheRetryUnlocks) {
    Start();
    AnswerPlainKey();
    backend_.Push(ServiceCall::kUnlockDocument, Answer::Error(401, 1002, "not valid"));
    EXPECT_EQ(Unlock(), ZAV_OK);
    EXPECT_TRUE(HoldsDocumentKey());
    EXPECT_EQ(backend_.Count(ServiceCall::kUnlockDocument), 2u);
    EXPECT_STREQ(signIn_->GetAccessToken(), "access-2");
    EXPECT_TRUE(RcdUntouched());
}

TEST_F(UnlockTest, FailedRefreshReturnsTheFirstUnlockResult) {
    Start();
    backend_.Push(ServiceCall::kUnlockDocument, Answer::Error(401, 1014, "first"));
    backend_.Push(ServiceCall::kRefreshToken, Answer::Error(401, 1002, "refresh refused"));
    EXPECT_EQ(Unlock(), ZAV_ERR_TOKEN_EXPIRED);
    EXPECT_EQ(backend_.Count(ServiceCall::kUnlockDocument), 1u);
    EXPECT_STREQ(rcd_.responseText, "first");
    EXPECT_STREQ(signIn_->GetAccessToken(), "access-1");
}

// --- Refusals and transport failures ----------------------------------------------------------

TEST_F(UnlockTest, ForbiddenClearsAKeyTheHeaderHeldAndRemovesTheEntry) {
    Start();
    header()->SetFEK(fek_.data(), static_cast<int32_t>(fek_.size()), 7);
    header()->SetPermissions(1, 1, 1, 1, 1, 1, Now() + 600);
    backend_.Push(ServiceCall::kUnlockDocument, Answer::Error(403, 3003, "Access denied"));
    EXPECT_EQ(Unlock(), ZAV_ERR_HTTP_FORBIDDEN);
    EXPECT_FALSE(header()->HasFEK());
    EXPECT_FALSE(header()->HasPermission1());
    EXPECT_FALSE(header()->IsKeyCacheValid());
    EXPECT_EQ(header()->GetExpiryTime(), 0);
    EXPECT_EQ(header()->GetKeyTime(), 7u);
    EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kRemoveDocumentKey});
    EXPECT_EQ(rcd_.httpStatus, 403u);
    EXPECT_EQ(rcd_.serviceError, 3003);
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 0u);
}

TEST_F(UnlockTest, OtherServiceFailuresAreMappedAndReported) {
    Start();
    backend_.Push(ServiceCall::kUnlockDocument, Answer::Error(500, 0, "broken"));
    EXPECT_EQ(Unlock(), static_cast<ZAVerror>(-22500));
    EXPECT_EQ(rcd_.httpStatus, 500u);
    EXPECT_EQ(provider_.Operations(), std::vector<Operation>{Operation::kRemoveDocumentKey});
    EXPECT_EQ(backend_.Count(ServiceCall::kRefreshToken), 0u);
}

TEST_F(UnlockTest, TransportFailureFallsBackToAValidCachedKey) {
    struct Case {
        const char* what;
        bool withProvider;
        ZAVerror loaded;
        bool fills;
        uint8_t keepPermission;
        ZAVerror expected;
        bool unlocked;
        std::vector<Operation> operations;
    };
    // -20000 minus the status the failed request left.
    const ZAVerror transportFailure = static_cast<ZAVerror>(-20503);
    const std::vector<Operation> loadOnly = {Operation::kLoadDocumentKey};
    const std::vector<Operation> loadAndRemove = {Operation::kLoadDocumentKey,
                                                  Operation::kRemoveDocumentKey};
    const Case cases[] = {
        {"valid cached key", true, ZAV_OK, true, 1, ZAV_OK, true, loadOnly},
        {"cached key that may not be used", true, ZAV_OK, true, 0, transportFailure, false,
         loadAndRemove},
        // The key the provider filled in stays, but does not count.
        {"load answering a warning is not found", true, ZAV_WARN_KEY_NOT_CACHED, true, 1,
         transportFailure, true, loadOnly},
        {"nothing cached", true, ZAV_ERR_NOT_AVAILABLE, false, 0, transportFailure, false,
         loadAndRemove},
        {"no provider", false, ZAV_OK, false, 0, transportFailure, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_->ClearDocumentKey();
        provider_.ClearCalls();
        memset(&rcd_, 0xab, sizeof(rcd_));
        Start(c.withProvider);
        provider_.SetResult(Operation::kLoadDocumentKey, c.loaded);
        CacheKey(c.fills, c.keepPermission, Now() + 600);
        backend_.Push(ServiceCall::kUnlockDocument, Answer::Transport(503));
        EXPECT_EQ(Unlock(), c.expected);
        EXPECT_EQ(HoldsDocumentKey(), c.unlocked);
        EXPECT_EQ(provider_.Operations(), c.operations);
        // The host learns why the service did not answer, also when the cache served.
        EXPECT_EQ(rcd_.httpStatus, 503u);
    }
}

// A cached block that grants caching but holds no key, or a key of another length than a
// document key's, is not found: answering 0 would leave only the decryption to fail.
TEST_F(UnlockTest, CachedBlockWithoutAWholeKeyIsNotFound) {
    struct Case {
        const char* what;
        uint8_t offline;
        size_t keyLength;
        ZAVerror expected;
    };
    const ZAVerror transportFailure = static_cast<ZAVerror>(-20503);
    const Case cases[] = {
        {"offline, no key", 1, 0, ZAV_ERR_NOT_AVAILABLE},
        {"offline, a 16-byte key", 1, 16, ZAV_ERR_NOT_AVAILABLE},
        {"offline, a 31-byte key", 1, 31, ZAV_ERR_NOT_AVAILABLE},
        {"transport failure, no key", 0, 0, transportFailure},
        {"transport failure, a 16-byte key", 0, 16, transportFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(true, c.offline);
        header_->ClearDocumentKey();
        provider_.ClearCalls();
        provider_.SetResult(Operation::kLoadDocumentKey, ZAV_OK);
        CacheKeyBytes(std::vector<uint8_t>(fek_.begin(), fek_.begin() + c.keyLength), 1,
                      Now() + 600);
        if (c.offline == 0) {
            backend_.Push(ServiceCall::kUnlockDocument, Answer::Transport(503));
        }
        EXPECT_EQ(Unlock(), c.expected);
        EXPECT_EQ(header()->GetFEKLength(), 0u);
        EXPECT_FALSE(header()->IsKeyCacheValid());
        EXPECT_EQ(provider_.Operations(), (std::vector<Operation>{Operation::kLoadDocumentKey,
                                                                  Operation::kRemoveDocumentKey}));
    }
}

// The library's key pair is made by whichever unlock comes first; unlocks on other threads
// meanwhile see no pair or the whole one, never a half-made or freed context.
TEST_F(UnlockTest, FirstUnlocksFromSeveralThreadsShareOneWholeKeyPair) {
    CleanupZAVLib();
    ASSERT_EQ(LibraryState::SessionKey().rsaContext, nullptr);
    Start(false);
    AnswerPlainKey();
    constexpr size_t kThreads = 6;
    const std::vector<uint8_t> area = [this] {
        std::vector<uint8_t> head(kHeaderAreaSize);
        uint32_t length = static_cast<uint32_t>(head.size());
        EXPECT_EQ(header()->WriteDocumentHead(head.data(), &length), ZAV_OK);
        return head;
    }();
    std::vector<service_test::HeaderPtr> copies;
    for (size_t i = 0; i < kThreads; ++i) {
        ZAVDocumentHeader* copy = nullptr;
        ASSERT_GT(ZAVGetFileInfoFromBuffer(area.data(), static_cast<uint32_t>(area.size()), &copy),
                  ZAV_ERR_SERVICE_CLIENT);
        copies.emplace_back(copy);
    }
    std::vector<ZAVerror> results(kThreads, ZAV_ERR_UNEXPECTED);
    std::vector<RestCallData> blocks(kThreads);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back(
            [&, i] { results[i] = ZAVUnlockDocument(copies[i].get(), signIn_, &blocks[i]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string publicKey = LibraryState::SessionKey().publicKeyText;
    ASSERT_NE(LibraryState::SessionKey().rsaContext, nullptr);
    const std::vector<RecordedCall> calls = backend_.Calls(ServiceCall::kUnlockDocument);
    ASSERT_EQ(calls.size(), kThreads);
    for (size_t i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], ZAV_OK) << i;
        EXPECT_EQ(copies[i]->GetFEKLength(), fek_.size()) << i;
        EXPECT_EQ(std::string(calls[i].request->unlockPublicKey), publicKey) << i;
    }
}

// --- Offline ----------------------------------------------------------------------------------

TEST_F(UnlockTest, OfflineWithoutProviderFails) {
    Start(false, 1);
    EXPECT_EQ(Unlock(), ZAV_ERR_NO_CACHE_PROVIDER);
    EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(UnlockTest, OfflineAnswersFromTheCache) {
    struct Case {
        const char* what;
        ZAVerror loaded;
        bool fills;
        uint8_t keepPermission;
        int64_t expiryFromNow;
        ZAVerror expected;
        bool unlocked;
        std::vector<Operation> operations;
    };
    const std::vector<Operation> loadOnly = {Operation::kLoadDocumentKey};
    const std::vector<Operation> loadAndRemove = {Operation::kLoadDocumentKey,
                                                  Operation::kRemoveDocumentKey};
    const Case cases[] = {
        {"valid cached key", ZAV_OK, true, 1, 600, ZAV_OK, true, loadOnly},
        {"valid cached key with a warning", ZAV_WARN_SESSION_NOT_REFRESHED, true, 1, 600,
         ZAV_WARN_SESSION_NOT_REFRESHED, true, loadOnly},
        {"caching permission missing", ZAV_OK, true, 0, 600, ZAV_ERR_NOT_AVAILABLE, false,
         loadAndRemove},
        {"expired", ZAV_OK, true, 1, -1, ZAV_ERR_NOT_AVAILABLE, false, loadAndRemove},
        {"load failing", static_cast<ZAVerror>(-20001), false, 0, 0, static_cast<ZAVerror>(-20001),
         false, loadOnly},
    };
    Start(true, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_->ClearDocumentKey();
        provider_.ClearCalls();
        provider_.SetResult(Operation::kLoadDocumentKey, c.loaded);
        CacheKey(c.fills, c.keepPermission, Now() + c.expiryFromNow);
        EXPECT_EQ(Unlock(), c.expected);
        EXPECT_EQ(HoldsDocumentKey(), c.unlocked);
        if (!c.unlocked) {
            EXPECT_FALSE(header()->HasPermission1());
            EXPECT_EQ(header()->GetExpiryTime(), 0);
        }
        EXPECT_EQ(provider_.Operations(), c.operations);
    }
    EXPECT_TRUE(backend_.Calls().empty());
    EXPECT_TRUE(RcdUntouched());
}

}  // namespace
