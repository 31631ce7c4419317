// A backend that a host swaps out while a call runs: the installer may destroy it as soon as
// SetBackend returns, so the swap waits for the calls that still use it.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "rest_fixture.h"

namespace {

using varnorv_test::ScriptedBackend;

// Holds its status call until released, and notes whether the swap had already returned when
// the call was still using it.
class HeldBackend : public ScriptedBackend {
  public:
    int32_t GetStatus(const char* host, RestCallData* data) override {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        usedAfterSwap_ = swapped_;
        lock.unlock();
        return ScriptedBackend::GetStatus(host, data);
    }

    void WaitUntilEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    // Waits for the swap to return, at most a while: a swap that waits for this call does not.
    void WaitForSwapAWhile() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(300), [this] { return swapped_; });
    }
    void MarkSwapped() {
        std::lock_guard<std::mutex> lock(mutex_);
        swapped_ = true;
        changed_.notify_all();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool UsedAfterSwap() {
        std::lock_guard<std::mutex> lock(mutex_);
        return usedAfterSwap_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    bool swapped_ = false;
    bool usedAfterSwap_ = false;
};

using BackendSwap = RestClientTest;

TEST_F(BackendSwap, ThreadsSwappingTheBackendWaitForTheCallsThatStillUseIt) {
    HeldBackend held;
    varnorv::rest::SetBackend(&held);
    int32_t result = -1;
    std::thread call([&] {
        RestCallData data;
        memset(&data, 0, sizeof(data));
        result = getORVCloudRestAPIStatus("kms.example.test", &data);
    });
    held.WaitUntilEntered();
    std::thread swap([&] {
        varnorv::rest::SetBackend(&backend_);
        held.MarkSwapped();
    });
    held.WaitForSwapAWhile();
    held.Release();
    call.join();
    swap.join();
    EXPECT_EQ(result, VARNORV_REST_OK);
    EXPECT_FALSE(held.UsedAfterSwap());
    EXPECT_EQ(varnorv::rest::GetBackend(), &backend_);
}

}  // namespace
