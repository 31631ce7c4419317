// The envelope writer: the exact text of an envelope for a fixed header and template, the form
// and tail rules, the streaming form, the head printer, and the writer's refusals. Expected texts
// are spelt out here, so a slip in any fixed piece of the envelope shows.
#include "container/envelope_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "container/envelope_fixture.h"
#include "header/envelope_head.h"

using namespace varnorv;

namespace {

using namespace envelope_test;
using container_test::FilePtr;
using container_test::PlainText;
using container_test::ThroughFiles;

const std::string kNotice =
    "<!--This file is protected by Varnholt(TM) Orvessa(ORV),\n"
    "and only authorized users may access it.To view this file, download it to\n"
    "your device and follow the instructions. -->\n";
const std::string kIdComment = "<!-- ID: a0a73fe73d8f35d7527099156171838fdf140b79 -->\n" + kNotice;
const std::string kObjectStart =
    "<object style=\"display:none\" type=\"application/octet-stream\" data-varn-type=\"";
const std::string kInputStart = "<input form=\"varnorv\" type=\"hidden\" name=";
const std::string kContentOpening = "    " + kInputStart + "\"varn-content\" value=\"";
const std::string kDefaultTail = "  </form>\n</body></html>\n";

// The objects and the header input of header, written by hand.
std::string ObjectsOf(ZAVDocumentHeader* header, const std::string& tagAttribute = "") {
    const std::string records = RecordsText(header);
    return kObjectStart + "id\" \n  data-customerid=\"customer-7\" \n  data-domainid=\"domain-7\"" +
           tagAttribute + "></object> \n\n" + kObjectStart + "recovery\" \n  data-content=\"" +
           Base64(records) + "\" \n  data-check=\"" + Base64(Sha1(records)) + "\"></object> \n\n";
}

std::string HeaderInputOf(ZAVDocumentHeader* header, const std::string& before) {
    const std::string records = RecordsText(header);
    return before + kInputStart + "\"varn-header\" value=\"" + Base64(Sha1(records)) + ";" +
           Base64(records) + "\">\n";
}

// The envelope of plain, written by the one-call buffer form.
Bytes EncryptBuffer(ZAVDocumentHeader* header, const Bytes& plain) {
    uint32_t length = ZAVGetEncryptBufferSize(header, static_cast<uint32_t>(plain.size()));
    Bytes out(length);
    EXPECT_EQ(ZAVEncryptBuffer(header, plain.data(), static_cast<uint32_t>(plain.size()),
                               out.data(), &length),
              ZAV_OK);
    out.resize(length);
    return out;
}

// The length of the chunk texts for a plaintext of n bytes.
size_t ChunkTextLength(size_t n) {
    const size_t full = n / 512;
    const size_t rest = n % 512;
    const size_t lastRecord = 16 + 16 * (rest / 16 + 1) + 48;
    return full * 792 + 4 * ((lastRecord + 2) / 3);
}

TEST(EnvelopeWriter, ExactEnvelopeForATemplateWithoutAForm) {
    HeaderPtr header = GenerateV2Header(kPlainTemplate);
    ASSERT_TRUE(header);
    const Bytes plain = PlainText(700);
    const std::string envelope = AsText(EncryptBuffer(header.get(), plain));

    const std::string head =
        "<!DOCTYPE html>\n" + kIdComment + "<html>\n" + ObjectsOf(header.get()) +
        "<head><title>Protected</title></head>" + "<body><p>Open with Orvessa.</p>" +
        HeaderInputOf(header.get(), "<form id=\"varnorv\">\n    ") + kContentOpening;
    ASSERT_GT(envelope.size(), head.size());
    EXPECT_EQ(envelope.substr(0, head.size()), head);
    EXPECT_EQ(envelope.find("a0a73fe73d8f35d7527099156171838fdf140b79"), 25u);
    // The content offset is where the first chunk byte stands.
    EXPECT_EQ(header->GetContentOffset(), head.size());
    const std::string end = "\">\n" + kDefaultTail;
    EXPECT_EQ(envelope.size(), head.size() + ChunkTextLength(plain.size()) + end.size());
    EXPECT_EQ(envelope.substr(envelope.size() - end.size()), end);
    // The recovery data of a generated header is its records text.
    ZAVDocumentHeaderV2Impl* v2 = V2(header.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2->RecoveryData()), v2->RecoverySize()),
              RecordsText(header.get()));
}

