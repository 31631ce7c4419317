// The version-1 container: round trips of every encrypter against every decrypter, the sizes
// and layout of what they write, the edges of decryption and the capacity limits of the buffer
// workers.
#include "container/container_v1.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "container/container_fixture.h"
#include "header/container_header.h"

using namespace varnorv;

namespace {

using namespace container_test;

const uint32_t kPlainLengths[] = {0, 1, 511, 512, 513, 4095, 4096, 4097, kFileStep, kFileStep + 1};

class ContainerV1 : public ::testing::Test {
  protected:
    void SetUp() override {
        header_ = GenerateHeader();
        ASSERT_TRUE(header_);
        contentOffset_ = header_->GetContentOffset();
        ASSERT_EQ(contentOffset_, kFileStep);
    }

    // The header area that every encrypter writes: the header's own head, zero behind it.
    Bytes HeaderArea() {
        Bytes area(contentOffset_, 0);
        uint32_t length = contentOffset_;
        EXPECT_EQ(header_->WriteDocumentHead(area.data(), &length), ZAV_OK);
        return area;
    }

    HeaderPtr header_;
    uint32_t contentOffset_ = 0;
};

TEST_F(ContainerV1, EveryEncrypterRoundTripsWithEveryDecrypter) {
    const Bytes area = HeaderArea();
    for (const uint32_t n : kPlainLengths) {
        const Bytes plain = PlainText(n, n);
        Bytes reference;
        for (const auto& encrypter : kEncrypters) {
            SCOPED_TRACE(std::string("length ") + std::to_string(n) + ", encrypted by " +
                         encrypter.name);
            Bytes container;
            ASSERT_EQ(EncryptWith(encrypter, header_.get(), plain, &container), ZAV_OK);
            ASSERT_EQ(container.size(), uint64_t{contentOffset_} + n + 512);
            EXPECT_TRUE(std::equal(area.begin(), area.end(), container.begin()));
            // Stream offsets are plaintext positions: the units that hold only plaintext are
            // the same whoever wrote them; only padding and filler are random.
            const size_t fixed = contentOffset_ + n / 512 * 512;
            if (reference.empty()) {
                reference = container;
            } else {
                EXPECT_TRUE(
                    std::equal(container.begin(), container.begin() + fixed, reference.begin()));
            }
            for (const auto& decrypter : kDecrypters) {
                SCOPED_TRACE(std::string("decrypted by ") + decrypter.name);
                Bytes back;
                ASSERT_EQ(DecryptWith(decrypter, header_.get(), container, &back), ZAV_OK);
                EXPECT_TRUE(back == plain);
            }
        }
    }
}

TEST_F(ContainerV1, ContentIsEncrypted) {
    const Bytes plain(4096, 'a');
    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), plain, &container), ZAV_OK);
    const Bytes content(container.begin() + contentOffset_,
                        container.begin() + contentOffset_ + 4096);
    EXPECT_FALSE(content == plain);
    // Equal units at different positions encrypt differently.
    EXPECT_NE(memcmp(content.data(), content.data() + 512, 512), 0);
}

TEST_F(ContainerV1, AnotherKeyDecryptsToOtherBytes) {
    HeaderPtr other = GenerateHeader("other.txt");
    ASSERT_TRUE(other);
    const Bytes plain = PlainText(5000);
    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), plain, &container), ZAV_OK);
    for (const auto& decrypter : kDecrypters) {
        Bytes back;
        ASSERT_EQ(DecryptWith(decrypter, other.get(), container, &back), ZAV_OK);
        ASSERT_EQ(back.size(), plain.size());
        EXPECT_FALSE(back == plain) << decrypter.name;
    }
}

TEST_F(ContainerV1, ShortestContainerDecryptsToNothingAndOneByteLessFails) {
    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), Bytes(), &container), ZAV_OK);
    ASSERT_EQ(container.size(), contentOffset_ + 512u);

    for (const auto& decrypter : kDecrypters) {
        Bytes back(3, 'x');
        EXPECT_EQ(DecryptWith(decrypter, header_.get(), container, &back), ZAV_OK);
        EXPECT_TRUE(back.empty()) << decrypter.name;
    }
    uint32_t length = 99;
    uint8_t out[1];
    EXPECT_EQ(DecryptBufferV1(header_.get(), container.data(),
                              static_cast<uint32_t>(container.size()), out, &length),
              ZAV_OK);
    EXPECT_EQ(length, 0u);

    container.pop_back();
    FilePtr in = FileWith(container);
    FilePtr out2(tmpfile());
    EXPECT_EQ(DecryptFileV1(header_.get(), in.get(), out2.get()), ZAV_ERR_FILE_READ);
    EXPECT_TRUE(FileContent(out2.get()).empty());
    length = 100;
    EXPECT_EQ(DecryptBufferV1(header_.get(), container.data(),
                              static_cast<uint32_t>(container.size()), out, &length),
              ZAV_ERR_INVALID_DATA);
}

