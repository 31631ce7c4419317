// The version-2 header object: construction, generation, conversion, the answers that differ
// from version 1, recovery data and the envelope sizes.
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "frame/auth_info.h"
#include "header/header_v2_fixture.h"
#include "varnorv/crypt.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace {

using v2::TestHeaderV2;

class HeaderV2 : public tenant::WithRecoverySettings {};

// Releases what a generator handed out.
struct Handed {
    ZAVDocumentHeader* header = nullptr;
    ~Handed() {
        if (header != nullptr) {
            header->Release();
        }
    }
};

TEST(HeaderV2Default, IsEmptyButOfVersionTwo) {
    TestHeaderV2 header;
    EXPECT_EQ(header.GetVersion(), 0x00020000u);
    EXPECT_EQ(header.containerHeader.fixedTag, 0x00050003u);
    EXPECT_STREQ(header.GetVersionString(), "02.00.00");
    EXPECT_EQ(header.GetStatus(), ZAV_ERR_NOT_READY);
    EXPECT_FALSE(header.IsValid());
    EXPECT_EQ(header.GetContentOffset(), 0u);
    EXPECT_EQ(header.GetCustomDataCount(true), 0u);
    EXPECT_EQ(header.GetCustomDataCount(false), 0u);
    EXPECT_EQ(header.GetOwnerId(), nullptr);
    EXPECT_EQ(header.GetEncryptionChannel(), nullptr);
    EXPECT_EQ(header.GetMaxHeaderSize(), 0x28000u);
    EXPECT_EQ(header.fileEncryptionAlgorithm, "AES256/CBC/512");
    EXPECT_EQ(header.fileEncodingAlgorithm, "UTF-8/Base64");
    EXPECT_EQ(header.fileIntegrityAlgorithm, "SHA384");
    EXPECT_EQ(header.headerIntegrityAlgorithm, "SHA384");
}

TEST_F(HeaderV2, GeneratedHeaderIsSignedAndCarriesItsRecordsAsRecoveryData) {
    ZAVServerInfoImpl server;
    v2::InitTenantV2(&server);
    TestHeaderV2 header(&server, "report.docx", 77, nullptr);
    EXPECT_EQ(header.GetStatus(), ZAV_OK);
    EXPECT_TRUE(header.IsValid());
    EXPECT_TRUE(header.CanEncrypt(nullptr));
    EXPECT_EQ(header.GetVersion(), 0x00020000u);
    EXPECT_EQ(header.GetKeyTime(), 0u);
    EXPECT_EQ(header.GetFEKLength(), 32u);
    EXPECT_EQ(header.GetCreationTime(), 77);
    EXPECT_STREQ(header.GetFEKAlgorithm(), "RSA/ECB/OAEPWithSHA1AndMGF1Padding");
    EXPECT_EQ(header.blob, header.GetEncryptedFEK());
    EXPECT_EQ(header.signature.size(), 64u);
    EXPECT_STREQ(header.GetHtmlTemplate(), server.GetHtmlTemplate());

    const std::string records = header.RecordsText();
    ASSERT_NE(header.RecoveryData(), nullptr);
    EXPECT_EQ(header.RecoverySize(), records.size());
    EXPECT_EQ(memcmp(header.RecoveryData(), records.c_str(), records.size() + 1), 0);
    EXPECT_EQ(header.containerHeader.xmlLength, records.size());

    uint8_t idHash[20];
    uint8_t expected[20];
    uint32_t length = 20;
    ASSERT_EQ(header.GetIdHash(idHash, &length), 20u);
    ASSERT_EQ(server.GetIdHash(expected, &length), 20u);
    EXPECT_EQ(memcmp(idHash, expected, 20), 0);
}