TEST(EnvelopeWriter, ATemplateFormTakesTheInputsAndItsTailFollowsThem) {
    HeaderPtr header = GenerateV2Header(kFormTemplate);
    ASSERT_TRUE(header);
    const std::string envelope = AsText(EncryptBuffer(header.get(), PlainText(10)));
    const std::string head = "<!DOCTYPE html>\n" + kIdComment + "<html lang=\"en\">\n\n" +
                             ObjectsOf(header.get()) + "<head><title>F</title></head>" +
                             "<body><div>x</div><form action=\"#\">\n  <p>f</p>\n" +
                             HeaderInputOf(header.get(), "    ") + kContentOpening;
    EXPECT_EQ(envelope.substr(0, head.size()), head);
    EXPECT_EQ(envelope.find("<form id="), std::string::npos);
    const std::string end = "\">\n  </form>\n</body></html>\n";
    EXPECT_EQ(envelope.size(), head.size() + ChunkTextLength(10) + end.size());
    EXPECT_EQ(envelope.substr(envelope.size() - end.size()), end);
}

TEST(EnvelopeWriter, TagIsWrittenWhenSetWithQuotesEscaped) {
    HeaderPtr header = GenerateV2Header(kPlainTemplate);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->SetTag("R&D \"x\""), ZAV_OK);
    const std::string envelope = AsText(EncryptBuffer(header.get(), PlainText(3)));
    const std::string objects = ObjectsOf(header.get(), " \n  data-tag=\"R&amp;D &quot;x&quot;\"");
    EXPECT_NE(envelope.find(objects), std::string::npos);

    ASSERT_EQ(header->SetTag(""), ZAV_OK);
    const std::string untagged = AsText(EncryptBuffer(header.get(), PlainText(3)));
    EXPECT_EQ(untagged.find("data-tag"), std::string::npos);
}

TEST(EnvelopeWriter, FileFormEqualsBufferFormAndAppendsAtTheOutputPosition) {
    HeaderPtr header = GenerateV2Header(kFormTemplate);
    ASSERT_TRUE(header);
    const Bytes plain = PlainText(1500);
    FilePtr in = container_test::FileWith(plain);
    FilePtr out(tmpfile());
    fputs("PREFIX", out.get());
    ASSERT_EQ(ZAVEncryptFile(header.get(), in.get(), out.get()), ZAV_OK);
    const std::string fromFile = AsText(container_test::FileContent(out.get()));
    ASSERT_EQ(fromFile.substr(0, 6), "PREFIX");
    const std::string fromBuffer = AsText(EncryptBuffer(header.get(), plain));
    // The chunk texts differ (fresh IVs); head and tail do not.
    const size_t offset = header->GetContentOffset();
    EXPECT_EQ(fromFile.size(), fromBuffer.size() + 6);
    EXPECT_EQ(fromFile.substr(6, offset), fromBuffer.substr(0, offset));
    EXPECT_EQ(fromFile.substr(fromFile.size() - 28), "\">\n  </form>\n</body></html>\n");
}

