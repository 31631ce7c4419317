// Where the bytes of an envelope operation go and come from: a sink (a file, or a caller's
// buffer) and a source (a file read in whole steps, or a caller's buffer read in place). The
// envelope writer and the chunk stream write and read only through these, so neither knows
// which of the two it serves.
//
// Contract: a sink counts the bytes it took (Written); a file sink that writes short answers
// ZAV_ERR_FILE_WRITE, a buffer sink never writes past its capacity and answers
// ZAV_ERR_BUFFER_TOO_SMALL (nothing copied) for bytes that do not fit, ZAV_ERR_NOT_READY without
// a buffer. A source hands out pieces in place, never longer than asked; a file source's failed
// read fails the piece it leaves short, not the pieces before it. The file and buffer belong to
// the caller and are never closed or freed. No lock: each object serves one call on the caller's
// stack.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "varnorv/secret.h"
#include "varnorv/zav_error.h"

namespace varnorv {

class Sink {
  public:
    virtual ~Sink() = default;

    // Writes length bytes behind what the sink took so far.
    virtual ZAVerror Append(const void* data, size_t length) = 0;
    // Room for the next size bytes, written in place and then committed; null when the sink has
    // no such room (the bytes then go through Append).
    virtual uint8_t* Room(size_t) { return nullptr; }
    // Takes the length bytes written into the last room.
    virtual void Commit(size_t) {}
    // True when the sink is best fed in large steps (one write for many chunks).
    virtual bool TakesSteps() const { return false; }
    // Writes out what the sink still buffers; a write that fails then is ZAV_ERR_FILE_WRITE.
    virtual ZAVerror Flush() { return ZAV_OK; }

    ZAVerror AppendText(const char* text);
    // The bytes this sink took so far.
    uint64_t Written() const { return written_; }

  protected:
    uint64_t written_ = 0;
};

// Writes to a file from its current position.
class FileSink final : public Sink {
  public:
    explicit FileSink(FILE* file) : file_(file) {}
    ZAVerror Append(const void* data, size_t length) override;
    bool TakesSteps() const override { return true; }
    ZAVerror Flush() override;

  private:
    FILE* file_;
};

// Writes into a caller's buffer of capacity bytes, from its start.
class BufferSink final : public Sink {
  public:
    BufferSink(uint8_t* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}
    ZAVerror Append(const void* data, size_t length) override;
    uint8_t* Room(size_t size) override;
    void Commit(size_t length) override { written_ += length; }

  private:
    bool Fits(size_t length) const {
        return written_ <= capacity_ && length <= capacity_ - written_;
    }

    uint8_t* buffer_;
    uint32_t capacity_;
};

class Source {
  public:
    virtual ~Source() = default;

    // Positions the input offset bytes behind its start; ZAV_ERR_FILE_READ when a file cannot be
    // positioned.
    virtual ZAVerror SeekTo(uint64_t offset) = 0;
    // Readies the source for pieces of up to stepSize bytes; false when out of memory.
    virtual bool Prepare(uint32_t) { return true; }
    // The next piece of up to size bytes, in place; fewer only where the input ends.
    virtual ZAVerror Next(uint32_t size, const uint8_t** data, uint32_t* count) = 0;
    // The next input byte, not taken; at the input's end a value that is no quote.
    virtual int Peek() = 0;
    // Whether input follows the pieces taken so far, as far as is known without reading on.
    virtual bool GoesOn() const = 0;
    // The bytes left behind the position set by SeekTo as far as known then (kUnknownSize when
    // not); only a hint for sizing steps, never a bound on what Next hands out.
    virtual uint64_t SizeHint() const { return kUnknownSize; }

    static constexpr uint64_t kUnknownSize = UINT64_MAX;
};

// A caller's buffer of length bytes (null: no input), read in place.
class BufferSource final : public Source {
  public:
    BufferSource(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
    ZAVerror SeekTo(uint64_t offset) override;
    ZAVerror Next(uint32_t size, const uint8_t** data, uint32_t* count) override;
    int Peek() override;
    bool GoesOn() const override { return data_ != nullptr && position_ < length_; }
    uint64_t SizeHint() const override { return length_ - position_; }

  private:
    const uint8_t* data_;
    uint32_t length_;
    uint32_t position_ = 0;
};

// A file read in whole steps (one fread for many chunks) through a wiped buffer of its own; a
// file counts as going on until a read meets its end.
class FileSource final : public Source {
  public:
    explicit FileSource(FILE* file) : file_(file) {}
    ZAVerror SeekTo(uint64_t offset) override;
    bool Prepare(uint32_t stepSize) override { return step_.Allocate(stepSize); }
    ZAVerror Next(uint32_t size, const uint8_t** data, uint32_t* count) override;
    int Peek() override;
    bool GoesOn() const override { return true; }
    uint64_t SizeHint() const override { return sizeHint_; }

  private:
    uint32_t Available() const { return filled_ - position_; }
    // Moves what is left to the front and fills the rest of the step from the file; a read that
    // fails ends the input, and its failure is kept for the piece it leaves short.
    void Refill();

    FILE* file_;
    SecretBytes step_;
    uint32_t position_ = 0;
    uint32_t filled_ = 0;
    bool ended_ = false;
    ZAVerror readError_ = ZAV_OK;
    uint64_t sizeHint_ = kUnknownSize;
};

}  // namespace varnorv
