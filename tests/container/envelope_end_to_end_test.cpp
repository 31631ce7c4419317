// The version-2 road through the exported functions: a generated header encrypts, the protected
// file or buffer is recognised, its parsed header is given the document key, and the content
// comes back, for every encrypt form; and protected input is refused.
#include <gtest/gtest.h>

#include <string>

#include "container/envelope_fixture.h"

namespace {

using namespace envelope_test;
using container_test::DecryptWith;
using container_test::EncryptWith;
using container_test::FilePtr;
using container_test::PlainText;

// The header a host gets back from recognition, unlocked with the document key.
HeaderPtr Recognise(const Bytes& envelope, bool byFile, ZAVDocumentHeader* keyHolder) {
    ZAVDocumentHeader* out = nullptr;
    ZAVerror result = ZAV_OK;
    if (byFile) {
        FilePtr file = container_test::FileWith(envelope);
        result = ZAVGetFileInfo(file.get(), &out, true);
    } else {
        result =
            ZAVGetFileInfoFromBuffer(envelope.data(), static_cast<uint32_t>(envelope.size()), &out);
    }
    EXPECT_EQ(result, ZAV_OK);
    HeaderPtr header(out);
    if (header) {
        EXPECT_EQ(header->GetStatus(), ZAV_OK);
        EXPECT_FALSE(header->HasFEK());
        EXPECT_EQ(
            header->SetFEK(keyHolder->GetFEK(), static_cast<int32_t>(keyHolder->GetFEKLength()),
                           keyHolder->GetKeyTime()),
            ZAV_OK);
    }
    return header;
}

TEST(EnvelopeEndToEnd, EncryptRecogniseAndDecryptInEveryForm) {
    for (const char* templateText : {kPlainTemplate, kFormTemplate}) {
        HeaderPtr header = GenerateV2Header(templateText);
        ASSERT_TRUE(header);
        const Bytes plain = PlainText(5000, 3);
        for (const auto& encrypter : container_test::kEncrypters) {
            Bytes envelope;
            ASSERT_EQ(EncryptWith(encrypter, header.get(), plain, &envelope), ZAV_OK)
                << encrypter.name;
            for (const bool byFile : {true, false}) {
                HeaderPtr opened = Recognise(envelope, byFile, header.get());
                ASSERT_TRUE(opened) << encrypter.name;
                for (const auto& decrypter : container_test::kDecrypters) {
                    Bytes out;
                    EXPECT_EQ(DecryptWith(decrypter, opened.get(), envelope, &out), ZAV_OK)
                        << encrypter.name << " / " << decrypter.name;
                    EXPECT_EQ(out, plain) << encrypter.name << " / " << decrypter.name;
                }
            }
        }
    }
}

TEST(EnvelopeEndToEnd, ProtectedInputIsRefused) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    Bytes envelope;
    ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], header.get(), PlainText(100), &envelope),
              ZAV_OK);
    Bytes twice;
    EXPECT_EQ(EncryptWith(container_test::kEncrypters[0], header.get(), envelope, &twice),
              ZAV_ERR_ALREADY_PROTECTED);
    EXPECT_EQ(EncryptWith(container_test::kEncrypters[1], header.get(), envelope, &twice),
              ZAV_ERR_ALREADY_PROTECTED);
    EXPECT_EQ(EncryptWith(container_test::kEncrypters[2], header.get(), envelope, &twice),
              ZAV_ERR_ALREADY_PROTECTED);
}

TEST(EnvelopeEndToEnd, EmptyDocumentRoundTrips) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    for (const auto& encrypter : container_test::kEncrypters) {
        Bytes envelope;
        ASSERT_EQ(EncryptWith(encrypter, header.get(), Bytes(), &envelope), ZAV_OK)
            << encrypter.name;
        HeaderPtr opened = Recognise(envelope, false, header.get());
        ASSERT_TRUE(opened);
        for (const auto& decrypter : container_test::kDecrypters) {
            Bytes out(1, 'x');
            EXPECT_EQ(DecryptWith(decrypter, opened.get(), envelope, &out), ZAV_OK)
                << encrypter.name << " / " << decrypter.name;
            EXPECT_TRUE(out.empty()) << encrypter.name << " / " << decrypter.name;
        }
    }
}

}  // namespace
