// The version-1 header parser: its refusals, its outcome table, and that it reads nothing past
// the length it is given.
#include "header/parser_v1.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "header/container_header.h"
#include "header/hostile_records.h"
#include "header/recovery_block.h"
#include "support/captured_stderr.h"
#include "support/tenant_fixture.h"
#include "support/v1_formats_fixture.h"
#include "varnorv/crypt.h"

using namespace varnorv;

namespace {

using Bytes = std::vector<uint8_t>;

// The header is given back through Release(), so a plain unique_ptr with delete would end its life
// the wrong way.
struct HeaderRelease {
    void operator()(ZAVDocumentHeaderImpl* header) const noexcept { header->Release(); }
};
using ParsedPtr = std::unique_ptr<ZAVDocumentHeaderImpl, HeaderRelease>;

// Keeps the status that the parser returned apart from the status inside the header. The two can
// differ, and the outcome table checks both.
struct Parsed {
    ZAVerror status;
    ParsedPtr header;
};

// Parses a copy of data in a buffer of exactly its size, so that a read past it is caught.
Parsed Parse(const Bytes& data, size_t length) {
    // For length 0 one byte is allocated, and the parser still gets the length 0. The length must
    // not exceed data.size(), because the copy below reads that many bytes from it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[length == 0 ? 1 : length]);
    memcpy(exact.get(), data.data(), length);
    Parsed parsed{ZAV_OK, nullptr};
    // reset() takes ownership of the result. A refusal gives a null header, and the reason is then
    // found in parsed.status.
    parsed.header.reset(ParseV1Header(exact.get(), static_cast<uint32_t>(length), &parsed.status));
    return parsed;
}
Parsed Parse(const Bytes& data) { return Parse(data, data.size()); }

// Copies the fields out instead of casting the pointer, so the alignment of the bytes does not
// matter. The data must hold at least sizeof(ContainerHeader) bytes.
ContainerHeader HeadOf(const Bytes& data) {
    ContainerHeader head;
    memcpy(&head, data.data(), sizeof(head));
    return head;
}
void SetHead(Bytes* data, const ContainerHeader& head) {
    memcpy(data->data(), &head, sizeof(head));
}

// Starts from CRC 0 and does no bounds check, so offset + length must lie within the data.
uint32_t CrcOf(const Bytes& data, size_t offset, size_t length) {
    return CalculateCRC(0, data.data() + offset, static_cast<uint32_t>(length));
}

// The body CRC made right again after a change inside the body.
void FixBodyCrc(Bytes* data) {
    // The body CRC covers bodyLength bytes from behind the container header and is itself stored
    // in that header, so writing it does not change its own input. The XML CRC is left alone: a
    // change inside the records text would need that one set as well.
    ContainerHeader head = HeadOf(*data);
    head.bodyCrc = CrcOf(*data, kContainerHeaderSize, head.bodyLength);
    SetHead(data, head);
}

class ParserV1 : public tenant::WithRecoverySettings {
  protected:
    void SetUp() override {
        // The recovery settings are put in place before the header is generated, because the tests
        // need a header that carries a recovery block. The assertion on RecoverySize() below stops
        // the test if it has none.
        tenant::WithRecoverySettings::SetUp();
        generated_ = tenant::GenerateHeader();
        ASSERT_EQ(generated_->GetStatus(), ZAV_OK);
        area_.assign(kHeaderAreaSize, 0);
        // The length holds the capacity going in, here the full header area.
        uint32_t length = kHeaderAreaSize;
        ASSERT_EQ(generated_->AsInterface()->WriteDocumentHead(area_.data(), &length), ZAV_OK);
        head_ = HeadOf(area_);
        ASSERT_GT(generated_->RecoverySize(), 0u);
        // The template length counts the closing NUL, so this is the offset at which the recovery
        // block begins.
        templateEnd_ = head_.templateOffset + head_.templateLength;
    }

