#include "varnorv/interfaces.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "frame/release_object.h"
#include "frame/server_info.h"

namespace {

static_assert(sizeof(ZAVServerInfo) == sizeof(void*), "interfaces hold only their vtable");
static_assert(sizeof(ZAVAuthenticationInfo) == sizeof(void*), "interfaces hold only their vtable");
static_assert(sizeof(ZAVClientDetails) == sizeof(void*), "interfaces hold only their vtable");
static_assert(sizeof(ZAVDocumentHeader) == sizeof(void*), "interfaces hold only their vtable");
static_assert(std::has_virtual_destructor<ZAVServerInfo>::value, "virtual destructor");
static_assert(std::has_virtual_destructor<ZAVDocumentHeader>::value, "virtual destructor");

// A minimal sign-in that overrides nothing beyond the pure operations, so GetUserID is the
// interface's own body.
class BareSignIn : public ZAVAuthenticationInfo {
  public:
    bool IsValid() override { return true; }
    bool IsUsable() override { return true; }
    ZAVServerInfo* GetServerInfo() override { return nullptr; }
    const char* GetCustomerId() override { return "c"; }
    const char* GetDomainId() override { return "d"; }
    const char* GetKmsUrl() override { return "k"; }
    const char* GetPublicKey() override { return nullptr; }
    const char* GetUserName() override { return "user"; }
    const char* GetRefreshToken() override { return nullptr; }
    const char* GetAccessToken() override { return nullptr; }
    int64_t GetContextValue() override { return 0; }
    int32_t GetAccessSecondsLeft() override { return 0; }
    int32_t GetRefreshSecondsLeft() override { return 0; }
    int32_t GetSessionSecondsLeft() override { return 0; }
    bool WasRefreshed() override { return false; }
    void ClearRefreshed() override {}
    void Release() override { ReleaseObject(this); }
};

class NamedSignIn : public BareSignIn {
  public:
    const char* GetUserID() const override { return "user-42"; }
};

TEST(Interfaces, GetUserIDOfTheInterfaceIsNull) {
    BareSignIn bare;
    NamedSignIn named;
    const ZAVAuthenticationInfo& bareBase = bare;
    const ZAVAuthenticationInfo& namedBase = named;
    EXPECT_EQ(bareBase.GetUserID(), nullptr);
    EXPECT_STREQ(namedBase.GetUserID(), "user-42");
}

// Counts destructions of the most-derived type, and remembers it was destroyed through a base.
class CountedDetails : public ZAVClientDetails {
  public:
    explicit CountedDetails(int* destroyed) : destroyed_(destroyed) {}
    ~CountedDetails() override { ++*destroyed_; }
    const char* GetDetail1() override { return ""; }
    const char* GetDetail2() override { return ""; }
    const char* GetDetail3() override { return ""; }
    const char* GetDetail4() override { return ""; }
    const char* GetDetail5() override { return ""; }
    void SetDetails(ClientVersionTexts) override {}
    void Release() override { ReleaseObject(this); }

  private:
    int* destroyed_;
    char payload_[512] = {};
};

TEST(Interfaces, ReleaseDestroysTheMostDerivedObject) {
    int destroyed = 0;
    ZAVClientDetails* details = new CountedDetails(&destroyed);
    details->Release();
    EXPECT_EQ(destroyed, 1);

    destroyed = 0;
    ZAVClientDetails* viaBase = new CountedDetails(&destroyed);
    ReleaseObject(viaBase);
    EXPECT_EQ(destroyed, 1);
}

TEST(Interfaces, ReleaseOfNullIsIgnored) {
    ReleaseObject(static_cast<ZAVServerInfo*>(nullptr));
    ReleaseObject(static_cast<ZAVDocumentHeader*>(nullptr));
    SUCCEED();
}

TEST(Interfaces, AssignmentThroughTheInterfaceLeavesBothObjectsUnchanged) {
    ZAVServerInfoImpl first("c1", "d1", "a1", "k1", nullptr, nullptr, "id1", 1, 1, nullptr, nullptr,
                            nullptr);
    ZAVServerInfoImpl second("c2", "d2", "a2", "k2", nullptr, nullptr, "id2", 2, 2, nullptr,
                             nullptr, nullptr);
    ZAVServerInfo& target = first;
    const ZAVServerInfo& source = second;
    ZAVServerInfo& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_STREQ(first.GetCustomerId(), "c1");
    EXPECT_STREQ(first.GetKeyId(), "id1");
    EXPECT_EQ(first.GetVersion(), 1u);
    EXPECT_STREQ(second.GetCustomerId(), "c2");
    EXPECT_EQ(second.GetVersion(), 2u);
    // The vtable stays the target's own: a call still reaches the implementation.
    EXPECT_STREQ(target.GetDomainId(), "d1");
}

}  // namespace
