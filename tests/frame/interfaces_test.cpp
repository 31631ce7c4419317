#include "varnorv/interfaces.h"

#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <type_traits>
#include <vector>

#include "frame/release_object.h"
#include "frame/server_info.h"
#include "varnorv/cache_provider.h"

using namespace varnorv;

namespace {

static_assert(sizeof(ZAVServerInfo) == sizeof(void*), "interfaces hold only their vtable");
static_assert(sizeof(ZAVAuthenticationInfo) == sizeof(void*), "interfaces hold only their vtable");
static_assert(sizeof(ZAVClientDetails) == sizeof(void*), "interfaces hold only their vtable");
static_assert(sizeof(ZAVDocumentHeader) == sizeof(void*), "interfaces hold only their vtable");
static_assert(std::has_virtual_destructor<ZAVServerInfo>::value, "virtual destructor");
static_assert(std::has_virtual_destructor<ZAVDocumentHeader>::value, "virtual destructor");
static_assert(sizeof(ZAVCacheProvider) == sizeof(void*), "the provider interface holds no data");
static_assert(std::has_virtual_destructor<ZAVCacheProvider>::value, "virtual destructor first");

// The vtable slot of a virtual operation. Under the Itanium C++ ABI a pointer to a virtual
// member holds 1 + the byte offset of its slot; the virtual destructor takes slots 0 and 1, so
// the operation numbered n in an interface's list (the destructor being 1) sits in slot n.
template <typename Method>
size_t VtableSlot(Method method) {
    struct RawMemberPointer {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    static_assert(sizeof(Method) == sizeof(RawMemberPointer), "Itanium member pointer");
    RawMemberPointer raw;
    memcpy(&raw, &method, sizeof(raw));
    return (raw.pointer - 1) / sizeof(void*);
}

// Slots 2, 3, ... in the order given.
std::vector<size_t> ConsecutiveSlots(size_t count) {
    std::vector<size_t> slots;
    for (size_t slot = 2; slot < 2 + count; ++slot) {
        slots.push_back(slot);
    }
    return slots;
}

// Hosts call through these tables by position: an operation that moves breaks every host.
TEST(Interfaces, ServerInfoOperationsKeepTheirSlots) {
    using S = ZAVServerInfo;
    const std::vector<size_t> slots = {
        VtableSlot(&S::Reset),
        VtableSlot(&S::IsEmpty),
        VtableSlot(&S::IsValid),
        VtableSlot(&S::IsComplete),
        VtableSlot(&S::GetCustomerId),
        VtableSlot(&S::GetDomainId),
        VtableSlot(&S::GetIdHash),
        VtableSlot(&S::GetAuthUrl),
        VtableSlot(&S::GetKmsUrl),
        VtableSlot(&S::GetHtmlTemplate),
        VtableSlot(&S::GetPublicKey),
        VtableSlot(&S::GetKeyId),
        VtableSlot(&S::GetTimestamp),
        VtableSlot(&S::Release),
        VtableSlot(&S::GetVersion),
        VtableSlot(&S::GetExtraText),
        VtableSlot(&S::IsCompleteWithExtra),
        VtableSlot(&S::GetExtraText2),
        VtableSlot(&S::GetFirstListEntry),
        VtableSlot(&S::GetNextListEntry),
    };
    EXPECT_EQ(slots, ConsecutiveSlots(20));
}

TEST(Interfaces, SignInOperationsKeepTheirSlots) {
    using A = ZAVAuthenticationInfo;
    const std::vector<size_t> slots = {
        VtableSlot(&A::IsValid),
        VtableSlot(&A::IsUsable),
        VtableSlot(&A::GetServerInfo),
        VtableSlot(&A::GetCustomerId),
        VtableSlot(&A::GetDomainId),
        VtableSlot(&A::GetKmsUrl),
        VtableSlot(&A::GetPublicKey),
        VtableSlot(&A::GetUserName),
        VtableSlot(&A::GetRefreshToken),
        VtableSlot(&A::GetAccessToken),
        VtableSlot(&A::GetContextValue),
        VtableSlot(&A::GetAccessSecondsLeft),
        VtableSlot(&A::GetRefreshSecondsLeft),
        VtableSlot(&A::GetSessionSecondsLeft),
        VtableSlot(&A::WasRefreshed),
        VtableSlot(&A::ClearRefreshed),
        VtableSlot(&A::Release),
        VtableSlot(&A::GetUserID),
    };
    EXPECT_EQ(slots, ConsecutiveSlots(18));
}

TEST(Interfaces, ClientDetailsOperationsKeepTheirSlots) {
    using D = ZAVClientDetails;
    const std::vector<size_t> slots = {
        VtableSlot(&D::GetDetail1), VtableSlot(&D::GetDetail2), VtableSlot(&D::GetDetail3),
        VtableSlot(&D::GetDetail4), VtableSlot(&D::GetDetail5), VtableSlot(&D::SetDetails),
        VtableSlot(&D::Release),
    };
    EXPECT_EQ(slots, ConsecutiveSlots(7));
}

TEST(Interfaces, DocumentHeaderOperationsKeepTheirSlots) {
    using H = ZAVDocumentHeader;
    const std::vector<size_t> slots = {
        VtableSlot(&H::IsValid),
        VtableSlot(&H::GetStatus),
        VtableSlot(&H::HasFEK),
        VtableSlot(&H::CanDecrypt),
        VtableSlot(&H::CanEncrypt),
        VtableSlot(&H::GetServerInfo),
        VtableSlot(&H::GetVersion),
        VtableSlot(&H::GetUUID),
        VtableSlot(&H::GetName),
        VtableSlot(&H::HasPermission1),
        VtableSlot(&H::HasPermission3),
        VtableSlot(&H::HasPermission2Or4),
        VtableSlot(&H::HasPermission2And5),
        VtableSlot(&H::IsKeyCacheValid),
        VtableSlot(&H::GetExpiryTime),
        VtableSlot(&H::GetCreationTime),
        VtableSlot(&H::GetEncryptionTime),
        VtableSlot(&H::GetFEK),
        VtableSlot(&H::GetFEKLength),
        VtableSlot(&H::GetFEKAlgorithm),
        VtableSlot(&H::GetEncryptedFEK),
        VtableSlot(&H::UnwrapFEK),
        VtableSlot(&H::SetFEK),
        VtableSlot(&H::GetNonce),
        VtableSlot(&H::GetContentOffset),
        VtableSlot(&H::GetTemplateOffset),
        VtableSlot(&H::GetHtmlTemplate),
        VtableSlot(&H::SetHtmlTemplate),
        VtableSlot(&H::GetIdHash),
        VtableSlot(&H::GetRecordsXml),
        VtableSlot(&H::WriteDocumentHead),
        VtableSlot(&H::GetMaxHeaderSize),
        VtableSlot(&H::WriteBody),
        VtableSlot(&H::GetBodyLength),
        VtableSlot(&H::PrintServerHeader),
        VtableSlot(&H::GetServerHeaderSize),
        VtableSlot(&H::ExportKeyBlock),
        VtableSlot(&H::ImportKeyBlock),
        VtableSlot(&H::GetKeyTime),
        VtableSlot(&H::Release),
        VtableSlot(&H::SetPermissions),
        VtableSlot(&H::GetTag),
        VtableSlot(&H::SetTag),
        VtableSlot(&H::SetRegistrationText1),
        VtableSlot(&H::GetRegistrationText1),
        VtableSlot(&H::SetRegistrationText2),
        VtableSlot(&H::GetRegistrationText2),
        VtableSlot(&H::SetRegistrationText3),
        VtableSlot(&H::GetRegistrationText3),
        VtableSlot(&H::SetRegistrationText4),
        VtableSlot(&H::GetRegistrationText4),
        VtableSlot(&H::SetRegistrationText5),
        VtableSlot(&H::GetRegistrationText5),
        VtableSlot(&H::SetRegistrationList),
        VtableSlot(&H::GetRegistrationListItem),
        VtableSlot(&H::GetRegistrationListCount),
        VtableSlot(&H::GetVersionString),
        VtableSlot(&H::GetPlainChunkSize),
        VtableSlot(&H::GetDecryptedSize),
        VtableSlot(&H::GetEncryptedSize),
        VtableSlot(&H::GetCustomData),
        VtableSlot(&H::GetCustomDataCount),
        VtableSlot(&H::AddCustomData),
        VtableSlot(&H::GetOwnerId),
        VtableSlot(&H::SetOwnerId),
        VtableSlot(&H::GetEncryptionChannel),
        VtableSlot(&H::SetEncryptionChannel),
    };
    EXPECT_EQ(slots, ConsecutiveSlots(67));
}

// The library calls the host's provider by position: an operation that moves calls the wrong one
// in every host built before the move.
TEST(CacheProviderTable, OperationsKeepTheirSlots) {
    using P = ZAVCacheProvider;
    const std::vector<size_t> slots = {
        VtableSlot(&P::Reserved2),
        VtableSlot(&P::GetServerInfo),
        VtableSlot(&P::Reserved4),
        VtableSlot(&P::GetDefaultServerInfo),
        VtableSlot(&P::Reserved6),
        VtableSlot(&P::GetAuthenticationInfo),
        VtableSlot(&P::SaveAuthenticationInfo),
        VtableSlot(&P::RemoveAuthenticationInfo),
        VtableSlot(&P::LoadDocumentKey),
        VtableSlot(&P::SaveDocumentKey),
        VtableSlot(&P::RemoveDocumentKey),
    };
    EXPECT_EQ(slots, ConsecutiveSlots(11));
}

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
