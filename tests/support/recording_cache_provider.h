// RecordingCacheProvider: a host cache for tests. It records every call the library makes on it,
// with its arguments, and answers what the test configured.
//
// Answers: each operation returns its configured result (SetResult); by default the three Gets
// answer ZAV_ERR_NOT_AVAILABLE (nothing cached) and the other operations ZAV_OK. The Gets hand
// out the objects queued for them, one per call, in order; with an empty queue they store
// nothing. Queued objects belong to the provider until handed out (then to the library, as for a
// real host) and are released with the provider. An optional action per operation runs before the
// result is returned, e.g. to fill a header's key block in LoadDocumentKey.
//
// Records: what a sign-in looked like at the moment of the call (access token, refreshed mark) is
// copied into the record, since the library may release or rewrite the object afterwards; the
// pointers are kept only for identity checks. One test, one thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "varnorv/cache_provider.h"

namespace varnorv_test {

class RecordingCacheProvider : public ZAVCacheProvider {
  public:
    enum class Operation : uint8_t {
        kGetServerInfo,
        kGetDefaultServerInfo,
        kGetAuthenticationInfo,
        kSaveAuthenticationInfo,
        kRemoveAuthenticationInfo,
        kLoadDocumentKey,
        kSaveDocumentKey,
        kRemoveDocumentKey,
    };
    static constexpr size_t kOperationCount = 8;

    struct Call {
        Operation operation;
        // GetServerInfo.
        std::string customerId;
        std::string domainId;
        // GetAuthenticationInfo; userNameGiven is false for a null user name.
        ZAVServerInfo* server = nullptr;
        bool userNameGiven = false;
        std::string userName;
        // Whether the out-pointer's target was null on entry (the Gets).
        bool outTargetWasNull = false;
        // Operations that take a sign-in: the object and its state at the time of the call.
        ZAVAuthenticationInfo* signIn = nullptr;
        std::string accessToken;
        bool wasRefreshed = false;
        // Operations that take a header.
        ZAVDocumentHeader* header = nullptr;
    };

    using Action = std::function<void(const Call&)>;

    RecordingCacheProvider();
    ~RecordingCacheProvider() override;

    RecordingCacheProvider(const RecordingCacheProvider&) = delete;
    RecordingCacheProvider& operator=(const RecordingCacheProvider&) = delete;

    // Configuration.
    void SetResult(Operation operation, ZAVerror result);
    void SetAction(Operation operation, Action action);
    void QueueServerInfo(ZAVServerInfo* info);
    void QueueDefaultServerInfo(ZAVServerInfo* info);
    void QueueAuthenticationInfo(ZAVAuthenticationInfo* signIn);

    // Records.
    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Operation> Operations() const;
    size_t CountOf(Operation operation) const;
    // The last call of that operation; fails the test (and returns an empty record) when none.
    Call LastOf(Operation operation) const;
    void ClearCalls() { calls_.clear(); }

    // ZAVCacheProvider.
    ZAVerror GetServerInfo(const char* customerId, const char* domainId,
                           ZAVServerInfo** out) override;
    ZAVerror GetDefaultServerInfo(ZAVServerInfo** out) override;
    ZAVerror GetAuthenticationInfo(ZAVServerInfo* server, const char* userName,
                                   ZAVAuthenticationInfo** out) override;
    ZAVerror SaveAuthenticationInfo(ZAVAuthenticationInfo* signIn) override;
    ZAVerror RemoveAuthenticationInfo(ZAVAuthenticationInfo* signIn) override;
    ZAVerror LoadDocumentKey(ZAVAuthenticationInfo* signIn, ZAVDocumentHeader* header) override;
    ZAVerror SaveDocumentKey(ZAVAuthenticationInfo* signIn, ZAVDocumentHeader* header) override;
    ZAVerror RemoveDocumentKey(ZAVAuthenticationInfo* signIn, ZAVDocumentHeader* header) override;

  private:
    ZAVerror Answer(Call call);
    ZAVerror AnswerKeyCall(Operation operation, ZAVAuthenticationInfo* signIn,
                           ZAVDocumentHeader* header);
    static void TakeSignIn(Call& call, ZAVAuthenticationInfo* signIn);
    template <typename Object>
    static void HandOut(std::deque<Object*>& queue, Object** out);

    ZAVerror results_[kOperationCount];
    Action actions_[kOperationCount];
    std::deque<ZAVServerInfo*> serverInfos_;
    std::deque<ZAVServerInfo*> defaultServerInfos_;
    std::deque<ZAVAuthenticationInfo*> signIns_;
    std::vector<Call> calls_;
};

}  // namespace varnorv_test
