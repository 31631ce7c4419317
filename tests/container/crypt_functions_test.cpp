// The exported encrypt and decrypt functions: their checks in order, the refusal of input that
// is protected already, the version dispatch and the size queries.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "container/container_fixture.h"
#include "container/recognition.h"

using namespace varnorv;

namespace {

using namespace container_test;

class CryptFunctions : public ::testing::Test {
  protected:
    void SetUp() override {
        header_ = GenerateHeader();
        ASSERT_TRUE(header_);
        contentOffset_ = header_->GetContentOffset();
        ASSERT_EQ(EncryptWith(kEncrypters[1], header_.get(), PlainText(3000), &container_), ZAV_OK);
    }

    // The container parsed back, as a host gets it before unlocking.
    HeaderPtr LockedHeader() {
        ZAVDocumentHeader* out = nullptr;
        EXPECT_EQ(ZAVGetFileInfoFromBuffer(container_.data(),
                                           static_cast<uint32_t>(container_.size()), &out),
                  ZAV_OK);
        return HeaderPtr(out);
    }

    HeaderPtr header_;
    uint32_t contentOffset_ = 0;
    Bytes container_;
};

TEST_F(CryptFunctions, FileCallsCheckTheirStreamsFirst) {
    FilePtr file = FileWith(PlainText(10));
    FilePtr other(tmpfile());
    EXPECT_EQ(ZAVEncryptFile(header_.get(), file.get(), file.get()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVDecryptFile(header_.get(), file.get(), file.get()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptFile(nullptr, file.get(), other.get()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptFile(header_.get(), nullptr, other.get()), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVDecryptFile(header_.get(), file.get(), nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(FileContent(other.get()).empty());
}

TEST_F(CryptFunctions, NullPointersThatTheWorkersNeedAreRefused) {
    uint8_t out[16] = {};
    uint32_t length = sizeof(out);
    EncryptStreamContext context{};
    EXPECT_EQ(ZAVEncryptBuffer(nullptr, out, 1, out, &length), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptBuffer(header_.get(), out, 1, out, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVDecryptBuffer(header_.get(), out, 1, out, nullptr), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVDecryptBuffer(nullptr, out, 1, out, &length), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptBufferFirst(nullptr, header_.get(), out, &length),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptBufferFirst(&context, nullptr, out, &length), ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptBufferFirst(&context, header_.get(), out, nullptr),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptBufferNext(&context, out, 0, out, &length, true), ZAV_ERR_INVALID_ARGUMENT);
    context.header = header_.get();
    EXPECT_EQ(ZAVEncryptBufferNext(&context, out, 0, nullptr, &length, true),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZAVEncryptBufferNext(&context, out, 0, out, nullptr, true), ZAV_ERR_INVALID_ARGUMENT);
    // A context that First never filled has no cipher.
    EXPECT_EQ(ZAVEncryptBufferNext(&context, out, 0, out, &length, true), ZAV_ERR_INVALID_ARGUMENT);
}

TEST_F(CryptFunctions, SizeQueries) {
    EXPECT_EQ(ZAVGetEncryptBufferSize(nullptr, 10), 0u);
    EXPECT_EQ(ZAVGetEncryptBufferSize(header_.get(), 0), contentOffset_ + 512);
    EXPECT_EQ(ZAVGetEncryptBufferSize(header_.get(), 1000), contentOffset_ + 1512);
    EXPECT_EQ(ZAVGetDecryptBufferSize(nullptr, contentOffset_ + 1000), 0u);
    EXPECT_EQ(ZAVGetDecryptBufferSize(header_.get(), 0), 0u);
    EXPECT_EQ(ZAVGetDecryptBufferSize(header_.get(), contentOffset_ + 512), 0u);
    EXPECT_EQ(ZAVGetDecryptBufferSize(header_.get(), contentOffset_ + 1000), 488u);

    uint32_t length = 0;
    EXPECT_EQ(ZAVEncryptBuffer(header_.get(), container_.data(), 0, nullptr, &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, contentOffset_ + 512);
    length = 0;
    EXPECT_EQ(ZAVDecryptBuffer(header_.get(), container_.data(),
                               static_cast<uint32_t>(container_.size()), nullptr, &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3000u);
}

TEST_F(CryptFunctions, LockedHeaderNeitherEncryptsNorDecrypts) {
    HeaderPtr locked = LockedHeader();
    ASSERT_TRUE(locked);
    FilePtr in = FileWith(container_);
    FilePtr out(tmpfile());
    EXPECT_EQ(ZAVDecryptFile(locked.get(), in.get(), out.get()), ZAV_ERR_NO_FEK);
    EXPECT_EQ(ZAVEncryptFile(locked.get(), in.get(), out.get()), ZAV_ERR_NO_FEK);
    Bytes plain(3000);
    uint32_t length = 3000;
    EXPECT_EQ(ZAVDecryptBuffer(locked.get(), container_.data(),
                               static_cast<uint32_t>(container_.size()), plain.data(), &length),
              ZAV_ERR_NO_FEK);
    EXPECT_TRUE(FileContent(out.get()).empty());

    // Once the document key is installed the parsed header opens the container.
    ASSERT_EQ(locked->SetFEK(header_->GetFEK(), static_cast<int32_t>(header_->GetFEKLength()), 1),
              ZAV_OK);
    EXPECT_EQ(ZAVDecryptBuffer(locked.get(), container_.data(),
                               static_cast<uint32_t>(container_.size()), plain.data(), &length),
              ZAV_OK);
    EXPECT_TRUE(plain == PlainText(3000));
}

TEST_F(CryptFunctions, ProtectedFileIsRefusedBeforeAnythingIsWritten) {
    FilePtr in = FileWith(container_);
    FilePtr out(tmpfile());
    EXPECT_EQ(ZAVEncryptFile(header_.get(), in.get(), out.get()), ZAV_ERR_ALREADY_PROTECTED);
    EXPECT_TRUE(FileContent(out.get()).empty());

    // Recognised as protected although its header does not parse.
    Bytes broken = container_;
    broken[80] ^= 0x01;
    FilePtr brokenIn = FileWith(broken);
    EXPECT_EQ(ZAVEncryptFile(header_.get(), brokenIn.get(), out.get()), ZAV_ERR_ALREADY_PROTECTED);
    Bytes envelopeText(100, ' ');
    memcpy(envelopeText.data() + 10, kEnvelopeMarker, kEnvelopeMarkerLength);
    FilePtr envelope = FileWith(envelopeText);
    EXPECT_EQ(ZAVEncryptFile(header_.get(), envelope.get(), out.get()), ZAV_ERR_ALREADY_PROTECTED);
    EXPECT_TRUE(FileContent(out.get()).empty());
}

TEST_F(CryptFunctions, ShortAndEmptyFilesAreEncrypted) {
    for (const size_t n : {size_t{0}, size_t{71}}) {
        const Bytes plain = PlainText(n);
        FilePtr in = FileWith(plain);
        FilePtr out(tmpfile());
        EXPECT_EQ(ZAVEncryptFile(header_.get(), in.get(), out.get()), ZAV_OK);
        FilePtr back(tmpfile());
        EXPECT_EQ(ZAVDecryptFile(header_.get(), out.get(), back.get()), ZAV_OK);
        EXPECT_TRUE(FileContent(back.get()) == plain);
    }
}

TEST_F(CryptFunctions, ProtectedBufferIsRefused) {
    Bytes out(ZAVGetEncryptBufferSize(header_.get(), 4096));
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(ZAVEncryptBuffer(header_.get(), container_.data(), 4096, out.data(), &length),
              ZAV_ERR_ALREADY_PROTECTED);
    std::string html = "<html><!-- ID " + std::string(kEnvelopeMarker) + " --><body>";
    html.resize(4096, ' ');
    EXPECT_EQ(ZAVEncryptBuffer(header_.get(), reinterpret_cast<const uint8_t*>(html.data()), 4096,
                               out.data(), &length),
              ZAV_ERR_ALREADY_PROTECTED);
    // Without input there is nothing to probe.
    EXPECT_EQ(ZAVEncryptBuffer(header_.get(), nullptr, 0, out.data(), &length), ZAV_OK);
    EXPECT_EQ(length, contentOffset_ + 512);
}

TEST_F(CryptFunctions, StreamProbesOnlyItsFirstPieceWithData) {
    Bytes area(contentOffset_);
    Bytes out(8192);
    const Bytes plain = PlainText(1024);
    auto next = [&](EncryptStreamContext* context, const uint8_t* in, uint32_t inLen, bool last,
                    uint32_t* length) {
        *length = static_cast<uint32_t>(out.size());
        return ZAVEncryptBufferNext(context, in, inLen, out.data(), length, last);
    };
    uint32_t length = contentOffset_;

    // A protected first piece ends its stream, and with it the stream's cipher context.
    EncryptStreamContext refused{};
    ASSERT_EQ(ZAVEncryptBufferFirst(&refused, header_.get(), area.data(), &length), ZAV_OK);
    EXPECT_EQ(next(&refused, container_.data(), 1024, false, &length), ZAV_ERR_ALREADY_PROTECTED);
    EXPECT_EQ(refused.fekContext, nullptr);
    EXPECT_EQ(next(&refused, plain.data(), 1024, true, &length), ZAV_ERR_INVALID_ARGUMENT);

    // A piece without data is not probed; once plaintext went out, nothing is.
    EncryptStreamContext context{};
    length = contentOffset_;
    ASSERT_EQ(ZAVEncryptBufferFirst(&context, header_.get(), area.data(), &length), ZAV_OK);
    EXPECT_EQ(next(&context, nullptr, 0, false, &length), ZAV_OK);
    EXPECT_EQ(next(&context, plain.data(), 1024, false, &length), ZAV_OK);
    EXPECT_EQ(next(&context, container_.data(), 1024, true, &length), ZAV_OK);
    EXPECT_EQ(length, 1024u + 512u);
    EXPECT_EQ(next(&context, plain.data(), 512, true, &length), ZAV_ERR_INVALID_ARGUMENT);
}

// A generated header whose version word the test sets.
class VersionedHeader : public v1_formats::TestHeader {
  public:
    VersionedHeader(ZAVServerInfo* server, uint32_t version)
        : TestHeader(server, "versioned.txt", 1600000000, nullptr) {
        containerHeader.version = version;
    }
    ZAVDocumentHeader* Interface() { return AsInterface(); }
};

TEST_F(CryptFunctions, DispatchFollowsTheMajorVersion) {
    ZAVServerInfoImpl server;
    InitTenant(&server);
    struct Case {
        uint32_t version;
        ZAVerror expected;
    };
    // Major version 2 goes to the envelope workers, which the envelope tests cover.
    const Case cases[] = {{0x00030000, ZAV_ERR_UNSUPPORTED_VERSION},
                          {0x00000001, ZAV_ERR_UNSUPPORTED_VERSION}};
    const Bytes plain = PlainText(600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        VersionedHeader object(&server, c.version);
        ZAVDocumentHeader* header = object.Interface();
        ASSERT_TRUE(header->IsValid());
        ASSERT_TRUE(header->CanEncrypt(nullptr));
        Bytes out(contentOffset_ + 4096);
        uint32_t length = static_cast<uint32_t>(out.size());
        EXPECT_EQ(ZAVEncryptBuffer(header, plain.data(), 600, out.data(), &length), c.expected);
        length = static_cast<uint32_t>(out.size());
        EXPECT_EQ(ZAVDecryptBuffer(header, container_.data(),
                                   static_cast<uint32_t>(container_.size()), out.data(), &length),
                  c.expected);
        FilePtr in = FileWith(plain);
        FilePtr file(tmpfile());
        EXPECT_EQ(ZAVEncryptFile(header, in.get(), file.get()), c.expected);
        FilePtr protectedIn = FileWith(container_);
        EXPECT_EQ(ZAVDecryptFile(header, protectedIn.get(), file.get()), c.expected);
        EncryptStreamContext context{};
        length = static_cast<uint32_t>(out.size());
        EXPECT_EQ(ZAVEncryptBufferFirst(&context, header, out.data(), &length), c.expected);
        context.header = header;
        EXPECT_EQ(ZAVEncryptBufferNext(&context, plain.data(), 512, out.data(), &length, false),
                  c.expected);
        EXPECT_TRUE(FileContent(file.get()).empty());
    }
}

}  // namespace
