#include "recording_cache_provider.h"

#include <gtest/gtest.h>

#include <utility>

namespace varnorv_test {

namespace {

size_t IndexOf(RecordingCacheProvider::Operation operation) {
    return static_cast<size_t>(operation);
}

template <typename Object>
void ReleaseAll(std::deque<Object*>& queue) {
    for (Object* object : queue) {
        object->Release();
    }
    queue.clear();
}

}  // namespace

RecordingCacheProvider::RecordingCacheProvider() {
    for (size_t i = 0; i < kOperationCount; ++i) {
        results_[i] = ZAV_OK;
    }
    results_[IndexOf(Operation::kGetServerInfo)] = ZAV_ERR_NOT_AVAILABLE;
    results_[IndexOf(Operation::kGetDefaultServerInfo)] = ZAV_ERR_NOT_AVAILABLE;
    results_[IndexOf(Operation::kGetAuthenticationInfo)] = ZAV_ERR_NOT_AVAILABLE;
}

RecordingCacheProvider::~RecordingCacheProvider() {
    ReleaseAll(serverInfos_);
    ReleaseAll(defaultServerInfos_);
    ReleaseAll(signIns_);
}

void RecordingCacheProvider::SetResult(Operation operation, ZAVerror result) {
    results_[IndexOf(operation)] = result;
}

void RecordingCacheProvider::SetAction(Operation operation, Action action) {
    actions_[IndexOf(operation)] = std::move(action);
}

void RecordingCacheProvider::QueueServerInfo(ZAVServerInfo* info) { serverInfos_.push_back(info); }

void RecordingCacheProvider::QueueDefaultServerInfo(ZAVServerInfo* info) {
    defaultServerInfos_.push_back(info);
}

void RecordingCacheProvider::QueueAuthenticationInfo(ZAVAuthenticationInfo* signIn) {
    signIns_.push_back(signIn);
}

std::vector<RecordingCacheProvider::Operation> RecordingCacheProvider::Operations() const {
    std::vector<Operation> operations;
    for (const Call& call : calls_) {
        operations.push_back(call.operation);
    }
    return operations;
}

size_t RecordingCacheProvider::CountOf(Operation operation) const {
    size_t count = 0;
    for (const Call& call : calls_) {
        count += call.operation == operation ? 1 : 0;
    }
    return count;
}

RecordingCacheProvider::Call RecordingCacheProvider::LastOf(Operation operation) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->operation == operation) {
            return *it;
        }
    }
    ADD_FAILURE() << "the cache provider saw no call of operation "
                  << static_cast<int>(IndexOf(operation));
    Call none;
    none.operation = operation;
    return none;
}

ZAVerror RecordingCacheProvider::Answer(Call call) {
    calls_.push_back(call);
    const Action& action = actions_[IndexOf(call.operation)];
    if (action) {
        action(call);
    }
    return results_[IndexOf(call.operation)];
}

void RecordingCacheProvider::TakeSignIn(Call& call, ZAVAuthenticationInfo* signIn) {
    call.signIn = signIn;
    if (signIn != nullptr) {
        call.accessToken = signIn->GetAccessToken();
        call.wasRefreshed = signIn->WasRefreshed();
    }
}

template <typename Object>
void RecordingCacheProvider::HandOut(std::deque<Object*>& queue, Object** out) {
    if (out == nullptr || queue.empty()) {
        return;
    }
    *out = queue.front();
    queue.pop_front();
}

ZAVerror RecordingCacheProvider::GetServerInfo(const char* customerId, const char* domainId,
                                               ZAVServerInfo** out) {
    Call call;
    call.operation = Operation::kGetServerInfo;
    call.customerId = customerId != nullptr ? customerId : "";
    call.domainId = domainId != nullptr ? domainId : "";
    call.outTargetWasNull = out != nullptr && *out == nullptr;
    const ZAVerror result = Answer(call);
    HandOut(serverInfos_, out);
    return result;
}

ZAVerror RecordingCacheProvider::GetDefaultServerInfo(ZAVServerInfo** out) {
    Call call;
    call.operation = Operation::kGetDefaultServerInfo;
    call.outTargetWasNull = out != nullptr && *out == nullptr;
    const ZAVerror result = Answer(call);
    HandOut(defaultServerInfos_, out);
    return result;
}

ZAVerror RecordingCacheProvider::GetAuthenticationInfo(ZAVServerInfo* server, const char* userName,
                                                       ZAVAuthenticationInfo** out) {
    Call call;
    call.operation = Operation::kGetAuthenticationInfo;
    call.server = server;
    call.userNameGiven = userName != nullptr;
    call.userName = userName != nullptr ? userName : "";
    call.outTargetWasNull = out != nullptr && *out == nullptr;
    const ZAVerror result = Answer(call);
    HandOut(signIns_, out);
    return result;
}

ZAVerror RecordingCacheProvider::SaveAuthenticationInfo(ZAVAuthenticationInfo* signIn) {
    Call call;
    call.operation = Operation::kSaveAuthenticationInfo;
    TakeSignIn(call, signIn);
    return Answer(call);
}

ZAVerror RecordingCacheProvider::RemoveAuthenticationInfo(ZAVAuthenticationInfo* signIn) {
    Call call;
    call.operation = Operation::kRemoveAuthenticationInfo;
    TakeSignIn(call, signIn);
    return Answer(call);
}

ZAVerror RecordingCacheProvider::AnswerKeyCall(Operation operation, ZAVAuthenticationInfo* signIn,
                                               ZAVDocumentHeader* header) {
    Call call;
    call.operation = operation;
    TakeSignIn(call, signIn);
    call.header = header;
    return Answer(call);
}

ZAVerror RecordingCacheProvider::LoadDocumentKey(ZAVAuthenticationInfo* signIn,
                                                 ZAVDocumentHeader* header) {
    return AnswerKeyCall(Operation::kLoadDocumentKey, signIn, header);
}

ZAVerror RecordingCacheProvider::SaveDocumentKey(ZAVAuthenticationInfo* signIn,
                                                 ZAVDocumentHeader* header) {
    return AnswerKeyCall(Operation::kSaveDocumentKey, signIn, header);
}

ZAVerror RecordingCacheProvider::RemoveDocumentKey(ZAVAuthenticationInfo* signIn,
                                                   ZAVDocumentHeader* header) {
    return AnswerKeyCall(Operation::kRemoveDocumentKey, signIn, header);
}

}  // namespace varnorv_test
