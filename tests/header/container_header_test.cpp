#include "header/container_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "header/parser_v1.h"
#include "header/recovery_block.h"
#include "support/v1_formats_fixture.h"

using namespace varnorv;

namespace {

using v1_formats::NewGeneratedHeader;
using v1_formats::ReadU32;
using v1_formats::TestHeader;

class ContainerLayout : public ::testing::Test {
  protected:
    void SetUp() override { v1_formats::UseValidRecoverySettings(); }
    void TearDown() override { v1_formats::UseRecoverySettings(nullptr); }

    // A generated header whose records XML text has exactly xmlLength bytes; the tenant's
    // key-management address is sized to reach the target, since the records carry it and the
    // server header does not, so the header stays within what a request carries.
    static std::unique_ptr<TestHeader> HeaderWithXmlLength(uint32_t xmlLength) {
        std::unique_ptr<TestHeader> probe(HeaderWithKmsUrl("k"));
        const uint32_t probeLength = probe->containerHeader.xmlLength;
        EXPECT_LT(probeLength, xmlLength);
        std::unique_ptr<TestHeader> header(
            HeaderWithKmsUrl(std::string(1 + xmlLength - probeLength, 'k')));
        EXPECT_EQ(header->containerHeader.xmlLength, xmlLength);
        return header;
    }

    static std::unique_ptr<TestHeader> HeaderWithKmsUrl(const std::string& kmsUrl) {
        ZAVServerInfoImpl server;
        v1_formats::InitTenant(&server);
        server.kmsUrl = kmsUrl;
        return std::unique_ptr<TestHeader>(new TestHeader(&server, "n", 1600000000, nullptr));
    }

