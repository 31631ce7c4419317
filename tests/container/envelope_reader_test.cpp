// The envelope reader: the header, recovery data, content position and template it takes out of
// an envelope, the variations of markup it tolerates, and what it refuses or only warns about.
#include "container/envelope_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "container/envelope_fixture.h"
#include "container/envelope_scanners.h"
#include "support/captured_stderr.h"
#include "support/text_edit.h"

using namespace varnorv;

namespace {

using namespace envelope_test;
using container_test::FilePtr;
using container_test::PlainText;
using varnorv_test::Replaced;

struct Parsed {
    ZAVerror result = ZAV_OK;
    HeaderPtr header;
};

Parsed Parse(const std::string& envelope) {
    Parsed parsed;
    ZAVDocumentHeader* out = nullptr;
    parsed.result = ZAVGetFileInfoFromBuffer(reinterpret_cast<const uint8_t*>(envelope.data()),
                                             static_cast<uint32_t>(envelope.size()), &out);
    parsed.header.reset(out);
    return parsed;
}

class EnvelopeReader : public ::testing::Test {
  protected:
    void SetUp() override {
        header_ = GenerateV2Header(kFormTemplate);
        ASSERT_TRUE(header_);
        plain_ = PlainText(1300);
        Bytes envelope;
        ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], header_.get(), plain_, &envelope),
                  ZAV_OK);
        envelope_ = AsText(envelope);
        records_ = RecordsText(header_.get());
    }

    // The template that the writer's envelope gives back.
    std::string ExpectedTemplate() const {
        const size_t objects = envelope_.find("<object");
        const size_t head = envelope_.find("<head>");
        const size_t headerInput = envelope_.find("<input form=\"varnorv\"");
        return envelope_.substr(0, objects) + envelope_.substr(head, headerInput - head) +
               "  </form>\n</body></html>\n";
    }

    HeaderPtr header_;
    Bytes plain_;
    std::string envelope_;
    std::string records_;
};

TEST_F(EnvelopeReader, GivesBackTheHeaderAndWhereTheContentStarts) {
    Parsed parsed = Parse(envelope_);
    ASSERT_EQ(parsed.result, ZAV_OK);
    ASSERT_TRUE(parsed.header);
    ZAVDocumentHeader* header = parsed.header.get();
    EXPECT_EQ(header->GetStatus(), ZAV_OK);
    EXPECT_EQ(header->GetVersion(), 0x00020000u);
    EXPECT_EQ(RecordsText(header), records_);
    EXPECT_EQ(memcmp(header->GetUUID(), header_->GetUUID(), 16), 0);
    EXPECT_STREQ(header->GetName(), "report.txt");
    EXPECT_EQ(header->GetContentOffset(), header_->GetContentOffset());
    EXPECT_EQ(V2(header)->XmlCrc(),
              CalculateCRC(0, reinterpret_cast<const uint8_t*>(records_.data()),
                           static_cast<uint32_t>(records_.size())));
    ZAVDocumentHeaderV2Impl* v2 = V2(header);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2->RecoveryData()), v2->RecoverySize()),
              records_);
    uint8_t parsedHash[20];
    uint8_t ownHash[20];
    uint32_t length = 20;
    header->GetIdHash(parsedHash, &length);
    length = 20;
    header_->GetIdHash(ownHash, &length);
    EXPECT_EQ(memcmp(parsedHash, ownHash, 20), 0);
    ASSERT_NE(header->GetHtmlTemplate(), nullptr);
    EXPECT_EQ(std::string(header->GetHtmlTemplate()), ExpectedTemplate());
}