// Output buffers with guard bytes behind the capacity the worker is given.
class GuardedBuffer {
  public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kFill = 0xa5;

    explicit GuardedBuffer(size_t capacity)
        : bytes_(capacity + kGuard, kFill), capacity_(capacity) {}
    uint8_t* data() { return bytes_.data(); }
    uint32_t capacity() const { return static_cast<uint32_t>(capacity_); }
    bool GuardIntact() const {
        for (size_t i = capacity_; i < bytes_.size(); ++i) {
            if (bytes_[i] != kFill) {
                return false;
            }
        }
        return true;
    }

  private:
    Bytes bytes_;
    size_t capacity_;
};

TEST_F(ContainerV1, BufferWorkersNeverWritePastTheirCapacity) {
    const Bytes plain = PlainText(10000);
    const uint32_t needed = contentOffset_ + 10000 + 512;
    // Enough room gives the bytes written, too little the size needed.
    for (const uint32_t capacity :
         {needed + 100, needed, needed - 1, needed - 600, contentOffset_ + 4096, contentOffset_}) {
        SCOPED_TRACE(capacity);
        GuardedBuffer out(capacity);
        uint32_t length = capacity;
        const ZAVerror result =
            EncryptBufferV1(header_.get(), plain.data(), 10000, out.data(), &length);
        EXPECT_TRUE(out.GuardIntact());
        EXPECT_EQ(result, capacity >= needed ? ZAV_OK : ZAV_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, needed);
    }

    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), plain, &container), ZAV_OK);
    for (const uint32_t capacity : {10100u, 10000u, 9999u, 0u}) {
        SCOPED_TRACE(capacity);
        GuardedBuffer out(capacity);
        uint32_t length = capacity;
        const ZAVerror result =
            DecryptBufferV1(header_.get(), container.data(),
                            static_cast<uint32_t>(container.size()), out.data(), &length);
        EXPECT_TRUE(out.GuardIntact());
        EXPECT_EQ(result, capacity >= 10000 ? ZAV_OK : ZAV_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, 10000u);
    }
}

