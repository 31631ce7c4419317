// Every envelope the writer produces with success opens again: hostile templates and tags either
// give an envelope that is recognised and decrypts to the same plaintext, or are refused before a
// byte is written; re-saving an opened envelope keeps to the same rule.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "container/envelope_fixture.h"
#include "header/envelope_format.h"

using namespace varnorv;

namespace {

using namespace envelope_test;
using container_test::DecryptWith;
using container_test::EncryptWith;
using container_test::PlainText;

// Recognises envelope, gives the parsed header keyHolder's key and decrypts; the reopened header
// in *opened when it could be read.
::testing::AssertionResult Reopens(const Bytes& envelope, ZAVDocumentHeader* keyHolder,
                                   const Bytes& plain, HeaderPtr* opened = nullptr) {
    ZAVDocumentHeader* out = nullptr;
    const ZAVerror recognised =
        ZAVGetFileInfoFromBuffer(envelope.data(), static_cast<uint32_t>(envelope.size()), &out);
    HeaderPtr header(out);
    if (recognised != ZAV_OK || !header) {
        return ::testing::AssertionFailure() << "recognition answered " << recognised;
    }
    const char* rebuilt = header->GetHtmlTemplate();
    if (rebuilt == nullptr || strstr(rebuilt, kEnvelopeMarker) == nullptr) {
        // The host could not save the opened document again with the envelope's own prologue.
        return ::testing::AssertionFailure()
               << "no template with the envelope marker was rebuilt, status "
               << header->GetStatus();
    }
    const ZAVerror keyed =
        header->SetFEK(keyHolder->GetFEK(), static_cast<int32_t>(keyHolder->GetFEKLength()),
                       keyHolder->GetKeyTime());
    if (keyed != ZAV_OK) {
        return ::testing::AssertionFailure() << "the key answered " << keyed;
    }
    Bytes decrypted;
    const ZAVerror result =
        DecryptWith(container_test::kDecrypters[1], header.get(), envelope, &decrypted);
    if (result != ZAV_OK || decrypted != plain) {
        return ::testing::AssertionFailure() << "decryption answered " << result;
    }
    if (std::string(header->GetTag() != nullptr ? header->GetTag() : "") !=
        std::string(keyHolder->GetTag() != nullptr ? keyHolder->GetTag() : "")) {
        return ::testing::AssertionFailure() << "the tag changed";
    }
    if (opened != nullptr) {
        *opened = std::move(header);
    }
    return ::testing::AssertionSuccess();
}

// Templates that bring the envelope's own markers along, or leave a construct open that swallows
// what the writer puts behind it.
const struct HostileTemplate {
    const char* label;
    const char* text;
} kHostileTemplates[] = {
    {"header input in a comment",
     "<html><head><!-- <input form=\"varnorv\" type=\"hidden\" name=\"varn-header\" "
     "value=\"AAAA;AAAA\"> --></head><body><p>x</p></body></html>\n"},
    {"content input in a comment",
     "<html><head></head><body><!-- <input form=\"varnorv\" type=\"hidden\" "
     "name=\"varn-content\" value=\"AAAA\"> --><p>x</p></body></html>\n"},
    {"objects in a comment",
     "<html><head><!-- <object data-varn-type=\"recovery\" data-content=\"AAAA\" "
     "data-check=\"AAAA\"></object> --></head><body></body></html>\n"},
    {"comment left open", "<html><head></head><body><!-- open</body></html>\n"},
    {"script left open", "<html><head></head><body><script>var a = 1;</body></html>\n"},
    {"style left open in the head", "<html><head><style>p {}</head><body></body></html>\n"},
    {"attribute value left open", "<html><head></head><body><p title=\"open</body></html>\n"},
    {"title left open", "<html><head><title>t</head><body></body></html>\n"},
    {"textarea left open", "<html><head></head><body><textarea></body></html>\n"},
    {"form left open", "<html><head></head><body><form action=\"#\"></body></html>\n"},
    // The prologue keeps what stands before the doctype's first ">", so an object tag there would
    // be taken for the envelope's id object and no template could be rebuilt from the envelope.
    {"object tag before the doctype",
     "<!x=\"<object\">\n<!DOCTYPE html>\n<html><head></head><body></body></html>\n"},
    {"html and object tags before the doctype",
     "<!x <html <object>\n<!DOCTYPE html>\n<html><head></head><body></body></html>\n"},
};

TEST(EnvelopeReopen, HostileTemplatesAreRefusedOrReopen) {
    const Bytes plain = PlainText(3000, 5);
    for (const HostileTemplate& t : kHostileTemplates) {
        SCOPED_TRACE(t.label);
        HeaderPtr header = GenerateV2Header(t.text);
        ASSERT_TRUE(header);
        for (const auto& encrypter : container_test::kEncrypters) {
            SCOPED_TRACE(encrypter.name);
            Bytes envelope;
            const ZAVerror result = EncryptWith(encrypter, header.get(), plain, &envelope);
            if (result == ZAV_ERR_TEMPLATE_INVALID) {
                // Refused before anything reached the output.
                EXPECT_TRUE(encrypter.pieceSize != 0 || envelope.empty());
                continue;
            }
            ASSERT_EQ(result, ZAV_OK);
            EXPECT_TRUE(Reopens(envelope, header.get(), plain));
        }
    }
}

// An envelope the writer accepted, opened and saved again with the template rebuilt from it, and
// once more from that: each save is refused or reopens.
TEST(EnvelopeReopen, ResavedEnvelopesAreRefusedOrReopen) {
    const Bytes plain = PlainText(700, 9);
    std::vector<const char*> templates = {kPlainTemplate, kFormTemplate};
    for (const HostileTemplate& t : kHostileTemplates) {
        templates.push_back(t.text);
    }
    for (const char* text : templates) {
        SCOPED_TRACE(text);
        HeaderPtr header = GenerateV2Header(text);
        ASSERT_TRUE(header);
        Bytes envelope;
        if (EncryptWith(container_test::kEncrypters[1], header.get(), plain, &envelope) != ZAV_OK) {
            continue;
        }
        for (int save = 1; save <= 2; ++save) {
            SCOPED_TRACE(save);
            HeaderPtr opened;
            ASSERT_TRUE(Reopens(envelope, header.get(), plain, &opened));
            Bytes resaved;
            const ZAVerror result =
                EncryptWith(container_test::kEncrypters[1], opened.get(), plain, &resaved);
            // The writer checked the first save of an opened document when it wrote this one.
            if (result == ZAV_ERR_TEMPLATE_INVALID && save > 1) {
                break;
            }
            ASSERT_EQ(result, ZAV_OK);
            envelope = resaved;
        }
        EXPECT_TRUE(Reopens(envelope, header.get(), plain));
    }
}

// Templates that once made a fuzz finding, kept as its regression inputs: each is refused before
// a byte is written, or gives an envelope that opens and saves again into one that opens.
TEST(EnvelopeReopen, FuzzedTemplatesAreRefusedOrOpenAndSaveAgain) {
    const Bytes plain = PlainText(300, 4);
    const std::filesystem::path folder =
        std::filesystem::path(VARNORV_SOURCE_DIR) / "fuzz" / "regressions" / "template";
    size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        // The fuzz target hands over the text up to its first NUL.
        const std::string text(bytes.c_str());
        ++seen;
        HeaderPtr header = GenerateV2Header(text.c_str());
        ASSERT_TRUE(header);
        Bytes envelope;
        const ZAVerror result =
            EncryptWith(container_test::kEncrypters[1], header.get(), plain, &envelope);
        if (result == ZAV_ERR_TEMPLATE_INVALID) {
            EXPECT_TRUE(envelope.empty());
            continue;
        }
        ASSERT_EQ(result, ZAV_OK);
        HeaderPtr opened;
        ASSERT_TRUE(Reopens(envelope, header.get(), plain, &opened));
        Bytes resaved;
        ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], opened.get(), plain, &resaved),
                  ZAV_OK);
        EXPECT_TRUE(Reopens(resaved, header.get(), plain));
    }
    EXPECT_GT(seen, 0u) << folder;
}