    std::unique_ptr<tenant::TestHeader> generated_;
    Bytes area_;
    ContainerHeader head_{};
    size_t templateEnd_ = 0;
};

TEST_F(ParserV1, CompleteAreaGivesTheHeaderOfTheFile) {
    Parsed parsed = Parse(area_);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.status, ZAV_OK);
    ZAVDocumentHeader* header = parsed.header->AsInterface();
    EXPECT_EQ(header->GetStatus(), ZAV_OK);
    EXPECT_TRUE(header->IsValid());
    // The file carries the document key in encrypted form only, so a parsed header has none until
    // one is set.
    EXPECT_FALSE(header->HasFEK());
    // Comparing with the raw bytes as a C string works because the template in the area ends with
    // a NUL.
    EXPECT_STREQ(header->GetHtmlTemplate(),
                 reinterpret_cast<const char*>(area_.data() + head_.templateOffset));
    EXPECT_STREQ(header->GetHtmlTemplate(), generated_->AsInterface()->GetHtmlTemplate());
    EXPECT_EQ(header->GetTemplateOffset(), head_.templateOffset);
    EXPECT_EQ(header->GetBodyLength(), head_.bodyLength);
    // The content starts behind the fixed-size header area, however short the body is.
    EXPECT_EQ(header->GetContentOffset(), kHeaderAreaSize);
    EXPECT_EQ(header->GetNonce(), head_.nonce);
    EXPECT_EQ(memcmp(header->GetUUID(), generated_->AsInterface()->GetUUID(), 16), 0);
    EXPECT_EQ(parsed.header->RecoverySize(), generated_->RecoverySize());
    EXPECT_EQ(memcmp(parsed.header->RecoveryData(), area_.data() + templateEnd_,
                     generated_->RecoverySize()),
              0);
    // The header takes the records text as the file holds it.
    EXPECT_EQ(parsed.header->RecordsXmlSize(), head_.xmlLength + 1);
    EXPECT_EQ(memcmp(parsed.header->RecordsXmlText(), area_.data() + 72, head_.xmlLength), 0);
}

TEST_F(ParserV1, RefusalsBeforeAnyHeaderExists) {
    struct Case {
        const char* what;
        Bytes data;
        ZAVerror status;
    };
    std::vector<Case> cases;
    // The records text starts at offset 72, so 72 bytes leave no room for a single byte of it.
    cases.push_back({"72 bytes", Bytes(area_.begin(), area_.begin() + 72), ZAV_ERR_NOT_PROTECTED});
    Bytes tiny(area_.begin(), area_.begin() + 73);
    ContainerHeader head = head_;
    head.xmlLength = 1;
    // With an XML length of 1 the 73 bytes are just long enough, and flipping one bit of the right
    // CRC makes it surely wrong. The refusal therefore comes from the CRC and not from the size.
    head.xmlCrc = CrcOf(tiny, 72, 1) ^ 1;
    SetHead(&tiny, head);
    cases.push_back({"73 bytes with a wrong XML CRC", tiny, ZAV_ERR_INVALID_HEADER});
    Bytes noMagic = area_;
    noMagic[0] ^= 1;
    cases.push_back({"no magic", noMagic, ZAV_ERR_NOT_PROTECTED});
    Bytes version3 = area_;
    head = head_;
    head.version = 0x00030000;
    SetHead(&version3, head);
    cases.push_back({"version 3", version3, ZAV_ERR_UNSUPPORTED_VERSION});
    // One byte of the records text is missing. The size is judged before the CRC, so the status
    // speaks of a short buffer rather than of an invalid header.
    cases.push_back({"XML cut short",
                     Bytes(area_.begin(), area_.begin() + 72 + head_.xmlLength - 1),
                     ZAV_ERR_BUFFER_TOO_SMALL});
    Bytes notXml = area_;
    notXml[72] = '!';
    head = head_;
    // The CRC is made to fit the damaged text. Otherwise the CRC check would refuse the data and
    // the XML parser would not be reached.
    head.xmlCrc = CrcOf(notXml, 72, head_.xmlLength);
    SetHead(&notXml, head);
    cases.push_back({"not XML", notXml, ZAV_ERR_XML_PARSE});

    // Well-formed records with a right CRC but no record element. The other fields of the
    // container header still describe the old area, which does no harm because the refusal comes
    // before they matter.
    const std::string noRecord = "<?xml version=\"1.0\"?><records><alt>x</alt></records>";
    Bytes empty(72 + noRecord.size());
    memcpy(empty.data() + 72, noRecord.data(), noRecord.size());
    head = head_;
    head.xmlLength = static_cast<uint32_t>(noRecord.size());
    head.xmlCrc = CrcOf(empty, 72, noRecord.size());
    SetHead(&empty, head);
    cases.push_back({"records without a record", empty, ZAV_ERR_NOT_AVAILABLE});

    for (const auto& c : cases) {
        Parsed parsed = Parse(c.data);
        EXPECT_EQ(parsed.status, c.status) << c.what;
        EXPECT_FALSE(parsed.header) << c.what;
    }
    // A null pointer is refused even though the length claims 1000 bytes.
    ZAVerror status = ZAV_OK;
    EXPECT_EQ(ParseV1Header(nullptr, 1000, &status), nullptr);
    EXPECT_EQ(status, ZAV_ERR_NOT_PROTECTED);
}