TEST_F(EnvelopeReader, RebuiltTemplateWritesTheSameFrameAgain) {
    Parsed parsed = Parse(envelope_);
    ASSERT_TRUE(parsed.header);
    ASSERT_EQ(
        parsed.header->SetFEK(header_->GetFEK(), static_cast<int32_t>(header_->GetFEKLength()),
                              header_->GetKeyTime()),
        ZAV_OK);
    Bytes again;
    ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], parsed.header.get(), plain_, &again),
              ZAV_OK);
    const std::string text = AsText(again);
    // The marker is already in the rebuilt template's prologue: no second ID comment.
    EXPECT_EQ(text.find("<!-- ID:", text.find("<!-- ID:") + 1), std::string::npos);
    const size_t offset = parsed.header->GetContentOffset();
    EXPECT_EQ(text.substr(0, offset), envelope_.substr(0, offset));
}

TEST_F(EnvelopeReader, UpperCaseNamesAndValuesAreFound) {
    std::string upper = envelope_;
    for (const char* from :
         {"<object", "data-varn-type=\"id\"", "data-varn-type=\"recovery\"",
          "data-content=", "data-check=", "<input", "name=\"varn-header\"", "value=", "<body>"}) {
        std::string to = from;
        for (auto& c : to) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        for (size_t at = upper.find(from); at != std::string::npos; at = upper.find(from, at + 1)) {
            upper.replace(at, to.size(), to);
        }
    }
    ASSERT_EQ(upper.find("data-varn-type"), std::string::npos);
    Parsed parsed = Parse(upper);
    ASSERT_EQ(parsed.result, ZAV_OK);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(RecordsText(parsed.header.get()), records_);
    EXPECT_EQ(parsed.header->GetStatus(), ZAV_OK);
}

TEST_F(EnvelopeReader, MissingPartsAreRefused) {
    const size_t recovery = envelope_.find("<object", envelope_.find("<object") + 1);
    const std::string noId = Replaced(envelope_, "data-varn-type=\"id\"", "data-varn-type=\"xx\"");
    const std::string noRecovery =
        Replaced(envelope_, "data-varn-type=\"recovery\"", "data-varn-type=\"nothing!\"");
    const std::string noHeader = Replaced(envelope_, "\"varn-header\"", "\"varn-footer\"");
    const std::string unclosedHeader = envelope_.substr(0, envelope_.find(';', recovery) + 10);
    for (const auto& text : {noId, noRecovery, noHeader, unclosedHeader}) {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(text.data());
        EXPECT_EQ(envelope::LocateContent(data, static_cast<uint32_t>(text.size())),
                  ZAV_ERR_ENVELOPE_PART_MISSING);
        Parsed parsed = Parse(text);
        EXPECT_EQ(parsed.result, ZAV_ERR_BUFFER_TOO_SMALL);
        EXPECT_FALSE(parsed.header);
    }
}

TEST_F(EnvelopeReader, MalformedOrMismatchingPartsAreRefused) {
    const std::string recordsText = Base64(records_);
    const std::string digestText = Base64(Sha1(records_));
    const std::string otherDigest = Base64(Sha1("other"));
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"recovery check mismatch",
         Replaced(envelope_, "data-check=\"" + digestText, "data-check=\"" + otherDigest)},
        {"header digest mismatch",
         Replaced(envelope_, "value=\"" + digestText + ";", "value=\"" + otherDigest + ";")},
        {"header value without digest",
         Replaced(envelope_, "value=\"" + digestText + ";", "value=\";")},
        {"header value without separator",
         Replaced(envelope_, "value=\"" + digestText + ";", "value=\"" + digestText)},
        {"recovery data that is no Base64",
         Replaced(envelope_, "data-content=\"" + recordsText.substr(0, 4), "data-content=\"!!!!")},
    };
    for (const auto& c : cases) {
        Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.result, ZAV_ERR_INVALID_HEADER) << c.name;
        EXPECT_FALSE(parsed.header) << c.name;
    }
}

