// The sinks and sources the envelope writer and the chunk stream go through: a buffer sink never
// writes past its capacity, and both sources hand out the same pieces of the same bytes.
#include "container/envelope_io.h"

#include <gtest/gtest.h>

#include <memory>

#include "container/container_fixture.h"

using namespace varnorv;

namespace {

using container_test::Bytes;
using container_test::FileWith;
using container_test::PlainText;

TEST(EnvelopeIo, BufferSinkTakesWhatFitsAndNothingOfWhatDoesNot) {
    Bytes buffer(8, 0);
    BufferSink sink(buffer.data(), 6);
    EXPECT_EQ(sink.AppendText("abcd"), ZAV_OK);
    EXPECT_EQ(sink.Room(3), nullptr);
    EXPECT_EQ(sink.AppendText("efg"), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(sink.Written(), 4u);
    uint8_t* room = sink.Room(2);
    ASSERT_EQ(room, buffer.data() + 4);
    room[0] = 'x';
    room[1] = 'y';
    sink.Commit(2);
    EXPECT_EQ(sink.Written(), 6u);
    EXPECT_EQ(sink.Append("", 0), ZAV_OK);
    EXPECT_EQ(sink.AppendText("z"), ZAV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6), Bytes({'a', 'b', 'c', 'd', 'x', 'y'}));
    EXPECT_EQ(buffer[6], 0);

    BufferSink none(nullptr, 10);
    EXPECT_EQ(none.AppendText("a"), ZAV_ERR_NOT_READY);
    EXPECT_EQ(none.Room(1), nullptr);
}

// Reads the whole of source in pieces of size, each checked against the next byte Peek saw.
Bytes ReadInPieces(Source* source, uint32_t size) {
    Bytes read;
    for (;;) {
        const int peeked = source->Peek();
        const uint8_t* data = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(source->Next(size, &data, &count), ZAV_OK);
        if (count == 0) {
            return read;
        }
        EXPECT_EQ(peeked, data[0]);
        read.insert(read.end(), data, data + count);
    }
}

TEST(EnvelopeIo, FileAndBufferSourcesGiveTheSamePieces) {
    const Bytes data = PlainText(1000, 3);
    const struct {
        uint32_t piece;
        uint32_t step;
        uint64_t from;
    } cases[] = {{7, 7, 0}, {7, 64, 0}, {512, 512, 0}, {100, 300, 250}, {1, 1, 999}, {5, 5, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.piece << " of " << c.step << " from " << c.from);
        container_test::FilePtr file = FileWith(data);
        FileSource fromFile(file.get());
        ASSERT_TRUE(fromFile.Prepare(c.step));
        // A read once ended starts afresh at the position sought.
        ASSERT_EQ(fromFile.SeekTo(0), ZAV_OK);
        ReadInPieces(&fromFile, c.piece);
        ASSERT_EQ(fromFile.SeekTo(c.from), ZAV_OK);
        BufferSource fromBuffer(data.data(), static_cast<uint32_t>(data.size()));
        ASSERT_EQ(fromBuffer.SeekTo(c.from), ZAV_OK);
        const Bytes expected(data.begin() + static_cast<long>(c.from), data.end());
        EXPECT_EQ(ReadInPieces(&fromFile, c.piece), expected);
        EXPECT_EQ(ReadInPieces(&fromBuffer, c.piece), expected);
        EXPECT_FALSE(fromBuffer.GoesOn());
        EXPECT_EQ(fromBuffer.Peek(), 0);
    }
}

TEST(EnvelopeIo, FileSourceRefusesAPieceLongerThanItsStep) {
    container_test::FilePtr file = FileWith(PlainText(100));
    FileSource source(file.get());
    ASSERT_TRUE(source.Prepare(10));
    const uint8_t* data = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(source.Next(11, &data, &count), ZAV_ERR_UNEXPECTED);
    EXPECT_EQ(count, 0u);
}

}  // namespace