TEST_F(ParserV1, EitherMagicOrderAndVersionTwoWordAreRead) {
    Bytes swapped = area_;
    // Exchanges the two 4-byte halves of the 8-byte magic. Neither CRC covers the container
    // header, so none has to be computed anew, and the same holds for the version word below.
    memcpy(swapped.data(), area_.data() + 4, 4);
    memcpy(swapped.data() + 4, area_.data(), 4);
    Parsed parsed = Parse(swapped);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.status, ZAV_OK);
    EXPECT_TRUE(parsed.header->IsValid());

    Bytes version2 = area_;
    ContainerHeader head = head_;
    head.version = kHeaderVersion2;
    SetHead(&version2, head);
    parsed = Parse(version2);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.status, ZAV_OK);
    // The header keeps the version word it was read with instead of resetting it to version 1.
    EXPECT_EQ(parsed.header->GetVersion(), kHeaderVersion2);
}

// The outcome table: how far the data reaches and what is damaged decide the header's status
// and the status returned.
TEST_F(ParserV1, OutcomeTable) {
    // bodyLength counts from behind the container header, so the body ends at 72 + bodyLength. The
    // rest of the area is zeros.
    const size_t bodyEnd = 72 + head_.bodyLength;
    const size_t blockData = templateEnd_ + kRecoveryHeadSize;
    // headerStatus is what the header itself keeps, and returned is what the parser reports. A
    // problem may show in one of them and leave the other at ZAV_OK.
    struct Case {
        const char* what;
        Bytes data;
        ZAVerror headerStatus;
        ZAVerror returned;
        bool hasTemplate;
        bool hasRecoveryData;
    };
    std::vector<Case> cases;
    cases.push_back({"complete", area_, ZAV_OK, ZAV_OK, true, true});

    Bytes bodyCrc = area_;
    bodyCrc[72 + head_.xmlLength + 10] = 'x';  // in the zeros between XML and template
    cases.push_back({"body CRC wrong", bodyCrc, ZAV_OK, ZAV_WARN_BODY_CRC_MISMATCH, true, true});

    // The body is incomplete here and in the next two cases. No CRC mismatch is reported for it;
    // the header's status tells what is missing instead.
    cases.push_back({"ends behind the XML",
                     Bytes(area_.begin(), area_.begin() + 72 + head_.xmlLength),
                     ZAV_WARN_TEMPLATE_UNAVAILABLE, ZAV_OK, false, false});
    cases.push_back({"ends behind the template", Bytes(area_.begin(), area_.begin() + templateEnd_),
                     ZAV_WARN_NO_RECOVERY_BLOCK, ZAV_OK, true, false});
    // A block that is one byte short counts as missing and is not built anew, unlike the complete
    // but damaged blocks further down.
    cases.push_back({"ends inside the block", Bytes(area_.begin(), area_.begin() + bodyEnd - 1),
                     ZAV_WARN_NO_RECOVERY_BLOCK, ZAV_OK, true, false});

    // No NUL behind the template's start: the template cannot be taken, nor the block, which
    // is then built anew.
    Bytes noNul(area_.begin(), area_.begin() + bodyEnd);
    // The fill runs over the template and the recovery block up to the end of the data. The copy
    // stops at bodyEnd because the zeros of the unused area behind it would otherwise supply a
    // NUL.
    memset(noNul.data() + head_.templateOffset, 'x', bodyEnd - head_.templateOffset);
    FixBodyCrc(&noNul);
    cases.push_back(
        {"template without NUL", noNul, ZAV_OK, ZAV_WARN_TEMPLATE_UNAVAILABLE, false, true});
    Bytes noNulNoCrc = noNul;
    // Touches a byte 8 positions behind the XML, which only the body CRC covers. Two warnings now
    // compete for the returned status, and the CRC mismatch wins over the missing template.
    noNulNoCrc[80 + head_.xmlLength] ^= 1;
    cases.push_back({"template without NUL, body CRC wrong", noNulNoCrc, ZAV_OK,
                     ZAV_WARN_BODY_CRC_MISMATCH, false, true});
    Bytes cutTemplate(area_.begin(), area_.begin() + templateEnd_);
    // The last byte before templateEnd_ is the template's NUL. The data ends there, so the block
    // is missing too: the header keeps that warning, while the returned status names the template.
    cutTemplate.back() = 'x';
    cases.push_back({"template's NUL cut off", cutTemplate, ZAV_WARN_NO_RECOVERY_BLOCK,
                     ZAV_WARN_TEMPLATE_UNAVAILABLE, false, false});

    Bytes flipped = area_;
    // Damages the block's data behind its head. With the body CRC made right again, nothing but
    // the check of the block itself can notice it.
    flipped[blockData + 5] ^= 0x40;
    FixBodyCrc(&flipped);
    cases.push_back({"block damaged, rebuilt", flipped, ZAV_OK, ZAV_OK, true, true});
    Bytes badMagic = area_;
    badMagic[templateEnd_ + 1] ^= 0x01;
    FixBodyCrc(&badMagic);
    cases.push_back({"block magic wrong, rebuilt", badMagic, ZAV_OK, ZAV_OK, true, true});

    Bytes noNonce = flipped;
    ContainerHeader head = HeadOf(noNonce);
    // The nonce lies in the container header, outside the body CRC, so the CRC made right for the
    // flipped block still fits. Without a nonce the block cannot be rebuilt, and the header ends
    // in an error although the parser returns ZAV_OK.
    head.nonce = 0;
    SetHead(&noNonce, head);
    cases.push_back(
        {"block damaged, no nonce to rebuild it", noNonce, ZAV_ERR_NOT_READY, ZAV_OK, true, false});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed parsed = Parse(c.data);
        // An assertion and not an expectation, because the checks below would dereference a null
        // header.
        ASSERT_TRUE(parsed.header);
        EXPECT_EQ(parsed.header->GetStatus(), c.headerStatus);
        EXPECT_EQ(parsed.status, c.returned);
        EXPECT_EQ(parsed.header->GetHtmlTemplate() != nullptr, c.hasTemplate);
        EXPECT_EQ(parsed.header->RecoverySize() != 0, c.hasRecoveryData);
        // Valid means a status above ZAV_ERR_SERVICE_CLIENT, so headers that carry a warning still
        // count as valid and only the ZAV_ERR_NOT_READY case does not.
        EXPECT_EQ(parsed.header->IsValid(), c.headerStatus > ZAV_ERR_SERVICE_CLIENT);
    }
}