// A tag that opens an object would send the reader's object scan past the recovery object, were
// its angle brackets not escaped in the id object.
TEST(EnvelopeReopen, TagsWithMarkupReopen) {
    const Bytes plain = PlainText(100, 2);
    const std::string tags[] = {
        "<object" + std::string(40, 'x'),
        "<object" + std::string(73, 'x'),
        "<object" + std::string(106, 'x'),
        "<object data-varn-type=\"recovery\"" + std::string(60, ' '),
        "</object><object" + std::string(50, 'y'),
        "a>b<c&d\"e'f",
    };
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        HeaderPtr header = GenerateV2Header(kFormTemplate);
        ASSERT_TRUE(header);
        ASSERT_EQ(header->SetTag(tag.c_str()), ZAV_OK);
        for (const auto& encrypter : container_test::kEncrypters) {
            SCOPED_TRACE(encrypter.name);
            Bytes envelope;
            ASSERT_EQ(EncryptWith(encrypter, header.get(), plain, &envelope), ZAV_OK);
            EXPECT_TRUE(Reopens(envelope, header.get(), plain));
        }
        // The head as printed fits its estimate.
        uint32_t length = V2(header.get())->EstimateHeadSize();
        Bytes head(length);
        EXPECT_EQ(header->WriteDocumentHead(head.data(), &length), ZAV_OK);
    }
}

}  // namespace
