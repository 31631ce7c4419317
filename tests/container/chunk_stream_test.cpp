// The content chunk stream of version-2 envelopes: round trips through every encrypt and decrypt
// form at the lengths around the chunk size, and the refusal of chunk streams that were altered,
// reordered, shortened or cut.
#include "container/chunk_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/envelope_fixture.h"
#include "container/envelope_writer.h"

namespace {

using namespace envelope_test;
using container_test::DecryptWith;
using container_test::EncryptWith;
using container_test::FilePtr;
using container_test::PlainText;
using container_test::ThroughFiles;

constexpr size_t kPlainChunk = 512;
constexpr size_t kCipherChunk = 792;

class ChunkStream : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { header_ = GenerateV2Header().release(); }
    static void TearDownTestSuite() {
        header_->Release();
        header_ = nullptr;
    }

    // The envelope of plain and where its chunk texts lie in it.
    Bytes Protect(const Bytes& plain) {
        Bytes envelope;
        EXPECT_EQ(EncryptWith(container_test::kEncrypters[1], header_, plain, &envelope), ZAV_OK);
        contentOffset_ = header_->GetContentOffset();
        return envelope;
    }

    ZAVerror OpenBuffer(const Bytes& envelope, Bytes* plain) {
        return DecryptWith(container_test::kDecrypters[1], header_, envelope, plain);
    }
    ZAVerror OpenFile(const Bytes& envelope, Bytes* plain) {
        return DecryptWith(container_test::kDecrypters[0], header_, envelope, plain);
    }

    static ZAVDocumentHeader* header_;
    size_t contentOffset_ = 0;
};

ZAVDocumentHeader* ChunkStream::header_ = nullptr;

TEST_F(ChunkStream, EveryEncryptFormOpensWithEveryDecryptForm) {
    // Also around the file workers' step of 320 chunks, where one read or write ends and the
    // next begins.
    constexpr size_t kStep = 320 * kPlainChunk;
    const size_t lengths[] = {0,
                              1,
                              511,
                              512,
                              513,
                              4096,
                              3 * kPlainChunk + 100,
                              kStep - 1,
                              kStep,
                              kStep + 1,
                              2 * kStep + 700};
    for (const size_t length : lengths) {
        const Bytes plain = PlainText(length, static_cast<uint32_t>(length));
        for (const auto& encrypter : container_test::kEncrypters) {
            Bytes envelope;
            ASSERT_EQ(EncryptWith(encrypter, header_, plain, &envelope), ZAV_OK)
                << encrypter.name << ", " << length;
            for (const auto& decrypter : container_test::kDecrypters) {
                Bytes opened;
                EXPECT_EQ(DecryptWith(decrypter, header_, envelope, &opened), ZAV_OK)
                    << encrypter.name << " / " << decrypter.name << ", " << length;
                EXPECT_EQ(opened, plain)
                    << encrypter.name << " / " << decrypter.name << ", " << length;
            }
        }
    }
}

TEST_F(ChunkStream, WholeChunksAreFollowedByAnEmptyLastChunk) {
    for (const size_t length : {size_t{0}, kPlainChunk, 2 * kPlainChunk}) {
        const std::string envelope = AsText(Protect(PlainText(length)));
        const size_t valueEnd = envelope.find('"', contentOffset_);
        ASSERT_NE(valueEnd, std::string::npos);
        // An empty last chunk is 108 characters: IV, one padding block and the tag.
        EXPECT_EQ(valueEnd - contentOffset_, length / kPlainChunk * kCipherChunk + 108) << length;
    }
}

