// Shared pieces of the container tests: a generated version-1 header of the test tenant, plain
// texts, in-memory and temporary files, and one call form per worker, so that every encrypter
// can be checked against every decrypter.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "container/container_v1.h"
#include "frame/server_info.h"
#include "support/tenant_fixture.h"
#include "support/v1_formats_fixture.h"
#include "varnorv/varnorv.h"

using namespace varnorv;

namespace container_test {

using Bytes = std::vector<uint8_t>;

struct HeaderRelease {
    void operator()(ZAVDocumentHeader* header) const noexcept {
        if (header != nullptr) {
            header->Release();
        }
    }
};
using HeaderPtr = std::unique_ptr<ZAVDocumentHeader, HeaderRelease>;

struct FileClose {
    void operator()(FILE* file) const noexcept {
        if (file != nullptr) {
            fclose(file);
        }
    }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// The tenant of the container tests.
inline void InitTenant(ZAVServerInfoImpl* server) { tenant::InitTenant(server); }

// A header of the test tenant, with recovery settings, as a host obtains it.
inline HeaderPtr GenerateHeader(const char* name = "report.txt") {
    v1_formats::UseValidRecoverySettings();
    ZAVServerInfoImpl server;
    InitTenant(&server);
    ZAVDocumentHeader* header = nullptr;
    const ZAVerror result = ZAVGenerateHeader(&server, name, 1600000000, &header);
    EXPECT_EQ(result, ZAV_OK);
    return HeaderPtr(header);
}

// Reproducible plaintext of length bytes.
inline Bytes PlainText(size_t length, uint32_t seed = 7) {
    std::mt19937 generator(seed);
    Bytes text(length);
    for (auto& byte : text) {
        byte = static_cast<uint8_t>(generator());
    }
    return text;
}

// A temporary file holding data, positioned at its end.
inline FilePtr FileWith(const Bytes& data) {
    FilePtr file(tmpfile());
    if (file && !data.empty()) {
        fwrite(data.data(), 1, data.size(), file.get());
    }
    return file;
}

// The whole content of a file.
inline Bytes FileContent(FILE* file) {
    fflush(file);
    fseeko(file, 0, SEEK_END);
    const off_t size = ftello(file);
    Bytes data(static_cast<size_t>(size));
    fseeko(file, 0, SEEK_SET);
    if (size > 0) {
        EXPECT_EQ(fread(data.data(), 1, data.size(), file), data.size());
    }
    return data;
}

// Runs call (in, out) on a temporary file holding input and one that receives *output.
template <typename Call>
ZAVerror ThroughFiles(const Bytes& input, Bytes* output, Call call) {
    FilePtr in = FileWith(input);
    FilePtr out(tmpfile());
    const ZAVerror result = call(in.get(), out.get());
    *output = FileContent(out.get());
    return result;
}

// A stream over bytes in memory whose reads or writes fail from a given position on. Unbuffered
// unless asked, so that a failing write shows at once; a buffered one shows it only on flush.
class FaultyStream {
  public:
    FaultyStream(Bytes data, off_t failReadsFrom, off_t failWritesFrom, bool buffered = false)
        : data_(std::move(data)), failReadsFrom_(failReadsFrom), failWritesFrom_(failWritesFrom) {
        cookie_io_functions_t io{};
        io.read = &FaultyStream::Read;
        io.write = &FaultyStream::Write;
        io.seek = &FaultyStream::Seek;
        file_.reset(fopencookie(this, "r+", io));
        if (!buffered) {
            setvbuf(file_.get(), nullptr, _IONBF, 0);
        }
    }
    FILE* get() { return file_.get(); }
    const Bytes& data() const { return data_; }
    // Whether a read was tried at or behind the position where reads fail.
    bool readPastLimit() const { return readPastLimit_; }