TEST_F(ParserV1, WithoutRecoverySettingsAMissingBlockIsOnlyAWarning) {
    Bytes flipped = area_;
    flipped[templateEnd_ + kRecoveryHeadSize + 5] ^= 0x40;
    FixBodyCrc(&flipped);
    // The settings are taken away after the area was written with a block. The damage is the same
    // as in the table's rebuilt case, but now there is nothing to rebuild from.
    v1_formats::UseRecoverySettings(nullptr);
    Parsed parsed = Parse(flipped);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.status, ZAV_OK);
    EXPECT_EQ(parsed.header->GetStatus(), ZAV_WARN_NO_RECOVERY_BLOCK);
    EXPECT_TRUE(parsed.header->IsValid());
    EXPECT_EQ(parsed.header->RecoverySize(), 0u);
}

// A header area of the container header and the given records text only.
Bytes AreaWithRecords(const ContainerHeader& from, const std::string& records) {
    Bytes data(72 + records.size());
    memcpy(data.data() + 72, records.data(), records.size());
    // The body length and the template fields are still those of the original header and reach
    // past this data. Only the XML length and its CRC are set to fit, so the outcome depends on
    // the records text.
    ContainerHeader head = from;
    head.xmlLength = static_cast<uint32_t>(records.size());
    head.xmlCrc = CrcOf(data, 72, records.size());
    SetHead(&data, head);
    return data;
}