TEST_F(ChunkStream, AlteredReorderedOrShortenedStreamsFailTheirCheck) {
    const Bytes plain = PlainText(3 * kPlainChunk + 50);
    const Bytes envelope = Protect(plain);
    const size_t first = contentOffset_;
    const size_t valueEnd = AsText(envelope).find('"', first);
    // 50 bytes make a last record of IV, four blocks and tag: 128 bytes, 172 characters.
    ASSERT_EQ(valueEnd - first, 3 * kCipherChunk + 172);

    struct Case {
        const char* name;
        Bytes data;
        // Plaintext bytes that pass before the failing chunk.
        size_t passed;
    };
    std::vector<Case> cases;
    {
        Bytes altered = envelope;
        altered[first + kCipherChunk + 10] ^= 0x01;
        cases.push_back({"a character of the second chunk changed", altered, kPlainChunk});
    }
    {
        Bytes swapped = envelope;
        std::swap_ranges(swapped.begin() + first, swapped.begin() + first + kCipherChunk,
                         swapped.begin() + first + kCipherChunk);
        cases.push_back({"first two chunks swapped", swapped, 0});
    }
    {
        Bytes dropped = envelope;
        dropped.erase(dropped.begin() + first + kCipherChunk,
                      dropped.begin() + first + 2 * kCipherChunk);
        cases.push_back({"second chunk dropped", dropped, kPlainChunk});
    }
    {
        Bytes noLast = envelope;
        noLast.erase(noLast.begin() + first + 3 * kCipherChunk, noLast.begin() + valueEnd);
        cases.push_back({"last chunk dropped", noLast, 2 * kPlainChunk});
    }
    {
        Bytes lastCut = envelope;
        lastCut.erase(lastCut.begin() + valueEnd - 4, lastCut.begin() + valueEnd);
        cases.push_back({"last chunk shortened", lastCut, 3 * kPlainChunk});
    }
    {
        Bytes appended = envelope;
        appended.insert(appended.begin() + valueEnd, envelope.begin() + first,
                        envelope.begin() + first + kCipherChunk);
        cases.push_back({"a chunk appended", appended, 3 * kPlainChunk});
    }
    cases.push_back({"envelope cut inside a chunk",
                     Bytes(envelope.begin(), envelope.begin() + first + kCipherChunk + 300),
                     kPlainChunk});
    cases.push_back({"envelope cut at a chunk boundary",
                     Bytes(envelope.begin(), envelope.begin() + first + 2 * kCipherChunk),
                     2 * kPlainChunk});
    for (const auto& c : cases) {
        Bytes opened;
        EXPECT_EQ(OpenBuffer(c.data, &opened), ZAV_ERR_CHUNK_INTEGRITY) << c.name;
        // The file form streams: what passed its check is there, the failing chunk is not.
        EXPECT_EQ(OpenFile(c.data, &opened), ZAV_ERR_CHUNK_INTEGRITY) << c.name;
        EXPECT_EQ(opened, Bytes(plain.begin(), plain.begin() + c.passed)) << c.name;
    }
}

// A re-saved document: two encryptions under one header share the chunk keys, so a chunk taken
// from the other encryption must fail as surely as an altered one.
TEST_F(ChunkStream, ChunksOfAnotherEncryptionUnderTheSameHeaderFailTheirCheck) {
    const Bytes plain = PlainText(3 * kPlainChunk + 50, 1);
    const Bytes envelope = Protect(plain);
    const size_t first = contentOffset_;
    const Bytes otherPlain = PlainText(3 * kPlainChunk + 50, 2);
    const Bytes other = Protect(otherPlain);
    ASSERT_EQ(contentOffset_, first);
    // A shorter re-save, whose last chunk sits where the first one's third chunk does.
    const Bytes shortPlain = PlainText(2 * kPlainChunk + 50, 3);
    const Bytes shorter = Protect(shortPlain);
    ASSERT_EQ(contentOffset_, first);
    const size_t lastText = 172;
    ASSERT_EQ(AsText(envelope).find('"', first) - first, 3 * kCipherChunk + lastText);

    auto chunk = [&](const Bytes& from, size_t index, size_t length) {
        const auto start = from.begin() + static_cast<std::ptrdiff_t>(first + index * kCipherChunk);
        return Bytes(start, start + static_cast<std::ptrdiff_t>(length));
    };
    // The envelope with the chunk text at index replaced by text.
    auto replaced = [&](size_t index, size_t length, const Bytes& text) {
        Bytes spliced = envelope;
        const auto at = spliced.begin() + static_cast<std::ptrdiff_t>(first + index * kCipherChunk);
        spliced.erase(at, at + static_cast<std::ptrdiff_t>(length));
        spliced.insert(spliced.begin() + static_cast<std::ptrdiff_t>(first + index * kCipherChunk),
                       text.begin(), text.end());
        return spliced;
    };
    auto prefix = [](const Bytes& from, size_t length) {
        return Bytes(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(length));
    };
    struct Case {
        const char* name;
        Bytes data;
        // The plaintext written before the failing chunk.
        Bytes passed;
    };
    const Case cases[] = {
        {"second chunk from the other encryption",
         replaced(1, kCipherChunk, chunk(other, 1, kCipherChunk)), prefix(plain, kPlainChunk)},
        {"last chunk from the other encryption", replaced(3, lastText, chunk(other, 3, lastText)),
         prefix(plain, 3 * kPlainChunk)},
        {"cut after two chunks, continued with the shorter one's last chunk",
         replaced(2, kCipherChunk + lastText, chunk(shorter, 2, lastText)),
         prefix(plain, 2 * kPlainChunk)},
        {"the other encryption's content placed first",
         replaced(0, kCipherChunk, chunk(other, 0, kCipherChunk)), prefix(otherPlain, kPlainChunk)},
    };
    for (const auto& c : cases) {
        Bytes opened;
        EXPECT_EQ(OpenBuffer(c.data, &opened), ZAV_ERR_CHUNK_INTEGRITY) << c.name;
        EXPECT_EQ(OpenFile(c.data, &opened), ZAV_ERR_CHUNK_INTEGRITY) << c.name;
        EXPECT_TRUE(opened == c.passed) << c.name;
    }
    Bytes opened;
    EXPECT_EQ(OpenBuffer(shorter, &opened), ZAV_OK);
    EXPECT_EQ(opened, shortPlain);
}