  private:
    static ssize_t Read(void* cookie, char* buffer, size_t size) {
        auto* self = static_cast<FaultyStream*>(cookie);
        if (self->position_ >= self->failReadsFrom_) {
            self->readPastLimit_ = true;
            return -1;
        }
        const off_t end =
            std::min<off_t>(static_cast<off_t>(self->data_.size()), self->failReadsFrom_);
        const size_t n =
            std::min<size_t>(size, static_cast<size_t>(std::max<off_t>(end - self->position_, 0)));
        memcpy(buffer, self->data_.data() + self->position_, n);
        self->position_ += static_cast<off_t>(n);
        return static_cast<ssize_t>(n);
    }
    static ssize_t Write(void* cookie, const char* buffer, size_t size) {
        auto* self = static_cast<FaultyStream*>(cookie);
        if (self->position_ + static_cast<off_t>(size) > self->failWritesFrom_) {
            return -1;
        }
        if (self->data_.size() < static_cast<size_t>(self->position_) + size) {
            self->data_.resize(static_cast<size_t>(self->position_) + size);
        }
        memcpy(self->data_.data() + self->position_, buffer, size);
        self->position_ += static_cast<off_t>(size);
        return static_cast<ssize_t>(size);
    }
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto* self = static_cast<FaultyStream*>(cookie);
        const off_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? self->position_
                                                : static_cast<off_t>(self->data_.size());
        self->position_ = base + *offset;
        *offset = self->position_;
        return 0;
    }

    Bytes data_;
    off_t failReadsFrom_;
    off_t failWritesFrom_;
    off_t position_ = 0;
    bool readPastLimit_ = false;
    // Last, so that the stream is closed (and flushed) while the bytes still exist.
    FilePtr file_;
};

constexpr off_t kNever = INT64_MAX / 2;

// The protected form of plain, made through one of the exported functions.
struct Encrypter {
    const char* name;
    // 0 for the one-call forms; the size of each Next piece otherwise.
    uint32_t pieceSize;
    bool byFile;
};

inline ZAVerror EncryptWith(const Encrypter& how, ZAVDocumentHeader* header, const Bytes& plain,
                            Bytes* container) {
    if (how.byFile) {
        return ThroughFiles(plain, container,
                            [&](FILE* in, FILE* out) { return ZAVEncryptFile(header, in, out); });
    }
    const uint32_t size = ZAVGetEncryptBufferSize(header, static_cast<uint32_t>(plain.size()));
    container->assign(size, 0);
    if (how.pieceSize == 0) {
        uint32_t length = size;
        const ZAVerror result = ZAVEncryptBuffer(
            header, plain.data(), static_cast<uint32_t>(plain.size()), container->data(), &length);
        container->resize(length);
        return result;
    }
    EncryptStreamContext context{};
    uint32_t length = size;
    ZAVerror result = ZAVEncryptBufferFirst(&context, header, container->data(), &length);
    if (result != ZAV_OK) {
        return result;
    }
    size_t written = length;
    size_t pos = 0;
    for (;;) {
        const size_t take = std::min<size_t>(how.pieceSize, plain.size() - pos);
        const bool last = pos + take == plain.size();
        uint32_t room = static_cast<uint32_t>(container->size() - written);
        result = ZAVEncryptBufferNext(&context, plain.data() + pos, static_cast<uint32_t>(take),
                                      container->data() + written, &room, last);
        if (result != ZAV_OK) {
            return result;
        }
        written += room;
        pos += take;
        if (last) {
            break;
        }
    }
    container->resize(written);
    return ZAV_OK;
}

struct Decrypter {
    const char* name;
    bool byFile;
};

inline ZAVerror DecryptWith(const Decrypter& how, ZAVDocumentHeader* header, const Bytes& container,
                            Bytes* plain) {
    if (how.byFile) {
        return ThroughFiles(container, plain,
                            [&](FILE* in, FILE* out) { return ZAVDecryptFile(header, in, out); });
    }
    uint32_t length = ZAVGetDecryptBufferSize(header, static_cast<uint32_t>(container.size()));
    plain->assign(length, 0);
    const ZAVerror result = ZAVDecryptBuffer(
        header, container.data(), static_cast<uint32_t>(container.size()), plain->data(), &length);
    plain->resize(result == ZAV_OK ? length : 0);
    return result;
}

const Encrypter kEncrypters[] = {
    {"file", 0, true},
    {"buffer", 0, false},
    {"pieces of 512", 512, false},
    {"pieces of 4096", 4096, false},
    {"pieces of 0x28000", kFileStep, false},
};
const Decrypter kDecrypters[] = {{"file", true}, {"buffer", false}};

}  // namespace container_test
