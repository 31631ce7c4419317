#include "container/envelope_io.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace varnorv {

namespace {

// Reads until size bytes are there or the file ends; an early stop that is not the file's end
// is a read failure.
ZAVerror ReadFull(FILE* file, uint8_t* into, uint32_t size, uint32_t* got) {
    size_t total = 0;
    while (total < size) {
        const size_t read = fread(into + total, 1, size - total, file);
        if (read == 0) {
            break;
        }
        total += read;
    }
    *got = static_cast<uint32_t>(total);
    return total < size && feof(file) == 0 ? ZAV_ERR_FILE_READ : ZAV_OK;
}

}  // namespace

ZAVerror Sink::AppendText(const char* text) { return Append(text, strlen(text)); }

ZAVerror FileSink::Append(const void* data, size_t length) {
    if (length != 0 && fwrite(data, 1, length, file_) != length) {
        return ZAV_ERR_FILE_WRITE;
    }
    written_ += length;
    return ZAV_OK;
}

ZAVerror FileSink::Flush() {
    // A buffered write that fails only when flushed would otherwise pass as success.
    return fflush(file_) != 0 ? ZAV_ERR_FILE_WRITE : ZAV_OK;
}

ZAVerror BufferSink::Append(const void* data, size_t length) {
    if (buffer_ == nullptr) {
        return ZAV_ERR_NOT_READY;
    }
    if (!Fits(length)) {
        return ZAV_ERR_BUFFER_TOO_SMALL;
    }
    if (length != 0) {
        memcpy(buffer_ + written_, data, length);
    }
    written_ += length;
    return ZAV_OK;
}

uint8_t* BufferSink::Room(size_t size) {
    return buffer_ != nullptr && Fits(size) ? buffer_ + written_ : nullptr;
}

ZAVerror BufferSource::SeekTo(uint64_t offset) {
    position_ = offset < length_ ? static_cast<uint32_t>(offset) : length_;
    return ZAV_OK;
}

ZAVerror BufferSource::Next(uint32_t size, const uint8_t** data, uint32_t* count) {
    *count = 0;
    *data = nullptr;
    if (!GoesOn()) {
        return ZAV_OK;
    }
    const uint32_t left = length_ - position_;
    *data = data_ + position_;
    *count = left < size ? left : size;
    position_ += *count;
    return ZAV_OK;
}

int BufferSource::Peek() { return GoesOn() ? data_[position_] : 0; }

ZAVerror FileSource::SeekTo(uint64_t offset) {
    position_ = 0;
    filled_ = 0;
    ended_ = false;
    readError_ = ZAV_OK;
    sizeHint_ = kUnknownSize;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return ZAV_ERR_FILE_READ;
    }
    // Only a regular file's size says what is left; a pipe or device reads on as it comes.
    struct stat status {};
    if (fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        sizeHint_ = size > offset ? size - offset : 0;
    }
    return ZAV_OK;
}

ZAVerror FileSource::Next(uint32_t size, const uint8_t** data, uint32_t* count) {
    *count = 0;
    *data = nullptr;
    if (size > step_.size()) {
        return ZAV_ERR_UNEXPECTED;
    }
    if (Available() < size) {
        Refill();
        // A failed read fails the piece it leaves short, not the pieces read before it.
        if (Available() < size && readError_ != ZAV_OK) {
            return readError_;
        }
    }
    const uint32_t available = Available();
    *data = step_.data() + position_;
    *count = available < size ? available : size;
    position_ += *count;
    return ZAV_OK;
}

int FileSource::Peek() {
    if (Available() == 0) {
        Refill();
    }
    return Available() > 0 ? step_.data()[position_] : 0;
}

void FileSource::Refill() {
    const uint32_t left = Available();
    if (left > 0 && position_ > 0) {
        memmove(step_.data(), step_.data() + position_, left);
    }
    position_ = 0;
    filled_ = left;
    if (ended_) {
        return;
    }
    uint32_t got = 0;
    readError_ =
        ReadFull(file_, step_.data() + left, static_cast<uint32_t>(step_.size()) - left, &got);
    filled_ += got;
    ended_ = got < step_.size() - left;
}

}  // namespace varnorv