// First and Next pieces of plain, concatenated.
ZAVerror Stream(ZAVDocumentHeader* header, const Bytes& plain, size_t pieceSize, Bytes* envelope,
                EncryptStreamContext* context) {
    Bytes out(ZAVGetEncryptBufferSize(header, static_cast<uint32_t>(plain.size())));
    uint32_t length = static_cast<uint32_t>(out.size());
    ZAVerror result = ZAVEncryptBufferFirst(context, header, out.data(), &length);
    if (result != ZAV_OK) {
        return result;
    }
    size_t written = length;
    for (size_t pos = 0;;) {
        const size_t take = std::min(pieceSize, plain.size() - pos);
        const bool last = pos + take == plain.size();
        uint32_t room = static_cast<uint32_t>(out.size() - written);
        result = ZAVEncryptBufferNext(context, plain.data() + pos, static_cast<uint32_t>(take),
                                      out.data() + written, &room, last);
        written += room;
        if (result != ZAV_OK || last) {
            break;
        }
        pos += take;
    }
    out.resize(written);
    *envelope = out;
    return result;
}

TEST(EnvelopeWriter, StreamingFormEndsWithTheDefaultTail) {
    HeaderPtr header = GenerateV2Header(kFormTemplate);
    ASSERT_TRUE(header);
    const Bytes plain = PlainText(2048 + 5);
    Bytes envelope;
    EncryptStreamContext context{};
    ASSERT_EQ(Stream(header.get(), plain, 1024, &envelope, &context), ZAV_OK);
    EXPECT_EQ(context.fekContext, nullptr);
    EXPECT_EQ(context.started, 1);
    EXPECT_EQ(context.plaintextOffset, plain.size());
    const std::string text = AsText(envelope);
    const std::string head = "<!DOCTYPE html>\n" + kIdComment + "<html lang=\"en\">\n\n" +
                             ObjectsOf(header.get()) + "<head><title>F</title></head>" +
                             "<body><div>x</div><form action=\"#\">\n  <p>f</p>\n" +
                             HeaderInputOf(header.get(), "    ") + kContentOpening;
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string end = "\">\n" + kDefaultTail;
    EXPECT_EQ(text.size(), head.size() + ChunkTextLength(plain.size()) + end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(EnvelopeWriter, StreamingPiecesBeforeTheLastHoldWholeChunks) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    Bytes out(100000);
    EncryptStreamContext context{};
    uint32_t length = static_cast<uint32_t>(out.size());
    ASSERT_EQ(ZAVEncryptBufferFirst(&context, header.get(), out.data(), &length), ZAV_OK);
    const uint32_t headLength = length;
    const Bytes plain = PlainText(513);
    length = static_cast<uint32_t>(out.size() - headLength);
    EXPECT_EQ(
        ZAVEncryptBufferNext(&context, plain.data(), 513, out.data() + headLength, &length, false),
        ZAV_ERR_ENCRYPT);
    // The first chunk went out behind the content input's opening; the stream has ended.
    EXPECT_EQ(length, kContentOpening.size() + 792);
    EXPECT_EQ(context.fekContext, nullptr);
    EXPECT_EQ(context.plaintextOffset, 0u);
}

TEST(EnvelopeWriter, FirstStartsTheContextOnlyAfterItsChecks) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    Bytes out(100000);
    EncryptStreamContext context{};
    context.plaintextOffset = 77;
    uint32_t length = 0;
    EXPECT_EQ(ZAVEncryptBufferFirst(&context, header.get(), out.data(), &length),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(context.plaintextOffset, 77u);
    // A buffer too small for the head: the context is started, but not marked as such.
    length = 100;
    EXPECT_EQ(ZAVEncryptBufferFirst(&context, header.get(), out.data(), &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(context.started, 0);
    EXPECT_EQ(context.header, header.get());
    EXPECT_EQ(context.plaintextOffset, 0u);
    // No content goes behind the broken head.
    const Bytes plain = PlainText(10);
    Bytes piece(10000, 0);
    length = static_cast<uint32_t>(piece.size());
    EXPECT_EQ(ZAVEncryptBufferNext(&context, plain.data(), 10, piece.data(), &length, true),
              ZAV_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(length, piece.size());
    EXPECT_EQ(piece, Bytes(10000, 0));
    EXPECT_EQ(context.fekContext, nullptr);
}

TEST(EnvelopeWriter, AStreamEndsBeforeItsPlaintextCountWouldWrap) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    Bytes out(100000);
    const Bytes plain = PlainText(512);
    // A stream that has encrypted almost 4 GiB (the count the context carries is 32 bits).
    auto almostFull = [&](EncryptStreamContext* context) {
        uint32_t length = static_cast<uint32_t>(out.size());
        ASSERT_EQ(ZAVEncryptBufferFirst(context, header.get(), out.data(), &length), ZAV_OK);
        length = static_cast<uint32_t>(out.size());
        ASSERT_EQ(ZAVEncryptBufferNext(context, plain.data(), 512, out.data(), &length, false),
                  ZAV_OK);
        ASSERT_NE(context->fekContext, nullptr);
        context->plaintextOffset = UINT32_MAX - 511;
    };
    EncryptStreamContext full{};
    almostFull(&full);
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(ZAVEncryptBufferNext(&full, plain.data(), 512, out.data(), &length, false),
              ZAV_ERR_PROCESSING_FAILED);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(full.fekContext, nullptr);
    EXPECT_EQ(full.plaintextOffset, UINT32_MAX - 511);
    // A last piece that brings the count to exactly 4 GiB - 1 still fits.
    EncryptStreamContext edge{};
    almostFull(&edge);
    length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(ZAVEncryptBufferNext(&edge, plain.data(), 511, out.data(), &length, true), ZAV_OK);
    EXPECT_EQ(edge.plaintextOffset, UINT32_MAX);
    EXPECT_EQ(edge.fekContext, nullptr);
}

// A refusal that ends a stream leaves nothing a later Next could continue: another content input
// behind the first would make an envelope that does not open.
TEST(EnvelopeWriter, AStreamEndedByARefusalRefusesLaterPieces) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    const Bytes plain = PlainText(512);
    Bytes out(100000);
    uint32_t length = static_cast<uint32_t>(out.size());
    ASSERT_EQ(ZAVEncryptBuffer(header.get(), plain.data(), 512, out.data(), &length), ZAV_OK);
    const Bytes protectedPiece(out.begin(), out.begin() + length);
    struct Case {
        const char* name;
        // Brings a started stream to its refusal.
        std::function<void(EncryptStreamContext*)> refuse;
        ZAVerror refusal;
    };
    auto nextWith = [&](EncryptStreamContext* context, const Bytes& piece, bool last) {
        length = static_cast<uint32_t>(out.size());
        return ZAVEncryptBufferNext(context, piece.data(), static_cast<uint32_t>(piece.size()),
                                    out.data(), &length, last);
    };
    const Case cases[] = {
        {"a protected first piece", [&](EncryptStreamContext*) {}, ZAV_ERR_ALREADY_PROTECTED},
        {"a piece beyond the 4 GiB count",
         [&](EncryptStreamContext* context) {
             ASSERT_EQ(nextWith(context, plain, false), ZAV_OK);
             context->plaintextOffset = UINT32_MAX - 511;
         },
         ZAV_ERR_PROCESSING_FAILED},
    };
    for (const Case& c : cases) {
        EncryptStreamContext context{};
        length = static_cast<uint32_t>(out.size());
        ASSERT_EQ(ZAVEncryptBufferFirst(&context, header.get(), out.data(), &length), ZAV_OK);
        c.refuse(&context);
        const Bytes refused = c.refusal == ZAV_ERR_ALREADY_PROTECTED ? protectedPiece : plain;
        EXPECT_EQ(nextWith(&context, refused, false), c.refusal) << c.name;
        EXPECT_EQ(context.fekContext, nullptr) << c.name;
        std::fill(out.begin(), out.end(), 0);
        EXPECT_EQ(nextWith(&context, plain, true), ZAV_ERR_INVALID_ARGUMENT) << c.name;
        EXPECT_TRUE(out == Bytes(out.size(), 0)) << c.name;
        EXPECT_EQ(context.fekContext, nullptr) << c.name;
    }
}

TEST(EnvelopeWriter, BufferTooSmallReportsTheNeededSize) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    const Bytes plain = PlainText(900);
    const uint32_t needed = ZAVGetEncryptBufferSize(header.get(), 900);
    Bytes out(needed);
    uint32_t length = needed - 1;
    EXPECT_EQ(ZAVEncryptBuffer(header.get(), plain.data(), 900, out.data(), &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed);
    length = 0;
    EXPECT_EQ(ZAVEncryptBuffer(header.get(), plain.data(), 900, nullptr, &length),
              ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, needed);
}

TEST(EnvelopeWriter, TemplatesThatCannotBeCutAreRefused) {
    // The head is composed in memory and checked before it is written, so a refused template
    // leaves nothing in the output.
    for (const char* text : {"<html><HEAD></HEAD><body></body></html>",
                             "<html><head></head>no body", "<html><head></head><body>no end"}) {
        HeaderPtr header = GenerateV2Header(text);
        ASSERT_TRUE(header);
        const Bytes plain = PlainText(10);
        Bytes out(ZAVGetEncryptBufferSize(header.get(), 10));
        uint32_t length = static_cast<uint32_t>(out.size());
        EXPECT_EQ(ZAVEncryptBuffer(header.get(), plain.data(), 10, out.data(), &length),
                  ZAV_ERR_TEMPLATE_INVALID)
            << text;
        EXPECT_EQ(length, 0u) << text;
    }
    HeaderPtr header = GenerateV2Header("<!DOCTYPE html<html<head></head><body></body>");
    ASSERT_TRUE(header);
    Bytes out(ZAVGetEncryptBufferSize(header.get(), 0));
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(ZAVEncryptBuffer(header.get(), nullptr, 0, out.data(), &length),
              ZAV_ERR_INVALID_HEADER);
}

TEST(EnvelopeWriter, PrintedHeadIsTheEnvelopeUpToTheFirstChunk) {
    HeaderPtr header = GenerateV2Header(kFormTemplate);
    ASSERT_TRUE(header);
    const std::string envelope = AsText(EncryptBuffer(header.get(), PlainText(40)));
    const size_t offset = header->GetContentOffset();

    uint32_t length = 0;
    Bytes buffer(1);
    EXPECT_EQ(ZAVPrintRecordBuffer(buffer.data(), &length, header.get()), ZAV_ERR_BUFFER_TOO_SMALL);
    const uint32_t estimate = length;
    EXPECT_EQ(estimate, V2(header.get())->EstimateHeadSize());
    EXPECT_GE(estimate, offset);
    buffer.assign(estimate, 0);
    ASSERT_EQ(ZAVPrintRecordBuffer(buffer.data(), &length, header.get()), ZAV_OK);
    EXPECT_EQ(length, offset);
    EXPECT_EQ(AsText(Bytes(buffer.begin(), buffer.begin() + length)), envelope.substr(0, offset));

    // One byte short: refused without a size.
    length = static_cast<uint32_t>(offset - 1);
    EXPECT_EQ(PrintEnvelopeHead(header.get(), buffer.data(), &length), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, offset - 1);
    length = 0;
    EXPECT_EQ(PrintEnvelopeHead(header.get(), buffer.data(), &length), ZAV_ERR_INVALID_ARGUMENT);
}

TEST(EnvelopeWriter, FileWriteFailureIsReported) {
    HeaderPtr header = GenerateV2Header();
    ASSERT_TRUE(header);
    FilePtr in = container_test::FileWith(PlainText(100));
    FILE* full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(ZAVEncryptFile(header.get(), in.get(), full), ZAV_ERR_FILE_WRITE);
    fclose(full);
}

}  // namespace