TEST_F(EnvelopeReader, ContentCutShortIsAWarningInTheHeader) {
    const size_t offset = header_->GetContentOffset();
    Parsed parsed = Parse(envelope_.substr(0, offset + 100));
    ASSERT_EQ(parsed.result, ZAV_OK);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.header->GetStatus(), ZAV_WARN_CONTENT_NOT_FOUND);
    EXPECT_EQ(parsed.header->GetContentOffset(), offset);
    const std::string templateText = parsed.header->GetHtmlTemplate();
    const std::string end = "\n<form></body></html>";
    EXPECT_EQ(templateText.substr(templateText.size() - end.size()), end);
    EXPECT_TRUE(parsed.header->IsValid());

    // Without any content input the header still parses.
    const std::string noContent = Replaced(envelope_, "\"varn-content\"", "\"varn-contend\"");
    parsed = Parse(noContent);
    ASSERT_EQ(parsed.result, ZAV_OK);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.header->GetStatus(), ZAV_WARN_CONTENT_NOT_FOUND);
    EXPECT_EQ(parsed.header->GetContentOffset(), 0u);
    EXPECT_EQ(parsed.header->GetHtmlTemplate(), nullptr);
}

TEST_F(EnvelopeReader, TemplateThatCannotBeRebuiltIsAWarningInTheHeader) {
    // No "<html" before the first object: the prologue cannot be split off.
    const size_t html = envelope_.find("<html");
    std::string text = envelope_;
    text.replace(html, 5, "<htmx");
    Parsed parsed = Parse(text);
    ASSERT_EQ(parsed.result, ZAV_OK);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.header->GetStatus(), ZAV_WARN_TEMPLATE_UNAVAILABLE);
    EXPECT_EQ(parsed.header->GetHtmlTemplate(), nullptr);
    EXPECT_EQ(parsed.header->GetContentOffset(), header_->GetContentOffset());
}

// Writes an envelope for a header of templateText and reads it back; the reader must take the
// header's records out whole.
Parsed WriteAndParse(const std::string& templateText, HeaderPtr* written) {
    *written = GenerateV2Header(templateText.c_str());
    Parsed parsed;
    Bytes envelope;
    if (!*written || EncryptWith(container_test::kEncrypters[1], written->get(), PlainText(20),
                                 &envelope) != ZAV_OK) {
        ADD_FAILURE() << "no envelope";
        return parsed;
    }
    parsed = Parse(AsText(envelope));
    EXPECT_EQ(parsed.result, ZAV_OK);
    if (parsed.header) {
        EXPECT_EQ(RecordsText(parsed.header.get()), RecordsText(written->get()));
        EXPECT_EQ(parsed.header->GetStatus(), ZAV_OK);
    } else {
        ADD_FAILURE() << "no header";
    }
    return parsed;
}

TEST_F(EnvelopeReader, FormInsideADivIsFoundByTheDeepScan) {
    HeaderPtr header;
    WriteAndParse(
        "<html><head></head><body><div class=\"c\"><form>\n  </form></div></body></html>\n",
        &header);
}

TEST_F(EnvelopeReader, BadRecoveryObjectDeepDownIsSkippedAndRebuilt) {
    // The writer's objects are replaced by ones nested in a div, with a wrong check.
    const size_t objects = envelope_.find("<object");
    const size_t head = envelope_.find("<head>");
    const std::string nested = "<div>" +
                               Replaced(envelope_.substr(objects, head - objects),
                                        "data-check=\"" + Base64(Sha1(records_)),
                                        "data-check=\"" + Base64(Sha1("other"))) +
                               "</div>";
    const std::string text = envelope_.substr(0, objects) + nested + envelope_.substr(head);
    Parsed parsed = Parse(text);
    ASSERT_EQ(parsed.result, ZAV_OK);
    ASSERT_TRUE(parsed.header);
    ZAVDocumentHeaderV2Impl* v2 = V2(parsed.header.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2->RecoveryData()), v2->RecoverySize()),
              records_);
}

