// The permission check with real document headers: what it sends for them and what it writes.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/auth_info.h"
#include "support/scripted_backend.h"
#include "support/tenant_fixture.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using varnorv_test::ServiceCall;

constexpr char kFirstUuid[] = "00112233-4455-6677-8899-aabbccddeeff";
constexpr char kSecondUuid[] = "a0b1c2d3-e4f5-0617-2839-4a5b6c7d8e9f";

class CheckPermissions : public tenant::WithRecoverySettings {
  protected:
    void SetUp() override {
        WithRecoverySettings::SetUp();
        ASSERT_EQ(InitZAVLib(nullptr, 0, 0, nullptr, nullptr), ZAV_OK);
        tenant::InitTenant(&server_);
        AuthContext block = {};
        strcpy(block.accessToken, "access-token");
        strcpy(block.secondToken, "second-token");
        strcpy(block.refreshToken, "refresh-token");
        signIn_.reset(new ZAVAuthenticationInfoImpl(&server_, "alice", &block));
        ASSERT_EQ(ZAVGenerateHeaderWithUUID(&server_, "a.docx", 1, kFirstUuid, &documents_[0]),
                  ZAV_OK);
        ASSERT_EQ(ZAVGenerateHeaderWithUUID(&server_, "b.docx", 1, kSecondUuid, &documents_[1]),
                  ZAV_OK);
    }
    void TearDown() override {
        for (ZAVDocumentHeader* document : documents_) {
            if (document != nullptr) {
                document->Release();
            }
        }
        CleanupZAVLib();
    }

    varnorv_test::ScriptedBackend backend_;
    varnorv_test::ScopedBackend installed_{&backend_};
    ZAVServerInfoImpl server_;
    std::unique_ptr<ZAVAuthenticationInfoImpl> signIn_;
    ZAVDocumentHeader* documents_[2] = {nullptr, nullptr};
};

TEST_F(CheckPermissions, SendsTheDocumentUuidTextsInOrderAndWritesTheAnswers) {
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
        stored.capabilities = 0x9;
        stored.permissions = {1, 0};
    });
    uint32_t capabilities = 0;
    uint32_t permissions[2] = {7, 7};
    ASSERT_EQ(ZAVCheckPermissions(nullptr, signIn_.get(), documents_, 2, &capabilities, permissions,
                                  nullptr),
              ZAV_OK);
    const std::vector<varnorv_test::RecordedCall> sent =
        backend_.Calls(ServiceCall::kUserCapabilities);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].uuids, (std::vector<std::string>{kFirstUuid, kSecondUuid}));
    EXPECT_EQ(capabilities, 0x9u);
    EXPECT_EQ(permissions[0], 1u);
    EXPECT_EQ(permissions[1], 0u);
}

TEST_F(CheckPermissions, NullDocumentAfterARealOneAsksNothing) {
    ZAVDocumentHeader* documents[] = {documents_[0], nullptr};
    uint32_t capabilities = 0;
    EXPECT_EQ(
        ZAVCheckPermissions(nullptr, signIn_.get(), documents, 2, &capabilities, nullptr, nullptr),
        ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(backend_.Calls().empty());
}

}  // namespace