    static std::vector<uint8_t> WriteHead(TestHeader& header) {
        std::vector<uint8_t> area(kHeaderAreaSize, 0xee);
        uint32_t length = static_cast<uint32_t>(area.size());
        EXPECT_EQ(header.WriteDocumentHead(area.data(), &length), ZAV_OK);
        EXPECT_EQ(length, header.GetBodyLength() + kContainerHeaderSize);
        return area;
    }
};

TEST(ContainerHeaderRule, TemplateOffsetFollowsTheXmlLength) {
    const struct {
        uint32_t xmlLength;
        uint64_t templateOffset;
    } cases[] = {
        {0, 4168},
        {1, 4168},
        {4092, 4168},
        {4093, 8264},
        {8188, 8264},
        {8189, 12360},
        {UINT32_MAX, 4294971464ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemplateOffsetFor(c.xmlLength), c.templateOffset) << c.xmlLength;
    }
}

TEST(ContainerHeaderRule, MagicWordsInEitherOrder) {
    EXPECT_TRUE(IsContainerMagic(0x2d2d213c, 0x13100415));
    EXPECT_TRUE(IsContainerMagic(0x13100415, 0x2d2d213c));
    EXPECT_FALSE(IsContainerMagic(0x2d2d213c, 0x2d2d213c));
    EXPECT_FALSE(IsContainerMagic(0x13100415, 0));
    const uint8_t open[4] = {'<', '!', '-', '-'};
    EXPECT_EQ(ReadU32(open), kContainerMagic1);
}

TEST_F(ContainerLayout, XmlOf4092BytesPutsTheTemplateAt4168And4093At8264) {
    for (const auto& c : {std::make_pair(4092u, 4168u), std::make_pair(4093u, 8264u)}) {
        auto header = HeaderWithXmlLength(c.first);
        const ContainerHeader& h = header->containerHeader;
        EXPECT_EQ(h.templateOffset, c.second);
        EXPECT_EQ(header->GetTemplateOffset(), c.second);
        EXPECT_EQ(h.templateLength, strlen(header->GetHtmlTemplate()) + 1);
        EXPECT_EQ(header->recoverySize, RecoveryBlockSizeFor(c.first));
        EXPECT_EQ(h.bodyLength, h.templateOffset + h.templateLength - 72 + header->recoverySize);
        EXPECT_EQ(h.contentOffset, kHeaderAreaSize);
        EXPECT_EQ(h.magic1, kContainerMagic1);
        EXPECT_EQ(h.magic2, kContainerMagic2);
        EXPECT_EQ(h.version, kHeaderVersion1);
        EXPECT_EQ(h.fixedTag, kContainerFixedTag);
    }
}

TEST_F(ContainerLayout, HeadHoldsHeaderXmlTemplateAndBlock) {
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_EQ(header->GetStatus(), ZAV_OK);
    const std::vector<uint8_t> area = WriteHead(*header);
    const ContainerHeader& h = header->containerHeader;

    EXPECT_EQ(memcmp(area.data(), "<!--", 4), 0);
    EXPECT_EQ(memcmp(area.data(), &h, kContainerHeaderSize), 0);
    EXPECT_NE(h.bodyCrc, 0u);
    EXPECT_EQ(ReadU32(area.data() + 24), CalculateCRC(0, area.data() + 72, h.bodyLength));

    const std::string xml = header->RecordsText();
    ASSERT_EQ(xml.size(), h.xmlLength);
    EXPECT_EQ(memcmp(area.data() + 72, xml.data(), xml.size()), 0);
    EXPECT_EQ(memcmp(area.data() + 72 + xml.size(), kXmlClosing, 4), 0);
    for (size_t i = 72 + xml.size() + 4; i < h.templateOffset; ++i) {
        ASSERT_EQ(area[i], 0) << i;
    }
    const char* text = header->GetHtmlTemplate();
    EXPECT_EQ(memcmp(area.data() + h.templateOffset, text, strlen(text) + 1), 0);
    const size_t block = h.templateOffset + h.templateLength;
    EXPECT_EQ(memcmp(area.data() + block, header->recoveryData.data(), header->recoverySize), 0);
    EXPECT_EQ(block + header->recoverySize, 72u + h.bodyLength);
    for (size_t i = 72 + h.bodyLength; i < area.size(); ++i) {
        ASSERT_EQ(area[i], 0) << i;  // the whole capacity was zeroed
    }
}

TEST_F(ContainerLayout, HeadCapacityIsBodyLengthPlus72) {
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    const uint32_t bodyLength = header->GetBodyLength();
    std::vector<uint8_t> buffer(bodyLength + 72, 0xee);

    uint32_t length = bodyLength + 71;
    EXPECT_EQ(header->WriteDocumentHead(buffer.data(), &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, bodyLength + 72);
    EXPECT_EQ(buffer[0], 0xee);  // nothing written

    length = 0;
    EXPECT_EQ(header->WriteDocumentHead(nullptr, &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, bodyLength + 72);

    length = bodyLength + 72;
    EXPECT_EQ(header->WriteDocumentHead(buffer.data(), &length), ZAV_OK);
    EXPECT_EQ(length, bodyLength + 72);
    EXPECT_EQ(memcmp(buffer.data(), "<!--", 4), 0);
}

TEST_F(ContainerLayout, BodyCapacityIsBodyLength) {
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    const uint32_t bodyLength = header->GetBodyLength();
    std::vector<uint8_t> buffer(bodyLength, 0xee);
    uint32_t length = bodyLength - 1;
    EXPECT_EQ(header->WriteBody(buffer.data(), &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, bodyLength);
    EXPECT_EQ(buffer[0], 0xee);
    length = bodyLength;
    EXPECT_EQ(header->WriteBody(buffer.data(), &length), ZAV_OK);
    EXPECT_EQ(length, bodyLength);
    EXPECT_EQ(header->containerHeader.bodyCrc, CalculateCRC(0, buffer.data(), bodyLength));
}

TEST_F(ContainerLayout, TemplateComesFromTheServerInfoWhenTheHeaderHasNone) {
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_TRUE(header->AssignHtmlTemplate(nullptr));
    EXPECT_EQ(header->UpdateLayout(), ZAV_OK);
    const char* tenant = header->serverInfo.GetHtmlTemplate();
    ASSERT_NE(tenant, nullptr);
    EXPECT_EQ(header->containerHeader.templateLength, strlen(tenant) + 1);
    const std::vector<uint8_t> area = WriteHead(*header);
    EXPECT_EQ(
        memcmp(area.data() + header->containerHeader.templateOffset, tenant, strlen(tenant) + 1),
        0);
}

TEST_F(ContainerLayout, WithoutAnyTemplateTheBodyHoldsOneZeroThenTheBlock) {
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_TRUE(header->AssignHtmlTemplate(nullptr));
    header->serverInfo.SetHtmlTemplate(nullptr);
    EXPECT_EQ(header->UpdateLayout(), ZAV_OK);
    const ContainerHeader& h = header->containerHeader;
    EXPECT_EQ(h.templateLength, 1u);
    EXPECT_EQ(h.bodyLength, h.templateOffset + 1 - 72 + header->recoverySize);
    const std::vector<uint8_t> area = WriteHead(*header);
    EXPECT_EQ(area[h.templateOffset], 0);
    EXPECT_EQ(ReadU32(area.data() + h.templateOffset + 1), kRecoveryMagic);
}

TEST_F(ContainerLayout, WithoutRecoverySettingsTheBodyHasNoBlock) {
    v1_formats::UseRecoverySettings(nullptr);
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    EXPECT_EQ(header->GetStatus(), ZAV_WARN_NO_RECOVERY_BLOCK);
    EXPECT_TRUE(header->IsValid());
    EXPECT_EQ(header->UpdateLayout(), ZAV_WARN_NO_RECOVERY_BLOCK);
    const ContainerHeader& h = header->containerHeader;
    EXPECT_EQ(header->recoverySize, 0u);
    EXPECT_EQ(h.bodyLength, h.templateOffset + h.templateLength - 72);
    const std::vector<uint8_t> area = WriteHead(*header);
    EXPECT_EQ(ReadU32(area.data() + 24), CalculateCRC(0, area.data() + 72, h.bodyLength));
}

TEST_F(ContainerLayout, LockedHeaderCanBeWritten) {
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    ASSERT_EQ(header->SetFEK(nullptr, 0, 0), ZAV_OK);
    ASSERT_FALSE(header->HasFEK());
    const std::vector<uint8_t> area = WriteHead(*header);
    EXPECT_EQ(memcmp(area.data(), "<!--", 4), 0);
}

TEST_F(ContainerLayout, InvalidHeaderWritesNothing) {
    TestHeader header;
    std::vector<uint8_t> buffer(kHeaderAreaSize, 0xee);
    uint32_t length = kHeaderAreaSize;
    EXPECT_EQ(header.WriteDocumentHead(buffer.data(), &length), ZAV_ERR_NOT_READY);
    EXPECT_EQ(header.WriteBody(buffer.data(), &length), ZAV_ERR_NOT_READY);
    EXPECT_EQ(length, kHeaderAreaSize);
    EXPECT_EQ(buffer[0], 0xee);
}

// The written head describes itself: its body CRC covers exactly its body length, the template
// lies at its template offset, and the parser reads it back complete.
void ExpectSelfConsistentHead(const std::vector<uint8_t>& area, const char* templateText) {
    ContainerHeader h;
    memcpy(&h, area.data(), sizeof(h));
    EXPECT_EQ(h.bodyCrc, CalculateCRC(0, area.data() + 72, h.bodyLength));
    EXPECT_GE(h.templateOffset, 72u + h.xmlLength + 4);
    EXPECT_EQ(h.templateLength, strlen(templateText) + 1);
    EXPECT_EQ(memcmp(area.data() + h.templateOffset, templateText, h.templateLength), 0);
    ZAVerror status = ZAV_ERR_UNEXPECTED;
    ZAVDocumentHeaderImpl* parsed = ParseV1Header(area.data(), kHeaderAreaSize, &status);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(status, ZAV_OK);
    EXPECT_EQ(parsed->GetStatus(), ZAV_OK);
    EXPECT_TRUE(parsed->IsValid());
    parsed->AsInterface()->Release();
}

TEST_F(ContainerLayout, LayoutThatNoLongerFitsItsPartsIsLaidOutAgainBeforeWriting) {
    // As a parsed header can be: its layout comes from the file, its parts may have changed since.
    const struct {
        const char* what;
        void (*change)(ContainerHeader*);
    } cases[] = {
        {"template longer than its field", [](ContainerHeader* h) { h->templateLength = 5; }},
        {"template offset inside the XML",
         [](ContainerHeader* h) { h->templateOffset = 72 + h->xmlLength + 3; }},
        {"body length counting a block the header no longer has",
         [](ContainerHeader* h) { h->bodyLength += 528; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
        c.change(&header->containerHeader);
        uint32_t length = 0;
        ASSERT_EQ(header->WriteDocumentHead(nullptr, &length), ZAV_ERR_BUFFER_TOO_SMALL);
        const std::vector<uint8_t> area = WriteHead(*header);
        EXPECT_EQ(length, header->GetBodyLength() + 72);
        ExpectSelfConsistentHead(area, header->GetHtmlTemplate());
    }
}

TEST_F(ContainerLayout, ParsedHeaderWhoseRecoveryBlockWasBuiltOnParsingCanBeWritten) {
    // Written where there were no recovery settings, read where there are: the parser builds the
    // block that the file lacks, so the header outgrows the body length of its file.
    v1_formats::UseRecoverySettings(nullptr);
    std::unique_ptr<TestHeader> generated(NewGeneratedHeader("report.txt"));
    const std::vector<uint8_t> file = WriteHead(*generated);
    v1_formats::UseValidRecoverySettings();
    ZAVerror status = ZAV_ERR_UNEXPECTED;
    ZAVDocumentHeaderImpl* parsed = ParseV1Header(file.data(), kHeaderAreaSize, &status);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(parsed->GetStatus(), ZAV_OK);
    ASSERT_GT(parsed->RecoverySize(), 0u);

    std::vector<uint8_t> area(kHeaderAreaSize, 0xee);
    uint32_t length = static_cast<uint32_t>(area.size());
    EXPECT_EQ(parsed->AsInterface()->WriteDocumentHead(area.data(), &length), ZAV_OK);
    EXPECT_EQ(length, parsed->AsInterface()->GetBodyLength() + 72);
    ExpectSelfConsistentHead(area, generated->GetHtmlTemplate());
    const ContainerHeader& h = *reinterpret_cast<const ContainerHeader*>(area.data());
    EXPECT_EQ(ReadU32(area.data() + h.templateOffset + h.templateLength), kRecoveryMagic);
    parsed->AsInterface()->Release();
}

TEST_F(ContainerLayout, RecordsShorterThanTheirLengthFieldAreNotWritten) {
    std::unique_ptr<TestHeader> header(NewGeneratedHeader("report.txt"));
    header->containerHeader.xmlLength += 10;
    std::vector<uint8_t> buffer(kHeaderAreaSize, 0xee);
    uint32_t length = kHeaderAreaSize;
    EXPECT_EQ(header->WriteDocumentHead(buffer.data(), &length), ZAV_ERR_NOT_READY);
    EXPECT_EQ(length, kHeaderAreaSize);
    EXPECT_EQ(buffer[0], 0xee);
    EXPECT_EQ(buffer[100], 0xee);
}

}  // namespace