TEST_F(HeaderV2, AnswersOfTheEnvelopeFormat) {
    auto header = v2::Generate();
    uint8_t buffer[16];
    uint32_t length = sizeof(buffer);
    EXPECT_EQ(header->WriteBody(buffer, &length), ZAV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(header->WriteBody(nullptr, nullptr), ZAV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(header->GetBodyLength(), 0u);
    EXPECT_EQ(header->GetTemplateOffset(), 0u);
    EXPECT_EQ(header->GetContentOffset(), 0u);
    header->SetContentOffset(0xFFFFFFFFull);
    EXPECT_EQ(header->GetContentOffset(), 0xFFFFFFFFu);
    header->SetContentOffset(0x100000000ull);
    EXPECT_EQ(header->GetContentOffset(), 0u);
    EXPECT_EQ(header->ContentOffset(), 0x100000000ull);
}

TEST_F(HeaderV2, TemplateChangesNoLayout) {
    auto header = v2::Generate();
    const ContainerHeader before = header->containerHeader;
    ASSERT_TRUE(header->SetHtmlTemplate("<html><head></head><body>a much longer template body"));
    EXPECT_STREQ(header->GetHtmlTemplate(), "<html><head></head><body>a much longer template body");
    EXPECT_EQ(memcmp(&before, &header->containerHeader, sizeof(before)), 0);
    ASSERT_TRUE(header->SetHtmlTemplate(nullptr));
    EXPECT_EQ(header->GetHtmlTemplate(), nullptr);
    EXPECT_EQ(memcmp(&before, &header->containerHeader, sizeof(before)), 0);
}

TEST_F(HeaderV2, ConversionKeepsTheKeyUnderANewNonce) {
    ZAVServerInfoImpl server;
    v2::InitTenantV2(&server);
    uint8_t fek[32];
    for (uint8_t i = 0; i < 32; ++i) {
        fek[i] = static_cast<uint8_t>(0xA0 + i);
    }
    TestHeaderV2 converted(&server, "old.docx", 11, v2::kUuidText, fek, 1500000000, 4242);
    EXPECT_EQ(converted.GetStatus(), ZAV_OK);
    EXPECT_TRUE(converted.IsValid());
    EXPECT_EQ(converted.GetEncryptionTime(), 1500000000);
    EXPECT_EQ(converted.GetCreationTime(), 11);
    EXPECT_EQ(converted.GetFEKLength(), 32u);
    EXPECT_EQ(memcmp(converted.GetFEK(), fek, 32), 0);
    EXPECT_EQ(converted.GetKeyTime(), 4242u);
    EXPECT_NE(converted.GetNonce(), 0u);
    EXPECT_EQ(converted.UuidText(), v2::kUuidText);
    // The eFEK wraps the given key: the tenant's private key opens it to the same bytes.
    ZAVerror parsed = ZAV_ERR_UNEXPECTED;
    auto copy = v2::ReadBack(converted.RecordsText(), &parsed);
    ASSERT_EQ(parsed, ZAV_OK);
    ASSERT_EQ(copy->UnwrapFEK(tenant::TenantKeys().privateKey.c_str()), ZAV_OK);
    EXPECT_EQ(memcmp(copy->GetFEK(), fek, 32), 0);

    const int64_t before = time(nullptr);
    TestHeaderV2 now(&server, "old.docx", 11, nullptr, fek, 0, 1);
    EXPECT_GE(now.GetEncryptionTime(), before);
    EXPECT_LE(now.GetEncryptionTime(), static_cast<int64_t>(time(nullptr)));
    EXPECT_NE(now.GetNonce(), converted.GetNonce());
}

TEST_F(HeaderV2, FailedSerialisationLeavesAnInvalidHeader) {
    auto header = v2::Generate();
    header->name.clear();
    EXPECT_EQ(header->SerializeRecords(), ZAV_ERR_MISSING_FIELD);
    header->name = "report.docx";
    EXPECT_FALSE(header->IsValid());
    EXPECT_EQ(header->BuildRecoveryData(), ZAV_ERR_NOT_READY);
    EXPECT_NE(header->RecoveryData(), nullptr);
}

TEST_F(HeaderV2, GenerationMakesAVersionTwoHeader) {
    ZAVServerInfoImpl server;
    v2::InitTenantV2(&server);
    Handed handed;
    const int64_t before = time(nullptr);
    ASSERT_EQ(ZAVGenerateHeader(&server, "report.docx", 3, &handed.header), ZAV_OK);
    ZAVDocumentHeader* header = handed.header;
    EXPECT_EQ(header->GetVersion(), 0x00020000u);
    EXPECT_STREQ(header->GetVersionString(), "02.00.00");
    EXPECT_TRUE(header->IsValid());
    EXPECT_TRUE(header->HasPermission1());
    EXPECT_TRUE(header->IsKeyCacheValid());
    EXPECT_GE(header->GetExpiryTime(), before + 10368000);
    EXPECT_NE(ZAVDocumentHeaderV2Impl::FromInterface(header), nullptr);

    ZAVServerInfoImpl versionOne;
    tenant::InitTenant(&versionOne, 1);
    Handed old;
    ASSERT_EQ(ZAVGenerateHeader(&versionOne, "report.docx", 3, &old.header), ZAV_OK);
    EXPECT_EQ(ZAVDocumentHeaderV2Impl::FromInterface(old.header), nullptr);
}

TEST_F(HeaderV2, GenerationWithAnOwnerSignsTheOwnerId) {
    ZAVServerInfoImpl server;
    v2::InitTenantV2(&server);
    AuthContext block = {};
    strcpy(block.userId, "user-17");
    ZAVAuthenticationInfoImpl owner(&server, "user", &block);
    Handed handed;
    ASSERT_EQ(ZAVGenerateHeaderWithOwner(&server, "a.docx", 1, &owner, &handed.header), ZAV_OK);
    EXPECT_STREQ(handed.header->GetOwnerId(), "user-17");
    char records[8192];
    ASSERT_GT(handed.header->GetRecordsXml(records, sizeof(records), nullptr), 0u);
    EXPECT_NE(strstr(records, "<ownerId>user-17</ownerId>"), nullptr);
    EXPECT_TRUE(handed.header->IsValid());

    AuthContext anonymous = {};
    ZAVAuthenticationInfoImpl nobody(&server, "user", &anonymous);
    Handed plain;
    ASSERT_EQ(ZAVGenerateHeaderWithOwner(&server, "a.docx", 1, &nobody, &plain.header), ZAV_OK);
    EXPECT_EQ(plain.header->GetOwnerId(), nullptr);
}

TEST_F(HeaderV2, OwnerThatCannotBeSetIsAWarningWithAUsableHeader) {
    ZAVServerInfoImpl server;
    v2::InitTenantV2(&server);
    AuthContext block = {};
    strcpy(block.userId, "user-\xff");  // not UTF-8: the records could not carry it
    ZAVAuthenticationInfoImpl owner(&server, "user", &block);
    Handed handed;
    EXPECT_EQ(ZAVGenerateHeaderWithUUIDAndOwner(&server, "a.docx", 1, v2::kUuidText, &owner,
                                                &handed.header),
              ZAV_WARN_OWNER_NOT_SET);
    ASSERT_NE(handed.header, nullptr);
    EXPECT_EQ(handed.header->GetOwnerId(), nullptr);
    EXPECT_TRUE(handed.header->IsValid());
    EXPECT_TRUE(handed.header->CanEncrypt(nullptr));
    EXPECT_TRUE(handed.header->HasPermission1());
}

TEST_F(HeaderV2, HeadEstimateCountsTagRecordsRecoveryAndTemplate) {
    auto header = v2::Generate();
    const uint32_t expected =
        1153 + static_cast<uint32_t>(Base64GetEncodeLength(header->RecoverySize())) +
        static_cast<uint32_t>(header->htmlTemplate.size()) + 67 +
        static_cast<uint32_t>(Base64GetEncodeLength(header->RecordsXmlSize())) + 256;
    EXPECT_EQ(header->EstimateHeadSize(), expected);
    header->tag = std::string(512, 't');
    EXPECT_EQ(header->EstimateHeadSize(), expected + 512);
}

TEST_F(HeaderV2, SizesFollowTheChunkCipher) {
    auto header = v2::Generate();
    FEKContext* context = nullptr;
    ASSERT_EQ(InitFEKContext(&context, header->GetFEK(), 32, header->GetNonce(), nullptr, 2), 0);
    uint32_t plainSize = 0;
    uint32_t cipherSize = 0;
    ASSERT_EQ(GetChunkEncryptionSizes(context, &plainSize, &cipherSize), 0);
    uint32_t lastOfZero = 0;
    uint32_t lastOfTen = 0;
    ASSERT_EQ(EncryptLastChunk(context, 0, nullptr, 0, nullptr, &lastOfZero), 0);
    ASSERT_EQ(EncryptLastChunk(context, 0, nullptr, 10, nullptr, &lastOfTen), 0);
    CleanupFEKContext(context);

    EXPECT_EQ(header->GetPlainChunkSize(), plainSize);
    const uint32_t head = header->EstimateHeadSize();
    EXPECT_EQ(header->GetEncryptedSize(0), head + 306 + lastOfZero);
    EXPECT_EQ(header->GetEncryptedSize(2 * plainSize + 10),
              head + 306 + 2 * cipherSize + lastOfTen);

    header->SetContentOffset(1000);
    EXPECT_EQ(header->GetDecryptedSize(1000), 0u);
    EXPECT_EQ(header->GetDecryptedSize(999), 0u);
    EXPECT_EQ(header->GetDecryptedSize(1001), static_cast<uint32_t>(Base64GetDecodeLength(1)));
    EXPECT_EQ(header->GetDecryptedSize(1000 + 3 * cipherSize),
              2 * plainSize + static_cast<uint32_t>(Base64GetDecodeLength(cipherSize)));
    EXPECT_EQ(header->GetDecryptedSize(1000 + 2 * cipherSize + 7),
              2 * plainSize + static_cast<uint32_t>(Base64GetDecodeLength(7)));
}

TEST_F(HeaderV2, LockedHeaderHasNoChunkSizes) {
    auto header = v2::Generate();
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    ASSERT_TRUE(header->IsValid());
    EXPECT_EQ(header->GetPlainChunkSize(), 0u);
    EXPECT_EQ(header->GetDecryptedSize(5000), 0u);
    EXPECT_EQ(header->GetEncryptedSize(100), header->EstimateHeadSize() + 306 + 200);
    // Too large to be answered in 32 bits.
    EXPECT_EQ(header->GetEncryptedSize(0xF0000000u), 0u);
}

TEST_F(HeaderV2, DocumentHeadIsTheEnvelopeHead) {
    auto header = v2::Generate();
    ASSERT_TRUE(header->SetHtmlTemplate("<html><head></head><body><p>x</p></body></html>\n"));
    uint32_t length = 0;
    EXPECT_EQ(header->WriteDocumentHead(nullptr, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(header->WriteDocumentHead(nullptr, &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, header->EstimateHeadSize());
    std::vector<uint8_t> buffer(length);
    uint32_t none = 0;
    EXPECT_EQ(header->WriteDocumentHead(buffer.data(), &none), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(none, length);

    // The header writes its own head: the prologue first, the content input's opening last.
    EXPECT_EQ(header->WriteDocumentHead(buffer.data(), &length), ZAV_OK);
    const std::string head(buffer.begin(), buffer.begin() + length);
    EXPECT_EQ(head.rfind("<!DOCTYPE html", 0), 0u);
    const std::string opening =
        "    <input form=\"varnorv\" type=\"hidden\" name=\"varn-content\" value=\"";
    ASSERT_GE(head.size(), opening.size());
    EXPECT_EQ(head.substr(head.size() - opening.size()), opening);

    TestHeaderV2 empty;
    EXPECT_EQ(empty.WriteDocumentHead(buffer.data(), &length), ZAV_ERR_NOT_READY);
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    EXPECT_EQ(header->WriteDocumentHead(buffer.data(), &length), ZAV_ERR_NO_FEK);
}

}  // namespace