// Entities could grow a field without bound (the parser also runs on every plaintext the encrypt
// functions probe) or fetch a file: records with a document type are refused before any of it.
TEST_F(ParserV1, RecordsWithADocumentTypeAreRefused) {
    const std::string secretPath = v1_formats::WriteFile("parser-entity.txt", "SECRET-CONTENT");
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string text = generated_->RecordsText();
    // The crafted document type has to stand right behind the XML declaration, so the text must
    // begin with exactly this one for the insertion to hit the place.
    ASSERT_EQ(text.compare(0, declaration.size(), declaration), 0);
    for (const auto& craft : hostile_records::DocumentTypeCrafts(secretPath)) {
        std::string records = text;
        records.insert(declaration.size(), craft.prolog);
        // Searched after the prolog went in, since that moves the offsets. The reference goes 6
        // characters further, right behind the tag. One craft has an empty reference, so its
        // document type alone must be enough for the refusal.
        const size_t name = records.find("<name>");
        ASSERT_NE(name, std::string::npos);
        records.insert(name + 6, craft.reference);
        Parsed parsed = Parse(AreaWithRecords(head_, records));
        EXPECT_FALSE(parsed.header) << craft.label;
        EXPECT_EQ(parsed.status, ZAV_ERR_XML_PARSE) << craft.label;
    }
}

TEST_F(ParserV1, SaysNothingOnStandardErrorAboutAnEncodingItCannotConvert) {
    const std::string records = hostile_records::MisdeclaredEncoding(generated_->RecordsText());
    // The helper leaves a declaration that it does not recognise unchanged. This makes sure that
    // the exchange took place, or the test would prove nothing.
    ASSERT_NE(records.find("SHIFT_JIS"), std::string::npos);
    varnorv_test::CapturedStderr captured;
    Parsed parsed = Parse(AreaWithRecords(head_, records));
    EXPECT_EQ(captured.Text(), "");
    EXPECT_FALSE(parsed.header);
    EXPECT_EQ(parsed.status, ZAV_ERR_XML_PARSE);
}

TEST_F(ParserV1, EveryPrefixIsReadWithinItsLength) {
    const size_t used = 72 + head_.bodyLength;
    // Parse() gives each prefix a buffer of its own size, so a read beyond it leaves the
    // allocation. The turning point is the end of the records text: one byte short of it there is
    // no header and an error, from there on a header with ZAV_OK or a warning.
    for (size_t length = 0; length <= used; ++length) {
        Parsed parsed = Parse(area_, length);
        if (length < 72 + head_.xmlLength) {
            EXPECT_FALSE(parsed.header) << length;
            EXPECT_LE(parsed.status, ZAV_ERR_SERVICE_CLIENT) << length;
        } else {
            ASSERT_TRUE(parsed.header) << length;
            EXPECT_GT(parsed.status, ZAV_ERR_SERVICE_CLIENT) << length;
        }
    }
}

}  // namespace
