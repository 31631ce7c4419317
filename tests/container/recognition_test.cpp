// Recognition of protected documents in buffers and files, and the printing of a header area.
#include "container/recognition.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "container/container_fixture.h"
#include "header/container_header.h"

using namespace varnorv;

namespace {

using namespace container_test;

// A header pointer value that no call may leave behind unless it writes through out.
ZAVDocumentHeader* const kUntouched = reinterpret_cast<ZAVDocumentHeader*>(uintptr_t{0x10});

Bytes WithMarkerAt(size_t length, size_t offset, const char* marker = kEnvelopeMarker) {
    Bytes data(length, ' ');
    memcpy(data.data() + offset, marker, kEnvelopeMarkerLength);
    return data;
}

TEST(Recognition, MarkerMustBeginWithinTheWindowAndEndWithinTheData) {
    struct Case {
        size_t length;
        size_t offset;
        bool envelope;
    };
    const Case cases[] = {
        {400, 0, true}, {400, 216, true}, {400, 217, false}, {300, 250, false},
        {60, 0, true},  {60, 20, true},   {40, 0, true},     {256, 216, true},
    };
    for (const auto& c : cases) {
        const Bytes data = WithMarkerAt(c.length, c.offset);
        EXPECT_EQ(IsEnvelope(data.data(), static_cast<uint32_t>(c.length)), c.envelope)
            << "length " << c.length << ", offset " << c.offset;
    }
    // The marker must end within the data it is given.
    const Bytes data = WithMarkerAt(60, 20);
    EXPECT_FALSE(IsEnvelope(data.data(), 59));
    EXPECT_FALSE(IsEnvelope(data.data(), 39));
    EXPECT_FALSE(IsEnvelope(nullptr, 60));
}

TEST(Recognition, MarkerIsComparedWithoutCase) {
    const Bytes upper = WithMarkerAt(100, 10, "A0A73FE73D8F35D7527099156171838FDF140B79");
    EXPECT_TRUE(IsEnvelope(upper.data(), 100));
    Bytes broken = WithMarkerAt(100, 10);
    broken[30] = 0;
    EXPECT_FALSE(IsEnvelope(broken.data(), 100));
}

class RecognitionOfContainers : public ::testing::Test {
  protected:
    void SetUp() override {
        header_ = GenerateHeader();
        ASSERT_TRUE(header_);
        ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), PlainText(3000), &container_), ZAV_OK);
    }

    HeaderPtr header_;
    Bytes container_;
};

TEST_F(RecognitionOfContainers, BufferGivesAValidHeaderOfTheDocument) {
    ZAVDocumentHeader* out = kUntouched;
    ASSERT_EQ(
        ZAVGetFileInfoFromBuffer(container_.data(), static_cast<uint32_t>(container_.size()), &out),
        ZAV_OK);
    HeaderPtr parsed(out);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->IsValid());
    EXPECT_FALSE(parsed->HasFEK());
    EXPECT_EQ(memcmp(parsed->GetUUID(), header_->GetUUID(), 16), 0);
    EXPECT_STREQ(parsed->GetName(), "report.txt");
    EXPECT_STREQ(parsed->GetHtmlTemplate(), header_->GetHtmlTemplate());
}

TEST_F(RecognitionOfContainers, MagicWordsAreRecognisedInEitherOrder) {
    Bytes swapped = container_;
    memcpy(swapped.data(), container_.data() + 4, 4);
    memcpy(swapped.data() + 4, container_.data(), 4);
    EXPECT_TRUE(HasV1Magic(swapped.data(), 8));
    ZAVDocumentHeader* out = nullptr;
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(swapped.data(), static_cast<uint32_t>(swapped.size()), &out),
              ZAV_OK);
    HeaderPtr parsed(out);
    EXPECT_TRUE(parsed);
}

TEST_F(RecognitionOfContainers, ShortOrUnknownBuffersAreNotProtected) {
    ZAVDocumentHeader* out = kUntouched;
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(container_.data(), 71, &out), ZAV_ERR_NOT_PROTECTED);
    EXPECT_EQ(out, kUntouched);
    const Bytes plain = PlainText(1000);
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(plain.data(), 1000, &out), ZAV_ERR_NOT_PROTECTED);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(nullptr, 1000, &out), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(plain.data(), 1000, nullptr), ZAV_ERR_INVALID_ARGUMENT);

    // 72 bytes with the magic words go to the parser, which decides; a failed parse hands out
    // null.
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(container_.data(), 72, &out), ZAV_ERR_NOT_PROTECTED);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RecognitionOfContainers, EnvelopeWithoutItsPartsYieldsNoHeader) {
    // The marker makes it an envelope; without objects and header input nothing can be read.
    const Bytes envelope = WithMarkerAt(2000, 100);
    ZAVDocumentHeader* out = kUntouched;
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(envelope.data(), 2000, &out), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(out, nullptr);
    FilePtr file = FileWith(envelope);
    out = kUntouched;
    EXPECT_EQ(ZAVGetFileInfo(file.get(), &out, true), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RecognitionOfContainers, InvalidHeaderIsNotHandedOut) {
    // A header without nonce whose recovery block is damaged cannot be given a new one.
    Bytes damaged = container_;
    ContainerHeader head;
    memcpy(&head, damaged.data(), sizeof(head));
    head.nonce = 0;
    memcpy(damaged.data(), &head, sizeof(head));
    damaged[head.templateOffset + head.templateLength] ^= 0xff;
    ZAVDocumentHeader* out = kUntouched;
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(damaged.data(), static_cast<uint32_t>(damaged.size()), &out),
              ZAV_ERR_INVALID_DATA);
    EXPECT_EQ(out, nullptr);
}

