#include "keyservice/conversion.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "header/header_v1.h"
#include "keyservice/service_fixture.h"
#include "support/key_service_fixture.h"
#include "support/v1_formats_fixture.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using service_test::HeaderPtr;
using service_test::Now;
using varnorv_test::Answer;
using varnorv_test::ServiceCall;
using Operation = varnorv_test::RecordingCacheProvider::Operation;

// Grants permissions 1, 2 and 6 (answer bytes 0, 2 and 5).
constexpr uint8_t kGrant[6] = {1, 0, 1, 0, 0, 1};

// Where SetPermissions puts permissions 1 to 6 in the key block's flag bytes.
constexpr size_t kFlagOf[6] = {0, 1, 3, 4, 5, 2};

// A version-1 header of the tenant whose own flag bytes the test can read.
std::unique_ptr<v1_formats::TestHeader> FlagHeader() {
    ZAVServerInfoImpl server;
    v1_formats::InitTenant(&server);
    return std::unique_ptr<v1_formats::TestHeader>(
        new v1_formats::TestHeader(&server, "flags.txt", 1600000000, nullptr));
}

TEST(ConversionPermissions, NewFlagsAreDerivedFromTheOldGetters) {
    const int64_t future = Now() + 3600;
    const int64_t past = Now() - 10;
    const struct {
        const char* label;
        uint8_t old[6];
        int64_t expiry;
        uint8_t converted[6];
    } cases[] = {
        {"4 and 6", {0, 0, 0, 1, 0, 1}, future, {0, 1, 0, 1, 0, 1}},
        {"2 and 5", {0, 1, 0, 0, 1, 0}, future, {0, 1, 0, 1, 1, 0}},
        {"5 without 2", {0, 0, 0, 0, 1, 0}, future, {0, 0, 0, 0, 0, 0}},
        {"1 and 3", {1, 0, 1, 0, 0, 0}, future, {1, 0, 1, 0, 0, 0}},
        {"6 expired", {0, 0, 0, 0, 0, 1}, past, {0, 0, 0, 0, 0, 0}},
        {"values other than 1", {7, 9, 0, 0, 3, 0}, future, {1, 1, 0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<v1_formats::TestHeader> from = FlagHeader();
        std::unique_ptr<v1_formats::TestHeader> to = FlagHeader();
        from->AsInterface()->SetPermissions(c.old[0], c.old[1], c.old[2], c.old[3], c.old[4],
                                            c.old[5], c.expiry);
        CarryOverPermissions(from->AsInterface(), to->AsInterface());
        for (size_t p = 0; p < 6; ++p) {
            EXPECT_EQ(to->keyBlock.permissionFlags[kFlagOf[p]], c.converted[p])
                << "permission " << p + 1;
        }
        EXPECT_EQ(to->keyBlock.expiry, c.expiry);
    }
}

// A parsed version-1 document (its key known to the test, not to the header), a scripted service
// that answers its key and the tenant's version-2 settings.
class ConversionTest : public service_test::ServiceTest {
  protected:
    void SetUp() override {
        Start();
        old_ = Generate("plan.xlsx");
        ASSERT_NE(old_, nullptr);
        ASSERT_EQ(old_->SetTag("project-x"), ZAV_OK);
        fek_.assign(old_->GetFEK(), old_->GetFEK() + old_->GetFEKLength());
        nonce_ = old_->GetNonce();
        eFek_ = old_->GetEncryptedFEK();
        ZAVDocumentHeaderImpl::FromInterface(old_.get())->ClearDocumentKey();
        ASSERT_FALSE(old_->HasFEK());

        service_test::InitTenantV2(&tenantV2_);
        AnswerKey(kGrant, 3600);
        backend_.EditAnswers([this](varnorv_test::StoredAnswers& stored) {
            stored.htmlTemplate = key_service_test::Base64(std::string(service_test::kTemplateV2));
            stored.publicKey = v1_formats::TenantPublicKey();
            stored.keyId = tenantV2_.GetKeyId();
            stored.serverUrl = "https://kms.example.com";
            stored.version = 2;
        });
    }

    void TearDown() override {
        if (converted_ != nullptr && converted_ != Sentinel()) {
            converted_->Release();
        }
    }

    void AnswerKey(const uint8_t (&bytes)[6], int32_t validitySeconds) {
        UnlockResponse response;
        memset(&response, 0, sizeof(response));
        memcpy(response.permissionBytes, bytes, sizeof(response.permissionBytes));
        response.validitySeconds = validitySeconds;
        const std::string key = key_service_test::Base64(fek_);
        memcpy(response.documentKey, key.data(), key.size());
        backend_.EditAnswers(
            [response](varnorv_test::StoredAnswers& stored) { stored.unlock = response; });
    }

    ZAVerror Convert() { return ZAVConvertV1HeaderToV2Header(signIn_, old_.get(), &converted_); }

    // What the caller had in the out-pointer's target before the call.
    static ZAVDocumentHeader* Sentinel() {
        static char marker;
        return reinterpret_cast<ZAVDocumentHeader*>(&marker);
    }

    ZAVServerInfoImpl tenantV2_;
    HeaderPtr old_;
    std::vector<uint8_t> fek_;
    uint64_t nonce_ = 0;
    std::string eFek_;
    ZAVAuthenticationInfo* signIn_ = OwnSignIn();
    ZAVDocumentHeader* converted_ = Sentinel();
};

TEST_F(ConversionTest, NewHeaderCarriesTheSameDocumentAndKeyUnderANewNonce) {
    ASSERT_EQ(Convert(), ZAV_OK);
    ASSERT_NE(converted_, nullptr);
    ZAVDocumentHeader* fresh = converted_;

    EXPECT_EQ(fresh->GetVersion(), 0x00020000u);
    EXPECT_TRUE(fresh->IsValid());
    EXPECT_EQ(memcmp(fresh->GetUUID(), old_->GetUUID(), 16), 0);
    EXPECT_STREQ(fresh->GetName(), "plan.xlsx");
    EXPECT_EQ(fresh->GetCreationTime(), old_->GetCreationTime());
    EXPECT_EQ(fresh->GetEncryptionTime(), old_->GetEncryptionTime());
    EXPECT_EQ(fresh->GetKeyTime(), old_->GetKeyTime());
    ASSERT_EQ(fresh->GetFEKLength(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(fresh->GetFEK(), fresh->GetFEK() + 32), fek_);
    EXPECT_NE(fresh->GetNonce(), nonce_);
    EXPECT_NE(std::string(fresh->GetEncryptedFEK()), eFek_);
    EXPECT_STREQ(fresh->GetTag(), "project-x");
    // The permissions the unlock has just granted, carried over.
    EXPECT_TRUE(fresh->HasPermission1());
    EXPECT_TRUE(fresh->HasPermission2Or4());
    EXPECT_FALSE(fresh->HasPermission3());
    EXPECT_FALSE(fresh->HasPermission2And5());
    EXPECT_TRUE(fresh->IsKeyCacheValid());
    EXPECT_EQ(fresh->GetExpiryTime(), old_->GetExpiryTime());

    // The old header stays unlocked; the settings were asked for version 2.
    EXPECT_TRUE(old_->HasFEK());
    const std::vector<varnorv_test::RecordedCall> settings =
        backend_.Calls(ServiceCall::kClientSettings);
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].query.version, 2u);
    EXPECT_TRUE(settings[0].query.versionGiven);
    EXPECT_EQ(settings[0].host, service_test::kServiceHost);
    EXPECT_EQ(settings[0].customerId, service_test::kCustomerId);
}

TEST_F(ConversionTest, RefusalsComeBeforeAnyServiceCall) {
    EXPECT_EQ(ZAVConvertV1HeaderToV2Header(nullptr, old_.get(), &converted_),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVConvertV1HeaderToV2Header(signIn_, nullptr, &converted_),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVConvertV1HeaderToV2Header(signIn_, old_.get(), nullptr), ZAV_ERR_INVALID_ARGUMENT);

    HeaderPtr unloaded((new ZAVDocumentHeaderImpl())->AsInterface());
    EXPECT_EQ(ZAVConvertV1HeaderToV2Header(signIn_, unloaded.get(), &converted_),
              ZAV_ERR_INVALID_HEADER);

    HeaderPtr versionTwo = GenerateFor(&tenantV2_);
    ASSERT_NE(versionTwo, nullptr);
    ASSERT_TRUE(versionTwo->IsValid());
    EXPECT_EQ(ZAVConvertV1HeaderToV2Header(signIn_, versionTwo.get(), &converted_),
              ZAV_ERR_INVALID_ARGUMENT);

    EXPECT_TRUE(backend_.Calls().empty());
    EXPECT_EQ(converted_, Sentinel());
}

// Only an unlock that answers exactly 0 hands over the key; a failed one has no key at all.
TEST_F(ConversionTest, AnyUnlockResultButZeroEndsTheConversion) {
    provider_.SetResult(Operation::kSaveDocumentKey, static_cast<ZAVerror>(-20001));
    EXPECT_EQ(Convert(), ZAV_WARN_KEY_NOT_CACHED);
    EXPECT_EQ(converted_, Sentinel());

    backend_.Push(ServiceCall::kUnlockDocument, Answer::Error(403, 3003, "Access denied"));
    EXPECT_EQ(Convert(), ZAV_ERR_HTTP_FORBIDDEN);
    EXPECT_EQ(converted_, Sentinel());
    EXPECT_EQ(backend_.Count(ServiceCall::kClientSettings), 0u);
}

// The service cannot be reached and the provider's key block grants caching, so the unlock
// answers 0; but that block holds no key, or not a whole one, and the new header would take 32
// bytes of zeros or padding for the document's key.
TEST_F(ConversionTest, UnlockThatLeavesNoWholeKeyEndsTheConversion) {
    const struct {
        const char* label;
        int32_t keyLength;
        ZAVerror expected;
    } cases[] = {
        // The unlock itself does not take such a block: its transport failure ends the conversion.
        {"no key", 0, ZAV_ERR_SERVICE_CLIENT},
        {"half a key", 16, ZAV_ERR_SERVICE_CLIENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> key = fek_;
        const int32_t length = c.keyLength;
        provider_.SetAction(Operation::kLoadDocumentKey,
                            [key, length](const varnorv_test::RecordingCacheProvider::Call& call) {
                                if (length > 0) {
                                    call.header->SetFEK(key.data(), length, 7);
                                }
                                call.header->SetPermissions(1, 1, 1, 1, 1, 1, Now() + 3600);
                            });
        backend_.Push(ServiceCall::kUnlockDocument, Answer::Transport(0));
        EXPECT_EQ(Convert(), c.expected);
        EXPECT_EQ(converted_, Sentinel());
        EXPECT_EQ(backend_.Count(ServiceCall::kClientSettings), 0u);
    }
}

TEST_F(ConversionTest, AnyServerInfoResultButZeroEndsTheConversion) {
    const struct {
        const char* label;
        std::string htmlTemplate;
        uint32_t version;
        ZAVerror expected;
    } cases[] = {
        {"template not decodable", "not Base64 at all!", 2, ZAV_WARN_SETTINGS_DECODE},
        {"settings of version 1", key_service_test::Base64(std::string(service_test::kTemplateV2)),
         1, ZAV_ERR_UNSUPPORTED_VERSION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        backend_.EditAnswers([&c](varnorv_test::StoredAnswers& stored) {
            stored.htmlTemplate = c.htmlTemplate;
            stored.version = c.version;
        });
        EXPECT_EQ(Convert(), c.expected);
        EXPECT_EQ(converted_, Sentinel());
    }
}

// The new header's construction fails (the key cannot be wrapped without a public key): that
// failure is the result, and the caller gets no header.
TEST_F(ConversionTest, NewHeaderThatCannotBeBuiltIsReleased) {
    backend_.EditAnswers([](varnorv_test::StoredAnswers& stored) {
        stored.publicKey.clear();
        stored.keyId.clear();
    });
    EXPECT_LE(Convert(), ZAV_ERR_SERVICE_CLIENT);
    EXPECT_EQ(converted_, nullptr);
}

TEST_F(ConversionTest, CachedVersionTwoServerInfoServesWithoutASettingsCall) {
    ZAVServerInfoImpl* cached = new ZAVServerInfoImpl();
    service_test::InitTenantV2(cached, service_test::kCustomerId, "https://auth2.example.com");
    provider_.SetResult(Operation::kGetServerInfo, ZAV_OK);
    provider_.QueueServerInfo(cached);

    ASSERT_EQ(Convert(), ZAV_OK);
    ASSERT_NE(converted_, nullptr);
    EXPECT_EQ(backend_.Count(ServiceCall::kClientSettings), 0u);
    EXPECT_STREQ(converted_->GetServerInfo()->GetAuthUrl(), "auth2.example.com");
}

// A cache provider that answers success without a server info leaves nothing to build on.
TEST_F(ConversionTest, NoServerInfoDeliveredIsNotAvailable) {
    provider_.SetResult(Operation::kGetServerInfo, ZAV_OK);
    EXPECT_EQ(Convert(), ZAV_ERR_NOT_AVAILABLE);
    EXPECT_EQ(converted_, Sentinel());
}

}  // namespace