TEST_F(ContainerV1, StreamPiecesNeverWritePastTheirCapacity) {
    GuardedBuffer head(contentOffset_ - 1);
    EncryptStreamContext context{};
    uint32_t length = head.capacity();
    EXPECT_EQ(EncryptBufferFirstV1(&context, header_.get(), head.data(), &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, contentOffset_);
    EXPECT_TRUE(head.GuardIntact());
    EXPECT_EQ(context.started, 0);

    GuardedBuffer area(contentOffset_);
    length = area.capacity();
    ASSERT_EQ(EncryptBufferFirstV1(&context, header_.get(), area.data(), &length), ZAV_OK);
    EXPECT_TRUE(area.GuardIntact());
    EXPECT_EQ(context.started, 1);
    EXPECT_NE(context.fekContext, nullptr);

    const Bytes plain = PlainText(2048);
    GuardedBuffer piece(1024);
    length = piece.capacity();
    EXPECT_EQ(EncryptBufferNextV1(&context, plain.data(), 1024, piece.data(), &length, false),
              ZAV_OK);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(context.plaintextOffset, 1024u);
    EXPECT_TRUE(piece.GuardIntact());

    // The last piece needs its length and one more unit; with less it fails, reports what it
    // wrote and ends the stream.
    GuardedBuffer tail(1024 + 511);
    length = tail.capacity();
    EXPECT_EQ(EncryptBufferNextV1(&context, plain.data() + 1024, 1024, tail.data(), &length, true),
              ZAV_ERR_PROCESSING_FAILED);
    EXPECT_EQ(length, 1024u);
    EXPECT_TRUE(tail.GuardIntact());
    EXPECT_EQ(context.fekContext, nullptr);
}

TEST_F(ContainerV1, NextRefusesWhatIsNotAStreamPiece) {
    const Bytes plain = PlainText(1024);
    uint8_t out[2048];
    uint32_t length = sizeof(out);
    EncryptStreamContext never{};
    never.header = header_.get();
    EXPECT_EQ(EncryptBufferNextV1(&never, plain.data(), 512, out, &length, false),
              ZAV_ERR_INVALID_ARGUMENT);

    Bytes area(contentOffset_);
    EncryptStreamContext context{};
    length = contentOffset_;
    ASSERT_EQ(EncryptBufferFirstV1(&context, header_.get(), area.data(), &length), ZAV_OK);
    length = sizeof(out);
    EXPECT_EQ(EncryptBufferNextV1(&context, plain.data(), 513, out, &length, false),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(EncryptBufferNextV1(&context, nullptr, 512, out, &length, false),
              ZAV_ERR_INVALID_ARGUMENT);
    // A refused piece leaves the stream as it was.
    EXPECT_NE(context.fekContext, nullptr);
    length = sizeof(out);
    EXPECT_EQ(EncryptBufferNextV1(&context, nullptr, 0, out, &length, false), ZAV_OK);
    EXPECT_EQ(length, 0u);
    length = sizeof(out);
    EXPECT_EQ(EncryptBufferNextV1(&context, nullptr, 0, out, &length, true), ZAV_OK);
    EXPECT_EQ(length, 512u);
    EXPECT_EQ(context.fekContext, nullptr);
    length = sizeof(out);
    EXPECT_EQ(EncryptBufferNextV1(&context, plain.data(), 512, out, &length, true),
              ZAV_ERR_INVALID_ARGUMENT);
}

TEST_F(ContainerV1, StreamStopsBeforeItsOffsetWouldWrap) {
    Bytes area(contentOffset_);
    EncryptStreamContext context{};
    uint32_t length = contentOffset_;
    ASSERT_EQ(EncryptBufferFirstV1(&context, header_.get(), area.data(), &length), ZAV_OK);
    context.plaintextOffset = UINT32_MAX - 511;  // as after almost 4 GiB of pieces
    const Bytes plain(1024, 'p');
    uint8_t out[2048];
    length = sizeof(out);
    EXPECT_EQ(EncryptBufferNextV1(&context, plain.data(), 1024, out, &length, false),
              ZAV_ERR_PROCESSING_FAILED);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(context.fekContext, nullptr);
}

TEST_F(ContainerV1, FileEncryptionWritesTheWholeHeaderArea) {
    FilePtr in = FileWith(Bytes());
    FilePtr out(tmpfile());
    ASSERT_EQ(EncryptFileV1(header_.get(), in.get(), out.get()), ZAV_OK);
    const Bytes container = FileContent(out.get());
    ASSERT_EQ(container.size(), contentOffset_ + 512u);
    EXPECT_TRUE(
        std::equal(container.begin(), container.begin() + contentOffset_, HeaderArea().begin()));
}

// A header read from a container whose content offset is not the usual one, unlocked with the
// document's key.
HeaderPtr HeaderWithContentOffset(ZAVDocumentHeader* generated, const Bytes& container,
                                  uint32_t contentOffset) {
    Bytes moved = container;
    ContainerHeader head;
    memcpy(&head, moved.data(), sizeof(head));
    head.contentOffset = contentOffset;
    memcpy(moved.data(), &head, sizeof(head));
    ZAVDocumentHeader* out = nullptr;
    EXPECT_EQ(ZAVGetFileInfoFromBuffer(moved.data(), static_cast<uint32_t>(moved.size()), &out),
              ZAV_OK);
    HeaderPtr parsed(out);
    if (parsed) {
        EXPECT_EQ(
            parsed->SetFEK(generated->GetFEK(), static_cast<int32_t>(generated->GetFEKLength()), 1),
            ZAV_OK);
    }
    return parsed;
}

TEST_F(ContainerV1, ContentStartsWhereTheHeaderSaysInEveryWorker) {
    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), Bytes(), &container), ZAV_OK);
    const uint32_t shorter = 0x10000;
    HeaderPtr moved = HeaderWithContentOffset(header_.get(), container, shorter);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(moved->CanEncrypt(nullptr));
    const Bytes plain = PlainText(7000);
    for (const auto& encrypter : kEncrypters) {
        SCOPED_TRACE(encrypter.name);
        Bytes written;
        ASSERT_EQ(EncryptWith(encrypter, moved.get(), plain, &written), ZAV_OK);
        EXPECT_EQ(written.size(), shorter + plain.size() + 512);
        for (const auto& decrypter : kDecrypters) {
            Bytes back;
            EXPECT_EQ(DecryptWith(decrypter, moved.get(), written, &back), ZAV_OK);
            EXPECT_TRUE(back == plain) << decrypter.name;
        }
    }
}