TEST_F(EnvelopeReader, HugeTextOutsideTheContentIsReadByTheFallback) {
    HeaderPtr header;
    Parsed parsed = WriteAndParse(
        "<html><head></head><body>" + std::string(0x80000, 'x') + "</body></html>\n", &header);
    ASSERT_TRUE(parsed.header);
    EXPECT_EQ(parsed.header->GetContentOffset(), header->GetContentOffset());
    // The recovery object is not read; its data is made again from the records.
    ZAVDocumentHeaderV2Impl* v2 = V2(parsed.header.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2->RecoveryData()), v2->RecoverySize()),
              RecordsText(header.get()));
}

TEST_F(EnvelopeReader, LongFileIsParsedFromItsStart) {
    // 2 MB of content: the file read stops inside it, the header still parses.
    const Bytes plain = PlainText(2 << 20);
    Bytes envelope;
    ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], header_.get(), plain, &envelope), ZAV_OK);
    FilePtr file = container_test::FileWith(envelope);
    ZAVDocumentHeader* out = nullptr;
    ASSERT_EQ(ZAVGetFileInfo(file.get(), &out, true), ZAV_OK);
    HeaderPtr parsed(out);
    EXPECT_EQ(parsed->GetStatus(), ZAV_WARN_CONTENT_NOT_FOUND);
    EXPECT_EQ(RecordsText(parsed.get()), RecordsText(header_.get()));
}

// An envelope whose markup declares an encoding its bytes do not follow: the reader's parser
// says nothing on the host's standard error about it.
TEST_F(EnvelopeReader, SaysNothingOnStandardErrorAboutAnEncodingItCannotConvert) {
    const std::string crafted =
        Replaced(envelope_, "<head>", "<head><meta charset=\"SHIFT_JIS\"><p>\x81\x20\xff\xff</p>");
    ASSERT_NE(crafted, envelope_);
    varnorv_test::CapturedStderr captured;
    Parsed parsed = Parse(crafted);
    EXPECT_EQ(captured.Text(), "");
    EXPECT_EQ(parsed.result, ZAV_OK);
    ASSERT_TRUE(parsed.header);
    EXPECT_STREQ(parsed.header->GetName(), "report.txt");
}

TEST(EnvelopeReaderChecks, DecodeCheckedAndCompareDigest) {
    const std::string data = "some records";
    const std::string text = Base64(data);
    const std::string digest = Base64(Sha1(data));
    varnorv::SecretBytes decoded;
    uint32_t length = 0;
    ASSERT_EQ(DecodeChecked(text.c_str(), static_cast<uint32_t>(text.size()), digest.c_str(),
                            static_cast<int32_t>(digest.size()), &decoded, &length),
              ZAV_OK);
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(decoded.size(), data.size() + 1);
    EXPECT_STREQ(decoded.chars(), data.c_str());
    const std::string other = Base64(Sha1("else"));
    EXPECT_EQ(DecodeChecked(text.c_str(), static_cast<uint32_t>(text.size()), other.c_str(),
                            static_cast<int32_t>(other.size()), &decoded, &length),
              ZAV_ERR_CHECK_MISMATCH);
    EXPECT_EQ(DecodeChecked(text.c_str(), 3, digest.c_str(), static_cast<int32_t>(digest.size()),
                            &decoded, &length),
              ZAV_ERR_BASE64_DECODE);
    EXPECT_EQ(DecodeChecked(text.c_str(), 0, digest.c_str(), static_cast<int32_t>(digest.size()),
                            &decoded, &length),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DecodeChecked(text.c_str(), static_cast<uint32_t>(text.size()), digest.c_str(), 0,
                            &decoded, &length),
              ZAV_ERR_INVALID_ARGUMENT);
    // A digest text of another length decodes to another length.
    const std::string shortDigest = Base64(Sha1(data).substr(0, 19));
    EXPECT_EQ(DecodeChecked(text.c_str(), static_cast<uint32_t>(text.size()), shortDigest.c_str(),
                            static_cast<int32_t>(shortDigest.size()), &decoded, &length),
              ZAV_ERR_CHECK_MISMATCH);
}

}  // namespace