TEST_F(ChunkStream, ValueEndsAtAnApostropheToo) {
    const Bytes plain = PlainText(600);
    Bytes envelope = Protect(plain);
    const size_t valueEnd = AsText(envelope).find('"', contentOffset_);
    envelope[valueEnd] = '\'';
    Bytes opened;
    EXPECT_EQ(OpenBuffer(envelope, &opened), ZAV_OK);
    EXPECT_EQ(opened, plain);
}

TEST_F(ChunkStream, DecryptBufferWantsTheEstimateAndReportsTheExactLength) {
    const Bytes plain = PlainText(1000);
    const Bytes envelope = Protect(plain);
    const uint32_t estimate =
        ZAVGetDecryptBufferSize(header_, static_cast<uint32_t>(envelope.size()));
    ASSERT_GE(estimate, plain.size());
    Bytes out(estimate);
    uint32_t length = estimate - 1;
    EXPECT_EQ(ZAVDecryptBuffer(header_, envelope.data(), static_cast<uint32_t>(envelope.size()),
                               out.data(), &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, estimate);
    length = 0;
    EXPECT_EQ(ZAVDecryptBuffer(header_, envelope.data(), static_cast<uint32_t>(envelope.size()),
                               nullptr, &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, estimate);
    length = estimate;
    ASSERT_EQ(ZAVDecryptBuffer(header_, envelope.data(), static_cast<uint32_t>(envelope.size()),
                               out.data(), &length),
              ZAV_OK);
    EXPECT_EQ(length, plain.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), plain);
}

TEST_F(ChunkStream, SmallEstimatesGoThroughTheInternalBuffer) {
    const Bytes envelope = Protect(PlainText(5));
    // Cut 20 bytes behind the first chunk byte: an estimate of 15, which the internal buffer
    // takes; the 20 characters are no chunk.
    const Bytes cut(envelope.begin(), envelope.begin() + contentOffset_ + 20);
    ASSERT_EQ(ZAVGetDecryptBufferSize(header_, static_cast<uint32_t>(cut.size())), 15u);
    Bytes out(1);
    uint32_t length = 0;
    EXPECT_EQ(ZAVDecryptBuffer(header_, cut.data(), static_cast<uint32_t>(cut.size()), out.data(),
                               &length),
              ZAV_ERR_CHUNK_INTEGRITY);
    EXPECT_EQ(length, 0u);
    // Up to the first chunk byte there is nothing to decrypt.
    const Bytes head(envelope.begin(), envelope.begin() + contentOffset_);
    length = 0;
    EXPECT_EQ(ZAVDecryptBuffer(header_, head.data(), static_cast<uint32_t>(head.size()), out.data(),
                               &length),
              ZAV_ERR_INVALID_ARGUMENT);
}

TEST_F(ChunkStream, FileDecryptionLooksForTheContentInTheFirstBlockOnly) {
    // A template whose body pushes the content input beyond the file search block.
    const std::string body(0x80000, 'b');
    const std::string bigTemplate = "<html><head></head><body><p>" + body + "</p></body></html>\n";
    HeaderPtr header = GenerateV2Header(bigTemplate.c_str());
    ASSERT_TRUE(header);
    const Bytes plain = PlainText(700);
    Bytes envelope;
    ASSERT_EQ(EncryptWith(container_test::kEncrypters[1], header.get(), plain, &envelope), ZAV_OK);
    Bytes opened;
    EXPECT_EQ(DecryptWith(container_test::kDecrypters[0], header.get(), envelope, &opened),
              ZAV_ERR_ENVELOPE_PART_MISSING);
    EXPECT_EQ(DecryptWith(container_test::kDecrypters[1], header.get(), envelope, &opened), ZAV_OK);
    EXPECT_EQ(opened, plain);
}

TEST_F(ChunkStream, FileFailuresInsideTheContentAreReportedNotTakenForItsEnd) {
    using container_test::FaultyStream;
    using container_test::kNever;
    const Bytes plain = PlainText(5000);
    const Bytes envelope = Protect(plain);
    const off_t content = static_cast<off_t>(contentOffset_);

    // A plaintext read that fails after the first chunks would otherwise end the content there.
    FaultyStream plainIn(plain, 2000, kNever);
    FilePtr protectedOut(tmpfile());
    EXPECT_EQ(ZAVEncryptFile(header_, plainIn.get(), protectedOut.get()), ZAV_ERR_FILE_READ);

    // Likewise a chunk read; what passed before it is written.
    FaultyStream protectedIn(envelope, content + 2 * kCipherChunk + 100, kNever);
    FilePtr plainOut(tmpfile());
    EXPECT_EQ(ZAVDecryptFile(header_, protectedIn.get(), plainOut.get()), ZAV_ERR_FILE_READ);
    EXPECT_EQ(container_test::FileContent(plainOut.get()),
              Bytes(plain.begin(), plain.begin() + 2 * kPlainChunk));

    // A chunk read that fails in a later step of the file workers keeps every chunk before it.
    const Bytes longPlain = PlainText(400 * kPlainChunk + 9);
    const Bytes longEnvelope = Protect(longPlain);
    FaultyStream longIn(longEnvelope, static_cast<off_t>(contentOffset_ + 350 * kCipherChunk + 10),
                        kNever);
    FilePtr longOut(tmpfile());
    EXPECT_EQ(ZAVDecryptFile(header_, longIn.get(), longOut.get()), ZAV_ERR_FILE_READ);
    EXPECT_EQ(container_test::FileContent(longOut.get()),
              Bytes(longPlain.begin(), longPlain.begin() + 350 * kPlainChunk));

    // Writes that fail only when the stream's buffer is flushed, as the last bytes do.
    FilePtr plainFile = container_test::FileWith(plain);
    FaultyStream protectedFull(Bytes(), kNever, static_cast<off_t>(envelope.size()) - 1, true);
    EXPECT_EQ(ZAVEncryptFile(header_, plainFile.get(), protectedFull.get()), ZAV_ERR_FILE_WRITE);
    FilePtr protectedFile = container_test::FileWith(envelope);
    FaultyStream plainFull(Bytes(), kNever, static_cast<off_t>(plain.size()) - 1, true);
    EXPECT_EQ(ZAVDecryptFile(header_, protectedFile.get(), plainFull.get()), ZAV_ERR_FILE_WRITE);
}

TEST_F(ChunkStream, DecryptionNeedsTheKey) {
    const Bytes envelope = Protect(PlainText(100));
    ZAVDocumentHeader* parsed = nullptr;
    ASSERT_EQ(
        ZAVGetFileInfoFromBuffer(envelope.data(), static_cast<uint32_t>(envelope.size()), &parsed),
        ZAV_OK);
    HeaderPtr locked(parsed);
    Bytes opened;
    EXPECT_EQ(DecryptWith(container_test::kDecrypters[0], locked.get(), envelope, &opened),
              ZAV_ERR_NO_FEK);
    uint32_t length = 1000;
    Bytes out(length);
    EXPECT_EQ(ZAVDecryptBuffer(locked.get(), envelope.data(),
                               static_cast<uint32_t>(envelope.size()), out.data(), &length),
              ZAV_ERR_INVALID_ARGUMENT);
}

}  // namespace
