// The version-2 buffer sizes measured against real envelopes: the protected size holds the
// envelope, the decrypted size holds the plaintext, and both follow the chunk sizes; without the
// document key the sizes fall back as documented.
#include <gtest/gtest.h>

#include <string>

#include "container/envelope_fixture.h"

using namespace varnorv;

namespace {

using namespace envelope_test;
using container_test::EncryptWith;
using container_test::PlainText;

constexpr uint32_t kTailAllowance = 306;
constexpr uint32_t kEmptyLastChunk = 108;

TEST(EnvelopeSizes, ProtectedSizeHoldsTheEnvelopeAndDecryptedSizeThePlaintext) {
    for (const char* templateText : {kPlainTemplate, kFormTemplate}) {
        HeaderPtr header = GenerateV2Header(templateText);
        ASSERT_TRUE(header);
        for (const size_t length : {0, 1, 15, 511, 512, 513, 4096, 10000}) {
            const Bytes plain = PlainText(length);
            Bytes envelope;
            ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], header.get(), plain, &envelope),
                      ZAV_OK);
            const uint32_t encrypted =
                ZAVGetEncryptBufferSize(header.get(), static_cast<uint32_t>(length));
            EXPECT_GE(encrypted, envelope.size()) << length;
            // Chunk texts are counted exactly; the rest are allowances.
            EXPECT_LE(encrypted, envelope.size() + 2048) << length;
            const uint32_t decrypted =
                ZAVGetDecryptBufferSize(header.get(), static_cast<uint32_t>(envelope.size()));
            EXPECT_GE(decrypted, length) << length;
            EXPECT_LE(decrypted, length + 512) << length;
        }
    }
}

TEST(EnvelopeSizes, SizesFollowTheChunkSizes) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    const uint32_t head = V2(header.get())->EstimateHeadSize();
    EXPECT_EQ(header->GetPlainChunkSize(), 512u);
    EXPECT_EQ(header->GetEncryptedSize(0), head + kTailAllowance + kEmptyLastChunk);
    EXPECT_EQ(header->GetEncryptedSize(1024), head + kTailAllowance + 2 * 792 + kEmptyLastChunk);

    Bytes envelope;
    ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], header.get(), PlainText(10), &envelope),
              ZAV_OK);
    const uint32_t offset = header->GetContentOffset();
    EXPECT_EQ(header->GetDecryptedSize(offset), 0u);
    EXPECT_EQ(header->GetDecryptedSize(offset + 1),
              static_cast<uint32_t>(Base64GetDecodeLength(1)));
    EXPECT_EQ(header->GetDecryptedSize(offset + 2 * 792 + 100),
              2 * 512 + static_cast<uint32_t>(Base64GetDecodeLength(100)));
}

TEST(EnvelopeSizes, WithoutTheKeyTheSizesFallBack) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    Bytes envelope;
    ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], header.get(), PlainText(10), &envelope),
              ZAV_OK);
    ZAVDocumentHeader* out = nullptr;
    ASSERT_EQ(
        ZAVGetFileInfoFromBuffer(envelope.data(), static_cast<uint32_t>(envelope.size()), &out),
        ZAV_OK);
    HeaderPtr locked(out);
    ASSERT_FALSE(locked->HasFEK());
    EXPECT_EQ(locked->GetPlainChunkSize(), 0u);
    EXPECT_EQ(locked->GetDecryptedSize(static_cast<uint32_t>(envelope.size())), 0u);
    const uint32_t head = V2(locked.get())->EstimateHeadSize();
    EXPECT_EQ(locked->GetEncryptedSize(1000), head + kTailAllowance + 2 * 1000);
}

TEST(EnvelopeSizes, HeadEstimateCountsTheTagAsWritten) {
    // Quotation marks, ampersands and angle brackets are written escaped in the envelope, up to
    // six bytes each. The records escape all but the quotation mark as well, so a tag of them
    // is kept short enough for the server header to fit a request.
    const struct {
        char filler;
        size_t length;
    } cases[] = {{'t', 512}, {'"', 512}, {'&', 250}, {'<', 250}, {'>', 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filler);
        HeaderPtr header = GenerateV2Header();
        ASSERT_TRUE(header);
        const uint32_t untagged = V2(header.get())->EstimateHeadSize();
        ASSERT_EQ(header->SetTag(std::string(c.length, c.filler).c_str()), ZAV_OK);
        // The tag also goes into the records, which the head carries twice as Base64.
        const uint32_t tagged = V2(header.get())->EstimateHeadSize();
        EXPECT_GE(tagged, untagged + c.length);
        // The head still fits its estimate, and a document its protected size.
        uint32_t length = tagged;
        Bytes buffer(length);
        EXPECT_EQ(header->WriteDocumentHead(buffer.data(), &length), ZAV_OK);
        Bytes envelope;
        EXPECT_EQ(
            EncryptWith(container_test::kEncrypters[1], header.get(), PlainText(0), &envelope),
            ZAV_OK);
    }
}

}  // namespace