TEST_F(ContainerV1, ContentMayNotOverwriteTheHead) {
    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), Bytes(), &container), ZAV_OK);
    HeaderPtr moved = HeaderWithContentOffset(header_.get(), container, 1000);
    ASSERT_TRUE(moved);
    const Bytes plain = PlainText(700);
    FilePtr in = FileWith(plain);
    FilePtr out(tmpfile());
    EXPECT_EQ(EncryptFileV1(moved.get(), in.get(), out.get()), ZAV_ERR_PROCESSING_FAILED);
    EXPECT_TRUE(FileContent(out.get()).empty());
    Bytes buffer(kFileStep + 4096);
    uint32_t length = static_cast<uint32_t>(buffer.size());
    EXPECT_EQ(EncryptBufferV1(moved.get(), plain.data(), 700, buffer.data(), &length),
              ZAV_ERR_PROCESSING_FAILED);
    EncryptStreamContext context{};
    length = static_cast<uint32_t>(buffer.size());
    EXPECT_EQ(EncryptBufferFirstV1(&context, moved.get(), buffer.data(), &length),
              ZAV_ERR_PROCESSING_FAILED);
    EXPECT_EQ(context.fekContext, nullptr);
}

TEST_F(ContainerV1, DecryptFileNeedsTwoStreams) {
    FilePtr in = FileWith(Bytes(contentOffset_ + 512));
    EXPECT_EQ(DecryptFileV1(header_.get(), in.get(), in.get()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DecryptFileV1(header_.get(), nullptr, in.get()), ZAV_ERR_INVALID_ARGUMENT);
}

TEST_F(ContainerV1, ReadErrorInsideTheInputIsNotTakenForItsEnd) {
    FaultyStream in(PlainText(3 * kFileStep), kFileStep + 4096, kNever);
    FilePtr out(tmpfile());
    EXPECT_EQ(EncryptFileV1(header_.get(), in.get(), out.get()), ZAV_ERR_FILE_READ);

    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), PlainText(3 * kFileStep), &container),
              ZAV_OK);
    FaultyStream protectedIn(container, contentOffset_ + kFileStep + 4096, kNever);
    FilePtr plainOut(tmpfile());
    EXPECT_EQ(DecryptFileV1(header_.get(), protectedIn.get(), plainOut.get()), ZAV_ERR_FILE_READ);
}

TEST_F(ContainerV1, WriteErrorsAreReported) {
    FilePtr in = FileWith(PlainText(5000));
    FaultyStream inHead(Bytes(), kNever, 100);
    EXPECT_EQ(EncryptFileV1(header_.get(), in.get(), inHead.get()), ZAV_ERR_FILE_WRITE);
    FaultyStream inContent(Bytes(), kNever, contentOffset_ + 1000);
    EXPECT_EQ(EncryptFileV1(header_.get(), in.get(), inContent.get()), ZAV_ERR_FILE_WRITE);

    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), PlainText(5000), &container), ZAV_OK);
    FilePtr protectedIn = FileWith(container);
    FaultyStream plainOut(Bytes(), kNever, 1000);
    EXPECT_EQ(DecryptFileV1(header_.get(), protectedIn.get(), plainOut.get()), ZAV_ERR_FILE_WRITE);
}

TEST_F(ContainerV1, WritesThatFailOnlyWhenFlushedAreReported) {
    // The stream keeps the last bytes in its buffer until the worker flushes it.
    const Bytes plain = PlainText(5000);
    FilePtr in = FileWith(plain);
    FaultyStream protectedOut(Bytes(), kNever, contentOffset_ + 5000 + 512 - 1, true);
    EXPECT_EQ(EncryptFileV1(header_.get(), in.get(), protectedOut.get()), ZAV_ERR_FILE_WRITE);

    Bytes container;
    ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), plain, &container), ZAV_OK);
    FilePtr protectedIn = FileWith(container);
    FaultyStream plainOut(Bytes(), kNever, 5000 - 1, true);
    EXPECT_EQ(DecryptFileV1(header_.get(), protectedIn.get(), plainOut.get()), ZAV_ERR_FILE_WRITE);
}

}  // namespace