TEST_F(RecognitionOfContainers, FileGivesTheHeaderWithOrWithoutTemplateRequest) {
    for (const bool withTemplate : {false, true}) {
        FilePtr file = FileWith(container_);
        ZAVDocumentHeader* out = nullptr;
        ASSERT_EQ(ZAVGetFileInfo(file.get(), &out, withTemplate), ZAV_OK);
        HeaderPtr parsed(out);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->IsValid());
        EXPECT_STREQ(parsed->GetHtmlTemplate(), header_->GetHtmlTemplate());
    }
}

TEST_F(RecognitionOfContainers, FilesThatAreNotProtectedOrCutShort) {
    ZAVDocumentHeader* out = kUntouched;
    FilePtr empty = FileWith(Bytes());
    EXPECT_EQ(ZAVGetFileInfo(empty.get(), &out, false), ZAV_ERR_NOT_PROTECTED);
    FilePtr plain = FileWith(PlainText(100));
    EXPECT_EQ(ZAVGetFileInfo(plain.get(), &out, false), ZAV_ERR_NOT_PROTECTED);
    EXPECT_EQ(ZAVGetFileInfo(nullptr, &out, false), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(out, kUntouched);

    ContainerHeader head;
    memcpy(&head, container_.data(), sizeof(head));
    FilePtr cut =
        FileWith(Bytes(container_.begin(), container_.begin() + 72 + head.bodyLength - 1));
    EXPECT_EQ(ZAVGetFileInfo(cut.get(), &out, false), ZAV_ERR_FILE_READ);
    EXPECT_EQ(out, kUntouched);
}

TEST_F(RecognitionOfContainers, BodyLengthBeyondTheFileIsRefusedBeforeReading) {
    Bytes boasting(container_.begin(), container_.begin() + 600);
    ContainerHeader head;
    memcpy(&head, boasting.data(), sizeof(head));
    for (const uint32_t bodyLength : {600u - 72u + 1u, 0x7fffffffu, 0xffffffffu}) {
        head.bodyLength = bodyLength;
        memcpy(boasting.data(), &head, sizeof(head));
        FilePtr file = FileWith(boasting);
        ZAVDocumentHeader* out = kUntouched;
        EXPECT_EQ(ZAVGetFileInfo(file.get(), &out, false), ZAV_ERR_FILE_READ) << bodyLength;
        EXPECT_EQ(out, kUntouched);
    }
}

TEST_F(RecognitionOfContainers, FileIsReadNoFurtherThanItsKindRequires) {
    ContainerHeader head;
    memcpy(&head, container_.data(), sizeof(head));
    struct Case {
        const char* what;
        Bytes data;
        off_t readable;
        ZAVerror expected;
    };
    const Case cases[] = {
        {"protected: the header and the body it announces", container_, 72 + head.bodyLength,
         ZAV_OK},
        {"plain: one first read", PlainText(100000), 512, ZAV_ERR_NOT_PROTECTED},
    };
    for (const auto& c : cases) {
        FaultyStream file(c.data, c.readable, kNever);
        ZAVDocumentHeader* out = nullptr;
        EXPECT_EQ(ZAVGetFileInfo(file.get(), &out, false), c.expected) << c.what;
        EXPECT_FALSE(file.readPastLimit()) << c.what;
        HeaderPtr parsed(out);
        EXPECT_EQ(parsed != nullptr, c.expected == ZAV_OK) << c.what;
    }
}

TEST_F(RecognitionOfContainers, PrintRecordBufferWritesTheHeadOrItsSize) {
    uint32_t length = 10;
    uint8_t small[10];
    EXPECT_EQ(ZAVPrintRecordBuffer(small, &length, header_.get()), ZAV_ERR_BUFFER_TOO_SMALL);
    ContainerHeader head;
    memcpy(&head, container_.data(), sizeof(head));
    EXPECT_EQ(length, 72 + head.bodyLength);
    Bytes area(length, 0xee);
    EXPECT_EQ(ZAVPrintRecordBuffer(area.data(), &length, header_.get()), ZAV_OK);
    EXPECT_TRUE(std::equal(area.begin(), area.end(), container_.begin()));
    EXPECT_EQ(ZAVPrintRecordBuffer(nullptr, &length, header_.get()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVPrintRecordBuffer(area.data(), nullptr, header_.get()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVPrintRecordBuffer(area.data(), &length, nullptr), ZAV_ERR_INVALID_ARGUMENT);
}

}  // namespace
